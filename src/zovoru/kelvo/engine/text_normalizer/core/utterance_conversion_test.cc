/*
 * Checks how Kelvo2 records become linguistic utterances, at the text level through Convert and as
 * a whole through ConvertFullUtterance. Each test writes its record as a text proto, parses it
 * with Record, converts it into a fresh utterance and reads the items back: features as strings
 * through Text, nested feature sets through Set, and structure through parent and daughter links.
 * Several tests share the two-word record kTwoWords, so a change to it shifts the counts and
 * indices they expect; the others build small records for one rule each. The fixture's phonology
 * must be set up before Convert runs, while ConvertFullUtterance takes none.
 */
#include "zovoru/kelvo/engine/text_normalizer/core/utterance_conversion.h"

#include <string>
#include <utility>
#include <vector>

#include "google/protobuf/text_format.h"
#include "gtest/gtest.h"
#include "zovoru/tts/engine/phonology/base/phonology_testutil.h"

namespace zovoru {
namespace kelvo {
namespace {

// A record that does not parse marks the test as failed but does not stop it, since a fatal
// assertion cannot be used in a function that returns a value. Expectation failures after a parse
// failure may therefore just follow from it.
UtteranceP Record(const std::string& text) {
  UtteranceP record;
  EXPECT_TRUE(google::protobuf::TextFormat::ParseFromString(text, &record));
  return record;
}

std::string Text(const TreeMap* item, const std::string& name) {
  if (item == nullptr || !item->Contains(name)) return "<none>";
  const Val* value = item->Get(name);
  switch (value->type) {
    case Val::STRING:
      return value->AsString();
    case Val::INT:
      return std::to_string(value->AsInt());
    case Val::BOOL:
      return value->AsBool() ? "true" : "false";
    // Lists end up here, so their expected strings follow the format of Val::ToString, such as "{
    // 0.500000 }". Single floats are compared with EXPECT_FLOAT_EQ in the tests instead, which
    // tolerates rounding.
    default:
      return Val::ToString(*value);
  }
}

// Looks up a nested feature set, such as "mf" of a target. Gives null when the item or the feature
// is absent; Text copes with that, but a caller that dereferences the result directly relies on
// the feature being there.
const TreeMap* Set(const TreeMap* item, const std::string& name) {
  if (item == nullptr || !item->Contains(name)) return nullptr;
  return item->Get(name)->AsFeats();
}

class UtteranceConversionTest : public ::testing::Test {
 protected:
  // A fatal failure here makes googletest skip the test body, so no test runs with a phonology
  // that failed to initialise.
  void SetUp() override {
    ASSERT_TRUE(phonology_.Init(tts::testing_util::TinyDefinitions()));
  }
  // googletest makes a new fixture object for each test, so this is initialised afresh every time
  // and nothing carries over between tests.
  tts::Phonology phonology_;
};

// Two words: "tadi" (syllables t a | d i, stress 1 then unset) and a pause
// word "sil" with one syllable and one phoneme; each phoneme has one
// target.
constexpr char kTwoWords[] = R"(
  filename: "utt1"
  tokens { start_index: 0 end_index: 4 }
  words { parent: 0 first_daughter: 0 last_daughter: 1 id: "tadi"
          spelling: "Tadi" variant: "en-US.formal" }
  words { parent: 7 first_daughter: 2 last_daughter: 2 id: "sil"
          spelling: "." pause_length: 0.3 }
  syllables { first_daughter: 0 last_daughter: 1 stress: 1 }
  syllables { first_daughter: 2 last_daughter: 3 tone: -2 }
  syllables { first_daughter: 4 last_daughter: 4 }
  phonemes { name: "t" first_daughter: 0 last_daughter: 0 start: 0.1 }
  phonemes { name: "a" first_daughter: 1 last_daughter: 1 }
  phonemes { name: "d" first_daughter: 2 last_daughter: 2 }
  phonemes { name: "i" first_daughter: 3 last_daughter: 3 }
  phonemes { name: "sil" first_daughter: 4 last_daughter: 4
             aligner_state_boundaries: 0.5 }
  specifications { parent: 0 name: "t" model_name: "m0" start: 1 }
  specifications { parent: 1 name: "a" model_name: "m1" }
  specifications { parent: 2 name: "d" }
  specifications { parent: 3 name: "i" supra_segmental_model_name: "s" }
  specifications { parent: 4 name: "sil" }
)";

// The phrase item does not depend on there being words: a record with only a file name still
// yields one phrase, with no tokens below it. Segments are requested from Convert here, so that
// path is also run on empty lists.
TEST_F(UtteranceConversionTest, EmptyRecordGivesOnePhrase) {
  const UtteranceP record = Record("filename: \"empty\"");
  LinguisticUtterance text_level;
  ASSERT_TRUE(Convert(record, phonology_, false, true, false, &text_level));
  EXPECT_EQ(1, text_level.Phrase()->size());
  EXPECT_EQ(0, text_level.Token()->size());
  EXPECT_EQ("empty", text_level.name());
  // With sorrin_prons off the feature is left out altogether rather than set to false, so its mere
  // presence carries meaning.
  EXPECT_FALSE(text_level.features()->Contains("sorrin_prons"));

  LinguisticUtterance full;
  ASSERT_TRUE(ConvertFullUtterance(false, record, false, &full));
  EXPECT_EQ(1, full.Phrase()->size());
  EXPECT_EQ(0, full.Word()->size());
  EXPECT_EQ("empty", full.name());

  // The record itself converts, as shown above, so the false result comes from the null output
  // alone.
  EXPECT_FALSE(Convert(record, phonology_, false, false, false, nullptr));
}

TEST_F(UtteranceConversionTest, ConvertBuildsTheTextLevel) {
  LinguisticUtterance utterance;
  ASSERT_TRUE(
      Convert(Record(kTwoWords), phonology_, true, false, false, &utterance));
  EXPECT_EQ("true", Text(utterance.features(), "sorrin_prons"));
  ASSERT_EQ(2, utterance.Token()->size());
  ASSERT_EQ(2, utterance.Word()->size());
  // Segments were not requested, so there are no syllable items, although "pron" below still
  // spells out the syllables. The text is built from the record, not from items.
  EXPECT_EQ(0, utterance.Syllable()->size());

  const LinguisticItem* token = utterance.Token()->GetItem(0);
  const LinguisticItem* word = utterance.Word()->GetItem(0);
  EXPECT_EQ("Tadi", Text(token, "name"));
  EXPECT_EQ("0", Text(token, "start_char"));
  EXPECT_EQ("4", Text(token, "end_char"));
  EXPECT_EQ("WORD", Text(token, "type"));
  EXPECT_EQ("false", Text(token, "phrase_break"));
  EXPECT_EQ(" ", Text(token, "trailing_filler"));
  EXPECT_EQ("tadi", Text(word, "name"));
  // Only the part of "en-US.formal" after the dot is kept.
  EXPECT_EQ("formal", Text(word, "variant"));
  // Vowels carry the syllable's stress, a negative tone counts as 0.
  EXPECT_EQ("t a1 . d i0 ", Text(word, "pron"));
  // Parent and daughter links are separate pointers and must agree in both directions. With a
  // single daughter, first and last are the same word.
  EXPECT_EQ(word->parent(), token);
  EXPECT_EQ(token->first_daughter(), word);
  EXPECT_EQ(token->last_daughter(), word);

  // The pause word: an invalid token link costs the character positions.
  const LinguisticItem* pause_token = utterance.Token()->GetItem(1);
  // This word names token 7 in a record with one token. It still gets a token item of its own,
  // because token items follow the words and not the record's tokens.
  const LinguisticItem* pause_word = utterance.Word()->GetItem(1);
  EXPECT_EQ("<none>", Text(pause_token, "start_char"));
  EXPECT_EQ("PUNCT", Text(pause_token, "type"));
  EXPECT_EQ("true", Text(pause_token, "phrase_break"));
  EXPECT_FLOAT_EQ(0.3f, pause_word->Get("pause")->AsFloat());
  // The pause phoneme gets no stress digit, unlike the vowels of the first word.
  EXPECT_EQ("sil ", Text(pause_word, "pron"));

  const LinguisticItem* phrase = utterance.Phrase()->GetItem(0);
  EXPECT_EQ("phrase", Text(phrase, "name"));
  EXPECT_EQ(phrase->first_daughter(), token);
  EXPECT_EQ(phrase->last_daughter(), pause_token);
  EXPECT_EQ(pause_token->parent(), phrase);
}

// Each case is one word under one empty token. A word with neither id is named after its type, but
// an id wins: "EXL" with id "x" becomes a plain "WORD" named "x". A variant of "fr-FR.0" leaves
// the feature present but empty, while an empty variant in the record leaves it out.
TEST_F(UtteranceConversionTest, WordKindsAndVariants) {
  const struct {
    std::string word;
    std::string name, variant, type;
  } cases[] = {
      {"type: EXL", "EXL", "<none>", "EXL"},
      {"type: EXL id: \"x\"", "x", "<none>", "WORD"},
      {"id: \"x\" variant: \"fr-FR.0\"", "x", "", "WORD"},
      {"id: \"x\" variant: \"\"", "x", "<none>", "WORD"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.word);
    LinguisticUtterance utterance;
    ASSERT_TRUE(Convert(Record("tokens {} words { " + c.word + " }"),
                        phonology_, false, false, false, &utterance));
    EXPECT_EQ(c.name, Text(utterance.Word()->GetItem(0), "name"));
    EXPECT_EQ(c.variant, Text(utterance.Word()->GetItem(0), "variant"));
    // The kind of the word is stored on its token item, whereas name and variant above are read
    // from the word item.
    EXPECT_EQ(c.type, Text(utterance.Token()->GetItem(0), "type"));
  }
}

TEST_F(UtteranceConversionTest, ConvertBuildsSegmentsOnRequest) {
  LinguisticUtterance utterance;
  ASSERT_TRUE(
      Convert(Record(kTwoWords), phonology_, false, true, false, &utterance));
  // Three syllables, five phonemes and five targets are exactly what kTwoWords lists, the pause
  // word's included.
  EXPECT_EQ(3, utterance.Syllable()->size());
  EXPECT_EQ(5, utterance.Phoneme()->size());
  ASSERT_EQ(5, utterance.Specification()->size());
  const LinguisticItem* word = utterance.Word()->GetItem(0);
  EXPECT_EQ(word->first_daughter(), utterance.Syllable()->GetItem(0));
  EXPECT_EQ(word->last_daughter(), utterance.Syllable()->GetItem(1));
  // Target 1 belongs to the "a" of "tadi", which has a real phoneme on both sides.
  const LinguisticItem* specification = utterance.Specification()->GetItem(1);
  EXPECT_EQ(specification->parent(), utterance.Phoneme()->GetItem(1));
  EXPECT_EQ("a", Text(specification, "name"));
  EXPECT_EQ("m1", Text(specification, "hmm_label"));
  EXPECT_EQ("0", Text(specification, "phone_num"));
  // Neighbours are taken across syllable borders: "d" opens the second syllable and still counts
  // as the phoneme after "a".
  EXPECT_EQ("d", Text(Set(specification, "mf"), "right+segment+next+name"));
  EXPECT_EQ("t", Text(Set(specification, "mf"), "left+segment+prev+name"));
}

TEST_F(UtteranceConversionTest, NeighbourNamesStayInsideTheRecord) {
  // Target 2 names no phoneme; target 3 a phoneme past the
  // end of the list.
  const UtteranceP record = Record(R"(
    phonemes { name: "p0" } phonemes { name: "p1" }
    specifications { parent: 0 } specifications { parent: 1 }
    specifications { } specifications { parent: 9 }
    specifications { parent: 1 })");
  // A target's own link does not matter, only those of its neighbours. For q = 2, which names no
  // phoneme, the left neighbour is target 1 and gives "p1", while the right one is target 3, whose
  // parent 9 does not exist, and gives "sil". For q = 3 the sides swap: target 2 gives "sil" and
  // target 4 gives "p1". Indices outside the list, -3 and 99, must give "sil" on both sides.
  const struct {
    int q;
    std::string left, right;
  } cases[] = {
      {0, "sil", "p1"},   {1, "p0", "sil"},  {2, "p1", "sil"},
      {3, "sil", "p1"},   {4, "sil", "sil"}, {-3, "sil", "sil"},
      {99, "sil", "sil"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.q);
    TreeMap features;
    AddNeighbourSegmentNames(record, c.q, &features);
    EXPECT_EQ(c.left, Text(&features, "left+segment+prev+name"));
    EXPECT_EQ(c.right, Text(&features, "right+segment+next+name"));
  }
}

// Ranges that start inside a list are cut at its end: word 0 asks for syllables 0 to 5 and gets
// the one that exists, and that syllable asks for phonemes 0 to 3 and gets "a". Ranges that start
// past the end give nothing, as with word 1 (7 to 9) and the targets of "a" (2 to 8).
TEST_F(UtteranceConversionTest, DaughterLinksOutsideTheListsAreNotFollowed) {
  const UtteranceP record = Record(R"(
    tokens {}
    words { parent: 0 first_daughter: 0 last_daughter: 5 id: "w" }
    words { parent: 0 first_daughter: 7 last_daughter: 9 id: "v" }
    syllables { first_daughter: 0 last_daughter: 3 }
    phonemes { name: "a" first_daughter: 2 last_daughter: 8 }
    specifications { parent: 0 name: "a" })");
  LinguisticUtterance text_level;
  ASSERT_TRUE(Convert(record, phonology_, false, true, false, &text_level));
  EXPECT_EQ(1, text_level.Syllable()->size());
  EXPECT_EQ(1, text_level.Phoneme()->size());
  // The target names phoneme 0 as its parent, yet no item is made, because the text level goes
  // down through daughter ranges and the phoneme's range misses the list.
  EXPECT_EQ(0, text_level.Specification()->size());
  EXPECT_EQ("a0 ", Text(text_level.Word()->GetItem(0), "pron"));
  // A word without syllables gets no "pron" at all, rather than an empty one.
  EXPECT_EQ("<none>", Text(text_level.Word()->GetItem(1), "pron"));

  LinguisticUtterance full;
  ASSERT_TRUE(ConvertFullUtterance(false, record, false, &full));
  EXPECT_EQ(1, full.Syllable()->size());
  EXPECT_EQ(nullptr, full.Word()->GetItem(1)->first_daughter());
}

TEST_F(UtteranceConversionTest, FullUtteranceCarriesTimingAndUnits) {
  LinguisticUtterance utterance;
  ASSERT_TRUE(
      ConvertFullUtterance(false, Record(kTwoWords), false, &utterance));
  ASSERT_EQ(5, utterance.Phoneme()->size());
  ASSERT_EQ(5, utterance.Specification()->size());
  EXPECT_EQ("1", Text(utterance.Syllable()->GetItem(0), "stress"));
  // The pause word's syllable carries "sil" in place of a stress number.
  EXPECT_EQ("sil", Text(utterance.Syllable()->GetItem(2), "stress"));
  const LinguisticItem* first = utterance.Phoneme()->GetItem(0);
  EXPECT_FLOAT_EQ(0.1f, first->Get("start")->AsFloat());
  // The record gives this phoneme a start but no end; the feature is set all the same and reads 0.
  // Targets differ: an unset start leaves theirs out, as checked further down.
  EXPECT_FLOAT_EQ(0.0f, first->Get("end")->AsFloat());
  const LinguisticItem* pause = utterance.Phoneme()->GetItem(4);
  // The 0.3 is the word's pause_length, passed down to the phoneme of the pause word.
  EXPECT_FLOAT_EQ(0.3f,
                  Set(pause, "voicemod_command")->Get("pause")->AsFloat());
  EXPECT_EQ("{ 0.500000 }", Text(pause, "aligner_state_boundaries"));

  const LinguisticItem* unit = utterance.Specification()->GetItem(0);
  EXPECT_EQ(unit->parent(), first);
  EXPECT_EQ("m0", Text(unit, "hmm_label"));
  // The model name is stored twice, on the target item and inside its "mf" set, and both copies
  // must match.
  EXPECT_EQ("m0", Text(Set(unit, "mf"), "hmm_label"));
  // Target 0 has no predecessor, so this "sil" stands for the end of the list and not for a pause
  // in the record.
  EXPECT_EQ("sil", Text(Set(unit, "mf"), "left+segment+prev+name"));
  EXPECT_EQ("a", Text(Set(unit, "mf"), "right+segment+next+name"));
  EXPECT_EQ("s", Text(utterance.Specification()->GetItem(3),
                      "supra_segmental_syllable_label"));
  EXPECT_EQ("<none>", Text(utterance.Specification()->GetItem(3), "start"));
  EXPECT_EQ("sil", Text(Set(utterance.Specification()->GetItem(4), "mf"),
                        "right+segment+next+name"));

  const LinguisticItem* word = utterance.Word()->GetItem(0);
  EXPECT_EQ(word->last_daughter(), utterance.Syllable()->GetItem(1));
  // The pause closes the utterance instead of lying inside it, so both tokens stay under a single
  // phrase.
  EXPECT_EQ(utterance.Phrase()->GetItem(0)->last_daughter(),
            utterance.Token()->GetItem(1));
  EXPECT_EQ("phrase", Text(utterance.Phrase()->GetItem(0), "name"));
}

// An utterance with a pause inside whose token is a phrase break is laid
// out in phrases between pause phrases: the pauses at the breaks and at the
// two ends are phrases named "sil" of their own, the words between them
// phrases named "phrase". Pauses of tokens without a phrase break stay in
// their phrase; an utterance without a break inside is one phrase.
TEST_F(UtteranceConversionTest, PhraseBreakPausesArePhrasesOfTheirOwn) {
  // Words: pause, "a", pause of token 2, "b", pause of token 4, "c", pause.
  auto record = [](bool comma_breaks, bool bracket_breaks) {
    // COMMA and BRACKET are placeholders, not proto values. The text parses only once both have
    // been replaced, and each must occur exactly once because only the first match is changed.
    std::string text = R"(
      tokens { phrase_break: true }
      tokens {}
      tokens { phrase_break: COMMA }
      tokens {}
      tokens { phrase_break: BRACKET }
      tokens {}
      tokens { phrase_break: true })";
    const auto replace = [&text](const std::string& from, bool value) {
      text.replace(text.find(from), from.size(), value ? "true" : "false");
    };
    replace("COMMA", comma_breaks);
    replace("BRACKET", bracket_breaks);
    const char* const ids[] = {"sil", "a", "sil", "b", "sil", "c", "sil"};
    // Token, word, syllable, phoneme and target i all link to one another by the same index, so a
    // token's index in the result is also its word's position. Text format lets the kinds of
    // entries alternate, as only the order within each repeated field counts.
    for (int i = 0; i < 7; ++i) {
      const std::string n = std::to_string(i);
      text += " words { parent: " + n + " first_daughter: " + n +
              " last_daughter: " + n + " id: \"" + ids[i] + "\" }";
      text +=
          " syllables { first_daughter: " + n + " last_daughter: " + n + " }";
      // Odd positions hold the spoken words, matching the list of ids above.
      text += " phonemes { name: \"" + std::string(i % 2 ? "a" : "sil") +
              "\" first_daughter: " + n + " last_daughter: " + n + " }";
      text += " specifications { parent: " + n + " name: \"x\" }";
    }
    return Record(text);
  };
  // Each phrase's name and the tokens under it, by their index in the token
  // stream.
  using Phrases = std::vector<std::pair<std::string, std::vector<int>>>;
  // Groups tokens by their parent link and not by walking the phrase's daughters. A token left
  // without a phrase would be missing from every list and make the comparison fail.
  auto phrases = [](const LinguisticUtterance& utterance) {
    Phrases out;
    for (int p = 0; p < utterance.Phrase()->size(); ++p) {
      const LinguisticItem* phrase = utterance.Phrase()->GetItem(p);
      std::vector<int> tokens;
      for (int t = 0; t < utterance.Token()->size(); ++t) {
        if (utterance.Token()->GetItem(t)->parent() == phrase) {
          tokens.push_back(t);
        }
      }
      out.push_back({Text(phrase, "name"), tokens});
    }
    return out;
  };
  // In the first case tokens 0 and 6 are phrase breaks, yet the result is one phrase: breaks at
  // the ends alone do not split. Once the comma breaks, the end pauses become phrases too, while
  // the bracket's pause, token 4, stays among 3, 4 and 5 until its own flag is set.
  const struct {
    bool comma_breaks;
    bool bracket_breaks;
    Phrases phrases;
  } cases[] = {
      {false, false, {{"phrase", {0, 1, 2, 3, 4, 5, 6}}}},
      {true,
       false,
       {{"sil", {0}},
        {"phrase", {1}},
        {"sil", {2}},
        {"phrase", {3, 4, 5}},
        {"sil", {6}}}},
      {true,
       true,
       {{"sil", {0}},
        {"phrase", {1}},
        {"sil", {2}},
        {"phrase", {3}},
        {"sil", {4}},
        {"phrase", {5}},
        {"sil", {6}}}},
  };
  for (const auto& c : cases) {
    LinguisticUtterance utterance;
    ASSERT_TRUE(ConvertFullUtterance(
        false, record(c.comma_breaks, c.bracket_breaks), false, &utterance));
    EXPECT_EQ(phrases(utterance), c.phrases)
        << c.comma_breaks << " " << c.bracket_breaks;
    const LinguisticItem* last = utterance.Phrase()->tail();
    // The grouping above reads parent links only, so this checks a daughter link as well: the last
    // phrase must end at the last token.
    EXPECT_EQ(last->last_daughter(), utterance.Token()->tail());
  }
}

// The counts across the cuts of a piece cut off a longer sentence go to the
// token items of its framing pauses: the pause word of the first token
// tells the count before, that of the last token the count after. A pause
// inside the utterance frames nothing, and a closing pause that belongs to
// another token (a pause merged into the one before it) tells none.
TEST_F(UtteranceConversionTest, FramesAtCutsTellTheTokensAcross) {
  const char kTokens[] = R"(
    tokens { phrase_break: true }
    tokens {}
    tokens { phrase_break: true }
    tokens {}
    tokens { phrase_break: true }
  )";
  const char kLevels[] = R"(
    syllables { first_daughter: 0 last_daughter: 0 }
    syllables { first_daughter: 1 last_daughter: 1 }
    syllables { first_daughter: 2 last_daughter: 2 }
    syllables { first_daughter: 3 last_daughter: 3 }
    syllables { first_daughter: 4 last_daughter: 4 }
    phonemes { name: "sil" first_daughter: 0 last_daughter: 0 }
    phonemes { name: "a" first_daughter: 1 last_daughter: 1 }
    phonemes { name: "sil" first_daughter: 2 last_daughter: 2 }
    phonemes { name: "a" first_daughter: 3 last_daughter: 3 }
    phonemes { name: "sil" first_daughter: 4 last_daughter: 4 }
    specifications { parent: 0 name: "sil" }
    specifications { parent: 1 name: "a" }
    specifications { parent: 2 name: "sil" }
    specifications { parent: 3 name: "a" }
    specifications { parent: 4 name: "sil" }
  )";
  // Holds the first four words; the closing pause is added per case because its token varies.
  // Being a std::string, it also lets the character arrays around it be joined with +.
  const std::string kWords =
      "words { parent: 0 first_daughter: 0 last_daughter: 0 id: \"sil\" }\n"
      "words { parent: 1 first_daughter: 1 last_daughter: 1 id: \"a\" }\n"
      "words { parent: 2 first_daughter: 2 last_daughter: 2 id: \"sil\" }\n"
      "words { parent: 3 first_daughter: 3 last_daughter: 3 id: \"b\" }\n";
  // A count of 0 leaves the feature out instead of storing "0". In the last case the closing pause
  // belongs to token 3 while the last token is 4, so the 30 is dropped, though the 7 at the start
  // is still told.
  const struct {
    uint32_t before;
    uint32_t after;
    int last_parent;  // the token of the closing pause word
    std::vector<std::string> across;
  } kCases[] = {
      {7, 30, 4, {"7", "<none>", "<none>", "<none>", "30"}},
      {0, 30, 4, {"<none>", "<none>", "<none>", "<none>", "30"}},
      {7, 0, 4, {"7", "<none>", "<none>", "<none>", "<none>"}},
      {0, 0, 4, {"<none>", "<none>", "<none>", "<none>", "<none>"}},
      {7, 30, 3, {"7", "<none>", "<none>", "<none>", "<none>"}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(::testing::Message()
                 << c.before << " " << c.after << " " << c.last_parent);
    const UtteranceP record = Record(
        kTokens + kWords + "words { parent: " + std::to_string(c.last_parent) +
        " first_daughter: 4 last_daughter: 4 id: \"sil\" }\n" + kLevels);
    TokensAcrossCuts cuts;
    cuts.before = c.before;
    cuts.after = c.after;
    LinguisticUtterance utterance;
    ASSERT_TRUE(ConvertFullUtterance(false, record, false, &utterance, cuts));
    std::vector<std::string> across;
    // Token items come one per word, so there are five entries in each case, even when two words
    // share token 3.
    for (const LinguisticItem* t = utterance.Token()->head(); t != nullptr;
         t = t->next()) {
      across.push_back(Text(t, "tokens_across_cut"));
    }
    EXPECT_EQ(across, c.across);
  }
}

