/*
 * Checks the spelling-to-word-id table on one parsed set of homograph definitions, with competing
 * defaults and a spelling without one.
 */
#include "zovoru/tts/engine/textnorm/pronounce/default_readings.h"

#include <google/protobuf/text_format.h>

#include "gtest/gtest.h"

namespace zovoru {
namespace tts {
namespace {

TEST(DefaultReadingsTest, FirstDefaultOfEachSpellingWins) {
  HomographDefinitions definitions;
  ASSERT_TRUE(google::protobuf::TextFormat::ParseFromString(
      R"(definition { spelling: "lead" wordid: "lead_n" }
         definition { spelling: "lead" wordid: "lead_v" is_default: true }
         definition { spelling: "lead" wordid: "lead_x" is_default: true }
         definition { spelling: "bass" wordid: "bass_fish" })",
      &definitions));
  const std::map<std::string, std::string> readings =
      BuildDefaultReadings(definitions);
  // "lead_n" is not marked and "lead_x" comes after "lead_v". Comparing the whole map also shows
  // that "bass" is absent.
  EXPECT_EQ(readings, (std::map<std::string, std::string>{{"lead", "lead_v"}}));
}

}  // namespace
}  // namespace tts
}  // namespace zovoru
