/*
 * Checks the builder from text to target units: WordID and stream texts are read into utterances,
 * written back or refused, and phoneme-level utterances get diphone or phone units with context
 * features and times. The text tests use a builder without parameters, while BuilderTest compiles
 * the attributes from a shared voice definition and TimingTest adds a small timed utterance.
 * Target units must hang below their phonemes before a specification is made; FetchPronunciations
 * creates them itself, and the other tests append them by hand. Refusals are checked by the false,
 * null or empty result, in most tests together with the captured log.
 */
#include "zovoru/kelvo/engine/ling_arch/linguistic_builder.h"

#include <map>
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
using ::testing::HasSubstr;
using testutil::LogCapture;

// An item without a name yields "?", so the list keeps one entry per item and a missing name shows
// up as a mismatch in its own place.
std::vector<std::string> Names(const LinguisticStream& stream) {
  std::vector<std::string> names;
  for (const LinguisticItem* i = stream.head(); i != nullptr; i = i->next()) {
    names.push_back(i->Contains("name") ? i->Get("name")->AsString() : "?");
  }
  return names;
}

// An utterance of `words` phrases-and-words built through a WordID text.
std::string WordIdText(const std::vector<std::string>& lines) {
  // Puts the two header lines in front, so a text made here has to be read with `with_header` set
  // to true.
  std::string text = "DrennickCorvFile WordID\r\nVersion 01\r\n";
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// Writes the utterance, reads that text back and writes it again. The two written texts must be
// equal, so the test pins a stable round trip and not the exact layout of the file.
TEST(WordIdFileTest, OneTwoAndManyWordsRoundTrip) {
  // Both lexicons, the parameters and the attributes are null here: reading and writing WordID
  // text needs none of them.
  LinguisticBuilder builder;
  const std::vector<std::vector<std::string>> cases = {
      {"hello"}, {"hello", "world"}, {"a", "b", "c", "d"}};
  for (const auto& words : cases) {
    std::vector<std::string> lines;
    for (size_t i = 0; i < words.size(); ++i) {
      // The line has no TOKEN section, yet the token names are later expected to equal the word
      // names: each word gets a token of its own name.
      std::string line = "/ WORDID name \"" + words[i] +
                         "\" ; variant \"v1\" ; emphasis \"true\" ; ";
      // A PHRASE section opens a phrase that lasts until the next one. With four words, phrases
      // start at "a" and "c", which gives 2; with one or two words only index 0 opens one, which
      // gives 1.
      if (i == 0 || i == 2) line += "/ PHRASE name \"p" + words[i] + "\" ; ";
      lines.push_back(line);
      // A line holding only "." must not become a word, or the word count below would be one too
      // high.
      if (i == 0) lines.push_back(".");
    }
    std::unique_ptr<LinguisticUtterance> utt(
        builder.ReadWordIdFile(WordIdText(lines), true));
    ASSERT_NE(utt, nullptr) << words.size();
    EXPECT_EQ(Names(*utt->Word()), words);
    EXPECT_EQ(Names(*utt->Token()), words);
    EXPECT_EQ(utt->Phrase()->size(), words.size() > 2 ? 2 : 1);
    const std::string written = builder.WriteWordIdFile(*utt, "word:emphasis");
    std::unique_ptr<LinguisticUtterance> again(
        builder.ReadWordIdFile(written, true));
    ASSERT_NE(again, nullptr) << written;
    EXPECT_EQ(builder.WriteWordIdFile(*again, "word:emphasis"), written);
    EXPECT_EQ(Names(*again->Phrase()), Names(*utt->Phrase()));
  }
}

// Each text breaks one rule: it is empty, has a header but no words, has a wrong first line, has
// another version, has a first word without a phrase, or lacks the ";" that closes a value before
// the next section.
TEST(WordIdFileTest, RefusesBadInput) {
  LinguisticBuilder builder;
  const char* const kCases[] = {
      "",
      "DrennickCorvFile WordID\nVersion 01\n",
      "Other\nVersion 01\n/ WORDID name \"a\" ; / PHRASE name \"p\" ;\n",
      "DrennickCorvFile WordID\nVersion 02\n/ WORDID name \"a\" ; / PHRASE "
      "name \"p\" ;\n",
      "DrennickCorvFile WordID\nVersion 01\n/ WORDID name \"a\" ;\n",
      "DrennickCorvFile WordID\nVersion 01\n/ WORDID name \"a\" / PHRASE name "
      "\"p\" ;\n",
  };
  for (const char* text : kCases) {
    // A fresh capture for each text, so that a record left by an earlier case can't satisfy the
    // check.
    LogCapture log;
    EXPECT_EQ(builder.ReadWordIdFile(text, true), nullptr) << text;
    EXPECT_FALSE(log.empty()) << text;
  }
  // "word" lacks the ":feature" half of the pair. The utterance has no words either, so the log
  // record is what shows that the empty result comes from the refused list.
  LogCapture log;
  LinguisticUtterance utt;
  EXPECT_EQ(builder.WriteWordIdFile(utt, "word"), "");
  EXPECT_THAT(log.Texts(), ElementsAre("incorrect `kept_features`: `word`"));
}

// The variant holds a whole "/ PHRASE" opening and the phrase name holds a keyword and the "/ "
// section end. A plain search for either would cut the values short or find a TOKEN section;
// instead the token takes its name from the word, "a".
TEST(WordIdFileTest, KeywordsInsideQuotedValuesAreText) {
  LinguisticBuilder builder;
  const std::string text = WordIdText(
      {"/ WORDID name \"a\" ; variant \"x / PHRASE y\" ; / PHRASE name "
       "\"TOKEN/ \" ;"});
  std::unique_ptr<LinguisticUtterance> utt(builder.ReadWordIdFile(text, true));
  ASSERT_NE(utt, nullptr);
  EXPECT_EQ(utt->Word()->head()->Get("variant")->AsString(), "x / PHRASE y");
  EXPECT_EQ(utt->Phrase()->head()->Get("name")->AsString(), "TOKEN/ ");
  EXPECT_EQ(utt->Token()->head()->Get("name")->AsString(), "a");
  // A long value is written whole.
  const std::string long_name(3000, 'w');
  // The search text ends with the closing quote, so a name cut anywhere before its 3000th
  // character would fail.
  utt->Word()->head()->Set("name", new Val(Val::MakeString(long_name)));
  EXPECT_THAT(builder.WriteWordIdFile(*utt, ""), HasSubstr(long_name + "\""));
}

// Parses the test voice and compiles the attributes from it before each test. The builders made in
// the tests keep plain pointers to these members, which outlive them because the fixture is
// destroyed after the test body.
class BuilderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(TreeMap::StringToTreeMap(testutil::kTestVoiceParams, &voice_));
    ASSERT_TRUE(attributes_.Compile(voice_));
  }
  TreeMap voice_;
  LinguisticAttributes attributes_;
};

