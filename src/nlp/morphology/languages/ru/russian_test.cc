/*
 * Checks the Polish and Russian candidate creators against an in-memory lexicon, and the Russian
 * grammar rules on hand-built analyses. The creator tests pass one result vector through several
 * calls and rely on the fake lookup to clear it. The rule tests share a fixture that fills the
 * tables first, since stems, oblique cases and address words are looked up there.
 */
#include <map>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "nlp/morphology/languages/pl/polish_feature_attribute_creator.h"
#include "nlp/morphology/languages/ru/russian_feature_attribute_creator.h"
#include "nlp/morphology/languages/ru/russian_lexicon_utils.h"

namespace nlp {
namespace morphology {
namespace {

using ::testing::ElementsAre;

// A lexicon of fixed answers.
class FakeLexicon : public Lexicon {
 public:
  bool Lookup(const std::string& word, const AttributeMap& /*required*/,
              std::vector<AttributeMap>* analyses) const override {
    // Clearing comes before the failure check, so "fail" leaves an empty list and no results of
    // the previous call.
    analyses->clear();
    if (word == "fail") return false;
    const auto it = entries.find(word);
    // A word without an entry is a success with no analyses, which is distinct from a failed
    // lookup.
    if (it != entries.end()) *analyses = it->second;
    return true;
  }
  std::map<std::string, std::vector<AttributeMap>> entries;
};

TEST(FeatureAttributeCreatorTest, PolishCandidates) {
  // Declared before the creator that points to it, so it is destroyed after it.
  FakeLexicon lexicon;
  // The second analysis has no base form on purpose, to show what lower-casing does with a missing
  // key.
  lexicon.entries["Dom"] = {{{"BASE_FORM", "Dom"}, {"POS", "n"}},
                            {{"POS", "v"}}};
  PolishFeatureAttributeCreator creator;
  creator.set_lexicon(&lexicon);
  std::vector<AttributeMap> analyses;
  EXPECT_TRUE(creator.GetLexiconAnalyses(false, "Xyz", &analyses));
  EXPECT_THAT(analyses,
              ElementsAre(AttributeMap{{"BASE_FORM", "Xyz"}, {"POS", "UNKN"}}));
  EXPECT_TRUE(creator.GetLexiconAnalyses(true, "Xyz", &analyses));
  // Lower-casing comes after the default is added, so it reaches the default's base form too.
  EXPECT_EQ(analyses[0].at("BASE_FORM"), "xyz");
  EXPECT_TRUE(creator.GetLexiconAnalyses(true, "Dom", &analyses));
  EXPECT_EQ(analyses[0].at("BASE_FORM"), "dom");
  // The key did not come from the lexicon; the creator's operator[] inserted it with an empty
  // value.
  EXPECT_EQ(analyses[1].at("BASE_FORM"), "");
  // The Polish creator turns a failed lookup into its default analysis and still returns true.
  EXPECT_TRUE(creator.GetLexiconAnalyses(false, "fail", &analyses));
  EXPECT_EQ(analyses.size(), 1u);
  // The old entry must disappear, which shows that the output set is replaced and not extended.
  std::set<std::string> labels = {"stale"};
  creator.GetMatchingLabels("case", "locative", &labels);
  EXPECT_THAT(labels, ElementsAre("locative"));
  // The unique_ptr takes over the object that the creator allocated with new.
  std::unique_ptr<FeaturesMaker> maker(creator.CreateFeaturesMaker());
  EXPECT_NE(maker, nullptr);
}

TEST(FeatureAttributeCreatorTest, RussianCandidatesAndLabels) {
  FakeLexicon lexicon;
  // Neither analysis has a POS, so the checks below can tell that only the last one is completed.
  lexicon.entries["а"] = {{{"BASE_FORM", "x"}}, {{"BASE_FORM", "y"}}};
  RussianFeatureAttributeCreator creator;
  creator.set_lexicon(&lexicon);
  std::vector<AttributeMap> analyses;
  // The sentence-initial flag has no effect here: "Дом" keeps its capital in the base form.
  EXPECT_TRUE(creator.GetLexiconAnalyses(true, "Дом", &analyses));
  EXPECT_THAT(analyses,
              ElementsAre(AttributeMap{{"BASE_FORM", "Дом"}, {"POS", "UNK"}}));
  EXPECT_TRUE(creator.GetLexiconAnalyses(false, "а", &analyses));
  EXPECT_EQ(analyses[0].count("POS"), 0u);
  EXPECT_EQ(analyses[1].at("POS"), "UNK");
  // The default base form would be the word "а", but the existing "y" wins.
  EXPECT_EQ(analyses[1].at("BASE_FORM"), "y");
  // Unlike the Polish creator, this one passes the failure on.
  EXPECT_FALSE(creator.GetLexiconAnalyses(false, "fail", &analyses));

  const struct {
    const char* attribute;
    const char* value;
    std::set<std::string> labels;
  } kCases[] = {
      {"case", "locative", {"locative", "prepositional"}},
      {"case", "vocative", {"nominative", "vocative"}},
      {"case", "genitive", {"genitive"}},
      {"case", "NONE", {"NONE"}},
      {"POS", "noun", {"noun"}},
  };
  // The rows cover both widened cases and the fallback, where the value is its own only label.
  for (const auto& c : kCases) {
    std::set<std::string> labels = {"stale"};
    creator.GetMatchingLabels(c.attribute, c.value, &labels);
    EXPECT_EQ(labels, c.labels) << c.value;
  }
}

class RussianLexiconUtilsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitRussianLexiconTables();
    // The second call takes the early return, showing that repeated initialization is harmless to
    // the tables.
    InitRussianLexiconTables();
  }
};

TEST_F(RussianLexiconUtilsTest, TenseAndSuppletion) {
  const AttributeMap be = {{"POS", "verb_present_future"},
                           {"BASE_FORM", "быть"}};
  const struct {
    const char* word;
    const char* tense;
  } kTenses[] = {{"есть", "present"}, {"Есть", "present"}, {"будет", "future"}};
  // "Есть" matches only through lower-casing, and "будет" is future simply because it is not
  // "есть".
  for (const auto& c : kTenses) {
    AttributeMap analysis = be;
    EXPECT_TRUE(AddTenseAttribute(c.word, &analysis));
    EXPECT_EQ(analysis.at("tense"), c.tense);
  }
  // A tense already present is kept, yet the call reports true because the analysis is a form of
  // "быть".
  AttributeMap kept = be;
  kept["tense"] = "past";
  EXPECT_TRUE(AddTenseAttribute("есть", &kept));
  EXPECT_EQ(kept.at("tense"), "past");
  // The part of speech alone is not enough; the base form has to match as well.
  AttributeMap other = {{"POS", "verb_present_future"}, {"BASE_FORM", "идти"}};
  EXPECT_FALSE(AddTenseAttribute("есть", &other));
  // Analyses without the keys are no forms of anything.
  AttributeMap bare;
  EXPECT_FALSE(AddTenseAttribute("есть", &bare));
  EXPECT_FALSE(AddSuppletiveAttribute("люди", &bare));
  EXPECT_FALSE(IsArchaicForm("белою", bare));

  const struct {
    const char* base;
    const char* word;
    const char* suppletive;
  } kStems[] = {{"человек", "люди", "true"},
                {"человек", "Людей", "true"},
                {"человек", "человека", "false"},
                {"Год", "лет", "true"},
                {"Год", "года", "false"}};
  // "Год" checks that the base form is lowered before the lookup, and "Людей" that the word is
  // lowered before the stem comparison.
  for (const auto& c : kStems) {
    AttributeMap analysis = {{"BASE_FORM", c.base}};
    EXPECT_TRUE(AddSuppletiveAttribute(c.word, &analysis));
    EXPECT_EQ(analysis.at("suppletive"), c.suppletive) << c.word;
  }
  AttributeMap plain = {{"BASE_FORM", "дом"}};
  EXPECT_FALSE(AddSuppletiveAttribute("дом", &plain));
  // The size shows that a false result leaves the analysis without a new key.
  EXPECT_EQ(plain.size(), 1u);
}

TEST_F(RussianLexiconUtilsTest, NumbersAfterObliqueAndAddressWords) {
  // The number takes its case from the word on its right; the "x" on its left plays no part.
  std::vector<AttributeMap> a = {
      {{"case", "x"}}, {{"case", "nominative"}}, {{"case", "prepositional"}}};
  ApplyObliqueCaseToNumbers({"в", "5", "домах"}, &a);
  EXPECT_EQ(a[1].at("case"), "prepositional");
  // "3" becomes instrumental, but "2" sees the nominative that "3" had before the change and so
  // stays as it is.
  std::vector<AttributeMap> b = {{{"case", "nominative"}},
                                 {{"case", "nominative"}},
                                 {{"case", "instrumental"}}};
  ApplyObliqueCaseToNumbers({"2", "3", "книгами"}, &b);
  EXPECT_EQ(b[0].at("case"), "nominative");
  EXPECT_EQ(b[1].at("case"), "instrumental");
  // The genitive is not among the table's oblique cases, so the number before "домов" keeps its
  // nominative.
  std::vector<AttributeMap> c = {{{"case", "nominative"}},
                                 {{"case", "genitive"}}};
  ApplyObliqueCaseToNumbers({"5", "домов"}, &c);
  EXPECT_EQ(c[0].at("case"), "nominative");

  for (const char* address : {"дом", "корпус", "стр.", "/"}) {
    std::vector<AttributeMap> d = {{{"BASE_FORM", address}},
                                   {{"BASE_FORM", "5"}, {"case", "gen"}}};
    ApplyNominativeAfterAddressWords({address, "5"}, &d);
    EXPECT_EQ(d[1].at("case"), "nominative") << address;
  }
  // The capital in the base form keeps it from matching the table's "дом".
  std::vector<AttributeMap> e = {{{"BASE_FORM", "Дом"}},
                                 {{"BASE_FORM", "5"}, {"case", "gen"}}};
  ApplyNominativeAfterAddressWords({"Дом", "5"}, &e);
  EXPECT_EQ(e[1].at("case"), "gen");
  // The address word is recognized by the base form in its analysis; the surface word "дом" alone
  // does not count.
  std::vector<AttributeMap> f = {{}, {{"case", "gen"}}};
  ApplyNominativeAfterAddressWords({"дом", "5"}, &f);
  EXPECT_EQ(f[1].at("case"), "gen");
}

TEST_F(RussianLexiconUtilsTest, AnimateAccusative) {
  const struct {
    AttributeMap analysis;
    const char* expected;
  } kCases[] = {
      {{{"gender-number", "masculine-singular"}}, "genitive"},
      {{{"gender-number", "undefined-plural"}}, "genitive"},
      {{{"gender-number", "feminine-singular"}, {"gender", "masculine"}},
       "accusative"},
      {{{"gender", "masculine"}}, "genitive"},
      {{{"number", "plural"}}, "genitive"},
      {{{"gender", "feminine"}}, "accusative"},
  };
  // Each row gets the two attributes that the rule requires, so only gender and number decide the
  // outcome. In the third row "feminine-singular" overrules the separate masculine gender.
  for (const auto& c : kCases) {
    std::vector<AttributeMap> analyses = {c.analysis};
    analyses[0]["animacy"] = "animate";
    analyses[0]["case"] = "accusative";
    ApplyAnimateAccusative({"w"}, &analyses);
    EXPECT_EQ(analyses[0].at("case"), c.expected);
  }
  // Masculine would give the genitive for an animate word; the animacy check comes first and skips
  // this one.
  std::vector<AttributeMap> inanimate = {{{"animacy", "inanimate"},
                                          {"case", "accusative"},
                                          {"gender", "masculine"}}};
  ApplyAnimateAccusative({"w"}, &inanimate);
  EXPECT_EQ(inanimate[0].at("case"), "accusative");
}

TEST_F(RussianLexiconUtilsTest, ArchaicFormsAndFilters) {
  const AttributeMap white = {{"BASE_FORM", "белый"}, {"case", "instrumental"}};
  EXPECT_TRUE(IsArchaicForm("белою", white));
  EXPECT_FALSE(IsArchaicForm("белой", white));
  EXPECT_TRUE(IsArchaicForm(
      "синею", {{"BASE_FORM", "синий"}, {"case", "instrumental"}}));
  // The same word and base form as before fail once the case is not instrumental.
  EXPECT_FALSE(
      IsArchaicForm("синею", {{"BASE_FORM", "синий"}, {"case", "genitive"}}));
  // Both forms are archaic, so removing them would leave nothing and the filter keeps the two.
  std::vector<std::string> all_archaic = {"белою", "белоюся"};
  FilterArchaicForms(white, &all_archaic);
  EXPECT_EQ(all_archaic.size(), 2u);
  std::vector<std::string> mixed = {"белою", "белой"};
  FilterArchaicForms(white, &mixed);
  EXPECT_THAT(mixed, ElementsAre("белой"));

  AttributeMap be = {{"POS", "verb_present_future"}, {"BASE_FORM", "быть"}};
  be["tense"] = "present";
  std::vector<std::string> forms = {"есть", "будет"};
  FilterFormsByTense(be, &forms);
  EXPECT_THAT(forms, ElementsAre("есть"));
  be["tense"] = "future";
  forms = {"есть", "будет"};
  FilterFormsByTense(be, &forms);
  EXPECT_THAT(forms, ElementsAre("будет"));
  // Here the only form contradicts the tense and the list does become empty, unlike with the
  // archaic filter.
  be["tense"] = "present";
  forms = {"будет"};
  FilterFormsByTense(be, &forms);
  EXPECT_TRUE(forms.empty());

  // The stem for "человек" is "люд", so "true" keeps "люди" and drops the base form itself.
  forms = {"люди", "человек"};
  FilterFormsBySuppletion({{"BASE_FORM", "человек"}, {"suppletive", "true"}},
                          &forms);
  EXPECT_THAT(forms, ElementsAre("люди"));

  // An empty gender on the number is replaced by that of the following noun.
  std::vector<AttributeMap> numbers = {{{"gender", ""}}, {{"gender", "f"}}};
  ApplyGenderToNumbers({"2", "книги"}, &numbers);
  EXPECT_EQ(numbers[0].at("gender"), "f");
  // The slash has a gender to offer but is excluded, and the number's analysis does not gain even
  // an empty key.
  numbers = {{}, {{"gender", "f"}}};
  ApplyGenderToNumbers({"2", "/"}, &numbers);
  EXPECT_EQ(numbers[0].count("gender"), 0u);
}

}  // namespace
}  // namespace morphology
}  // namespace nlp
