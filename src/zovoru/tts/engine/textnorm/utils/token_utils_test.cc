/*
 * Checks the token helpers against messages written in the protobuf text format, mostly through
 * tables of inputs and expected results. The conversion cases feed a Say through
 * ConvertSayToToken, with or without a feature map, and compare the whole resulting token. The
 * lexicon cases fill a SpellingWordLookup by hand, so the number of ids under a spelling decides
 * between WORD, HOMOGRAPH and EXL. The feature cases write a string into a token and compare the
 * whole message, then read strings back and check that a failed read leaves the output alone.
 */
#include "zovoru/tts/engine/textnorm/utils/token_utils.h"

#include <google/protobuf/text_format.h>
#include <google/protobuf/util/message_differencer.h>

#include <map>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "zovoru/tts/engine/textnorm/utils/textnorm_testutil.h"

namespace zovoru {
namespace tts {
namespace {

using textnorm_testing::FromText;
using textnorm_testing::SpellingWordLookup;

// The map has one rule, feminine to "__f", and the default "__d", so the expected string shows
// which of the two was used. In the measure case the outer record is feminine and gets "__f",
// while the decimal inside has an empty structured_features and falls back to "__d".
TEST(TokenUtilsTest, ConvertSayToToken) {
  MorphosyntacticFeatureMapProto proto;
  proto.set_default_features("__d");
  auto* mapping = proto.add_integer_mappings();
  mapping->set_gender(MorphosyntacticFeatureVector::FEMININE);
  mapping->set_dest("__f");
  MorphosyntacticFeatureMap map;
  map.Init(proto);

  // The first two rows convert the same say: with the map "m" gives way to "__f", without it "m"
  // stays, and in both the structured features are gone. The row with a cardinal and a date keeps
  // the cardinal alone, because the cardinal comes earlier in the search order.
  const struct {
    std::string say;
    bool with_map;
    std::string token;  // expected, in the text format
  } cases[] = {
      {R"(cardinal { integer: "12" morphosyntactic_features: "m"
                     structured_features { gender: FEMININE } })",
       true, R"(cardinal { integer: "12" morphosyntactic_features: "__f" })"},
      {R"(cardinal { integer: "12" morphosyntactic_features: "m"
                     structured_features { gender: FEMININE } })",
       false, R"(cardinal { integer: "12" morphosyntactic_features: "m" })"},
      {R"(cardinal { integer: "1" } date { year: "2000" })", false,
       R"(cardinal { integer: "1" })"},
      {R"(money { amount { integer_part: "3" } currency: "USD" })", false,
       R"(money { amount { integer_part: "3" } currency: "usd" })"},
      {R"(measure { decimal { integer_part: "1" fractional_part: "5"
                              structured_features { } }
                    units: "m" structured_features { gender: FEMININE } })",
       true,
       R"(measure { decimal { integer_part: "1" fractional_part: "5"
                              morphosyntactic_features: "__d" }
                    units: "m" morphosyntactic_features: "__f" })"},
      {R"(verbatim: "x" concise_emoji: true)", false,
       R"(verbatim: "x" concise_emoji: true)"},
      {R"(digit: "7")", false, R"(digit: "7")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.say);
    Token token;
    ASSERT_TRUE(ConvertSayToToken(FromText<Say>(c.say),
                                  c.with_map ? &map : nullptr, &token));
    // Equals also compares which fields are present, so a structured_features record left behind,
    // even an empty one, would fail the case.
    EXPECT_TRUE(google::protobuf::util::MessageDifferencer::Equals(
        token, FromText<Token>(c.token)))
        << token.ShortDebugString();
  }
  // None of these says has a semiotic content that the conversion accepts: plain text, an address,
  // and an empty say. The preset name proves that a failed conversion neither clears nor changes
  // the token.
  for (const char* say : {R"(text: "abc")", "address { }", ""}) {
    Token token;
    token.set_name("kept");
    ::testing::internal::CaptureStderr();
    // The capture has to start before this call and be read before the next round, since gtest
    // allows one stderr capture at a time.
    EXPECT_FALSE(ConvertSayToToken(FromText<Say>(say), &token));
    EXPECT_NE(::testing::internal::GetCapturedStderr().find(
                  "Unknown semiotic class in Say proto."),
              std::string::npos);
    EXPECT_EQ(token.ShortDebugString(), R"(name: "kept")");
  }
}

// The class name comes from the content or from the type: letters give "lseq" although the type is
// WORD, and a token with nothing but a type is named after that type.
TEST(TokenUtilsTest, ClassNames) {
  EXPECT_EQ(SemioticClassName(FromText<Token>(R"(letters: "ab" type: WORD)")),
            "lseq");
  // A percent record has no class name of its own here, even with the type SEMIOTIC_CLASS.
  EXPECT_EQ(SemioticClassName(FromText<Token>(
                R"(percent { integer_part: "1" } type: SEMIOTIC_CLASS)")),
            "unknown");
  EXPECT_EQ(SemioticClassName(FromText<Token>("type: EXL")), "exl");
}