// An empty symbol is a suffix of every phone, so if it were not skipped "t" would be given an
// empty stress. The stress feature has to stay absent for a phone without a symbol.
TEST_F(BuilderTest, StripStressSkipsEmptySymbols) {
  TreeMap params;
  ASSERT_TRUE(TreeMap::StringToTreeMap(
      "phone_defs.all { \"a\" } ; word_type.x { \"a\" } ; "
      "features.stress { \"\" \"1\" \"2\" } ;",
      &params));
  LinguisticAttributes attributes;
  ASSERT_TRUE(attributes.Compile(params));
  LinguisticBuilder builder(&params, &attributes);
  LinguisticItem syllable;
  EXPECT_EQ(builder.StripStress("t", &syllable), "t");
  EXPECT_FALSE(syllable.Contains("stress"));
  // Only the symbol at the end goes, and only one: "a12" loses the "2" and keeps the "1", although
  // "1" comes earlier in the list of symbols.
  EXPECT_EQ(builder.StripStress("a12", &syllable), "a1");
  EXPECT_EQ(syllable.Get("stress")->AsString(), "2");
  // The pause is returned unchanged but still marks its syllable, replacing the "2" left there by
  // the previous call.
  EXPECT_EQ(builder.StripStress("sil", &syllable), "sil");
  EXPECT_EQ(syllable.Get("stress")->AsString(), "sil");
}

