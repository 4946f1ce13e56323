/*
 * Feeds small text-format definitions and records to HmmLabelValues and checks what the getters
 * return. The first test runs two records through one object that has a definition for each
 * feature type, then adds a record that has to fail; its later checks depend on those earlier
 * calls. The second covers integer texts and, with a fresh object per row, the log line of
 * definition and count errors. The third goes through both AddUtterance overloads and shows that
 * values pile up in one object.
 */
#include "zovoru/tts/engine/hmm/labels/hmm_label_values.h"

#include "gmock/gmock.h"
#include "google/protobuf/text_format.h"
#include "gtest/gtest.h"

namespace zovoru {
namespace tts {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Uses EXPECT_TRUE because gtest's ASSERT macros return without a value and so do not compile in a
// function that returns T. On bad text the test fails but goes on with whatever was parsed.
template <typename T>
T Parse(const std::string& text) {
  T message;
  EXPECT_TRUE(google::protobuf::TextFormat::ParseFromString(text, &message))
      << text;
  return message;
}

TEST(HmmLabelValuesTest, CachesValuesAndRanges) {
  const HmmFeatures features = Parse<HmmFeatures>(R"(
    feature { type: STRING nf { stream: 'phoneme' feature: 'name' } }
    feature { type: INT numerical { } skip_value: 7
              nf { stream: 'syllable' feature: 'stress' } }
    feature { type: STRING cache_values: true skip_string_value: 'a_b'
              nf { stream: 'word' feature: 'pos' } }
    feature { type: FLOAT numerical { } nf { stream: 'word' feature: 'f' } }
    feature { type: FLOAT_VECTOR numerical { } nf { stream: 'w' feature: 'v' } }
    feature { type: BOOL cache_values: true custom { feature: 'content' } }
    feature { type: STRING cache_values: true custom { feature: 'name' } }
  )");
  // With name skipping on, the text 'ignored' is read but not kept, so NN-x reaches pos. The
  // custom name feature at the end is not affected and still stores n.
  HmmLabelValues values(&features, true);
  ASSERT_TRUE(values.AddFeatureData(Parse<FeatureData>(
      "string_features: 'ignored' int_features: 1 string_features: 'NN-x' "
      "float_features: 0.7 float_vector_features { value: 1 value: 5 } "
      "bool_features: true string_features: 'n'")));
  // The 7 and the a-b of this second record hit skip values, a-b only after escaping has turned it
  // into a_b, so neither enters its set.
  ASSERT_TRUE(values.AddFeatureData(Parse<FeatureData>(
      "string_features: 'ignored' int_features: 7 string_features: 'a-b' "
      "float_features: 2.9 float_vector_features { value: 3 value: 2 } "
      "bool_features: true string_features: 'n'")));
  std::set<int32> ints;
  ASSERT_TRUE(values.Get("syllable", "stress", &ints));
  EXPECT_THAT(ints, ElementsAre(1));  // 7 is a skip value
  int32 int_max = 0;
  int32 int_min = 0;
  ASSERT_TRUE(
      values.GetNumericalBoundaries("syllable", "stress", &int_max, &int_min));
  EXPECT_EQ(int_min, 1);
  EXPECT_EQ(int_max, 7);  // skip values still move the range
  std::set<std::string> strings;
  ASSERT_TRUE(values.Get("word", "pos", &strings));
  EXPECT_THAT(strings, ElementsAre("NN_x"));
  EXPECT_FALSE(values.Get("phoneme", "name", &strings));
  ASSERT_TRUE(values.Get("specification", "name", &strings));
  std::set<bool> bools;
  ASSERT_TRUE(values.Get("specification", "content", &bools));
  EXPECT_THAT(bools, ElementsAre(true));

  // Float ranges keep their fractions.
  float float_max = 0;
  float float_min = 0;
  ASSERT_TRUE(
      values.GetNumericalBoundaries("word", "f", &float_max, &float_min));
  EXPECT_FLOAT_EQ(float_min, 0.7f);
  EXPECT_FLOAT_EQ(float_max, 2.9f);
  // The int32 overload reads the INT ranges, where this FLOAT feature has no entry.
  EXPECT_FALSE(values.GetNumericalBoundaries("word", "f", &int_max, &int_min));

  EXPECT_EQ(values.GetFloatVectorSize("w", "v"), 2);
  EXPECT_EQ(values.GetFloatVectorSize("w", "none"), -1);
  // Element 1 is 5 in the first record and 2 in the second; bounds are kept per element, not per
  // vector.
  ASSERT_TRUE(
      values.GetFloatVectorBoundaries("w", "v", 1, &float_max, &float_min));
  EXPECT_EQ(float_max, 5.0f);
  EXPECT_EQ(float_min, 2.0f);
  // A vector of another length fails its record.
  testing::internal::CaptureStderr();
  // The vector is the fifth value, so the record fails after its earlier values have been stored.
  // The length 2 of the first vector stays in force.
  EXPECT_FALSE(values.AddFeatureData(Parse<FeatureData>(
      "string_features: 'x' int_features: 1 string_features: 'y' "
      "float_features: 1 float_vector_features { value: 1 } "
      "bool_features: true string_features: 'n'")));
  EXPECT_THAT(testing::internal::GetCapturedStderr(),
              HasSubstr("Float vector feature w, v has size 1, but expected "
                        "size 2"));
  EXPECT_EQ(values.GetFloatVectorSize("w", "v"), 2);

  // Cached values as texts.
  std::set<std::string> texts;
  ASSERT_TRUE(values.GetCachedValues("specification", "content", BOOL, &texts));
  EXPECT_THAT(texts, ElementsAre("1"));
  texts.clear();
  testing::internal::CaptureStderr();
  EXPECT_FALSE(values.GetCachedValues("word", "none", INT, &texts));
  // FLOAT is refused by its type before any lookup, whereas the INT call above looks and finds
  // nothing.
  EXPECT_FALSE(values.GetCachedValues("word", "f", FLOAT, &texts));
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_THAT(log, HasSubstr("Error: !(Get(stream, feature, &int_vals))"));
  EXPECT_THAT(log,
              HasSubstr("Cached values can only be STRING, BOOL, or INT."));
}

TEST(HmmLabelValuesTest, IntTextsAndDefinitionErrors) {
  const HmmFeatures features = Parse<HmmFeatures>(
      "feature { type: INT cache_values: true nf { stream: 's' feature: 'i' "
      "} }");
  HmmLabelValues values(&features, false);
  for (int v : {-1, 2, 10, 2}) {
    FeatureData data;
    data.add_int_features(v);
    ASSERT_TRUE(values.AddFeatureData(data));
  }
  std::set<std::string> texts;
  ASSERT_TRUE(values.GetCachedValues("s", "i", INT, &texts));
  // The repeated 2 is stored once. The order is that of texts, where the minus sign sorts before
  // digits and 10 before 2.
  EXPECT_THAT(texts, ElementsAre("-1", "10", "2"));

  // Each row triggers one error. The last two have a valid definition and vary the data instead:
  // two values for one definition, then none.
  const struct {
    const char* features;
    const char* data;
    const char* error;
  } cases[] = {
      {"feature { type: INT cache_values: true numerical { } nf { feature: "
       "'a' } }",
       "int_features: 1", "Specify one of numerical or cache_values"},
      {"feature { type: INT nf { feature: 'a' } custom { feature: 'b' } }",
       "int_features: 1", "Specify one of navigation or custom features"},
      {"feature { type: INT custom { feature: 'b' } } feature { type: INT nf "
       "{ feature: 'a' } }",
       "int_features: 1 int_features: 2",
       "Don't interleave custom and nf features"},
      {"feature { type: STRING numerical { } nf { stream: 's' feature: 'a' } "
       "}",
       "string_features: 'x'",
       "Stream: s Feature: a Numerical must use type INT, FLOAT or "
       "FLOAT_VECTOR"},
      {"feature { type: INT nf { feature: 'a' } }",
       "int_features: 1 "
       "int_features: 2",
       "Unused int feature"},
      {"feature { type: INT nf { feature: 'a' } }", "",
       "Out of bounds int feature"},
  };
  for (const auto& c : cases) {
    const HmmFeatures bad = Parse<HmmFeatures>(c.features);
    HmmLabelValues bad_values(&bad, false);
    // gtest allows one stderr capture at a time, so GetCapturedStderr has to end this one before
    // the next row starts another. HasSubstr leaves room for other text in the log.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(bad_values.AddFeatureData(Parse<FeatureData>(c.data)))
        << c.features;
    EXPECT_THAT(testing::internal::GetCapturedStderr(), HasSubstr(c.error))
        << c.features;
  }
}

TEST(HmmLabelValuesTest, Utterances) {
  const HmmFeatures features = Parse<HmmFeatures>(
      "feature { type: INT cache_values: true nf { stream: 's' feature: 'i' "
      "} }");
  HmmLabelValues values(&features, false);
  Utterance utterance;
  // An utterance without targets succeeds and records nothing.
  EXPECT_TRUE(
      values.AddUtterance(utterance, Specification::PARAMETRIC_SYNTHESIS));
  auto* specs = utterance.mutable_parametric_synthesis_data()
                    ->mutable_input()
                    ->mutable_target_spec();
  specs->Add()->mutable_feature_data()->add_int_features(4);
  specs->Add();  // no values: fails the end check
  testing::internal::CaptureStderr();
  // The 4 of the first target is stored before the second target fails, and it stays: the last
  // check finds it beside the 9.
  EXPECT_FALSE(
      values.AddUtterance(utterance, Specification::PARAMETRIC_SYNTHESIS));
  testing::internal::GetCapturedStderr();
  kelvo::UtteranceP record;
  record.add_specifications()->mutable_f()->add_int_features(9);
  EXPECT_TRUE(values.AddUtterance(record));
  std::set<int32> ints;
  ASSERT_TRUE(values.Get("s", "i", &ints));
  EXPECT_THAT(ints, ElementsAre(4, 9));
}

}  // namespace
}  // namespace tts
}  // namespace zovoru
