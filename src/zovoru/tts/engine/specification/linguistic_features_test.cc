/*
 * Checks linguistic feature evaluation, from single navigation features up to feature sets and
 * questions, against small hand-written sentences. A sentence in text form becomes an Utterance of
 * words, syllables and phonemes, gets one synthesis target per phoneme, and is then edited in
 * place by a test to set stress, accents, links or scores. The table rows mostly run through
 * Feature and Eval, which build a text-form NavigationFeature, evaluate it at one target and
 * flatten the result with Show, so that values of different types compare as strings. A target has
 * the same number as its phoneme, which is how to read the spec values in the tables. Edits have
 * to come after Build, because it empties the utterance.
 */
#include "zovoru/tts/engine/specification/linguistic_features.h"

#include <string>

#include "base/fuzz_seed_testutil.h"
#include "gmock/gmock.h"
#include "google/protobuf/text_format.h"
#include "gtest/gtest.h"
#include "zovoru/tts/engine/specification/linguistic_features_testutil.h"

namespace zovoru {
namespace tts {
namespace {

using ::testing::HasSubstr;
using testing_util::BuildUtterance;
using testing_util::TenPhonemeDefinitions;

// One target per phoneme, target i on phoneme i.
void AddPhoneSpecs(Utterance* utterance) {
  // The target numbers match the phoneme numbers only if the utterance holds no targets of this
  // kind yet; Build meets this by clearing the utterance first.
  SpecificationHelper specs(utterance, Specification::PARAMETRIC_SYNTHESIS);
  LinguisticStructure* s = utterance->mutable_linguistic();
  for (int i = 0; i < s->phonemes_size(); ++i) {
    Specification* spec = specs.Add();
    spec->set_name(s->phonemes(i).name());
    // The link is made in both directions, so a lookup can go from target to phoneme and back.
    // With a single target per phoneme, first and last child are the same: target 4 has parent 4,
    // and phoneme 4 has first and last child 4.
    spec->mutable_links()->set_parent(i);
    s->mutable_phonemes(i)->mutable_links()->set_first_child(i);
    s->mutable_phonemes(i)->mutable_links()->set_last_child(i);
  }
}

// The value as text: its type's letter, ":" and the value.
std::string Show(const LinguisticFeatureValue& value) {
  // There is no default case: a type outside these five falls out of the switch and shows as "?",
  // which matches no expected string in the tables.
  switch (value.type) {
    case BOOL:
      return value.bool_value ? "b:1" : "b:0";
    case INT:
      return "i:" + std::to_string(value.int_value);
    case STRING:
      return "s:" + value.string_value;
    case FLOAT: {
      // A stream prints the short form, so 0.5 gives "f:0.5" and 3 gives "f:3"; std::to_string
      // would give "0.500000" and the expected strings would no longer match.
      std::ostringstream out;
      out << "f:" << value.float_value;
      return out.str();
    }
    case FLOAT_VECTOR: {
      std::string out = "v:";
      for (float f : value.float_vector_value.value()) {
        // The cast drops any fraction, so vectors compared through Show should hold whole numbers.
        // Each element ends with a comma: 1 and 2 give "v:1,2,", and an empty vector gives just
        // "v:".
        out += std::to_string(static_cast<int>(f)) + ",";
      }
      return out;
    }
  }
  return "?";
}

// Holds the evaluator and the sentence under test. gtest makes a new fixture object for each test,
// so edits to the utterance in one test cannot reach another.
class LinguisticFeaturesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A failed ASSERT in SetUp ends it and keeps the test body from running, so no test evaluates
    // features on an evaluator that was not set up.
    ASSERT_TRUE(features_.Setup(TenPhonemeDefinitions()));
    // Words: 0 sil, 1 (k a1 . t o0), 2 (s i2 n), 3 (l e0), 4 sil.
    // Phonemes: 0 sil, 1 k, 2 a, 3 t, 4 o, 5 s, 6 i, 7 n, 8 l, 9 e, 10 sil.
    Build("sil | k a1 . t o0 | s i2 n | l e0 | sil");
  }

  // Replaces the whole sentence. The order matters: clearing drops the old items and targets,
  // BuildUtterance creates the phonemes, and AddPhoneSpecs then needs those phonemes to make its
  // targets. Edits made before the call are lost, so a test that builds its own sentence has to
  // set its stresses and links again.
  void Build(const std::string& text) {
    utterance_.Clear();
    BuildUtterance(text, &utterance_);
    AddPhoneSpecs(&utterance_);
  }

  // Gives write access to the live structure, so a change made through it is seen by the next
  // Eval. Fetch it again after Build instead of keeping pointers to items.
  LinguisticStructure* s() { return utterance_.mutable_linguistic(); }

  // Evaluates a navigation feature (text form) at target `spec`;
  // "FAIL" when the evaluation fails.
  std::string Eval(const std::string& nf_text, int spec) {
    NavigationFeature nf;
    // EXPECT is needed here because the ASSERT macros return without a value, which a function
    // returning a string cannot do. A malformed feature text is therefore reported, but evaluation
    // still goes on.
    EXPECT_TRUE(google::protobuf::TextFormat::ParseFromString(nf_text, &nf))
        << nf_text;
    // The helper is made anew on each call, so it is built on the utterance as the test has left
    // it at that moment.
    const SpecificationHelper specs(utterance_,
                                    Specification::PARAMETRIC_SYNTHESIS);
    LinguisticFeatureValue value;
    if (!features_.EvaluateNavigationFeature(utterance_, specs, specs.Get(spec),
                                             nf, &value)) {
      return "FAIL";
    }
    return Show(value);
  }
  // Shorthand for features that need only a stream, a name and an offset. An empty stream is still
  // written out, as stream: '', and reaches the named features such as "phrasing" as well as those
  // of the target itself. The s_position offset counts items of the stream: for "syllable" at
  // target 2, an offset of 1 goes from syllable 1 to syllable 2.
  std::string Feature(const std::string& stream, const std::string& feature,
                      int spec, int s_position = 0) {
    return Eval("stream: '" + stream + "' feature: '" + feature +
                    "' s_position: " + std::to_string(s_position),
                spec);
  }

