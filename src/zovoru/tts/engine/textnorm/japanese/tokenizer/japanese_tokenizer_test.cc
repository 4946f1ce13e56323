/*
 * Tests the path from the says of a sentence to tokens, first with the grammar alone and then with
 * the segmenter in front of it. The static helpers that prepare segmenter input and judge its
 * words are tested on plain values, without a data set. The utterance tests share a fixture that
 * loads the grammar and then a small data set, so the expected splits and features hold only for
 * that data. Results are mostly compared as short strings that flatten tokens or hints.
 */
#include <google/protobuf/text_format.h>

#include <string>
#include <thread>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "zovoru/tts/engine/textnorm/japanese/tokenizer/japanese_tokenizer_testutil.h"
#include "zovoru/tts/engine/textnorm/japanese/tokenizer/japanese_tokenizer_yarlo.h"
#include "zovoru/tts/engine/textnorm/japanese/tokenizer/tokenizer_grm.h"

namespace zovoru {
namespace tts {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// The text holds fields of the sentence, not of the utterance. A parse error is recorded as a
// failure, yet the test goes on with what was read.
Utterance MakeUtterance(const std::string& sentence_text) {
  Utterance utterance;
  EXPECT_TRUE(google::protobuf::TextFormat::ParseFromString(
      sentence_text, utterance.mutable_sentence()));
  return utterance;
}

// "name|type|wordid" of every token.
std::vector<std::string> Describe(const Utterance& utterance) {
  std::vector<std::string> out;
  // An unset type prints as the default WORD, so a test that must tell the two apart has to ask
  // has_type() as well.
  for (const Token& t : utterance.linguistic().tokens()) {
    out.push_back(t.name() + "|" + Token::Type_Name(t.type()) + "|" +
                  t.wordid());
  }
  return out;
}

class TokenizerGrmTest : public ::testing::Test {
 protected:
  // A failed ASSERT here makes gtest skip the test body, so the tests can rely on a loaded
  // grammar.
  void SetUp() override {
    grm_archive_testing::GrammarArchive archive;
    japanese_testing::AddTokenizeRule(&archive);
    ASSERT_TRUE(archive.LoadInto(&grammar_));
  }
  GrmManager grammar_;
};

// Records the lists it is given.
class RecordingTokenizer : public TokenizerGrm {
 public:
  // One entry is added per call, with a semicolon after each record, so "ab;3;" means two records
  // in one call. The call is then passed on, so that Apply gets real tokens and runs to its end.
  bool Tokenize(const std::vector<japanese::InputText>& inputs,
                Utterance* utterance,
                TextnormDiagnostics* diagnostics) const override {
    std::string texts;
    for (const auto& input : inputs) texts += input.text() + ";";
    calls.push_back(texts);
    return TokenizerGrm::Tokenize(inputs, utterance, diagnostics);
  }
  // Mutable because Tokenize is const.
  mutable std::vector<std::string> calls;
};

TEST_F(TokenizerGrmTest, SaysBecomeTokens) {
  TokenizerGrm tokenizer;
  EXPECT_FALSE(tokenizer.Setup(nullptr));
  ASSERT_TRUE(tokenizer.Setup(&grammar_));

  // Even an utterance without says gets an opening and a closing PUNCT token.
  Utterance empty;
  ASSERT_TRUE(tokenizer.Apply(&empty, false));
  EXPECT_THAT(Describe(empty), ElementsAre("|PUNCT|", "|PUNCT|"));
  EXPECT_TRUE(empty.linguistic().tokens(0).phrase_break());

  // The double space in "x  y" yields two words and no empty one, and the say with empty words
  // yields no token. Token and say indexes therefore drift apart.
  Utterance utterance = MakeUtterance(R"(
      say { text: "ab" }
      say { words: "x  y" }
      say { words: "" }
      say { word_sequence { id: "w" variant: "v" token_name: "n" } }
      say { pause: 0.5 }
      say { cardinal { integer: "7" } }
      say { text: "3" })");
  ASSERT_TRUE(tokenizer.Apply(&utterance, true));
  EXPECT_THAT(Describe(utterance),
              ElementsAre("|PUNCT|", "ab|WORD|", "|WORD|x", "|WORD|y",
                          "|WORD|w", "|PUNCT|sil", "|SEMIOTIC_CLASS|",
                          "3|SEMIOTIC_CLASS|", "|PUNCT|"));
  const auto& tokens = utterance.linguistic().tokens();
  // The parent is the index of the say: x comes from say 1, and the cardinal from say 5, which
  // shows that the empty say 2 is still counted.
  EXPECT_EQ(1, tokens.Get(2).links().parent());
  EXPECT_EQ("v", tokens.Get(4).variant());
  EXPECT_FLOAT_EQ(0.5, tokens.Get(5).pause_duration());
  EXPECT_FALSE(tokens.Get(5).has_phrase_break());
  EXPECT_EQ("7", tokens.Get(6).cardinal().integer());
  EXPECT_EQ(5, tokens.Get(6).links().parent());
  // The index starts at 0 again although the sentence already had the text "ab".
  EXPECT_EQ(0, tokens.Get(7).start_index());
  bool said = false;
  for (const auto& stream :
       utterance.diagnostics().textnorm().stream_diagnostics()) {
    // One entry must both start with the marker and show the word y; other entries are ignored.
    for (const auto& op : stream.operation()) {
      if (op.code_diagnostic().find("Tokenized say [") == 0 &&
          op.code_diagnostic().find("wordid: \"y\"") != std::string::npos) {
        said = true;
      }
    }
  }
  EXPECT_TRUE(said);

  // The grammar does not read "zz", so Apply stops there. Tokens made before it stay, while y and
  // the closing PUNCT are never added.
  Utterance failing = MakeUtterance(R"(
      say { words: "x" } say { text: "zz" } say { words: "y" })");
  EXPECT_FALSE(tokenizer.Apply(&failing, false));
  EXPECT_THAT(Describe(failing), ElementsAre("|PUNCT|", "|WORD|x"));
}

TEST_F(TokenizerGrmTest, ReadingModeBatchesTextSays) {
  // Without verbal_info each text say is its own call. One verbal_info say, even after other texts
  // and without a pronunciation, makes neighbouring texts go out as one list, and a pause splits
  // that list. In the last row the say holds both kinds, and its text "ab" is the one used.
  const struct {
    std::string sentence;
    std::vector<std::string> calls;
  } cases[] = {
      {R"(say { text: "ab" } say { text: "3" } say { text: "ab" })",
       {"ab;", "3;", "ab;"}},
      {R"(say { text: "ab" } say { verbal_info { text: "3" pronunciation: "サン" } }
          say { text: "ab" })",
       {"ab;3;ab;"}},
      {R"(say { text: "ab" } say { pause: 1 }
          say { verbal_info { text: "3" } } say { text: "ab" verbal_info { text: "x" } })",
       {"ab;", "3;ab;"}},
  };
  for (const auto& c : cases) {
    RecordingTokenizer tokenizer;
    ASSERT_TRUE(tokenizer.Setup(&grammar_));
    Utterance utterance = MakeUtterance(c.sentence);
    EXPECT_TRUE(tokenizer.Apply(&utterance, false)) << c.sentence;
    EXPECT_THAT(tokenizer.calls, ElementsAreArray(c.calls)) << c.sentence;
  }
}

