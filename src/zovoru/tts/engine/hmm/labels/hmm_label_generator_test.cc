/*
 * Checks labels at three levels: single helpers, whole labels built from text-format definitions
 * and values, and names stored in an utterance or a Kelvo2 record. Label() is the shared path for
 * the middle level and folds a failure into the text "FAIL", so good and bad cases compare alike.
 * The utterance test runs the real specification step first, so definition and values come from
 * the same feature set.
 */
#include "zovoru/tts/engine/hmm/labels/hmm_label_generator.h"

#include "gmock/gmock.h"
#include "google/protobuf/text_format.h"
#include "gtest/gtest.h"
#include "zovoru/tts/engine/specification/add_specification.h"
#include "zovoru/tts/engine/specification/linguistic_features_testutil.h"
#include "zovoru/tts/engine/utterance/specification_helper.h"

namespace zovoru {
namespace tts {
namespace {

using ::testing::HasSubstr;

// A parse error fails the test and prints the text, but the message is still returned.
template <typename T>
T Parse(const std::string& text) {
  T message;
  EXPECT_TRUE(google::protobuf::TextFormat::ParseFromString(text, &message))
      << text;
  return message;
}

// Covers the main branches in one definition: a name that is read but not written, the same tag at
// two syllable positions, and a custom feature placed last as the order rule demands.
constexpr char kFourFeatures[] = R"(
unit_type: PHONE context_size: 1
feature { type: STRING nf { stream: 'phoneme' feature: 'name' } }
feature { type: INT regexp_tag: 'stress'
          nf { stream: 'syllable' feature: 'stress' } }
feature { type: INT regexp_tag: 'stress'
          nf { stream: 'syllable' feature: 'stress' s_position: -1 } }
feature { type: STRING regexp_tag: 'x' custom { feature: 'x' } }
)";

// Builds the label of unit `pos`; "FAIL" when that fails.
std::string Label(const std::string& features_text,
                  const std::vector<std::string>& names, int pos,
                  const std::string& data_text) {
  std::string label;
  // The label starts empty, since the function appends. Text written before a failure is dropped.
  if (!AddNameAndContextualFeatures(pos, names,
                                    Parse<HmmFeatures>(features_text),
                                    Parse<FeatureData>(data_text), &label)) {
    return "FAIL";
  }
  return label;
}

TEST(HmmLabelGeneratorTest, Labels) {
  // 'a' goes to the name entry and does not appear as a value; 'c-d' goes to the custom feature
  // and comes out as "c_d". The second int, -1, belongs to stress and becomes "sil".
  const std::string data =
      "string_features: 'a' string_features: 'c-d' int_features: 1 "
      "int_features: -1";
  EXPECT_EQ(Label(kFourFeatures, {"sil", "a", "b"}, 1, data),
            "^sil-a+b=/sstress:1:/p1sstress:sil:/x:c_d:");
  std::string two = kFourFeatures;
  // 15 is the length of "context_size: 1".
  two.replace(two.find("context_size: 1"), 15, "context_size: 2");
  EXPECT_EQ(Label(two, {"sil", "a", "b"}, 1, data),
            "<sil^sil-a+b=sil>/sstress:1:/p1sstress:sil:/x:c_d:");
  // With a single unit, both inner and outer neighbours lie beyond the ends.
  EXPECT_EQ(Label("unit_type: PHONE context_size: 2", {"a"}, 0, ""),
            "<sil^sil-a+sil=sil>");
  // Diphones: the phones beyond the unit's own halves.
  EXPECT_EQ(Label("context_size: 1", {"sil-a", "a-b", "b-sil"}, 0, ""),
            "^sil-sil__a+b=");
  // The neighbours contribute "x" and "c", not the halves "a" and "b" that they share with the
  // unit.
  EXPECT_EQ(Label("context_size: 1", {"x-a", "a-b", "b-c"}, 1, ""),
            "^x-a__b+c=");
  // Supra-segmental labels have no phone window, whatever the size.
  EXPECT_EQ(Label("is_supra_segmental: true context_size: 3 "
                  "feature { type: INT regexp_tag: 't' "
                  "nf { stream: 'word' feature: 'f' s_position: 1 "
                  "diphone_direction: DIPHONE_LEFT } }",
                  {"a"}, 0, "int_features: -1"),
            "/n1wt0:_1:");
  // The right half gets no "0". Of the value, "*" and "?" vanish and the other three characters
  // are replaced.
  EXPECT_EQ(Label("unit_type: DIPHONE is_supra_segmental: true "
                  "feature { type: STRING regexp_tag: 't' "
                  "nf { stream: 'word' feature: 'f' s_position: 1 "
                  "diphone_direction: DIPHONE_RIGHT } }",
                  {"a"}, 0, "string_features: \"#'*?-\""),
            "/n1wt:|~_:");
  // A tagless feature of the phoneme stream is consumed but not written.
  EXPECT_EQ(Label("is_supra_segmental: true "
                  "feature { type: BOOL nf { stream: 'phoneme' feature: 'v' "
                  "} }",
                  {"a"}, 0, "bool_features: true"),
            "");
  EXPECT_EQ(EscapeLabelValue("a#b-c'd*e?f"), "a|b_c~def");
}

// Each row breaks one rule and names the message that must appear for it.
TEST(HmmLabelGeneratorTest, LabelErrors) {
  // In the row with two custom features neither has a regexp_tag, so both claim the empty tag. In
  // the row with an unused int the definition has no features at all, so the value is left over.
  const struct {
    const char* features;
    std::vector<std::string> names;
    const char* data;
    const char* error;
  } cases[] = {
      {"context_size: 3", {"a"}, "", "Context \"3\" not supported"},
      {"unit_type: PHONE feature { type: INT nf { stream: 'word' feature: "
       "'f' } }",
       {"a"},
       "int_features: 1",
       "Missing regexp_tag for feature"},
      {"unit_type: PHONE feature { type: INT regexp_tag: 'stress' nf { "
       "stream: 'syllable' feature: 'stress' } } feature { type: INT "
       "regexp_tag: 'stress2' nf { stream: 'syllable' feature: 'stress' } }",
       {"a"},
       "int_features: 1 int_features: 1",
       "Current feature is duplicated \"syllable-0-0-stress\""},
      {"unit_type: PHONE feature { type: INT regexp_tag: 't' nf { stream: "
       "'syllable' feature: 'stress' } } feature { type: INT regexp_tag: 't' "
       "nf { stream: 'word' feature: 'other' } }",
       {"a"},
       "int_features: 1 int_features: 1",
       "Current regexp_tag is assigned to different features \"stress\" and "
       "\"other\""},
      {"unit_type: PHONE feature { type: INT custom { feature: 'a' } } "
       "feature { type: INT custom { feature: 'b' } }",
       {"a"},
       "int_features: 1 int_features: 1",
       "Current regexp_tag is assigned to different features \"a\" and "
       "\"b\""},
      {"unit_type: PHONE", {"a"}, "int_features: 4", "Unused int feature"},
      // Definitions asking for values that the unit lacks.
      {"unit_type: PHONE feature { type: INT regexp_tag: 't' nf { stream: "
       "'word' feature: 'f' } }",
       {"a"},
       "",
       "Out of bounds int feature"},
      // A custom feature before a navigation feature.
      {"unit_type: PHONE feature { type: INT regexp_tag: 'c' custom { "
       "feature: 'c' } } feature { type: INT regexp_tag: 't' nf { stream: "
       "'word' feature: 'f' } }",
       {"a"},
       "int_features: 1 int_features: 2",
       "Don't interleave custom and nf features"},
      // A neighbour whose name is no phone or phone pair.
      {"unit_type: PHONE",
       {"a", "b-c-d"},
       "",
       "Unit name \"b-c-d\" splits into 3 phones"},
      {"unit_type: PHONE",
       {"a", "-"},
       "",
       "Unit name \"-\" splits into 0 phones"},
  };
  // Labels are built for unit 0, so in the last two rows the malformed name is that of the right
  // neighbour.
  for (const auto& c : cases) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(Label(c.features, c.names, 0, c.data), "FAIL") << c.features;
    EXPECT_THAT(testing::internal::GetCapturedStderr(), HasSubstr(c.error))
        << c.features;
  }
  // The same tag in two streams for one feature is allowed.
  EXPECT_EQ(Label("unit_type: PHONE is_supra_segmental: true feature { type: "
                  "INT regexp_tag: 'stress' nf { stream: 'syllable' feature: "
                  "'stress' } } feature { type: INT regexp_tag: 'stress' nf { "
                  "stream: 'word' feature: 'stress' } }",
                  {"a"}, 0, "int_features: 1 int_features: 2"),
            "/sstress:1:/wstress:2:");
}

TEST(HmmLabelGeneratorTest, ConvertsDefinitionsToFeatureSets) {
  FeatureSet set;
  // An entry present beforehand shows that the conversion appends and does not clear.
  set.add_question();
  ASSERT_TRUE(ConvertHmmFeaturesToFeatureSet(
      Parse<HmmFeatures>("feature { type: INT nf { feature: 'a' } custom { "
                         "feature: 'b' } } feature { }"),
      &set));
  // The definition leaves the unit type unset, and its default is written into the set.
  EXPECT_EQ(set.unit_type(), FeatureSet::DIPHONE);
  // Both features of the first entry take the entry's INT; the empty second entry adds nothing.
  EXPECT_EQ(set.nf(0).type(), INT);
  EXPECT_EQ(set.custom(0).type(), INT);
  EXPECT_EQ(set.question_size(), 1);
}

TEST(HmmLabelGeneratorTest, ModelNamesOfAnUtterance) {
  Utterance utterance;
  testing_util::BuildUtterance("sil | k a1 t | sil", &utterance);
  Phonology phonology;
  ASSERT_TRUE(phonology.Init(testing_util::TenPhonemeDefinitions()));
  // 'index' is in the phoneme stream but has a tag, so it is written, without a stream letter.
  const HmmFeatures features = Parse<HmmFeatures>(
      "unit_type: PHONE "
      "feature { type: STRING nf { stream: 'phoneme' feature: 'name' } } "
      "feature { type: INT regexp_tag: 'i' nf { stream: 'phoneme' feature: "
      "'index' } }");
  // Built from the same definition as the labels, so that the values added to each unit match it
  // in number, type and order.
  FeatureSet set;
  ConvertHmmFeaturesToFeatureSet(features, &set);
  AddSpecification add;
  ASSERT_TRUE(add.Init(&phonology, set));
  const auto kind = Specification::PARAMETRIC_SYNTHESIS;
  ASSERT_TRUE(add.Apply(&utterance, kind, false, false));
  // Copied before any naming, so the supra-segmental part starts from units without model names.
  Utterance supra = utterance;
  ASSERT_TRUE(AddHmmModelNames(features, kind, &utterance));
  const SpecificationHelper specs(utterance, kind);
  // Unit 1 is "k" between "sil" and "a"; its index value is 1.
  EXPECT_EQ(specs.Get(1).model_name(), "^sil-k+a=/i:1:");
  // The last unit has no right neighbour, so "sil" fills in.
  EXPECT_EQ(specs.Get(4).model_name(), "^t-sil+sil=/i:4:");

  // Supra-segmental: the vowel's label names every unit of its syllable.
  HmmFeatures supra_features = features;
  supra_features.set_is_supra_segmental(true);
  ASSERT_TRUE(AddHmmModelNames(supra_features, kind, &supra));
  const SpecificationHelper supra_specs(supra, kind);
  // Units 1 to 3 are the phones of the one spoken syllable. They share the label of the vowel,
  // whose index is 2, and get no plain model name.
  for (int i = 1; i <= 3; ++i) {
    EXPECT_EQ(supra_specs.Get(i).supra_segmental_model_name(), "/i:2:") << i;
    EXPECT_FALSE(supra_specs.Get(i).has_model_name());
  }
  // Silence is treated like a vowel, so its label names its own unit.
  EXPECT_EQ(supra_specs.Get(0).supra_segmental_model_name(), "/i:0:");
}

TEST(HmmLabelGeneratorTest, ModelNamesOfAKelvo2Record) {
  // Syllable 0 comes with a name and holds just a consonant, syllable 1 has a vowel and no name,
  // and the third unit points to phoneme 9 of two.
  kelvo::UtteranceP record = Parse<kelvo::UtteranceP>(R"(
    syllables { supra_segmental_model_name: 'S' }
    syllables { }
    phonemes { parent: 0 name: 'k' }
    phonemes { parent: 1 name: 'a' vowel: true }
    specifications { parent: 0 name: 'k' f { int_features: 1 } }
    specifications { parent: 1 name: 'a' f { int_features: 2 } }
    specifications { parent: 9 name: 'x' f { int_features: 3 } }
  )");
  HmmFeatures features = Parse<HmmFeatures>(
      "unit_type: PHONE feature { type: INT regexp_tag: 'i' nf { stream: "
      "'phoneme' feature: 'index' } }");
  // Taken before the plain run, so that neither run sees names written by the other.
  kelvo::UtteranceP supra = record;
  ASSERT_TRUE(AddHmmModelNames(features, &record));
  EXPECT_EQ(record.specifications(0).model_name(), "^sil-k+a=/i:1:");
  // The plain run copies the name from the unit's syllable; the next unit's syllable has none, so
  // nothing is set there.
  EXPECT_EQ(record.specifications(0).supra_segmental_model_name(), "S");
  EXPECT_FALSE(record.specifications(1).has_supra_segmental_model_name());
  // A bad parent index does not stop the unit from being labelled with its neighbours.
  EXPECT_EQ(record.specifications(2).model_name(), "^a-x+sil=/i:3:");

  features.set_is_supra_segmental(true);
  ASSERT_TRUE(AddHmmModelNames(features, &supra));
  // The vowel's label goes to its own unit and to its syllable.
  EXPECT_EQ(supra.specifications(1).supra_segmental_model_name(), "/i:2:");
  EXPECT_EQ(supra.syllables(1).supra_segmental_model_name(), "/i:2:");
  // 'k' is no vowel, and a supra-segmental run does not copy the name its syllable already holds.
  EXPECT_FALSE(supra.specifications(0).has_supra_segmental_model_name());

  // A unit with one value too many is not named, nor any after it.
  record.mutable_specifications(1)->mutable_f()->add_int_features(5);
  // Removes the names of the first run, so that a name found at the end could only come from the
  // second.
  record.mutable_specifications(1)->clear_model_name();
  record.mutable_specifications(2)->clear_model_name();
  // Back to a plain run, which would set model names.
  features.set_is_supra_segmental(false);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(AddHmmModelNames(features, &record));
  const std::string log = testing::internal::GetCapturedStderr();
  // Both messages are expected: the cause from the end check and the one the outer caller adds on
  // the way out.
  EXPECT_THAT(log, HasSubstr("Unused int feature"));
  EXPECT_THAT(log, HasSubstr("Error: !(AddNameAndContextualFeatures("));
  // The loop returned at unit 1, so unit 2 was not reached.
  EXPECT_FALSE(record.specifications(2).has_model_name());
}

}  // namespace
}  // namespace tts
}  // namespace zovoru
