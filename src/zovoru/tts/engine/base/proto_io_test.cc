/*
 * Compares the printing functions' output with exact strings, trailing spaces and line feeds
 * included, on small messages built by hand. AddToken supplies the tokens, while words are filled
 * field by field so that kept and dropped fields sit side by side. The expected strings rest on
 * the protobuf printer's spacing and field order as well as on the code under test. The last case
 * expects the process to die.
 */
#include "zovoru/tts/engine/base/proto_io.h"

#include "gtest/gtest.h"

namespace zovoru {
namespace tts {
namespace {

// Appends to the structure, so the order of calls is the token order, which decides what
// punctuation attaches to.
void AddToken(const std::string& name, Token::Type type,
              LinguisticStructure* structure) {
  Token* token = structure->add_tokens();
  token->set_name(name);
  token->set_type(type);
}

TEST(ProtoIoTest, PrintProtoToStringKeepsUtf8) {
  Say say;
  say.set_text("caf\xC3\xA9 \"x\"");
  EXPECT_EQ(PrintProtoToString(say, true, false),
            "text: \"caf\xC3\xA9 \\\"x\\\"\" ");
  // In multi-line mode the field ends with a line feed in place of the space.
  EXPECT_EQ(PrintProtoToString(say, false, false),
            "text: \"caf\xC3\xA9 \\\"x\\\"\"\n");
}

TEST(ProtoIoTest, EmptyScriptLines) {
  ScriptLine line;
  EXPECT_EQ(ScriptLineToText(line), "");
  // Both comment lines are written even when there is nothing to put between the quotes.
  EXPECT_EQ(ScriptLineTokenSummary(line), "# Tokens: \"\"\n# Words: \"\"\n");
  line.add_utterance();
  EXPECT_EQ(ScriptLineToText(line), "utterance {\n}\n");
}

TEST(ProtoIoTest, ScriptLineToTextKeepsIdentifyingFields) {
  ScriptLine line;
  line.set_original_text("Hi, you");
  line.add_property(ScriptLine::PLAYBACK_ONLY);
  line.add_property(ScriptLine::VUI_ONLY);
  Utterance* utterance = line.add_utterance();
  utterance->mutable_sentence()->add_say()->set_text("Hi, you");
  LinguisticStructure* structure = utterance->mutable_linguistic();
  AddToken("Hi", Token::WORD, structure);
  structure->mutable_tokens(0)->set_start_index(0);  // Dropped.
  Word* word = structure->add_words();
  // Zero is also the default value, so this shows that the parent link is kept by presence.
  word->mutable_links()->set_parent(0);
  word->mutable_links()->set_first_child(3);  // Dropped.
  word->set_id("hi");
  word->set_variant("2");
  word->set_variant_forced(true);
  word->mutable_prominence()->set_prominence_type(STANDARD);
  word->mutable_prominence()->set_prominence_level(ACCENT);
  word = structure->add_words();
  word->set_id("you");
  word->set_variant("3");  // Not forced: dropped.
  word->mutable_prominence()->set_prominence_level(STRONG);  // Undefined type.
  word->set_short_pause_status(Word::FORCE_SHORT_PAUSE);

  // The level is printed before the type although it was set after it: the printer follows the
  // schema's field order, not the order of the setters.
  EXPECT_EQ(ScriptLineToText(line),
            "original_text: \"Hi, you\"\n"
            "property: [PLAYBACK_ONLY, VUI_ONLY]\n"
            "utterance {\n"
            "  sentence {\n"
            "    say { text: \"Hi, you\" }\n"
            "  }\n"
            "  linguistic {\n"
            "    tokens { name: \"Hi\" type: WORD }\n"
            "    words { links { parent: 0 } id: \"hi\" variant: \"2\" "
            "variant_forced: true prominence { prominence_level: ACCENT "
            "prominence_type: STANDARD } }\n"
            "    words { id: \"you\" short_pause_status: FORCE_SHORT_PAUSE }\n"
            "  }\n"
            "}\n");

  ScriptLine single;
  single.add_property(ScriptLine::VUI_ONLY);
  EXPECT_EQ(ScriptLineToText(single), "property: [VUI_ONLY]\n");
}

TEST(ProtoIoTest, TokenSummaryAttachesPunctuationAndEscapes) {
  ScriptLine line;
  LinguisticStructure* first = line.add_utterance()->mutable_linguistic();
  AddToken(",", Token::PUNCT, first);  // Leading: a piece of its own.
  AddToken("Hello", Token::WORD, first);
  AddToken(",", Token::PUNCT, first);
  AddToken("", Token::WORD, first);  // Nameless: nothing.
  AddToken("say \"a\\b\"", Token::WORD, first);
  Word* word = first->add_words();
  word->set_id("read");
  word->set_variant("2");
  word->set_variant_forced(true);
  word = first->add_words();
  word->set_id("read");
  word->set_variant("2");
  first->add_words();    // No id: an empty piece.
  line.add_utterance();  // Without linguistic structure: nothing.
  LinguisticStructure* second = line.add_utterance()->mutable_linguistic();
  AddToken("c", Token::WORD, second);
  second->add_words()->set_id("c");

  // The leading comma stands alone and the later one joins "Hello". Each utterance is joined on
  // its own and appended directly, so "c" follows the escaped quote. On the words line, "read|2",
  // "read" and the empty piece join to "read|2 read ", whose last space comes from the empty
  // piece.
  EXPECT_EQ(ScriptLineTokenSummary(line),
            "# Tokens: \", Hello, say \\\"a\\\\b\\\"c\"\n"
            "# Words: \"read|2 read c\"\n");
}

TEST(ProtoIoDeathTest, LineFeedInTokenNameIsFatal) {
  ScriptLine line;
  AddToken("a\nb", Token::WORD, line.add_utterance()->mutable_linguistic());
  // The statement runs in a child process, so the test program itself lives on. The pattern quotes
  // the CHECK's source text, so renaming the variable token_name in the summary code breaks this
  // match.
  EXPECT_DEATH(ScriptLineTokenSummary(line), "Check failed: token_name.find");
}

}  // namespace
}  // namespace tts
}  // namespace zovoru