// Writes a hint as type@position; type 2 also shows its length and reading, as in 2@2+6とうきょう.
std::vector<std::string> Hints(const std::vector<yarlo::SegmentHint>& hints) {
  std::vector<std::string> out;
  for (const auto& h : hints) {
    out.push_back(
        std::to_string(h.type) + "@" + std::to_string(h.position) +
        (h.type == 2 ? "+" + std::to_string(h.length) + h.reading : ""));
  }
  return out;
}

// Positions are byte offsets: in きゃ the hint stands at 3 because き takes three bytes. In "ab12cd"
// type 1 falls inside the runs ab, 12 and cd, type 0 falls where the digits end, and the step from
// b to 1 gets no hint. A change of case gives none either.
TEST(JapaneseTokenizerYarloTest, CharacterConstraints) {
  const struct {
    std::string text;
    std::vector<std::string> hints;
  } cases[] = {
      {"ab12cd", {"1@1", "1@3", "0@4", "1@5"}},
      {"AB", {"1@1"}},
      {"aB", {}},
      {"きゃ", {"1@3"}},
      {"漢ゃ", {}},
      {"1\xFF", {"0@1"}},
  };
  for (const auto& c : cases) {
    std::vector<yarlo::SegmentHint> hints;
    JapaneseTokenizerYarlo::GetCharacterConstraints(c.text, &hints);
    EXPECT_THAT(Hints(hints), ElementsAreArray(c.hints)) << c.text;
  }
}