// "apple" has two ids and so is a homograph, "pear" has one and so is a plain word, and "plum" is
// absent. "c++" is listed with its marks to show that the full spelling is tried before the
// stripped one.
TEST(TokenUtilsTest, TypesFromTheLexicon) {
  SpellingWordLookup lexicon;
  lexicon.words["apple"] = {"apple_n", "apple_v"};
  lexicon.words["pear"] = {"pear"};
  const LanguageLocale locale = LocaleForLanguageCode("en");
  lexicon.words["c++"] = {"c_plus_plus"};
  const struct {
    std::string name;
    Token::Type type;
    std::string wordid;
    std::string spelling;
  } cases[] = {
      {"Apple", Token::HOMOGRAPH, "", "apple"},
      {"PEAR", Token::WORD, "pear", "pear"},
      {"Plum", Token::EXL, "", "plum"},
      // Punctuation and symbols at a word's ends, where the lexicon has
      // the word without them.
      {"Apple\xC2\xA7", Token::HOMOGRAPH, "", "apple"},
      {"\xE2\x80\x9C"
       "apple\xE2\x80\x9D\xC2\xB9",
       Token::HOMOGRAPH, "", "apple"},
      {"\xC2\xBFPear\xE2\x80\xA0", Token::WORD, "pear", "pear"},
      {"pe\xC2\xA7"
       "ar",
       Token::EXL, "",
       "pe\xC2\xA7"
       "ar"},
      {"Plum\xC2\xA7", Token::EXL, "", "plum\xC2\xA7"},
      {"\xC2\xA7\xC2\xB6", Token::EXL, "", "\xC2\xA7\xC2\xB6"},
      // A spelling of the lexicon keeps its own marks.
      {"C++", Token::WORD, "c_plus_plus", "c++"},
  };
  // Each case starts from a fresh token, so an empty wordid means that the call set none.
  // "Plum\xC2\xA7" keeps its mark in the spelling because the lexicon lacks "plum" as well, and a
  // mark inside a name is not removed.
  for (const auto& c : cases) {
    Token token;
    token.set_name(c.name);
    SetTokenTypeFromLexicon(lexicon, locale, &token);
    EXPECT_EQ(token.type(), c.type) << c.name;
    EXPECT_EQ(token.wordid(), c.wordid) << c.name;
    EXPECT_EQ(token.spelling(), c.spelling) << c.name;
  }
  Word word;
  // SetWordTypeFromLexicon looks up the spelling as it stands, so the capital letter makes it miss
  // "pear", where the token version would have found it.
  word.set_spelling("Pear");  // not lower-cased
  SetWordTypeFromLexicon(lexicon, &word);
  EXPECT_EQ(word.type(), Word::EXL);
  word.set_spelling("pear");
  // The same word is typed again, so the earlier EXL must be replaced and the id filled in.
  SetWordTypeFromLexicon(lexicon, &word);
  EXPECT_EQ(word.type(), Word::WORD);
  EXPECT_EQ(word.id(), "pear");
}

// The measure rows differ in the fractional part: 1.5 passes the string on to its decimal too,
// while the whole number 2 gets it on the measure alone. Letters have no record to hold the string
// and stay as they were.
TEST(TokenUtilsTest, MorphosyntacticFeatures) {
  const struct {
    std::string token;
    bool overwrite;
    std::string expected;
  } cases[] = {
      {R"(cardinal { integer: "1" morphosyntactic_features: "old" })", false,
       R"(cardinal { integer: "1" morphosyntactic_features: "old" })"},
      {R"(cardinal { integer: "1" morphosyntactic_features: "old" })", true,
       R"(cardinal { integer: "1" morphosyntactic_features: "new" })"},
      {R"(measure { decimal { integer_part: "1" fractional_part: "5" } })",
       false,
       R"(measure { decimal { integer_part: "1" fractional_part: "5"
                              morphosyntactic_features: "new" }
                    morphosyntactic_features: "new" })"},
      {R"(measure { decimal { integer_part: "2" } })", false,
       R"(measure { decimal { integer_part: "2" }
                    morphosyntactic_features: "new" })"},
      {R"(letters: "ab")", true, R"(letters: "ab")"},
  };
  for (const auto& c : cases) {
    Token token = FromText<Token>(c.token);
    // The result is true even where nothing is written, as for the kept "old" string and for
    // letters.
    EXPECT_TRUE(SetMorphosyntacticFeatures("new", &token, c.overwrite));
    EXPECT_TRUE(google::protobuf::util::MessageDifferencer::Equals(
        token, FromText<Token>(c.expected)))
        << token.ShortDebugString();
  }
  // The preset text shows that both failures, a token without a record and a record without a
  // string, leave the output untouched.
  std::string features = "untouched";
  EXPECT_FALSE(
      GetMorphosyntacticFeatures(FromText<Token>("name: \"a\""), &features));
  EXPECT_FALSE(GetMorphosyntacticFeatures(
      FromText<Token>(R"(cardinal { integer: "1" })"), &features));
  EXPECT_EQ(features, "untouched");
  EXPECT_TRUE(GetMorphosyntacticFeatures(
      FromText<Token>(
          R"(ordinal { integer: "1" morphosyntactic_features: "x" })"),
      &features));
  EXPECT_EQ(features, "x");
}

}  // namespace
}  // namespace tts
}  // namespace zovoru
