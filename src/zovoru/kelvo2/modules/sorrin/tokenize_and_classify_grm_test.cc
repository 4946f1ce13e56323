#include "zovoru/kelvo2/modules/sorrin/tokenize_and_classify_grm.h"

#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "google/protobuf/text_format.h"
#include "gtest/gtest.h"
#include "test_support/kept_bytes.h"
#include "test_support/required_data.h"
#include "zovoru/kelvo/engine/common/core/stored_form_testutil.h"
#include "zovoru/kelvo2/controller/sorrin_testutil.h"
#include "zovoru/tts/engine/config/engine_config.pb.h"
#include "zovoru/tts/engine/file/simple_file_resource.h"
#include "zovoru/tts/engine/nlp/fst/in_place_const_fst.h"
#include "zovoru/tts/engine/textnorm/base/grm_archive_testutil.h"
// OpenFst after the engine's logging.
#include <fst/arcsort.h>
#include <fst/const-fst.h>
#include <fst/register.h>

namespace zovoru {
namespace kelvo {
namespace {

using sorrin_testing::Entry;
using sorrin_testing::TestLexicon;
using tts::grm_archive_testing::AnyOf;
using tts::grm_archive_testing::Closure;
using tts::grm_archive_testing::Concat;
using tts::grm_archive_testing::Cross;
using tts::grm_archive_testing::GrammarArchive;
using tts::grm_archive_testing::Union;

tts::GrmManager* Grammar() {
  GrammarArchive archive;
  archive.Add("TOKENIZE_AND_CLASSIFY",
              Union({Cross("Tan", "tokens { name: \"Tan\" }"),
                     Cross("TN", "tokens { letters: \"TN\" }"),
                     Cross("QQ", "tokens { letters: \"QQ\" }"),
                     Cross("x", "tokens { name: \"x\" }"),
                     Cross("dup", "tokens { name: \"dup\" }"),
                     Cross("3 kg",
                           "tokens { measure { decimal { integer_part: \"3\" } "
                           "units: \"kg\" } }"),
                     // Tokens that cover no text, before and after one;
                     // a touching token takes the last letter of "w".
                     Concat({Cross("", "tokens { name: \"lead\" } "),
                             Cross("y", "tokens { name: \"y\" }")}),
                     Cross("z ",
                           "tokens { name: \"z\" } "
                           "tokens { name: \"tail\" }"),
                     Cross("w",
                           "tokens { name: \"w\" } "
                           "tokens { name: \"next\" }")}));
  auto* grammar = new tts::GrmManager;
  EXPECT_TRUE(archive.LoadInto(grammar));
  return grammar;
}

// "type name wordid parent" of every token.
std::string Summary(const Utterance& utterance) {
  std::string text;
  for (const Token& token : utterance.uttp_.tokens()) {
    text += Token::Type_Name(token.type()) + " " + token.name() + " " +
            token.wordid() + " " +
            (token.has_parent() ? std::to_string(token.parent()) : "-") + ";";
  }
  return text;
}

class TokenizeAndClassifyGrmTest : public ::testing::Test {
 protected:
  void SetUp() override {
    definitions_ = tts::testing_util::TinyDefinitions();
    ASSERT_TRUE(phonology_.Init(definitions_));
    ASSERT_TRUE(tokenizer_.Setup(Grammar(), false, tts::TextnormParams(),
                                 definitions_, &locale_, lexicon_.get()));
  }

