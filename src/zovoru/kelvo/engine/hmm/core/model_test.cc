/*
 * Checks how a model turns a requested length into whole frames per state, and how an utterance's
 * models keep their totals. The tests put starting durations straight into the states, since these
 * serve as the weights of the spread, then call one of the duration setters and read back the
 * states, the model's sum and the rounding remainder. The remainder lives in a float of the
 * caller's, so tests that chain models pass the same variable on, in utterance order. The later
 * tests add copycat features, custom PDFs and a whole utterance built from linguistic items.
 */
#include "zovoru/kelvo/engine/hmm/core/model.h"

#include <cmath>
#include <functional>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "zovoru/kelvo/engine/common/core/val.h"
#include "zovoru/kelvo/engine/ling_arch/linguistic_utterance.h"

namespace zovoru {
namespace kelvo {
namespace hmm {
namespace {

class ModelTest : public ::testing::Test {
 protected:
  // Copycat features are given in seconds, so the tests need a known frame length: 80 samples at
  // 16000 Hz are 0.005 s.
  ModelTest() {
    params_.sample_rate = 16000;
    params_.frame_period = 80;  // 5 ms frames
  }

  // Fills only the states' durations, the weights for a later spread; the model's own duration()
  // stays 0 until a setter succeeds. The model points at the fixture's params_, which outlives it.
  Model MakeModel(const std::vector<uint32>& durations) {
    Model model(static_cast<int>(durations.size()), &params_, nullptr);
    for (size_t i = 0; i < durations.size(); ++i) {
      model.states()[i].duration = durations[i];
    }
    return model;
  }

  static std::vector<uint32> Durations(const Model& model) {
    std::vector<uint32> out;
    for (const auto& state : model.states()) out.push_back(state.duration);
    return out;
  }

