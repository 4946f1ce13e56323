// The sentence walk of tokenize-and-classify over markup, with a small
// in-memory lexicon behind the lexicon adapter.
#include <google/protobuf/text_format.h>

#include <memory>
#include <string>

#include "gtest/gtest.h"
#include "zovoru/tts/engine/phonology/base/phonology.h"
#include "zovoru/tts/engine/phonology/base/phonology_testutil.h"
#include "zovoru/tts/engine/phonology/lexicon/flexible_lexicon.h"
#include "zovoru/tts/engine/textnorm/base/grm_archive_testutil.h"
#include "zovoru/tts/engine/textnorm/base/tokenize_and_classify_grm.h"
#include "zovoru/tts/engine/textnorm/utils/lexicon_word_lookup.h"
#include "zovoru/tts/engine/textnorm/utils/proto_text.h"

namespace zovoru {
namespace tts {
namespace {

using grm_archive_testing::AnyOf;
using grm_archive_testing::Closure;
using grm_archive_testing::Concat;
using grm_archive_testing::Cross;
using grm_archive_testing::Fst;
using grm_archive_testing::GrammarArchive;
using grm_archive_testing::Union;

// Words of lower-case letters separated by single blanks, "<pre></pre>"
// allowed at either end.
Fst Tokenizer() {
  // Each word needs at least one letter, and its wrapper exists on the output side alone: "ab cd"
  // is read as tokens { name: "ab" } tokens { name: "cd" }. Digits, capitals and punctuation have
  // no path, so text outside this alphabet fails to tokenize.
  const Fst word = Concat({Cross("", "tokens { name: \""),
                           Closure(AnyOf("abcdefghijklmnopqrstuvwxyz"),
                                   /*plus=*/true),
                           Cross("", "\" }")});
  // TokenizePiece puts the marker before a text that is not in the first say and after one that is
  // not in the last. The empty branch covers the other cases, so the same rule reads a lone say
  // and one among several.
  const Fst marker = Union({Cross("<pre></pre>", ""), Cross("", "")});
  return Concat(
      {marker, word, Closure(Concat({Cross(" ", " "), word})), marker});
}

class TokenizeAndClassifyApplyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GrammarArchive archive;
    // The name must be the rule that Setup requires. With default TextnormParams no rule is
    // listed, and Setup then enters this one for all three textnorm levels.
    archive.Add("TOKENIZE_AND_CLASSIFY", Tokenizer());
    ASSERT_TRUE(archive.LoadInto(&grammar_));
    Init(testing_util::TinyDefinitions());
  }

  // Builds the objects in the order of their dependencies and hands the tokenizer raw pointers to
  // them last. A test may call it again with other definitions: the phonology and lexicon are then
  // replaced, so Setup has to run again, and words added by the test itself are gone while the
  // three below return.
  void Init(const PhonologyDefinitions& definitions) {
    phonology_ = std::make_unique<Phonology>();
    ASSERT_TRUE(phonology_->Init(definitions));
    lexicon_ = std::make_unique<FlexibleLexicon>();
    // Must come before the first AddWord, which builds its LexicalWord from the lexicon's shared
    // vowels.
    lexicon_->SetLegalVowels(phonology_->legal_vowels());
    AddWord(R"(id: "dog_n" c: "" p { id: "en.1" v: "d a1 t" }
               s { id: "en.0" v: "dog" })");
    // Two words of one spelling, stressed on different syllables.
    AddWord(R"(id: "tade_1" c: "" p { id: "en.1" v: "t a1 . d e0" }
               s { id: "en.0" v: "tade" })");
    // The digit after a vowel is its stress and " . " parts the syllables, so here syllable 0 has
    // stress 0 and syllable 1 has stress 1; "tade_1" is the reverse.
    AddWord(R"(id: "tade_2" c: "" p { id: "en.1" v: "t a0 . d e1" }
               s { id: "en.0" v: "tade" })");
    lookup_ = std::make_unique<LexiconWordLookup>(lexicon_.get());
    ASSERT_TRUE(tokenizer_.Setup(TextnormParams(), phonology_.get(), &locale_,
                                 lookup_.get(), nullptr, &grammar_));
  }

  void AddWord(const std::string& text) {
    LexicalWord word(lexicon_->shared_legal_vowels());
    ASSERT_TRUE(word.FromString(text)) << text;
    lexicon_->AddWord(word);
  }

