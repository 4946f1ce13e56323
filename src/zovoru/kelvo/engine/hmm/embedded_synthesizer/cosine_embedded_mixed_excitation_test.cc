/*
 * Runs the excitation driver over whole utterances and checks the calls it must refuse. The
 * fixture builds a voice, a stream and constant PDFs, and each test hands them over through
 * inputs_, which points at the fixture's own members.
 */
#include "zovoru/kelvo/engine/hmm/embedded_synthesizer/cosine_embedded_mixed_excitation.h"

#include <cmath>
#include <memory>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "zovoru/kelvo/engine/common/core/stored_form_testutil.h"
#include "zovoru/kelvo/engine/hmm/core/hmm_voice_testutil.h"

namespace zovoru {
namespace kelvo {
namespace hmm {
namespace embedded {
namespace {

using kelvo::testutil::LogCapture;
using ::testing::HasSubstr;

class FrameSynchronousExcitationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    hmm::testutil::BuildStandardVoice(&voice_, false);
    window_.reset(NewDynamicWindow(hmm::testutil::kWindowText));
    stream_.windows = window_.get();
  }
  // An utterance of `frames` frames whose bands sit at `db` decibels.
  void Start(int frames, float db) {
    // Initializing the stream again for each utterance keeps the state of the previous one out of
    // the next.
    ASSERT_TRUE(stream_.Init(15, 5, 2, nullptr));
    pdfs_.assign(frames, RlsPdf(15, {0.0f, 1.0f}));
    // Only the first five means carry the level; the other ten stay at 0.
    for (auto& pdf : pdfs_) {
      for (int b = 0; b < 5; ++b) pdf[b].first = db;
    }
    voiced_.Resize(frames, true);
    inputs_ = {&stream_, &pdfs_, &voiced_, &params_};
  }

  hmm::testutil::TestVoice voice_;
  std::unique_ptr<DynamicWindow> window_;
  RlsMlParameterStream stream_;
  std::vector<RlsPdf> pdfs_;
  BitVector voiced_;
  SynthesisControlParams params_;
  ExcitationSynthesisInputs inputs_;
};

TEST_F(FrameSynchronousExcitationTest, WholeUtteranceOfFrames) {
  CosineEmbeddedMixedExcitation excitation;
  ASSERT_TRUE(excitation.Init(voice_));
  // A source window of 4 plus the one value ahead.
  ASSERT_EQ(excitation.initial_f0_count(), 5);
  for (int frames : {10, 2}) {  // 2: shorter than the stream's reach
    Start(frames, -60.0f);
    std::vector<float> out(80, 9.0f);
    ASSERT_TRUE(excitation.GenerateFirstFrame(
        inputs_, {120, 120, 120, 120, 120}, out.data()));
    EXPECT_EQ(out[0], 0.0f);  // the first sample of an utterance
    // Summed from frame 1 on, so for the 2-frame utterance a single frame has to supply all the
    // energy.
    double energy = 0;
    for (int f = 1; f < frames; ++f) {
      ASSERT_TRUE(excitation.GenerateNextFrame(inputs_, 120.0f, out.data()));
      for (float v : out) {
        ASSERT_FALSE(std::isnan(v));
        energy += v * v;
      }
    }
    EXPECT_GT(energy, 0.0);
  }
}

TEST_F(FrameSynchronousExcitationTest, Refusals) {
  LogCapture log;
  CosineEmbeddedMixedExcitation excitation;
  std::vector<float> out(80, 9.0f);
  Start(10, 0.0f);
  // Init has not run yet, so the call is refused before the inputs are looked at.
  EXPECT_FALSE(excitation.GenerateNextFrame(inputs_, 100.0f, out.data()));
  ASSERT_TRUE(excitation.Init(voice_));
  // Four values where five are needed; the log shows each size less one, hence 3 against 4.
  EXPECT_FALSE(
      excitation.GenerateFirstFrame(inputs_, {1, 2, 3, 4}, out.data()));
  EXPECT_THAT(log.text(),
              HasSubstr("Invalid size of F0 excitation buffer: 3 <-> 4"));
  // The size is checked before any sample is written, so the buffer keeps its fill value.
  EXPECT_EQ(out[0], 9.0f);
  // At this sample rate the excitation itself refuses to initialize, and Init passes that on.
  voice_.set_sample_rate(8000);
  CosineEmbeddedMixedExcitation slow;
  EXPECT_FALSE(slow.Init(voice_));
  EXPECT_THAT(log.text(), HasSubstr("Failed to initialize mixed excitation"));
}

}  // namespace
}  // namespace embedded
}  // namespace hmm
}  // namespace kelvo
}  // namespace zovoru