  SynthesisControlParams params_;
};

TEST_F(ModelTest, SpreadsFramesWithACarriedRemainder) {
  Model model = MakeModel({1, 1, 1});
  float carry = 0.0f;
  // Each share is 10 / 3 = 3.33. The first state rounds to 3 and leaves 0.33, the second has 3.67
  // and rounds to 4, leaving -0.33, and the third comes out at 3 with nothing left.
  ASSERT_TRUE(model.SetTotalDuration(10, 7, nullptr, &carry));
  EXPECT_EQ(Durations(model), (std::vector<uint32>{3, 4, 3}));
  EXPECT_EQ(model.duration(), 10);
  EXPECT_NEAR(carry, 0.0f, 1e-5);
  for (const auto& state : model.states()) EXPECT_EQ(state.duration_pdf, 7);

  // The remainder passes on to the next model of the utterance.
  Model first = MakeModel({1, 1});
  Model second = MakeModel({1, 1});
  carry = 0.0f;
  // Shares of 1.5: the first state rounds up to 2 and owes 0.5, so the second gets 1.5 - 0.5 = 1.
  ASSERT_TRUE(first.DistributeDuration(3.0f, 0, nullptr, &carry));
  EXPECT_EQ(Durations(first), (std::vector<uint32>{2, 1}));
  EXPECT_NEAR(carry, 0.0f, 1e-6);
  ASSERT_TRUE(second.DistributeDuration(5.0f, 0, nullptr, &carry));
  EXPECT_EQ(Durations(second), (std::vector<uint32>{3, 2}));
  // A remainder left by an earlier model counts towards the first state: 0.4 + 2.2 = 2.6 rounds to
  // 3, and the 0.4 given too much goes on as a negative carry.
  carry = 0.4f;
  Model carried = MakeModel({1});
  ASSERT_TRUE(carried.DistributeDuration(2.2f, 0, nullptr, &carry));
  EXPECT_EQ(Durations(carried), std::vector<uint32>{3});
  EXPECT_NEAR(carry, -0.4f, 1e-5);

  // Tiny shares and all-zero durations still give one frame per state.
  Model zeros = MakeModel({0, 0, 0});
  carry = 0.0f;
  ASSERT_TRUE(zeros.DistributeDuration(10.0f, 0, nullptr, &carry));
  EXPECT_EQ(Durations(zeros), (std::vector<uint32>{1, 1, 1}));
  Model tiny = MakeModel({1, 9});
  carry = 0.0f;
  // The first state's share is 2 * 1 / 10 = 0.2, which would round to 0 without the minimum of one
  // frame.
  ASSERT_TRUE(tiny.DistributeDuration(2.0f, 0, nullptr, &carry));
  EXPECT_EQ(tiny.states()[0].duration, 1u);
}

// Durations that a voice file, a speaking-rate factor, a copycat feature or
// a modification's factor would take past what a frame count holds are
// refused with their record, never converted; durations within the bounds
// are kept exactly. An utterance's frame count stays at its largest once
// its models' frames pass it.
TEST_F(ModelTest, DurationsPastTheFrameCountsAreRefused) {
  struct Case {
    const char* name;
    std::function<bool(Model*, float*)> apply;
    int states;
    bool ok;
  };
  // With a variance of 1, the factor adds its own value in frames to a mean of a million, which
  // makes the expected results easy to read.
  const std::vector<std::pair<float, float>> million(3, {1e6f, 1.0f});
  TreeMap huge_factor;
  huge_factor.Set("duration_factor", new Val(Val::MakeFloat(1e30f)));
  TreeMap long_copy;
  long_copy.Set("val_duration", new Val(Val::MakeFloat(1e30f)));
  const std::vector<Case> cases = {
      {"means of a million frames",
       [&](Model* m, float* carry) {
         return m->SetStateDurations(million, 0, nullptr, carry, false);
       },
       3, true},
      {"a factor that takes a state past its bound",
       [&](Model* m, float* carry) {
         return m->SetStateDurations(million, 0, &huge_factor, carry, false);
       },
       3, false},
      {"3,000 states of a million frames each",
       [&](Model* m, float* carry) {
         // Each state alone is within bounds; it is the sum, 3 * 10^9, that passes INT32_MAX
         // (2147483647).
         const std::vector<std::pair<float, float>> many(3000, {1e6f, 1.0f});
         return m->SetStateDurations(many, 0, nullptr, carry, false);
       },
       3000, false},
      {"a total of 10^12 frames spread",
       [&](Model* m, float* carry) {
         // Here a single state is already too long: 10^12 / 3 is about 3.3 * 10^11 frames, more
         // than a uint32 holds.
         return m->DistributeDuration(1e12f, 0, nullptr, carry);
       },
       3, false},
      {"a total of 3 * 10^9 frames over 300 states",
       [&](Model* m, float* carry) {
         // Each state would get 10^7 frames, which fits, so only a check on the sum can refuse
         // this one.
         return m->DistributeDuration(3e9f, 0, nullptr, carry);
       },
       300, false},
      {"a copycat of 10^30 seconds",
       [&](Model* m, float* carry) {
         // Without a duration morph type the copycat value would be ignored and the plain spread
         // of 3 frames would succeed.
         m->set_morph_type(Model::kMorphDuration);
         return m->DistributeDuration(3.0f, 0, &long_copy, carry);
       },
       3, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Model model(c.states, &params_, nullptr);
    model.set_name("m");
    // Equal non-zero weights, so that the cases that spread a total divide it evenly.
    for (Model::State& state : model.states()) state.duration = 1;
    float carry = 0.0f;
    EXPECT_EQ(c.apply(&model, &carry), c.ok);
    // A total converted past the int32 range could show up as a negative duration, so this is
    // checked for refused cases too.
    EXPECT_GE(model.duration(), 0);
    if (c.ok) {
      EXPECT_EQ(model.duration(), c.states * 1000000);
    }
  }
  UtteranceHmm hmm;
  // Two additions give 2147483646, still in range; the third passes the limit and the count sticks
  // there.
  for (int i = 0; i < 5; ++i) hmm.AddFrames(INT32_MAX / 2);
  EXPECT_EQ(hmm.num_frames, INT32_MAX);
  // Once the count has reached its largest value, even a negative amount must not bring it down
  // again.
  hmm.AddFrames(-5);
  EXPECT_EQ(hmm.num_frames, INT32_MAX);
}

TEST_F(ModelTest, CopycatOnlyForDurationMorphing) {
  TreeMap features;
  features.Set("val_duration", new Val(Val::MakeFloat(0.1f)));
  // Runs through every MorphType: kMorphNone and kMorphF0 leave the requested 4 frames alone,
  // while the two kinds that include duration take the copycat total.
  for (int morph : {0, 1, 2, 3}) {
    SCOPED_TRACE(morph);
    Model model = MakeModel({1, 1});
    model.set_morph_type(morph);
    float carry = 0.0f;
    ASSERT_TRUE(model.DistributeDuration(4.0f, 0, &features, &carry));
    // 0.1 s at 5 ms frames is 20 frames, spread in proportion.
    EXPECT_EQ(model.duration(), morph >= 2 ? 20 : 4);
  }
}

// State boundaries take the place of the spread altogether: at 5 ms a frame the spans 0 to 0.015,
// 0.015 to 0.015 and 0.015 to 0.05 s give 3, 0 and 7 frames. An empty span stays at 0 here, unlike
// in the proportional spread, where each state gets at least one frame.
TEST_F(ModelTest, StateLevelCopycat) {
  TreeMap features;
  features.Set("state_starts",
               new Val(Val::MakeFloatList({0.0f, 0.015f, 0.015f})));
  features.Set("state_ends",
               new Val(Val::MakeFloatList({0.015f, 0.015f, 0.05f})));
  Model model = MakeModel({1, 1, 1});
  model.set_morph_type(2);
  float carry = 0.0f;
  ASSERT_TRUE(model.DistributeDuration(6.0f, 0, &features, &carry));
  EXPECT_EQ(Durations(model), (std::vector<uint32>{3, 0, 7}));
  EXPECT_EQ(model.duration(), 10);
}

// The spread comes before the copycat data is looked at, so a failure returns false yet leaves
// usable durations: 6 frames over two equal states, 3 each. A caller that ignores the result would
// go on with the unmorphed lengths.
TEST_F(ModelTest, CopycatFailuresKeepTheSpreadDurations) {
  struct Case {
    const char* name;
    std::vector<float> starts, ends;
    bool has_starts, has_ends;
    Val duration;
  };
  const Case cases[] = {
      {"wrong state count", {0.0f}, {0.01f}, true, true, Val()},
      {"end before start", {0.0f, 0.02f}, {0.01f, 0.01f}, true, true, Val()},
      {"missing ends", {0.0f, 0.01f}, {}, true, false, Val()},
      {"missing val_duration", {}, {}, false, false, Val()},
      {"negative val_duration", {}, {}, false, false, Val::MakeFloat(-1.0f)},
      {"text val_duration", {}, {}, false, false, Val::MakeString("1")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TreeMap features;
    if (c.has_starts) {
      features.Set("state_starts", new Val(Val::MakeFloatList(c.starts)));
    }
    if (c.has_ends) {
      features.Set("state_ends", new Val(Val::MakeFloatList(c.ends)));
    }
    // An UNSET duration stands for a feature that is absent, so the key is left out rather than
    // stored with an empty value.
    if (c.duration.type != Val::UNSET) {
      features.Set("val_duration", new Val(c.duration));
    }
    Model model = MakeModel({1, 1});
    model.set_morph_type(3);
    float carry = 0.0f;
    EXPECT_FALSE(model.DistributeDuration(6.0f, 0, &features, &carry));
    EXPECT_EQ(Durations(model), (std::vector<uint32>{3, 3}));
    EXPECT_EQ(model.duration(), 6);
  }
}

// A zero length is accepted, unlike the negative one above, and so is an integer value. Every
// share is then 0 and the minimum of one frame decides, so the model ends up longer than the
// feature asked for.
TEST_F(ModelTest, PhoneLevelCopycatOfZeroGivesOneFramePerState) {
  TreeMap features;
  features.Set("val_duration", new Val(Val::MakeInt(0)));
  Model model = MakeModel({2, 3});
  model.set_morph_type(2);
  float carry = 0.0f;
  ASSERT_TRUE(model.DistributeDuration(5.0f, 0, &features, &carry));
  EXPECT_EQ(Durations(model), (std::vector<uint32>{1, 1}));
}

TEST_F(ModelTest, CopyCustomModelAndUtteranceClear) {
  Model model = MakeModel({4, 5});
  CustomModel custom;
  custom.num_states = 2;
  custom.states.resize(2);
  custom.states[1].mcp_pdf = {{1.0f, 2.0f}};
  custom.states[1].voiced = true;
  // Differs from the model's own 5 frames, to show that the copy takes PDFs and voicing but leaves
  // the durations alone.
  custom.states[1].duration = 99;
  ASSERT_TRUE(model.CopyCustomModel(custom));
  EXPECT_EQ(model.states()[1].mcp_pdf, custom.states[1].mcp_pdf);
  EXPECT_TRUE(model.states()[1].voiced);
  EXPECT_EQ(model.states()[1].duration, 5u);
  // The custom model must have as many states as the target model, which has 2.
  custom.num_states = 3;
  EXPECT_FALSE(model.CopyCustomModel(custom));

  UtteranceHmm hmm;
  // The utterance owns these models, so they have to come from new. The null entry checks that
  // Clear steps over gaps.
  hmm.models = {new Model(3, &params_, nullptr), nullptr,
                new Model(1, &params_, nullptr)};
  hmm.num_states = 4;
  hmm.num_frames = 12;
  hmm.Clear();
  EXPECT_TRUE(hmm.models.empty());
  EXPECT_EQ(hmm.num_states, 0);
  EXPECT_EQ(hmm.num_frames, 0);
}

// Models for the target items of a code-built utterance, as the
// synthesizers' set-up makes them: named by "hmm_label", morphed by "morph",
// durations spread with one carry through the utterance and copycat
// features taken from the item's "uf" set; the edge pauses forced to a
// fixed length.
TEST_F(ModelTest, ModelsOfALinguisticUtterance) {
  LinguisticUtterance utterance;
  const char* const labels[] = {"sil", "a", "b", "sil"};
  for (const char* label : labels) {
    LinguisticItem* item = utterance.Specification()->AppendItem();
    item->Set("hmm_label", new Val(Val::MakeString(label)));
    item->Set("morph", new Val(Val::MakeInt(0)));
  }
  LinguisticItem* copycat = utterance.Specification()->GetItem(2);
  // Only item 2, the "b", is morphed; its feature set holds the length that replaces the 5 frames
  // requested for it.
  copycat->Set("morph", new Val(Val::MakeInt(2)));
  copycat->AddFeatureSet("uf");
  copycat->Get("uf")->AsFeats()->Set("val_duration",
                                     new Val(Val::MakeFloat(0.06f)));

  UtteranceHmm hmm;
  float carry = 0.0f;
  const uint32 kSilenceFrames = 40;
  int position = 0;
  for (LinguisticItem* item = utterance.Specification()->head();
       item != nullptr; item = item->next(), ++position) {
    Model* model = new Model(3, &params_, nullptr);
    model->set_name(item->Get("hmm_label")->AsString());
    model->set_morph_type(static_cast<int>(item->Get("morph")->AsInt()));
    // The weights 2:3:5 matter only as proportions, because each call below sets a new total.
    const uint32 initial[] = {2, 3, 5};
    for (int s = 0; s < 3; ++s) model->states()[s].duration = initial[s];
    const TreeMap* features =
        item->Contains("uf") ? item->Get("uf")->AsFeats() : nullptr;
    const bool edge = position == 0 || item->next() == nullptr;
    // One carry runs through all four calls, so the items must be visited in utterance order. The
    // position doubles as the duration PDF index, which lets the last check tell whose index a
    // state received.
    ASSERT_TRUE(
        edge ? model->SetTotalDuration(kSilenceFrames, position, features,
                                       &carry)
             : model->DistributeDuration(5.0f, position, features, &carry));
    hmm.models.push_back(model);
    hmm.num_states += 3;
    hmm.num_frames += model->duration();
  }
  ASSERT_EQ(hmm.models.size(), 4u);
  EXPECT_EQ(hmm.models[1]->name(), "a");
  // 40 frames divide exactly in 2:3:5, so the edge pause passes on no remainder.
  EXPECT_EQ(Durations(*hmm.models[0]), (std::vector<uint32>{8, 12, 20}));
  // 5 frames in proportion 2:3:5 with the carry rounding 1.5 and 2.5.
  EXPECT_EQ(Durations(*hmm.models[1]), (std::vector<uint32>{1, 2, 2}));
  // Copycat: 0.06 s is 12 frames, spread 1:2:2 over the states.
  EXPECT_EQ(Durations(*hmm.models[2]), (std::vector<uint32>{2, 5, 5}));
  EXPECT_EQ(hmm.models[2]->duration(), 12);
  EXPECT_EQ(hmm.num_states, 12);
  EXPECT_EQ(hmm.num_frames, 40 + 5 + 12 + 40);
  EXPECT_EQ(hmm.models[2]->states()[0].duration_pdf, 2);
}

}  // namespace
}  // namespace hmm
}  // namespace kelvo
}  // namespace zovoru