  static Utterance Markup(const std::string& sentence) {
    Utterance utterance;
    // EXPECT rather than ASSERT, because gtest's fatal assertions return without a value and this
    // helper returns one. The text is parsed into the sentence, so its top-level fields are "say"
    // and "entry".
    EXPECT_TRUE(google::protobuf::TextFormat::ParseFromString(
        sentence, utterance.mutable_sentence()))
        << sentence;
    return utterance;
  }

  // Runs Apply, returning its result and the error output.
  bool Apply(Utterance* utterance, std::string* log, bool diagnostics = false) {
    ::testing::internal::CaptureStderr();
    // Nothing may return between the capture and its release below, or stderr would stay
    // redirected for the tests that follow.
    const bool ok = tokenizer_.Apply(utterance, diagnostics);
    *log = ::testing::internal::GetCapturedStderr();
    return ok;
  }

  // Tokens without their links, one line each.
  static std::string Tokens(const Utterance& utterance) {
    std::string text;
    // Taken by value, so that dropping the links leaves the caller's utterance intact for later
    // checks of the parents.
    for (Token token : utterance.linguistic().tokens()) {
      token.clear_links();
      text += SingleLineText(token) + "\n";
    }
    return text;
  }

  // Members are destroyed in reverse order, so the tokenizer, declared last, goes before the
  // grammar, phonology, lookup and locale whose addresses it was given.
  GrmManager grammar_;
  std::unique_ptr<Phonology> phonology_;
  std::unique_ptr<FlexibleLexicon> lexicon_;
  std::unique_ptr<LexiconWordLookup> lookup_;
  LanguageLocale locale_ = LocaleForLanguageCode("en");
  TokenizeAndClassifyGrm tokenizer_;
};

// The text of what AddPhraseBreakToken appends. The name is set to an empty string, not left
// unset, and therefore is printed.
const char kBreak[] = "name: \"\" type: PUNCT phrase_break: true\n";

TEST_F(TokenizeAndClassifyApplyTest, LexiconAdapter) {
  EXPECT_EQ(lookup_->GetWordIdsFromSpelling("tade"),
            (std::vector<std::string>{"tade_1", "tade_2"}));
  EXPECT_TRUE(lookup_->GetWordIdsFromSpelling("cat").empty());
  EXPECT_TRUE(lookup_->HasSpelling("dog"));
  std::string spelling;
  // Looks up by word id, not by spelling; markup words without a token name take their name and
  // spelling from this result.
  EXPECT_TRUE(lookup_->GetWord("dog_n", &spelling));
  EXPECT_EQ(spelling, "dog");
  EXPECT_FALSE(lookup_->GetWord("cat", &spelling));
  EXPECT_TRUE(lookup_->HasPronunciation("dog_n", "en.1"));
  EXPECT_FALSE(lookup_->HasPronunciation("dog_n", "en.2"));
  EXPECT_FALSE(lookup_->HasPronunciation("cat", "en.1"));
  // An adapter over no lexicon answers that it knows nothing, so callers need no check of their
  // own.
  LexiconWordLookup none(nullptr);
  EXPECT_FALSE(none.HasSpelling("dog"));
  EXPECT_FALSE(none.GetWord("dog_n", &spelling));
}

TEST_F(TokenizeAndClassifyApplyTest, MarkupWords) {
  // Both refusals share this wording: an unknown id with "_" in `words`, and an unknown id of
  // either form in `word_sequence`, where unknown words are not allowed. Hence "cat" passes as EXL
  // in the first form and fails in the second.
  const char kAbort[] =
      " (specified via markup) not in lexicon and contains '_'. Aborting "
      "synthesis.";
  const struct {
    std::string say;
    bool ok;
    // After an error this holds what was appended before the failure. An unknown id is refused
    // before its token exists, but a wrong variant is found after the token is filled in, so "dog"
    // remains, without a variant.
    std::string tokens;  // between the phrase breaks (no end break on error)
    std::string message;
  } cases[] = {
      {"words: \"dog_n\"", true,
       "name: \"dog\" type: WORD wordid: \"dog_n\" spelling: \"dog\" skip: "
       "true\n",
       ""},
      {"words: \"cat\"", true, "name: \"cat\" type: EXL spelling: \"cat\"\n",
       ""},
      {"words: \"big_cat\"", false, "",
       "Word id big_cat" + std::string(kAbort)},
      {"word_sequence { id: \"cat\" }", false, "",
       "Word id cat" + std::string(kAbort)},
      {"word_sequence { id: \"own_w\" }", true,
       "name: \"own\" type: WORD wordid: \"own_w\" spelling: \"own\" skip: "
       "true\n",
       ""},
      {"word_sequence { id: \"dog_n\" token_name: \"DoG\" variant: \"en.1\" }",
       true,
       "name: \"DoG\" type: WORD wordid: \"dog_n\" variant: \"en.1\" "
       "spelling: \"dog\" skip: true\n",
       ""},
      {"word_sequence { id: \"dog_n\" variant: \"en.9\" }", false,
       "name: \"dog\" type: WORD wordid: \"dog_n\" spelling: \"dog\" skip: "
       "true\n",
       "Variant en.9 of word dog_n (from markup) not in lexicon"},
      {"words: \"dog_n  sil\"", true,
       "name: \"dog\" type: WORD wordid: \"dog_n\" spelling: \"dog\" skip: "
       "true\n" +
           std::string(kBreak),
       ""},
  };
  for (const auto& c : cases) {
    // "own_w" is missing from the lexicon and is found through the sentence's own entry, the
    // fallback when the lexicon does not know an id.
    Utterance utterance =
        Markup("say { " + c.say +
               " } entry { id: \"own_w\" c: \"\" s { id: \"en.0\" v: \"own\" } "
               "p { id: \"en.1\" v: \"d a1 t\" } }");
    std::string log;
    EXPECT_EQ(Apply(&utterance, &log), c.ok) << c.say << log;
    EXPECT_EQ(Tokens(utterance),
              std::string(kBreak) + c.tokens + (c.ok ? kBreak : ""))
        << c.say;
    if (c.message.empty()) {
      EXPECT_EQ(log.find("ERROR"), std::string::npos) << c.say << log;
    } else {
      EXPECT_NE(log.find(c.message), std::string::npos) << c.say << log;
    }
  }
}

TEST_F(TokenizeAndClassifyApplyTest, SaysBecomeTokensWithTheirParents) {
  // Without says the loop does not run, and the opening and closing breaks stand side by side.
  Utterance empty = Markup("");
  std::string log;
  ASSERT_TRUE(Apply(&empty, &log));
  EXPECT_EQ(Tokens(empty), std::string(kBreak) + kBreak);

  // The first say has both text and an address; text is tested first, so the address is not read.
  // The last has an empty text, which succeeds without yielding a token.
  Utterance utterance = Markup(R"(
      say { text: "ab cd" address { } }
      say { pause: 0.5 }
      say { cardinal { integer: "12" } morphosyntactic_features: "gen" }
      say { text: "" })");
  ASSERT_TRUE(Apply(&utterance, &log, /*diagnostics=*/true)) << log;
  const auto& tokens = utterance.linguistic().tokens();
  // One opening break, two words, one pause, one cardinal, none for the empty text, and one
  // closing break: 1 + 2 + 1 + 1 + 0 + 1 = 6.
  ASSERT_EQ(tokens.size(), 6);
  EXPECT_EQ(tokens[1].name(), "ab");
  EXPECT_EQ(tokens[2].name(), "cd");
  EXPECT_EQ(tokens[3].wordid(), "sil");
  EXPECT_FLOAT_EQ(tokens[3].pause_duration(), 0.5f);
  // The empty last say still sends the whole token list through AssignTokenTypes; the pause and
  // the cardinal keep their types because these are already set.
  EXPECT_EQ(tokens[3].type(), Token::PUNCT);
  EXPECT_FALSE(tokens[3].has_name());
  EXPECT_EQ(tokens[4].type(), Token::SEMIOTIC_CLASS);
  EXPECT_EQ(tokens[4].cardinal().integer(), "12");
  EXPECT_EQ(tokens[4].cardinal().morphosyntactic_features(), "gen");
  // The index of the say that made the token, -1 for the breaks, which Apply adds outside any say.
  // Index 0 is a real parent, so presence is checked apart from the value.
  const int parents[] = {-1, 0, 0, 1, 2, -1};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(tokens[i].links().has_parent(), parents[i] >= 0) << i;
    if (parents[i] >= 0) {
      EXPECT_EQ(tokens[i].links().parent(), parents[i]);
    }
  }
  std::string notes;
  notes = SingleLineText(utterance.diagnostics().textnorm());
  EXPECT_NE(notes.find("Adding pause [ pause_duration=0.5 ]"),
            std::string::npos)
      << notes;