// Runs the whole path from WordID text to filled diphone units. No lexicon is given, so the
// phonemes come from the "pron" feature of the words, where "." separates syllables and a trailing
// digit is the stress.
TEST_F(BuilderTest, PronunciationsAndDiphoneSpecification) {
  TreeMap params;
  ASSERT_TRUE(TreeMap::StringToTreeMap(
      "unit_type \"diphone\" ; stress true ;"
      "specification.right.segment.this { \"name\" \"height\" } ;"
      "specification.left.word.next { \"name\" } ;"
      "specification.joint.segment.prev { \"voicing\" } ;"
      "specification.joint.segment.this { \"phon_pos\" } ;",
      &params));
  LinguisticBuilder builder(&params, nullptr, &attributes_);
  LinguisticBuilder reader;
  std::unique_ptr<LinguisticUtterance> utt(reader.ReadWordIdFile(
      WordIdText({"/ WORDID name \"sil\" ; variant \"v\" ; pron \"sil\" ; "
                  "pause 200 ; / PHRASE name \"sil\" ;",
                  "/ WORDID name \"hello\" ; variant \"v\" ; pron \"h e0 . "
                  "l ou1\" ; / PHRASE name \"p\" ;",
                  "/ WORDID name \"sil\" ; variant \"v\" ; pron \"sil\" ; / "
                  "PHRASE name \"sil\" ;"}),
      true));
  ASSERT_NE(utt, nullptr);
  // This one call pronounces the words, creates the target items and fills them; there is no
  // separate call to MakeSpecification.
  ASSERT_TRUE(builder.FetchPronunciations(utt.get()));
  EXPECT_THAT(Names(*utt->Phoneme()),
              ElementsAre("sil", "h", "e", "l", "ou", "sil"));
  // A diphone joins two neighbouring phonemes, so 6 phonemes give 5 units.
  EXPECT_THAT(Names(*utt->Specification()),
              ElementsAre("sil-h", "h-e", "e-l", "l-ou", "ou-sil"));
  // The word's "pause 200" is handed down to its first phoneme, inside the nested feature set, and
  // reads back as a float.
  EXPECT_EQ(utt->Phoneme()
                ->head()
                ->Get("voicemod_command")
                ->AsFeats()
                ->Get("pause")
                ->AsFloat(),
            200.0f);
  // Keys in "mf" are built as side+relation+position+feature. The first unit is "sil-h": its right
  // phoneme is "h", and the word after its left phoneme is "hello", which is represented by its
  // first phoneme, again "h".
  const TreeMap* first_mf = utt->Specification()->head()->Get("mf")->AsFeats();
  EXPECT_EQ(first_mf->Get("right+segment+this+name")->AsString(), "h");
  EXPECT_EQ(first_mf->Get("left+word+next+name")->AsString(), "h");
  // The joint context of the first unit is the utterance's first phoneme,
  // which has no left neighbour: the pause stands in.
  EXPECT_EQ(first_mf->Get("joint+segment+prev+voicing")->AsString(), "sil-sil");
  // A joint feature holds the values of both halves linked by "-". Here it is read under the short
  // key "phon_pos", and for the last unit under the full key.
  EXPECT_EQ(first_mf->Get("phon_pos")->AsString(), "sil-#i11");
  const TreeMap* last_mf = utt->Specification()->tail()->Get("mf")->AsFeats();
  EXPECT_EQ(last_mf->Get("joint+segment+this+phon_pos")->AsString(), "v#-sil");
  // Items are counted from 0, so 4 is "ou". Its name has lost the "1" of "ou1", which must survive
  // as the stress feature.
  EXPECT_EQ(utt->Phoneme()->GetItem(4)->Get("stress")->AsString(), "1");
}

