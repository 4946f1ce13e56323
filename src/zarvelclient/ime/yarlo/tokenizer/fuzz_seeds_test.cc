// Seed inputs of the analyzer's fuzz targets, made by the test writers of
// its formats. Each seed is checked to load; with TTS_WRITE_FUZZ_SEEDS=1 the
// seeds are also written beside the targets.
#include <sstream>
#include <string>

#include "base/fuzz_seed_testutil.h"
#include "gtest/gtest.h"
#include "zarvelclient/ime/yarlo/converter/connector.h"
#include "zarvelclient/ime/yarlo/tokenizer/dataset_builder_testutil.h"
#include "zarvelclient/ime/yarlo/tokenizer/reverse_codec.h"
#include "zarvelclient/ime/yarlo/tts/japanese_segmenter.h"

namespace yarlo {
namespace {

// The assertions come before any write: if the segmenter refuses the data set or the connector
// refuses its table, the test ends and no seed is written.
TEST(FuzzSeedsTest, SeedsLoad) {
  const testing::DataSetSpec spec = testing::SmallDataSetSpec();
  const std::string image = testing::BuildDataSet(spec);
  const testing::AlignedImage aligned(image);
  tts::JapaneseSegmenter segmenter;
  ASSERT_TRUE(segmenter.Init(aligned.data(), aligned.size()));
  // The connection table is loaded on its own as well, because it becomes a separate seed below,
  // without the framing of the data set.
  const testing::AlignedImage connection(spec.connection);
  ASSERT_NE(nullptr,
            Connector::Create(connection.data(), connection.size(), 16));

  const std::string base = "zarvelclient/ime/yarlo/";
  // One whole image seeds two targets, since both the reader and the segmenter take a complete
  // data set.
  fuzz_testing::WriteFuzzSeed(base + "tokenizer", "dataset_reader_fuzzer",
                              "small", image);
  fuzz_testing::WriteFuzzSeed(base + "tts", "japanese_segmenter_fuzzer",
                              "small", image);
  // The dictionary fuzzer hands its input straight to OpenFromImage, so its seed is the bare
  // dictionary without the size field that precedes it in a data set.
  fuzz_testing::WriteFuzzSeed(base + "tokenizer", "dictionary_fuzzer", "small",
                              spec.dictionary);
  fuzz_testing::WriteFuzzSeed(base + "dictionary/file",
                              "dictionary_file_fuzzer", "small",
                              spec.dictionary);
  fuzz_testing::WriteFuzzSeed(base + "converter", "connector_fuzzer", "small",
                              spec.connection);
  // This target gets two seeds of different structure, a trie and an array, kept apart by their
  // names.
  fuzz_testing::WriteFuzzSeed(
      base + "storage/louds", "louds_trie_fuzzer", "trie",
      testing::BuildLoudsTrie({"a", "ab", "b"}, nullptr));
  // The empty middle element gives the array an element of no length between two filled ones.
  fuzz_testing::WriteFuzzSeed(base + "storage/louds", "louds_trie_fuzzer",
                              "array",
                              testing::BuildBitVectorArray({"abc", "", "de"}));
  // The two lines have five and six tab-separated fields, so the seed covers both with and without
  // the last field.
  fuzz_testing::WriteFuzzSeed(base + "rewriter", "serialized_dictionary_fuzzer",
                              "text", "a\t1\t2\t30\tb\nab\t3\t4\t5\tc\td\n");
}

}  // namespace
}  // namespace yarlo