  // A failing second say keeps the first one's tokens, without an end.
  Utterance failing =
      Markup(R"(say { text: "ab" } say { } say { text: "cd" })");
  EXPECT_FALSE(Apply(&failing, &log));
  EXPECT_NE(log.find("Unknown semiotic class in Say proto."), std::string::npos)
      << log;
  // The break, "ab", and the semiotic token that was appended before its conversion failed.
  // Parents are set at the end of ProcessSay, which that say does not reach, and the third say is
  // not started.
  ASSERT_EQ(failing.linguistic().tokens_size(), 3);
  EXPECT_EQ(failing.linguistic().tokens(1).name(), "ab");
  EXPECT_FALSE(failing.linguistic().tokens(2).links().has_parent());
}

TEST_F(TokenizeAndClassifyApplyTest, StressMarkedUnknownWords) {
  PhonologyDefinitions definitions = testing_util::TinyDefinitions();
  definitions.set_spelling_stress_mark("+");
  definitions.set_spelling_secondary_stress_mark("`");
  // One syllable per vowel letter: "нау+ка" has three, "пое+зд" two.
  definitions.set_vowel_letters("a e i o u а е ё и о у ы э ю я");
  // Has to precede the AddWord calls below, since it replaces the lexicon.
  Init(definitions);
  // Two vowel letters in the spelling but one syllable in the pronunciation: a mark on the first
  // letter gives index 0, which matches, while one on the second gives index 1, beyond the single
  // syllable.
  AddWord(R"(id: "tadi_1" c: "" p { id: "en.1" v: "t a1 d" }
             s { id: "en.0" v: "tadi" })");
  // The first of two words stressed on its first syllable, the second on
  // the "у" of "наука".
  AddWord(R"(id: "nauka_0" c: "" p { id: "en.1" v: "n a1 . e0 . t a0" }
             s { id: "en.0" v: "наука" })");
  // "нау+ка" marks the second vowel letter, index 1. "nauka_0" has stress 0 there and is passed
  // over; this word has stress 1 and is taken.
  AddWord(R"(id: "nauka_1" c: "" p { id: "en.1" v: "n a0 . e1 . t a0" }
             s { id: "en.0" v: "наука" })");
  AddWord(R"(id: "poezd" c: "" p { id: "en.1" v: "t a0 . e1 s" }
             s { id: "en.0" v: "поезд" })");
  const struct {
    std::string spelling;
    std::string wordid;  // empty: the token stays EXL
    // Set for a marked word that no lexicon word matches; a resolved word and an unmarked one
    // leave the field unset.
    bool with_stress;    // spelling_with_stress holds the spelling
  } cases[] = {
      {"tade+", "tade_2", false},
      {"ta+de", "tade_1", false},
      {"ta`de+", "tade_2", false},  // the secondary mark is no syllable
      {"нау+ка", "nauka_1", false},
      {"пое+зд", "poezd", false},
      {"ta+di", "tadi_1", false},
      // "tadi" has one syllable: the mark on the second never matches.
      {"tadi+", "", true},
      {"tata+", "", true},  // no word of the unmarked spelling
      {"+tade", "", true},  // a mark before every vowel letter
      {"tad", "", false},   // no mark
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.spelling);
    // Spellings given as `words` do not go through the grammar, so marks and Cyrillic letters need
    // no path in Tokenizer. They are no word ids and have no "_", so they start as EXL, the type
    // the stress search works on.
    Utterance utterance = Markup("say { words: \"" + c.spelling + "\" }");
    std::string log;
    ASSERT_TRUE(Apply(&utterance, &log)) << log;
    ASSERT_EQ(utterance.linguistic().tokens_size(), 3);
    const Token& token = utterance.linguistic().tokens(1);
    EXPECT_EQ(token.spelling(), c.spelling);  // marks stay in the spelling
    EXPECT_EQ(token.type(), c.wordid.empty() ? Token::EXL : Token::WORD);
    EXPECT_EQ(token.wordid(), c.wordid);
    EXPECT_EQ(token.has_spelling_with_stress(), c.with_stress);
    if (c.with_stress) {
      EXPECT_EQ(token.spelling_with_stress(), c.spelling);
    }
  }

  // A present but empty mark would be found in every spelling: no word is
  // sent through the stress search.
  definitions.set_spelling_stress_mark("");
  // The mark still counts as present, so Apply calls ResolveStressMarkedWords, which returns at
  // its check for an empty primary mark.
  Init(definitions);
  // "tade" is a spelling, not an id (those are "tade_1" and "tade_2"), so it stays EXL here
  // although the lexicon can spell it.
  Utterance unmarked = Markup(R"(say { words: "tade tadi" })");
  std::string log;
  ASSERT_TRUE(Apply(&unmarked, &log)) << log;
  for (const Token& token : unmarked.linguistic().tokens()) {
    EXPECT_FALSE(token.has_spelling_with_stress()) << SingleLineText(token);
    EXPECT_NE(token.type(), Token::WORD);
  }
}

}  // namespace
}  // namespace tts
}  // namespace zovoru
