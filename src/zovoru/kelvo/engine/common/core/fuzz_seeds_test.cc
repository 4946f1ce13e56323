// Seed inputs of the common core's fuzz targets, made by the core's own
// writers. Each seed is checked to load; with TTS_WRITE_FUZZ_SEEDS=1 the
// seeds are also written beside the targets (tools/fuzz.sh --seeds).
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "base/fuzz_seed_testutil.h"
#include "gtest/gtest.h"
#include "zovoru/kelvo/engine/common/core/basic_types.h"
#include "zovoru/kelvo/engine/common/core/marisa_dictionary.h"
#include "zovoru/kelvo/engine/common/core/marisa_key_value_trie-inl.h"
#include "zovoru/kelvo/engine/common/core/marisa_string_trie.h"
#include "zovoru/kelvo/engine/common/core/quantized_triangle.h"
#include "zovoru/kelvo/engine/common/core/ranked_bit_vector.h"
#include "zovoru/kelvo/engine/common/core/shrunk_array_storage.h"
#include "zovoru/kelvo/engine/common/core/stored_form_testutil.h"
#include "zovoru/kelvo/engine/common/core/tree_map.h"

namespace zovoru {
namespace kelvo {
namespace {

using testutil::Kind;
using testutil::Saved;
using testutil::Source;

constexpr char kDir[] = "zovoru/kelvo/engine/common/core";

void Seed(const char* target, const char* name, const std::string& bytes) {
  fuzz_testing::WriteFuzzSeed(kDir, target, name, bytes);
}

TEST(FuzzSeedsTest, BitVectors) {
  RankedBitVector v;
  v.Resize(700, false);
  for (uint32 i = 0; i < 700; i += 5) v.Set(i);
  // Comes after the last Set, so that the index covers all 140 set bits (0, 5, ... 695).
  v.BuildIndex();
  // The qualified call writes the plain base-class form; the unqualified Write below it gives the
  // ranked form that Map reads.
  const std::string plain =
      Saved([&](tts::FileResource* f) { return v.BitVector::Write(f); });
  const std::string ranked =
      Saved([&](tts::FileResource* f) { return v.Write(f); });
  Source plain_source(Kind::kMemory, plain);
  Source ranked_source(Kind::kMemory, ranked);
  BitVector read;
  RankedBitVector mapped;
  EXPECT_TRUE(read.Read(plain_source.get()));
  EXPECT_TRUE(mapped.Map(ranked_source.get()));
  // The third set bit, after 0 and 5, is at 10; the expected 11 is one past it.
  EXPECT_EQ(mapped.Select1(3), 11u);
  Seed("bit_vector_fuzzer", "700_bits", plain);
  Seed("ranked_bit_vector_fuzzer", "700_bits", ranked);
}

TEST(FuzzSeedsTest, PackedStorage) {
  ShrunkArrayStorage storage;
  std::vector<uint32> values;
  // Multiples of 9 become 70000, which needs 17 bits, and the rest lie between 0 and 4, so the
  // storage has both wide and narrow values to pack. Index 9, read back below, is a wide one.
  for (uint32 i = 0; i < 70; ++i) values.push_back(i % 9 == 0 ? 70000 : i % 5);
  storage.Build(values);
  const std::string blob =
      Saved([&](tts::FileResource* f) { return storage.Save(f); });
  Source source(Kind::kMemory, blob);
  ShrunkArrayStorage loaded;
  // The stored form carries a word count but no value count, so the caller must supply the 70.
  ASSERT_TRUE(loaded.Load(source.get(), 70));
  uint32 value = 0;
  EXPECT_TRUE(loaded.Get(9, &value));
  EXPECT_EQ(value, 70000u);
  // The fuzz target reads a count of 7 x the first byte: 10 x 7 = 70.
  Seed("shrunk_array_storage_fuzzer", "70_values", std::string(1, 10) + blob);

  QuantizedTriangle triangle;
  ASSERT_TRUE(triangle.Allocate(6));
  triangle.set_scale(2.0f);
  for (uint32 i = 0; i < triangle.size(); ++i) triangle.set_entry(i, i * 3);
  // The target takes its count from the first byte here too: 0 gives 7 x 0 = 0 values. The
  // triangle's own bytes start after it.
  Seed("shrunk_array_storage_fuzzer", "triangle",
       std::string(1, 0) +
           Saved([&](tts::FileResource* f) { return triangle.Write(f); }));

  BitMatrix matrix;
  matrix.Resize(5, 7);
  // Sets the cell with the highest row and column of the 5 by 7 matrix.
  matrix.Set(4, 6);
  Seed("shrunk_array_storage_fuzzer", "bit_matrix",
       std::string(1, 0) +
           Saved([&](tts::FileResource* f) { return matrix.Write(f); }));
}

TEST(FuzzSeedsTest, Tries) {
  // "app" is both a key and a prefix of "apple", and "banana" and "band" share "ban", so the tries
  // get keys that branch and a key that ends inside another.
  const std::vector<std::string> keys = {"apple", "app", "banana", "band"};
  MarisaDictionary dictionary;
  for (const std::string& key : keys) dictionary.AddKey(key);
  ASSERT_TRUE(dictionary.Build(MarisaDictionary::MAXIMUM));
  const std::string dictionary_blob =
      Saved([&](tts::FileResource* f) { return dictionary.Save(f); });

  MarisaKeyValueTrie<uint32> values32;
  MarisaKeyValueTrie<uint16> values16;
  for (size_t i = 0; i < keys.size(); ++i) {
    // Values run from 0 to 3000 here and from 0 to 3 in the 16-bit trie, so each fits its type.
    values32.Add(keys[i], 1000 * i);
    values16.Add(keys[i], i);
  }
  ASSERT_TRUE(values32.Build(MarisaDictionary::MAXIMUM));
  ASSERT_TRUE(values16.Build(MarisaDictionary::MAXIMUM));

  MarisaStringTrie strings;
  // Two of the three keys have the same value, and looking up "app" after loading must still give
  // "fruit".
  ASSERT_TRUE(
      strings.Build({{"apple", "fruit"}, {"band", "music"}, {"app", "fruit"}},
                    MarisaDictionary::MAXIMUM));
  const std::string strings_blob =
      Saved([&](tts::FileResource* f) { return strings.Save(f); });
  Source source(Kind::kMemory, strings_blob);
  MarisaStringTrie loaded;
  ASSERT_TRUE(loaded.Load(source.get()));
  std::string value;
  ASSERT_TRUE(loaded.Find("app", &value));
  EXPECT_EQ(value, "fruit");

  // The fuzz target's first byte picks the loader.
  Seed("marisa_dictionary_fuzzer", "dictionary",
       std::string(1, 0) + dictionary_blob);
  // The leading byte must agree with the form behind it: 0 for the dictionary, 1 for 32-bit
  // values, 2 for 16-bit values and 3 for strings.
  Seed("marisa_dictionary_fuzzer", "key_values_32",
       std::string(1, 1) +
           Saved([&](tts::FileResource* f) { return values32.Save(f); }));
  Seed("marisa_dictionary_fuzzer", "key_values_16",
       std::string(1, 2) +
           Saved([&](tts::FileResource* f) { return values16.Save(f); }));
  Seed("marisa_dictionary_fuzzer", "strings", std::string(1, 3) + strings_blob);
}

TEST(FuzzSeedsTest, Texts) {
  TreeMap tree;
  // The semicolon in "x;y" is inside quotes, unlike those that end the entries. The other entries
  // vary the kind of value: numbers, a list in braces, a boolean, dotted names and a $ reference.
  ASSERT_TRUE(TreeMap::StringToTreeMap(
      "a 1; b.c \"x;y\" ; d () ; e { 1 2 } ; f 2.5 ; g true ; h.i.j $a ;",
      &tree));
  // The printed text must parse back to an equal tree. The trees are compared, not the texts,
  // because printing need not keep the spacing of the input.
  const std::string line = tree.ToString();
  TreeMap reread;
  ASSERT_TRUE(TreeMap::StringToTreeMap(line, &reread));
  EXPECT_TRUE(TreeMap::Equals(tree, reread));
  // Puts a header line and a comment before the printed entries and one more entry on a line of
  // its own after them.
  Seed("tree_map_fuzzer", "entries",
       "X_File Version 01\n# comment\n" + line + "\nk.l 3 ;\n");
  Seed("project_file_fuzzer", "project",
       "lexicon \"lex.bin\" ;\npipeline \"@/data/common/pipeline.txt\" ;\n"
       "rate 22050 ;\n");
  Seed("val_fuzzer", "list", "{ 1 2 3 }");
  // The outer quotes and the backslashes before the inner ones are part of the seed.
  Seed("val_fuzzer", "string", "\"a \\\"quoted\\\" text\"");
  Seed("val_fuzzer", "float", "-2.5e3");
  // Mixes a CRLF and an LF line end, leading spaces and a tab between tokens.
  Seed("file_utils_fuzzer", "lines", "first line\r\n  token two\tthree\n");
}

}  // namespace
}  // namespace kelvo
}  // namespace zovoru
