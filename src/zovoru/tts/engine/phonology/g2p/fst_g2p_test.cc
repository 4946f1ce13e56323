#include "zovoru/tts/engine/phonology/g2p/fst_g2p.h"

#include <memory>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "zovoru/tts/engine/file/simple_file_resource.h"
#include "zovoru/tts/engine/phonology/base/phonology.h"
#include "zovoru/tts/engine/phonology/base/phonology_testutil.h"
#include "zovoru/tts/engine/phonology/g2p/g2p_testutil.h"

namespace zovoru {
namespace tts {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class FstG2pTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(phonology_.Init(testing_util::TinyDefinitions()));
    path_ = ::testing::TempDir() + "/toy_g2p.fst";
  }

  // Loads a toy transducer made of the rules.
  bool LoadToy(const std::vector<std::pair<std::string, std::string>>& rules,
               bool with_graphemes = true, bool with_phonemes = true) {
    g2p_testing::WriteToyG2p(path_, rules, with_graphemes, with_phonemes);
    return g2p_.LoadFromFile(path_, phonology_);
  }

  Phonology phonology_;
  std::string path_;
  FstG2p g2p_;
};

TEST_F(FstG2pTest, GeneratesBestLegalPath) {
  ASSERT_TRUE(LoadToy(g2p_testing::ToyLetterRules()));
  std::vector<std::string> phonemes = {"stale"};
  EXPECT_TRUE(g2p_.Generate("tahn", &phonemes));
  // "h" has epsilon output and produces no phoneme.
  EXPECT_THAT(phonemes, ElementsAre("t", "a", "n"));
  // An unknown middle character is skipped.
  EXPECT_TRUE(g2p_.Generate("t?a", &phonemes));
  EXPECT_THAT(phonemes, ElementsAre("t", "a"));
  // Nothing the phonotactic grammar accepts: true with an empty list.
  EXPECT_TRUE(g2p_.Generate("tt", &phonemes));
  EXPECT_THAT(phonemes, IsEmpty());
  // An empty spelling is the empty input.
  EXPECT_TRUE(g2p_.Generate("", &phonemes));
  EXPECT_THAT(phonemes, IsEmpty());
}

TEST_F(FstG2pTest, StrictDecodingRejectsUnknownGraphemes) {
  ASSERT_TRUE(LoadToy(g2p_testing::ToyLetterRules()));
  std::vector<std::string> phonemes;
  EXPECT_FALSE(
      g2p_.decoder()->Decode("t?a", /*skip_unknown=*/false, &phonemes));
  EXPECT_TRUE(g2p_.decoder()->Decode("ta", /*skip_unknown=*/false, &phonemes));
  EXPECT_THAT(phonemes, ElementsAre("t", "a"));
}

TEST_F(FstG2pTest, LoadFailures) {
  EXPECT_FALSE(LoadToy(g2p_testing::ToyLetterRules(), /*with_graphemes=*/false,
                       /*with_phonemes=*/true));
  EXPECT_FALSE(LoadToy(g2p_testing::ToyLetterRules(), /*with_graphemes=*/true,
                       /*with_phonemes=*/false));
  EXPECT_FALSE(g2p_.LoadFromFile(path_ + ".missing", phonology_));
  // Not an FST at all.
  std::unique_ptr<SimpleFileResource> file(
      SimpleFileResource::Create(path_, 1));
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(file->Write("garbage", 1, 7), 7);
  file.reset();
  EXPECT_FALSE(g2p_.LoadFromFile(path_, phonology_));
}

TEST_F(FstG2pTest, NeverLoadedModelFailsToGenerate) {
  std::vector<std::string> phonemes;
  EXPECT_FALSE(g2p_.Generate("ta", &phonemes));
}

TEST_F(FstG2pTest, KoreanSyllablesAreDecomposedOnlyForKoKr) {
  // U+D55C is U+1112 U+1161 U+11AB as conjoining jamo.
  const std::vector<std::pair<std::string, std::string>> rules = {
      {"\xE1\x84\x92", "s"},   // U+1112
      {"\xE1\x85\xA1", "a"},   // U+1161
      {"\xE1\x86\xAB", "n"},   // U+11AB
      {"\xED\x95\x9C", "t"}};  // U+D55C itself
  g2p_testing::WriteToyG2p(path_, rules);
  for (const char* region : {"KR", "kr"}) {
    PhonologyDefinitions definitions = testing_util::TinyDefinitions();
    definitions.set_language("ko");
    definitions.set_region(region);
    Phonology korean;
    ASSERT_TRUE(korean.Init(definitions));
    FstG2p g2p;
    ASSERT_TRUE(g2p.LoadFromFile(path_, korean));
    fst::StdVectorFst acceptor;
    ASSERT_TRUE(
        g2p.decoder()->BuildInputAcceptor("\xED\x95\x9C", false, &acceptor));
    EXPECT_EQ(acceptor.NumStates(), std::string(region) == "KR" ? 4 : 2)
        << region;
  }
}

}  // namespace
}  // namespace tts
}  // namespace zovoru
