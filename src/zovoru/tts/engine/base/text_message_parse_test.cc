#include "zovoru/tts/engine/base/text_message_parse.h"

#include <string>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "zovoru/kelvo/public/linguistic_utterance.pb.h"
#include "zovoru/tts/public/lexicon.pb.h"

namespace zovoru {
namespace tts {
namespace {

using ::testing::EndsWith;
using ::testing::StartsWith;

std::string Repeated(const std::string& piece, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += piece;
  return text;
}

// The account of a failure is short whatever the text: the first error and
// the count of the others, the first missing fields and the count of all.
TEST(TextMessageParseTest, AccountsStayShort) {
  const std::string header = "header: \"h\" ";
  const struct {
    std::string text;
    bool ok;
    std::string detail;  // exact when `exact`, else its start
    bool exact;
  } cases[] = {
      {header + "w { id: \"a\" c: \"\" }", true, "", true},
      {"", false, "missing required fields: header", true},
      {header + "w {}", false, "missing required fields: w[0].id, w[0].c",
       true},
      {header + Repeated("w{}", 100000), false,
       "missing required fields: w[0].id, w[0].c, w[1].id (200000 in all)",
       true},
      {header + "w { p {} }", false,
       "missing required fields: w[0].id, w[0].c, w[0].p[0].id (4 in all)",
       true},
      {header + "nothing: 1", false,
       "1:20: Message type \"zovoru.tts.LexiconProto\" has no field named "
       "\"nothing\".",
       true},
      {header + "w { id: \"" + std::string(100000, 'x') + "\" c: \"\" } }",
       false, "1:", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 60));
    LexiconProto proto;
    proto.set_legal_vowels("kept only on success");
    std::string detail = "unchanged";
    EXPECT_EQ(ParseTextMessage(c.text, &proto, &detail), c.ok);
    if (c.exact) {
      EXPECT_EQ(detail, c.detail);
    } else {
      EXPECT_THAT(detail, StartsWith(c.detail));
    }
    EXPECT_LE(detail.size(), kParseDetailBytes);
    if (!c.ok) {
      EXPECT_EQ(proto.ByteSizeLong(), 0u);
    }
  }
}

// An error that quotes a long token is cut.
TEST(TextMessageParseTest, CutsAnErrorThatQuotesALongToken) {
  LexiconProto proto;
  std::string detail;
  EXPECT_FALSE(ParseTextMessage(
      "header: \"h\" " + std::string(500, 'q') + ": 1", &proto, &detail));
  EXPECT_THAT(detail,
              StartsWith("1:513: Message type \"zovoru.tts.LexiconProto\" "
                         "has no field named \"qqq"));
  EXPECT_THAT(detail, EndsWith("q..."));
  EXPECT_LE(detail.size(), 100u);
}

// A recursive message nested in the text as deep as the parser allows
// parses; deeper is refused with its account, however deep the text goes,
// and never overflows the stack that parses, copies and frees it.
TEST(TextMessageParseTest, NestingPastTheLimitIsRefused) {
  const auto nested = [](int depth) {
    return "name: \"v\" " + Repeated("tmval { name: \"v\" ", depth) +
           Repeated("} ", depth);
  };
  const struct {
    int depth;
    bool ok;
  } cases[] = {
      {kMaxTextMessageNesting, true},
      {kMaxTextMessageNesting + 1, false},
      {1000000, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.depth);
    kelvo::ling_utt::Val value;
    std::string detail;
    EXPECT_EQ(ParseTextMessage(nested(c.depth), &value, &detail), c.ok);
    if (c.ok) {
      EXPECT_EQ(detail, "");
      continue;
    }
    EXPECT_THAT(detail, ::testing::HasSubstr("Message is too deep"));
    EXPECT_LE(detail.size(), kParseDetailBytes);
    EXPECT_EQ(value.ByteSizeLong(), 0u);
  }
}

TEST(TextMessageParseTest, ShortTextCutsAtCharacters) {
  EXPECT_EQ(ShortText("abc", 3), "abc");
  EXPECT_EQ(ShortText("abcdef", 5), "ab...");
  // "é" is two bytes: the cut does not split it.
  EXPECT_EQ(ShortText("a\xC3\xA9zzzz", 5), "a...");
  EXPECT_EQ(ShortText("ab\xC3\xA9zzzz", 7), "ab\xC3\xA9...");
}

}  // namespace
}  // namespace tts
}  // namespace zovoru