TEST(JapaneseTokenizerYarloTest, SegmenterInputInPiecesAtRecordBoundaries) {
  std::vector<japanese::InputText> inputs(3);
  // A blank record adds neither text nor hints. The next one starts the piece, so 東京 begins at
  // byte 2 and its reading covers six bytes.
  inputs[0].set_text("  ");
  inputs[1].set_text("ab");
  inputs[2].set_text("東京");
  inputs[2].set_pronunciation("とうきょう");
  std::vector<JapaneseTokenizerYarlo::SegmenterInput> pieces;
  ASSERT_TRUE(JapaneseTokenizerYarlo::BuildSegmenterInput(inputs, &pieces));
  ASSERT_EQ(1u, pieces.size());
  EXPECT_EQ("ab東京", pieces[0].text);
  EXPECT_THAT(Hints(pieces[0].constraints),
              ElementsAre("1@1", "2@2+6とうきょう"));

  // Longer texts are cut where a record ends; one oversized record is
  // refused.
  const size_t max = JapaneseTokenizerYarlo::kMaxSegmentBytes;
  // The first two records together just fit the limit, so the third must open a new piece.
  std::vector<japanese::InputText> big(3);
  big[0].set_text(std::string(max / 2, 'a'));
  big[1].set_text(std::string(max / 2, 'b'));
  big[2].set_text(std::string(10, 'c'));
  ASSERT_TRUE(JapaneseTokenizerYarlo::BuildSegmenterInput(big, &pieces));
  ASSERT_EQ(2u, pieces.size());
  // Dividing before multiplying gives the true sum even if the limit is odd.
  EXPECT_EQ(max / 2 * 2, pieces[0].text.size());
  EXPECT_EQ(10u, pieces[1].text.size());
  // The first hint stands at 1, so positions restart with each piece instead of running on through
  // the whole input.
  EXPECT_EQ(0, pieces[1].constraints[0].position - 1);
  big[1].set_text(std::string(max + 1, 'b'));
  EXPECT_FALSE(JapaneseTokenizerYarlo::BuildSegmenterInput(big, &pieces));
  EXPECT_FALSE(JapaneseTokenizerYarlo::BuildSegmenterInput(big, nullptr));
}

// Both part-of-speech fields get the same value, so a later difference in right_pos comes from the
// code under test.
yarlo::SegmentedWord Word(const std::string& surface,
                          const std::string& reading, const std::string& pos) {
  yarlo::SegmentedWord word;
  word.surface = surface;
  word.reading = reading;
  word.left_pos = pos;
  word.right_pos = pos;
  return word;
}

