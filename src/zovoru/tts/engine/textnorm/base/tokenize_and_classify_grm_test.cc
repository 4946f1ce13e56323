#include "zovoru/tts/engine/textnorm/base/tokenize_and_classify_grm.h"

#include <google/protobuf/text_format.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/fuzz_seed_testutil.h"
#include "gtest/gtest.h"
#include "zovoru/tts/engine/textnorm/base/grm_archive_testutil.h"
#include "zovoru/tts/engine/textnorm/utils/proto_text.h"
#include "zovoru/tts/engine/textnorm/utils/silent_characters.h"
#include "zovoru/tts/engine/textnorm/utils/textnorm_testutil.h"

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
using textnorm_testing::SpellingWordLookup;

const char kLetters[] = "abcdefghijklmnopqrstuvwxyz";

// One token: a word of lower-case letters or a number, its text read after
// its "tokens {".
Fst WordOrNumber() {
  const Fst word =
      Concat({Cross("", "tokens { name: \""),
              Closure(AnyOf(kLetters), /*plus=*/true), Cross("", "\" }")});
  const Fst number = Concat({Cross("", "tokens { cardinal { integer: \""),
                             Closure(AnyOf("0123456789"), /*plus=*/true),
                             Cross("", "\" } }")});
  return Union({word, number});
}

// "<pre></pre>" or nothing, allowed at either end of a text.
Fst Marker() { return Union({Cross("<pre></pre>", ""), Cross("", "")}); }

// Tokens separated by single blanks, with the marker allowed at either end.
Fst Tokenizer() {
  const Fst token = WordOrNumber();
  const Fst marker = Marker();
  return Concat(
      {marker, token, Closure(Concat({Cross(" ", " "), token})), marker});
}

// The same tokens with any number of blanks before, between and after
// them.
Fst SpacedTokenizer() {
  const Fst token = WordOrNumber();
  const Fst blanks = Closure(Cross(" ", ""));
  const Fst some_blanks = Closure(Cross(" ", ""), /*plus=*/true);
  const Fst marker = Marker();
  return Concat(
      {marker, blanks,
       Union({Cross("", ""),
              Concat({token, Closure(Concat({some_blanks, token}))})}),
       blanks, marker});
}

// Words of lower-case letters and of the characters below, one of them
// beyond U+FFFF, separated by blanks: a voice whose rules read such a
// character, and read the star.
const char* const kWideLetters[] = {
    "\xF0\xA0\xAE\xB7",                  // U+20BB7, a CJK Extension B ideograph
    "\xE9\x87\x8E",     "\xE5\xAE\xB6",  // two ideographs below U+FFFF
    "\xF0\x9D\x90\x9A",                  // U+1D41A, a mathematical bold small a
    "\xE2\x98\x85",                      // U+2605, a black star
    "\xC2\xB1",                          // U+00B1, the plus-minus sign
};
Fst WideTokenizer() {
  std::vector<Fst> letters = {AnyOf(kLetters)};
  for (const char* letter : kWideLetters)
    letters.push_back(Cross(letter, letter));
  const Fst word =
      Concat({Cross("", "tokens { name: \""),
              Closure(Union(letters), /*plus=*/true), Cross("", "\" }")});
  const Fst some_blanks = Closure(Cross(" ", ""), /*plus=*/true);
  return Concat({Marker(),
                 Union({Cross("", ""),
                        Concat({word, Closure(Concat({some_blanks, word}))})}),
                 Marker()});
}

TextnormParams Params(const std::string& text) {
  TextnormParams params;
  EXPECT_TRUE(google::protobuf::TextFormat::ParseFromString(text, &params));
  return params;
}

class TokenizeAndClassifyGrmTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GrammarArchive archive;
    archive.Add("TOKENIZE_AND_CLASSIFY", Tokenizer());
    archive.Add("BASIC", Tokenizer());
    archive.Add("SPACED", SpacedTokenizer());
    archive.Add("WIDE", WideTokenizer());
    archive.Add("UPPER", Closure(Union({AnyOf(kLetters), Cross("A", "a")})));
    ASSERT_TRUE(archive.LoadInto(&grammar_));
  }

  bool SetUpTokenizer(TokenizeAndClassifyGrm* tokenizer,
                      const std::string& params) {
    return tokenizer->Setup(Params(params), nullptr, &locale_, &lexicon_,
                            nullptr, &grammar_);
  }

  std::string Log(const std::function<void()>& body) {
    ::testing::internal::CaptureStderr();
    body();
    return ::testing::internal::GetCapturedStderr();
  }

  GrmManager grammar_;
  SpellingWordLookup lexicon_{std::map<std::string, std::vector<std::string>>{
      {"ab", {"ab_word"}}, {"cd", {"cd_1", "cd_2"}}}};
  LanguageLocale locale_ = LocaleForLanguageCode("en");
};