  LinguisticFeatures features_;
  Utterance utterance_;
};

TEST_F(LinguisticFeaturesTest, SetupRegistersTheNamedFeatures) {
  // Saves the default sentence in serialized form as a starting input for the fuzzer named here.
  fuzz_testing::WriteFuzzSeed("zovoru/tts/engine/specification",
                              "linguistic_features_fuzzer", "utterance",
                              utterance_.SerializeAsString());
  EXPECT_EQ(features_.feature_functions().size(), 17u);
  // Setting up the same object twice must leave 17 functions, not 34, so a repeated Setup may not
  // pile up registrations.
  ASSERT_TRUE(features_.Setup(TenPhonemeDefinitions()));
  EXPECT_EQ(features_.feature_functions().size(), 17u);
  EXPECT_EQ(Feature("", "language", 0), "s:xx");
  EXPECT_EQ(Feature("", "region", 0), "s:YY");

  // Definitions that the phonology refuses fail the set-up.
  PhonologyDefinitions bad = TenPhonemeDefinitions();
  // The name "a" is already taken by a vowel of the test sentence, so this adds a second entry for
  // it.
  bad.add_phoneme_def()->set_name("a");
  LinguisticFeatures other;
  // Keeps the expected error output out of the test log. gtest allows one stderr capture at a
  // time, so each capture has to be closed by GetCapturedStderr before the next one starts.
  testing::internal::CaptureStderr();
  EXPECT_FALSE(other.Setup(bad));
  testing::internal::GetCapturedStderr();
}

// In the position strings, "#" in front marks the start of a word and "#" behind marks its end:
// target 1 (k) opens word 1 and gives "#i11", target 4 (o) closes it and gives "v#". The paired
// forms join the previous phone and the current one, so target 1 after the pause gives "sil-#i11".
// The sentence counts leave out the pause words: 3 words and 4 syllables, although the lists hold
// 5 and 6.
TEST_F(LinguisticFeaturesTest, NamedFeatures) {
  const struct {
    const char* feature;
    int spec;
    const char* expected;
  } cases[] = {
      {"phon_pos", 0, "s:sil-sil"},
      {"phon_pos", 1, "s:sil-#i11"},
      {"diphone_position", 2, "s:#i11-v"},
      {"phone_position", 4, "s:v#"},
      {"phone_position", 3, "s:i11"},
      {"phone_position", 7, "s:f11#"},
      {"phone_position", 8, "s:#i11"},
      {"phrasing", 0, "s:sil"},
      {"phrasing", 1, "s:mid"},
      {"phrasing", 6, "s:p-final"},
      {"phrasing", 8, "s:s-final"},
      {"phrasing", 10, "s:sil"},
      {"sonorant_pollution", 2, "s:0"},
      {"sonorant_pollution", 6, "s:n"},
      {"sonorant_pollution", 8, "s:v"},
      {"sonorant_pollution", 10, "s:0"},
      {"num_phrases_in_sentence", 3, "i:1"},
      {"num_words_in_sentence", 3, "i:3"},
      {"num_syllables_in_sentence", 3, "i:4"},
      {"syntactic_linkage_to_right", 4, "s:high"},
      {"offset_from_nucleus", 2, "i:-1"},
      {"intonation_type", 2, "s:NON_Q"},
      {"raw_intonation_type", 2, "s:UNKNOWN"},
      {"speaker_name", 2, "s:"},
      {"tessal_utterance_embedding", 2, "v:"},
  };
  // Syllable 3 (s i2 n) is followed by the unstressed-free syllable of
  // word 3 only when that one has no stress.
  s()->mutable_syllables(4)->clear_stress();
  for (const auto& c : cases) {
    EXPECT_EQ(Feature("", c.feature, c.spec), c.expected)
        << c.feature << " at " << c.spec;
  }
}

// Phoneme 6 is the only vowel of word 2, so renaming it turns the word into s t n. The question is
// asked at target 5, the unchanged s: the position is worked out relative to the word's vowel, so
// it fails for a neighbour too.
TEST_F(LinguisticFeaturesTest, PhonePositionNeedsAVowel) {
  s()->mutable_phonemes(6)->set_name("t");
  testing::internal::CaptureStderr();
  EXPECT_EQ(Feature("", "phone_position", 5), "FAIL");
  EXPECT_THAT(testing::internal::GetCapturedStderr(),
              HasSubstr("Couldn't find vowel in phon_pos for word: "));
}

TEST_F(LinguisticFeaturesTest, LinkageNucleusAndIntonation) {
  // Boundary strengths after words 1 and 2.
  s()->mutable_words(1)
      ->mutable_syntax()
      ->mutable_dependency_data()
      ->set_boundary_strength_to_right(0.6f);
  s()->mutable_words(2)
      ->mutable_syntax()
      ->mutable_dependency_data()
      ->set_boundary_strength_to_right(0.2f);
  // Linkage is judged at syllable level. Target 4 lies in syllable 2, the last of word 1, so the
  // strength 0.6 after that word applies and gives "medium". Target 2 lies in syllable 1, with
  // more of the same word to its right, and gives "high" whatever the strength is.
  EXPECT_EQ(Feature("", "syntactic_linkage_to_right", 4), "s:medium");
  EXPECT_EQ(Feature("", "syntactic_linkage_to_right", 2), "s:high");  // mid
  // Looking left from the first syllable of word 2 reads the strength stored on word 1, the same
  // 0.6 that word 1 sees on its right.
  EXPECT_EQ(Feature("", "syntactic_linkage_to_left", 5), "s:medium");
  // Target 6 is not the last phoneme of its word, but its syllable is the last one, so the 0.2
  // after word 2 counts and gives "low".
  EXPECT_EQ(Feature("", "syntactic_linkage_to_right", 6), "s:low");
  // Word 1 is next to the first word of the utterance.
  EXPECT_EQ(Feature("", "syntactic_linkage_to_left", 1), "s:high");

  // Nucleus in word 2 (its primary-stressed syllable): word 1 before it.
  s()->mutable_syllables(3)->set_stress(PRIMARY);
  s()->mutable_words(2)->mutable_syntax()->set_contains_nucleus(true);
  // The sign tells the side: word 1 comes before the nucleus and gives -1, while target 6 sits in
  // the nucleus syllable and gives 0.
  EXPECT_EQ(Feature("", "offset_from_nucleus", 2), "i:-1");
  EXPECT_EQ(Feature("", "offset_from_nucleus", 6), "i:0");
  // Word 3 has no nucleus and the last word is never looked at.
  EXPECT_EQ(Feature("", "offset_from_nucleus", 8), "i:-1");
  // A pause after a token counts as after the nucleus.
  s()->mutable_words(2)->mutable_syntax()->set_contains_nucleus(false);
  // The nucleus flag of word 2 is off for this check, so the result of 1 does not come from a
  // nucleus there. The flag is set again right after it.
  s()->mutable_tokens(3)->set_pause_length(Token::PAUSE_SHORT);
  EXPECT_EQ(Feature("", "offset_from_nucleus", 4), "i:1");
  s()->mutable_words(2)->mutable_syntax()->set_contains_nucleus(true);
  // Within word 1: its first syllable is primary-stressed.
  s()->mutable_words(1)->mutable_syntax()->set_contains_nucleus(true);
  // With the nucleus inside word 1, its two syllables differ: target 3 is in syllable 2, after the
  // stressed one, and gives 1, while target 1 is in the stressed syllable 1 and gives 0.
  EXPECT_EQ(Feature("", "offset_from_nucleus", 3), "i:1");
  EXPECT_EQ(Feature("", "offset_from_nucleus", 1), "i:0");

  // The type set on word 2 is also seen from word 1 before it, but not from word 3 after it, which
  // stays at NON_Q. The raw feature gives the enum name, the plain one a coarser class.
  s()->mutable_words(2)->set_intonation_type(WH_QUESTION);
  EXPECT_EQ(Feature("", "intonation_type", 1), "s:WH_Q");
  EXPECT_EQ(Feature("", "raw_intonation_type", 1), "s:WH_QUESTION");
  EXPECT_EQ(Feature("", "intonation_type", 8), "s:NON_Q");

  EXPECT_EQ(SentenceTypeFromIntonation(YES_NO_QUESTION), "OTHER_Q");
  EXPECT_EQ(SentenceTypeFromIntonation(COMMAND), "NON_Q");
  EXPECT_EQ(SentenceTypeFromIntonation(NON_FINAL), "NON_F");
}

// The tag is the text before the first comma. A lone "*" or nothing before the comma gives an
// empty tag, but "*NOUN" is kept whole. Token features serve when the word has none of its own.
TEST_F(LinguisticFeaturesTest, WordPosFromUserFeatures) {
  const struct {
    const char* word_features;
    const char* token_features;
    const char* expected;
  } cases[] = {
      {"NOUN,plural", nullptr, "NOUN"}, {"*,plural", nullptr, ""},
      {",plural", nullptr, ""},         {"*NOUN,plural", nullptr, "*NOUN"},
      {nullptr, "VERB,x", "VERB"},      {nullptr, nullptr, ""},
  };
  for (const auto& c : cases) {
    Word* word = s()->mutable_words(1);
    // Both fields are cleared for each row, since the rows share one utterance and the previous
    // row's text would otherwise remain. A null entry leaves the field unset, which differs from
    // setting an empty string.
    word->clear_user_features();
    s()->mutable_tokens(1)->clear_user_features();
    if (c.word_features) word->set_user_features(c.word_features);
    if (c.token_features) {
      s()->mutable_tokens(1)->set_user_features(c.token_features);
    }
    EXPECT_EQ(WordPosFromUserFeatures(utterance_, 1), c.expected);
    EXPECT_EQ(Feature("word", "word_pos_from_user_features", 2),
              std::string("s:") + c.expected);
  }
  // Word numbers past the end or below zero give an empty tag, not an error.
  EXPECT_EQ(WordPosFromUserFeatures(utterance_, 9), "");
  EXPECT_EQ(WordPosFromUserFeatures(utterance_, -1), "");
}

// Two offsets are at work: position moves between targets, s_position between items of the stream.
// With position 1 at target 10 the target is missing and its phoneme number is -1; adding
// s_position 2 gives phoneme 1, hence "k". Indexes are not clipped at the end, so phoneme 10 plus
// 2 gives 12, while the name there is empty. Running off the sentence is a valid result; an
// unknown stream or feature is a failure, and stream names are case-sensitive.
TEST_F(LinguisticFeaturesTest, Navigation) {
  const struct {
    const char* nf;
    int spec;
    const char* expected;
  } cases[] = {
      {"feature: 'index'", 3, "i:3"},
      {"stream: 'specification' feature: 'name'", 2, "s:a"},
      {"feature: 'index' position: 1", 10, "i:-1"},
      {"feature: 'name' position: 1", 10, "s:"},
      {"stream: 'phoneme' feature: 'name' s_position: -1", 3, "s:a"},
      {"stream: 'phoneme' feature: 'name' position: -1", 3, "s:a"},
      {"stream: 'phoneme' feature: 'name' position: 1", 10, "s:"},
      {"stream: 'phoneme' feature: 'name' position: 1 s_position: 2", 10,
       "s:k"},
      {"stream: 'phoneme' feature: 'index' s_position: 2", 10, "i:12"},
      {"stream: 'syllable' feature: 'name' s_position: 1", 2, "s:t o0"},
      {"stream: 'syllable' feature: 'index' position: 20", 2, "i:-1"},
      {"stream: 'word' feature: 'id' s_position: 1", 2, "s:w2"},
      {"stream: 'word' feature: 'index' s_position: 9", 2, "i:10"},
      {"stream: 'phrase' feature: 'num_words'", 2, "i:3"},
      {"stream: 'phrase' feature: 'num_words'", 0, "i:0"},
      {"stream: 'phrase' feature: 'num_syllables'", 8, "i:4"},
      {"stream: 'phrase' feature: 'num_words' s_position: 1", 0, "i:3"},
      {"stream: 'phrase' feature: 'num_words' s_position: 1", 2, "i:0"},
      {"feature: 'index' diphone_direction: DIPHONE_LEFT", 0, "i:-1"},
      {"stream: 'phoneme' feature: 'index' diphone_direction: DIPHONE_LEFT", 0,
       "i:0"},
      {"stream: 'phoneme' feature: 'name' diphone_direction: DIPHONE_LEFT", 3,
       "s:a"},
      {"stream: 'Phoneme' feature: 'name'", 3, "FAIL"},
      {"stream: 'specification' feature: 'nothing'", 3, "FAIL"},
      {"stream: 'word' feature: 'nothing'", 3, "FAIL"},
  };
  testing::internal::CaptureStderr();
  for (const auto& c : cases) {
    EXPECT_EQ(Eval(c.nf, c.spec), c.expected) << c.nf << " at " << c.spec;
  }
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_THAT(log, HasSubstr("No such stream: Phoneme"));
  EXPECT_THAT(log, HasSubstr("Specification does not have a feature called: "
                             "nothing"));
  EXPECT_THAT(log, HasSubstr("Word does not have a feature called: nothing"));
}

TEST_F(LinguisticFeaturesTest, DependencyHeadsAndFloatVectors) {
  // Word 3's head is word 2, whose head is word 0 (none).
  s()->mutable_words(3)->mutable_syntax()->mutable_dependency_data()->set_head(
      2);
  s()->mutable_words(2)->mutable_syntax()->mutable_dependency_data()->set_head(
      0);
  // Two steps up are asked for, but from word 3 the walk reaches word 2 and stays there, because a
  // head of 0 means there is none. The result is w2, not the pause word 0.
  EXPECT_EQ(Eval("stream: 'word' feature: 'id' dependency_parent: 2", 8),
            "s:w2");
  // A head outside the word list fails the evaluation, unlike an s_position that runs past the
  // end, which gives a default value.
  s()->mutable_words(2)->mutable_syntax()->mutable_dependency_data()->set_head(
      40);
  testing::internal::CaptureStderr();
  EXPECT_EQ(Eval("stream: 'word' feature: 'id' dependency_parent: 2", 8),
            "FAIL");
  EXPECT_THAT(testing::internal::GetCapturedStderr(),
              HasSubstr("Focused word position 40 is out of bounds."));

  FloatVector* embedding = s()->mutable_words(1)
                               ->mutable_external_word_vectors()
                               ->mutable_quelt_word_embedding();
  for (int i = 1; i <= 5; ++i) embedding->add_value(i);
  EXPECT_EQ(Eval("stream: 'word' feature: 'morvay_word_embedding'", 2),
            "v:1,2,3,4,5,");
  // The index counts from 0, so 2 picks the third value, 3, and the result becomes a plain float.
  // For five values 4 is the last valid index; 5 has to fail.
  EXPECT_EQ(Eval("stream: 'word' feature: 'morvay_word_embedding' "
                 "float_vector_index: 2",
                 2),
            "f:3");
  testing::internal::CaptureStderr();
  EXPECT_EQ(Eval("stream: 'word' feature: 'morvay_word_embedding' "
                 "float_vector_index: 5",
                 2),
            "FAIL");
  EXPECT_THAT(testing::internal::GetCapturedStderr(),
              HasSubstr("Float vector index 5 out of bounds for vector of "
                        "size 5"));
}

// Covers counts inside a syllable and a word as well as class features. Word 1 spans phonemes 1 to
// 4, so target 4 has 3 before it and target 1 has 3 after it. Onset holds for s in s i n, but not
// for the vowel or the closing n. Past the end, a class feature such as "poa" gives 0.
TEST_F(LinguisticFeaturesTest, PhonemeLevel) {
  const struct {
    const char* feature;
    int spec;
    int s_position;
    const char* expected;
  } cases[] = {
      {"name", 10, 2, "s:"},
      {"index", 10, 2, "i:12"},
      {"index_from_end_of_sentence", 1, 0, "i:9"},
      {"poa", 1, 0, "i:6"},
      {"manner", 7, 0, "i:3"},
      {"height", 2, 0, "i:7"},
      {"position", 4, 0, "i:5"},
      {"length", 9, 0, "i:2"},
      {"vowel", 2, 0, "b:1"},
      {"vowel", 1, 0, "b:0"},
      {"rounded", 4, 0, "b:1"},
      {"voiced", 2, 0, "b:1"},
      {"voiced", 1, 0, "b:0"},
      {"closed_syllable", 6, 0, "b:1"},
      {"schwa", 9, 0, "b:1"},
      {"num_preceding_phonemes_in_syllable", 7, 0, "i:2"},
      {"num_succeeding_phonemes_in_syllable", 5, 0, "i:2"},
      {"num_preceding_phonemes_in_word", 4, 0, "i:3"},
      {"num_succeeding_phonemes_in_word", 1, 0, "i:3"},
      {"onset", 5, 0, "b:1"},
      {"onset", 6, 0, "b:0"},
      {"onset", 7, 0, "b:0"},
      {"poa", 10, 3, "i:0"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Feature("phoneme", c.feature, c.spec, c.s_position), c.expected)
        << c.feature << " at " << c.spec;
  }
  // Without an utterance, the class features work and the others fail.
  Phoneme r;
  r.set_name("r");
  LinguisticFeatureValue value;
  // Class features depend on the phoneme's name and the phonology, so a phoneme outside any
  // utterance is enough. Onset needs the surrounding syllable and fails without an utterance.
  ASSERT_TRUE(features_.GetPhonemeFeature(nullptr, 0, &r, "vowel", &value));
  EXPECT_EQ(Show(value), "b:0");  // a syllabic consonant
  testing::internal::CaptureStderr();
  EXPECT_FALSE(features_.GetPhonemeFeature(nullptr, 0, &r, "onset", &value));
  EXPECT_FALSE(features_.GetPhonemeFeature(nullptr, 0, &r, "nothing", &value));
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_THAT(log, HasSubstr("Error: utterance == NULL"));
  EXPECT_THAT(log, HasSubstr("Phoneme does not have a feature called: "));
}

// The distances count syllables inside the phrase, here syllables 1 to 4. From syllable 3 the
// previous stressed one is syllable 1, distance 2; from syllable 1 there is none, which gives 0.
// Secondary stress counts as stress, so syllable 1 finds syllable 3 as the next one. An unset tone
// and the stress of a pause give -1 instead.
TEST_F(LinguisticFeaturesTest, SyllableLevel) {
  // Syllables: 0 sil, 1 k a1, 2 t o0, 3 s i2 n, 4 l e0, 5 sil. Word 1 is
  // prominent, so its primary-stressed syllable 1 is accented.
  s()->mutable_words(1)->mutable_prominence()->set_prominence_level(ACCENT);
  const struct {
    const char* feature;
    int spec;
    const char* expected;
  } cases[] = {
      {"name", 5, "s:s i2 n"},
      {"index_from_end_of_sentence", 5, "i:2"},
      {"stress", 5, "i:2"},
      {"stress", 0, "i:-1"},
      {"tone", 5, "i:-1"},
      {"num_phonemes", 5, "i:3"},
      {"vowel_of_syllable", 5, "s:i"},
      {"num_syllables_to_previous_stressed_syllable_in_phrase", 5, "i:2"},
      {"num_syllables_to_previous_stressed_syllable_in_phrase", 1, "i:0"},
      {"num_syllables_to_next_stressed_syllable_in_phrase", 1, "i:2"},
      {"num_syllables_to_previous_accented_syllable_in_phrase", 5, "i:2"},
      {"num_syllables_to_next_accented_syllable_in_phrase", 3, "i:0"},
      {"is_even_distance_before_accent", 1, "b:1"},
      {"is_even_distance_before_accent", 5, "b:0"},
      {"neighboring_accented_syllables", 3, "s:LEFT"},
      {"neighboring_accented_syllables", 5, "s:NEITHER"},
      {"num_preceding_syllables_in_word", 3, "i:1"},
      {"num_succeeding_syllables_in_word", 1, "i:1"},
      {"num_preceding_syllables_in_phrase", 5, "i:2"},
      {"num_succeeding_syllables_in_phrase", 5, "i:1"},
      {"num_preceding_syllables_in_phrase", 1, "i:0"},
      {"num_preceding_stressed_syllables_in_phrase", 8, "i:2"},
      {"num_succeeding_stressed_syllables_in_phrase", 1, "i:1"},
      {"num_preceding_accented_syllables_in_phrase", 8, "i:1"},
      {"num_succeeding_accented_syllables_in_phrase", 1, "i:0"},
      {"num_syllables_to_previous_left_foot_boundary", 5, "i:2"},
      {"num_syllables_to_next_left_foot_boundary", 5, "i:1"},
      {"num_syllables_to_previous_right_foot_boundary", 5, "i:0"},
      {"num_syllables_to_next_right_foot_boundary", 5, "i:1"},
      {"syllable_prominence_level", 1, "i:1"},
      {"syllable_prominence_level", 3, "i:0"},
      {"num_preceding_morae_in_pitch_accent_phrase", 1, "i:-1"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Feature("syllable", c.feature, c.spec), c.expected)
        << c.feature << " at " << c.spec;
  }
  // An offset of 20 leaves the syllable list. The features then give their value for a missing
  // item and do not fail.
  EXPECT_EQ(Feature("syllable", "neighboring_accented_syllables", 1, 20),
            "s:NEITHER");
  EXPECT_EQ(Feature("syllable", "stress", 1, 20), "i:-1");
  testing::internal::CaptureStderr();
  EXPECT_EQ(Feature("syllable", "nothing", 1), "FAIL");
  EXPECT_THAT(testing::internal::GetCapturedStderr(),
              HasSubstr("Syllable does not have any features called: "));
}

TEST_F(LinguisticFeaturesTest, FootBoundaryWalkStopsAtTheEnds) {
  // No pause word at either end: the walk runs out of words.
  Build("k a1 | t o1");
  EXPECT_EQ(
      Feature("syllable", "num_syllables_to_previous_left_foot_boundary", 1),
      "i:0");
  EXPECT_EQ(Feature("syllable", "num_syllables_to_next_right_foot_boundary", 2),
            "i:0");
  // Links that point outside their lists read as missing items.
  s()->mutable_phonemes(1)->mutable_links()->set_parent(99);
  // Phoneme 1 now names syllable 99, which does not exist, so no syllable is found and stress
  // gives -1. The word is reached through the syllable, so it is missing too and its id is empty.
  EXPECT_EQ(Feature("syllable", "stress", 1), "i:-1");
  EXPECT_EQ(Feature("word", "id", 1), "s:");
}

// Word 3 has no lexical class: "lexical_syntax" gives SILENCE for it, yet it counts as a content
// word, so word 1 has 2 content words after it. For function words "id_word_type" gives the word's
// id, for content words just CONTENT.
TEST_F(LinguisticFeaturesTest, WordLevel) {
  // Words: 0 sil, 1 w1 (FUNCTION), 2 w2 (NAME), 3 w3 (unset), 4 sil.
  s()->mutable_words(1)->set_lexical_syntax(LexiconProto::Entry::FUNCTION);
  s()->mutable_words(2)->set_lexical_syntax(LexiconProto::Entry::NAME);
  s()->mutable_words(2)->mutable_syntax()->set_category("NOUN");
  // The category is compared with its case: "NOUN" on word 2 counts as a content category and
  // "noun" here does not, so word 1 finds 1 such word after it, not 2.
  s()->mutable_words(3)->mutable_syntax()->set_category("noun");
  s()->mutable_words(2)->mutable_prominence()->set_prominence_type(
      CONTRASTIVE_FIRST);
  DependencyData* dep =
      s()->mutable_words(2)->mutable_syntax()->mutable_dependency_data();
  dep->set_depth(3);
  dep->set_label("nsubj");
  dep->set_offset_from_head(-2);
  dep->set_boundary_strength_to_right(0.5f);
  s()->mutable_words(2)->mutable_lm_score()->set_bigram(-1.5f);
  s()->mutable_words(2)->set_pitch_accent(2);
  const struct {
    const char* feature;
    int spec;
    const char* expected;
  } cases[] = {
      {"id", 5, "s:w2"},
      {"index_from_end_of_sentence", 5, "i:2"},
      {"lexical_syntax", 2, "s:FUNCTION"},
      {"lexical_syntax", 9, "s:SILENCE"},
      {"word_type", 2, "s:FUNCTION"},
      {"id_word_type", 2, "s:w1"},
      {"word_type", 5, "s:CONTENT"},
      {"id_word_type", 5, "s:CONTENT"},
      {"word_type", 9, "s:SILENCE"},
      {"prominence_level", 5, "i:0"},
      {"prominence_type", 5, "s:c1"},
      {"prominence_type", 2, "s:na"},
      {"num_syllables", 2, "i:2"},
      {"num_phonemes", 5, "i:3"},
      {"num_words_to_previous_content_word_in_phrase", 9, "i:1"},
      {"num_words_to_previous_content_word_in_phrase", 5, "i:0"},
      {"num_words_to_next_content_word_in_phrase", 2, "i:1"},
      {"num_preceding_content_words_in_phrase", 9, "i:1"},
      {"num_succeeding_content_words_in_phrase", 2, "i:2"},
      {"num_words_to_previous_category_content_word_in_phrase", 9, "i:1"},
      {"num_succeeding_category_content_words_in_phrase", 2, "i:1"},
      {"num_preceding_words_in_phrase", 2, "i:0"},
      {"num_succeeding_words_in_phrase", 2, "i:2"},
      {"num_preceding_silences_in_sentence", 9, "i:0"},
      {"num_succeeding_silences_in_sentence", 2, "i:0"},
      {"syntax_category", 5, "s:NOUN"},
      {"syntax_tag", 5, "s:"},
      {"dependency_depth", 5, "i:3"},
      {"dependency_label", 5, "s:nsubj"},
      {"dependency_offset_from_head", 5, "i:-2"},
      {"dependency_boundary_strength_to_right", 5, "f:0.5"},
      {"dependency_link_steps_to_right", 5, "i:0"},
      {"word_lm_score_bigram", 5, "f:-1.5"},
      {"word_pitch_accent", 5, "i:2"},
      {"pitch_accent_phrase_start", 5, "b:0"},
      {"morvay_word_embedding", 5, "v:"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Feature("word", c.feature, c.spec), c.expected)
        << c.feature << " at " << c.spec;
  }
  // Outside the utterance the scores are 0; a word without scores fails.
  EXPECT_EQ(Feature("word", "word_lm_score_unigram", 5, 9), "f:0");
  testing::internal::CaptureStderr();
  // Word 1 exists but has no score record, so this fails; only word 2 was given one.
  EXPECT_EQ(Feature("word", "word_lm_score_unigram", 2), "FAIL");
  EXPECT_THAT(testing::internal::GetCapturedStderr(),
              HasSubstr("Error: w && !w->has_lm_score()"));

  // Pauses inside the sentence.
  Build("sil | k a1 | sil | t o1 | sil | s i1 | sil");
  // Target 7 is the s of the last spoken word. The two inner pauses before it count, the one that
  // opens the sentence does not; looking forward, the closing pause is left out in the same way.
  // The inner pauses also split the sentence into 3 phrases.
  EXPECT_EQ(Feature("word", "num_preceding_silences_in_sentence", 7), "i:2");
  EXPECT_EQ(Feature("word", "num_succeeding_silences_in_sentence", 1), "i:2");
  EXPECT_EQ(Feature("", "num_phrases_in_sentence", 1), "i:3");
}

TEST_F(LinguisticFeaturesTest, JapanesePitchAccent) {
  // A (3 morae, phrase start, accent 2) and B (2 morae, accent 0) between
  // pause words.
  Build("sil | k a0 . k a0 . k a0 | t o0 . t o0 | sil");
  // Only word 1 starts an accent phrase, so word 2 joins it and the morae are counted through both
  // words: 3 plus 2 makes 5, numbered 0 to 4.
  s()->mutable_words(1)->set_pitch_accent_phrase_start(true);
  s()->mutable_words(1)->set_pitch_accent(2);
  // A value is planted on the closing pause syllable, so the check further down can tell whether
  // the computation leaves that record alone.
  s()->mutable_syllables(6)
      ->mutable_japanese_linguistic_features()
      ->set_number_of_preceding_morae_in_pitch_accent_phrase(9);
  Phonology japanese;
  PhonologyDefinitions defs = TenPhonemeDefinitions();
  // The fixture's phonology has the language "xx", so a second one is needed that differs in the
  // language alone.
  defs.set_language("ja");
  ASSERT_TRUE(japanese.Init(defs));
  // The accents have to be set before this call, because it stores its results in the syllables
  // and later lookups read them there. With accent 2 the nucleus is the second mora: the first
  // mora is 1 before it, the last one 3 after it, and -1 marks the side on which the nucleus does
  // not lie.
  AddJapaneseSyllableFeatures(japanese, &utterance_);
  const int preceding[] = {0, 1, 2, 3, 4};
  const int succeeding[] = {4, 3, 2, 1, 0};
  const int to_nucleus_before[] = {1, 0, -1, -1, -1};
  const int to_nucleus_after[] = {-1, 0, 1, 2, 3};
  const int stress[] = {0, 1, 0, 0, 0};
  for (int j = 0; j < 5; ++j) {
    // The shift by one skips the opening pause syllable, so j runs over the five spoken morae.
    const Syllable& syllable = s()->syllables(j + 1);
    const auto& f = syllable.japanese_linguistic_features();
    EXPECT_EQ(f.number_of_preceding_morae_in_pitch_accent_phrase(),
              preceding[j]);
    EXPECT_EQ(f.number_of_succeeding_morae_in_pitch_accent_phrase(),
              succeeding[j]);
    // Finds the first phoneme of mora j. The morae have two phonemes each: word 1 starts at
    // phoneme 1, word 2 at phoneme 7, so j = 0 to 4 gives targets 1, 3, 5, 7 and 9.
    EXPECT_EQ(Feature("syllable", "num_preceding_morae_to_pitch_accent_nuclear",
                      j < 3 ? 1 + 2 * j : 7 + 2 * (j - 3)),
              "i:" + std::to_string(to_nucleus_before[j]))
        << j;
    EXPECT_EQ(
        Feature("syllable", "num_succeeding_morae_to_pitch_accent_nuclear",
                j < 3 ? 1 + 2 * j : 7 + 2 * (j - 3)),
        "i:" + std::to_string(to_nucleus_after[j]))
        << j;
    EXPECT_EQ(syllable.stress(), stress[j]) << j;
  }
  // Pause syllables: unspecified stress, their record kept.
  EXPECT_EQ(s()->syllables(0).stress(), UNSPECIFIED_STRESS);
  EXPECT_EQ(s()->syllables(6)
                .japanese_linguistic_features()
                .number_of_preceding_morae_in_pitch_accent_phrase(),
            9);

  // Accent type 1: only the first mora is high.
  s()->mutable_words(1)->set_pitch_accent(1);
  // Changing the accent does not touch the stored stress, so the computation has to run again; it
  // overwrites the first result and moves the high mora from syllable 2 to syllable 1.
  AddJapaneseSyllableFeatures(japanese, &utterance_);
  EXPECT_EQ(s()->syllables(1).stress(), PRIMARY);
  EXPECT_EQ(s()->syllables(2).stress(), UNSTRESSED);

  // Another language is left alone; a syllable pointing past the words is
  // not followed.
  Build("sil | k a0 | sil");
  s()->mutable_syllables(1)->mutable_links()->set_parent(70);
  AddJapaneseSyllableFeatures(features_.phonology(), &utterance_);
  EXPECT_EQ(s()->syllables(1).stress(), 0);
  AddJapaneseSyllableFeatures(japanese, &utterance_);
  // Without a word the syllable is treated like a pause: the stress becomes unspecified and no
  // Japanese record is made, which is why the lookup for syllable 1 below gives null.
  EXPECT_EQ(s()->syllables(1).stress(), UNSPECIFIED_STRESS);
  EXPECT_EQ(GetJapaneseSyllableFeatures(utterance_, -1), nullptr);
  EXPECT_EQ(GetJapaneseSyllableFeatures(utterance_, 1), nullptr);
}

TEST_F(LinguisticFeaturesTest, FeatureSetsAndQuestions) {
  FeatureSet set;
  ASSERT_TRUE(google::protobuf::TextFormat::ParseFromString(
      R"(
nf { stream: 'phoneme' feature: 'index' }
nf { stream: 'phoneme' feature: 'vowel' }
nf { stream: 'syllable' feature: 'stress' }
custom { feature: 'num_words_in_sentence' }
custom { feature: 'phrasing' }
question { nf { stream: 'phoneme' feature: 'vowel' } }
question { nf { stream: 'syllable' feature: 'stress' } comp: LT ival: 1 }
question { nf { stream: 'phoneme' feature: 'name' } sval: 'a' }
question {
  conj: OR
  q { nf { stream: 'phoneme' feature: 'name' } sval: 'x' }
  q { nf { stream: 'phoneme' feature: 'name' s_position: -1 } sval: 'k' }
}
question {
  q { nf { stream: 'phoneme' feature: 'vowel' } }
  q { nf { stream: 'syllable' feature: 'stress' } ival: 0 }
}
question {
  nf { stream: 'word' feature: 'num_syllables' }
  rhs { stream: 'word' feature: 'num_syllables' s_position: 1 }
  comp: LT
}
)",
      &set));
  const SpecificationHelper specs(utterance_,
                                  Specification::PARAMETRIC_SYNTHESIS);
  FeatureData data;
  ASSERT_TRUE(features_.CalculateFeatureSet(utterance_, specs, specs.Get(2),
                                            set, &data));
  // Values are grouped by type, and within a type they keep the order nf, custom, question. The
  // first bool is the vowel feature, the other six are the questions. The OR question is true
  // through its second part, as the phoneme before a is k; the one with no conj needs both parts
  // and fails on stress 1 against 0. The last asks whether 2 syllables are fewer than 1.
  EXPECT_EQ(data.ShortDebugString(),
            "bool_features: true bool_features: true bool_features: false "
            "bool_features: true bool_features: true bool_features: false "
            "bool_features: false int_features: 2 int_features: 1 "
            "int_features: 3 string_features: \"mid\"");

