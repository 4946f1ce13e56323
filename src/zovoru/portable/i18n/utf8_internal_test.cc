/*
 * Tests lowercasing of Latin-1 text in UTF-8 at three levels: the transducer's shape, the mapping
 * of a string through it, and the walk that reads a composed path back into bytes. A second,
 * ambiguous mapping forces the route that composes everything before walking, which leaves
 * different contents behind on failure. Many cases therefore check the string after a false result
 * as well as the result itself.
 */
#include "zovoru/portable/i18n/utf8_internal.h"

#include <memory>
#include <string>

#include "base/logging.h"
// OpenFst after the engine's logging.
#include <fst/properties.h>
#include <fst/vector-fst.h>

#include "gtest/gtest.h"

namespace {

using zovoru::Int8Arc;
using zovoru::Int8Weight;

TEST(BuildLatin1LowercaseFstTest, ThreeStatesAndEveryArcOfTheTable) {
  std::unique_ptr<fst::ConstFst<Int8Arc>> lowercase(BuildLatin1LowercaseFst());
  ASSERT_EQ(lowercase->NumStates(), 3);
  EXPECT_EQ(lowercase->Start(), 0);
  EXPECT_EQ(lowercase->Final(0), Int8Weight::One());
  EXPECT_EQ(lowercase->Final(1), Int8Weight::Zero());
  // State 0 has 4 control characters, 95 printable ones and 2 lead bytes, 101 arcs in all; 32 and
  // 64 trail-byte arcs make 197.
  EXPECT_EQ(
      lowercase->NumArcs(0) + lowercase->NumArcs(1) + lowercase->NumArcs(2),
      197u);
  EXPECT_EQ(lowercase->NumArcs(1), 32u);
  EXPECT_EQ(lowercase->NumArcs(2), 64u);
  // Passing false reads only stored properties. ApplyMappingFst asks the same way, so an unstored
  // property would send this transducer down the whole-composition route.
  EXPECT_TRUE(lowercase->Properties(fst::kIDeterministic, false));
}

TEST(Latin1ToLowerUtf8Test, MapsTheAlphabet) {
  // Failed cases keep what was mapped before the bad byte: C2 has an arc from state 0 but 80 has
  // none after it, so "x\xC2" remains. The literals are split before e and c because those letters
  // would extend the hex escape.
  const struct {
    std::string input;
    bool mapped;
    std::string output;
  } kCases[] = {
      {"", true, ""},
      {"\xC3\x80\xC3\x89\xC3\x8E\x41\x5A", true,
       "\xC3\xA0\xC3\xA9\xC3\xAE\x61\x7A"},
      {"\xC3\x97\xC3\x9F", true, "\xC3\x97\xC3\x9F"},
      {"Stra\xC3\x9F"
       "e",
       true,
       "stra\xC3\x9F"
       "e"},
      {"\t\n\f\r ~\xC2\xA0\xC2\xBF\xC3\xBF", true,
       "\t\n\f\r ~\xC2\xA0\xC2\xBF\xC3\xBF"},
      {"ab\xC4\x81"
       "c",
       false, "ab"},
      {"x\xC2\x80", false, "x\xC2"},
      {"a\x7F", false, "a"},
      {"a\x0B", false, "a"},
      {std::string("A\0B", 3), false, "a"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.input);
    std::string text = c.input;
    EXPECT_EQ(Latin1ToLowerUtf8(&text), c.mapped);
    EXPECT_EQ(text, c.output);
  }
}

TEST(Latin1ToLowerUtf8Test, MapsTextLongerThanOneAcceptor) {
  std::string text;
  std::string expected;
  // 300 bytes; characters of two bytes straddle every piece boundary.
  for (int i = 0; i < 100; ++i) {
    text += "A\xC3\x84";
    expected += "a\xC3\xA4";
  }
  // The first cut, at 125, hits a trail byte and moves back to 124; the later pieces end at 249
  // and 300.
  std::string lowered = text;
  EXPECT_TRUE(Latin1ToLowerUtf8(&lowered));
  EXPECT_EQ(lowered, expected);

  // A failure in a later piece keeps the output before the bad byte.
  text += "\xC4\x81zz";
  EXPECT_FALSE(Latin1ToLowerUtf8(&text));
  EXPECT_EQ(text, expected);
}

TEST(Latin1ToLowerUtf8Test, MalformedTextIsFatal) {
  std::string cut = "a\xC3";
  EXPECT_DEATH(Latin1ToLowerUtf8(&cut), "Check failed: IsStructurallyValid");
}

// x -> y or x -> z: not input-deterministic, so composed whole.
fst::VectorFst<Int8Arc> Ambiguous() {
  fst::VectorFst<Int8Arc> mapping;
  mapping.AddState();
  mapping.SetStart(0);
  mapping.SetFinal(0, Int8Weight::One());
  mapping.AddArc(0, Int8Arc('x', 'y', 0));
  mapping.AddArc(0, Int8Arc('x', 'z', 0));
  mapping.AddArc(0, Int8Arc('a', 'b', 0));
  return mapping;
}

TEST(ApplyMappingFstTest, EagerCompositionAndLimits) {
  const fst::VectorFst<Int8Arc> mapping = Ambiguous();
  // Here true computes the property. Unless determinism is known to hold, ApplyMappingFst composes
  // the whole result.
  ASSERT_FALSE(mapping.Properties(fst::kIDeterministic, true));
  std::string text = "aa";
  EXPECT_TRUE(ApplyMappingFst(&text, &mapping));
  EXPECT_EQ(text, "bb");
  // Two outputs: the walk takes the first arc of the first state with two
  // arcs, then stops.
  text = "ax";
  EXPECT_FALSE(ApplyMappingFst(&text, &mapping));
  EXPECT_EQ(text, "by");
  // Rejected: the eager result has no start state.
  text = "aq";
  EXPECT_FALSE(ApplyMappingFst(&text, &mapping));
  EXPECT_EQ(text, "");

  // Text the acceptor cannot hold is left alone.
  for (const std::string& unmappable :
       {std::string(kMaxMappedBytes + 1, 'a'), std::string("a\0a", 3)}) {
    // The first text is one byte over the limit and the second contains a NUL. Both are refused
    // before the string is touched, unlike the rejected "aq", which ends up empty.
    text = unmappable;
    EXPECT_FALSE(ApplyMappingFst(&text, &mapping));
    EXPECT_EQ(text, unmappable);
  }
  std::unique_ptr<fst::ConstFst<Int8Arc>> lowercase(BuildLatin1LowercaseFst());
  // Length 0 succeeds because the start state is already final; length 125 needs 126 acceptor
  // states, the most the lazy route can hold.
  for (int length = 0; length <= kMaxMappedBytes; ++length) {
    text = std::string(length, 'A');
    EXPECT_TRUE(ApplyMappingFst(&text, lowercase.get()));
    EXPECT_EQ(text, std::string(length, 'a'));
  }

  EXPECT_DEATH(ApplyMappingFst(nullptr, &mapping), "'str' Must be non NULL");
  EXPECT_DEATH(ApplyMappingFst(&text, nullptr),
               "'mapping_fst' Must be non NULL");
}

TEST(FstToOutputStringTest, OnlySinglePathsToAFinalStateWithoutArcs) {
  fst::VectorFst<Int8Arc> path;
  std::string out = "old";
  EXPECT_FALSE(FstToOutputString(path, &out));  // no start state
  EXPECT_EQ(out, "");
  for (int i = 0; i < 3; ++i) path.AddState();
  path.SetStart(0);
  path.AddArc(0, Int8Arc('a', 'p', 1));
  // Output label 0 is epsilon and adds no byte, so the path for "ab" yields just "p".
  path.AddArc(1, Int8Arc('b', 0, 2));
  path.SetFinal(2, Int8Weight::One());
  EXPECT_TRUE(FstToOutputString(path, &out));
  EXPECT_EQ(out, "p");
  // A final state that still has arcs.
  path.AddArc(2, Int8Arc('c', 'q', 0));
  // Finality is tested before an arc is read, so q is not appended.
  EXPECT_FALSE(FstToOutputString(path, &out));
  EXPECT_EQ(out, "p");
}

}  // namespace