TEST_F(TokenizeAndClassifyGrmTest, RuleTables) {
  TokenizeAndClassifyGrm plain;
  ASSERT_TRUE(SetUpTokenizer(&plain, ""));
  for (int level = 0; level < 3; ++level) {
    ASSERT_EQ(plain.rules(level).size(), 1u);
    EXPECT_EQ(plain.rules(level)[0].name, "TOKENIZE_AND_CLASSIFY");
    EXPECT_EQ(plain.rules(level)[0].lookahead_mode, GrmCore::kLookAheadNone);
  }
  std::string marker;
  ASSERT_TRUE(GrmCore::FstToString(plain.context_marker(), &marker));
  EXPECT_EQ(marker, "<pre></pre>");
  EXPECT_EQ(plain.context_marker().NumStates(), 12);

  TokenizeAndClassifyGrm configured;
  ASSERT_TRUE(SetUpTokenizer(&configured, R"(
      tokenization_rule { name: "UPPER" }
      tokenization_rule { name: "BASIC" textnorm_level: TEXTNORM_BASIC
                          textnorm_level: TEXTNORM_BASIC })"));
  EXPECT_EQ(configured.rules(0).size(), 2u);
  EXPECT_EQ(configured.rules(0)[1].name, "BASIC");
  EXPECT_EQ(configured.rules(2).size(), 1u);
  EXPECT_EQ(configured.rules(2)[0].name, "UPPER");

  TokenizeAndClassifyGrm missing;
  EXPECT_NE(Log([&] {
              EXPECT_FALSE(SetUpTokenizer(&missing, R"(
                tokenization_rule { name: "NONE" })"));
            }).find("Grammar doesn't contain required rule NONE"),
            std::string::npos);
  GrmManager without_required;
  GrammarArchive archive;
  archive.Add("BASIC", Tokenizer());
  ASSERT_TRUE(archive.LoadInto(&without_required));
  TokenizeAndClassifyGrm lacking;
  EXPECT_NE(Log([&] {
              EXPECT_FALSE(lacking.Setup(
                  Params(R"(tokenization_rule { name: "BASIC" })"), nullptr,
                  &locale_, &lexicon_, nullptr, &without_required));
            }).find("Grammar must contain FST \"TOKENIZE_AND_CLASSIFY\""),
            std::string::npos);
}

TEST_F(TokenizeAndClassifyGrmTest,
       LookAheadRulesAreUsedWithoutChangingTheGrammar) {
  const char kType[] =
      "compact_low_order_label_densifying_1124_shrunk_array_ilabel_lookahead";
  std::unique_ptr<fst::Fst<fst::StdArc>> look_ahead(
      fst::Convert(Tokenizer(), kType));
  ASSERT_NE(look_ahead, nullptr);
  GrammarArchive archive;
  archive.AddFst("TOKENIZE_AND_CLASSIFY", *look_ahead);
  GrmManager grammar;
  ASSERT_TRUE(archive.LoadInto(&grammar));
  grammar.ExpandLookAheadFsts();  // as the archive resource does
  const fst::Fst<fst::StdArc>* stored = grammar.GetFst("TOKENIZE_AND_CLASSIFY");

  // Two tokenizers over one grammar: neither replaces the shared FST.
  TokenizeAndClassifyGrm first, second;
  ASSERT_TRUE(first.Setup(TextnormParams(), nullptr, &locale_, &lexicon_,
                          nullptr, &grammar));
  ASSERT_TRUE(second.Setup(TextnormParams(), nullptr, &locale_, &lexicon_,
                           nullptr, &grammar));
  EXPECT_EQ(grammar.GetFst("TOKENIZE_AND_CLASSIFY"), stored);
  EXPECT_EQ(second.rules(2)[0].lookahead_mode, GrmCore::kLookAheadRequired);
  Utterance utterance;
  ASSERT_TRUE(second.Tokenize("ab 12", 2, true, true, &utterance, nullptr));
  ASSERT_EQ(utterance.linguistic().tokens_size(), 2);
  EXPECT_EQ(utterance.linguistic().tokens(1).cardinal().integer(), "12");
}

TEST_F(TokenizeAndClassifyGrmTest, TokenizesTextIntoTokens) {
  TokenizeAndClassifyGrm tokenizer;
  ASSERT_TRUE(SetUpTokenizer(&tokenizer, R"(
      tokenization_rule { name: "BASIC" textnorm_level: TEXTNORM_BASIC })"));
  const struct {
    bool first, last;
  } neighbours[] = {{true, true}, {false, true}, {true, false}, {false, false}};
  for (const auto& n : neighbours) {
    Utterance utterance;
    ASSERT_TRUE(tokenizer.Tokenize("ab 12 cd", 0, n.first, n.last, &utterance,
                                   nullptr));
    const auto& tokens = utterance.linguistic().tokens();
    ASSERT_EQ(tokens.size(), 3);
    EXPECT_EQ(
        SingleLineText(tokens[0]),
        "links { own_index: 0 } start_index: 0 end_index: 1 name: \"ab\"");
    EXPECT_EQ(SingleLineText(tokens[1]),
              "links { own_index: 1 } start_index: 3 end_index: 4 name: \"12\" "
              "type: SEMIOTIC_CLASS cardinal { integer: \"12\" }");
    EXPECT_EQ(tokens[2].start_index(), 6u);
    EXPECT_EQ(tokens[2].end_index(), 7u);
  }
}

// Long texts are cut into pieces after blanks, after sentence ends where
// they can be, and runs without blanks into groups of digits or symbols.
TEST(TokenizeAndClassifyGrmPiecesTest, PiecesCoverTheTextInBoundedParts) {
  std::string prose;
  for (int i = 0; i < 40; ++i) prose += "The cat sat on the mat. ";
  const std::string digits(5000, '7');
  const std::string symbols(10000, '<');
  std::string tags;
  for (int i = 0; i < 300; ++i) tags += "<b>";
  tags += "x";
  for (int i = 0; i < 300; ++i) tags += "</b>";
  const struct {
    const char* name;
    std::string text;
    size_t max_piece;  // the most bytes of a piece
    size_t min_piece;  // the fewest bytes of a piece but the first and last
  } kCases[] = {
      {"short", "a b c", 5, 5},
      {"prose", prose, 512, 24 * 5},
      {"prose, small pieces", prose, 50, 24},
      {"digits", digits, TokenizeAndClassifyGrm::kMaxRunBytes, 16},
      // The last group keeps the blank after it.
      {"digits after words", "number " + digits + " ok",
       TokenizeAndClassifyGrm::kMaxRunBytes + 1, 2},
      {"symbols", symbols, TokenizeAndClassifyGrm::kMaxRunBytes, 16},
      {"tags", tags, TokenizeAndClassifyGrm::kMaxRunBytes, 16},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const size_t limit =
        std::string(c.name) == "prose, small pieces" ? 50 : 512;
    const auto pieces = TokenizeAndClassifyGrm::TextPieces(c.text, limit);
    ASSERT_FALSE(pieces.empty());
    size_t at = 0;
    for (size_t i = 0; i < pieces.size(); ++i) {
      EXPECT_EQ(pieces[i].first, at);
      const size_t length = pieces[i].second - pieces[i].first;
      EXPECT_LE(length, c.max_piece) << i;
      if (i > 0 && i + 1 < pieces.size()) {
        EXPECT_GE(length, c.min_piece) << i;
      }
      at = pieces[i].second;
    }
    EXPECT_EQ(at, c.text.size());
  }
  // Prose is cut where a sentence ends, the first sentence on its own.
  const auto pieces = TokenizeAndClassifyGrm::TextPieces(prose, 100);
  ASSERT_GT(pieces.size(), 2u);
  EXPECT_EQ(pieces[0].second, 24u);
  for (const auto& piece : pieces) {
    EXPECT_EQ(
        prose.substr(piece.first, piece.second - piece.first).substr(0, 8),
        "The cat ");
  }
}

// The text without the characters that say nothing.
std::string WithoutSilentCharacters(const std::string& text) {
  return SilentCharacters(text).kept();
}

// A run of blanks is one blank, however long and whatever its blanks: no
// piece is longer than the limit, the words around it stay whole, and the
// text is cut as it is with one blank, in one step for the run.
TEST(TokenizeAndClassifyGrmPiecesTest, LongRunsOfBlanksAreOneBlank) {
  const std::string nbsp_run = [] {
    std::string run;
    for (int i = 0; i < 2000; ++i) run += "\xC2\xA0";
    return run;
  }();
  const std::string texts[] = {
      "Hello" + std::string(600, ' ') + "world.",
      "Hello" + std::string(3000, '\t') + "world.",
      "Hello" + std::string(10000, ' ') + "world.",
      "Hello" + nbsp_run + "world.",
      std::string(5000, '\n') + "Hello world." + std::string(5000, ' '),
      std::string(100, '7') + std::string(4000, ' ') + "ok",
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text.size());
    const std::string kept = WithoutSilentCharacters(text);
    const auto pieces = TokenizeAndClassifyGrm::TextPieces(text, 512);
    std::string words;
    size_t at = 0;
    for (const auto& piece : pieces) {
      EXPECT_EQ(piece.first, at);
      at = piece.second;
      const std::string part = WithoutSilentCharacters(
          text.substr(piece.first, piece.second - piece.first));
      EXPECT_LE(part.size(), 512u);
      words += part;
    }
    EXPECT_EQ(at, text.size());
    EXPECT_EQ(words, kept);
  }
  EXPECT_EQ(WithoutSilentCharacters(texts[2]), "Hello world.");
  EXPECT_EQ(TokenizeAndClassifyGrm::TextPieces(texts[2], 512).size(), 1u);
}

// Every blank and separator character, alone or in runs of mixed kinds,
// at 10 and at 60,000 characters, is one blank: the text kept is that of
// one blank and it is cut as that is, so that the work on the text does
// not grow with the run.
TEST(TokenizeAndClassifyGrmPiecesTest, RunsOfEveryBlankKindAreOneBlank) {
  const std::string kBlanks[] = {
      " ",
      "\t",
      "\n",
      "\r\n",
      "\v",
      "\f",
      "\x1C",
      "\x1D",
      "\x1E",
      "\x1F",
      "\xC2\x85",      // next line
      "\xC2\xA0",      // no-break space
      "\xE2\x80\x83",  // em space
      "\xE2\x80\xA8",  // line separator
      "\xE3\x80\x80",  // ideographic space
      "\xE2\x80\x8B",  // zero-width space
      " \t\v\f\xC2\xA0\n",
      " \xF0\x9F\x98\x80",  // with an emoji, which says nothing
  };
  const SpokenSymbols listed = SpokenSymbolsOf("\xC2\xB0");
  for (const SpokenSymbols* spoken :
       {static_cast<const SpokenSymbols*>(nullptr), &listed}) {
    for (const std::string& blank : kBlanks) {
      for (const size_t length : {10, 60000}) {
        std::string run;
        while (run.size() < length) run += blank;
        const std::string text = "Hello" + run + "world.";
        SCOPED_TRACE(testing::Message() << "run of " << run.size()
                                        << " bytes of \"" << blank << "\"");
        EXPECT_EQ(SilentCharacters(text, spoken).kept(), "Hello world.");
        const auto pieces =
            TokenizeAndClassifyGrm::TextPieces(text, 512, spoken);
        ASSERT_EQ(pieces.size(), 1u);
        EXPECT_EQ(pieces[0].second, text.size());
        EXPECT_FALSE(TokenizeAndClassifyGrm::ReadsInPieces(
            SilentCharacters(text, spoken).kept(), 512));
        // The rewrite rule's pieces, which count every byte: those of the
        // run are of whole blanks (which the rule is not run on), at most
        // 512 bytes or so each, and only the two of the words hold more.
        if (blank == kBlanks[std::size(kBlanks) - 1]) continue;
        const auto byte_pieces = TokenizeAndClassifyGrm::BytePieces(text, 512);
        EXPECT_LE(byte_pieces.size(), run.size() / 500 + 3);
        size_t with_more = 0;
        for (const auto& piece : byte_pieces) {
          size_t at = piece.first;
          for (size_t blank_bytes = 0;
               at < piece.second &&
               (blank_bytes = BlankBytesAt(text, at)) > 0;) {
            at += blank_bytes;
          }
          EXPECT_LE(at, piece.second);
          if (at < piece.second) ++with_more;
        }
        EXPECT_LE(with_more, 2u);
      }
    }
  }
}

// What is kept of a text reads as itself again, for the characters read by
// their neighbours and the runs read as one: hyphens and the dashes read
// as hyphens, blanks, superscripts and subscripts after digits, the acute
// accent, the ordinal indicators, unit signs.
TEST(TokenizeAndClassifyGrmPiecesTest, KeptTextReadsAsItselfAgain) {
  const SpokenSymbols listed = SpokenSymbolsOf("\xC3\x97\xC2\xB0\xC2\xB2");
  const std::string kTexts[] = {
      "-R-\xE2\x80\x92\xE2\x80\x92",
      "a\xE2\x80\x90\xE2\x80\x90-\xE2\x80\x91"
      "b",
      "x ---- y -- z - w",
      "2\xE2\x81\xB8 5\xE2\x82\x82\xE2\x82\x83 x\xE2\x81\xB4\xE2\x81\xB5",
      "don\xC2\xB4t \xC2\xB4 a\xC2\xB4",
      "25\xC2\xBA N\xC2\xBA 5 1\xC2\xAA o\xC2\xBA",
      "5 \xE3\x8E\xA1 3 \xE3\x8E\xA5 \xE3\x8E\x9E",
      "a \v\f\x1C b\xC2\xA0\xC2\xA0"
      "c",
      // A quote before a letter with silent characters between them.
      "h\xE2\x80\x98\xC2\xADp it\xE2\x80\x98\xE2\x80\x8D\xC2\xADs "
      "don\xC2\xB4\xE2\x80\x8Bt",
      // The ordinal indicators after a number and a full stop, and "n.º".
      "1.\xC2\xBA 2.\xC2\xAA n.\xC2\xBA 5 N.\xC2\xBA x.\xC2\xBA",
      // Runs of one sign, with silent characters and blanks among them.
      "==========___________\xC2\xAD____ ~~~~ ~~~~~~ ##\xE2\x80\x8D####",
      // Runs of hyphens with silent characters among them, and malformed
      // bytes beside them.
      "a--\xC2\xAD-b c-\xC2\xAD-d \x80--\xC2\xAD-\xC2\xC2\xAD-\xC2 "
      "e--\xE2\x80\x8D\xE2\x80\x90"
      "f",
      // Runs of one listed symbol and of one pair of signs repeated, with
      // silent characters among them, and pairs of other characters.
      "\xC2\xB0\xC2\xB0\xC2\xB0\xC2\xB0\xC2\xB0\xC2\xB0 "
      "\xC3\x97\xC3\x97\xC3\x97\xC3\x97\xC3\x97 -=-=-=-=-=- "
      "=-=-\xC2\xAD=-= <><><> \xC2\xB0-\xC2\xB0-\xC2\xB0-\xC2\xB0- "
      "-=-- a-b-a-b 1.2.1.2 ==-==-",
      // A pair of signs before a run of the first of them, and a pair
      // with a silent character or a form of its sign between its two.
      "....p.&.&...... -=-=-=\xC2\xAD-=-x =-=-=\xEF\xBC\x9D-",
  };
  for (const SpokenSymbols* spoken :
       {static_cast<const SpokenSymbols*>(nullptr), &listed}) {
    for (const std::string& text : kTexts) {
      SCOPED_TRACE(text);
      const std::string kept = SilentCharacters(text, spoken).kept();
      EXPECT_EQ(SilentCharacters(kept, spoken).kept(), kept);
    }
  }
  EXPECT_EQ(SilentCharacters(kTexts[0], &listed).kept(), "-R--");
  EXPECT_EQ(SilentCharacters(kTexts[8], &listed).kept(), "h'p it's don t");
  EXPECT_EQ(SilentCharacters(kTexts[10], &listed).kept(),
            "====____ ~~~~ ~~~~ ####");
  EXPECT_EQ(SilentCharacters(kTexts[11], &listed).kept(),
            "a--b c--d -- - e--f");
  EXPECT_EQ(SilentCharacters(kTexts[12], &listed).kept(),
            "\xC2\xB0\xC2\xB0\xC2\xB0\xC2\xB0 \xC3\x97\xC3\x97\xC3\x97\xC3\x97 "
            "-=-=- =-=-= <><> \xC2\xB0-\xC2\xB0- -=-- a-b-a-b 1.2.1.2 ==-==-");
  EXPECT_EQ(SilentCharacters(kTexts[13], &listed).kept(),
            "....p.&.&.... -=-=-x =-=-==-");
  // Without a list every character is kept.
  EXPECT_EQ(SilentCharacters("-=-=-=-=", nullptr).kept(), "-=-=-=-=");
}

// A cut never falls after the full stop of a word that looks like an
// abbreviation, nor between a number and the number a comma leaves it
// for, wherever the limit falls; a sentence end with a capital after it is
// still where a long text is cut.
TEST(TokenizeAndClassifyGrmPiecesTest, NoCutAfterAnAbbreviation) {
  std::string text;
  for (int i = 0; i < 30; ++i) {
    text += "Now" + std::string(i % 7, 'w') +
            " we saw St. Clair and Mr. Lee on Jan. 12, 1993 at No. 5 in the "
            "U.S. Army camp. ";
  }
  for (size_t limit = 40; limit <= 200; limit += 7) {
    SCOPED_TRACE(limit);
    const auto pieces = TokenizeAndClassifyGrm::TextPieces(text, limit);
    ASSERT_GT(pieces.size(), 1u);
    for (size_t p = 0; p + 1 < pieces.size(); ++p) {
      const std::string before = text.substr(0, pieces[p].second);
      for (const char* ending :
           {"St. ", "Mr. ", "Jan. ", "No. ", "U.S. ", "12, "}) {
        const size_t length = std::strlen(ending);
        EXPECT_FALSE(before.size() >= length &&
                     before.compare(before.size() - length, length, ending) ==
                         0)
            << "cut after \"" << ending << "\" at " << pieces[p].second;
      }
    }
  }
  // With room for whole sentences, the cuts fall at sentence ends.
  for (const auto& piece : TokenizeAndClassifyGrm::TextPieces(text, 512)) {
    if (piece.second == text.size()) continue;
    EXPECT_EQ(text.substr(piece.second - 6, 6), "camp. ");
  }
}

// Whether a cut at `at` falls between the words `left` and `right`: the
// text before it ends in `left` and the text after it begins with `right`.
bool CutsBetween(const std::string& text, size_t at, const std::string& left,
                 const std::string& right) {
  return at >= left.size() &&
         text.compare(at - left.size(), left.size(), left) == 0 &&
         text.compare(at, right.size(), right) == 0;
}

// A number is never cut off the words beside it that the grammar reads it
// with (a unit, a month and a year, an area code, a currency amount, a
// time's suffix, a short form before it), wherever the limit falls, while
// a comma and a lowercase word after it leave a cut; sentences that begin
// with a bracket, a digit or "$" are cut at their start, the first piece
// ending with the first sentence.
TEST(TokenizeAndClassifyGrmPiecesTest, NoCutBesideANumber) {
  const struct {
    const char* left;
    const char* right;
  } kGroups[] = {
      {"99 ", "ms"},         {"to ", "99"},     {"May ", "4"},
      {"4, ", "1941"},       {"(542) ", "555"}, {"$5 ", "million"},
      {") ", "555"},         {"10:45 ", "am"},  {"5 ", "square"},
      {"square ", "meters"}, {"pp. ", "12"},    {"ca. ", "1900"},
      {"approx. ", "5"},     {"Room ", "4"},    {"at ", "10:45"},
      {"call ", "(542)"},
  };
  std::string list;  // one sentence, its groups parted by commas
  std::string sentences;
  for (int i = 0; i < 30; ++i) {
    list += std::string(i % 5, 'x') +
            "y in about 67 to 99 ms, on May 4, 1941, call (542) 555-0199, "
            "for $5 million, at 10:45 am, over 5 square meters, see pp. 12, "
            "ca. 1900, approx. 5 kg, in Room 4 today, and ";
    sentences += std::string(i % 5, 'X') +
                 "Y ran in 99 ms. (542) 555-0199 is the line. $5 million was "
                 "paid. 10:45 am is late. 5 square meters. \"Room 4\" is free. "
                 "See pp. 12 now. ";
  }
  // Telephone numbers with their area codes, joined by "or" and "and".
  std::string numbers = "We heard";
  for (int i = 0; i < 90; ++i) {
    numbers += (i % 4 == 2 ? " " : " (" + std::to_string(700 + i) + ") ") +
               "555-0" + std::to_string(100 + i) +
               (i % 3 == 0 ? " and" : " or");
  }
  for (const std::string& text : {list, sentences, numbers}) {
    for (size_t limit = 60; limit <= 520; limit += limit < 200 ? 7 : 113) {
      SCOPED_TRACE(testing::Message() << limit << " " << text.substr(0, 20));
      const auto pieces = TokenizeAndClassifyGrm::TextPieces(text, limit);
      ASSERT_GT(pieces.size(), 2u);
      for (size_t p = 0; p + 1 < pieces.size(); ++p) {
        EXPECT_LE(pieces[p].second - pieces[p].first, limit);
        for (const auto& group : kGroups) {
          EXPECT_FALSE(
              CutsBetween(text, pieces[p].second, group.left, group.right))
              << "cut between \"" << group.left << "\" and \"" << group.right
              << "\" at " << pieces[p].second;
        }
      }
    }
  }
  // With room for whole sentences, every cut falls at a sentence start,
  // and the first piece is the first sentence.
  const auto pieces = TokenizeAndClassifyGrm::TextPieces(sentences, 512);
  ASSERT_GT(pieces.size(), 2u);
  EXPECT_EQ(sentences.substr(0, pieces[0].second), "Y ran in 99 ms. ");
  for (const auto& piece : pieces) {
    if (piece.second == sentences.size()) continue;
    EXPECT_TRUE(CutsBetween(sentences, piece.second, ". ", ""));
    EXPECT_FALSE(CutsBetween(sentences, piece.second, "pp. ", ""));
  }
  std::string money;
  for (int i = 0; i < 40; ++i)
    money += "$" + std::to_string(i) + ".50 was paid. ";
  EXPECT_EQ(TokenizeAndClassifyGrm::TextPieces(money, 512)[0],
            std::make_pair(size_t{0}, std::string("$0.50 was paid. ").size()));
}

// The text without the blanks at its ends.
std::string TrimBlanks(const std::string& text) {
  const size_t begin = text.find_first_not_of(' ');
  if (begin == std::string::npos) return "";
  return text.substr(begin, text.find_last_not_of(' ') + 1 - begin);
}

// Characters that say nothing weigh no more than a blank in the pieces:
// each piece without them is the piece of the text without them (but for
// the blank of a run at its ends), so that however many stand between two
// words, no word is cut, and a text of nothing else is one piece.
TEST(TokenizeAndClassifyGrmPiecesTest, SilentCharactersCutNothing) {
  const std::string e = "\xF0\x9F\x98\x80";
  const std::string f = "\xEF\xBF\xBD";
  const auto repeated = [](const std::string& unit, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += unit;
    return text;
  };
  std::string prose;
  for (int i = 0; i < 60; ++i) {
    prose += "The c" + repeated(e, i % 20) + "at sat. " + repeated(f, i) + " ";
  }
  const std::string texts[] = {
      "app" + repeated(e, 16) + "le",
      "app" + repeated(e, 16384) + "le pie",
      "app" + repeated(f, 20000) + "le",
      repeated(e, 16384),
      repeated(e + f, 5000) + " pizza is good.",
      repeated("7", 100) + repeated(e, 3000) + repeated("7", 100),
      prose,
      "I " + e + "like" + f + f + " pi" + e + "zza. \xFF\xFE ok " +
          e.substr(0, 2),
      // Ligatures, fullwidth letters, a bold letter, a joiner, a soft
      // hyphen, the fraction slash and a keycap between digits.
      "The \xEF\xAC\x81le \xEF\xBC\xA1\xEF\xBC\xA2 \xF0\x9D\x90\x80 "
      "zero\xE2\x80\x8Dwidth hy\xC2\xADphen 1\xE2\x81\x84"
      "2 3\xE2\x83\xA3"
      "4",
  };
  for (size_t t = 0; t < std::size(texts); ++t) {
    const std::string& text = texts[t];
    SCOPED_TRACE(text.size());
    // The short ones seed the fuzz target (its first byte: the steps, and
    // whether the voice has a list), without and with a list.
    if (text.size() < 4096) {
      fuzz_testing::WriteFuzzSeed(
          "zovoru/tts/engine/textnorm/utils", "silent_characters_fuzzer",
          "text_" + std::to_string(t), std::string(1, '\x07') + text);
      fuzz_testing::WriteFuzzSeed(
          "zovoru/tts/engine/textnorm/utils", "silent_characters_fuzzer",
          "listed_text_" + std::to_string(t), std::string(1, '\x17') + text);
    }
    const std::string kept = WithoutSilentCharacters(text);
    const auto pieces = TokenizeAndClassifyGrm::TextPieces(text, 100);
    const auto kept_pieces = TokenizeAndClassifyGrm::TextPieces(kept, 100);
    ASSERT_EQ(pieces.size(), std::max<size_t>(kept_pieces.size(), 1));
    size_t at = 0;
    for (size_t i = 0; i < pieces.size(); ++i) {
      EXPECT_EQ(pieces[i].first, at);
      at = pieces[i].second;
      if (kept_pieces.empty()) continue;
      // But for the blank of a run of them at a piece's end.
      EXPECT_EQ(TrimBlanks(WithoutSilentCharacters(text.substr(
                    pieces[i].first, pieces[i].second - pieces[i].first))),
                TrimBlanks(
                    kept.substr(kept_pieces[i].first,
                                kept_pieces[i].second - kept_pieces[i].first)));
    }
    EXPECT_EQ(at, text.size());
  }
}

// A text cut while it grows, in steps of any size, gives the pieces of the
// whole text: no piece is cut before the text after it is known.
TEST(TokenizeAndClassifyGrmPiecesTest, GrowingTextGivesThePiecesOfTheWhole) {
  std::string prose;
  for (int i = 0; i < 40; ++i) prose += "The cat sat on the mat.  \"Yes!\" ";
  std::string mixed = "Start " + std::string(300, '7') + " then words ";
  for (int i = 0; i < 100; ++i) mixed += i % 7 ? "word " : "end. ";
  mixed += std::string(200, '<') + "\n\t tail  ";
  // Characters that say nothing, in runs, inside words, and alone.
  const std::string e = "\xF0\x9F\x98\x80";
  const std::string f = "\xEF\xBF\xBD";
  std::string silent = e + e + " The ";
  for (int i = 0; i < 60; ++i) silent += "ca" + e + f + "t sat. " + e + " ";
  for (int i = 0; i < 100; ++i) silent += e;
  silent += "app";
  for (int i = 0; i < 300; ++i) silent += i % 2 ? e : f;
  silent += "le \xFF\xFE end. " + e;
  // Long runs of blanks, and abbreviations where the cuts would fall.
  std::string blanks = "Hello" + std::string(3000, ' ') + "world. Then";
  for (int i = 0; i < 20; ++i) {
    blanks += std::string(i * 97, i % 2 ? '\t' : ' ') + " word" + e + e;
  }
  blanks += std::string(700, '\n');
  std::string abbreviations;
  for (int i = 0; i < 40; ++i) {
    abbreviations += "We saw St. Clair on Jan. 12, 1993 with Dr. Lee. ";
  }
  std::string numbers;
  for (int i = 0; i < 30; ++i) {
    numbers +=
        "In 99 ms, on May 4, 1941, call (542) 555-0199 at 10:45 am. "
        "$5 was paid. (Then 3 more.) ";
  }
  for (const std::string& text :
       {prose, mixed, silent, blanks, abbreviations, numbers}) {
    for (const size_t limit : {size_t{50}, size_t{512}}) {
      const auto whole = TokenizeAndClassifyGrm::TextPieces(text, limit);
      for (const size_t step : {size_t{1}, size_t{7}, size_t{100}}) {
        SCOPED_TRACE(testing::Message() << limit << " " << step);
        TokenizeAndClassifyGrm::PieceCutter cutter(limit);
        std::vector<std::pair<size_t, size_t>> pieces;
        for (size_t end = step; end < text.size(); end += step) {
          cutter.Cut(text, end, /*complete=*/false, &pieces);
          // Only pieces that the text so far settles.
          if (!pieces.empty()) {
            EXPECT_LT(pieces.back().second, end);
          }
        }
        cutter.Cut(text, text.size(), /*complete=*/true, &pieces);
        EXPECT_EQ(pieces, whole);
      }
    }
  }
}

// The rules read a text with the characters that say nothing (emoji beyond
// U+FFFF, U+FFFD, malformed bytes) parting the words and numbers on their
// two sides as one blank, alone or in runs of any length, and with the
// joiners and the soft hyphen dropped inside a word; the tokens keep the
// positions of their first and last characters in the text as given
// (UTF-16 code units, two for a character beyond U+FFFF, one for a
// malformed byte).
TEST_F(TokenizeAndClassifyGrmTest, SilentCharactersPartWords) {
  const std::string e = "\xF0\x9F\x98\x80";
  const std::string f = "\xEF\xBF\xBD";
  const std::string zwj = "\xE2\x80\x8D";
  std::string long_run;
  for (int i = 0; i < 16384; ++i) long_run += e;
  const struct {
    std::string text;
    const char* tokens;  // name:start-end of each
  } kCases[] = {
      {"ab 123", "ab:0-1 123:3-5"},
      {"a" + e + "b 12" + f + "3", "a:0-0 b:3-3 12:5-6 3:8-8"},
      {e + e + "ab" + e + " " + f + "cd", "ab:4-5 cd:10-11"},
      {"a\xFF\xFE" + e + "b", "a:0-0 b:5-5"},
      {"ab " + long_run + " cd", "ab:0-1 cd:32772-32773"},
      {"a" + long_run + "b" + long_run + "c",
       "a:0-0 b:32769-32769 c:65538-65538"},
      {"1" + e + e + e + "2", "1:0-0 2:7-7"},
      {long_run + "12", "12:32768-32769"},
      {long_run, ""},
      {e + " " + f + "\xFF", ""},
      // Joiners and the soft hyphen inside a word, alone, in runs and
      // inside a run of emoji.
      {"ab" + zwj + "cd", "abcd:0-4"},
      {"ab\xE2\x80\x8C\xE2\x80\x8C\xC2\xAD"
       "cd",
       "abcd:0-6"},
      {"a" + e + zwj + e + "b", "a:0-0 b:6-6"},
      {"12\xC2\xAD"
       "3",
       "123:0-3"},
  };
  TokenizeAndClassifyGrm tokenizer;
  ASSERT_TRUE(
      SetUpTokenizer(&tokenizer, R"(tokenization_rule { name: "SPACED" })"));
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.tokens);
    Utterance utterance;
    Log([&] {
      ASSERT_TRUE(
          tokenizer.Tokenize(c.text, 2, true, true, &utterance, nullptr));
    });
    std::string read;
    for (const Token& token : utterance.linguistic().tokens()) {
      const std::string name =
          token.has_cardinal() ? token.cardinal().integer() : token.name();
      read += (read.empty() ? "" : " ") + name + ":" +
              std::to_string(token.start_index()) + "-" +
              std::to_string(token.end_index());
    }
    EXPECT_EQ(read, c.tokens);
  }
  // Malformed bytes are still reported, once per text.
  Utterance utterance;
  const std::string log = Log([&] {
    ASSERT_TRUE(tokenizer.Tokenize("a\xFF" + long_run +
                                       "\xFE\xFD"
                                       "b",
                                   2, true, true, &utterance, nullptr));
  });
  EXPECT_NE(log.find("3 malformed UTF-8 sequences in the text"),
            std::string::npos)
      << log;
}