  // An empty feature set gives nothing; a failing feature fails the set.
  FeatureData empty;
  EXPECT_TRUE(features_.CalculateFeatureSet(utterance_, specs, specs.Get(2),
                                            FeatureSet(), &empty));
  EXPECT_EQ(empty.ByteSizeLong(), 0u);
  // Adding one unknown feature makes the whole set fail, even though the entries before it can
  // still be evaluated.
  set.add_custom()->set_feature("nothing");
  testing::internal::CaptureStderr();
  EXPECT_FALSE(features_.CalculateFeatureSet(utterance_, specs, specs.Get(2),
                                             set, &empty));
  EXPECT_THAT(testing::internal::GetCapturedStderr(),
              HasSubstr("Couldn't find definition for string feature: "
                        "'nothing'"));
}

TEST_F(LinguisticFeaturesTest, QuestionErrorsAndFloats) {
  const SpecificationHelper specs(utterance_,
                                  Specification::PARAMETRIC_SYNTHESIS);
  // Slightly off 1 on purpose: float equality allows a small difference, so this value equals 1.0
  // but not 1.0001.
  s()->mutable_words(1)
      ->mutable_syntax()
      ->mutable_dependency_data()
      ->set_boundary_strength_to_right(1.000001f);
  // The questions are asked at target 2, the a of word 1, whose index is 2. The last row is an OR
  // whose first part is true; it still fails, so an error in a later part is not hidden by an
  // earlier match.
  const struct {
    const char* question;
    const char* result;  // "1", "0" or the error text
  } cases[] = {
      {"", "Neither nf nor q is specified in the question."},
      {"nf { stream: 'phoneme' feature: 'name' } comp: LT",
       "Only EQ comparison is supported for string type."},
      {"nf { stream: 'phoneme' feature: 'name' } rhs { stream: 'phoneme' "
       "feature: 'name' } comp: LT",
       "Only EQ comparison is supported for string type."},
      {"nf { stream: 'phoneme' feature: 'name' } q { }",
       "nf and q in Question are exclusive."},
      {"nf { stream: 'phoneme' feature: 'nothing' }",
       "Question missing required LHS: "},
      {"nf { stream: 'phoneme' feature: 'name' } rhs { stream: 'phoneme' "
       "feature: 'index' }",
       "Types of features specified in nf lhs (STRING) and rhs (INT) are "
       "different."},
      {"nf { stream: 'word' feature: 'morvay_word_embedding' }",
       "Navigation type FLOAT_VECTOR is not supported in questions."},
      {"nf { stream: 'word' feature: 'dependency_boundary_strength_to_right' "
       "} fval: 1.0",
       "1"},
      {"nf { stream: 'word' feature: 'dependency_boundary_strength_to_right' "
       "} fval: 1.0001",
       "0"},
      {"nf { stream: 'phoneme' feature: 'index' } comp: LT ival: 3", "1"},
      {"nf { stream: 'phoneme' feature: 'index' } ival: 3", "0"},
      {"nf { stream: 'phoneme' feature: 'vowel' } bval: false", "1"},
      {"conj: OR q { nf { stream: 'phoneme' feature: 'vowel' } } q { nf { "
       "stream: 'phoneme' feature: 'nothing' } }",
       "Question missing required LHS: "},
  };
  for (const auto& c : cases) {
    Question question;
    ASSERT_TRUE(
        google::protobuf::TextFormat::ParseFromString(c.question, &question))
        << c.question;
    bool answer = false;
    // The capture is opened and closed within each row, so an error text can only come from that
    // row's question. It starts after the ASSERT on parsing, whose early return would otherwise
    // leave it open.
    testing::internal::CaptureStderr();
    const bool ok = features_.EvaluateQuestion(utterance_, specs, specs.Get(2),
                                               question, &answer);
    const std::string log = testing::internal::GetCapturedStderr();
    // The result text selects the check: "1" and "0" expect success with that answer, anything
    // else expects failure and has to appear in the log.
    if (std::string(c.result) == "1" || std::string(c.result) == "0") {
      EXPECT_TRUE(ok) << c.question << log;
      EXPECT_EQ(answer, std::string(c.result) == "1") << c.question;
    } else {
      EXPECT_FALSE(ok) << c.question;
      EXPECT_THAT(log, HasSubstr(c.result)) << c.question;
    }
  }
}

}  // namespace
}  // namespace tts
}  // namespace zovoru
