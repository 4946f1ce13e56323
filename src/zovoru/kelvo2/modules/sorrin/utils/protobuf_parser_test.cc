/*
 * Checks the token-string parser end to end: each test builds a one-path FST from pairs of input
 * text and printed tokens, parses it into a fresh utterance and compares the result. One table
 * compares whole utterances as text, covering syntax, refusals and what a failed parse leaves
 * behind. Another test checks the start and end positions of tokens, including empty and touching
 * ones. The last feeds paths that nest too deeply or never end. The parser reads the path through
 * a pointer, so the path is a named local that outlives it.
 */
#include "zovoru/kelvo2/modules/sorrin/utils/protobuf_parser.h"

#include <algorithm>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "zovoru/kelvo2/arch/utterance.h"
// OpenFst after the engine's logging.
#include <fst/vector-fst.h>

namespace zovoru {
namespace kelvo {
namespace {

// A linear path whose arcs pair the input bytes of each piece with its
// output bytes, as a grammar's best path does.
struct Piece {
  std::string input;
  std::string output;
};

// Builds one state per arc, so the parser, which takes the first arc at every state, has a single
// way through. Within a piece, input and output start together and the shorter side is padded with
// label 0, the epsilon that stands for no text. For {"3", "tokens { ... }"} the first arc reads
// '3' and writes 't', and the remaining arcs read nothing.
fst::StdVectorFst Path(const std::vector<Piece>& pieces) {
  fst::StdVectorFst path;
  int state = path.AddState();
  path.SetStart(state);
  for (const Piece& piece : pieces) {
    const size_t n = std::max(piece.input.size(), piece.output.size());
    for (size_t i = 0; i < n; ++i) {
      // The cast keeps bytes from 0x80 up positive. Where char is signed, the first byte of a
      // UTF-8 character would otherwise become a negative label.
      const int in = i < piece.input.size()
                         ? static_cast<unsigned char>(piece.input[i])
                         : 0;
      const int out = i < piece.output.size()
                          ? static_cast<unsigned char>(piece.output[i])
                          : 0;
      const int next = path.AddState();
      path.AddArc(state, fst::StdArc(in, out, 0, next));
      state = next;
    }
  }
  path.SetFinal(state, 0);
  return path;
}

// Puts each token in its own brackets, so that an utterance without tokens ("") differs from one
// holding a single empty token ("[]").
std::string Tokens(const Utterance& utterance) {
  std::string text;
  for (int i = 0; i < utterance.uttp_.tokens_size(); ++i) {
    text += "[" + utterance.TokenToString(utterance.token(i)) + "]";
  }
  return text;
}

// The expected strings also pin down partial results. The parser appends a token before it reads
// the fields, so a bad field leaves "[]", while a stray brace fails before any token exists. In
// the second case "Hello " fills positions 0 to 5 but the token ends at 4, and the next one starts
// at 6. The gap keeps the two from being joined.
TEST(Kelvo2ProtobufParserTest, TokenStrings) {
  const struct {
    const char* what;
    std::vector<Piece> pieces;
    bool ok;
    std::string tokens;
  } cases[] = {
      {"empty path", {}, true, ""},
      {"named and unnamed tokens",
       {{"Hello ", "tokens { name: \"Hello\" } "},
        {"3", "tokens { cardinal { integer: \"3\" } }"}},
       true,
       "[name: \"Hello\" start_index: 0 end_index: 4 ]"
       "[name: \"3\" type: SEMIOTIC_CLASS cardinal { integer: \"3\" } "
       "start_index: 6 end_index: 6 ]"},
      {"no spaces",
       {{"", "tokens{name:\"a b\"}"}},
       true,
       "[name: \"a b\" start_index: 0 end_index: 4294967295 ]"},
      {"trailing text that cannot begin a label",
       {{"x", "tokens { name: \"x\" } 42"}},
       true,
       "[name: \"x\" start_index: 0 end_index: 0 ]"},
      {"field order kept",
       {{"$5",
         "tokens { money { currency: usd amount { integer_part: \"5\" } "
         "preserve_order: true } }"}},
       true,
       "[name: \"$5\" type: SEMIOTIC_CLASS money { amount { integer_part: "
       "\"5\" } currency: \"usd\" preserve_order: true field_order: "
       "\"currency\" field_order: \"amount\" field_order: \"preserve_order\" "
       "} start_index: 0 end_index: 1 ]"},
      {"preserve_order false",
       {{"", "tokens { money { currency: usd} preserve_order: false }"}},
       false,
       ""},
      {"value closed by a brace",
       {{"", "tokens { money { currency: usd}}"}},
       true,
       "[name: \"\" type: SEMIOTIC_CLASS money { currency: \"usd\" } "
       "start_index: 0 end_index: 4294967295 ]"},
      {"escaped quote",
       {{"", "tokens { name: \"a\\\"b\" }"}},
       true,
       "[name: \"a\\\"b\" start_index: 0 end_index: 4294967295 ]"},
      {"unclosed quote read again without escapes",
       {{"", "tokens { name: \"abc\\\""}},
       false,
       "[name: \"abc\" ]"},
      {"bool values",
       {{"", "tokens { skip: True phrase_break: true }"}},
       true,
       "[name: \"\" skip: false type: SEMIOTIC_CLASS phrase_break: true "
       "start_index: 0 end_index: 4294967295 ]"},
      {"ends after tokens", {{"", "tokens"}}, false, "[]"},
      {"stray brace", {{"", "}"}}, false, ""},
      {"field_order given", {{"", "tokens { field_order: x }"}}, false, "[]"},
      {"unknown field", {{"", "tokens { nosuch: x }"}}, false, "[]"},
      {"unknown enumeration value",
       {{"", "tokens { type: NOPE name: \"n\" }"}},
       true,
       "[name: \"n\" start_index: 0 end_index: 4294967295 ]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const fst::StdVectorFst path = Path(c.pieces);
    Utterance utterance;
    ProtobufParser parser(&path);
    EXPECT_EQ(c.ok, parser.Parse(&utterance, true, true));
    // A failing case with an empty expectation checks the return value alone, because a token may
    // have been partly filled before the failure, as with the money record of "preserve_order
    // false".
    if (c.ok || !c.tokens.empty()) {
      EXPECT_EQ(c.tokens, Tokens(utterance));
    }
  }
}

TEST(Kelvo2ProtobufParserTest, TextSpans) {
  {
    // Trailing spaces count towards the next position, not the token.
    const fst::StdVectorFst path = Path({{"3 kg ", "tokens { measure { } } "},
                                         {"x", "tokens { name: \"x\" }"}});
    Utterance utterance;
    ASSERT_TRUE(ProtobufParser(&path).Parse(&utterance, true, true));
    // "3 kg " is five units long. The trailing space is dropped from the span, which gives 0 to 3,
    // but still counted in the position, so "x" starts at 5.
    EXPECT_EQ(0u, utterance.token(0).start_index());
    EXPECT_EQ(3u, utterance.token(0).end_index());
    EXPECT_EQ(5u, utterance.token(1).start_index());
  }
  {
    // Touching tokens: the last character collected moves to the next one.
    const fst::StdVectorFst path =
        Path({{"5k", "tokens { cardinal { integer: \"5\" } } "},
              {"g", "tokens { name: \"kg\" }"}});
    Utterance utterance;
    ASSERT_TRUE(ProtobufParser(&path).Parse(&utterance, true, true));
    // The first token collects "5k" and at first ends at 1, right before position 2. The second
    // touches it and takes the "k", which leaves "5" at 0 to 0 and starts the second at 1. Its
    // printed name "kg" is kept.
    EXPECT_EQ("5", utterance.token(0).name());
    EXPECT_EQ(0u, utterance.token(0).end_index());
    EXPECT_EQ(1u, utterance.token(1).start_index());
    EXPECT_EQ(2u, utterance.token(1).end_index());
  }
  {
    // A token that covers nothing ends one before its start (modulo 2^32
    // at 0), so that end - start + 1 is 0; UTF-8 text is counted in
    // characters.
    const fst::StdVectorFst path =
        Path({{"", "tokens { name: \"\" } "},
              {"n\xC3\xA9 ", "tokens { } "},
              {"", "tokens { name: \"none\" } "},
              {"\xE6\x9D\xB1\xE4\xBA\xAC", "tokens { }"}});
    Utterance utterance;
    // Joining is off here, so that the spans show the plain counting without characters moving
    // between tokens.
    ASSERT_TRUE(ProtobufParser(&path).Parse(&utterance, true, false));
    EXPECT_EQ(0u, utterance.token(0).start_index());
    EXPECT_EQ(4294967295u, utterance.token(0).end_index());
    EXPECT_EQ(0u, utterance.token(0).end_index() -
                      utterance.token(0).start_index() + 1u);
    // "n\xC3\xA9 " is four bytes but three units: the token covers 0 to 1 and the space moves the
    // position to 3. The empty token then gets 3 and 2 and does not advance, so the last one also
    // starts at 3.
    EXPECT_EQ(0u, utterance.token(1).start_index());
    EXPECT_EQ(1u, utterance.token(1).end_index());
    EXPECT_EQ(3u, utterance.token(2).start_index());
    EXPECT_EQ(2u, utterance.token(2).end_index());
    EXPECT_EQ(3u, utterance.token(3).start_index());
    EXPECT_EQ(4u, utterance.token(3).end_index());
  }
  {
    // A touching token of one character gives it away and then covers
    // nothing: it too ends one before its start.
    for (const uint32_t start : {0u, 2u}) {
      SCOPED_TRACE(start);
      std::vector<Piece> pieces;
      // The space after "x" keeps that token from touching the next one, so only "a" and "b" are
      // joined and the pair starts at 2.
      if (start > 0) pieces.push_back({"x ", "tokens { name: \"x\" } "});
      pieces.push_back({"a", "tokens { } "});
      pieces.push_back({"b", "tokens { }"});
      const fst::StdVectorFst path = Path(pieces);
      Utterance utterance;
      ASSERT_TRUE(ProtobufParser(&path).Parse(&utterance, true, true));
      const int n = utterance.uttp_.tokens_size();
      ASSERT_GE(n, 2);
      const Token& emptied = utterance.token(n - 2);
      EXPECT_EQ("", emptied.name());
      EXPECT_EQ(start, emptied.start_index());
      // The subtraction is unsigned, as the stored field is: start 0 gives 4294967295 and start 2
      // gives 1.
      EXPECT_EQ(start - 1u, emptied.end_index());
      EXPECT_EQ("ab", utterance.token(n - 1).name());
      EXPECT_EQ(start, utterance.token(n - 1).start_index());
      EXPECT_EQ(start + 1u, utterance.token(n - 1).end_index());
    }
  }
}

TEST(Kelvo2ProtobufParserTest, HostilePathsEnd) {
  // Deep nesting is refused; a cycle is cut.
  std::string deep = "tokens { ";
  // Each round opens two messages, so the text asks for 200 levels inside the token and closes
  // none of them.
  for (int i = 0; i < 100; ++i) deep += "duplicator { date { ";
  const fst::StdVectorFst nested = Path({{"", deep}});
  Utterance utterance;
  EXPECT_FALSE(ProtobufParser(&nested).Parse(&utterance, true, true));

  fst::StdVectorFst cycle;
  cycle.AddState();
  cycle.SetStart(0);
  // The only arc returns to its own state, so no state without arcs is ever reached. With one
  // state the parser stops after one arc and sees a single space, which holds no label and
  // therefore counts as a clean end for both entry points.
  cycle.AddArc(0, fst::StdArc(' ', ' ', 0, 0));
  Utterance other;
  EXPECT_TRUE(ProtobufParser(&cycle).Parse(&other, true, true));
  Token token;
  EXPECT_TRUE(ProtobufParser(&cycle).ParseMessage(&token));
}

}  // namespace
}  // namespace kelvo
}  // namespace zovoru