TEST_F(UtteranceConversionTest, DiphoneUnitsSkipTheFirstWordsOnsets) {
  // With diphone units the syllable-initial phonemes of the first word
  // (t and d) get no unit; the record's units pair with the rest by
  // position, and the one left over gets an unlinked item.
  LinguisticUtterance utterance;
  // The phonemes are t, a, d, i and sil. Without t and d, targets 0, 1 and 2 go to a, i and sil,
  // which leaves target 3 with no phoneme to hang under.
  ASSERT_TRUE(ConvertFullUtterance(true, Record(kTwoWords), false, &utterance));
  ASSERT_EQ(5, utterance.Specification()->size());
  EXPECT_EQ(nullptr, utterance.Phoneme()->GetItem(0)->first_daughter());
  EXPECT_EQ(nullptr, utterance.Phoneme()->GetItem(2)->first_daughter());
  const LinguisticItem* unit = utterance.Specification()->GetItem(0);
  EXPECT_EQ(unit->parent(), utterance.Phoneme()->GetItem(1));
  // The target keeps the name it has in the record, "t", even though it now sits under the phoneme
  // "a".
  EXPECT_EQ("t", Text(unit, "name"));
  EXPECT_EQ(nullptr, utterance.Specification()->GetItem(3)->parent());
  EXPECT_EQ("i", Text(utterance.Specification()->GetItem(3), "name"));
}

// The flag that admits advanced modifications is the last one before the utterance in both calls,
// but the fifth argument of Convert and the third of ConvertFullUtterance. Each call gets its own
// utterance, since the output must be passed in empty.
TEST_F(UtteranceConversionTest, MalformedVoiceModificationFailsBoth) {
  const UtteranceP record = Record(R"(
    tokens {}
    words { parent: 0 id: "w" voice_mod { advanced { word_index: 0
                                                     transform: MEAN } } })");
  LinguisticUtterance text_level;
  EXPECT_FALSE(Convert(record, phonology_, false, false, true, &text_level));
  LinguisticUtterance full;
  EXPECT_FALSE(ConvertFullUtterance(false, record, true, &full));
  // Without advanced modifications the same record converts.
  LinguisticUtterance plain;
  // The flag decides whether the advanced part can fail the conversion: the same record is refused
  // with it on and accepted with it off.
  EXPECT_TRUE(ConvertFullUtterance(false, record, false, &plain));
}

}  // namespace
}  // namespace kelvo
}  // namespace zovoru
