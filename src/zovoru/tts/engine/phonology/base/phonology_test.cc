/*
 * Checks the phonology's validation, feature, cluster, rhyme, stress and diphone queries against
 * one tiny language record. Tests on the fixture share an initialised Phonology setup and only
 * query it, while the others take their own copy of the definitions, clear or merge fields, and
 * call Init on an object they own. Refusals are judged twice, by the returned bool and by the text
 * logged to stderr, so the wording of those messages is part of what is tested. The expected ids,
 * lists and classes follow from the tiny record, and a change there shifts them.
 */
#include "zovoru/tts/engine/phonology/base/phonology.h"

#include <google/protobuf/text_format.h>

#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "zovoru/tts/engine/phonology/base/lexical_syllable.h"
#include "zovoru/tts/engine/phonology/base/phonology_testutil.h"

namespace zovoru {
namespace tts {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing_util::TinyDefinitions;
using testing_util::TinyPhonologyText;

// googletest makes a new fixture object for each test, so phonology_ is unused when SetUp calls
// Init, as Init expects.
class PhonologyTest : public ::testing::Test {
 protected:
  // A fatal failure here makes googletest skip the test body, so no query runs on a half-built
  // phonology.
  void SetUp() override { ASSERT_TRUE(phonology_.Init(TinyDefinitions())); }
  Phonology phonology_;
};

TEST_F(PhonologyTest, BuildsIndexesFromTheRecord) {
  EXPECT_EQ(phonology_.locale(), "en-US");
  // Sorted native names plus "sil": a d e i l n s sil t.
  EXPECT_EQ(phonology_.GetPhoneId("a"), 0);
  // The id is the position in the sorted names, not in the written order: s is sixth in the record
  // but comes after a, d, e, i, l and n, hence 6. Because "sil" is sorted in with the rest, it
  // takes 7 and pushes t to 8.
  EXPECT_EQ(phonology_.GetPhoneId("s"), 6);
  EXPECT_EQ(phonology_.GetPhoneId("sil"), 7);
  EXPECT_EQ(phonology_.GetPhoneId("t"), 8);
  EXPECT_EQ(phonology_.GetPhoneId("x"), -1);
  // Stresses keep the order in which the record writes its stress_def entries, here 1, 0, 2, and
  // legal_vowels() follows the same order. Stress 2 lists only a and e, so there is no "i2" and
  // the list has eight entries.
  EXPECT_THAT(phonology_.stresses(), ElementsAre(1, 0, 2));
  EXPECT_THAT(phonology_.legal_vowels(),
              ElementsAre("a1", "e1", "i1", "a0", "e0", "i0", "a2", "e2"));
  EXPECT_EQ(phonology_.GetLegalVowels(), phonology_.legal_vowels());
  EXPECT_TRUE(phonology_.wordid_regex().FullMatch("cat_1"));
  EXPECT_FALSE(phonology_.spelling_regex().FullMatch("ca t"));
}

// The stress 1 entry names its vowels unsorted and with e twice; they come out sorted and once
// each, while the entries themselves stay in written order. All three vowels still appear under
// some stress, which Init demands: the "o" row of the refusal table is a vowel without one.
TEST_F(PhonologyTest, LegalVowelsAreOrderedByDefinitionThenName) {
  PhonologyDefinitions defs = TinyDefinitions();
  defs.clear_stress_def();
  defs.clear_phoneme_fallback_map();
  ASSERT_TRUE(google::protobuf::TextFormat::MergeFromString(
      R"(stress_def { stress: 1 vowels: "e a e i" }
         stress_def { stress: 0 vowels: "a" })",
      &defs));
  Phonology phonology;
  ASSERT_TRUE(phonology.Init(defs));
  EXPECT_THAT(phonology.legal_vowels(), ElementsAre("a1", "e1", "i1", "a0"));
  EXPECT_THAT(phonology.GetStressDefinition(0), ElementsAre("a"));
  EXPECT_TRUE(phonology.GetStressDefinition(5).empty());
}

// Each row breaks the tiny record in one way; Init fails with the message.
TEST(PhonologyInitTest, RefusesInconsistentRecords) {
  struct Case {
    // Text merged over the tiny record. Merging appends to repeated fields, so a second "t"
    // becomes a duplicate, but it replaces a singular field, so "(" becomes the whole
    // wordid_definition.
    const char* extra;
    const char* message;
  } cases[] = {
      {R"(phoneme_def { name: "sil" })",
       "'sil' may not be an existing phoneme in the phonology."},
      {R"(phoneme_def { name: "t" })", "Duplicate phoneme encountered: "},
      {R"(onset { group: "s q" })",
       "Cluster definition contains illegal phonemes: s q"},
      {R"(foreign_onset { group: "x t" })",
       "Cluster definition contains illegal foreign phonemes: x t"},
      {R"(stress_def { stress: 1 vowels: "a" })",
       "Duplicate stress value found in stress definitions: 1"},
      {R"(phoneme_def { name: "o" vowel: true })", "o"},
      {R"(stress_def { stress: 3 vowels: "t" })",
       "Vowel in stress defs not found in phoneme definitions: t"},
      {R"(compound_merge_rules { original: "t . a" replacement: "t . t" })",
       "Consonant in compound rule does not exist, separate them with a "
       "single space: a"},
      {R"(phoneme_fallback_map { phoneme: "e" group: "a" })",
       "Two groups of phoneme alternatives found for e"},
      {R"(wordid_definition: "(")",
       "Failed to compile wordid_definition regex: ("},
  };
  for (const Case& c : cases) {
    PhonologyDefinitions defs = TinyDefinitions();
    ASSERT_TRUE(google::protobuf::TextFormat::MergeFromString(c.extra, &defs));
    Phonology phonology;
    ::testing::internal::CaptureStderr();
    // The check is EXPECT, not ASSERT, so that a failing row still reaches GetCapturedStderr.
    // Leaving the loop body early would keep the capture open, and googletest allows only one
    // stderr capture at a time.
    EXPECT_FALSE(phonology.Init(defs)) << c.extra;
    EXPECT_THAT(::testing::internal::GetCapturedStderr(), HasSubstr(c.message))
        << c.extra;
  }
}

// A cluster list is checked to its end before Init gives up, so both q and r are reported. The
// coda list comes after the failed onset list and is not reached, so z leaves no record.
TEST(PhonologyInitTest, ReportsEveryBadClusterAndStopsAfterTheList) {
  PhonologyDefinitions defs = TinyDefinitions();
  ASSERT_TRUE(google::protobuf::TextFormat::MergeFromString(
      R"(onset { group: "q" } onset { group: "r" } coda { group: "z" })",
      &defs));
  Phonology phonology;
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(phonology.Init(defs));
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_THAT(log, HasSubstr("illegal phonemes: q"));
  EXPECT_THAT(log, HasSubstr("illegal phonemes: r"));
  EXPECT_THAT(log, HasSubstr("Checking native onset clusters failed."));
  EXPECT_THAT(log, ::testing::Not(HasSubstr("illegal phonemes: z")));
}

// A merge rule whose original lacks the "." boundary is logged, yet Init still succeeds. A rule
// naming something other than a consonant, as in the refusal table, makes Init fail.
TEST(PhonologyInitTest, MergeRuleWithoutBoundaryIsOnlyReported) {
  PhonologyDefinitions defs = TinyDefinitions();
  ASSERT_TRUE(google::protobuf::TextFormat::MergeFromString(
      R"(compound_merge_rules { original: "t t" replacement: "t . t" })",
      &defs));
  Phonology phonology;
  ::testing::internal::CaptureStderr();
  EXPECT_TRUE(phonology.Init(defs));
  EXPECT_THAT(::testing::internal::GetCapturedStderr(),
              HasSubstr("Original should have a syllable boundary: t t"));
}

// Init does not reset what an earlier Init indexed, so the same phonemes count as duplicates the
// second time. Clear must come between the two calls.
TEST(PhonologyInitTest, SecondInitNeedsClear) {
  Phonology phonology;
  ASSERT_TRUE(phonology.Init(TinyDefinitions()));
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(phonology.Init(TinyDefinitions()));
  EXPECT_THAT(::testing::internal::GetCapturedStderr(),
              HasSubstr("Duplicate phoneme encountered: "));
  phonology.Clear();
  EXPECT_TRUE(phonology.Init(TinyDefinitions()));
}

TEST(PhonologyInitTest, TextRecordAndCopies) {
  Phonology phonology;
  EXPECT_TRUE(phonology.InitFromTextProto(TinyPhonologyText()));
  EXPECT_TRUE(phonology.IsVowel("a"));
  const Phonology copy(phonology);
  EXPECT_EQ(copy.locale(), "en-US");
  EXPECT_TRUE(copy.wordid_regex().FullMatch("ab"));
  // Missing required language.
  std::string text = TinyPhonologyText();
  // The count 14 is the exact length of the searched text, so only the required language field
  // goes and the region on the same line stays. InitFromTextProto clears first, so this failure
  // comes from the parse and not from phonemes left by the earlier successful call.
  text.replace(text.find("language: \"en\""), 14, "");
  EXPECT_FALSE(phonology.InitFromTextProto(text));
}

TEST(PhonologyInitTest, LegalVowelListOutlivesThePhonology) {
  LegalVowelsPtr list;
  {
    // The inner scope destroys the phonology before the list is used. The syllable then parses "t
    // a1" against a vowel list that the shared pointer alone keeps alive.
    Phonology phonology;
    ASSERT_TRUE(phonology.Init(TinyDefinitions()));
    list = phonology.shared_legal_vowels();
  }
  LexicalSyllable syllable(list);
  EXPECT_TRUE(syllable.FromString("t a1"));
}

// Defaults and enum handling of the record that the phonology relies on.
TEST(PhonologyDefinitionsRecordTest, DefaultsRequiredFieldsAndEnums) {
  PhonologyDefinitions defs;
  EXPECT_EQ(defs.max_onset_order(), 3);
  EXPECT_EQ(defs.max_coda_order(), 4);
  EXPECT_TRUE(defs.single_primary_stress_required());
  // The value defaults to true although the field is unset. The phonotactic grammar builder tests
  // both, so a record that leaves the field out does not get the states that enforce a primary
  // stress.
  EXPECT_FALSE(defs.has_single_primary_stress_required());
  EXPECT_TRUE(Rhyme().ignore_syllabification());
  EXPECT_FALSE(defs.IsInitialized());  // language, region, ... required
  // Aliased stress names share numbers; an unknown enumerator is refused.
  EXPECT_EQ(CMN_HIGH_TONE, PRIMARY);
  StressDefinition stress_def;
  EXPECT_TRUE(google::protobuf::TextFormat::ParseFromString(
      "stress: 1 vowels: \"a\"", &stress_def));
  PhonemeDefinition def;
  EXPECT_FALSE(google::protobuf::TextFormat::ParseFromString(
      "name: \"a\" manner: SNORT", &def));
  // Binary data with an unknown enum value parses; the field stays unset.
  PhonemeDefinition wire;
  wire.set_name("a");
  std::string bytes = wire.SerializeAsString();
  bytes += std::string("\x30\x63", 2);  // manner = 99
  // ParseFromString clears the message first, so nothing that the failed text parse above left in
  // def can affect the result.
  ASSERT_TRUE(def.ParseFromString(bytes));
  EXPECT_FALSE(def.has_manner());
}

// "sil" has a phone id but no definition, so a valid id does not mean that GetPhonemeDefinition
// returns non-null. Some answers are derived rather than read: a has no voiced field but counts as
// voiced because it is a vowel, and it counts as an open-syllable vowel because it is not marked
// closed_syllable.
TEST_F(PhonologyTest, FeatureQueries) {
  EXPECT_EQ(phonology_.GetPhonemeDefinition("sil"), nullptr);
  EXPECT_EQ(phonology_.GetPhonemeDefinition(""), nullptr);
  EXPECT_EQ(phonology_.GetPhonemeDefinition("x"), nullptr);
  EXPECT_TRUE(phonology_.IsForeignPhoneme("x"));
  EXPECT_FALSE(phonology_.IsForeignPhoneme("t"));
  EXPECT_TRUE(phonology_.AreNativePhonemes({}));
  EXPECT_FALSE(phonology_.AreNativePhonemes({"t", "x"}));
  EXPECT_EQ(phonology_.GetManner("t"), PhonemeDefinition::STOP);
  EXPECT_EQ(phonology_.GetManner("a"), PhonemeDefinition::UNDEFINED_MANNER);
  EXPECT_EQ(phonology_.GetHeight("i"), PhonemeDefinition::CLOSE);
  EXPECT_TRUE(phonology_.IsVoiced("a"));   // a vowel
  EXPECT_FALSE(phonology_.IsVoiced("s"));  // no voiced field
  EXPECT_TRUE(phonology_.IsVoiced("n"));
  EXPECT_TRUE(phonology_.IsObstruent("s"));
  EXPECT_FALSE(phonology_.IsObstruent("n"));
  EXPECT_TRUE(phonology_.IsOpenSyllableVowel("a"));
  EXPECT_FALSE(phonology_.IsOpenSyllableVowel("i"));
  EXPECT_TRUE(phonology_.IsClosedSyllable("i"));
  EXPECT_TRUE(phonology_.IsPrimaryStress(1));
  EXPECT_TRUE(phonology_.IsStressed(2));
  EXPECT_FALSE(phonology_.IsStressed(0));
  EXPECT_TRUE(phonology_.IsLegalStress(2, "a"));
  EXPECT_FALSE(phonology_.IsLegalStress(2, "i"));
  // A stress with no definition is illegal for the vowel. ExtractStress yields this same -1 for a
  // phone without a final digit.
  EXPECT_FALSE(phonology_.IsLegalStress(-1, "a"));
  EXPECT_THAT(GetVowelPhonemes(phonology_), ElementsAre("a", "e", "i"));
  EXPECT_THAT(GetConsonantPhonemes(phonology_),
              ElementsAre("d", "l", "n", "s", "t"));
}

TEST_F(PhonologyTest, ClusterAndRhymeQueries) {
  EXPECT_TRUE(phonology_.IsLegalOnset({}, false));
  EXPECT_TRUE(phonology_.IsLegalOnset({"s", "t"}, false));
  // The phonemes within one group are alternatives for a single position, and the extra blank
  // between them is harmless: "t  d" admits t or d, not the sequence t d.
  EXPECT_TRUE(phonology_.IsLegalOnset({"d"}, false));  // "t  d" group
  EXPECT_FALSE(phonology_.IsLegalOnset({"t", "s"}, false));
  // Lengths must agree as well: the "s t" cluster does not cover a third consonant, and allowing
  // foreign clusters adds none with three positions.
  EXPECT_FALSE(phonology_.IsLegalOnset({"s", "t", "n"}, true));
  EXPECT_FALSE(phonology_.IsLegalOnset({"x", "l"}, false));
  EXPECT_TRUE(phonology_.IsLegalOnset({"x", "l"}, true));
  EXPECT_TRUE(phonology_.IsLegalCoda({"n", "t"}, false));
  EXPECT_FALSE(phonology_.IsLegalRhyme("a", "l"));
  EXPECT_TRUE(phonology_.IsLegalRhyme("a", "n"));
  // A banned list forbids only what it names, so an open syllable stays legal for a. A permitted
  // list works the other way: with n and s permitted for e, the empty consonant is refused too.
  EXPECT_TRUE(phonology_.IsLegalRhyme("a", ""));
  EXPECT_THAT(phonology_.GetBannedCodas("a"), ElementsAre("l"));
  EXPECT_TRUE(phonology_.GetPermittedCodas("a").empty());

  LexicalSyllable open, next;
  open.set_vowel("a");
  next.set_onset(std::vector<std::string>{"l"});
  next.set_vowel("e");
  // The rhyme is judged across the syllable boundary: open has no coda, so the l that starts the
  // next onset counts as the consonant after a, and "a l" is banned. With no next syllable there
  // is nothing to ban.
  EXPECT_FALSE(phonology_.IsLegalRhyme(open, &next));
  EXPECT_TRUE(phonology_.IsLegalRhyme(open, nullptr));
}

// The rhyme for e keeps the default ignore_syllabification of true, and the one for i turns it
// off. GetPermittedCodas returns e's codas but nothing for i, so an empty set does not prove that
// a vowel is unrestricted within its syllable.
TEST(PhonologyRhymeTest, PermittedListsAndSyllabification) {
  PhonologyDefinitions defs = TinyDefinitions();
  ASSERT_TRUE(google::protobuf::TextFormat::MergeFromString(
      R"(permitted_rhyme { vowel: "e" coda: "n" coda: "s" }
         permitted_rhyme { vowel: "i" coda: "t" ignore_syllabification: false })",
      &defs));
  Phonology phonology;
  ASSERT_TRUE(phonology.Init(defs));
  EXPECT_TRUE(phonology.IsLegalRhyme("e", "n"));
  EXPECT_FALSE(phonology.IsLegalRhyme("e", "t"));
  EXPECT_FALSE(phonology.IsLegalRhyme("e", ""));
  // Not marked: counts within the syllable only.
  EXPECT_FALSE(phonology.IsLegalRhyme("i", "n", false));
  EXPECT_TRUE(phonology.IsLegalRhyme("i", "n", true));
  EXPECT_THAT(phonology.GetPermittedCodas("e"), ElementsAre("n", "s"));
  EXPECT_TRUE(phonology.GetPermittedCodas("i").empty());
}

// t and d share manner and place and differ in voicing, so each yields the other. Without a
// counterpart the result string is left as it was, so callers must check the bool; an unknown
// phoneme also logs an error.
TEST_F(PhonologyTest, DerivedValues) {
  std::string counterpart = "unchanged";
  EXPECT_TRUE(phonology_.GetVoicingCounterpart("t", &counterpart));
  EXPECT_EQ(counterpart, "d");
  EXPECT_TRUE(phonology_.GetVoicingCounterpart("d", &counterpart));
  EXPECT_EQ(counterpart, "t");
  counterpart = "unchanged";
  EXPECT_FALSE(phonology_.GetVoicingCounterpart("n", &counterpart));
  EXPECT_EQ(counterpart, "unchanged");
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(phonology_.GetVoicingCounterpart("q", &counterpart));
  EXPECT_THAT(::testing::internal::GetCapturedStderr(),
              HasSubstr("Phoneme 'q' not found"));

  EXPECT_EQ(phonology_.GetFollowingSonorant("a", "n"), "n");
  // A following vowel is reduced to the class "v", whereas a following sonorant consonant gives
  // its own name. The "0" rows show the cases without a result: after t, or when nothing follows.
  EXPECT_EQ(phonology_.GetFollowingSonorant("a", "e"), "v");
  EXPECT_EQ(phonology_.GetFollowingSonorant("t", "n"), "0");
  EXPECT_EQ(phonology_.GetFollowingSonorant("", "l"), "l");
  EXPECT_EQ(phonology_.GetFollowingSonorant("l", ""), "0");
}

TEST(StressDigitsTest, ExtractAndStrip) {
  struct Case {
    const char* phone;
    const char* bare;
    int stress;
  } cases[] = {
      {"a1", "a", 1}, {"a", "a", -1}, {"a12", "a", 2}, {"1a", "a", -1}};
  for (const Case& c : cases) {
    std::string phone = c.phone;
    // Starts at 7, a value no row expects, so a stress left unwritten cannot pass for the -1 that
    // means "no final digit". In "a12" the last digit gives 2 and both digits go; in "1a" the
    // digit goes although the stress is -1.
    int stress = 7;
    ExtractStress(&phone, &stress);
    EXPECT_EQ(phone, c.bare);
    EXPECT_EQ(stress, c.stress) << c.phone;
  }
  std::string empty;
  int stress = 7;
  ExtractStress(&empty, &stress);
  EXPECT_EQ(stress, 7);
  EXPECT_EQ(StripStress("e12x"), "ex");
  EXPECT_TRUE(IsPhonemeInGroup("p  t k", "t"));
  EXPECT_FALSE(IsPhonemeInGroup("p t", ""));
}

// Each side of a diphone expands to the phoneme itself followed by its fallbacks in written order,
// so e gives e, i, a. The position classes grow with the longest cluster: two-consonant onsets add
// i12 and i22. A leading "#" occurs on onset classes only with first digit 1, and a trailing one
// on coda classes only when both digits agree.
TEST_F(PhonologyTest, DiphonesAndPositionClasses) {
  EXPECT_TRUE(phonology_.HasPhonemeFallbackMap());
  std::vector<std::string> out;
  ASSERT_TRUE(phonology_.ExpandDiphone("t-e", &out));
  EXPECT_THAT(out, ElementsAre("t-e", "t-i", "t-a"));
  // The doubled dash leaves an empty piece that is dropped, so two phonemes remain. The new front
  // element also shows that the call replaces the earlier contents of out.
  ASSERT_TRUE(phonology_.ExpandDiphone("sil--e", &out));
  EXPECT_EQ(out.front(), "sil-e");
  // These have one, three and one non-empty pieces. The count is checked before any phoneme is
  // looked up, so the error is about the unit and not about the unknown b or c.
  for (const char* bad : {"a", "a-b-c", "a-"}) {
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(phonology_.ExpandDiphone(bad, &out));
    EXPECT_THAT(::testing::internal::GetCapturedStderr(),
                HasSubstr("Current unit is not a diphone: "));
  }
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(phonology_.ExpandDiphone("t-q", &out));
  EXPECT_THAT(::testing::internal::GetCapturedStderr(),
              HasSubstr("Failed to find mapping for phoneme: q"));

  // Onsets of up to 2 (foreign included), codas of up to 2.
  EXPECT_THAT(
      phonology_.GetPositionClasses(),
      ElementsAre("#i11", "#i12", "#sil#", "#v", "#v#", "f11", "f11#", "f12",
                  "f22", "f22#", "i11", "i12", "i22", "sil", "v", "v#"));
}

TEST(PhonologyDiphoneTest, WithoutFallbackMapNothingExpands) {
  PhonologyDefinitions defs = TinyDefinitions();
  defs.clear_phoneme_fallback_map();
  // Native and foreign onsets both feed the position classes, so both must be cleared before the
  // onset classes disappear.
  defs.clear_onset();
  defs.clear_foreign_onset();
  Phonology phonology;
  ASSERT_TRUE(phonology.Init(defs));
  EXPECT_FALSE(phonology.HasPhonemeFallbackMap());
  std::vector<std::string> out;
  ::testing::internal::CaptureStderr();
  // Even "sil", which otherwise maps to itself, has no alternatives when the record holds no
  // fallback map.
  EXPECT_FALSE(phonology.ExpandDiphone("sil-sil", &out));
  EXPECT_THAT(::testing::internal::GetCapturedStderr(),
              HasSubstr("Failed to find mapping for phoneme: sil"));
  for (const std::string& name : phonology.GetPositionClasses()) {
    // Looks past an optional leading "#" to the class letter, so "#i11" and "i11" would both be
    // caught.
    EXPECT_NE(name[0] == '#' ? name[1] : name[0], 'i') << name;
  }
}

}  // namespace
}  // namespace tts
}  // namespace zovoru