// A builder with null attributes, null parameters or no specification plan must return false. The
// same utterance is used throughout, and the last call shows that it can still be filled after the
// refusals.
TEST_F(BuilderTest, MissingResourcesFailInsteadOfEndingTheProcess) {
  TreeMap params;
  ASSERT_TRUE(TreeMap::StringToTreeMap(
      "unit_type \"phone\" ; specification.segment.this { \"name\" } ;",
      &params));
  LinguisticUtterance utt;
  testutil::BuildUtterance("sil | h e | sil", &utt);
  for (LinguisticItem* p = utt.Phoneme()->head(); p; p = p->next()) {
    // Phone units go one to each phoneme. Setting the same item as first and last daughter makes
    // it the phoneme's only child.
    LinguisticItem* unit = utt.Specification()->AppendItem();
    p->first_daughter(unit);
    p->last_daughter(unit);
  }
  LogCapture log;
  LinguisticBuilder no_attributes(&params, nullptr);
  EXPECT_FALSE(no_attributes.MakeSpecification(&utt, false, false));
  EXPECT_THAT(log.Texts(), Contains("Linguistic attributes are NULL"));
  LinguisticBuilder no_params(nullptr, &attributes_);
  EXPECT_FALSE(no_params.MakeSpecification(&utt, false, false));
  LinguisticBuilder builder(&params, &attributes_);
  // A missing plan is refused with its own message.
  TreeMap no_plan_params;
  ASSERT_TRUE(
      TreeMap::StringToTreeMap("unit_type \"phone\" ;", &no_plan_params));
  LinguisticBuilder no_plan(&no_plan_params, &attributes_);
  // Drops the earlier records, so that the message below can only come from the builder without a
  // plan.
  log.Clear();
  EXPECT_FALSE(no_plan.MakeSpecification(&utt, false, false));
  EXPECT_THAT(log.Texts(),
              Contains("Couldn't find 'specification' definition in params "
                       "file"));
  ASSERT_TRUE(builder.MakeSpecification(&utt, false, false));
  EXPECT_THAT(Names(*utt.Specification()), ElementsAre("sil", "h", "e", "sil"));
}

