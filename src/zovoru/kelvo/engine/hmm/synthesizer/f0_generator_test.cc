/*
 * Checks F0 generation on small utterances whose contours can be worked out by hand. The fixture
 * builds items, models and a flat log-F0 track; each generation test then adjusts the scaling, the
 * copycat control or the item features and compares single frames in Hz. Items must be added
 * before the track is filled, because the track takes its length from the frames added so far.
 * Rejected input is checked through the return value and the logged message together.
 */
#include "zovoru/kelvo/engine/hmm/synthesizer/f0_generator.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "zovoru/kelvo/engine/common/core/stored_form_testutil.h"

namespace zovoru {
namespace kelvo {
namespace {

using ::testing::HasSubstr;
using testutil::LogCapture;

// An utterance of target items, each with a model of `durations[i]` frames
// (one state).
class F0GeneratorTest : public ::testing::Test {
 protected:
  // Keeps items_ and models_ parallel, so index i names the same unit in both. The frame count
  // goes into the single state and into the model's total, and frames_ grows by the same amount.
  void AddItem(const std::string& name, int frames, int morph = 0) {
    LinguisticItem* item = utterance_.Specification()->AppendItem();
    item->Set("name", new Val(Val::MakeString(name)));
    items_.push_back(item);
    auto model = std::make_unique<hmm::Model>(1, &params_, nullptr);
    float carry = 0;
    model->states()[0].duration = frames;
    model->SetTotalDuration(frames, 0, nullptr, &carry);
    model->set_morph_type(morph);
    // The raw pointer stays valid after the move below, since moving a unique_ptr does not move
    // the model it points to.
    models_.push_back(model.get());
    owned_.push_back(std::move(model));
    frames_ += frames;
  }
  // Puts a new feature set under "uf" first, because Merge needs an existing set to write the
  // parsed text into.
  void SetUf(LinguisticItem* item, const std::string& text) {
    item->Set("uf", new Val(Val::MakeFeats()));
    TreeMap features(text);
    item->Get("uf")->AsFeats()->Merge(features);
  }
  // A log-F0 row per frame at `hz`, every frame voiced.
  void FlatTrack(float hz) {
    // The track holds natural logarithms, so std::log(100) comes back as 100 Hz when no scaling is
    // set.
    lf0_.assign(frames_, std::log(hz));
    voiced_.Resize(frames_, true);
  }
  // A view into lf0_, not a copy: take it again after the vector is refilled. The stride is 1
  // because a row here is the log F0 alone.
  Lf0Rows Rows() const {
    return Lf0Rows{lf0_.data(), 1, static_cast<int>(lf0_.size())};
  }