// The characters that say nothing are chosen by their kind at any code
// point: letters and ideographs beyond U+FFFF reach the rules, with their
// positions (two each), as do the symbols that the voice reads; the symbols
// it does not read, emoji with their variation selectors and modifiers,
// private use, unassigned code points and noncharacters part words; the
// joiners and other format characters are dropped; every space separator
// parts words as a blank. A voice with a list reads a character whose
// compatibility form is letters as those letters.
TEST_F(TokenizeAndClassifyGrmTest, CharactersThatSayNothingAreChosenByKind) {
  const std::string kyoshi = "\xF0\xA0\xAE\xB7";
  const std::string ya = "\xE9\x87\x8E", ie = "\xE5\xAE\xB6";
  const std::string bold_a = "\xF0\x9D\x90\x9A";
  const std::string star = "\xE2\x98\x85";
  const struct {
    std::string text;
    const char* tokens;  // name:start-end of each
  } kCases[] = {
      {kyoshi + ya + ie, "\xF0\xA0\xAE\xB7\xE9\x87\x8E\xE5\xAE\xB6:0-3"},
      {"ab " + bold_a + "c", "ab:0-1 ac:3-5"},
      {"a" + bold_a, "aa:0-2"},
      {"\xEF\xAC\x81"
       "le \xEF\xBD\x81\xEF\xBD\x82",
       "file:0-2 ab:4-5"},
      {"a" + star + "b",
       "a\xE2\x98\x85"
       "b:0-2"},
      // The trade mark sign, a heart and its variation selector, a thumb
      // with a skin tone, a family joined by zero-width joiners.
      {"ab\xE2\x84\xA2 cd", "ab:0-1 cd:4-5"},
      {"ab\xE2\x84\xA2"
       "cd",
       "ab:0-1 cd:3-4"},
      {"ab\xE2\x9D\xA4\xEF\xB8\x8F"
       "cd",
       "ab:0-1 cd:4-5"},
      {"ab\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD"
       "cd",
       "ab:0-1 cd:6-7"},
      {"ab\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9"
       "cd",
       "ab:0-1 cd:7-8"},
      // Private use, a noncharacter, an unassigned code point and a soft
      // hyphen among them; a soft hyphen, a direction mark alone.
      {"ab\xEE\x80\x80\xEF\xBF\xBF\xCD\xB8\xC2\xAD"
       "cd",
       "ab:0-1 cd:6-7"},
      {"ab\xC2\xAD"
       "c\xE2\x80\x8E"
       "d",
       "abcd:0-5"},
      {"ab\xF3\xB0\x80\x80"
       "cd",
       "ab:0-1 cd:4-5"},
      // A thin space, an ideographic space, a no-break space, a narrow one.
      {"ab\xE2\x80\x89"
       "cd",
       "ab:0-1 cd:3-4"},
      {"ab\xE3\x80\x80"
       "cd",
       "ab:0-1 cd:3-4"},
      {"ab\xC2\xA0"
       "cd\xE2\x80\xAF"
       "ef",
       "ab:0-1 cd:3-4 ef:6-7"},
  };
  TokenizeAndClassifyGrm tokenizer;
  ASSERT_TRUE(SetUpTokenizer(&tokenizer,
                             "tokenization_rule { name: \"WIDE\" } "
                             "spoken_symbols: \"" +
                                 star + "\""));
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.tokens);
    Utterance utterance;
    Log([&] {
      ASSERT_TRUE(
          tokenizer.Tokenize(c.text, 2, true, true, &utterance, nullptr));
    });
    std::string read;
    for (const Token& token : utterance.linguistic().tokens()) {
      read += (read.empty() ? "" : " ") + token.name() + ":" +
              std::to_string(token.start_index()) + "-" +
              std::to_string(token.end_index());
    }
    EXPECT_EQ(read, c.tokens);
  }
  // A voice whose list leaves out the star and the plus-minus sign parts
  // words at them and reads the bold letter as "a"; a configuration
  // without the list keeps every symbol but the emoji and those beyond
  // U+FFFF, and reads the bold letter as it is.
  const std::string plus_minus = "\xC2\xB1";
  TokenizeAndClassifyGrm listed;
  ASSERT_TRUE(SetUpTokenizer(&listed, R"(tokenization_rule { name: "WIDE" }
                                spoken_symbols: "")"));
  TokenizeAndClassifyGrm unlisted;
  ASSERT_TRUE(
      SetUpTokenizer(&unlisted, R"(tokenization_rule { name: "WIDE" })"));
  const struct {
    const TokenizeAndClassifyGrm* tokenizer;
    std::string text;
    const char* tokens;
  } kVoices[] = {
      {&listed, "a" + star + "b", "a:0-0 b:2-2"},
      {&listed, "a" + plus_minus + "b", "a:0-0 b:2-2"},
      {&listed, bold_a + "b", "ab:0-2"},
      {&unlisted, "a" + star + "b", "a:0-0 b:2-2"},
      {&unlisted, "a" + plus_minus + "b",
       "a\xC2\xB1"
       "b:0-2"},
      {&unlisted, bold_a + "b",
       "\xF0\x9D\x90\x9A"
       "b:0-2"},
  };
  for (const auto& c : kVoices) {
    SCOPED_TRACE(c.tokens);
    Utterance utterance;
    ASSERT_TRUE(
        c.tokenizer->Tokenize(c.text, 2, true, true, &utterance, nullptr));
    std::string read;
    for (const Token& token : utterance.linguistic().tokens()) {
      read += (read.empty() ? "" : " ") + token.name() + ":" +
              std::to_string(token.start_index()) + "-" +
              std::to_string(token.end_index());
    }
    EXPECT_EQ(read, c.tokens);
  }
}

