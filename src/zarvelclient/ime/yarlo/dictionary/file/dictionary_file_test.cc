/*
 * Checks the file format byte by byte and the lookup on top of it. Most tests encode sections in
 * memory, open the bytes with a DictionaryFile and compare the returned pointers with offsets
 * worked out from the layout; one goes through a real file and OpenMapped.
 */
#include "zarvelclient/ime/yarlo/dictionary/file/dictionary_file.h"

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "zarvelclient/ime/yarlo/dictionary/file/codec.h"
#include "zarvelclient/ime/yarlo/dictionary/file/codec_util.h"
#include "zarvelclient/ime/yarlo/tokenizer/dataset_builder_testutil.h"

namespace yarlo {
namespace dictionary {
namespace {

std::string Encode(const std::vector<DictionarySection>& sections) {
  std::ostringstream out;
  DictionaryFileCodec().EncodeSections(sections, &out);
  return out.str();
}

TEST(DictionaryFileTest, OneSectionLayout) {
  const std::string data = "12345";
  const std::string bytes = Encode({DictionarySection(data.data(), 5, "key")});
  // 4 bytes of magic, 4 of length, 4 for "key" with its zero, 5 of data, 3 of padding and 4 for
  // the end marker make 24.
  ASSERT_EQ(24u, bytes.size());
  // The length is given explicitly because the literal contains zeros. Both integers appear low
  // byte first.
  EXPECT_EQ(std::string("\x6D\xDD\x32\x01\x05\0\0\0key\0", 12),
            bytes.substr(0, 12));
  EXPECT_EQ("12345", bytes.substr(12, 5));
  // Padding is random, so only its range can be checked: WritePadding draws with
  // Util::Random(255), and 0xFF must not appear.
  for (int i = 17; i < 20; ++i) EXPECT_NE('\xFF', bytes[i]);
  EXPECT_EQ(std::string(4, '\0'), bytes.substr(20));

  const testing::AlignedImage image(bytes);
  DictionaryFileCodec codec;
  DictionaryFile file(&codec);
  ASSERT_TRUE(file.OpenImage(image.data(), image.size()));
  int len = -1;
  // The pointer itself is compared, which shows that the data is not copied out of the image.
  EXPECT_EQ(image.data() + 12, file.FindSection("key", &len));
  EXPECT_EQ(5, len);
  len = 7;
  EXPECT_EQ(nullptr, file.FindSection("value", &len));
  EXPECT_EQ(7, len);
}

TEST(DictionaryFileTest, NamesAndDataArePadded) {
  const std::string eight = "abcdefgh";
  const std::string bytes =
      Encode({DictionarySection(eight.data(), 8, "name"),
              DictionarySection(eight.data(), 3, "abc"),
              DictionarySection(eight.data(), 2, "name")});
  const testing::AlignedImage image(bytes);
  DictionaryFileCodec codec;
  DictionaryFile file(&codec);
  ASSERT_TRUE(file.OpenImage(image.data(), image.size()));
  int len = 0;
  // A 4-byte name takes 8 bytes with its zero and padding; the first of two
  // sections with one name is found.
  EXPECT_EQ(image.data() + 16, file.FindSection("name", &len));
  EXPECT_EQ(8, len);
  // The first section ends at 24; 4 bytes of length and 4 for "abc" with its zero put this data at
  // 32.
  EXPECT_EQ(image.data() + 32, file.FindSection("abc", &len));
  EXPECT_EQ(3, len);

  // Re-opening lists only the second image's sections.
  const testing::AlignedImage other(
      Encode({DictionarySection(eight.data(), 1, "x")}));
  ASSERT_TRUE(file.OpenImage(other.data(), other.size()));
  EXPECT_EQ(nullptr, file.FindSection("name", &len));
  EXPECT_NE(nullptr, file.FindSection("x", &len));
}

TEST(DictionaryFileTest, BrokenImagesAreRefused) {
  const std::string data = "12345";
  const std::string good = Encode({DictionarySection(data.data(), 5, "key")});
  DictionaryFileCodec codec;
  DictionaryFile file(&codec);
  // Every cut before the end marker's last byte fails without reading past
  // the end.
  for (size_t size = 0; size < good.size(); ++size) {
    const testing::AlignedImage image(good.substr(0, size));
    EXPECT_FALSE(file.OpenImage(image.data(), image.size())) << size;
  }
  std::string big_endian = good;
  big_endian.replace(0, 4, "\x01\x32\xDD\x6D");
  std::string negative = good;
  // Byte 7 is the top byte of the first section's length, so this sets the sign bit.
  negative[7] = '\x80';
  // The image ends right after "keyX", so the search for the name's zero finds none.
  std::string unterminated = good.substr(0, 8) + "keyX";
  for (const std::string& bytes : {big_endian, negative, unterminated}) {
    const testing::AlignedImage image(bytes);
    EXPECT_FALSE(file.OpenImage(image.data(), image.size()));
  }
  const testing::AlignedImage empty(Encode({}));
  // Only the magic and the end marker remain, and a list without sections is valid.
  EXPECT_EQ(8, empty.size());
  EXPECT_TRUE(file.OpenImage(empty.data(), empty.size()));
}

TEST(DictionaryFileTest, OpenMappedReadsAFile) {
  const std::string data = "12345";
  const std::string path = ::testing::TempDir() + "/dictionary.data";
  {
    // The inner scope closes the stream, so the data is flushed before the file is mapped.
    std::ofstream out(path, std::ios::binary);
    out << Encode({DictionarySection(data.data(), 5, "key")});
  }
  DictionaryFileCodec codec;
  DictionaryFile file(&codec);
  ASSERT_TRUE(file.OpenMapped(path));
  int len = 0;
  const char* section = file.FindSection("key", &len);
  ASSERT_NE(nullptr, section);
  EXPECT_EQ("12345", std::string(section, len));
  EXPECT_FALSE(file.OpenMapped(path + ".missing"));
  // A failed open has already dropped the earlier mapping and its entries, so the old section is
  // gone too.
  EXPECT_EQ(nullptr, file.FindSection("key", &len));
}

TEST(DictionaryFileTest, PaddingFor4) {
  // A multiple of 4 needs no padding, rather than a full 4 bytes.
  EXPECT_EQ(0, PaddingFor4(0));
  EXPECT_EQ(3, PaddingFor4(1));
  EXPECT_EQ(2, PaddingFor4(2));
  EXPECT_EQ(1, PaddingFor4(7));
}

}  // namespace
}  // namespace dictionary
}  // namespace yarlo
