/*
 * Converts text-format definitions and compares each resulting feature set with an expected one.
 * The target is filled beforehand, so leftovers would show up as a difference.
 */
#include "zovoru/tts/engine/hmm/labels/hmm_features_util.h"

#include <google/protobuf/text_format.h>

#include <string>

#include "gtest/gtest.h"

namespace zovoru {
namespace tts {
namespace {

// The source text is added to the failure message, since a parse error does not stop the test.
template <typename Message>
Message FromText(const std::string& text) {
  Message message;
  EXPECT_TRUE(google::protobuf::TextFormat::ParseFromString(text, &message))
      << text;
  return message;
}

TEST(HmmFeaturesToFeatureSetTest, CopiesFeaturesWithTheirTypes) {
  // In the long case, entry 'b' carries STRING inside its nf but has no type of its own, so BOOL
  // is expected; 'd' has neither kind of feature and leaves no trace.
  struct Case {
    const char* features;
    const char* expected;
  } cases[] = {
      // Unset unit type: DIPHONE, written explicitly (the feature set's own
      // default is PHONE).
      {"", "unit_type: DIPHONE"},
      {"unit_type: PHONE context_size: 2 is_supra_segmental: true",
       "unit_type: PHONE"},
      {"feature { regexp_tag: 'a' type: INT cache_values: true "
       "           nf { feature: 'stress' stream: 'syllable' s_position: -1 } }"
       "feature { regexp_tag: 'b' nf { feature: 'name' type: STRING } }"
       "feature { regexp_tag: 'c' type: FLOAT numerical { max: 3 } "
       "          custom { feature: 'speaker_name' } }"
       "feature { regexp_tag: 'd' }"
       "feature { type: STRING nf { feature: 'pos' } custom { feature: 'x' } }",
       "unit_type: DIPHONE "
       "nf { feature: 'stress' stream: 'syllable' s_position: -1 type: INT } "
       "nf { feature: 'name' type: BOOL } "
       "nf { feature: 'pos' type: STRING } "
       "custom { feature: 'speaker_name' type: FLOAT } "
       "custom { feature: 'x' type: STRING }"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.features);
    // Whatever the feature set held before is replaced.
    FeatureSet feature_set =
        FromText<FeatureSet>("nf { feature: 'old' } question {}");
    HmmFeaturesToFeatureSet(FromText<HmmFeatures>(c.features), &feature_set);
    const FeatureSet expected = FromText<FeatureSet>(c.expected);
    // The serialized form also tells an explicitly set default from an unset field, which
    // comparing the values alone would miss.
    EXPECT_EQ(feature_set.SerializeAsString(), expected.SerializeAsString())
        << feature_set.ShortDebugString();
    EXPECT_TRUE(feature_set.has_unit_type());
  }
}

}  // namespace
}  // namespace tts
}  // namespace zovoru