// A piece cut off a longer sentence counts the sentence's tokens across
// each cut (told by its framing pauses) into the counts and positions of
// the phrase next to that cut and into the utterance's counts; features of
// other kinds and the counts of an ordinary sentence stay.
TEST_F(BuilderTest, PhrasesGoOnAcrossCuts) {
  TreeMap params;
  ASSERT_TRUE(TreeMap::StringToTreeMap(
      "unit_type \"phone\" ;"
      "specification.syllable.this { \"stress\" "
      "\"forward_position_of_syllable_in_phrase\" "
      "\"backward_position_of_syllable_in_phrase\" } ;"
      "specification.word.this { \"forward_position_of_word_in_phrase\" "
      "\"backward_position_of_word_in_phrase\" } ;"
      "specification.phrase.this { \"num_syllables_in_phrase\" "
      "\"num_words_in_phrase\" } ;"
      "specification.utterance.this { \"num_syllables_in_utterance\" } ;",
      &params));
  // One builder serves all cases; only the token features of the utterance differ between them.
  LinguisticBuilder builder(&params, &attributes_);
  // The features of the first and last spoken phoneme ("h", "d").
  using Features = std::map<std::string, std::string>;
  // Builds a new utterance for each call, so no cut marks carry over. Results leave through
  // pointers because the ASSERT macros need a function that returns void.
  auto spoken = [&](int before, int after, Features* first, Features* last) {
    LinguisticUtterance utt;
    testutil::BuildUtterance("sil | h e1 . l ou | b a | w er1 l d | sil", &utt);
    for (LinguisticItem* p = utt.Phoneme()->head(); p; p = p->next()) {
      LinguisticItem* unit = utt.Specification()->AppendItem();
      p->first_daughter(unit);
      p->last_daughter(unit);
    }
    // The feature is set only for a positive count; with 0 the pause stays unmarked, as in an
    // ordinary sentence.
    if (before > 0) {
      utt.Token()->head()->Set("tokens_across_cut",
                               new Val(Val::MakeInt(before)));
    }
    if (after > 0) {
      utt.Token()->tail()->Set("tokens_across_cut",
                               new Val(Val::MakeInt(after)));
    }
    ASSERT_TRUE(builder.MakeSpecification(&utt, false, false));
    // Counting from 0 with the opening pause first, the phonemes run sil, h, e, l, ou, b, a, w,
    // er, l, d, sil, so "h" is 1 and "d" is 10.
    const std::pair<int, Features*> wanted[] = {{1, first}, {10, last}};
    for (const auto& [phoneme, out] : wanted) {
      const TreeMap* mf =
          utt.Specification()->GetItem(phoneme)->Get("mf")->AsFeats();
      out->clear();
      // Counts and positions are stored as strings, which is why they are compared through stoi
      // later; values of other types are left out.
      for (const auto& entry : mf->map()) {
        if (entry.second->type == Val::STRING) {
          (*out)[entry.first] = entry.second->AsString();
        }
      }
    }
  };
  Features plain_first, plain_last;
  spoken(0, 0, &plain_first, &plain_last);
  // Positions count from 1 and the framing pauses are not counted, so the first spoken syllable is
  // 1 from the front and the last is 1 from the back.
  ASSERT_EQ(plain_first["syllable+this+forward_position_of_syllable_in_phrase"],
            "1");
  ASSERT_EQ(plain_last["syllable+this+backward_position_of_syllable_in_phrase"],
            "1");
  // No cut, a cut before, a cut after, and both. The unequal numbers 7 and 30 would reveal a gain
  // added on the wrong side.
  const struct {
    int before, after;
  } kCases[] = {{0, 0}, {7, 0}, {0, 30}, {7, 30}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::to_string(c.before) + " " + std::to_string(c.after));
    Features first, last;
    spoken(c.before, c.after, &first, &last);
    // What each feature gains across the cuts, at the first and the last
    // spoken phoneme.
    const std::map<std::string, std::pair<int, int>> gains = {
        {"syllable+this+stress", {0, 0}},
        {"syllable+this+forward_position_of_syllable_in_phrase",
         {c.before, c.before}},
        {"syllable+this+backward_position_of_syllable_in_phrase",
         {c.after, c.after}},
        {"word+this+forward_position_of_word_in_phrase", {c.before, c.before}},
        {"word+this+backward_position_of_word_in_phrase", {c.after, c.after}},
        {"phrase+this+num_syllables_in_phrase",
         {c.before + c.after, c.before + c.after}},
        {"phrase+this+num_words_in_phrase",
         {c.before + c.after, c.before + c.after}},
        {"utterance+this+num_syllables_in_utterance",
         {c.before + c.after, c.before + c.after}},
    };
    // With 7 before and 30 after, the forward position of the first syllable goes from 1 to 8, the
    // backward position of the last from 1 to 31, and each total grows by 37. Syllable counts grow
    // by the token count itself, just as word counts do.
    for (const auto& [feature, gain] : gains) {
      SCOPED_TRACE(feature);
      ASSERT_EQ(first.count(feature), 1u);
      ASSERT_EQ(last.count(feature), 1u);
      // Stress is not a count, so it is compared as text and must not change with a cut.
      if (feature == "syllable+this+stress") {
        EXPECT_EQ(first[feature], plain_first[feature]);
        continue;
      }
      EXPECT_EQ(std::stoi(first[feature]),
                std::stoi(plain_first[feature]) + gain.first);
      EXPECT_EQ(std::stoi(last[feature]),
                std::stoi(plain_last[feature]) + gain.second);
    }
  }
}

