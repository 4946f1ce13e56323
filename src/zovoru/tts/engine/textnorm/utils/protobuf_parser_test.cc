/*
 * Checks the token parser on hand-built FST paths that pair consumed input with printed output.
 * Path builds such a path from segments, and ParseTokens runs the parser over it and returns the
 * result, the utterance and the captured log together. The tests cover a round trip through the
 * serializer, names and spans, quoting, malformed output, cyclic paths and the shifting of
 * characters between adjacent tokens. Because positions come from the input side alone, the place
 * of each input segment relative to the braces decides which token it counts to.
 */
#include "zovoru/tts/engine/textnorm/utils/protobuf_parser.h"

#include <google/protobuf/text_format.h>
#include <google/protobuf/util/message_differencer.h>

#include <string>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "zovoru/tts/engine/textnorm/base/grm_core.h"
#include "zovoru/tts/engine/textnorm/utils/protobuf_serializer.h"
#include "zovoru/tts/engine/textnorm/utils/textnorm_testutil.h"
// OpenFst after the engine's logging.
#include <fst/vector-fst.h>

namespace zovoru {
namespace tts {
namespace {

// One path: for each (input, output) segment, its input bytes are read, then
// its output bytes written. A token's input belongs between its "tokens {"
// and its closing brace (input read right after a closing brace and before
// the next label still counts to the token that brace closed).
fst::StdVectorFst Path(
    const std::vector<std::pair<std::string, std::string>>& segments) {
  fst::StdVectorFst path;
  int state = path.AddState();
  path.SetStart(state);
  // Label 0 is epsilon in OpenFst, so an input byte prints nothing and an output byte consumes
  // nothing.
  auto add = [&](int ilabel, int olabel) {
    const int next = path.AddState();
    path.AddArc(state, fst::StdArc(ilabel, olabel, 0, next));
    state = next;
  };
  for (const auto& segment : segments) {
    // The cast keeps bytes above 0x7F, such as those of the emoji, as positive labels; a signed
    // char would make them negative, and OpenFst reserves negative labels.
    for (char c : segment.first) add(static_cast<unsigned char>(c), 0);
    for (char c : segment.second) add(0, static_cast<unsigned char>(c));
  }
  path.SetFinal(state, 0);
  return path;
}

// The log is kept beside the result because some malformed values are reported there although the
// parse succeeds.
struct Parsed {
  bool ok;
  Utterance utterance;
  std::string log;
};

Parsed ParseTokens(const fst::StdVectorFst& path, bool fix = false) {
  Parsed parsed;
  ::testing::internal::CaptureStderr();
  // set_type is fixed to true, so in these tests a token without a printed name comes out as
  // SEMIOTIC_CLASS. The parser keeps only a pointer to the path, which the caller's reference
  // keeps alive for the call.
  parsed.ok = ProtobufParser(&path).Parse(&parsed.utterance, true, fix);
  parsed.log = ::testing::internal::GetCapturedStderr();
  return parsed;
}

using textnorm_testing::FromText;

// Each token is serialized to an acceptor, read out as a string and wrapped in a "tokens" block
// for parsing. The samples cover nested messages, repeated fields, an enum, a float, a preserved
// field order and text beyond ASCII.
TEST(ProtobufParserTest, RoundTripThroughTheSerializer) {
  const char* const kTokens[] = {
      R"(cardinal { integer: "12" })",
      R"(cardinal { integer: "3" morphosyntactic_features: "__fem" })",
      R"(decimal { integer_part: "1" fractional_part: "05" })",
      R"(money { amount { integer_part: "5" } currency: "usd" })",
      R"(measure { decimal { integer_part: "2" } units: "kg" style: 1 })",
      R"(name: "x y" type: WORD wordid: "w" pause_duration: 0.25)",
      R"(telephone { number_part: "555" number_part: "1234" })",
      R"(time { hours: 5 minutes: 30 preserve_order: true
                field_order: "minutes" field_order: "hours" })",
      R"(verbatim: "été")",
  };
  for (const char* text : kTokens) {
    SCOPED_TRACE(text);
    const Token original = FromText<Token>(text);
    fst::StdVectorFst acceptor;
    ASSERT_TRUE(ProtobufSerializer(original, &acceptor, 0).Serialize());
    std::string printed;
    ASSERT_TRUE(GrmCore::FstToString(acceptor, &printed));
    // The serializer prints only the fields, so the block around them is added here. "in" stands
    // for the consumed text and falls between the braces, where it counts to this token.
    const Parsed parsed =
        ParseTokens(Path({{"", "tokens { "}, {"in", printed + " }"}}));
    ASSERT_TRUE(parsed.ok) << parsed.log;
    ASSERT_EQ(parsed.utterance.linguistic().tokens_size(), 1);
    Token token = parsed.utterance.linguistic().tokens(0);
    // Links and span are filled in while parsing and are absent from the original, so they are
    // cleared before the comparison.
    token.clear_links();
    token.clear_start_index();
    token.clear_end_index();
    Token expected = original;
    // The reader lists every field it read, the appended preserve_order too.
    if (expected.time().preserve_order()) {
      expected.mutable_time()->add_field_order("preserve_order");
    }
    // A token without a printed name is named after the consumed "in" and typed as set_type asks.
    // The WORD sample prints its own name and has to come back with its own type.
    if (!expected.has_name()) {
      expected.set_name("in");
      expected.set_type(Token::SEMIOTIC_CLASS);
    }
    EXPECT_TRUE(
        google::protobuf::util::MessageDifferencer::Equals(token, expected))
        << token.ShortDebugString() << "\n"
        << expected.ShortDebugString();
  }
}

TEST(ProtobufParserTest, NamesTypesAndPositions) {
  // "a b" (printed name) then "12" and an emoji token, then an empty one.
  const Parsed parsed = ParseTokens(Path({
      {"", "tokens { "},
      {"a b", R"(name: "a b" })"},
      {" ", " tokens { "},
      {"12", R"(cardinal { integer: "12" } })"},
      {" ", " tokens { "},
      {"\xF0\x9F\x98\x80x ", R"(verbatim: "e" })"},
      {"", R"( tokens { name: "sil" })"},
  }));
  ASSERT_TRUE(parsed.ok) << parsed.log;
  const auto& tokens = parsed.utterance.linguistic().tokens();
  ASSERT_EQ(tokens.size(), 4);
  EXPECT_EQ(tokens[0].name(), "a b");
  EXPECT_FALSE(tokens[0].has_type());
  EXPECT_EQ(tokens[0].start_index(), 0u);
  // Ends are inclusive: the three characters of "a b" cover 0 to 2. The printed name also keeps
  // set_type from adding a type.
  EXPECT_EQ(tokens[0].end_index(), 2u);
  EXPECT_EQ(tokens[1].name(), "12");
  EXPECT_EQ(tokens[1].type(), Token::SEMIOTIC_CLASS);
  EXPECT_EQ(tokens[1].cardinal().integer(), "12");
  // The blank at 3 is consumed after the first closing brace. It is trimmed from that token's span
  // but still moves this start to 4.
  EXPECT_EQ(tokens[1].start_index(), 4u);
  EXPECT_EQ(tokens[1].end_index(), 5u);
  // The emoji counts two positions; the trailing blank is not the token's.
  EXPECT_EQ(tokens[2].name(), "\xF0\x9F\x98\x80x");
  EXPECT_EQ(tokens[2].start_index(), 7u);
  EXPECT_EQ(tokens[2].end_index(), 9u);
  // Nothing consumed: the span ends one position before its start.
  EXPECT_EQ(tokens[3].start_index(), 11u);
  // The third token covers 7 to 9 and its trailing blank sits at 10, so the empty token starts at
  // 11 and ends at 10.
  EXPECT_EQ(tokens[3].end_index(), 10u);
  EXPECT_EQ(tokens[3].links().own_index(), 3);
}

// Tabs, line ends and carriage returns between tokens belong to neither,
// as spaces do, however many there are.
TEST(ProtobufParserTest, BlanksOfEveryKindBetweenTokens) {
  for (const std::string blanks : {" ", "\t", "\t\t\t", "\n \r\n\t"}) {
    SCOPED_TRACE(blanks.size());
    const Parsed parsed = ParseTokens(Path({
        {"", "tokens { "},
        {"ab" + blanks, R"(name: "ab" })"},
        {blanks, " tokens { "},
        {"cd", R"(name: "cd" })"},
    }));
    ASSERT_TRUE(parsed.ok) << parsed.log;
    const auto& tokens = parsed.utterance.linguistic().tokens();
    ASSERT_EQ(tokens.size(), 2);
    EXPECT_EQ(tokens[0].start_index(), 0u);
    EXPECT_EQ(tokens[0].end_index(), 1u);
    // The blanks are consumed twice, once before the closing brace and once after it. With three
    // tabs the second token therefore starts at 2 + 6 = 8 and ends at 9, while the first still
    // ends at 1.
    EXPECT_EQ(tokens[1].start_index(), 2u + 2 * blanks.size());
    EXPECT_EQ(tokens[1].end_index(), 3u + 2 * blanks.size());
  }
}

TEST(ProtobufParserTest, EmptySpanAtTheStartEndsBelowZero) {
  // Position 0 - 1 in the unsigned field; the length end - start + 1 is 0.
  const Parsed parsed = ParseTokens(Path({{"", R"(tokens { name: "x" })"}}));
  ASSERT_TRUE(parsed.ok);
  const Token& token = parsed.utterance.linguistic().tokens(0);
  EXPECT_EQ(token.start_index(), 0u);
  EXPECT_EQ(token.end_index(), 4294967295u);
  EXPECT_EQ(token.end_index() - token.start_index() + 1u, 0u);
}

TEST(ProtobufParserTest, ValuesAndQuoting) {
  const struct {
    // Each text brings the brace that closes the cardinal; the loop adds only the token's own.
    std::string text;
    // A string field also takes an unquoted value. A backslash makes the next character literal,
    // so \n gives the letter n and not a line end. For a boolean only the lower-case "true" case
    // yields true; "True" reads as false, and then no field_order is recorded.
    std::string expected;  // the Cardinal read, in the text format
  } cases[] = {
      {"integer: 12 }", R"(integer: "12")"},
      {R"(integer: "a\"b\n\\c" })", R"(integer: "a\"bn\\c")"},
      {R"(integer: "a\" })", R"(integer: "a")"},
      {R"(preserve_order: true integer: "3" })",
       R"(integer: "3" preserve_order: true field_order: "preserve_order"
          field_order: "integer")"},
      {"integer: 1 preserve_order: True }",
       R"(integer: "1" preserve_order: false)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const fst::StdVectorFst path =
        Path({{"", "tokens { cardinal { " + c.text + " }"}});
    const Parsed parsed = ParseTokens(path);
    EXPECT_TRUE(parsed.ok) << parsed.log;
    ASSERT_EQ(parsed.utterance.linguistic().tokens_size(), 1);
    EXPECT_TRUE(google::protobuf::util::MessageDifferencer::Equals(
        parsed.utterance.linguistic().tokens(0).cardinal(),
        FromText<Cardinal>(c.expected)))
        << parsed.utterance.linguistic()
               .tokens(0)
               .cardinal()
               .ShortDebugString();
  }
}

TEST(ProtobufParserTest, Failures) {
  const struct {
    std::string output;
    // A misspelled field or broken structure fails the parse, whereas a bad value for a known
    // field is logged and reading goes on. Some rows therefore expect success together with a
    // message.
    bool ok;
    // Counts tokens after a failure too. A token is appended before its fields are read, so a
    // block that fails partway still leaves one behind, while an unknown top-level label adds
    // none.
    int tokens;
    std::string message;
  } cases[] = {
      {"   ", true, 0, ""},
      {R"(tokens { name: "a" } words { })", false, 1,
       "Unknown top-level label [words]"},
      {R"(tokens { nmae: "a" })", false, 1, "Unknown field: [nmae]"},
      {R"(tokens { field_order: "a" })", false, 1,
       "field_order should not be specified in the input"},
      {R"(tokens { name: "a)", false, 1, "Unexpected EOF while reading field"},
      {"tokens { cardinal { ", false, 1, "Failed to consume field label."},
      {"tokens { start_index: 3 name: x }", true, 1, "Unknown field type 3"},
      {"tokens { type: CARDINAL }", true, 1, "Unknown enumeration value"},
      {"tokens { pause_length: WORD }", true, 1, "Unknown enumeration value"},
      {"tokens { pause_duration: x }", true, 1,
       "Unable to convert string to float."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.output);
    const Parsed parsed = ParseTokens(Path({{"in", c.output}}));
    EXPECT_EQ(parsed.ok, c.ok);
    EXPECT_EQ(parsed.utterance.linguistic().tokens_size(), c.tokens);
    if (!c.message.empty()) {
      EXPECT_NE(parsed.log.find(c.message), std::string::npos) << parsed.log;
    }
    if (!c.ok) {
      // Failed parses also log the whole printed text. The consumed "in" must not show up in it,
      // since it belongs to the input side.
      EXPECT_NE(parsed.log.find("Full input: [" + c.output + "]"),
                std::string::npos)
          << parsed.log;
    }
  }
  const Parsed unset = ParseTokens(Path({{"", "tokens { start_index: 3 }"}}));
  EXPECT_FALSE(unset.utterance.linguistic().tokens(0).cardinal().has_integer());

  // An FST without states has no start state, which the parser must report before it tries to read
  // an arc.
  fst::StdVectorFst empty;
  const Parsed invalid = ParseTokens(empty);
  EXPECT_FALSE(invalid.ok);
  EXPECT_NE(invalid.log.find("Attempt to parse tokens from invalid state."),
            std::string::npos);
}

TEST(ProtobufParserTest, CyclicPathEnds) {
  // Endless blanks: cut after as many arcs as there are states.
  fst::StdVectorFst cycle;
  cycle.AddState();
  cycle.SetStart(0);
  cycle.AddArc(0, fst::StdArc(' ', ' ', 0, 0));
  const Parsed parsed = ParseTokens(cycle);
  // Blanks cannot begin a label, so once the reading is cut off this counts as a clean end without
  // tokens, not as an error.
  EXPECT_TRUE(parsed.ok);
  EXPECT_EQ(parsed.utterance.linguistic().tokens_size(), 0);
}

TEST(ProtobufParserTest, AdjacentTokensShareTheBoundaryCharacter) {
  // Nothing is consumed between "abc" and "d", so the tokens touch: the first would end at 2 and
  // the second start at 3.
  const auto path =
      Path({{"", "tokens { "}, {"abc", "}"}, {"", " tokens { "}, {"d", "}"}});
  const Parsed fixed = ParseTokens(path, /*fix=*/true);
  ASSERT_TRUE(fixed.ok);
  const auto& tokens = fixed.utterance.linguistic().tokens();
  // The c moves over to the second token, so the first end drops from 2 to 1 and the second start
  // from 3 to 2. Together the spans still cover 0 to 3.
  EXPECT_EQ(tokens[0].name(), "ab");
  EXPECT_EQ(tokens[0].end_index(), 1u);
  EXPECT_EQ(tokens[1].name(), "cd");
  EXPECT_EQ(tokens[1].start_index(), 2u);
  EXPECT_EQ(tokens[1].end_index(), 3u);

  // The same path is read again without the fix, which shows that the shift depends on the flag
  // and not on the path.
  const Parsed plain = ParseTokens(path);
  EXPECT_EQ(plain.utterance.linguistic().tokens(0).name(), "abc");
  EXPECT_EQ(plain.utterance.linguistic().tokens(1).start_index(), 3u);

  // A token of one character that gives it away covers nothing: it ends
  // one before its start, at 0 (modulo 2^32) and further on.
  const struct {
    // Where the emptied token starts, and also where the token that takes its character starts. In
    // the second case x is at 0 and a blank at 1, so a starts at 2; that blank keeps x from giving
    // its character away.
    uint32 start;
    fst::StdVectorFst path;
  } emptied_cases[] = {
      {0,
       Path({{"", "tokens { "}, {"a", "}"}, {"", " tokens { "}, {"b", "}"}})},
      {2, Path({{"", "tokens { "},
                {"x", "} "},
                {" ", "tokens { "},
                {"a", "}"},
                {"", " tokens { "},
                {"b", "}"}})},
  };
  for (const auto& c : emptied_cases) {
    SCOPED_TRACE(c.start);
    const Parsed parsed = ParseTokens(c.path, /*fix=*/true);
    ASSERT_TRUE(parsed.ok);
    const auto& shared = parsed.utterance.linguistic().tokens();
    ASSERT_GE(shared.size(), 2);
    // Counted from the end, because the first case has two tokens and the second has three.
    const Token& emptied = shared[shared.size() - 2];
    EXPECT_EQ(emptied.name(), "");
    EXPECT_EQ(emptied.start_index(), c.start);
    // Unsigned subtraction wraps exactly as the stored field does: a start of 0 expects
    // 4294967295, and a start of 2 expects 1.
    EXPECT_EQ(emptied.end_index(), c.start - 1u);
    const Token& joined = shared[shared.size() - 1];
    EXPECT_EQ(joined.name(), "ab");
    EXPECT_EQ(joined.start_index(), c.start);
    // The joined token covers two characters, the one it took over and its own b, so its inclusive
    // end is one past its start.
    EXPECT_EQ(joined.end_index(), c.start + 1u);
  }
}

// The fields stand without a "tokens" block or braces, and the target can be a message other than
// a Token, here a Cardinal. Nothing is consumed on the input side, since ParseMessage gives out no
// names or spans.
TEST(ProtobufParserTest, ParseMessageReadsTopLevelFields) {
  const fst::StdVectorFst path =
      Path({{"", R"(integer: "7" morphosyntactic_features: "m")"}});
  Cardinal cardinal;
  EXPECT_TRUE(ProtobufParser(&path).ParseMessage(&cardinal));
  EXPECT_EQ(cardinal.integer(), "7");
  EXPECT_EQ(cardinal.morphosyntactic_features(), "m");
}

}  // namespace
}  // namespace tts
}  // namespace zovoru