TEST(JapaneseTokenizerYarloTest, ReadingsAndGrammarRuns) {
  // 行 keeps こう at the start, where no word precedes it. It becomes ゆき after a place name,
  // recognised by 地域 in the features, and also after 駅, whose features do not name a place.
  std::vector<yarlo::SegmentedWord> words = {
      Word("行", "こう", "名詞,一般"),
      Word("札幌", "さっぽろ", "名詞,固有名詞,地域"),
      Word("行", "こう", "名詞,一般"),
      Word("札幌", "さっぽろ", "名詞,固有名詞,地域"),
      Word("駅", "えき", "名詞,一般"),
      Word("行", "こう", "名詞,一般")};
  JapaneseTokenizerYarlo::FixYukiReading(&words);
  EXPECT_EQ("こう", words[0].reading);
  EXPECT_EQ("ゆき_0", words[2].reading);
  EXPECT_EQ("動詞,自立,*,*,五段・カ行促音便,連用形,行く,*", words[2].right_pos);
  EXPECT_EQ("ゆき_0", words[5].reading);

  // A reading may be katakana and may lack its accent, which then counts as 0. An unusable one
  // such as 珈琲 falls back to the surface, where コーヒイ also has its last vowel turned into a long
  // mark. The rows marked false check the result only, not the outputs.
  const struct {
    yarlo::SegmentedWord word;
    bool found;
    std::string reading;
    int accent;
  } readings[] = {
      {Word("東京", "トウキョウ_0", "名詞"), true, "とうきょう", 0},
      {Word("東京", "とうきょう", "名詞"), true, "とうきょう", 0},
      {Word("雨", "あめ_1", "名詞"), true, "あめ", 1},
      {Word("コーヒイ", "珈琲", "名詞"), true, "こーひー", 0},
      {Word("漢", "漢", "名詞"), false, "", 0},
      {Word("x", "ー_1", "名詞"), false, "", 0},
  };
  for (const auto& c : readings) {
    std::string reading;
    // Starts at -1 so that an accent left unwritten cannot pass for 0.
    int accent = -1;
    EXPECT_EQ(c.found,
              JapaneseTokenizerYarlo::GetReading(c.word, &reading, &accent))
        << c.word.surface;
    if (c.found) {
      EXPECT_EQ(c.reading, reading);
      EXPECT_EQ(c.accent, accent);
    }
  }

  // An unknown word in kana can be read as it stands and needs no grammar, whereas an unknown
  // kanji does. "abc" goes to the grammar only while its reading is still Latin. Among the symbols
  // the opening bracket goes there and the comma does not.
  const struct {
    yarlo::SegmentedWord word;
    bool grammar;
  } runs[] = {
      {Word("あめ", "", "UNKNOWN,*"), false},
      {Word(" ", " ", "名詞"), true},
      {Word("漢", "漢", "UNKNOWN,*"), true},
      {Word("3", "3", "名詞,数,*"), true},
      {Word("「", "「", "記号,括弧開"), true},
      {Word("、", "、", "記号,読点"), false},
      {Word(".", ".", "名詞"), true},
      {Word("abc", "abc", "名詞"), true},
      {Word("abc", "えーびーしー", "名詞"), false},
      {Word("雨", "あめ", "名詞"), false},
  };
  for (const auto& c : runs) {
    EXPECT_EQ(c.grammar, JapaneseTokenizerYarlo::NeedsGrammar(c.word))
        << c.word.surface << " " << c.word.left_pos;
  }
}

class JapaneseTokenizerYarloUtteranceTest : public TokenizerGrmTest {
 protected:
  void SetUp() override {
    // The grammar must be loaded before Init gets it. It belongs to the base class and is
    // destroyed after tokenizer_, so it outlives its user.
    TokenizerGrmTest::SetUp();
    ASSERT_TRUE(tokenizer_.Init(&grammar_, japanese_testing::SmallDataSet()));
  }
  JapaneseTokenizerYarlo tokenizer_;
};

