/*
 * Checks the say and token conversions by feeding them small records written in text form and
 * comparing the printed result. Parse builds every such input and Text renders the outputs, so an
 * extra or a lost field shows up as a string difference. The table of the first test also gives
 * the token's earlier contents, which shows what a conversion replaces and what it leaves alone.
 * Presence checks are used where a printed form is not compared.
 */
#include "zovoru/kelvo2/arch/converters.h"

#include <string>

#include "google/protobuf/text_format.h"
#include "gtest/gtest.h"
#include "zovoru/kelvo/engine/common/core/stored_form_testutil.h"

namespace zovoru {
namespace kelvo {
namespace {

template <typename T>
T Parse(const std::string& text) {
  T message;
  google::protobuf::TextFormat::Parser parser;
  // A text that leaves out required fields still parses, so a case can name just the fields it is
  // about.
  parser.AllowPartialMessage(true);
  EXPECT_TRUE(parser.ParseFromString(text, &message)) << text;
  return message;
}

template <typename T>
std::string Text(const T& message) {
  std::string text;
  google::protobuf::TextFormat::Printer printer;
  // Single-line mode puts a space after each field, which is why the expected strings end in a
  // blank.
  printer.SetSingleLineMode(true);
  printer.PrintToString(message, &text);
  return text;
}

TEST(Kelvo2ConvertersTest, SayToToken) {
  struct Case {
    std::string say;
    std::string token_before;
    bool ok;
    std::string token_after;
  };
  // The two verbatim cases belong together: a flag present in the say element is copied even when
  // false, while an absent one leaves the token's earlier true in place.
  const Case cases[] = {
      // The first payload of the fixed order wins.
      {"cardinal { integer: \"3\" } money { currency: \"usd\" }", "", true,
       "cardinal { integer: \"3\" } "},
      // A record replaces the older one whole.
      {"cardinal { integer: \"3\" }",
       "type: SEMIOTIC_CLASS cardinal { integer: \"9\" preserve_order: true }",
       true, "type: SEMIOTIC_CLASS cardinal { integer: \"3\" } "},
      {"verbatim: \"x\" concise_emoji: false", "", true,
       "verbatim: \"x\" concise_emoji: false "},
      {"verbatim: \"x\"", "concise_emoji: true", true,
       "verbatim: \"x\" concise_emoji: true "},
      {"money { currency: \"USD\" amount { integer_part: \"5\" } }", "", true,
       "money { amount { integer_part: \"5\" } currency: \"usd\" } "},
      {"letters: \"abc\"", "", true, "letters: \"abc\" "},
      {"address { }", "name: \"n\"", false, "name: \"n\" "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.say);
    const tts::Say say = Parse<tts::Say>(c.say);
    Token token = Parse<Token>(c.token_before);
    testutil::LogCapture log;
    EXPECT_EQ(c.ok, ConvertSayToToken(say, &token));
    EXPECT_EQ(c.token_after, Text(token));
    if (!c.ok) {
      // Stops the test here if nothing was logged, since the next line reads the first text.
      ASSERT_EQ(1u, log.Texts().size());
      EXPECT_EQ("Unknown semiotic class in Say proto.", log.Texts()[0]);
    }
  }
  // The say element keeps its capitals.
  tts::Say say = Parse<tts::Say>("money { currency: \"USD\" }");
  Token token;
  ASSERT_TRUE(ConvertSayToToken(say, &token));
  EXPECT_EQ("USD", say.money().currency());
}

TEST(Kelvo2ConvertersTest, TokenToSayAndClassNames) {
  tts::Say say;
  EXPECT_FALSE(ConvertTokenToSay(Parse<Token>("concept: \"c\""), &say));
  // Zero bytes means that no field was set, not even to its default value; the same object is then
  // reused below.
  EXPECT_EQ(0u, say.ByteSizeLong());
  EXPECT_TRUE(ConvertTokenToSay(
      Parse<Token>("money { currency: \"USD\" } concise_emoji: true"), &say));
  EXPECT_EQ("money { currency: \"USD\" } ", Text(say));

  // Payloads outrank the type: a digit wins over a connector, and a connector over EXL. Cardinal
  // wins over electronic although it is written second.
  const std::pair<const char*, const char*> names[] = {
      {"letters: \"a\"", "lseq"},
      {"type: PUNCT", "unknown"},
      {"", "word"},
      {"digit: \"1\" connector { }", "digit"},
      {"connector { } type: EXL", "connector"},
      {"type: EXL", "exl"},
      {"type: HOMOGRAPH", "homograph"},
      {"electronic { } cardinal { }", "cardinal"},
  };
  for (const auto& name : names) {
    EXPECT_EQ(name.second, TokenClassName(Parse<Token>(name.first)))
        << name.first;
  }
}

TEST(Kelvo2ConvertersTest, ClearStylesKeepsMoney) {
  tts::Say say = Parse<tts::Say>(
      "date { style: 3 } money { currency: \"x\" style: 2 } time { style: 1 }");
  ClearStyles(&say);
  // Tests presence, since a style merely set to 0 would not count as cleared.
  EXPECT_FALSE(say.date().has_style());
  EXPECT_FALSE(say.time().has_style());
  EXPECT_EQ(2, say.money().style());
}

}  // namespace
}  // namespace kelvo
}  // namespace zovoru
