#include "zovoru/kelvo/engine/unit_selection/dsp/diagnostic_tools.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "zovoru/kelvo/engine/ling_arch/linguistic_testutil.h"

namespace zovoru {
namespace kelvo {
namespace {

TEST(DiagnosticToolsTest, EqualToleratesOneStep) {
  UnitAudio a;
  a.samples = {10, 20, 30};
  a.pitchmarks = {1, 2};
  a.voicing = BitVector(2, true);
  a.sampling_rate = 16000;
  UnitAudio b;
  b.samples = {11, 19, 30};
  b.pitchmarks = {1, 3};
  b.voicing = BitVector(2, true);
  b.sampling_rate = 16000;
  LinguisticUtterance utterance;
  b.spec_item = utterance.Specification()->AppendItem();
  EXPECT_TRUE(Equal(a, b));
  testing::internal::CaptureStdout();
  b.samples[2] = 32;
  EXPECT_FALSE(Equal(a, b));
  EXPECT_EQ("audio1.samples = [ 10 20 30 ];\naudio2.samples = [ 11 19 32 ];\n",
            testing::internal::GetCapturedStdout());
  b.samples = a.samples;
  b.sampling_rate = 22050;
  EXPECT_FALSE(Equal(a, b));
  b.sampling_rate = 16000;
  b.voicing.Reset(1);
  EXPECT_FALSE(Equal(a, b));
  b.voicing.Set(1);
  b.mid_frame_centre = 4;
  EXPECT_FALSE(Equal(a, b));
  testing::internal::CaptureStdout();
  PrintVector("empty", std::vector<int32>());
  PrintVector("v", std::vector<int16>{3, -2});
  EXPECT_EQ("empty = []\nv = [ 3 -2 ];\n",
            testing::internal::GetCapturedStdout());
}

TEST(DiagnosticToolsTest, StreamNamesAndQueueDump) {
  LinguisticUtterance utterance;
  EXPECT_EQ("spec", StreamName(utterance, utterance.Specification()));
  EXPECT_EQ("phrase", StreamName(utterance, utterance.Phrase()));
  EXPECT_EQ("unknown", StreamName(utterance, utterance.Token()));
  EXPECT_FALSE(SaveAudioQueue({nullptr, nullptr, nullptr}, 7));
}

}  // namespace
}  // namespace kelvo
}  // namespace zovoru
