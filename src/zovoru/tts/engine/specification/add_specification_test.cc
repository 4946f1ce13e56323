/*
 * Exercises the AddSpecification step on small utterances written as text: set-up, target lists,
 * links, timing and feature values. The fixture supplies one phonology and one feature set, and
 * the tests read the results back through SpecificationHelper and through the child links of the
 * phonemes. Phone and diphone units are covered first, then timing with trimmed silences, then
 * failures and the renaming of phonemes. Calls that should fail run between CaptureStderr and
 * GetCapturedStderr, so that the logged reason is checked together with the return value.
 */
#include "zovoru/tts/engine/specification/add_specification.h"

#include "gmock/gmock.h"
#include "google/protobuf/text_format.h"
#include "gtest/gtest.h"
#include "zovoru/tts/engine/specification/linguistic_features_testutil.h"
#include "zovoru/tts/engine/utterance/specification_helper.h"

namespace zovoru {
namespace tts {
namespace {

using ::testing::HasSubstr;
using testing_util::BuildUtterance;
using testing_util::TenPhonemeDefinitions;

constexpr Specification::Type kParametric = Specification::PARAMETRIC_SYNTHESIS;

class AddSpecificationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(phonology_.Init(TenPhonemeDefinitions()));
    // The set yields one integer, the phoneme's index, and one string, its phone position, so the
    // values of a target show both which phoneme it hangs on and where that phoneme stands in its
    // word.
    ASSERT_TRUE(google::protobuf::TextFormat::ParseFromString(
        "nf { stream: 'phoneme' feature: 'index' } "
        "custom { feature: 'phone_position' }",
        &feature_set_));
  }

  // The names of the targets of one kind, with their parents.
  static std::string Describe(const Utterance& utterance,
                              Specification::Type type) {
    const SpecificationHelper specs(utterance, type);
    std::string out;
    for (int i = 0; i < specs.num_specs(); ++i) {
      // Each entry ends with a space, the last one included, so the expected strings below end
      // with one too.
      out += specs.Get(i).name() + "@" +
             std::to_string(specs.Get(i).links().parent()) + " ";
    }
    return out;
  }