// "sil | h e | sil" with aligned times; unit items hang below the phonemes
// (every phoneme but the first for diphones).
class TimingTest : public BuilderTest {
 protected:
  // Fills the members that the other helpers read. `params_` and `utt_` are not cleared here, so a
  // test that builds more than once has to clear them first.
  void Build(const char* params_text, bool diphone) {
    ASSERT_TRUE(TreeMap::StringToTreeMap(params_text, &params_));
    testutil::BuildUtterance("sil | h e | sil", &utt_);
    utt_.set_name("rec01");
    const float times[][2] = {
        {0.0f, 0.5f}, {0.5f, 0.6f}, {0.6f, 0.9f}, {0.9f, 1.5f}};
    int i = 0;
    for (LinguisticItem* p = utt_.Phoneme()->head(); p; p = p->next(), ++i) {
      p->Set("start", new Val(Val::MakeFloat(times[i][0])));
      p->Set("end", new Val(Val::MakeFloat(times[i][1])));
      // A diphone unit hangs below its right phoneme, and the first phoneme is not the right half
      // of any pair: 4 phonemes give 3 units.
      if (diphone && i == 0) continue;
      LinguisticItem* unit = utt_.Specification()->AppendItem();
      p->first_daughter(unit);
      p->last_daughter(unit);
    }
  }
  LinguisticItem* Phoneme(int i) { return utt_.Phoneme()->GetItem(i); }
  // The float times "start", "mid", "phone_boundary", "end" of each unit,
  // -1 where absent.
  std::vector<std::vector<float>> Times() {
    std::vector<std::vector<float>> rows;
    for (const LinguisticItem* u = utt_.Specification()->head(); u;
         u = u->next()) {
      // The unit's "filename" is the name of the utterance, set to "rec01" in Build.
      EXPECT_EQ(u->Get("filename")->AsString(), "rec01");
      std::vector<float> row;
      for (const char* name : {"start", "mid", "phone_boundary", "end"}) {
        row.push_back(u->Contains(name) ? u->Get(name)->AsFloat() : -1.0f);
      }
      rows.push_back(row);
    }
    return rows;
  }
  void ExpectTimes(const std::vector<std::vector<float>>& expected) {
    const std::vector<std::vector<float>> got = Times();
    // Stops before the loop if a unit is missing or extra, since the loop indexes both lists by
    // the same number.
    ASSERT_EQ(got.size(), expected.size());
    for (size_t u = 0; u < got.size(); ++u) {
      for (size_t k = 0; k < 4; ++k) {
        // The tolerance absorbs the float rounding of middles and trimmed times.
        EXPECT_NEAR(got[u][k], expected[u][k], 1e-6)
            << "unit " << u << " " << k;
      }
    }
  }
  TreeMap params_;
  LinguisticUtterance utt_;
};

// Each unit runs from the middle of its left phoneme to the middle of its right one, with the
// boundary between them as "mid" and "phone_boundary". For "sil-h" that is (0 + 0.5) / 2 = 0.25,
// then 0.5, then (0.5 + 0.6) / 2 = 0.55.
TEST_F(TimingTest, DiphoneUnitsRunFromMiddleToMiddle) {
  Build(
      "unit_type \"diphone\" ; silence_normalisation \"true\" ;"
      "specification.right.segment.this { \"name\" } ;",
      true);
  // The central aligner state of "h" is consulted only with state boundaries.
  Phoneme(1)->Set("aligner_state_boundaries",
                  new Val(Val::MakeFloatList({0.52f, 0.54f})));
  LinguisticBuilder builder(&params_, &attributes_);
  ASSERT_TRUE(builder.MakeDiphoneSpecification(&utt_, true, false));
  EXPECT_THAT(Names(*utt_.Specification()),
              ElementsAre("sil-h", "h-e", "e-sil"));
  // A string "true" leaves the silences untouched.
  ExpectTimes({{0.25f, 0.5f, 0.5f, 0.55f},
               {0.55f, 0.6f, 0.6f, 0.75f},
               {0.75f, 0.9f, 0.9f, 1.2f}});
  // The middle of "h" is now that of its central state, (0.52 + 0.54) / 2 = 0.53. It moves the end
  // of one unit and the start of the next together. The other phonemes have no state boundaries
  // and keep their plain middles.
  ASSERT_TRUE(builder.MakeDiphoneSpecification(&utt_, true, true));
  ExpectTimes({{0.25f, 0.5f, 0.5f, 0.53f},
               {0.53f, 0.6f, 0.6f, 0.75f},
               {0.75f, 0.9f, 0.9f, 1.2f}});
  // Bool true trims the opening pause to 0.01 s before the first phone
  // boundary and the closing one to 0.1 s after the last.
  params_.Set("silence_normalisation", new Val(Val::MakeBool(true)));
  // The builder holds a pointer to `params_`, so it sees the new value without being rebuilt, and
  // the same units are filled again with new times.
  ASSERT_TRUE(builder.MakeDiphoneSpecification(&utt_, true, false));
  ExpectTimes({{0.49f, 0.5f, 0.5f, 0.55f},
               {0.55f, 0.6f, 0.6f, 0.75f},
               {0.75f, 0.9f, 0.9f, 1.0f}});
  // A phoneme without times gives its unit zeros (no boundary to trim to);
  // the next unit starts at 0.
  Phoneme(1)->Erase("start");
  // A missing time is no failure. The opening unit starts at 0.25 again, untrimmed, while the
  // closing one still has its boundary and ends at 0.9 + 0.1 = 1.0.
  ASSERT_TRUE(builder.MakeDiphoneSpecification(&utt_, true, false));
  ExpectTimes({{0.25f, 0.0f, 0.0f, 0.0f},
               {0.0f, 0.6f, 0.6f, 0.75f},
               {0.75f, 0.9f, 0.9f, 1.0f}});
}

