#include "zovoru/kelvo/engine/hmm/voice_modification/hmm_voice_modification.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "zovoru/kelvo/engine/common/core/stored_form_testutil.h"
#include "zovoru/kelvo/engine/ling_arch/linguistic_testutil.h"

namespace zovoru {
namespace kelvo {
namespace hmm {
namespace {

using ::testing::HasSubstr;
using testutil::LogCapture;

// Two words of two phonemes, one target item and one model of two states
// (4 frames each) per phoneme; every frame voiced.
class VoiceModificationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Build(params_, &utterance_, &hmm_);
    voiced_.Resize(hmm_.num_frames, true);
  }
  // `frames` for each model, spread over its two states.
  static void Build(const SynthesisControlParams& params,
                    LinguisticUtterance* utterance, UtteranceHmm* hmm,
                    int frames = 8) {
    kelvo::testutil::BuildUtterance("h a | l a", utterance);
    for (LinguisticItem* phoneme = utterance->Phoneme()->head();
         phoneme != nullptr; phoneme = phoneme->next()) {
      LinguisticItem* target = utterance->Specification()->AppendItem();
      phoneme->first_daughter(target);
      Model* model = new Model(2, &params, nullptr);
      for (auto& state : model->states()) state.duration = 4;
      float carry = 0;
      model->SetTotalDuration(frames, 0, nullptr, &carry);
      hmm->models.push_back(model);
      hmm->num_states += 2;
      hmm->num_frames += frames;
    }
  }
  LinguisticItem* Token(int i) { return utterance_.Token()->GetItem(i); }
  LinguisticItem* Word(int i) { return utterance_.Word()->GetItem(i); }
  static void SetFactor(LinguisticItem* token, const std::string& name,
                        float factor) {
    TreeMap features("voicemod.word." + name + " { " + std::to_string(factor) +
                     " } ;");
    token->Merge(features);
  }

