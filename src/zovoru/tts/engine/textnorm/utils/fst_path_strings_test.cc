/*
 * Checks the path strings of small lattices on both sides, including empty, ambiguous and cyclic
 * ones.
 */
#include "zovoru/tts/engine/textnorm/utils/fst_path_strings.h"

#include <set>
#include <string>

#include "gtest/gtest.h"
#include "zovoru/tts/engine/textnorm/base/grm_archive_testutil.h"

namespace zovoru {
namespace tts {
namespace {

using grm_archive_testing::Closure;
using grm_archive_testing::Copy;
using grm_archive_testing::Cross;
using grm_archive_testing::Union;

// The set starts with a stale entry, so each comparison also proves that old content is cleared.
std::set<std::string> Paths(const fst::StdVectorFst& lattice, bool input) {
  std::set<std::string> strings = {"stale"};
  EXPECT_TRUE(GetFstPathStrings(lattice, input, &strings));
  return strings;
}

// A lattice without a start state has no strings, while one accepting the empty text has one empty
// string. In the union, two paths write "y", which the set keeps once, so three inputs give two
// outputs.
TEST(FstPathStringsTest, BothSides) {
  EXPECT_EQ(Paths(fst::StdVectorFst(), true), std::set<std::string>());
  EXPECT_EQ(Paths(Copy(""), false), std::set<std::string>({""}));
  const fst::StdVectorFst cross = Cross("ab", "x");
  EXPECT_EQ(Paths(cross, true), std::set<std::string>({"ab"}));
  EXPECT_EQ(Paths(cross, false), std::set<std::string>({"x"}));
  const fst::StdVectorFst both =
      Union({Cross("b", "y"), Cross("a", "y"), Copy("ab")});
  EXPECT_EQ(Paths(both, true), std::set<std::string>({"a", "ab", "b"}));
  EXPECT_EQ(Paths(both, false), std::set<std::string>({"ab", "y"}));
}

TEST(FstPathStringsTest, CyclesAreRefused) {
  std::set<std::string> strings = {"stale"};
  ::testing::internal::CaptureStderr();
  // The repeated "a" consumes a label on each round, so the cycle survives epsilon removal.
  EXPECT_FALSE(GetFstPathStrings(Closure(Copy("a")), true, &strings));
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("has a cycle"),
            std::string::npos);
  // Failure also clears the stale entry.
  EXPECT_TRUE(strings.empty());
  // An epsilon-only cycle goes with the epsilons.
  EXPECT_EQ(Paths(Closure(Cross("", "")), true), std::set<std::string>({""}));
}

}  // namespace
}  // namespace tts
}  // namespace zovoru