// The unquoted true is parsed as a bool, so the pauses are trimmed here: the first starts at 0.5 -
// 0.01 = 0.49 and the last ends at 0.9 + 0.01 = 0.91, a shorter remainder than the 0.1 s kept
// after a closing diphone.
TEST_F(TimingTest, PhoneUnitsTakeThePhonemeTimes) {
  Build(
      "unit_type \"phone\" ; silence_normalisation true ;"
      "specification.segment.this { \"name\" } ;",
      false);
  LinguisticBuilder builder(&params_, &attributes_);
  ASSERT_TRUE(builder.MakePhoneSpecification(&utt_, true));
  // No "mid" or "phone_boundary"; pauses keep 0.01 s next to the speech.
  ExpectTimes({{0.49f, -1.0f, -1.0f, 0.5f},
               {0.5f, -1.0f, -1.0f, 0.6f},
               {0.6f, -1.0f, -1.0f, 0.9f},
               {0.9f, -1.0f, -1.0f, 0.91f}});
}

// Spoils the start of "e", which ends at 0.9: once with a number after that end and twice with a
// string. MakeSpecification must return false each time.
TEST_F(TimingTest, BadTimesAreRefused) {
  struct Case {
    bool diphone;
    const char* start;  // the time of "e", parsed as a value
    const char* message;
  };
  const Case cases[] = {
      // Start after end: the boundary calculator reports it on its own log.
      {true, "0.95", ""},
      {true, "\"x\"", "is not a number"},
      {false, "\"x\"", "is not a number"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start);
    // The fixture is shared by all cases of the loop; without clearing, Build would add its units
    // to those of the previous case.
    utt_.Clear();
    params_.Clear();
    Build(c.diphone ? "unit_type \"diphone\" ;"
                      "specification.right.segment.this { \"name\" } ;"
                    : "unit_type \"phone\" ;"
                      "specification.segment.this { \"name\" } ;",
          c.diphone);
    TreeMap value;
    ASSERT_TRUE(
        TreeMap::StringToTreeMap(std::string("t ") + c.start + " ;", &value));
    // Parsing the text gives the value its own type, number or string. The phoneme gets a copy,
    // since the parsed map ends with this round of the loop.
    Phoneme(2)->Set("start", new Val(*value.Get("t")));
    LinguisticBuilder builder(&params_, &attributes_);
    LogCapture log;
    EXPECT_FALSE(builder.MakeSpecification(&utt_, true, false));
    // An empty message matches any log, so for the first case only the false result counts.
    EXPECT_THAT(log.text(), HasSubstr(c.message));
  }
}

// A higher-level neighbour is represented by its first phoneme: for "e" the next syllable gives
// "l" and its own syllable gives "h". The next phrase gives "w", so the pause in between is passed
// over, whereas the previous word may be the pause itself.
TEST_F(BuilderTest, FindContextSegment) {
  LinguisticUtterance utt;
  testutil::BuildUtterance("sil | h e . l ou1 | sil | w er1 l d | sil", &utt);
  LinguisticBuilder builder(&voice_, &attributes_);
  const LinguisticItem* first = utt.Phoneme()->head();
  const LinguisticItem* e = utt.Phoneme()->GetItem(2);
  auto name = [](const LinguisticItem* item) {
    return item == nullptr ? std::string("null")
                           : item->Get("name")->AsString();
  };
  EXPECT_EQ(builder.FindContextSegment(first, "segment", "prev"), first);
  EXPECT_EQ(name(builder.FindContextSegment(e, "syllable", "next")), "l");
  EXPECT_EQ(name(builder.FindContextSegment(e, "syllable", "this")), "h");
  EXPECT_EQ(name(builder.FindContextSegment(e, "phrase", "next")), "w");
  EXPECT_EQ(name(builder.FindContextSegment(e, "word", "prev")), "sil");
  LogCapture log;
  // The utterance has no neighbours, so only "this" is accepted, and it returns the segment
  // without a log record.
  EXPECT_EQ(builder.FindContextSegment(e, "utterance", "this"), e);
  EXPECT_EQ(builder.FindContextSegment(e, "utterance", "next"), nullptr);
  // Both names are unknown, but only the relation is reported: it is checked before the position.
  EXPECT_EQ(builder.FindContextSegment(e, "clause", "sideways"), nullptr);
  EXPECT_THAT(log.Texts(),
              ElementsAre("Relation name 'utterance' only supports position "
                          "type 'this'",
                          "Unknown type of relation name for context "
                          "features: clause"));
}

}  // namespace
}  // namespace kelvo
}  // namespace zovoru

