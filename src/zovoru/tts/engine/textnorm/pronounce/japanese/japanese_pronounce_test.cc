/*
 * Runs the Japanese pronouncing stage on small utterances and checks what it writes into them.
 * Words() parses a text proto of word ids, Apply() turns each id into morae and phonemes, and
 * Syllables() flattens the result into one string per syllable for comparison. The fixture sets up
 * the stage from tiny definitions and a ten-mora table, so expected phonemes can be read off that
 * table.
 */
#include "zovoru/tts/engine/textnorm/pronounce/japanese/japanese_pronounce.h"

#include <google/protobuf/text_format.h>

#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "zovoru/tts/engine/phonology/base/phonology_testutil.h"

namespace zovoru {
namespace tts {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

MoraPhonemesTable Table() {
  return {{"は", {"h", "a"}},    {"し", {"sh", "i"}}, {"か", {"k", "a"}},
          {"きゃ", {"ky", "a"}}, {"ん", {"N"}},       {"っ", {"cl"}},
          {"あー", {"a:"}},      {"ゆ", {"y", "u"}},  {"き", {"k", "i"}},
          {"う", {"u"}}};
}

Utterance Words(const std::string& text) {
  Utterance utterance;
  EXPECT_TRUE(google::protobuf::TextFormat::ParseFromString(
      text, utterance.mutable_linguistic()));
  return utterance;
}

// Renders a syllable as its name, the index of its parent word and its phonemes, such as "は:1 h
// a". A syllable without a first child ends after the index, as "x:0" does.
std::vector<std::string> Syllables(const Utterance& utterance) {
  std::vector<std::string> out;
  for (const Syllable& s : utterance.linguistic().syllables()) {
    std::string phonemes;
    if (s.links().has_first_child()) {
      // The child range includes its last index, hence the <=.
      for (int p = s.links().first_child(); p <= s.links().last_child(); ++p) {
        phonemes += " " + utterance.linguistic().phonemes(p).name();
      }
    }
    out.push_back(s.name() + ":" + std::to_string(s.links().parent()) +
                  phonemes);
  }
  return out;
}

class JapanesePronounceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(phonology_.Init(testing_util::TinyDefinitions()));
    ASSERT_TRUE(pronounce_.Setup(&phonology_, Table()));
  }
  Phonology phonology_;
  JapanesePronounce pronounce_;
};

TEST_F(JapanesePronounceTest, ReadingsBecomeMoraeAndPhonemes) {
  Utterance utterance = Words(R"(
      words { id: "sil" } words { id: "はし_1" } words { id: "かー" }
      words { id: "きゃー" } words { id: "んー" } words { id: "っー" }
      words { id: "ー_0" } words { id: "sil" })");
  ASSERT_TRUE(pronounce_.Apply(&utterance, false));
  EXPECT_THAT(Syllables(utterance),
              ElementsAreArray<std::string>(
                  {"sil:0 sil", "は:1 h a", "し:1 sh i", "か:2 k a",
                   "あー:2 a:", "きゃ:3 ky a", "あー:3 a:", "ん:4 N", "ん:4 N",
                   "っ:5 cl", "sil:5 sil", "ー:6 sil", "sil:7 sil"}));
  const LinguisticStructure& s = utterance.linguistic();
  // The accent suffix moves out of the id: "はし_1" becomes id "はし" with pitch accent 1, whose two
  // morae are syllables 1 and 2, after the pause's syllable 0.
  EXPECT_EQ("はし", s.words(1).id());
  EXPECT_EQ(1, s.words(1).pitch_accent());
  EXPECT_EQ(1, s.words(1).links().first_child());
  EXPECT_EQ(2, s.words(1).links().last_child());
  // An id without a suffix gets accent 0, while a pause has no accent field set.
  EXPECT_EQ(0, s.words(2).pitch_accent());
  EXPECT_FALSE(s.words(0).has_pitch_accent());
  EXPECT_EQ("sil", s.words(0).id());
  // The pitch-accent data: は of an accent-1 word is high, し low.
  EXPECT_EQ(PRIMARY, s.syllables(1).stress());
  EXPECT_EQ(UNSTRESSED, s.syllables(2).stress());

  // A second run adds nothing.
  const std::string before = utterance.SerializeAsString();
  ASSERT_TRUE(pronounce_.Apply(&utterance, false));
  EXPECT_EQ(before, utterance.SerializeAsString());
}

TEST_F(JapanesePronounceTest, IdsAndMoraeThatFail) {
  std::string reading;
  int accent = -1;
  // The last underscore splits the id, so the earlier "_1" stays in the reading.
  EXPECT_TRUE(JapanesePronounceUtil::GetPronunciationAndAccent(
      "ab_1_2", &reading, &accent));
  EXPECT_EQ("ab_1", reading);
  EXPECT_EQ(2, accent);
  EXPECT_TRUE(JapanesePronounceUtil::GetPronunciationAndAccent("っと", &reading,
                                                               &accent));
  EXPECT_EQ(0, accent);
  // The fourth id has a suffix too large for a 32-bit integer.
  for (const char* id : {"ハシ", "ーし", "ゃし", "はし_99999999999", ""}) {
    EXPECT_FALSE(
        JapanesePronounceUtil::GetPronunciationAndAccent(id, &reading, &accent))
        << id;
  }

  Utterance rejected = Words(R"(words { id: "はし" } words { id: "ハシ" }
                                words { id: "か" })");
  // Morae are written before phonemes: the failure at the second word leaves the first word's
  // syllables bare and the third word without syllables.
  EXPECT_FALSE(pronounce_.Apply(&rejected, false));
  EXPECT_THAT(Syllables(rejected), ElementsAre("は:0", "し:0"));
  EXPECT_EQ("ハシ", rejected.linguistic().words(1).id());

  // A character no mora starts with is a mora without phonemes.
  Utterance letter = Words(R"(words { id: "はx_0" })");
  EXPECT_TRUE(pronounce_.Apply(&letter, false));
  EXPECT_THAT(Syllables(letter), ElementsAre("は:0 h a", "x:0"));

  Utterance empty;
  EXPECT_TRUE(pronounce_.Apply(&empty, false));
  EXPECT_TRUE(empty.has_linguistic());

  JapanesePronounce unset;
  Utterance any = Words(R"(words { id: "は" })");
  // Without Setup() the stage refuses before it adds a syllable.
  EXPECT_FALSE(unset.Apply(&any, false));
  EXPECT_EQ(0, any.linguistic().syllables_size());
}

}  // namespace
}  // namespace tts
}  // namespace zovoru