TEST_F(JapaneseTokenizerYarloUtteranceTest, WordsNumbersAndCounters) {
  Utterance utterance =
      MakeUtterance(R"(say { pause: 1 } say { text: "雨に3本" })");
  ASSERT_TRUE(tokenizer_.Apply(&utterance, true));
  EXPECT_THAT(
      Describe(utterance),
      ElementsAre("|PUNCT|", "|PUNCT|sil", "雨|WORD|あめ_1", "に|WORD|に_0",
                  "3|WORD|", "本|WORD|ほん_0", "|PUNCT|"));
  const auto& tokens = utterance.linguistic().tokens();
  // An alphanumeric grammar token is left untyped for the classifier.
  EXPECT_FALSE(tokens.Get(4).has_type());
  EXPECT_FALSE(tokens.Get(4).has_cardinal());
  EXPECT_FALSE(tokens.Get(4).has_start_index());
  // The spacing and the segmenter's features are set even though the token has no type yet.
  EXPECT_TRUE(tokens.Get(4).next_space());
  EXPECT_EQ("名詞,数,*,*,*,*,*,*", tokens.Get(4).user_features());
  EXPECT_EQ("名詞,接尾,助数詞,*,*,*,*,B", tokens.Get(5).user_features());
  EXPECT_EQ("あめ", tokens.Get(2).spelling());
  // The pause is say 0, so the four tokens made from the text point to say 1.
  for (int t = 2; t < 6; ++t) EXPECT_EQ(1, tokens.Get(t).links().parent());

  // The context word goes to the grammar and leaves the token name again.
  Utterance wide = MakeUtterance(R"(say { text: "３本" })");
  ASSERT_TRUE(tokenizer_.Apply(&wide, false));
  EXPECT_THAT(Describe(wide),
              ElementsAre("|PUNCT|", "３|WORD|", "本|WORD|ほん_0", "|PUNCT|"));
  EXPECT_EQ("3", wide.linguistic().tokens(1).cardinal().integer());
}

TEST_F(JapaneseTokenizerYarloUtteranceTest, RunsWithoutGrammarAndReadings) {
  // Unknown words that are neither numbers nor symbols skip the grammar.
  Utterance utterance = MakeUtterance(R"(say { text: "千葉" })");
  ASSERT_TRUE(tokenizer_.Apply(&utterance, false));
  EXPECT_THAT(Describe(utterance),
              ElementsAre("|PUNCT|", "千葉|SEMIOTIC_CLASS|", "|PUNCT|"));
  EXPECT_EQ("千葉", utterance.linguistic().tokens(1).verbatim());

  // A given reading covers its record; two records get no parent links.
  Utterance reading = MakeUtterance(R"(
      say { text: "雨" }
      say { verbal_info { text: "東京" pronunciation: "ヒガシキョウ" } })");
  ASSERT_TRUE(tokenizer_.Apply(&reading, false));
  EXPECT_THAT(Describe(reading),
              ElementsAre("|PUNCT|", "雨|WORD|あめ_1", "東|WORD|ひがし_0",
                          "京|WORD|きょう_0", "|PUNCT|"));
  EXPECT_FALSE(reading.linguistic().tokens(1).links().has_parent());

  // A voicemod together with a say that carries a reading is refused as a whole.
  Utterance morphing = MakeUtterance(R"(
      say { text: "雨" voicemod { } }
      say { verbal_info { text: "東京" pronunciation: "とうきょう" } })");
  EXPECT_FALSE(tokenizer_.Apply(&morphing, false));

  std::vector<japanese::InputText> blank(1);
  blank[0].set_text("   ");
  Utterance nothing;
  // Tokenize alone adds no PUNCT frame, so blank text succeeds with no tokens. Null diagnostics
  // are accepted; a null utterance is not.
  EXPECT_TRUE(tokenizer_.Tokenize(blank, &nothing, nullptr));
  EXPECT_EQ(0, nothing.linguistic().tokens_size());
  EXPECT_FALSE(tokenizer_.Tokenize(blank, nullptr, nullptr));
}