namespace zovoru {
namespace kelvo {
namespace {

// A section opens a new item at its level, and a line without one goes on with the open item. The
// line with "ai" has only a PHONEME section, so "ai" becomes the last daughter of the first
// syllable; the "." line adds nothing.
TEST(ReadStreamTextTest, ReadsLevelsAndChainsPhonemeTimes) {
  const std::string text =
      "\"utt one\"\n"
      "/ PHRASE name \"a/ PHONEME b\" ; / WORDID name \"hi\" ; variant \"1\" ; "
      "/ SYLLABLE stress \"1\" ; / PHONEME name \"h\" ; end 10 ;\n"
      ".\n"
      "/ PHONEME name \"ai\" ; end 2.5 ;\n"
      "/ WORDID name \"yo\" ; / SYLLABLE stress \"0\" ; "
      "/ PHONEME name \"j\" ; end 4.0 ;\n";
  LinguisticBuilder builder;
  std::unique_ptr<LinguisticUtterance> utt(
      builder.ReadStreamText(text, false, false));
  ASSERT_NE(utt, nullptr);
  EXPECT_EQ(utt->name(), "utt one");
  EXPECT_EQ(utt->Phrase()->size(), 1);
  EXPECT_EQ(utt->Phrase()->head()->Get("name")->AsString(), "a/ PHONEME b");
  EXPECT_EQ(utt->Word()->size(), 2);
  EXPECT_EQ(utt->Token()->tail()->Get("name")->AsString(), "yo");
  EXPECT_EQ(utt->Syllable()->head()->last_daughter(),
            utt->Phoneme()->head()->next());
  // Each phoneme starts where the one before ends, and the first starts at 0. The integer end 10
  // must come back as a float start, and the end 2.5 that lies before it is taken as it stands.
  const float starts[] = {0.0f, 10.0f, 2.5f};
  int i = 0;
  for (const LinguisticItem* ph = utt->Phoneme()->head(); ph != nullptr;
       ph = ph->next(), ++i) {
    EXPECT_EQ(ph->Get("start")->type, Val::FLOAT);
    EXPECT_FLOAT_EQ(ph->Get("start")->AsFloat(), starts[i]);
  }
  EXPECT_EQ(i, 3);
  EXPECT_TRUE(LinguisticUtterance::ValidateStream(utt->Phrase()));
}

TEST(ReadStreamTextTest, RefusesBadInput) {
  LinguisticBuilder builder;
  for (const char* text : {
           "",
           "name\n/ PHONEME name \"h\" ;\n",  // no phrase or word
           "name\n/ PHRASE name \"p\" ; / WORDID name \"w\" ; "
           "/ PHONEME name \"h\"\n",  // missing ';'
           "name\n/ PHRASE name \"p\" ; / WORDID variant \"1\" ; "
           "/ PHONEME name \"h\" ;\n",  // word without a name
       }) {
    // The caller owns the result, so the smart pointer frees an utterance if a text is accepted
    // against expectation.
    std::unique_ptr<LinguisticUtterance> utt(
        builder.ReadStreamText(text, false, false));
    EXPECT_EQ(utt, nullptr) << text;
  }
}

}  // namespace
}  // namespace kelvo
}  // namespace zovoru
