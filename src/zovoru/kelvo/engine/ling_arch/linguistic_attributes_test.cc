/*
 * Checks the linguistic attributes, the symbol maps below them and the substitution costs above
 * them against small hand-made inputs. Most tests compile one fixed test voice, build an utterance
 * from a compact text and compare a feature's values over all phonemes, in stream order, with a
 * list written out by hand. The utterance has to be built before its features are read. The memo
 * tests compute the same features with and without a live walk memo and demand equal results, so
 * they finish their edits of the utterance before a memo is made. Expected failures are checked
 * through captured log texts as well as return values.
 */
#include "zovoru/kelvo/engine/ling_arch/linguistic_attributes.h"

#include <memory>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "zovoru/kelvo/engine/common/core/stored_form_testutil.h"
#include "zovoru/kelvo/engine/ling_arch/linguistic_testutil.h"

namespace zovoru {
namespace kelvo {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using testutil::LogCapture;

// Indices run from 0 in the order in which symbols first appear, and a repeated symbol keeps its
// first number: "a", "b", "a", "c" gives a=0, b=1, c=2. Adding a known symbol returns its old
// index, while the empty string counts as a symbol of its own and takes the next free one, 3.
TEST(BidirectionalMapTest, NumbersSymbolsInFirstOrder) {
  BidirectionalMap<short> map("m");  // NOLINT(runtime/int)
  map.Build({"a", "b", "a", "c"});
  EXPECT_EQ(map.Size(), 3);
  EXPECT_EQ(map.GetIndex("c"), 2);
  EXPECT_EQ(map.Add("b"), 1);
  EXPECT_EQ(map.Add(""), 3);
  // Building again replaces the old contents instead of adding to them, so the earlier "a" is
  // unknown afterwards.
  map.Build({});
  EXPECT_EQ(map.Size(), 0);
  LogCapture log;
  EXPECT_EQ(map.GetIndex("a"), -1);
  EXPECT_EQ(map.GetSymbol(-3), "");
  // The text "-1" also yields -1 but logs nothing, which is why the list below holds two messages
  // for three failed lookups.
  EXPECT_EQ(map.GetIndex("-1"), -1);
  EXPECT_THAT(log.Texts(),
              ElementsAre("Request for missing entry 'a' in bidirectional map "
                          "\"m\"",
                          "Request for missing index \"-3\" in bidirectional "
                          "map \"m\""));
}

// A listed "sil" keeps its place in the order. When the list lacks it, it is appended after the
// other phones, so "p", "t" puts it at 2 and an empty list puts it at 0.
TEST(BidirectionalMapTest, PhoneMappingAlwaysKnowsSil) {
  PhoneMapping map("phone_mapping");
  map.Build({"p", "sil", "t"});
  EXPECT_EQ(map.GetIndex("sil"), 1);
  EXPECT_EQ(map.Size(), 3);
  map.Build({"p", "t"});
  EXPECT_EQ(map.GetIndex("sil"), 2);
  map.Build({});
  EXPECT_EQ(map.GetIndex("sil"), 0);
  EXPECT_EQ(map.GetSymbol(0), "sil");
}

// Holds the compiled test voice and an utterance that starts out empty; each test that reads
// features fills `utt_` first. GoogleTest makes a new fixture for every test, so changes to the
// utterance cannot leak from one test into another.
class AttributesTest : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test body from running, so no test works on attributes that did
  // not compile.
  void SetUp() override {
    ASSERT_TRUE(TreeMap::StringToTreeMap(testutil::kTestVoiceParams, &params_));
    ASSERT_TRUE(attributes_.Compile(params_));
  }
  // The feature of every phoneme, in stream order.
  std::vector<std::string> Feature(const std::string& name) {
    std::vector<std::string> values;
    for (const LinguisticItem* p = utt_.Phoneme()->head(); p != nullptr;
         p = p->next()) {
      // The "?" stays visible in the result when a feature fails without writing a value. The
      // expectation is not fatal, so the vector still gets one entry per phoneme and the indices
      // used by callers stay valid.
      std::string value = "?";
      EXPECT_TRUE(attributes_.CalculateFeature(utt_, name, *p, &value)) << name;
      values.push_back(value);
    }
    return values;
  }
  TreeMap params_;
  LinguisticAttributes attributes_;
  LinguisticUtterance utt_;
};

// An empty table such as `retroflex` does not stop a voice from compiling.
TEST_F(AttributesTest, CompileFillsTables) {
  EXPECT_EQ(attributes_.phone_mapping().GetIndex("sil"), 13);
  EXPECT_EQ(attributes_.stress().Size(), 3);
  EXPECT_EQ(attributes_.wordtype().GetIndex("content"), 2);
  EXPECT_EQ(attributes_.retroflex().Size(), 0);
  EXPECT_TRUE(attributes_.GetFeatureDefinition("m", "nasal", true));
  EXPECT_TRUE(
      attributes_.GetWordTypeFeatureDefinition("the", "function", true));
  LogCapture log;
  // The definition "nasal" exists and merely lacks the phone, so nothing is logged although
  // logging is asked for. Only the unknown definition "trill" is reported, and only when the last
  // argument is true.
  EXPECT_FALSE(attributes_.GetFeatureDefinition("a", "nasal", true));
  EXPECT_TRUE(log.empty());
  EXPECT_FALSE(attributes_.GetFeatureDefinition("m", "trill", false));
  EXPECT_TRUE(log.empty());
  EXPECT_FALSE(attributes_.GetFeatureDefinition("m", "trill", true));
  EXPECT_THAT(log.Texts(),
              ElementsAre("Missing feature definition in phone_def: trill"));
  // A second compile reads nothing.
  TreeMap empty;
  // An empty tree is refused by a fresh object, so success here can only come from the early
  // return for compiled attributes.
  EXPECT_TRUE(attributes_.Compile(empty));
}

TEST(AttributesCompileTest, MissingPartsFailWithoutEndingTheProcess) {
  // The first four cases each lack something required: everything, the list "all", the word types,
  // and the stress list. The last has all the required entries and is still refused; its
  // `features.vowel` names "v" while `phone_defs` defines only "all".
  const char* const kCases[] = {
      "",
      "phone_defs.vowel { \"a\" } ; word_type.x { \"a\" } ; "
      "features.stress { \"1\" } ;",
      "phone_defs.all { \"a\" } ; features.stress { \"1\" } ;",
      "phone_defs.all { \"a\" } ; word_type.x { \"a\" } ; "
      "features.phrasing { \"mid\" } ;",
      "phone_defs.all { \"a\" } ; word_type.x { \"a\" } ; "
      "features.stress { \"1\" } ; features.vowel { \"v\" } ;",
  };
  for (const char* text : kCases) {
    TreeMap params;
    ASSERT_TRUE(TreeMap::StringToTreeMap(text, &params)) << text;
    LinguisticAttributes attributes;
    LogCapture log;
    EXPECT_FALSE(attributes.Compile(params)) << text;
    EXPECT_FALSE(log.empty());
    EXPECT_FALSE(attributes.compiled());
  }
}

// In the utterance text "|" parts words, "." parts syllables, and a digit after a vowel gives the
// stress of its whole syllable. That is why the "l" before "ou1" already has stress 1.
TEST_F(AttributesTest, PhoneClassFeatures) {
  testutil::BuildUtterance("sil | h e . l ou1 | w er1 l d | sil", &utt_);
  // Phones: sil h e l ou w er l d sil.
  EXPECT_THAT(Feature("name"), ElementsAre("sil", "h", "e", "l", "ou", "w",
                                           "er", "l", "d", "sil"));
  EXPECT_THAT(
      Feature("description"),
      ElementsAre("sil", "consonant", "vowel", "consonant", "vowel",
                  "consonant", "vowel", "consonant", "consonant", "sil"));
  EXPECT_THAT(Feature("height"),
              ElementsAre("sil", "none", "mid", "none", "mid", "none", "mid",
                          "none", "none", "sil"));
  EXPECT_THAT(Feature("tar_height"),
              ElementsAre("sil", "none", "mid", "none", "mid", "none", "mid",
                          "none", "none", "sil"));
  EXPECT_THAT(Feature("diphthong"),
              ElementsAre("sil", "none", "none", "none", "diphthong", "none",
                          "none", "none", "none", "sil"));
  EXPECT_THAT(Feature("voicing_type"),
              ElementsAre("unvoiced", "unvoiced", "none", "none", "none",
                          "none", "none", "none", "none", "unvoiced"));
  // A feature for a single class gives the class name or "none", and a pause gets "none" here,
  // unlike in the height and diphthong features, where it gets "sil".
  EXPECT_THAT(Feature("coronal"),
              ElementsAre("none", "none", "none", "coronal", "none", "none",
                          "none", "coronal", "coronal", "none"));
  EXPECT_THAT(Feature("stress"), ElementsAre("sil", "0", "0", "1", "1", "1",
                                             "1", "1", "1", "sil"));
  EXPECT_EQ(Feature("stress"), Feature("right_stress"));
  // These are the values of "stress" moved one phoneme to the right: each phoneme shows the stress
  // of the one before it, and the first, which has none before it, shows "-1".
  EXPECT_THAT(Feature("left_stress"),
              ElementsAre("-1", "sil", "0", "0", "1", "1", "1", "1", "1", "1"));
  EXPECT_THAT(Feature("phrasing"),
              ElementsAre("sil", "mid", "mid", "mid", "mid", "s-final",
                          "s-final", "s-final", "s-final", "sil"));
  EXPECT_THAT(Feature("emphasis"), Contains("false"));
  EXPECT_EQ(attributes_.Manner("e"), "none");
  EXPECT_EQ(attributes_.Manner("sil"), "sil");
  LogCapture log;
  // A vowel has the regular manner "none", so an unknown phone is told apart by the empty string
  // and the logged error.
  EXPECT_EQ(attributes_.Manner("q"), "");
  EXPECT_THAT(log.Texts(), Contains("Cannot find manner feature for \"q\""));
}

TEST_F(AttributesTest, FailuresLeaveValueAndLog) {
  testutil::BuildUtterance("sil | h e | sil", &utt_);
  LinguisticItem* h = utt_.Phoneme()->GetItem(1);
  LogCapture log;
  std::string value = "kept";
  // An unregistered name fails before anything is written to the value.
  EXPECT_FALSE(attributes_.CalculateFeature(utt_, "nope", *h, &value));
  EXPECT_EQ(value, "kept");
  // "h" has no vowel height set at all but is no vowel: "none".
  EXPECT_TRUE(attributes_.CalculateFeature(utt_, "vpos", *h, &value));
  EXPECT_EQ(value, "none");
  // The diphthong "ou" is in two target heights: the closer one wins.
  h->Set("name", new Val(Val::MakeString("ou")));
  EXPECT_TRUE(attributes_.CalculateFeature(utt_, "tar_height", *h, &value));
  EXPECT_EQ(value, "mid");
  // A phone in no class fails "description" with "none".
  h->Set("name", new Val(Val::MakeString("q")));
  // Clearing drops the message about "nope", so the exact list below covers this one call: one
  // text from the feature itself, then one from `CalculateFeature`.
  log.Clear();
  EXPECT_FALSE(attributes_.CalculateFeature(utt_, "description", *h, &value));
  EXPECT_EQ(value, "none");
  EXPECT_THAT(log.Texts(), ElementsAre("No description feature for: q",
                                       "Failed to calculate feature for "
                                       "description"));
  // A syllable without stress is an error, not the end of the process.
  h->parent()->Erase("stress");
  // The item is "e", and its left stress is read from the phoneme before it, "h", whose syllable
  // has just lost the entry.
  EXPECT_FALSE(attributes_.CalculateFeature(
      utt_, "left_stress", *utt_.Phoneme()->GetItem(2), &value));
}

// "cats" is deliberately split into two syllables, "k a t" and "s", so that syllable and word
// positions differ. Pauses restart the positions inside a phrase, as both the first pause and "a"
// are syllable 1, yet they do not raise the phrase count above 2. The pause before "dog" already
// reports phrase 2.
TEST_F(AttributesTest, PositionAndCountFeatures) {
  testutil::BuildUtterance("sil | a | th e | k a t . s | sil | d o g | sil",
                           &utt_,
                           {"sil", "a", "the", "cats", "sil", "dog", "sil"});
  // Phones: sil a th e k a t s sil d o g sil.
  EXPECT_THAT(Feature("num_phrases_in_utterance"), Contains("2"));
  EXPECT_THAT(Feature("forward_position_of_phrase_in_utterance"),
              ElementsAre("1", "1", "1", "1", "1", "1", "1", "1", "2", "2", "2",
                          "2", "2"));
  EXPECT_THAT(Feature("backward_position_of_phrase_in_utterance"),
              ElementsAre("2", "2", "2", "2", "2", "2", "2", "2", "1", "1", "1",
                          "1", "1"));
  EXPECT_THAT(Feature("forward_position_of_syllable_in_phrase"),
              ElementsAre("1", "1", "2", "2", "3", "3", "3", "4", "1", "1", "1",
                          "1", "1"));
  EXPECT_THAT(Feature("backward_position_of_word_in_phrase"),
              ElementsAre("1", "3", "2", "2", "1", "1", "1", "1", "1", "1", "1",
                          "1", "1"));
  EXPECT_THAT(Feature("forward_position_of_phoneme_in_syllable"),
              ElementsAre("1", "1", "1", "2", "1", "2", "3", "1", "1", "1", "2",
                          "3", "1"));
  EXPECT_THAT(
      Feature("word_type"),
      ElementsAre("sil", "a", "the", "the", "content", "content", "content",
                  "content", "sil", "content", "content", "content", "sil"));
  // The content words are "cats" and "dog". The words strictly between are counted, so the first
  // pause gets 2 for "a" and "the", and "the" gets 0. The pause between "cats" and "dog" adds
  // nothing.
  EXPECT_THAT(Feature("num_words_to_next_content_word"),
              ElementsAre("2", "1", "0", "0", "0", "0", "0", "0", "0", "0", "0",
                          "0", "0"));
  // When no content word is met, the words walked over still count: "the" gets 1 for "a", and
  // "cats" gets 2 for "the" and "a".
  EXPECT_THAT(Feature("num_words_to_previous_content_word"),
              ElementsAre("0", "0", "1", "1", "2", "2", "2", "2", "0", "0", "0",
                          "0", "0"));
  // This position starts at 0, unlike the positions inside a parent, which start at 1, and pauses
  // count as words.
  EXPECT_THAT(Feature("forward_position_of_word_in_utterance"),
              ElementsAre("0", "1", "2", "2", "3", "3", "3", "3", "4", "5", "5",
                          "5", "6"));
  // Pauses count as syllables: three pauses, "a", "the", two in "cats" and one in "dog" make 8.
  EXPECT_THAT(Feature("num_syllables_in_utterance"), Contains("8"));
  EXPECT_THAT(Feature("num_phonemes_in_syllable"),
              ElementsAre("1", "1", "2", "2", "3", "3", "3", "1", "1", "3", "3",
                          "3", "1"));
  // A syllable in which no vowel is found gives "sil", just as a pause does; here that happens for
  // the lone "s" and for "d o g".
  EXPECT_THAT(Feature("syllable_vowel_name"),
              ElementsAre("sil", "a", "e", "e", "a", "a", "a", "sil", "sil",
                          "sil", "sil", "sil", "sil"));
  EXPECT_THAT(Feature("sonorant_pollution"),
              ElementsAre("0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0",
                          "0", "0"));
  // "k" opens both its word and its syllable and is consonant 1 of 1 before the vowel, hence
  // "#i11". The "t" closes its syllable, but "s" still follows in the word, so its code has no
  // closing "#".
  EXPECT_EQ(attributes_.SyllablePositionCode(utt_.Phoneme()->GetItem(4)),
            "#i11");
  EXPECT_EQ(attributes_.SyllablePositionCode(utt_.Phoneme()->GetItem(6)),
            "f11");
}

// The walk memo held while the features of every phone of an utterance
// are computed gives each phone the values that the
// phone-by-phone walks give, over a long utterance of many phrases.
TEST_F(AttributesTest, WalkMemoKeepsEveryFeatureOfALongUtterance) {
  std::string text = "sil";
  std::vector<std::string> names = {"sil"};
  // `names` must get one entry for every word added to `text`. Pauses follow the even sentences,
  // so sentence 0 stands alone, 1 and 2 share a run, 3 and 4 the next, and 29 closes the text. The
  // two extra words in sentences not divisible by 3 make the runs differ in length.
  for (int sentence = 0; sentence < 30; ++sentence) {
    text += " | a | th e | k a1 t . s | d o g . i1";
    names.insert(names.end(), {"a", "the", "cats", "doggy"});
    if (sentence % 3 != 0) {
      text += " | th e | s t a1 n";
      names.insert(names.end(), {"the", "stan"});
    }
    if (sentence % 2 == 0) {
      text += " | sil";
      names.push_back("sil");
    }
  }
  text += " | sil";
  names.push_back("sil");
  testutil::BuildUtterance(text, &utt_, names);
  const std::vector<std::string> features = {
      "forward_position_of_phoneme_in_syllable",
      "backward_position_of_phoneme_in_syllable",
      "forward_position_of_syllable_in_word",
      "backward_position_of_syllable_in_word",
      "forward_position_of_syllable_in_phrase",
      "backward_position_of_syllable_in_phrase",
      "backward_position_of_word_in_phrase",
      "forward_position_of_word_in_phrase",
      "backward_position_of_phrase_in_utterance",
      "forward_position_of_phrase_in_utterance",
      "num_phrases_in_utterance",
      "forward_position_of_token_in_phrase",
      "backward_position_of_token_in_phrase",
      "forward_position_of_syllable_in_token",
      "backward_position_of_syllable_in_token",
      "num_stressed_syllables_before_this_in_phrase",
      "num_stressed_syllables_after_this_in_phrase",
      "num_syllables_to_previous_stressed_syllable",
      "num_syllables_to_next_stressed_syllable",
      "num_content_words_before_this_in_phrase",
      "num_content_words_after_this_in_phrase",
      "num_words_to_next_content_word",
      "num_words_to_previous_content_word",
      "forward_position_of_word_in_utterance",
      "num_phonemes_in_syllable",
      "num_syllables_in_word",
      "num_syllables_in_phrase",
      "num_syllables_in_utterance",
      "num_words_in_phrase",
      "num_words_in_utterance",
      "num_tokens_in_phrase",
      "num_tokens_in_utterance",
      "word_type"};
  int checked = 0;
  for (const std::string& feature : features) {
    // Unknown names are skipped rather than failed, so `checked` guards against a comparison that
    // passes because little was compared: at least 26 of the 33 names must be registered.
    if (!attributes_.HasFeature(feature)) continue;
    ++checked;
    // The reference values have to be computed before the memo exists, since any feature computed
    // on this thread while it lives may be answered from its tables.
    const std::vector<std::string> plain = Feature(feature);
    std::vector<std::string> memoized;
    {
      const LinguisticWalkMemo memo;
      memoized = Feature(feature);
      // Asked again, the memo's tables answer.
      EXPECT_EQ(Feature(feature), memoized) << feature;
    }
    EXPECT_EQ(memoized, plain) << feature;
  }
  EXPECT_GT(checked, 25);
  // One memo for all features at once, as the builder holds it.
  std::vector<std::vector<std::string>> plain, memoized;
  // The plain pass runs through all features before the memo is made. Sharing one memo then shows
  // that tables filled for one feature do not disturb the values of another.
  for (const std::string& feature : features) {
    if (attributes_.HasFeature(feature)) plain.push_back(Feature(feature));
  }
  {
    const LinguisticWalkMemo memo;
    for (const std::string& feature : features) {
      if (attributes_.HasFeature(feature)) {
        memoized.push_back(Feature(feature));
      }
    }
  }
  EXPECT_EQ(memoized, plain);
}

// Items the memo cannot vouch for (here a word without a name) are walked
// as without it, with the same values and errors.
TEST_F(AttributesTest, WalkMemoFallsBackOnIncompleteItems) {
  testutil::BuildUtterance("sil | a | th e | k a t . s | sil | d o g | sil",
                           &utt_,
                           {"sil", "a", "the", "cats", "sil", "dog", "sil"});
  // Word 2 is "the", whose name becomes a number instead of text; word 5 is "dog", which loses its
  // name altogether. Both edits come before any memo, because word items must not change while one
  // lives.
  LinguisticItem* word = utt_.Word()->GetItem(2);
  word->Set("name", new Val(Val::MakeInt(7)));
  word = utt_.Word()->GetItem(5);
  ASSERT_TRUE(word->Erase("name"));
  for (const char* feature :
       {"num_words_to_next_content_word", "num_words_to_previous_content_word",
        "num_content_words_after_this_in_phrase"}) {
    std::vector<std::string> plain_log, memo_log;
    std::vector<bool> plain_ok, memo_ok;
    std::vector<std::string> plain_values, memo_values;
    // Pass 0 runs without a memo and pass 1 with one. Each pass has its own log capture, so the
    // texts can be compared in full, including their order and number.
    for (int pass = 0; pass < 2; ++pass) {
      std::unique_ptr<LinguisticWalkMemo> memo;
      if (pass == 1) memo = std::make_unique<LinguisticWalkMemo>();
      LogCapture log;
      for (const LinguisticItem* p = utt_.Phoneme()->head(); p != nullptr;
           p = p->next()) {
        std::string value = "?";
        const bool ok = attributes_.CalculateFeature(utt_, feature, *p, &value);
        (pass == 0 ? plain_ok : memo_ok).push_back(ok);
        (pass == 0 ? plain_values : memo_values).push_back(value);
      }
      (pass == 0 ? plain_log : memo_log) = log.Texts();
    }
    EXPECT_EQ(memo_ok, plain_ok) << feature;
    EXPECT_EQ(memo_values, plain_values) << feature;
    EXPECT_EQ(memo_log, plain_log) << feature;
    // Without this check the test would also pass if the damaged words were never reached and both
    // logs stayed empty.
    EXPECT_FALSE(plain_log.empty()) << feature;
  }
}

// Distances to stressed syllables: the memo walks each list of syllables
// once; where the links of the list disagree (a prev link that passes over
// a syllable), the distances are walked as without it.
TEST_F(AttributesTest, StressedDistancesWithTheMemoAndWithout) {
  for (const bool broken : {false, true}) {
    SCOPED_TRACE(broken ? "links disagree" : "links agree");
    testutil::BuildUtterance(
        "sil | t a . t a1 . t a | t a . t a | t a . t a1 | t a | sil", &utt_);
    if (broken) {
      LinguisticItem* third = utt_.Syllable()->GetItem(3);
      // Syllable 3, counted from 0, now points back to syllable 1 and passes over the stressed
      // syllable 2, whose next link still leads to 3. A backward walk therefore misses a stress
      // that a forward walk finds.
      third->prev(third->prev()->prev());
    }
    for (const char* feature : {"num_syllables_to_previous_stressed_syllable",
                                "num_syllables_to_next_stressed_syllable"}) {
      const std::vector<std::string> plain = Feature(feature);
      std::vector<std::string> memoized;
      {
        const LinguisticWalkMemo memo;
        memoized = Feature(feature);
      }
      EXPECT_EQ(memoized, plain) << feature;
    }
    // The numbers below hold only for intact links; in the damaged list just the agreement of both
    // ways is required.
    if (broken) continue;
    // Syllables: the pause, eight of "t a" and the pause; the third and
    // the eighth are stressed.
    const LinguisticWalkMemo memo;
    const std::vector<std::string> next =
        Feature("num_syllables_to_next_stressed_syllable");
    // Phones 1, 3, 5 and so on open the two-phone syllables, and 17 is the last pause. The
    // distance includes the stressed syllable reached but not the starting one: the first pause
    // needs 2 steps, and the first stressed syllable needs 5 to the next. With no stress ahead the
    // value is 0. Each value is a single digit, so the joined string stays unambiguous.
    EXPECT_EQ(next[0] + next[1] + next[3] + next[5] + next[15] + next[17],
              "215400");
    const std::vector<std::string> previous =
        Feature("num_syllables_to_previous_stressed_syllable");
    // Looking back, the second stressed syllable is 5 steps from the first, the syllable after it
    // 1 and the closing pause 2; the first pause has nothing before it and gets 0.
    EXPECT_EQ(
        previous[0] + previous[5] + previous[13] + previous[15] + previous[17],
        "01512");
  }
}

TEST_F(AttributesTest, StressCounts) {
  testutil::BuildUtterance("sil | t a . t a1 . t a . t a1 | sil", &utt_);
  std::vector<std::string> before =
      Feature("num_stressed_syllables_before_this_in_phrase");
  std::vector<std::string> after =
      Feature("num_stressed_syllables_after_this_in_phrase");
  std::vector<std::string> previous =
      Feature("num_syllables_to_previous_stressed_syllable");
  // Phones: sil t a t a t a t a sil.
  EXPECT_EQ(before[1] + before[3] + before[5] + before[7], "0112");
  EXPECT_EQ(after[1] + after[3] + after[5] + after[7], "2110");
  // The distance never counts the starting syllable as its own target. The first stressed syllable
  // therefore gets 0 for want of an earlier one, and the second gets 2.
  EXPECT_EQ(previous[1] + previous[3] + previous[5] + previous[7] + previous[9],
            "00121");
}

TEST_F(AttributesTest, PhoneFeaturesCodes) {
  testutil::BuildUtterance("sil | s t a n | d a | sil", &utt_);
  ASSERT_TRUE(attributes_.SetPhoneFeatures(&utt_, false, false));
  std::vector<std::string> codes;
  for (const LinguisticItem* p = utt_.Phoneme()->head(); p != nullptr;
       p = p->next()) {
    codes.push_back(p->Get("mf")->AsFeats()->Get("phon_pos")->AsString());
  }
  // The digits give the consonant's place in its cluster and the cluster's size: "s" and "t"
  // before the vowel are "i12" and "i22". A "#" stands on the side where the word begins or ends,
  // and vowels have no digits.
  EXPECT_THAT(codes, ElementsAre("#sil#", "#i12", "i22", "v", "f11#", "#i11",
                                 "v#", "#sil#"));
  // The second call replaces the codes of the first and pairs the plain codes of neighbours, not
  // the strings already stored. A pause on the left is written as bare "sil", while a pause itself
  // keeps its single code "#sil#" even with a phoneme before it.
  ASSERT_TRUE(attributes_.SetPhoneFeatures(&utt_, false, true));
  codes.clear();
  for (const LinguisticItem* p = utt_.Phoneme()->head(); p != nullptr;
       p = p->next()) {
    codes.push_back(p->Get("mf")->AsFeats()->Get("phon_pos")->AsString());
  }
  EXPECT_THAT(codes, ElementsAre("#sil#", "sil-#i12", "#i12-i22", "i22-v",
                                 "v-f11#", "f11#-#i11", "#i11-v#", "#sil#"));
}

TEST(SubstitutionCostTest, TablesAndPhonePositions) {
  TreeMap table;
  ASSERT_TRUE(
      TreeMap::StringToTreeMap("sub.a_b 2 ; sub.default 7.5 ;", &table));
  // The key is built as "from_to", so the price is directional: a to b finds `a_b` and costs 2,
  // while b to a has no entry and takes the default 7.5.
  EXPECT_EQ(SubstitutionCost("stress", "a", "b", table), 2.0f);
  EXPECT_EQ(SubstitutionCost("stress", "b", "a", table), 7.5f);
  TreeMap none;
  EXPECT_EQ(TableSubstitutionCost("x", "x", none), 0.0f);
  LogCapture log;
  // Unlike values without any "sub" set cost 0, just as equal values do, so only the log tells the
  // two apart.
  EXPECT_EQ(TableSubstitutionCost("x", "y", none), 0.0f);
  EXPECT_FALSE(log.empty());

  TreeMap pos;
  ASSERT_TRUE(TreeMap::StringToTreeMap("sub.word_boundary 4 ;", &pos));
  // The first pair spans a word boundary and the second lies inside a word, so `word_boundary` is
  // charged. In the next check both pairs lie inside words, and the differing place numbers alone
  // cost nothing here.
  EXPECT_EQ(PhonPosSubstitutionCost("f11#-#i11", "i22-v", pos), 4.0f);
  EXPECT_EQ(PhonPosSubstitutionCost("i11-v", "i22-v", pos), 0.0f);

  EXPECT_EQ(PhonPosMatchCost("#i12", "*i***"), 3.0f);
  EXPECT_EQ(PhonPosMatchCost("#i12", "c**"), 1.0f);
  // The code is the first argument and the pattern the second. A vowel against a syllable-final
  // pattern costs 20, far more than the 3 and 1 of the starred patterns above.
  EXPECT_EQ(PhonPosMatchCost("v#", "f11"), 20.0f);
  std::string b, t, n, a;
  // The split is purely by place: the first letter after the boundary mark is the type and the
  // rest up to the closing mark is the number, so "sil" falls into "s" and "il". A missing opening
  // mark is returned as "~".
  SplitPhonPos("#sil#", &b, &t, &n, &a);
  EXPECT_EQ(b + "|" + t + "|" + n + "|" + a, "#|s|il|#");
  SplitPhonPos("f21#", &b, &t, &n, &a);
  EXPECT_EQ(b + "|" + t + "|" + n + "|" + a, "~|f|21|#");
  // The outputs still hold "f" and "21" from the call before, so this also shows that an empty
  // code resets them.
  SplitPhonPos("", &b, &t, &n, &a);
  EXPECT_EQ(t + n, "");
}

}  // namespace
}  // namespace kelvo
}  // namespace zovoru
