/*
 * Checks how a feature map turns word analyses and structured feature vectors into feature
 * strings, and how it reads its binary form. The fixture parses one small text-format map and
 * initializes a new object from it before each of its tests, so no state passes between them. The
 * load test skips the fixture and goes through in-memory file resources instead, once with bytes
 * that parse and once with bytes that must be refused with a logged error.
 */
#include "zovoru/tts/engine/textnorm/utils/morphosyntactic_feature_map.h"

#include <google/protobuf/text_format.h>

#include <map>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "zovoru/tts/engine/file/memory_file_resource_impl.h"
#include "zovoru/tts/engine/file/simple_file_resource.h"

namespace zovoru {
namespace tts {
namespace {

using MemoryFileResource = MemoryFileResourceImpl<SimpleFileResource>;

// The source "nom" is listed twice on purpose: lookups give "nom", while "nom2" still counts as a
// known case code. The last integer mapping sets no key field, so it answers for a vector with
// nothing set.
const char kMap[] = R"(
  default_features: "__def"
  gender_numbers { category: "gender" source: "fem" dest: "fs" }
  gender_numbers { category: "gender" source: "masc" dest: "ms" }
  cases { category: "case" source: "nom" dest: "nom" }
  cases { category: "case" source: "nom" dest: "nom2" }
  cases { category: "case" source: "gen" dest: "gen" }
  numbers { category: "num" source: "pl" dest: "pl" }
  definiteness { category: "def" source: "yes" dest: "def" }
  integer_mappings { gender: FEMININE case_marker: NOMINATIVE dest: "__fn" }
  integer_mappings { dest: "__none" })";

class FeatureMapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MorphosyntacticFeatureMapProto proto;
    ASSERT_TRUE(google::protobuf::TextFormat::ParseFromString(kMap, &proto));
    ASSERT_TRUE(map_.Init(proto));
  }
  MorphosyntacticFeatureMap map_;
};

TEST_F(FeatureMapTest, ComposeFeatures) {
  // The existing codes are destination codes such as "ms", not sources such as "masc". "def" is
  // known to the map as a definiteness code, yet it has no slot in the composed string and
  // disappears just as "xyz" does.
  const struct {
    std::map<std::string, std::string> analysis;
    std::vector<std::string> existing;
    std::string expected;
  } cases[] = {
      {{{"num", "pl"}}, {}, ""},  // a number alone is dropped
      {{{"gender", "fem"}, {"case", "nom"}}, {}, "__fs,nom"},  // first wins
      {{{"gender", "fem"}, {"case", "gen"}, {"num", "pl"}}, {}, "__pl,fs,gen"},
      {{{"case", "gen"}}, {}, "__gen"},
      {{{"case", "gen"}}, {"ms"}, "__ms,gen"},        // override, no attribute
      {{{"case", "gen"}}, {"nom2", "nom"}, "__nom"},  // the later one wins
      {{{"gender", "fem"}}, {"def", "xyz"}, "__fs"},  // unknown codes vanish
      {{}, {}, ""},
  };
  for (const auto& c : cases) {
    // Starting from leftover text makes the cases that expect "" prove that the output is
    // overwritten, not merely left alone.
    std::string features = "stale";
    EXPECT_TRUE(map_.ComposeFeatures(c.analysis, c.existing, &features));
    EXPECT_EQ(features, c.expected);
  }
}

TEST_F(FeatureMapTest, ConvertStructuredFeatures) {
  MorphosyntacticFeatureVector vector;
  std::string features;
  map_.ConvertStructuredFeatures(vector, &features);
  EXPECT_EQ(features, "__none");
  vector.set_case_marker(MorphosyntacticFeatureVector::NOMINATIVE);
  map_.ConvertStructuredFeatures(vector, &features);
  EXPECT_EQ(features, "__def");  // case alone matches no entry
  // The vector still holds NOMINATIVE from the step before, so gender and case together now match
  // the "__fn" entry.
  vector.set_gender(MorphosyntacticFeatureVector::FEMININE);
  map_.ConvertStructuredFeatures(vector, &features);
  EXPECT_EQ(features, "__fn");
}

TEST(FeatureMapLoadTest, BinaryFileOrError) {
  MorphosyntacticFeatureMapProto proto;
  proto.set_default_features("__d");
  const std::string bytes = proto.SerializeAsString();
  MorphosyntacticFeatureMap map;
  MemoryFileResource good(bytes.data(), bytes.size());
  ASSERT_TRUE(map.Load(&good));
  EXPECT_EQ(map.default_features(), "__d");

  const std::string missing_default = "\x12\x02\x1a\x00";  // a mapping only
  MemoryFileResource bad(missing_default.data(), missing_default.size());
  MorphosyntacticFeatureMap empty;
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(empty.Load(&bad));
  EXPECT_NE(::testing::internal::GetCapturedStderr().find(
                "Failed to parse morphosyntactic feature map!"),
            std::string::npos);
  EXPECT_EQ(empty.default_features(), "");
}

}  // namespace
}  // namespace tts
}  // namespace zovoru