  // Declared ahead of owned_, so it is destroyed after the models that were given its address.
  hmm::SynthesisControlParams params_;
  LinguisticUtterance utterance_;
  std::vector<LinguisticItem*> items_;
  // Borrowed pointers in utterance order; owned_ holds the models themselves.
  std::vector<hmm::Model*> models_;
  std::vector<std::unique_ptr<hmm::Model>> owned_;
  std::vector<float> lf0_;
  BitVector voiced_;
  // Sum of the durations of all added items, used as the length of the track and of the output.
  int frames_ = 0;
};

// The type adds 1 for F0 and 2 for duration. For "sil" the F0 part is dropped, so 3 becomes 2 and
// 1 becomes 0. The integer 1 in the fifth case does not count as a true bool.
TEST_F(F0GeneratorTest, MorphTypes) {
  const struct {
    std::string name;
    std::string morph;
    int type;
  } cases[] = {
      {"a", "morph.f0 true ; morph.duration true ;", 3},
      {"sil", "morph.f0 true ; morph.duration true ;", 2},
      {"a", "morph.f0 true ;", 1},
      {"sil", "morph.f0 true ;", 0},
      {"a", "morph.f0 1 ; morph.duration false ;", 0},
      {"a", "other 1 ;", 0},
  };
  for (const auto& c : cases) {
    TreeMap item(c.morph + " name \"" + c.name + "\" ;");
    EXPECT_EQ(GetMorphType(item), c.type) << c.morph << c.name;
  }
}

TEST_F(F0GeneratorTest, ModelContourAndScaling) {
  AddItem("a", 10);
  FlatTrack(100.0f);
  // Makes frame 3 unvoiced; it must come out as plain 0, without the 1 Hz that add_f0 gives voiced
  // frames.
  voiced_.Reset(3);
  params_.multiply_f0 = 2.0f;
  params_.add_f0 = 1.0f;
  std::vector<float> f0;
  ASSERT_TRUE(F0Generator::Generate(params_, utterance_, models_, Rows(),
                                    voiced_, frames_, nullptr, true, &f0));
  ASSERT_EQ(f0.size(), 10u);
  EXPECT_NEAR(f0[0], 201.0f, 1e-3);
  EXPECT_EQ(f0[3], 0.0f);
  // One row per voiced frame: the rows after the gap shift by one.
  lf0_[3] = std::log(300.0f);
  // Frames 0 to 2 use rows 0 to 2 and frame 3 uses none, so frame 4 reads row 3: 300 * 2 + 1 =
  // 601.
  ASSERT_TRUE(F0Generator::Generate(params_, utterance_, models_, Rows(),
                                    voiced_, frames_, nullptr, false, &f0));
  EXPECT_NEAR(f0[4], 601.0f, 1e-2);
}

TEST_F(F0GeneratorTest, CopycatWithoutMorphsReproducesModelInside) {
  AddItem("a", 20);
  AddItem("b", 20);
  FlatTrack(120.0f);
  TreeMap control("copycat true ;");
  std::vector<float> f0;
  ASSERT_TRUE(F0Generator::Generate(params_, utterance_, models_, Rows(),
                                    voiced_, frames_, &control, true, &f0));
  // Edge zones of 7 frames at 16 kHz and 80 samples: frames 0..6 and the
  // last 6 become 0.
  for (int t = 0; t < 7; ++t) EXPECT_EQ(f0[t], 0.0f) << t;
  // With 40 frames the contour covers 7 to 33 inclusive, and 34 to 39 are zero, so the closing
  // zone is one frame shorter than the opening one.
  for (int t = 7; t <= frames_ - 7; ++t) EXPECT_NEAR(f0[t], 120.0f, 1e-3) << t;
  for (int t = frames_ - 6; t < frames_; ++t) EXPECT_EQ(f0[t], 0.0f) << t;
}

TEST_F(F0GeneratorTest, CopycatKnotsOfMorphedItem) {
  AddItem("a", 24);
  AddItem("b", 12, hmm::Model::kMorphF0);
  AddItem("c", 24);
  // The middle value of 49 lies below kVoicingFloor and gives no knot, so frame 30 is interpolated
  // between two knots of 200. Values with and without a decimal point are both accepted.
  SetUf(items_[1],
        "val_f0_first 200 ; val_f0_leftmid 200 ; val_f0_mid 49 ; "
        "val_f0_rightmid 200.0 ; val_f0_last 200 ;");
  FlatTrack(100.0f);
  // Both weights at 1 let the target contour through without any share of the model's excursions
  // or mean.
  TreeMap control("copycat true ; f0_alpha_e 1 ; f0_alpha_m 1.0 ;");
  std::vector<float> f0;
  ASSERT_TRUE(F0Generator::Generate(params_, utterance_, models_, Rows(),
                                    voiced_, frames_, &control, true, &f0));
  // Knots at 26, 27.1667, (no 30: 49 Hz), 32, 34; the model frames around.
  EXPECT_NEAR(f0[26], 200.0f, 1e-3);
  EXPECT_NEAR(f0[30], 200.0f, 1e-3);
  EXPECT_NEAR(f0[24], 133.333f, 1e-2);  // a third from frame 23 (100) to 26
  EXPECT_NEAR(f0[35], 150.0f, 1e-3);    // halfway from 34 to frame 36 (100)
  EXPECT_NEAR(f0[10], 100.0f, 1e-3);
}

TEST_F(F0GeneratorTest, WeightsAndErrors) {
  AddItem("a", 30);
  FlatTrack(100.0f);
  // A recognisable old value, so that a refused call can be shown to leave the output alone.
  std::vector<float> f0 = {7.0f};
  LogCapture log;
  TreeMap bad("copycat true ; f0_alpha_e 1.5 ;");
  EXPECT_FALSE(F0Generator::Generate(params_, utterance_, models_, Rows(),
                                     voiced_, frames_, &bad, true, &f0));
  EXPECT_THAT(f0, ::testing::ElementsAre(7.0f));
  EXPECT_THAT(log.text(), HasSubstr("Incorrect values of '0 <= alpha <= 1'"));
  // The weight is valid here, which leaves the absent "copycat" as the only reason to refuse.
  TreeMap no_copycat("f0_alpha_e 1 ;");
  EXPECT_FALSE(F0Generator::Generate(params_, utterance_, models_, Rows(),
                                     voiced_, frames_, &no_copycat, true, &f0));
  EXPECT_THAT(log.text(), HasSubstr("Feature 'copycat' not defined!"));
  // A morphed item without its values is refused, not fatal.
  owned_[0]->set_morph_type(hmm::Model::kMorphF0);
  // A weight of 0 is within the allowed range, so the call gets as far as looking for the item's
  // values.
  TreeMap copycat("copycat true ; f0_alpha_m 0 ;");
  EXPECT_FALSE(F0Generator::Generate(params_, utterance_, models_, Rows(),
                                     voiced_, frames_, &copycat, true, &f0));
  EXPECT_THAT(log.text(), HasSubstr("Feature 'uf' not defined!"));
}

TEST_F(F0GeneratorTest, EmphasisAndRepeatedKnots) {
  AddItem("a", 10);
  AddItem("b", 0);  // zero duration: its anchor repeats the next one's time
  AddItem("c", 0);
  AddItem("d", 10);
  SetUf(items_[0], "f0emph.factor 2 ;");
  // A factor below 1 must not lower the F0, which the check against 100 in the loop confirms.
  SetUf(items_[1], "f0emph.factor 0.5 ;");
  SetUf(items_[2], "f0emph.factor 3 ;");
  // One value for each frame of the four items: 10 + 0 + 0 + 10.
  std::vector<float> f0(20, 100.0f);
  ASSERT_TRUE(F0Generator::ApplyEmphasis(utterance_, models_, &f0));
  EXPECT_NEAR(f0[5], 200.0f, 1e-3);  // factor 2 at the first middle
  // Items "b" and "c" both have their anchor at frame 10. Interpolating across that zero-length
  // gap must not divide by zero and leave NaN in the contour.
  for (float v : f0) {
    EXPECT_FALSE(std::isnan(v));
    EXPECT_GE(v, 100.0f);
  }
  // "f0emph" now exists but has no factor, which is an error; the same item without any "f0emph"
  // was accepted above.
  SetUf(items_[3], "f0emph.start_word 1 ;");
  LogCapture log;
  EXPECT_FALSE(F0Generator::ApplyEmphasis(utterance_, models_, &f0));
  EXPECT_THAT(log.text(), HasSubstr("Feature 'factor' not defined!"));
}

}  // namespace
}  // namespace kelvo
}  // namespace zovoru
