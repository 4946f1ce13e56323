/*
 * Checks the order of the candidates, the rejection of names that are not diphones, and which
 * parameters let Initialize succeed.
 */
#include "zovoru/kelvo/engine/unit_selection/core/diphone_fallback.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "zovoru/kelvo/engine/common/core/val.h"
#include "zovoru/kelvo/engine/unit_selection/core/voice_test_util.h"

namespace zovoru {
namespace kelvo {
namespace {

using testing_util::LogCapture;

TEST(DiphoneFallbackTest, CandidatesInOrderOfPreference) {
  TreeMap params(
      "unit_type \"diphone\" ; phoneme_fallback_map.a { \"x\" \"y\" } ; "
      "phoneme_fallback_map.b { \"z\" } ;");
  DiphoneFallback fallback(&params);
  ASSERT_TRUE(fallback.Initialize());
  EXPECT_TRUE(fallback.active());
  // Filled with more entries than the result has, to show that old contents are replaced and the
  // vector shrinks.
  std::vector<std::string> out(9, "old");
  // The doubled dash leaves an empty piece that is skipped; 3 left choices times 2 right ones give
  // six names.
  ASSERT_TRUE(fallback.GetFallbackDiphones("a--b", &out));
  EXPECT_EQ(
      (std::vector<std::string>{"a-b", "a-z", "x-b", "x-z", "y-b", "y-z"}),
      out);
  // Phonemes without a map entry leave only the unit itself.
  ASSERT_TRUE(fallback.GetFallbackDiphones("c-d", &out));
  EXPECT_EQ(std::vector<std::string>{"c-d"}, out);
  LogCapture log;
  EXPECT_FALSE(fallback.GetFallbackDiphones("a-b-c", &out));
  EXPECT_FALSE(fallback.GetFallbackDiphones("ab", &out));
  // Three pieces and one piece both fail before output is touched, so the previous result remains.
  EXPECT_EQ(std::vector<std::string>{"c-d"}, out);
  EXPECT_NE(std::string::npos,
            log.messages().find("Current unit is not a diphone (ab)"));
}

TEST(DiphoneFallbackTest, Initialization) {
  TreeMap phone("unit_type \"phone\" ; phoneme_fallback_map.a { \"x\" } ;");
  DiphoneFallback fallback(&phone);
  // Initialize accepts any unit type given as a string; only is_diphone tells them apart.
  EXPECT_TRUE(fallback.Initialize());
  EXPECT_FALSE(fallback.is_diphone);
  TreeMap missing("unit_type \"diphone\" ;");
  DiphoneFallback inactive(&missing);
  EXPECT_FALSE(inactive.Initialize());
  EXPECT_FALSE(inactive.initialized);
}

}  // namespace
}  // namespace kelvo
}  // namespace zovoru