TEST_F(JapaneseTokenizerYarloUtteranceTest, LongTextsAreSegmentedInPieces) {
  // Together longer than the segmenter takes at once: two pieces.
  std::string long_text;
  // 雨 takes three bytes, so the loop ends at most two bytes below the limit and the six bytes of
  // 東京 cannot join the same piece.
  while (long_text.size() + 3 <= JapaneseTokenizerYarlo::kMaxSegmentBytes) {
    long_text += "雨";
  }
  std::vector<japanese::InputText> inputs(2);
  inputs[0].set_text(long_text);
  inputs[1].set_text("東京");
  Utterance utterance;
  ASSERT_TRUE(tokenizer_.Tokenize(inputs, &utterance, nullptr));
  const auto& tokens = utterance.linguistic().tokens();
  ASSERT_GE(tokens.size(), 2);
  EXPECT_EQ("東京", tokens.Get(tokens.size() - 1).name());
  std::string joined;
  for (const Token& token : tokens) joined += token.name();
  // The joined names show that nothing is lost or repeated where the pieces meet.
  EXPECT_EQ(long_text + "東京", joined);

  // Now the first record alone is over the limit. The whole call fails and leaves no tokens, not
  // even for the short second record.
  inputs[0].set_text(long_text + "雨雨");
  Utterance refused;
  EXPECT_FALSE(tokenizer_.Tokenize(inputs, &refused, nullptr));
  EXPECT_EQ(0, refused.linguistic().tokens_size());
}

TEST_F(JapaneseTokenizerYarloUtteranceTest, PipelinesShareOneTokenizer) {
  const Utterance input = MakeUtterance(R"(say { text: "雨に3本東京" })");
  Utterance expected = input;
  ASSERT_TRUE(tokenizer_.Apply(&expected, false));
  std::vector<std::thread> threads;
  std::vector<int> mismatches(4, 0);
  for (int t = 0; t < 4; ++t) {
    // The index is captured by value because the loop goes on changing t. Each thread writes only
    // its own counter, so no lock is needed, and the shared utterances are only read.
    threads.emplace_back([&, t] {
      for (int i = 0; i < 20; ++i) {
        Utterance utterance = input;
        if (!tokenizer_.Apply(&utterance, false) ||
            utterance.SerializeAsString() != expected.SerializeAsString()) {
          ++mismatches[t];
        }
      }
    });
  }
  // Joining first makes the counters complete before they are compared.
  for (std::thread& thread : threads) thread.join();
  EXPECT_THAT(mismatches, ElementsAre(0, 0, 0, 0));
}

TEST_F(TokenizerGrmTest, InitFailures) {
  JapaneseTokenizerYarlo tokenizer;
  // Must come before any good data set is loaded: the same 64 bytes are accepted further down,
  // once the tokenizer holds one.
  EXPECT_FALSE(tokenizer.Init(&grammar_, std::vector<char>(64, 'x')));
  const std::vector<char> dataset = japanese_testing::SmallDataSet();
  EXPECT_FALSE(tokenizer.Init(nullptr, dataset));
  // The second Init keeps the data set of the first.
  ASSERT_TRUE(tokenizer.Init(&grammar_, dataset));
  ASSERT_TRUE(tokenizer.Init(&grammar_, std::vector<char>(64, 'x')));
  std::string pos;
  EXPECT_TRUE(tokenizer.LookupPartOfZovoru("東京", &pos));
  EXPECT_EQ("名詞,一般,*,*,*,*,*,*", pos);
  // The lookup wants exactly one word; 東京に is two, so it fails and also clears the value left by
  // the call before.
  EXPECT_FALSE(tokenizer.LookupPartOfZovoru("東京に", &pos));
  EXPECT_EQ("", pos);
  EXPECT_FALSE(tokenizer.LookupPartOfZovoru("", &pos));
}

}  // namespace
}  // namespace tts
}  // namespace zovoru
