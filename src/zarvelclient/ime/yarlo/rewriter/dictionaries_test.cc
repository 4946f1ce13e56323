/*
 * Tests two dictionary forms built from the same tab-separated text: serialized blocks that are
 * checked and searched, and generated C++ source whose tables are looked up directly. The expected
 * results fix the exact bytes and source text, so a change of layout, spacing or sort order shows
 * up here. Both forms sort keys by bytes and the entries of one key by ascending cost.
 */
#include <sstream>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "zarvelclient/ime/yarlo/base/file_stream.h"
#include "zarvelclient/ime/yarlo/rewriter/embedded_dictionary.h"
#include "zarvelclient/ime/yarlo/rewriter/serialized_dictionary.h"
#include "zarvelclient/ime/yarlo/tokenizer/dataset_builder_testutil.h"

namespace yarlo {
namespace {

// Owns the memory of a compiled dictionary. The blocks point into the two buffers, so this must
// outlive a dictionary built on them.
struct Compiled {
  std::unique_ptr<uint32_t[]> tokens, strings;
  std::pair<StringPiece, StringPiece> blocks;
};

bool Compile(const std::string& text, Compiled* out) {
  std::istringstream input(text);
  return SerializedDictionary::Compile(&input, &out->tokens, &out->strings,
                                       &out->blocks);
}

TEST(SerializedDictionaryTest, WorkedExampleByteForByte) {
  Compiled c;
  ASSERT_TRUE(Compile("a\t1\t2\t30\tb\n", &c));
  // The sorted strings "", "a" and "b" get ids 0, 1 and 2. The record therefore holds key 1, value
  // 2 and two empty notes as 0, then lid 1, rid 2, cost 30 (0x1e) and a zero half. The length is
  // given because the bytes contain zeros.
  EXPECT_EQ(std::string("\x01\0\0\0\x02\0\0\0\0\0\0\0\0\0\0\0"
                        "\x01\0\x02\0\x1e\0\0\0",
                        24),
            c.blocks.first.as_string());
  EXPECT_EQ(33, c.blocks.second.size());
  ASSERT_TRUE(
      SerializedDictionary::VerifyData(c.blocks.first, c.blocks.second));
}

TEST(SerializedDictionaryTest, KeysInByteOrderAndCostsAscending) {
  Compiled c;
  ASSERT_TRUE(
      Compile("b\t1\t1\t5\tvb\n"
              "a\t1\t2\t500\tx\n"
              "ab\t3\t4\t7\ty\tnote\textra\n"
              "a\t1\t\t2\t100\tz\n",
              &c));
  const SerializedDictionary dictionary(c.blocks.first, c.blocks.second);
  std::vector<std::string> rows;
  for (auto it = dictionary.begin(); it != dictionary.end(); ++it) {
    rows.push_back(it.key().as_string() + " " + it.value().as_string() + " " +
                   it.note().as_string() + " " + it.extra_note().as_string() +
                   " " + std::to_string(it.lid()) + "/" +
                   std::to_string(it.rid()) + " " + std::to_string(it.cost()));
  }
  // Two tabs in a row count as one.
  EXPECT_THAT(rows,
              ::testing::ElementsAre("a z   1/2 100", "a x   1/2 500",
                                     "ab y note extra 3/4 7", "b vb   1/1 5"));
  // The range covers the first two rows and stops before "ab", which only starts with the key.
  auto range = dictionary.equal_range("a");
  int count = 0;
  for (auto it = range.first; it != range.second; ++it) ++count;
  EXPECT_EQ(2, count);
  // "aa" would fall between "a" and "ab", so both ends meet at the same row.
  range = dictionary.equal_range("aa");
  EXPECT_TRUE(range.first == range.second);
}

TEST(SerializedDictionaryTest, MalformedInputIsReportedNotFatal) {
  // In turn: a cost above 32767, only four fields, a lid that is no number, and a rid above 65535.
  for (const char* text : {"a\t1\t2\t40000\tb\n", "a\t1\t2\t3\n",
                           "a\tx\t2\t3\tb\n", "a\t1\t70000\t3\tb\n"}) {
    Compiled c;
    EXPECT_FALSE(Compile(text, &c)) << text;
  }
  Compiled c;
  ASSERT_TRUE(Compile("a\t1\t2\t30\tb\n", &c));
  // One byte more than a whole 24-byte record.
  const std::string token25 = c.blocks.first.as_string() + "x";
  EXPECT_FALSE(SerializedDictionary::VerifyData(token25, c.blocks.second));
  std::string bad_id = c.blocks.first.as_string();
  // Byte 4 is the low byte of the value id; three strings allow ids 0 to 2.
  bad_id[4] = 3;  // the value id equals the string count
  EXPECT_FALSE(SerializedDictionary::VerifyData(bad_id, c.blocks.second));
  // No records means no ids to check, so an empty token block is valid with a good string array.
  EXPECT_TRUE(SerializedDictionary::VerifyData("", c.blocks.second));
}

TEST(SerializedDictionaryTest, CompileToFiles) {
  const std::string dir = ::testing::TempDir();
  {
    // The inner scope closes the file, so its text is written out before the compiler reads it.
    OutputFileStream input((dir + "/dict.txt").c_str());
    input << "a\t1\t2\t30\tb\n";
  }
  ASSERT_TRUE(SerializedDictionary::CompileToFiles(
      dir + "/dict.txt", dir + "/tokens", dir + "/strings"));
  InputFileStream tokens((dir + "/tokens").c_str());
  EXPECT_EQ(24u, tokens.ReadAll().size());
  EXPECT_FALSE(SerializedDictionary::CompileToFiles(
      dir + "/missing.txt", dir + "/tokens", dir + "/strings"));
}

TEST(EmbeddedDictionaryTest, GeneratedSourceText) {
  std::istringstream input(
      "a\t1\t2\t30\tb\n"
      "k\t1\t2\t200\tv\n"
      "k\t3\t4\t-5\tw\tc\n");
  std::ostringstream output;
  ASSERT_TRUE(EmbeddedDictionary::Compile("Foo", &input, &output));
  // The entry of cost -5 moves ahead of the one of cost 200 although it was read later. Key k
  // starts at offset 1, after the single value of a, and the closing token spans all 3 values. A
  // present note brings its own leading space, hence the two spaces before it.
  EXPECT_EQ(
      "static const yarlo::EmbeddedDictionary::Value kFoo_value[] = {\n"
      "  { \"\\x62\", NULL, NULL, 1, 2, 30 },\n"
      "  { \"\\x77\",  \"\\x63\", NULL, 3, 4, -5 },\n"
      "  { \"\\x76\", NULL, NULL, 1, 2, 200 },\n"
      "  { NULL, NULL, NULL, 0, 0, 0 }\n"
      "};\n"
      "static const size_t kFoo_token_size = 2;\n"
      "static const yarlo::EmbeddedDictionary::Token kFoo_token_data[] = {\n"
      "  { \"\\x61\", kFoo_value + 0, 1},\n"
      "  { \"\\x6B\", kFoo_value + 1, 2},\n"
      "  { NULL, kFoo_value, 3 }\n"
      "};\n",
      output.str());
  std::istringstream bad("a\t1\t2\n");
  EXPECT_FALSE(EmbeddedDictionary::Compile("Foo", &bad, &output));
}

TEST(EmbeddedDictionaryTest, Lookup) {
  static const EmbeddedDictionary::Value kValues[] = {
      {"x", nullptr, nullptr, 1, 1, 1},
      {"y", nullptr, nullptr, 1, 1, 1},
      {"z", nullptr, nullptr, 1, 1, 1},
      {nullptr, nullptr, nullptr, 0, 0, 0}};
  // Keys must ascend by bytes. The closing token has a null key and is left out of the size passed
  // below.
  static const EmbeddedDictionary::Token kTokens[] = {{"a", kValues, 1},
                                                      {"ab", kValues + 1, 1},
                                                      {"b", kValues + 2, 1},
                                                      {nullptr, kValues, 3}};
  const EmbeddedDictionary dictionary(kTokens, 3);
  EXPECT_EQ(kTokens + 1, dictionary.Lookup("ab"));
  // "c" runs past the last key, "aa" lands on "ab" and "" lands on "a"; the latter two are turned
  // down by the final equality test.
  EXPECT_EQ(nullptr, dictionary.Lookup("c"));
  EXPECT_EQ(nullptr, dictionary.Lookup("aa"));
  EXPECT_EQ(nullptr, dictionary.Lookup(""));
  EXPECT_EQ(3u, dictionary.AllValuesToken()->value_size);
  EXPECT_EQ(kValues, dictionary.AllValuesToken()->value);
}

}  // namespace
}  // namespace yarlo