// Pieces give the tokens, and text positions, that the whole text gives, and
// a number too long to read as one is read as groups of digits.
TEST_F(TokenizeAndClassifyGrmTest, PiecesTokenizeAsTheWholeText) {
  std::string text;
  for (int i = 0; i < 300; ++i) {
    text += (i % 3 == 0 ? "  " : " ") + std::string(i % 2 ? "ab" : "123");
  }
  text += "  ";
  TokenizeAndClassifyGrm whole, pieces;
  const char kRule[] = R"(tokenization_rule { name: "SPACED" })";
  ASSERT_TRUE(SetUpTokenizer(&whole, kRule));
  ASSERT_TRUE(SetUpTokenizer(&pieces, kRule));
  whole.set_max_piece_bytes(text.size());
  pieces.set_max_piece_bytes(40);
  ASSERT_GT(TokenizeAndClassifyGrm::TextPieces(text, 40).size(), 20u);
  for (bool first : {true, false}) {
    Utterance expected, actual;
    ASSERT_TRUE(whole.Tokenize(text, 2, first, !first, &expected, nullptr));
    ASSERT_TRUE(pieces.Tokenize(text, 2, first, !first, &actual, nullptr));
    ASSERT_EQ(expected.linguistic().tokens_size(), 300);
    EXPECT_EQ(SingleLineText(actual), SingleLineText(expected));
  }

  const std::string digits(1000, '5');
  Utterance grouped;
  ASSERT_TRUE(pieces.Tokenize("x " + digits, 2, true, true, &grouped, nullptr));
  const auto& tokens = grouped.linguistic().tokens();
  ASSERT_GT(tokens.size(), 10);
  std::string read;
  uint32 next = 2;
  for (int t = 1; t < tokens.size(); ++t) {
    const std::string& group = tokens[t].cardinal().integer();
    EXPECT_GE(group.size(), 16u);
    EXPECT_LE(group.size(), TokenizeAndClassifyGrm::kMaxRunBytes);
    EXPECT_EQ(tokens[t].start_index(), next);
    EXPECT_EQ(tokens[t].end_index(), next + group.size() - 1);
    next += group.size();
    read += group;
  }
  EXPECT_EQ(read, digits);

  // A short text too: its long number is read in groups.
  TokenizeAndClassifyGrm plain;
  ASSERT_TRUE(SetUpTokenizer(&plain, kRule));
  Utterance short_text;
  ASSERT_TRUE(plain.Tokenize("x " + std::string(100, '5'), 2, true, true,
                             &short_text, nullptr));
  EXPECT_EQ(short_text.linguistic().tokens_size(), 4);
}