  tts::PhonologyDefinitions definitions_;
  tts::Phonology phonology_;
  LanguageLocale locale_{"en"};
  TestLexicon lexicon_{
      {Entry("tan", "tan", {"t a1 n"}), Entry("tn", "tn", {"t e1 n"}),
       Entry("a", "a", {"a1"}), Entry("b", "b", {"e1"}),
       Entry("dup_1", "dup", {"t a1"}), Entry("dup_2", "dup", {"t e1"})}};
  TokenizeAndClassifyGrm tokenizer_;
};

TEST_F(TokenizeAndClassifyGrmTest, SayElementsBecomeTokens) {
  const struct {
    const char* what;
    const char* sentence;
    bool ok;
    std::string tokens;
    std::string message;
  } cases[] = {
      {"no say elements", "", true, "PUNCT   -;PUNCT   -;", ""},
      {"empty text", "say { text: \"\" }", true, "PUNCT   -;PUNCT   -;", ""},
      {"classified by spelling",
       "say { text: \"Tan\" } say { text: \"x\" } say { text: \"dup\" }", true,
       "PUNCT   -;WORD Tan tan 0;EXL x  1;HOMOGRAPH dup  2;PUNCT   -;", ""},
      {"letters of a known spelling become a word",
       "say { text: \"TN\" } say { text: \"QQ\" }", true,
       "PUNCT   -;WORD TN tn 0;SEMIOTIC_CLASS QQ  1;PUNCT   -;", ""},
      {"markup words, blanks dropped; words before the word sequence",
       "say { words: \"  a  b \" word_sequence { id: \"b\" } }", true,
       "PUNCT   -;WORD  a 0;WORD  b 0;PUNCT   -;", ""},
      {"word sequence with a variant",
       "say { word_sequence { id: \"a\" variant: \"en-US.0\" } }", true,
       "PUNCT   -;WORD  a 0;PUNCT   -;", ""},
      {"pause", "say { pause: 0.5 }", true, "PUNCT   -;PUNCT  sil 0;PUNCT   -;",
       ""},
      {"text before semiotic content",
       "say { text: \"Tan\" cardinal { integer: \"4\" } }", true,
       "PUNCT   -;WORD Tan tan 0;PUNCT   -;", ""},
      {"semiotic content",
       "say { text: \"x\" } say { cardinal { integer: "
       "\"4\" } }",
       true, "PUNCT   -;EXL x  0;SEMIOTIC_CLASS   1;PUNCT   -;", ""},
      {"grammar span", "say { text: \"3 kg\" }", true,
       "PUNCT   -;SEMIOTIC_CLASS 3 kg  0;PUNCT   -;", ""},
      {"unknown markup word", "say { words: \"a zz\" }", false,
       "PUNCT   -;WORD  a -;",
       "Wordid zz (specified via markup) not in lexicon"},
      {"unknown variant", "say { word_sequence { id: \"a\" variant: \"v9\" } }",
       false, "PUNCT   -;WORD  a -;",
       "Variant v9 of word a (from markup) not in lexicon"},
      {"rejected text", "say { text: \"zzz\" }", false, "PUNCT   -;",
       "Failed to tokenize input: [zzz]"},
      {"say without content", "say { }", false, "PUNCT   -;SEMIOTIC_CLASS   -;",
       "Unknown semiotic class in Say proto."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    tts::Sentence sentence;
    google::protobuf::TextFormat::Parser parser;
    parser.AllowPartialMessage(true);
    ASSERT_TRUE(parser.ParseFromString(c.sentence, &sentence));
    Utterance utterance;
    utterance.SetInput(sentence);
    testutil::LogCapture log;
    EXPECT_EQ(c.ok, tokenizer_.Run(&utterance));
    EXPECT_EQ(c.tokens, Summary(utterance));
    if (!c.message.empty()) {
      bool found = false;
      for (const std::string& text : log.Texts()) found |= text == c.message;
      EXPECT_TRUE(found) << log.text();
    }
  }
}

TEST_F(TokenizeAndClassifyGrmTest, LinksVoiceModsSpansAndUserWords) {
  tts::Sentence sentence;
  ASSERT_TRUE(google::protobuf::TextFormat::ParseFromString(
      "say { text: \"x\" } say { pause: 0.2 } "
      "say { text: \"3 kg\" voicemod { f0_scale: 2 } } "
      "say { words: \"own\" } "
      "entry { id: \"own\" s { id: \"en.0\" v: \"own\" } "
      "p { id: \"en-US.0\" v: \"a1 n\" } c: \"\" }",
      &sentence));
  Utterance utterance;
  utterance.SetInput(sentence);
  utterance.PopulateUserLexicon(phonology_);
  ASSERT_TRUE(tokenizer_.Run(&utterance));
  ASSERT_EQ(6, utterance.uttp_.tokens_size());
  EXPECT_FLOAT_EQ(0.2f, utterance.token(2).pause_duration());
  const Token& measure = utterance.token(3);
  EXPECT_EQ(2u, measure.parent());
  EXPECT_TRUE(measure.has_voice_mod());
  EXPECT_FALSE(utterance.token(1).has_voice_mod());
  EXPECT_EQ(0u, measure.start_index());
  EXPECT_EQ(3u, measure.end_index());
  EXPECT_EQ("own", utterance.token(4).wordid());  // user lexicon only
  EXPECT_TRUE(utterance.token(5).phrase_break());
  // No stress mark configured: no EXL token gets a stressed spelling.
  EXPECT_FALSE(utterance.token(1).has_spelling_with_stress());
}

TEST_F(TokenizeAndClassifyGrmTest, TokensThatCoverNoTextEndBeforeTheirStart) {
  tts::Sentence sentence;
  ASSERT_TRUE(google::protobuf::TextFormat::ParseFromString(
      "say { text: \"y\" } say { text: \"z \" } say { text: \"w\" }",
      &sentence));
  Utterance utterance;
  utterance.SetInput(sentence);
  ASSERT_TRUE(tokenizer_.Run(&utterance));
  // Positions start again at 0 in every say element; both ends are
  // inclusive, so a span of nothing ends one before its start (modulo
  // 2^32 at 0).
  const struct {
    const char* name;
    uint32_t start;
    uint32_t end;
  } spans[] = {{"lead", 0, 4294967295u}, {"y", 0, 0},          {"z", 0, 0},
               {"tail", 2, 1},           {"", 0, 4294967295u}, {"next", 0, 0}};
  ASSERT_EQ(8, utterance.uttp_.tokens_size());
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    const Token& token = utterance.token(i + 1);
    EXPECT_EQ(spans[i].name, token.name());
    EXPECT_EQ(spans[i].start, token.start_index());
    EXPECT_EQ(spans[i].end, token.end_index());
  }
}

TEST_F(TokenizeAndClassifyGrmTest, EmptyStressMarkLeavesSpellingsAlone) {
  definitions_.set_spelling_stress_mark("");
  TokenizeAndClassifyGrm tokenizer;
  ASSERT_TRUE(tokenizer.Setup(Grammar(), false, tts::TextnormParams(),
                              definitions_, &locale_, lexicon_.get()));
  Utterance utterance;
  utterance.AddText("x");
  ASSERT_TRUE(tokenizer.Run(&utterance));
  EXPECT_EQ(Token::EXL, utterance.token(1).type());
  EXPECT_FALSE(utterance.token(1).has_spelling_with_stress());
}

// A marked spelling names the word stressed on the marked syllable, one
// syllable per vowel letter of the phonology, as in the pipeline engine.
TEST_F(TokenizeAndClassifyGrmTest, StressMarkedSpellings) {
  definitions_.set_spelling_stress_mark("+");
  definitions_.set_vowel_letters("a e i o u а е и о у");
  const struct {
    std::string text;
    std::string wordid;  // empty: the token stays EXL with its marks
  } cases[] = {
      {"нау+ка", "nauka_1"},
      {"пое+зд", "poezd"},
      {"на+ука", "nauka_0"},
      {"наука+", ""},  // no word stressed on the third syllable
  };
  GrammarArchive archive;
  std::vector<tts::grm_archive_testing::Fst> crosses;
  for (const auto& c : cases) {
    crosses.push_back(Cross(c.text, "tokens { name: \"" + c.text + "\" }"));
  }
  archive.Add("TOKENIZE_AND_CLASSIFY", Union(crosses));
  auto* grammar = new tts::GrmManager;
  ASSERT_TRUE(archive.LoadInto(grammar));
  TestLexicon lexicon{{Entry("nauka_0", "наука", {"t a1 . e0 . t a0"}),
                       Entry("nauka_1", "наука", {"t a0 . e1 . t a0"}),
                       Entry("poezd", "поезд", {"t a0 . e1 n"})}};
  TokenizeAndClassifyGrm tokenizer;
  ASSERT_TRUE(tokenizer.Setup(grammar, false, tts::TextnormParams(),
                              definitions_, &locale_, lexicon.get()));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Utterance utterance;
    utterance.AddText(c.text);
    ASSERT_TRUE(tokenizer.Run(&utterance));
    ASSERT_EQ(3, utterance.uttp_.tokens_size());
    const Token& token = utterance.token(1);
    EXPECT_EQ(c.wordid.empty() ? Token::EXL : Token::WORD, token.type());
    EXPECT_EQ(c.wordid, token.wordid());
    EXPECT_EQ(c.wordid.empty(), token.has_spelling_with_stress());
  }
}

TEST_F(TokenizeAndClassifyGrmTest, CascadeRulesMustExist) {
  tts::TextnormParams params;
  params.add_tokenization_rule()->set_name("TOKENIZE_AND_CLASSIFY");
  params.add_tokenization_rule()->set_name("TOKENIZE_AND_CLASSIFY");
  TokenizeAndClassifyGrm twice;
  EXPECT_TRUE(twice.Setup(Grammar(), false, params, definitions_, &locale_,
                          lexicon_.get()));
  params.add_tokenization_rule()->set_name("MISSING");
  TokenizeAndClassifyGrm missing;
  testutil::LogCapture log;
  EXPECT_FALSE(missing.Setup(Grammar(), false, params, definitions_, &locale_,
                             lexicon_.get()));
  EXPECT_EQ("Grammar doesn't contain required rule MISSING",
            log.Texts().back());
  TokenizeAndClassifyGrm no_grammar;
  EXPECT_FALSE(no_grammar.Setup(new tts::GrmManager, false,
                                tts::TextnormParams(), definitions_, &locale_,
                                lexicon_.get()));
  EXPECT_EQ("Grammar must contain FST [TOKENIZE_AND_CLASSIFY]",
            log.Texts().back());
}

// A look-ahead rule named twice in the cascade is expanded once and used by
// both stages; expanding it again would free the transducer the first stage
// holds.
TEST_F(TokenizeAndClassifyGrmTest, LookAheadRuleNamedTwice) {
  std::string bytes;
  for (int c = 32; c < 127; ++c) bytes.push_back(static_cast<char>(c));
  // Copies printable text, so the text may spell the token string itself.
  std::unique_ptr<fst::Fst<fst::StdArc>> look_ahead(fst::Convert(
      Closure(AnyOf(bytes)),
      "compact_low_order_label_densifying_1124_shrunk_array_ilabel_lookahead"));
  ASSERT_NE(nullptr, look_ahead);
  GrammarArchive archive;
  archive.AddFst("TOKENIZE_AND_CLASSIFY", *look_ahead);
  auto* grammar = new tts::GrmManager;
  ASSERT_TRUE(archive.LoadInto(grammar));
  tts::TextnormParams params;
  params.add_tokenization_rule()->set_name("TOKENIZE_AND_CLASSIFY");
  params.add_tokenization_rule()->set_name("TOKENIZE_AND_CLASSIFY");
  TokenizeAndClassifyGrm tokenizer;
  ASSERT_TRUE(tokenizer.Setup(grammar, false, params, definitions_, &locale_,
                              lexicon_.get()));
  Utterance utterance;
  ASSERT_TRUE(tokenizer.Tokenize(&utterance, "tokens { name: \"x\" }"));
  ASSERT_EQ(1, utterance.uttp_.tokens_size());
  EXPECT_EQ("x", utterance.token(0).name());
}

// A rule used in place whose state fails its check when the composition
// reaches it (its arc count past the rule's arcs): the text is not
// tokenized, although the rule's good paths would still give tokens.
TEST_F(TokenizeAndClassifyGrmTest, DamagedRuleUsedInPlaceFailsTheText) {
  // "x" -> a token, and from the start an arc on 'x' to a last state whose
  // arcs lie beyond the rule's.
  fst::StdVectorFst rule = Cross("x", "tokens { name: \"x\" }");
  const int damaged = rule.AddState();
  rule.AddArc(0, fst::StdArc('x', 'x', 0, damaged));
  fst::ArcSort(&rule, fst::StdILabelCompare());
  std::ostringstream out;
  fst::FstWriteOptions options("damaged");
  options.align = true;
  ASSERT_TRUE(fst::StdConstFst(rule).Write(out, options));
  // Used in place: the bytes stay for the process.
  std::string* const bytes = test_support::KeepBytes(out.str());
  std::istringstream in(*bytes);
  fst::FstHeader header;
  ASSERT_TRUE(header.Read(in, "damaged"));
  const size_t states = (static_cast<size_t>(in.tellg()) + 15) / 16 * 16;
  const uint32 num_arcs = 1000;  // the state's arc count
  std::memcpy(&(*bytes)[states + 20 * damaged + 8], &num_arcs, 4);
  in.seekg(0);
  std::string problem;
  const fst::Fst<fst::StdArc>* in_place = tts::ReadConstFstInPlace(
      &in, bytes->data(), bytes->size(), "the damaged rule", &problem);
  ASSERT_NE(in_place, nullptr) << problem;

  auto* grammar = new tts::GrmManager;
  grammar->SetFst("TOKENIZE_AND_CLASSIFY", in_place);
  TokenizeAndClassifyGrm tokenizer;
  ASSERT_TRUE(tokenizer.Setup(grammar, false, tts::TextnormParams(),
                              definitions_, &locale_, lexicon_.get()));
  Utterance utterance;
  testutil::LogCapture log;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(tokenizer.Tokenize(&utterance, "x"));
  EXPECT_NE(testing::internal::GetCapturedStderr().find(
                "state " + std::to_string(damaged) + " has arcs"),
            std::string::npos);
  EXPECT_EQ(log.Texts().back(),
            "Failed to apply the damaged rule TOKENIZE_AND_CLASSIFY.");
  EXPECT_EQ(utterance.uttp_.tokens_size(), 0);
}

// The US English voice's tokenizer rules read long texts in the pieces of
// the engine's tokenizer: 2 KB of digits and 4 KB of money amounts, which
// passed the bound of one composition when the whole text was composed with
// each rule, tokenize, each amount as it does alone.
TEST(TokenizeAndClassifyGrmVoiceTest, LongTextsOfTheShippedRulesTokenize) {
  const std::string dir = TTS_VOICEDATA_DIR;
  const std::string far = dir + "/en_us_textnorm.far";
  const std::string config_path = dir + "/en_us_engine_config.pb";
  if (!std::ifstream(far) || !std::ifstream(config_path)) {
    TTS_MISSING_DATA() << far << " is missing; run tools/build_voice_data.sh";
  }
  auto* grammar = new tts::GrmManager;
  {
    std::unique_ptr<tts::FileResource> file(
        tts::SimpleFileResource::Create(far, 0));
    ASSERT_NE(file, nullptr);
    ASSERT_TRUE(grammar->LoadArchive(file.get()));
  }
  std::ifstream config_stream(config_path, std::ios::binary);
  tts::EngineConfig config;
  ASSERT_TRUE(config.ParseFromIstream(&config_stream));
  const tts::PhonologyDefinitions definitions =
      tts::testing_util::TinyDefinitions();
  const LanguageLocale locale("en");
  TokenizeAndClassifyGrm tokenizer;
  ASSERT_TRUE(tokenizer.Setup(grammar, /*borrowed=*/false, config.textnorm(),
                              definitions, &locale, nullptr));
  const auto tokenize = [&](const std::string& text, Utterance* utterance) {
    tts::Sentence sentence;
    sentence.add_say()->set_text(text);
    utterance->SetInput(sentence);
    return tokenizer.Run(utterance);
  };

  // Money: the tokens of each amount, one after another.
  const std::string amount = "$1,048,577.25";
  Utterance one;
  ASSERT_TRUE(tokenize(amount, &one));
  const std::string alone = Summary(one);
  const std::string frame = "PUNCT   -;";
  ASSERT_EQ(alone.substr(0, frame.size()), frame);
  const std::string amount_tokens =
      alone.substr(frame.size(), alone.size() - 2 * frame.size());
  ASSERT_FALSE(amount_tokens.empty());
  std::string money, expected = frame;
  while (money.size() < 4096) {
    money += (money.empty() ? "" : " ") + amount;
    expected += amount_tokens;
  }
  expected += frame;
  Utterance amounts;
  ASSERT_TRUE(tokenize(money, &amounts));
  EXPECT_EQ(Summary(amounts), expected);
  // Their text positions count in the whole text: the last amount's end
  // where one amount's is, moved to the text's end.
  const Token& last = amounts.uttp_.tokens(amounts.uttp_.tokens_size() - 2);
  const Token& last_alone = one.uttp_.tokens(one.uttp_.tokens_size() - 2);
  EXPECT_EQ(last.end_index(),
            last_alone.end_index() + money.size() - amount.size());

  // Digits: every digit read, in order, within the text.
  std::string digits;
  while (digits.size() < 2048) digits += "1234567890";
  Utterance number;
  ASSERT_TRUE(tokenize(digits, &number));
  ASSERT_GT(number.uttp_.tokens_size(), 2);
  uint32_t end = 0;
  for (int t = 1; t + 1 < number.uttp_.tokens_size(); ++t) {
    const Token& token = number.uttp_.tokens(t);
    EXPECT_GE(token.start_index(), end) << t;
    end = token.end_index();
  }
  // The last digit's position (one amount's last token ends at its last
  // character, too).
  EXPECT_EQ(last_alone.end_index(), amount.size() - 1);
  EXPECT_EQ(end, digits.size() - 1);

  // A run of blanks of any length reads as one blank: the words around it
  // are tokenized as they are with one, at their places in the text.
  Utterance plain;
  ASSERT_TRUE(tokenize("Hello world.", &plain));
  for (const size_t length : {600, 3000, 10000}) {
    for (const char blank : {' ', '\t', '\n'}) {
      SCOPED_TRACE(testing::Message() << length << " " << int{blank});
      Utterance spaced;
      ASSERT_TRUE(
          tokenize("Hello" + std::string(length, blank) + "world.", &spaced));
      EXPECT_EQ(Summary(spaced), Summary(plain));
      ASSERT_EQ(spaced.uttp_.tokens_size(), plain.uttp_.tokens_size());
      const Token& world = spaced.uttp_.tokens(2);
      EXPECT_EQ(world.start_index(),
                plain.uttp_.tokens(2).start_index() + length - 1);
    }
  }
}

}  // namespace
}  // namespace kelvo
}  // namespace zovoru