  Phonology phonology_;
  FeatureSet feature_set_;
};

TEST_F(AddSpecificationTest, PhoneUnits) {
  AddSpecification add;
  ASSERT_TRUE(add.Init(&phonology_, feature_set_));
  Utterance utterance;
  BuildUtterance("sil | k a1 | sil", &utterance);
  ASSERT_TRUE(add.Apply(&utterance, kParametric, false, false));
  EXPECT_EQ(Describe(utterance, kParametric), "sil@0 k@1 a@2 sil@3 ");
  const SpecificationHelper specs(utterance, kParametric);
  // Target 1 is k, phoneme 1, which gives the integer 1. It opens its word, hence "#"; it is the
  // first of one phoneme before the vowel, hence "i11". The vowel a closes the word, so k gets no
  // "#" at the end.
  EXPECT_EQ(specs.Get(1).feature_data().ShortDebugString(),
            "int_features: 1 string_features: \"#i11\"");
  // With phone units, target i belongs to phoneme i, so the first and last child of a phoneme are
  // both its own index.
  for (int i = 0; i < 4; ++i) {
    const Links& links = utterance.linguistic().phonemes(i).links();
    EXPECT_EQ(links.first_child(), i);
    EXPECT_EQ(links.last_child(), i);
  }
  // A second run finds the list taken.
  testing::internal::CaptureStderr();
  // Apply refuses a list that already has targets; a caller has to delete it before running the
  // step again on the same utterance.
  EXPECT_FALSE(add.Apply(&utterance, kParametric, false, false));
  // And the list of another kind cannot share the phonemes' links.
  EXPECT_FALSE(add.AddSpecificationStream(
      &utterance, Specification::UNIT_SELECTION, false));
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_THAT(log, HasSubstr("Empty stream for utterance "));
  EXPECT_THAT(log, HasSubstr("already exist for utterance"));
  EXPECT_EQ(
      SpecificationHelper(utterance, Specification::UNIT_SELECTION).num_specs(),
      0);

  // Removing the list frees the phonemes for another kind.
  ASSERT_TRUE(
      AddSpecification::DeleteSpecificationStream(&utterance, kParametric));
  // An unlinked phoneme reads -1 as its first child, which is what lets the next call build a list
  // of another kind.
  EXPECT_EQ(utterance.linguistic().phonemes(2).links().first_child(), -1);
  EXPECT_TRUE(add.AddSpecificationStream(&utterance,
                                         Specification::UNIT_SELECTION, false));
  // Deleting from an utterance that holds no list succeeds as well, and leaves the record of that
  // kind present.
  Utterance bare;
  EXPECT_TRUE(AddSpecification::DeleteSpecificationStream(
      &bare, Specification::SUPRASEGMENTAL_SYLLABLE));
  EXPECT_TRUE(bare.has_suprasegmental_syllable_data());
}

// Four phonemes make three pairs, and target i hangs on phoneme i + 1, the right-hand one of its
// pair: sil-k is target 0 under phoneme 1. The first phoneme is the right half of no pair and
// therefore ends without children.
TEST_F(AddSpecificationTest, DiphoneUnits) {
  AddSpecification add;
  add.set_diphone_units(true);
  ASSERT_TRUE(add.Init(&phonology_, feature_set_));
  Utterance utterance;
  BuildUtterance("sil | k a1 | sil", &utterance);
  // Child links left on the first phoneme by an earlier list are dropped.
  utterance.mutable_linguistic()
      ->mutable_phonemes(0)
      ->mutable_links()
      ->set_first_child(5);
  utterance.mutable_linguistic()
      ->mutable_phonemes(0)
      ->mutable_links()
      ->set_last_child(5);
  ASSERT_TRUE(add.Apply(&utterance, kParametric, false, false));
  EXPECT_EQ(Describe(utterance, kParametric), "sil-k@1 k-a@2 a-sil@3 ");
  EXPECT_FALSE(utterance.linguistic().phonemes(0).links().has_first_child());
  EXPECT_EQ(utterance.linguistic().phonemes(3).links().first_child(), 2);
  // The diphone's features are those of its right-hand phoneme.
  EXPECT_EQ(SpecificationHelper(utterance, kParametric)
                .Get(0)
                .feature_data()
                .int_features(0),
            1);

  // One phoneme has no neighbour to pair with, and an empty utterance has no phoneme at all. Both
  // count as success with an empty list, not as an error.
  for (const char* text : {"sil", ""}) {
    Utterance small;
    if (*text) BuildUtterance(text, &small);
    EXPECT_TRUE(add.Apply(&small, kParametric, false, false));
    EXPECT_EQ(SpecificationHelper(small, kParametric).num_specs(), 0);
  }
}

// Trimming shortens the silences at the edges: the first target starts 0.01 s before the end of
// the leading silence, and the last one ends 0.1 s after the start of the closing silence. With a
// from 0.5 to 2.0, that gives 0.49 and 2.1.
TEST_F(AddSpecificationTest, TimingAndTrimming) {
  AddSpecification phone;
  phone.set_add_voice_building_timing(true);
  phone.set_trim_edge_silences(true);
  // An empty feature set keeps this test to the timing, as there are no values to calculate.
  ASSERT_TRUE(phone.Init(&phonology_, FeatureSet()));
  Utterance utterance;
  BuildUtterance("sil | a1 | sil", &utterance);
  const float times[][2] = {{0.0f, 0.5f}, {0.5f, 2.0f}, {2.0f, 2.5f}};
  for (int i = 0; i < 3; ++i) {
    Phoneme* p = utterance.mutable_linguistic()->mutable_phonemes(i);
    p->set_start(times[i][0]);
    p->set_end(times[i][1]);
  }
  // The copy has to be taken before Apply, while the phonemes have no targets; a list made by the
  // phone run would block the diphone run.
  Utterance diphone_utterance = utterance;
  ASSERT_TRUE(phone.Apply(&utterance, kParametric, false, false));
  const SpecificationHelper specs(utterance, kParametric);
  EXPECT_FLOAT_EQ(specs.Get(0).voice_building().timing().start_seconds(),
                  0.49f);
  EXPECT_FLOAT_EQ(specs.Get(1).voice_building().timing().start_seconds(), 0.5f);
  EXPECT_FLOAT_EQ(specs.Get(2).voice_building().timing().end_seconds(), 2.1f);

  // sil 0-0.4, a 0.4-0.6, sil 0.6-1.0: boundaries 0.2, 0.5, 0.8.
  const float diphone_times[][2] = {{0.0f, 0.4f}, {0.4f, 0.6f}, {0.6f, 1.0f}};
  for (int i = 0; i < 3; ++i) {
    Phoneme* p = diphone_utterance.mutable_linguistic()->mutable_phonemes(i);
    p->set_start(diphone_times[i][0]);
    p->set_end(diphone_times[i][1]);
  }
  AddSpecification diphone;
  diphone.set_diphone_units(true);
  diphone.set_add_voice_building_timing(true);
  diphone.set_trim_edge_silences(true);
  ASSERT_TRUE(diphone.Init(&phonology_, FeatureSet()));
  ASSERT_TRUE(diphone.Apply(&diphone_utterance, kParametric, false, false));
  const SpecificationHelper pairs(diphone_utterance, kParametric);
  // Row 0 is sil-a: it would start at 0.2 but is trimmed to 0.4 - 0.01, has its mid at the phoneme
  // boundary 0.4 and ends at 0.5, the middle of a. Row 1 is a-sil: its end moves from 0.8 to 0.6 +
  // 0.1.
  const float expected[][3] = {{0.39f, 0.4f, 0.5f}, {0.5f, 0.6f, 0.7f}};
  for (int i = 0; i < 2; ++i) {
    const TimingInfo& timing = pairs.Get(i).voice_building().timing();
    EXPECT_FLOAT_EQ(timing.start_seconds(), expected[i][0]) << i;
    EXPECT_FLOAT_EQ(timing.mid_seconds(), expected[i][1]) << i;
    EXPECT_FLOAT_EQ(timing.end_seconds(), expected[i][2]) << i;
  }
}

TEST_F(AddSpecificationTest, FailuresAndMapping) {
  AddSpecification add;
  ASSERT_TRUE(add.Init(&phonology_, feature_set_));
  // A broken structure fails the integrity check.
  Utterance broken;
  BuildUtterance("sil | k a1 | sil", &broken);
  broken.set_filename("f.txt");
  // Phoneme 1, the k, now names syllable 0 as its parent although it was built as part of the
  // second word.
  broken.mutable_linguistic()->mutable_phonemes(1)->mutable_links()->set_parent(
      0);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(add.Apply(&broken, kParametric, false, false));
  EXPECT_THAT(testing::internal::GetCapturedStderr(),
              HasSubstr("Integrity check failed for utterance f.txt"));

  // A feature that fails on the second target: the first keeps its
  // values, the third gets none.
  Utterance utterance;
  // The word t has no vowel, so the phone position of target 1 cannot be worked out and the
  // calculation stops there.
  BuildUtterance("sil | t | a1", &utterance);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(add.Apply(&utterance, kParametric, false, false));
  EXPECT_THAT(testing::internal::GetCapturedStderr(),
              HasSubstr("Error: !(CalculateFeatures(utt, specification_type, "
                        "i))"));
  const SpecificationHelper specs(utterance, kParametric);
  EXPECT_TRUE(specs.Get(0).has_feature_data());
  EXPECT_FALSE(specs.Get(2).has_feature_data());

  // A universal phone set renames the phonemes; a missing name fails.
  PhonologyDefinitions universal_defs = TenPhonemeDefinitions();
  universal_defs.set_universal_phoneset(true);
  // The pair added here renames a to A. The later utterance with k fails, since k has no name in
  // the universal set.
  auto* pair = universal_defs.mutable_tts_to_ipa()->add_phonemes();
  pair->set_tts_phoneme("a");
  pair->set_ipa_phoneme("A");
  Phonology universal;
  ASSERT_TRUE(universal.Init(universal_defs));
  AddSpecification mapped;
  ASSERT_TRUE(mapped.Init(&phonology_, FeatureSet(), &universal));
  Utterance vowel_only;
  BuildUtterance("sil | a1 | sil", &vowel_only);
  ASSERT_TRUE(mapped.Apply(&vowel_only, kParametric, false, false));
  EXPECT_EQ(Describe(vowel_only, kParametric), "sil@0 A@1 sil@2 ");
  Utterance unknown;
  BuildUtterance("sil | k a1 | sil", &unknown);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(mapped.Apply(&unknown, kParametric, false, false));
  EXPECT_THAT(testing::internal::GetCapturedStderr(),
              HasSubstr("ConvertPhonemeStream"));

  // A second set-up replaces the mapping instead of adding to it.
  ASSERT_TRUE(mapped.Init(&phonology_, FeatureSet()));
  EXPECT_TRUE(mapped.phoneme_mapping().empty());

  // Diagnostics of unit selection carry the feature set.
  Utterance diagnosed;
  // The failed calls above do not matter to this one: Apply is const and leaves the
  // AddSpecification object as Init set it up.
  BuildUtterance("sil", &diagnosed);
  ASSERT_TRUE(
      add.Apply(&diagnosed, Specification::UNIT_SELECTION, false, true));
  EXPECT_EQ(diagnosed.diagnostics().unit_selection().feature_set().nf_size(),
            1);
}

}  // namespace
}  // namespace tts
}  // namespace zovoru