TEST_F(TokenizeAndClassifyGrmTest, TokenizeFailures) {
  TokenizeAndClassifyGrm tokenizer;
  ASSERT_TRUE(SetUpTokenizer(&tokenizer, R"(
      tokenization_rule { name: "UPPER" textnorm_level: TEXTNORM_ALL })"));
  Utterance utterance;
  EXPECT_TRUE(tokenizer.Tokenize("", 2, true, true, &utterance, nullptr));
  EXPECT_FALSE(utterance.has_linguistic());
  const struct {
    std::string text;
    int level;
    std::string message;
  } cases[] = {
      {"ab", 3, "Invalid value for textnorm_level"},
      {"ab", -1, "Invalid value for textnorm_level"},
      {"AB!", 2, "Failed to tokenize input: [AB!] with rule [UPPER]."},
      // UPPER prints no token text.
      {"ab", 2, "Error in reading token string."},
      // No rule for the basic level: the text itself reaches the parser.
      {"ab", 0, "Error in reading token string."},
  };
  for (const auto& c : cases) {
    bool ok = true;
    const std::string log = Log([&] {
      ok = tokenizer.Tokenize(c.text, c.level, true, true, &utterance, nullptr);
    });
    EXPECT_FALSE(ok) << c.text << " " << c.level;
    EXPECT_NE(log.find(c.message), std::string::npos) << log;
  }
}

TEST_F(TokenizeAndClassifyGrmTest, TokenTypes) {
  TokenizeAndClassifyGrm tokenizer;
  ASSERT_TRUE(SetUpTokenizer(&tokenizer, ""));
  Utterance utterance;
  auto* tokens = utterance.mutable_linguistic()->mutable_tokens();
  tokens->Add()->set_letters("AB");   // a lexicon spelling
  tokens->Add()->set_verbatim("zz");  // not one
  tokens->Add()->set_name("Cd");      // two words
  Token* typed = tokens->Add();       // left alone
  typed->set_name("ab");
  typed->set_type(Token::PUNCT);
  tokens->Add();  // nothing at all
  LinguisticStructureHelper helper(&utterance);
  TextnormDiagnostics diagnostics;
  tokenizer.AssignTokenTypes(&helper, &diagnostics);

  EXPECT_EQ(SingleLineText(utterance.linguistic().tokens(0)),
            "name: \"AB\" type: WORD wordid: \"ab_word\" spelling: \"ab\"");
  EXPECT_EQ(SingleLineText(utterance.linguistic().tokens(1)),
            "type: SEMIOTIC_CLASS verbatim: \"zz\"");
  EXPECT_EQ(utterance.linguistic().tokens(2).type(), Token::HOMOGRAPH);
  EXPECT_EQ(utterance.linguistic().tokens(3).type(), Token::PUNCT);
  EXPECT_EQ(utterance.linguistic().tokens(4).type(), Token::SEMIOTIC_CLASS);
  const StreamDiagnostics& stream = diagnostics.stream_diagnostics(0);
  EXPECT_EQ(stream.component(), "tokenize_and_classify_grm");
  // Unnamed tokens are typed first, then looked at as the others.
  ASSERT_EQ(stream.operation_size(), 8);
  EXPECT_EQ(stream.operation(0).code_diagnostic(),
            "Setting type SEMIOTIC_CLASS for unnamed and untyped token [ "
            "name='' spelling='' ]");
  EXPECT_EQ(stream.operation(1).code_diagnostic(),
            "Setting type WORD for letter sequence token [ name='AB' "
            "spelling='ab' ]");
  EXPECT_EQ(stream.operation(5).code_diagnostic(),
            "Leaving type PUNCT unchanged for token [ name='ab' spelling='' ]");
  EXPECT_EQ(stream.operation(7).code_diagnostic(),
            "Leaving type SEMIOTIC_CLASS unchanged for token [ name='' "
            "spelling='' ]");
}

}  // namespace
}  // namespace tts
}  // namespace zovoru
