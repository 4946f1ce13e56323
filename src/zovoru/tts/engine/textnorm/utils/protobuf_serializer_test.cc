/*
 * Checks the acceptors that ProtobufSerializer builds for parsed Token and Cardinal messages. Most
 * tests go from text-format input through Parse() and Serialized() to a finished acceptor, which
 * is then queried in one of two ways: Cost() gives the price of one spelling, and Texts() collects
 * the accepted spellings for a check of the whole language. The remaining checks cover logged
 * errors, the refusal of an oversized message and the one-line text.
 */
#include "zovoru/tts/engine/textnorm/utils/protobuf_serializer.h"

#include <google/protobuf/text_format.h>

#include <map>
#include <set>
#include <string>

#include "gtest/gtest.h"
#include "zovoru/tts/engine/textnorm/base/grm_core.h"
#include "zovoru/tts/engine/textnorm/utils/fst_path_strings.h"
#include "zovoru/tts/engine/textnorm/utils/number_factorization.h"
#include "zovoru/tts/engine/utterance/token.pb.h"
// OpenFst after the engine's logging.
#include <fst/compose.h>
#include <fst/shortest-distance.h>

namespace zovoru {
namespace tts {
namespace {

template <typename M>
M Parse(const std::string& text) {
  M message;
  // A parse failure is recorded but does not stop the test, which goes on with whatever was
  // parsed.
  EXPECT_TRUE(google::protobuf::TextFormat::ParseFromString(text, &message));
  return message;
}

fst::StdVectorFst Serialized(const google::protobuf::Message& message,
                             uint32 flags = 0) {
  fst::StdVectorFst acceptor;
  EXPECT_TRUE(ProtobufSerializer(message, &acceptor, flags).Serialize());
  return acceptor;
}

// The cost of the text in the acceptor; infinity when it is not accepted.
float Cost(const fst::StdVectorFst& acceptor, const std::string& text) {
  // Compose needs one side sorted by label where the two meet. Serialize() does not sort the
  // acceptor's arcs, so the input has to meet that need.
  fst::StdVectorFst input, composed;
  GrmCore::StringToFst(text, &input);
  fst::Compose(input, acceptor, &composed);
  // In the tropical semiring this is the cheapest path's cost, so a text that can be spelled in
  // several ways reports its lowest cost. With no path at all the result is Zero, which is
  // infinity.
  return fst::ShortestDistance(composed).Value();
}

std::set<std::string> Texts(const fst::StdVectorFst& acceptor) {
  // A set drops costs and merges paths with the same text, so its size counts distinct spellings.
  std::set<std::string> texts;
  EXPECT_TRUE(GetFstPathStrings(acceptor, true, &texts));
  return texts;
}

// Infinity equals itself, so EXPECT_EQ can test for rejection, while a cost below this value means
// accepted at some price.
const float kRejected = fst::TropicalWeight::Zero().Value();

// The costs tell two kinds of omission apart. Features skipped in a free order cost 1, but with
// preserve_order true and only "integer" in field_order they are left out at cost 0, because they
// were never in the list. In the 007 case, dropping the zeros before WShort:7 is free, with or
// without quotes.
TEST(ProtobufSerializerTest, WrittenForms) {
  const struct {
    std::string message;  // a Token in the text format
    uint32 flags;
    // Texts to look up with their exact expected cost. Spellings not listed here go unchecked, and
    // kRejected marks one that must not be accepted.
    std::map<std::string, float> accepted;
  } cases[] = {
      {R"(cardinal { integer: "3" })",
       0,
       {{R"(cardinal { integer: "3" })", 0}, {"cardinal { integer: 3 }", 0}}},
      {R"(cardinal { integer: "3" morphosyntactic_features: "fem" })",
       0,
       {{R"(cardinal { integer: "3" morphosyntactic_features: "fem" })", 0},
        {R"(cardinal { morphosyntactic_features: fem integer: 3 })", 0},
        {R"(cardinal { integer: "3" })", 1},
        {"cardinal { integer: 3 }", 1}}},
      {R"(cardinal { integer: "3" preserve_order: true field_order: "integer"
          morphosyntactic_features: "fem" })",
       0,
       {{R"(cardinal { integer: "3" preserve_order: true })", 0},
        {"cardinal { integer: 3 preserve_order: true }", 0}}},
      {R"(cardinal { integer: "3" preserve_order: false })",
       0,
       {{R"(cardinal { integer: "3" preserve_order: false })", 0},
        {"cardinal { preserve_order: false integer: 3 }", 0}}},
      {"duplicator { }", 0, {{"duplicator {  }", 0}}},
      {"", 0, {{"", 0}}},
      {R"(name: "a" type: PUNCT)",
       0,
       {{R"(name: "a" type: PUNCT)", 0}, {"type: PUNCT name: a", 0}}},
      {R"(cardinal { integer: "21" })",
       kNumberStyleWShortGermanic,
       {{R"(cardinal { integer: "21" })", 0},
        {"cardinal { integer: 21 }", 0},
        {R"(cardinal { integer: "WShortGermanic:12[E1]" })", 0},
        {"cardinal { integer: WShortGermanicHundreds:12[E1] }", kRejected},
        {"cardinal { integer: WShortGermanic:12[E1] }", 0}}},
      {R"(cardinal { integer: "007" })",
       kNumberStyleWShort,
       {{R"(cardinal { integer: "007" })", 0},
        {R"(cardinal { integer: "00WShort:7" })", 0},
        {"cardinal { integer: WShort:7 }", 0},
        {R"(cardinal { integer: "WShort:7" })", 0}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    const fst::StdVectorFst acceptor =
        Serialized(Parse<Token>(c.message), c.flags);
    for (const auto& text : c.accepted) {
      // Exact float comparison works because the costs are sums of 0 and 1, or infinity.
      EXPECT_EQ(Cost(acceptor, text.first), text.second) << text.first;
    }
  }
}

TEST(ProtobufSerializerTest, ExactLanguageOfTwoFields) {
  // Every order, quotes optional, the features skipped only before another
  // field.
  const std::set<std::string> expected = {
      R"(integer: "3" morphosyntactic_features: "f")",
      R"(integer: "3" morphosyntactic_features: f)",
      R"(integer: 3 morphosyntactic_features: "f")",
      R"(integer: 3 morphosyntactic_features: f)",
      R"(morphosyntactic_features: "f" integer: "3")",
      R"(morphosyntactic_features: "f" integer: 3)",
      R"(morphosyntactic_features: f integer: "3")",
      R"(morphosyntactic_features: f integer: 3)",
      R"(integer: "3")",
      R"(integer: 3)",
  };
  // Two orders times two quotings for each of the two strings give 8 texts; leaving out the
  // features adds the integer alone, quoted or not, for 10.
  EXPECT_EQ(Texts(Serialized(Parse<Cardinal>(
                R"(integer: "3" morphosyntactic_features: "f")"))),
            expected);
}

TEST(ProtobufSerializerTest, EveryOrderOfEightFields) {
  const Token token = Parse<Token>(R"(
      name: "a" type: WORD phrase_break: true pause_duration: 1
      pause_length: PAUSE_SHORT skip: true next_space: false
      concise_emoji: true)");
  const fst::StdVectorFst acceptor = Serialized(token);
  // The join needs just 256 field sets and 8 * 128 = 1024 copied pieces for these orders. The
  // factor of two comes from name, the one field whose value is written in quotes.
  EXPECT_EQ(Texts(acceptor).size(), 40320u * 2);  // 8! orders, two quotings
  EXPECT_EQ(Cost(acceptor,
                 "concise_emoji: true next_space: false skip: true "
                 "pause_length: PAUSE_SHORT pause_duration: 1 "
                 "phrase_break: true type: WORD name: a"),
            0);
}

TEST(ProtobufSerializerTest, UnknownFieldOrderNameIsSkipped) {
  ::testing::internal::CaptureStderr();
  // The unknown name is logged and passed over, while the repeated known one stays in the list
  // twice.
  const fst::StdVectorFst acceptor = Serialized(Parse<Cardinal>(
      R"(integer: "3" preserve_order: true field_order: "units"
         field_order: "integer" field_order: "integer")"));
  EXPECT_NE(::testing::internal::GetCapturedStderr().find(
                "Couldn't find field units"),
            std::string::npos);
  // The doubled integer is required and not merely allowed, so the text with a single one is
  // rejected. The list itself is not written.
  EXPECT_EQ(Cost(acceptor, "integer: 3 integer: 3 preserve_order: true"), 0);
  EXPECT_EQ(Cost(acceptor, "integer: 3 preserve_order: true"), kRejected);
}

TEST(ProtobufSerializerTest, NestedMessagesAreReusedAndHugeOnesRefused) {
  // Five nested records of five fields each: cheap, because each nested
  // acceptor is built once and its orders do not multiply the outer ones.
  const Token nested = Parse<Token>(R"(
      measure { decimal { integer_part: "1" fractional_part: "5"
                          quantity: "k" morphosyntactic_features: "m"
                          preserve_order: false }
                units: "kg" morphosyntactic_features: "x"
                preserve_order: false style: 1 }
      name: "n" type: SEMIOTIC_CLASS)");
  fst::StdVectorFst acceptor;
  // Asserted, because the cost check below means nothing without a built acceptor. The measure
  // piece is copied into the token's acceptor 4 times, once for each set of name and type already
  // written.
  ASSERT_TRUE(ProtobufSerializer(nested, &acceptor, 0).Serialize());
  // The text leaves out the features at both levels, so it costs 1 + 1 = 2; the check asks only
  // that it be accepted. Because preserve_order is false, it is written like an ordinary field and
  // the orders stay free.
  EXPECT_LT(Cost(acceptor, R"(type: SEMIOTIC_CLASS name: n measure { style: 1 )"
                           R"(units: kg decimal { quantity: k integer_part: 1 )"
                           R"(fractional_part: 5 preserve_order: false } )"
                           R"(preserve_order: false })"),
            kRejected);

  // Sixteen fields at one level: too many orders.
  const Token huge = Parse<Token>(R"(
      name: "a" type: WORD wordid: "b" variant: "c" spelling: "d"
      phrase_break: true skip: true next_space: false pause_duration: 1
      pause_length: PAUSE_SHORT spelling_with_stress: "e" digit: "1"
      verbatim: "v" letters: "l" concept: "c" user_features: "u")");
  // Filled beforehand, so that the empty FST expected after the refusal shows that old contents
  // are cleared as well.
  acceptor = Serialized(Parse<Token>("name: \"x\""));
  ::testing::internal::CaptureStderr();
  // Sixteen fields pass the early limit of 20, so this refusal comes from the state cap during the
  // join, where each field would need 2^15 = 32768 copies.
  EXPECT_FALSE(ProtobufSerializer(huge, &acceptor, 0).Serialize());
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("exceeds"),
            std::string::npos);
  EXPECT_EQ(acceptor.NumStates(), 0);
}

TEST(ProtobufSerializerTest, ToStringIsOneLineWithoutTrailingBlank) {
  const Token token = Parse<Token>(R"(cardinal { integer: "3" } name: "é")");
  fst::StdVectorFst acceptor;
  // Serialize() is not called, as ToString() reads only the message. The name comes first although
  // the input gives it second, since a parsed message does not keep the order of its input, and
  // the é must come out unescaped.
  EXPECT_EQ(ProtobufSerializer(token, &acceptor, 0).ToString(),
            "name: \"é\" cardinal { integer: \"3\" }");
}

}  // namespace
}  // namespace tts
}  // namespace zovoru
