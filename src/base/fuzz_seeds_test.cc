// Seed inputs of the base library's fuzz targets, made by the library's own
// writers. Each seed is checked to load; with TTS_WRITE_FUZZ_SEEDS=1 the
// seeds are also written beside the targets (tools/fuzz.sh --seeds).
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "base/fuzz_seed_testutil.h"
#include "gtest/gtest.h"
#include "util/coding/shrunk-array.h"
#include "zovoru/portable/marisa/marisa_trie.h"

namespace {

TEST(FuzzSeedsTest, CompressedArray) {
  std::vector<uint32> values;
  for (uint32 i = 0; i < 65; ++i) values.push_back(i % 7 == 0 ? 90000 : i % 3);
  ShrunkArray array;
  std::vector<uint64> words;
  ShrunkArray::Build<uint32>(values.data(), values.size(), 3, array.dk_,
                             &words);
  array.words_ = ShrunkArray::CopyWords(words);
  array.num_words_ = words.size();
  for (bool aligned : {false, true}) {
    std::ostringstream out;
    ASSERT_TRUE(array.Write(out, "seed", aligned));
    std::istringstream in(out.str());
    ShrunkArray read;
    ASSERT_TRUE(read.Read(in, "seed", aligned, false, values.size()));
    // The fuzz target reads 13 x the first byte elements (5 x 13 = 65) and
    // the alignment from the second.
    fuzz_testing::WriteFuzzSeed(
        "util/coding", "shrunk-array_fuzzer",
        aligned ? "65_aligned" : "65_plain",
        std::string(1, 5) + std::string(1, aligned ? 1 : 0) + out.str());
  }
}

TEST(FuzzSeedsTest, TrieImages) {
  for (int flags : {0, 1, 0x2000 | 2}) {
    std::unique_ptr<zovoru::MarisaTrie> trie(zovoru::MarisaTrie::Build(
        {"apple", "app", "banana", "band", std::string("n\0l", 3)}, flags));
    ASSERT_NE(trie, nullptr);
    std::string image;
    ASSERT_TRUE(trie->WriteToString(&image));
    std::unique_ptr<zovoru::MarisaTrie> read(
        zovoru::MarisaTrie::ReadFromStream(image));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->NumKeys(), 5);
    fuzz_testing::WriteFuzzSeed("zovoru/portable/marisa", "marisa_trie_fuzzer",
                                "flags_" + std::to_string(flags), image);
  }
}

TEST(FuzzSeedsTest, Texts) {
  const std::string mixed =
      "Straße İstanbul ÅNGSTRÖM ǅ ﬁ \xED\x95\x9C\xEA\xB8\x80 \xF0\x9F\x98\x80";
  fuzz_testing::WriteFuzzSeed("i18n/utf8", "utf8_fuzzer", "mixed", mixed);
  fuzz_testing::WriteFuzzSeed("zovoru/tts/engine/i18n", "unicode_utils_fuzzer",
                              "mixed", mixed);
  fuzz_testing::WriteFuzzSeed("zovoru/tts/engine/i18n", "unicode_utils_fuzzer",
                              "hangeul",
                              "\xED\x95\x9C\xEA\xB5\xAD\xEC\x96\xB4 "
                              "\xE1\x84\x80\xE1\x85\xA1");
}

}  // namespace
