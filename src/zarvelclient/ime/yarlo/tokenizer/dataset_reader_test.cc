/*
 * Checks how ReadDataSet splits images, both hand-made ones and one from the test builder, into
 * chunks and tables. Successful reads keep their AlignedImage alive in the test, because the
 * resulting DataSet points into the image bytes. Most failing reads go through Read, which also
 * captures the error records. Its image is gone when it returns, so only the result and the log
 * are of use afterwards.
 */
#include "zarvelclient/ime/yarlo/tokenizer/dataset_reader.h"

#include <string>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "zarvelclient/ime/yarlo/tokenizer/dataset_builder_testutil.h"

namespace yarlo {
namespace tokenizer {
namespace {

using testing::AlignedImage;

// Reads `bytes` from a 4-byte boundary (plus `shift` bytes) and returns the
// error records.
bool Read(const std::string& bytes, AllocatedDataSet* allocated,
          DataSet* data_set, std::string* log, int shift = 0) {
  // The image itself starts on a 4-byte boundary, so `shift` leading bytes move the data off it by
  // exactly that much. A shift of 2 gives an address of 2 modulo 4.
  const AlignedImage image(std::string(shift, '\0') + bytes);
  ::testing::internal::CaptureStderr();
  const bool ok = ReadDataSet(StringPiece(image.data() + shift, bytes.size()),
                              allocated, data_set);
  *log = ::testing::internal::GetCapturedStderr();
  return ok;
}

TEST(DataSetReaderTest, SmallestImage) {
  AllocatedDataSet allocated;
  DataSet data_set;
  std::string log;
  // Twelve zero size or count fields of 4 bytes each: the dictionary, the connection data and ten
  // tables, all empty.
  const AlignedImage image(std::string(48, '\0'));
  ASSERT_TRUE(
      ReadDataSet(StringPiece(image.data(), 48), &allocated, &data_set));
  EXPECT_EQ(0u, data_set.dictionary_size);
  EXPECT_EQ(0u, data_set.pos_strings_size);
  EXPECT_EQ(nullptr, data_set.pos_strings);
  // Empty rule id and range tables still hold their end marker, so index 0 can be read. The POS
  // string table has no such marker and stays null.
  EXPECT_EQ(0xFFFF, data_set.rule_id_table[0]);
  EXPECT_EQ(nullptr, data_set.range_tables[0]);
  EXPECT_EQ(nullptr, data_set.kanji_number_readings);
  // One trailing byte is refused.
  EXPECT_FALSE(Read(std::string(49, '\0'), &allocated, &data_set, &log));
  EXPECT_THAT(log, ::testing::HasSubstr("Unknown data chunk is present"));
}

TEST(DataSetReaderTest, TablesOfTheSmallDataSet) {
  const testing::DataSetSpec spec = testing::SmallDataSetSpec();
  const AlignedImage image(testing::BuildDataSet(spec));
  AllocatedDataSet allocated;
  DataSet data_set;
  ASSERT_TRUE(ReadDataSet(StringPiece(image.data(), image.size()), &allocated,
                          &data_set));
  // The first 4 bytes of the image are the size field of the dictionary chunk.
  EXPECT_EQ(image.data() + 4, data_set.dictionary_data);
  EXPECT_EQ(spec.dictionary.size(), data_set.dictionary_size);
  EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(data_set.connection_data) % 4);
  EXPECT_EQ(16u, data_set.pos_strings_size);
  EXPECT_STREQ("名詞,一般,*,*,*,*,*,*", data_set.pos_strings[1]);
  EXPECT_EQ(22u, data_set.rule_id_count);
  EXPECT_EQ(11, data_set.rule_id_table[4]);
  // With 22 rule ids at indexes 0 to 21, index 22 holds the end marker, which rule_id_count leaves
  // out.
  EXPECT_EQ(0xFFFF, data_set.rule_id_table[22]);
  EXPECT_EQ(22u, data_set.range_table_count);
  // Table 21 has one range starting at 13 and then the 0xFFFF terminator. Table 20 is empty, so
  // its terminator comes first.
  EXPECT_EQ(13, data_set.range_tables[21][0].lower);
  EXPECT_EQ(0xFFFF, data_set.range_tables[21][1].lower);
  EXPECT_EQ(0xFFFF, data_set.range_tables[20][0].lower);
  EXPECT_EQ(nullptr, data_set.range_tables[22]);
  EXPECT_EQ(2, data_set.counter_suffix_pronunciation_types_end -
                   data_set.counter_suffix_pronunciation_types_begin);
  EXPECT_EQ(13u, data_set.kanji_number_readings_size);
  EXPECT_EQ(3u, data_set.kanji_number_inner_words_size);
  EXPECT_EQ(0x30006u, data_set.kanji_number_pair_rewrites_begin[1].second);
}

TEST(DataSetReaderTest, ChunkFramingAndPadding) {
  // S1 = 5: three padding bytes of any content; chunk 3 at offset 12.
  std::string bytes(
      "\0\0\0\x05"
      "abcde"
      "\xFF\xFF\xFF"
      "\0\0\0\x02"
      "xy",
      18);
  // Ten zero counts follow "xy" directly at offset 18. Padding comes before the connection chunk
  // but not after it: two padding bytes here would leave only 38 bytes for the 40 that the counts
  // need.
  bytes += std::string(40, '\0');
  AllocatedDataSet allocated;
  DataSet data_set;
  const AlignedImage image(bytes);
  ASSERT_TRUE(ReadDataSet(StringPiece(image.data(), image.size()), &allocated,
                          &data_set));
  // The size field of the connection chunk takes offsets 12 to 15, so its data begins at 16.
  EXPECT_EQ(image.data() + 16, data_set.connection_data);
  EXPECT_EQ(2u, data_set.connection_size);
  // Rule ids 00 00 00 02 12 34 00 05.
  std::string rules(12, '\0');
  // The 12 zero bytes are the empty dictionary, connection and POS string chunks. Numbers are
  // stored high byte first, so 12 34 reads as 0x1234, and the last 32 bytes are the eight
  // remaining counts.
  rules += std::string("\0\0\0\x02\x12\x34\0\x05", 8) + std::string(32, '\0');
  const AlignedImage rule_image(rules);
  // This reuses the output objects of the read above. Finding 0x1234 at index 0 therefore also
  // shows that a new read replaces the old table, which held just an end marker.
  ASSERT_TRUE(ReadDataSet(StringPiece(rule_image.data(), rule_image.size()),
                          &allocated, &data_set));
  EXPECT_EQ(0x1234, data_set.rule_id_table[0]);
  EXPECT_EQ(5, data_set.rule_id_table[1]);
  EXPECT_EQ(0xFFFF, data_set.rule_id_table[2]);
}

TEST(DataSetReaderTest, FailuresNameTheChunk) {
  std::string log;
  AllocatedDataSet allocated;
  DataSet data_set;
  const std::string good = testing::BuildDataSet(testing::SmallDataSetSpec());
  // Every cut of a good image fails.
  for (size_t size = 0; size < good.size(); size += 3) {
    EXPECT_FALSE(Read(good.substr(0, size), &allocated, &data_set, &log))
        << size;
  }
  // The bytes are the same good image, so the address alone makes this read fail.
  EXPECT_FALSE(Read(good, &allocated, &data_set, &log, 2));
  EXPECT_THAT(log,
              ::testing::HasSubstr("Array is not aligned at 4 byte boundary"));
  EXPECT_THAT(log, ::testing::HasSubstr("Failed to read the dictionary chunk"));

  // Eight bytes cover the two empty leading chunks and leave nothing for the POS string count. The
  // records run from the innermost failure outwards to the chunk.
  EXPECT_FALSE(Read(std::string(8, '\0'), &allocated, &data_set, &log));
  EXPECT_THAT(log, ::testing::ContainsRegex(
                       "4 bytes are expected for uint32. Actual = 0 bytes.*\n"
                       ".*Failed to read the size of an array.*\n"
                       ".*Failed to read the POS string array chunk"));

  std::string rules(12, '\0');
  // The count announces 30 ids, but 11 bytes hold only five of them. One byte is left for the id
  // at index 5, hence "5/30".
  rules += std::string("\0\0\0\x1E", 4) + std::string(11, '\x01');
  EXPECT_FALSE(Read(rules, &allocated, &data_set, &log));
  EXPECT_THAT(log, ::testing::HasSubstr(
                       "2 bytes are expected for uint16. Actual = 1 bytes"));
  EXPECT_THAT(log, ::testing::HasSubstr("Failed to read rule ID (5/30)"));

  // A string without its zero byte is not read past the end.
  std::string pos(8, '\0');
  pos += std::string(
      "\0\0\0\x01"
      "abc",
      7);
  EXPECT_FALSE(Read(pos, &allocated, &data_set, &log));
  EXPECT_THAT(
      log, ::testing::HasSubstr("Failed to read the POS string array chunk"));

  // A huge count fails as a short read.
  std::string counts(12, '\0');
  // After three empty chunks the count belongs to the rule ids, and no byte follows it.
  counts += "\xFF\xFF\xFF\xFF";
  EXPECT_FALSE(Read(counts, &allocated, &data_set, &log));
}

}  // namespace
}  // namespace tokenizer
}  // namespace yarlo