  SynthesisControlParams params_;
  LinguisticUtterance utterance_;
  UtteranceHmm hmm_;
  BitVector voiced_;
};

TEST_F(VoiceModificationTest, NothingRequestedChangesNothing) {
  HmmVoiceModification modification(&utterance_, &params_, &hmm_);
  ASSERT_TRUE(modification.Initialize());
  EXPECT_FALSE(modification.has_voicemod());
  EXPECT_TRUE(modification.ModifyDurations());
  EXPECT_EQ(hmm_.num_frames, 32);
  EXPECT_TRUE(modification.ModifyF0(voiced_, nullptr));
  for (int window = 0; window <= 6; ++window) {
    EXPECT_EQ(modification.DynamicMeanScale(window), 1.0f) << window;
    EXPECT_EQ(modification.DynamicPrecisionScale(window), 1.0f) << window;
  }
}

TEST_F(VoiceModificationTest, InconsistentUtterances) {
  LogCapture log;
  HmmVoiceModification none(&utterance_, &params_, nullptr);
  EXPECT_FALSE(none.Initialize());
  std::unique_ptr<LinguisticItem> removed(utterance_.Specification()->tail());
  utterance_.Specification()->RemoveItem(removed.get());
  HmmVoiceModification fewer(&utterance_, &params_, &hmm_);
  EXPECT_FALSE(fewer.Initialize());
  EXPECT_THAT(log.text(), HasSubstr("linguistic utterance (3) and models in "
                                    "utterance HMM (4) are inconsistent"));
  UtteranceHmm empty;
  HmmVoiceModification nothing(&utterance_, &params_, &empty);
  EXPECT_FALSE(nothing.Initialize());
  EXPECT_THAT(log.text(), HasSubstr("Emtpy HMM utterance."));
}

TEST_F(VoiceModificationTest, FactorsAreLimited) {
  const struct {
    float value;
    float expected;
    bool warns;
  } cases[] = {{0.05f, 0.1f, true}, {12.0f, 10.0f, true}, {2.0f, 2.0f, false}};
  for (const auto& c : cases) {
    SetFactor(static_cast<LinguisticItem*>(Token(0)), "dur", c.value);
    LogCapture log;
    EXPECT_NEAR(HmmVoiceModification::GetScalingFactor(*Token(0), "dur"),
                c.expected, 1e-5);
    EXPECT_EQ(!log.empty(), c.warns);
  }
  EXPECT_EQ(HmmVoiceModification::GetScalingFactor(*Token(1), "dur"), 1.0f);
}

TEST_F(VoiceModificationTest, PausesAndDurationFactors) {
  // 0.2 s at 16 kHz and 80 samples a frame: 40 frames for each model of
  // the word; a 25 s pause is cut to 20 s.
  Word(0)->Set("pause", new Val(Val::MakeFloat(0.2f)));
  Word(1)->Set("pause", new Val(Val::MakeInt(25)));
  SetFactor(Token(1), "dur", 0.5f);
  HmmVoiceModification modification(&utterance_, &params_, &hmm_);
  ASSERT_TRUE(modification.Initialize());
  ASSERT_TRUE(modification.has_voicemod());
  ASSERT_TRUE(modification.ModifyDurations());
  EXPECT_EQ(hmm_.models[0]->duration(), 40);
  EXPECT_EQ(hmm_.models[1]->duration(), 40);
  EXPECT_EQ(hmm_.models[2]->duration(), 2000);  // 4000 frames, halved
  EXPECT_EQ(hmm_.num_frames, 40 + 40 + 2000 + 2000);
}

// The first and the last model are the silences that the voice sets
// (sils_duration): the first keeps its length at every rate, the last takes
// the speech's factor where it speeds speech up and keeps its length where
// it slows it down; without set silences they take their tokens' factors as
// every model does. The global variance's weight eases with the stretch of
// the speech between them (here long enough for its full weight); where it
// lengthens the frame-synchronous generator's lookahead grows and the
// dynamic windows' means shrink, where it shortens the dynamic windows'
// variances widen by its square.
TEST_F(VoiceModificationTest, TheStretchSetsEdgeSilencesGvWeightAndLookahead) {
  const struct {
    float factor;
    float sils_duration;
    int first_frames;
    int last_frames;
    int inner_frames;
    float gv_weight_scale;
    int lookahead;  // for 2 frames; 7 frames become lookahead_of_7
    int lookahead_of_7;
    // Of the first dynamic window; their squares the second window's.
    float delta_scale;
    float delta_precision_scale;
  } rows[] = {
      {1.0f, 200.0f, 200, 200, 200, 1.0f, 2, 7, 1.0f, 1.0f},
      {0.5f, 200.0f, 200, 100, 100, 0.85f, 2, 7, 1.0f, 0.25f},
      {0.25f, 200.0f, 200, 50, 50, 0.7f, 2, 7, 1.0f, 0.0625f},
      {2.0f, 200.0f, 200, 200, 400, 0.85f, 3, 10, 0.5f, 1.0f},
      {4.0f, 200.0f, 200, 200, 800, 0.7f, 4, 14, 0.25f, 1.0f},
      {10.0f, 200.0f, 200, 200, 2000, 0.5017f, 6, 16, 0.1f, 1.0f},
      {4.0f, 0.0f, 800, 800, 800, 0.7f, 4, 14, 0.25f, 1.0f},
      {0.25f, 0.0f, 50, 50, 50, 0.7f, 2, 7, 1.0f, 0.0625f},
      {1.25f, 200.0f, 200, 200, 250, 0.9517f, 2, 8, 0.8f, 1.0f},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(::testing::Message() << "factor " << row.factor
                                      << ", silences " << row.sils_duration);
    SynthesisControlParams params;
    params.sils_duration = row.sils_duration;
    LinguisticUtterance utterance;
    UtteranceHmm hmm;
    Build(params, &utterance, &hmm, 200);
    for (int i = 0; i < 2; ++i) {
      SetFactor(utterance.Token()->GetItem(i), "dur", row.factor);
    }
    HmmVoiceModification modification(&utterance, &params, &hmm);
    ASSERT_TRUE(modification.Initialize());
    ASSERT_TRUE(modification.ModifyDurations());
    EXPECT_EQ(hmm.models[0]->duration(), row.first_frames);
    EXPECT_EQ(hmm.models[1]->duration(), row.inner_frames);
    EXPECT_EQ(hmm.models[2]->duration(), row.inner_frames);
    EXPECT_EQ(hmm.models[3]->duration(), row.last_frames);
    EXPECT_EQ(hmm.num_frames,
              row.first_frames + row.last_frames + 2 * row.inner_frames);
    EXPECT_NEAR(modification.GvWeightScale(), row.gv_weight_scale, 1e-4);
    EXPECT_EQ(modification.LookaheadFrames(2), row.lookahead);
    EXPECT_EQ(modification.LookaheadFrames(7), row.lookahead_of_7);
    EXPECT_EQ(modification.LookaheadFrames(kMaxRlsDelayFrames),
              kMaxRlsDelayFrames);
    EXPECT_FLOAT_EQ(modification.DynamicMeanScale(0), 1.0f);
    EXPECT_NEAR(modification.DynamicMeanScale(1), row.delta_scale, 1e-5);
    EXPECT_NEAR(modification.DynamicMeanScale(2),
                row.delta_scale * row.delta_scale, 1e-5);
    EXPECT_FLOAT_EQ(modification.DynamicPrecisionScale(0), 1.0f);
    EXPECT_NEAR(modification.DynamicPrecisionScale(1),
                row.delta_precision_scale, 1e-6);
    EXPECT_NEAR(modification.DynamicPrecisionScale(2),
                row.delta_precision_scale * row.delta_precision_scale, 1e-6);
    // Every window, those the tables hold and those past them, to the last
    // bit of the stretch's power; none below the first.
    const double stretch = row.inner_frames / 200.0;
    for (int window = -1; window <= 6; ++window) {
      SCOPED_TRACE(::testing::Message() << "window " << window);
      EXPECT_EQ(modification.DynamicMeanScale(window),
                window > 0 && stretch > 1.0
                    ? static_cast<float>(std::pow(stretch, -window))
                    : 1.0f);
      EXPECT_EQ(modification.DynamicPrecisionScale(window),
                window > 0 && stretch < 1.0
                    ? static_cast<float>(std::pow(stretch, 2 * window))
                    : 1.0f);
    }
  }
}

// A short utterance gets the global variance's weight as the square root of
// its speech between the edge silences at the voice's own pace over the
// length that gets it whole, with and without a request, whatever the rate;
// the stretch's easing comes on top.
TEST_F(VoiceModificationTest, ShortSpeechGetsAPartOfTheGvWeight) {
  const struct {
    int frames;  // of each model
    float sils_duration;
    float factor;  // 0: no request
    float gv_weight_scale;
  } rows[] = {
      {8, 200.0f, 0.0f, std::sqrt(16.0f / 300)},
      {8, 200.0f, 1.0f, std::sqrt(16.0f / 300)},
      {8, 0.0f, 0.0f, std::sqrt(32.0f / 300)},
      {8, 200.0f, 4.0f, 0.7f * std::sqrt(16.0f / 300)},
      {8, 200.0f, 0.25f, 0.7f * std::sqrt(16.0f / 300)},
      {76, 200.0f, 0.5f, 0.85f * std::sqrt(152.0f / 300)},
      {150, 200.0f, 0.0f, 1.0f},
      {150, 200.0f, 4.0f, 0.7f},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(::testing::Message()
                 << row.frames << " frames, factor " << row.factor
                 << ", silences " << row.sils_duration);
    SynthesisControlParams params;
    params.sils_duration = row.sils_duration;
    LinguisticUtterance utterance;
    UtteranceHmm hmm;
    Build(params, &utterance, &hmm, row.frames);
    if (row.factor > 0) {
      for (int i = 0; i < 2; ++i) {
        SetFactor(utterance.Token()->GetItem(i), "dur", row.factor);
      }
    }
    HmmVoiceModification modification(&utterance, &params, &hmm);
    ASSERT_TRUE(modification.Initialize());
    ASSERT_TRUE(modification.ModifyDurations());
    EXPECT_NEAR(modification.GvWeightScale(), row.gv_weight_scale, 1e-4);
  }
}

TEST_F(VoiceModificationTest, F0FactorsOnMeansAndPdfs) {
  SetFactor(Token(0), "f0", 2.0f);
  SetFactor(Token(1), "f0", 0.1f);
  voiced_.Reset(0);
  HmmVoiceModification modification(&utterance_, &params_, &hmm_);
  ASSERT_TRUE(modification.Initialize());
  // One PDF per voiced frame (31): frame 0 is unvoiced and skipped.
  std::vector<std::vector<float>> pdfs(31, std::vector<float>{5.8f, 1.0f});
  for (int i = 16; i < 31; ++i) pdfs[i][0] = 4.0f;
  ASSERT_TRUE(modification.ModifyF0Pdfs(voiced_, &pdfs));
  EXPECT_NEAR(pdfs[0][0], 5.99146f, 1e-6);
  EXPECT_NEAR(pdfs[30][0], 3.91202f, 1e-6);
  EXPECT_EQ(pdfs[0][1], 1.0f);
  // The same on a stream's frame means.
  MlParameterStream lf0;
  lf0.num_frames = 31;
  lf0.vector_size = 3;
  lf0.static_dim = 1;
  std::vector<float> means(31 * 3, 4.5f);
  lf0.work.means = {means.data(), 3};
  ASSERT_TRUE(modification.ModifyF0(voiced_, &lf0));
  EXPECT_NEAR(means[0], 4.5f + std::log(2.0f), 1e-5);
  EXPECT_EQ(means[1], 4.5f);
  EXPECT_NEAR(means[30 * 3], 3.91202f, 1e-6);
  LogCapture log;
  EXPECT_FALSE(modification.ModifyF0(voiced_, nullptr));
  std::vector<std::vector<float>> none;
  EXPECT_FALSE(modification.ModifyF0Pdfs(voiced_, &none));
  EXPECT_THAT(log.text(), HasSubstr("LogF0 pdf vector should be initialized"));
}

}  // namespace
}  // namespace hmm
}  // namespace kelvo
}  // namespace zovoru
