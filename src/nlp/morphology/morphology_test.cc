/*
 * Tests the text forms of analyses, configuration lines, lexicon entries, the column and message
 * helpers and the n-best search. The tests share no state: each builds its own input and compares
 * results with literal values. For malformed input they check the false result and often what the
 * output argument then holds. Render turns n-best paths into short strings so that their order can
 * be compared directly.
 */
#include "nlp/morphology/morphology.h"

#include <cmath>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "nlp/morphology/config.h"
#include "nlp/morphology/lexicon_entry.h"
#include "nlp/morphology/morphology_utilities.h"

namespace nlp {
namespace morphology {
namespace {

using ::testing::ElementsAre;
using ::testing::Pair;

// The table covers tilde runs, the "BASE_FORM=" prefix and items that are enabled or not.
// "BASE_FORM=ab" has exactly 12 bytes, so its prefix is not stripped, whereas "BASE_FORM=a~~" has
// 13 and yields "a".
TEST(AnalysisStringTest, ParsesTokens) {
  const struct {
    std::string token;
    AttributeMap expected;
  } kCases[] = {
      {"", {}},
      {"dom", {{"BASE_FORM", "dom"}}},
      {"dom~~case=nom", {{"BASE_FORM", "dom"}}},
      {"dom~~POS=noun~~case=nom",
       {{"BASE_FORM", "dom"}, {"POS", "noun"}, {"case", "nom"}}},
      {"dom~~POS=noun~case=nom",
       {{"BASE_FORM", "dom"}, {"POS", "noun"}, {"case", "nom"}}},
      {"dom~~POS=noun~~~case=nom",
       {{"BASE_FORM", "dom"}, {"POS", "noun"}, {"case", "nom"}}},
      {"dom~POS=noun", {{"BASE_FORM", "dom~POS=noun"}}},
      {"dom~~case=nom~~xPOS=y",
       {{"BASE_FORM", "dom"}, {"case", "nom"}, {"xPOS", "y"}}},
      {"dom~~POS=noun~~POS=verb", {{"BASE_FORM", "dom"}, {"POS", "noun"}}},
      {"dom~~POS=noun~~BASE_FORM=x", {{"BASE_FORM", "dom"}, {"POS", "noun"}}},
      {"BASE_FORM=a~~", {{"BASE_FORM", "a"}}},
      {"BASE_FORM=ab", {{"BASE_FORM", "BASE_FORM=ab"}}},
      {"~~~~POS=noun", {{"BASE_FORM", "~~"}, {"POS", "noun"}}},
      {"~~~POS=noun", {{"BASE_FORM", "~"}, {"POS", "noun"}}},
      {"~~POS=noun", {{"BASE_FORM", "~~POS=noun"}}},
      {"~~", {{"BASE_FORM", "~~"}}},
      {"w~~POS=a=b~~k=", {{"BASE_FORM", "w"}, {"POS", "a=b"}, {"k", ""}}},
  };
  for (const auto& c : kCases) {
    // The stale entry shows that ParseAnalysis replaces the map, even for the empty token.
    AttributeMap analysis = {{"stale", "x"}};
    EXPECT_TRUE(ParseAnalysis(c.token, &analysis)) << c.token;
    EXPECT_EQ(analysis, c.expected) << c.token;
  }
}

TEST(AnalysisStringTest, MalformedItemIsRefusedNotFatal) {
  AttributeMap analysis;
  EXPECT_FALSE(ParseAnalysis("dom~~POS=noun~~junk", &analysis));
  EXPECT_TRUE(analysis.empty());
  std::vector<AttributeMap> analyses;
  // The middle token fails at the item without "=", after POS was read. Its map is cleared but its
  // slot stays, and the tokens around it are still parsed, so three analyses come back.
  EXPECT_FALSE(ParseAnalyses("a~~POS=x b~~POS=y~~junk c", &analyses));
  ASSERT_EQ(analyses.size(), 3u);
  EXPECT_EQ(analyses[0].at("POS"), "x");
  EXPECT_TRUE(analyses[1].empty());
}

TEST(AnalysisStringTest, WritesAndRoundTrips) {
  EXPECT_EQ(AnalysisToString({{"BASE_FORM", "dom"}}), "dom~~");
  EXPECT_EQ(AnalysisToString({{"POS", "noun"}}), "POS=noun");
  EXPECT_EQ(AnalysisToString({}), "");
  const AttributeMap full = {
      {"case", "nom"}, {"BASE_FORM", "dom"}, {"POS", "noun"}};
  EXPECT_EQ(AnalysisToString(full), "dom~~POS=noun~~case=nom");
  AttributeMap back;
  ASSERT_TRUE(ParseAnalysis(AnalysisToString(full), &back));
  EXPECT_EQ(back, full);
  // Without a base form the text does not round-trip: the first item is read as the base form, and
  // the rest, "case=nom", holds none of the enabling names and is dropped.
  ASSERT_TRUE(ParseAnalysis("POS=noun~~case=nom", &back));
  EXPECT_EQ(back, (AttributeMap{{"BASE_FORM", "POS=noun"}}));

  const std::string text = AnalysesToString({full, {}, {{"BASE_FORM", "b"}}});
  // The empty map writes nothing between its two blanks, so reading the text back gives two
  // analyses, not three.
  EXPECT_EQ(text, "dom~~POS=noun~~case=nom  b~~");
  std::vector<AttributeMap> analyses;
  EXPECT_TRUE(ParseAnalyses(text, &analyses));
  EXPECT_EQ(analyses.size(), 2u);
  EXPECT_EQ(StripToBaseForms("  a~~POS=x   b c~~  "), "a b c");
  EXPECT_EQ(AttributeItemsToString({MakeAttributeItem("b", "2"), "a=1"}),
            "a=1~~b=2");
  EXPECT_EQ(AttributeItemsToString({}), "");
}

TEST(ConfigTest, ParsesDeclarations) {
  // One Config takes all the lines, so the expectations below describe their combined effect;
  // adding or moving a line can change them.
  Config config;
  EXPECT_TRUE(config.ParseLine("", 0));
  EXPECT_TRUE(config.ParseLine("comment=x", 1));
  EXPECT_TRUE(config.ParseLine("POS=X", 2));
  EXPECT_TRUE(config.ParseLine("Pos=Y", 3));
  EXPECT_TRUE(config.ParseLine("POS=N\tattr=gender\tattributes=case:gen", 4));
  EXPECT_TRUE(config.ParseLine("POS=A\tpos=B\tattr=x,type=a:b,c==d", 5));
  EXPECT_TRUE(
      config.ParseLine("attribute=number\tvalues=sg,,pl\tlong_name=N", 6));
  EXPECT_TRUE(
      config.ParseLine("attribute=case\tvalue=nom\tlong_name=nominative", 7));
  EXPECT_TRUE(config.ParseLine("POS=N\tlong_name=noun\tattr=case", 8));

  // A tag declared without attributes, such as X, is expected among the tags but not in
  // HasPOSAttributes. "Pos=Y" is accepted yet adds no tag.
  EXPECT_FALSE(config.HasPOSAttributes("X"));
  EXPECT_TRUE(config.GetPOSAttributes("X").empty());
  EXPECT_EQ(config.FindPOSAttributes("Y"), nullptr);
  EXPECT_TRUE(config.GetPOSAttributes("undeclared").empty());
  // N is declared twice; only case from its last line remains, and gender is missing from the
  // attribute names below as well.
  EXPECT_EQ(config.GetPOSAttributes("N"), (AttributeMap{{"case", ""}}));
  EXPECT_EQ(config.GetPOSAttributes("B"),
            (AttributeMap{{"c", "d"}, {"type", "a:b"}, {"x", ""}}));
  EXPECT_EQ(config.GetPOSAttributes("A"), config.GetPOSAttributes("B"));

  std::vector<std::string> names;
  config.GetAttributeNames(&names);
  EXPECT_THAT(names, ElementsAre("c", "case", "type", "x"));
  std::vector<std::string> tags;
  config.GetPOSTags(&tags);
  EXPECT_THAT(tags, ElementsAre("A", "B", "N", "X"));

  const auto* pos_values = config.FindAttributeValues("POS");
  ASSERT_NE(pos_values, nullptr);
  std::vector<std::string> pos_names;
  for (const auto& v : *pos_values)
    pos_names.push_back(v.name + "/" + v.long_name);
  EXPECT_THAT(pos_names, ElementsAre("X/X", "N/N", "A/A", "B/B", "N/noun"));
  const auto* numbers = config.FindAttributeValues("number");
  ASSERT_NE(numbers, nullptr);
  // The empty piece in "sg,,pl" is dropped. With two values the long_name N is not used and pl
  // keeps its own name, while the single value of case does take its long name.
  ASSERT_EQ(numbers->size(), 2u);
  EXPECT_EQ((*numbers)[1].name, "pl");
  EXPECT_EQ((*numbers)[1].long_name, "pl");
  EXPECT_EQ(config.FindAttributeValues("case")->at(0).long_name, "nominative");
  EXPECT_EQ(config.FindAttributeValues("gender"), nullptr);
  EXPECT_EQ(config.NumPOSTags(), 4);
}

TEST(ConfigTest, MalformedLinesAreRefusedWhole) {
  const char* kBad[] = {
      "POS=Z\tstray",          // a field without "="
      "POS=Z\tattr==",         // nothing after "="
      "POS=Z\tattr=a,a:b:c",   // an item of three pieces
      "POS=Z\tattribute=q",    // attribute line without a value
      "attribute=q\tvalue=v",  // value without a long name
  };
  for (const char* line : kBad) {
    // A fresh Config for each line lets the zero counts show that a refused line leaves nothing
    // behind, even when its POS field came first.
    Config config;
    EXPECT_FALSE(config.ParseLine(line, 3)) << line;
    EXPECT_EQ(config.NumPOSTags(), 0) << line;
    EXPECT_EQ(config.NumAttributes(), 0) << line;
  }
}

TEST(LexiconEntryTest, ParsesLines) {
  LexiconEntry entry;
  ASSERT_TRUE(
      ParseLexiconEntry("dogs\tdog\tPOS=noun:number=pl\t12\tx", &entry));
  EXPECT_EQ(entry.first_form, "dogs");
  EXPECT_EQ(entry.second_form, "dog");
  EXPECT_EQ(entry.attributes,
            (AttributeMap{{"POS", "noun"}, {"number", "pl"}}));
  EXPECT_EQ(entry.weight, 12.0);
  const struct {
    const char* line;
    double weight;
  } kWeights[] = {
      {"a\tb\tc=d", 0.0}, {"a\tb\tc\tx7", 0.0}, {"a\tb\tc\t 7abc", 7.0}};
  // The entry is reused, so the first 0.0 case also shows that the earlier weight of 12 does not
  // stay. Leading digits are enough for a count: " 7abc" gives 7, but "x7" gives 0.
  for (const auto& c : kWeights) {
    ASSERT_TRUE(ParseLexiconEntry(c.line, &entry));
    EXPECT_EQ(entry.weight, c.weight) << c.line;
  }
  // The empty third field still counts, so the line parses and gives one attribute with an empty
  // name. Without the last tab, as below, there are two fields and the line is refused.
  ASSERT_TRUE(ParseLexiconEntry("a\tb\t", &entry));
  EXPECT_EQ(entry.attributes, (AttributeMap{{"", ""}}));
  entry.first_form = "kept";
  EXPECT_FALSE(ParseLexiconEntry("a\tb", &entry));
  EXPECT_EQ(entry.first_form, "kept");

  EXPECT_EQ(ParseAttributes("a=1:a=2"), (AttributeMap{{"a", "1"}}));
  EXPECT_EQ(ParseAttributes("a=b=c"), (AttributeMap{{"a", "b=c"}}));
  EXPECT_EQ(ParseAttributes("flag"), (AttributeMap{{"flag", ""}}));
  EXPECT_EQ(AttributesToString({{"number", "pl"}, {"POS", "noun"}}),
            "POS=noun:number=pl");
}

TEST(LexiconEntryTest, AttributeSetsRoundTripAndRefuseRepeats) {
  const AttributeSet set = {{{"POS", "noun"}}, {{"POS", "verb"}, {"t", ""}}};
  const std::string text = AttributeSetToString(set);
  EXPECT_EQ(text, "POS=noun\tPOS=verb:t=");
  AttributeSet back;
  ASSERT_TRUE(ParseAttributeSet(text, &back));
  EXPECT_EQ(back, set);
  // The pairs come in another order, but both texts give the same map, so the second is a repeat.
  EXPECT_FALSE(ParseAttributeSet("a=1:b=2\tb=2:a=1", &back));
}

TEST(MorphologyUtilitiesTest, ColumnsSplitsAndChecks) {
  AttributeColumns columns;
  ASSERT_TRUE(AnalysesToColumns(
      {{{"POS", "noun"}, {"case", "nom"}}, {{"POS", "verb"}}}, &columns));
  EXPECT_THAT(columns, ElementsAre(Pair("POS", ElementsAre("noun", "verb")),
                                   Pair("case", ElementsAre("nom", ""))));
  // The given POS column has one slot and the second analysis needs index 1; existing columns are
  // not grown.
  AttributeColumns short_column = {{"POS", {"x"}}};
  EXPECT_FALSE(AnalysesToColumns({{}, {{"POS", "y"}}}, &short_column));
  EXPECT_FALSE(AnalysesToColumns({{{"", "y"}}}, &columns));

  const AttributeMap abc = {{"a", "1"}, {"b", "2"}, {"c", "3"}};
  AttributeMap rest;
  // The key x is not in the map, so the result is false, yet the rest is filled all the same. The
  // clear below is needed because SplitAttributes adds to its output.
  EXPECT_FALSE(SplitAttributes(abc, {"a", "x"}, &rest));
  EXPECT_EQ(rest, (AttributeMap{{"b", "2"}, {"c", "3"}}));
  rest.clear();
  EXPECT_TRUE(SplitAttributes(abc, {"a", "b"}, &rest));
  EXPECT_EQ(rest, (AttributeMap{{"c", "3"}}));

  std::vector<std::pair<std::string, std::string>> pairs;
  EXPECT_TRUE(ParseKeyValueLine("a=1\t\tb=2=3", &pairs));
  EXPECT_THAT(pairs, ElementsAre(Pair("a", "1"), Pair("b", "2=3")));
  EXPECT_FALSE(ParseKeyValueLine("a=1\tb", &pairs));

  EXPECT_FALSE(IsNonAffixToken("dom~~IS_SUFFIX=1"));
  EXPECT_FALSE(IsNonAffixToken("IS_PREFIXdom"));
  EXPECT_TRUE(IsNonAffixToken("dom~~POS=noun"));
  EXPECT_TRUE(ContainsAttributeSeparator("dom~~"));
  EXPECT_FALSE(ContainsAttributeSeparator("dom~x"));
  // The blank makes this more than a single token, which gives false although the separator is
  // there.
  EXPECT_FALSE(ContainsAttributeSeparator("a ~~"));
  EXPECT_FALSE(IsNonAffixToken("a b"));

  Config config;
  ASSERT_TRUE(config.ParseLine("POS=N\tattr=case,number", 0));
  std::vector<std::string> missing;
  GetMissingAttributes({{"POS", "N"}, {"case", "x"}}, config, &missing);
  EXPECT_THAT(missing, ElementsAre("number"));
  EXPECT_FALSE(HasRequiredAttributes({{"POS", "N"}, {"case", "x"}}, config));
  EXPECT_TRUE(HasRequiredAttributes(
      {{"POS", "N"}, {"case", "x"}, {"number", "y"}}, config));
  EXPECT_TRUE(HasRequiredAttributes({{"POS", "V"}}, config));
  EXPECT_FALSE(HasRequiredAttributes({{"case", "x"}}, config));
}

TEST(MorphologyUtilitiesTest, AnalyzerOutputReplacesTokens) {
  AnalyzerOutput output;
  output.add_analyzed_tokens()->set_token("old");
  ASSERT_TRUE(ToAnalyzerOutput({"a", "b"}, {{{"z", "1"}, {"a", "2"}}, {}}, {},
                               &output));
  ASSERT_EQ(output.analyzed_tokens_size(), 2);
  EXPECT_EQ(output.analyzed_tokens(0).token(), "a");
  EXPECT_FALSE(output.analyzed_tokens(0).has_byte_offset());
  EXPECT_EQ(output.analyzed_tokens(0).attributes(0).key(), "a");
  // Two offsets for one token are refused before the output is cleared, so the two tokens of the
  // previous call are still there.
  EXPECT_FALSE(ToAnalyzerOutput({"a"}, {{}}, {1, 2}, &output));
  EXPECT_EQ(output.analyzed_tokens_size(), 2);
  GeneratorOutput generated;
  ASSERT_TRUE(ToGeneratorOutput({{{"k", "v"}}}, {{"s1", "s2"}}, &generated));
  EXPECT_EQ(generated.generated_tokens(0).surface_strings_size(), 2);
  EXPECT_FALSE(ToGeneratorOutput({{}}, {}, &generated));
}

// Writes each path as bracketed analyses and leaves out the cost. An empty analysis shows as "[]",
// so the number of tokens stays visible.
std::vector<std::string> Render(const std::vector<ScoredPath>& paths) {
  std::vector<std::string> out;
  for (const ScoredPath& p : paths) {
    std::string s;
    for (const AttributeMap& m : p.first) s += "[" + AnalysisToString(m) + "]";
    out.push_back(s);
  }
  return out;
}

TEST(NBestTest, FindsBestPathsInOrder) {
  std::vector<ScoredPath> paths;
  ASSERT_TRUE(GetNBestAnalyses(2, {}, &paths));
  EXPECT_TRUE(paths.empty());

  ConfusionNetwork one = {{{"case", {{"nom", 0.7}, {"acc", 0.3}}}}};
  ASSERT_TRUE(GetNBestAnalyses(5, one, &paths));
  EXPECT_THAT(Render(paths), ElementsAre("[case=nom]", "[case=acc]"));
  EXPECT_NEAR(paths[0].second, -std::log(0.7), 1e-12);

  paths.clear();
  ConfusionNetwork two_keys = {
      {{"case", {{"nom", 0.6}, {"acc", 0.4}}},
       {"gender", {{"f", 0.1}, {"m", 0.9}}}},
      {},
  };
  ASSERT_TRUE(GetNBestAnalyses(4, two_keys, &paths));
  // The probabilities multiply to 0.54, 0.36, 0.06 and 0.04, which gives this order. The empty
  // second bin adds no cost and shows as an empty map.
  EXPECT_THAT(Render(paths),
              ElementsAre("[case=nom~~gender=m][]", "[case=acc~~gender=m][]",
                          "[case=nom~~gender=f][]", "[case=acc~~gender=f][]"));
  EXPECT_NEAR(paths[3].second, -std::log(0.04), 1e-9);
  // Appends: the earlier paths stay in front.
  ASSERT_TRUE(GetNBestAnalyses(1, two_keys, &paths));
  EXPECT_EQ(paths.size(), 5u);
  EXPECT_EQ(Render(paths)[4], "[case=nom~~gender=m][]");

  paths.clear();
  ConfusionNetwork ties = {
      {{"k", {{"a", 0.5}, {"b", 0.5}, {"c", 0.5}, {"z", 0.0}}}}};
  ASSERT_TRUE(GetNBestAnalyses(4, ties, &paths));
  // Push moves an entry above parents of equal cost, so of a, b and c the last one pushed comes
  // first. Zero probability gives infinite cost, which ranks z last but does not drop it.
  EXPECT_THAT(Render(paths), ElementsAre("[k=c]", "[k=b]", "[k=a]", "[k=z]"));
  EXPECT_TRUE(std::isinf(paths[3].second));
}

TEST(NBestTest, MalformedNetworksAreRefused) {
  std::vector<ScoredPath> paths;
  EXPECT_FALSE(GetNBestAnalyses(2, {{{"k", {}}}}, &paths));
  EXPECT_FALSE(GetNBestAnalyses(0, {{{"k", {{"a", 1.0}}}}}, &paths));
  EXPECT_FALSE(SearchNBestFlatPaths(
      {{{"a", {{"x", 1.0}}}, {"b", {{"y", 1.0}}}}}, 2, &paths));
  // No path can pass through the empty bin, so the search succeeds without paths.
  // FlattenConfusionNetwork avoids this case by writing a placeholder bin.
  EXPECT_TRUE(SearchNBestFlatPaths({{{"a", {{"x", 1.0}}}}, {}}, 2, &paths));
  EXPECT_TRUE(paths.empty());
  // A token end of 2 asks for two maps per flat path, but this path has one; the check runs before
  // anything is appended.
  EXPECT_FALSE(UnflattenPaths({{{{{"a", "1"}}}, 0.0}}, {2}, 1, &paths));
  EXPECT_TRUE(paths.empty());
}

}  // namespace
}  // namespace morphology
}  // namespace nlp
