#include "zovoru/kelvo/engine/hmm/embedded_synthesizer/frame_synthesis_data.h"

#include "gtest/gtest.h"

namespace zovoru {
namespace kelvo {
namespace hmm {
namespace embedded {
namespace {

TEST(FrameSynthesisDataTest, FrameBuffers) {
  {
    // Never allocated: nothing to free.
    FrameSynthesisData unused;
    EXPECT_TRUE(unused.frame_buffer.empty());
  }
  FrameSynthesisData data;
  data.frame_index = 7;
  data.num_held_samples = 3;
  ASSERT_TRUE(data.AllocateFrameBuffers(80));
  EXPECT_EQ(data.frame_buffer.size(), 80u);
  EXPECT_EQ(data.held_samples.size(), 80u);
  EXPECT_EQ(data.frame_index, 0);
  EXPECT_EQ(data.num_held_samples, 0);
  // A second allocation replaces the first; a period below 1 is refused.
  ASSERT_TRUE(data.AllocateFrameBuffers(40));
  EXPECT_EQ(data.held_samples.size(), 40u);
  EXPECT_FALSE(data.AllocateFrameBuffers(0));
  EXPECT_TRUE(data.frame_buffer.empty());
  EXPECT_TRUE(data.held_samples.empty());
}

}  // namespace
}  // namespace embedded
}  // namespace hmm
}  // namespace kelvo
}  // namespace zovoru
