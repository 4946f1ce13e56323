#include "util/coding/shrunk-array.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace {

using ::testing::HasSubstr;

// Packs fields least significant bit first, as the stored form does.
class BitPacker {
 public:
  void Skip(int bits) { position_ += bits; }
  void Put(uint64 value, int width) {
    for (int b = 0; b < width; ++b, ++position_) {
      if (position_ / 64 >= words_.size()) words_.resize(position_ / 64 + 1);
      if ((value >> b) & 1)
        words_[position_ / 64] |= uint64{1} << (position_ % 64);
    }
  }
  const std::vector<uint64>& words() const { return words_; }

 private:
  uint64 position_ = 0;
  std::vector<uint64> words_;
};

template <typename Reader>
std::vector<uint64> ReadAll(const uint64* words, const uint64* dk, int n) {
  std::unique_ptr<Reader> reader(Reader::New());
  reader->Init(words, dk);
  std::vector<uint64> out;
  for (int i = 0; i < n; ++i) out.push_back(reader->Get(i));
  return out;
}

// The complexity-3 form of the values 1, 2, 3 and 2^31: a single-profile
// sub-lexicon of four records fields of widths 1, 2, 2 and 32.
const uint64 kSublexWords[] = {0x1c9b80000000};
const uint64 kSublexDk[] = {0x4af82, 0x82040000000000};
const std::vector<uint64> kSublexValues = {1, 2, 3, uint64{1} << 31};

TEST(ShrunkArrayReaderTest, ZeroDescriptorReadsZero) {
  const uint64 dk[2] = {0, 0};
  std::unique_ptr<ShrunkArray::Reader> reader(ShrunkArray::Reader::New());
  reader->Init(nullptr, dk);
  const ShrunkArray::Reader& shared = *reader;
  for (uint32 i : {0u, 1u, 77u, 0xFFFFFFFFu}) {
    EXPECT_EQ(reader->Get(i), 0u);
    EXPECT_EQ(shared.Get(i), 0u);
  }
}

TEST(ShrunkArrayReaderTest, SubLexiconRecordsBothKinds) {
  EXPECT_EQ(ReadAll<ShrunkArray::Reader>(kSublexWords, kSublexDk, 4),
            kSublexValues);
  EXPECT_EQ(ReadAll<ShrunkArray::UnalignedLittleEndianReader>(kSublexWords,
                                                              kSublexDk, 4),
            kSublexValues);
  std::unique_ptr<ShrunkArray::Reader> reader(ShrunkArray::Reader::New());
  reader->Init(kSublexWords, kSublexDk);
  const ShrunkArray::Reader& shared = *reader;
  for (int i = 3; i >= 0; --i) EXPECT_EQ(shared.Get(i), kSublexValues[i]);
}

// Plain fixed-width arrays at several widths and start positions, through
// the two-word and the one-word descriptor: fields of width 64 and fields
// that cross word boundaries read back exactly.
TEST(ShrunkArrayReaderTest, FixedWidthFields) {
  std::mt19937_64 rng(7);
  for (int width : {1, 7, 31, 33, 63, 64}) {
    for (int offset : {0, 5, 61, 64, 130}) {
      std::vector<uint64> values;
      BitPacker packer;
      packer.Skip(offset);
      for (int i = 0; i < 50; ++i) {
        uint64 v = rng();
        if (width < 64) v &= (uint64{1} << width) - 1;
        if (i == 0 && width < 64) v = (uint64{1} << width) - 1;
        values.push_back(v);
        packer.Put(v, width);
      }
      const uint64 dk[2] = {
          static_cast<uint64>(width) | static_cast<uint64>(offset) << 13, 0};
      SCOPED_TRACE(testing::Message() << "width " << width << " at " << offset);
      EXPECT_EQ(ReadAll<ShrunkArray::Reader>(packer.words().data(), dk, 50),
                values);
      std::unique_ptr<ShrunkArray::Reader> one(ShrunkArray::Reader::New());
      one->Init(packer.words().data(), dk[0]);
      for (int i = 49; i >= 0; --i) EXPECT_EQ(one->Get(i), values[i]);
    }
  }
}

// Words inside mapped files may be only 4-byte aligned (or worse); both
// kinds read them at any byte address.
TEST(ShrunkArrayReaderTest, WordsAtAnyByteAddress) {
  BitPacker packer;
  std::vector<uint64> values;
  for (uint64 i = 0; i < 40; ++i) {
    values.push_back(i * 0x9E3779B97F4A7C15ull >> 21);
    packer.Put(values.back(), 43);
  }
  const uint64 dk[2] = {43, 0};
  const size_t bytes = packer.words().size() * 8;
  for (size_t shift : {1, 3, 4, 7}) {
    std::vector<char> buffer(bytes + 16);
    char* start = buffer.data() +
                  ((8 - reinterpret_cast<uintptr_t>(buffer.data()) % 8) % 8) +
                  shift;
    std::memcpy(start, packer.words().data(), bytes);
    const uint64* words = reinterpret_cast<const uint64*>(start);
    EXPECT_EQ(ReadAll<ShrunkArray::Reader>(words, dk, 40), values);
    EXPECT_EQ(ReadAll<ShrunkArray::UnalignedLittleEndianReader>(words, dk, 40),
              values);
  }
}

TEST(ShrunkArrayReaderDeathTest, MalformedDescriptorsEndTheProcess) {
  struct Case {
    uint64 dk0, dk1;
    const char* message;
  } cases[] = {
      {uint64{65} << 13, uint64{1} << 63, "offset_lex_\\[0\\] & 63 == 0"},
      {0, 1, "dk1 << 22 == 0"},
      {0, uint64{3} << 49, "width_lex_\\[4\\] == 1"},
      {0, uint64{1} << 61, "\\(dk1 >> 61\\) & 3 == 0"},
  };
  for (const Case& c : cases) {
    const uint64 dk[2] = {c.dk0, c.dk1};
    EXPECT_DEATH(
        {
          std::unique_ptr<ShrunkArray::Reader> r(ShrunkArray::Reader::New());
          r->Init(nullptr, dk);
        },
        c.message);
  }
  const uint64 dk0 = uint64{1} << 7;
  EXPECT_DEATH(
      {
        std::unique_ptr<ShrunkArray::Reader> r(ShrunkArray::Reader::New());
        r->Init(nullptr, dk0);
      },
      "\\(dk0 >> 7\\) & 0x3F == 0");
  // A width above 64 is caught at the first read of such a field.
  const uint64 wide[2] = {65, 0};
  const uint64 words[4] = {};
  EXPECT_DEATH(
      {
        std::unique_ptr<ShrunkArray::Reader> r(ShrunkArray::Reader::New());
        r->Init(words, wide);
        r->Get(0);
      },
      "width <= 64");
}

class ForeignReader : public ShrunkArray::Reader {};

TEST(ShrunkArrayReaderDeathTest, ReaderNotMadeByNew) {
  const uint64 dk[2] = {0, 0};
  EXPECT_DEATH(
      {
        ForeignReader reader;
        reader.Init(nullptr, dk);
      },
      "f == NULL \\|\\| dynamic_cast<To>\\(f\\) != NULL");
}

TEST(ShrunkArrayTest, CopyWordsAndOwnership) {
  EXPECT_EQ(ShrunkArray::CopyWords({}), nullptr);
  ShrunkArray array;
  EXPECT_EQ(array.words_, nullptr);
  EXPECT_EQ(array.num_words_, 0u);
  const std::vector<uint64> words = {1, 2, 3};
  array.words_ = ShrunkArray::CopyWords(words);
  array.num_words_ = words.size();
  EXPECT_NE(array.words_, words.data());
  EXPECT_EQ(std::vector<uint64>(array.words_, array.words_ + 3), words);
}  // the destructor frees the copy (checked by the sanitizer build)

// Builds the stored form of `values` into *array.
void Fill(const std::vector<uint32>& values, ShrunkArray* array) {
  std::vector<uint64> words;
  ShrunkArray::Build<uint32>(values.data(), values.size(), 3, array->dk_,
                             &words);
  array->words_ = ShrunkArray::CopyWords(words);
  array->num_words_ = words.size();
}

std::vector<uint32> MixedValues(int n) {
  // Frequent small values, a few frequent large ones and rare singletons:
  // a multi-profile array with lexicons and a sub-lexicon.
  std::mt19937 rng(11);
  std::vector<uint32> values;
  for (int i = 0; i < n; ++i) {
    const uint32 r = rng() % 100;
    if (r < 60) {
      values.push_back(r % 5);
    } else if (r < 90) {
      values.push_back(100000 + r % 3);
    } else {
      values.push_back(rng());
    }
  }
  return values;
}

std::vector<uint64> ReaderValues(const ShrunkArray& array, int n) {
  return ReadAll<ShrunkArray::Reader>(array.words_, array.dk_, n);
}

std::vector<uint64> Widen(const std::vector<uint32>& values) {
  return std::vector<uint64>(values.begin(), values.end());
}

// A stream buffer over a string that cannot seek, like a pipe.
class PipeBuffer : public std::streambuf {
 public:
  explicit PipeBuffer(std::string data) : data_(std::move(data)) {
    setg(&data_[0], &data_[0], &data_[0] + data_.size());
  }

 private:
  std::string data_;
};

TEST(ShrunkArrayStreamTest, WriteReadRoundTrip) {
  const std::vector<uint32> values = MixedValues(1000);
  ShrunkArray array;
  Fill(values, &array);
  ASSERT_TRUE(array.dk_[1] >> 63) << "expected a multi-profile array";
  for (bool aligned : {false, true}) {
    std::stringstream strm;
    strm << "abc";  // an unaligned start
    ASSERT_TRUE(array.Write(strm, "mem", aligned));
    strm << "tail";
    const std::string bytes = strm.str();
    strm.seekg(3);
    ShrunkArray copy;
    ASSERT_TRUE(copy.Read(strm, "mem", aligned, false, values.size()));
    EXPECT_EQ(copy.dk_[0], array.dk_[0]);
    EXPECT_EQ(copy.dk_[1], array.dk_[1]);
    ASSERT_EQ(copy.num_words_, array.num_words_);
    EXPECT_NE(copy.mapped_file_, nullptr);
    EXPECT_EQ(ReaderValues(copy, values.size()), Widen(values));
    EXPECT_EQ(static_cast<size_t>(strm.tellg()), bytes.size() - 4);

    // The same bytes from a stream that cannot seek.
    PipeBuffer pipe(bytes.substr(3));
    std::istream piped(&pipe);
    ShrunkArray from_pipe;
    if (!aligned) {  // alignment needs the stream position
      ASSERT_TRUE(from_pipe.Read(piped, "pipe", false, false, values.size()));
      EXPECT_EQ(ReaderValues(from_pipe, values.size()), Widen(values));
    }
  }
}

TEST(ShrunkArrayStreamTest, StoredLayout) {
  ShrunkArray array;
  array.dk_[0] = 0x4af82;
  array.dk_[1] = 0x82040000000000;
  array.words_ = ShrunkArray::CopyWords({0x1c9b80000000});
  array.num_words_ = 1;
  auto le = [](uint64 v) {
    return std::string(reinterpret_cast<char*>(&v), 8);
  };
  std::ostringstream plain;
  ASSERT_TRUE(array.Write(plain, "plain", false));
  EXPECT_EQ(plain.str(),
            le(8) + le(0x4af82) + le(0x82040000000000) + le(0x1c9b80000000));
  std::ostringstream aligned;
  aligned << "x";
  ASSERT_TRUE(array.Write(aligned, "aligned", true));
  EXPECT_EQ(aligned.str(), "x" + std::string(15, '\0') + le(8) + le(0) +
                               le(0x4af82) + le(0x82040000000000) +
                               le(0x1c9b80000000));
}

TEST(ShrunkArrayStreamTest, MappedFromFile) {
  const std::vector<uint32> values = MixedValues(3000);
  ShrunkArray array;
  Fill(values, &array);
  const std::string path = testing::TempDir() + "/shrunk_array_mapped";
  {
    std::ofstream out(path, std::ios::binary);
    out << std::string(16, 'h');  // a header before the region
    ASSERT_TRUE(array.Write(out, path, true));
    ASSERT_TRUE(array.Write(out, path, true));
  }
  std::ifstream in(path, std::ios::binary);
  in.seekg(16);
  ShrunkArray first, second;
  ASSERT_TRUE(first.Read(in, path, true, true, values.size()));
  ASSERT_TRUE(second.Read(in, path, true, true, values.size()));
  EXPECT_EQ(ReaderValues(first, values.size()), Widen(values));
  EXPECT_EQ(ReaderValues(second, values.size()), Widen(values));
  std::remove(path.c_str());
}

TEST(ShrunkArrayStreamTest, EmptyArray) {
  ShrunkArray empty;
  empty.dk_[0] = empty.dk_[1] = 0;
  std::stringstream strm;
  ASSERT_TRUE(empty.Write(strm, "empty", false));
  EXPECT_EQ(strm.str(), std::string(24, '\0'));
  ShrunkArray copy;
  ASSERT_TRUE(copy.Read(strm, "empty", false, false, 0));
  EXPECT_EQ(copy.num_words_, 0u);
  EXPECT_EQ(copy.words_, nullptr);
}

// Loading a corrupt or truncated stored array: an ERROR record, a failure
// result and an empty array; never a crash or an allocation of the size
// the file claims.
class ShrunkArrayCorruptTest : public testing::Test {
 protected:
  void SetUp() override {
    values_ = MixedValues(1000);
    Fill(values_, &array_);
    ASSERT_TRUE(array_.dk_[1] >> 63);
    std::ostringstream out;
    ASSERT_TRUE(array_.Write(out, "good", false));
    bytes_ = out.str();
  }

  // Reads `bytes` as an array of n elements; returns the ERROR records.
  std::string ReadFails(const std::string& bytes, uint64 n) {
    std::istringstream in(bytes);
    ShrunkArray array;
    testing::internal::CaptureStderr();
    const bool ok = array.Read(in, "bad", false, false, n);
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(ok);
    EXPECT_EQ(array.words_, nullptr);
    EXPECT_EQ(array.num_words_, 0u);
    EXPECT_THAT(log, HasSubstr("[ERROR]native : shrunk-array.cc:"));
    return log;
  }

  static void SetWord(std::string* bytes, size_t offset, uint64 word) {
    std::memcpy(&(*bytes)[offset], &word, 8);
  }
  static uint64 GetWord(const std::string& bytes, size_t offset) {
    uint64 word;
    std::memcpy(&word, &bytes[offset], 8);
    return word;
  }

  std::vector<uint32> values_;
  ShrunkArray array_;
  std::string bytes_;  // byte count, dk0, dk1, words
};

TEST_F(ShrunkArrayCorruptTest, TruncatedStreams) {
  EXPECT_THAT(ReadFails(bytes_.substr(0, 5), 1000),
              HasSubstr("Read: Failed to read size of region: bad"));
  EXPECT_THAT(ReadFails(bytes_.substr(0, 20), 1000),
              HasSubstr("Read: Read failed: bad"));
  EXPECT_THAT(ReadFails(bytes_.substr(0, bytes_.size() - 1), 1000),
              HasSubstr("bytes but only"));
  // A stream that cannot seek ends early instead.
  PipeBuffer pipe(bytes_.substr(0, bytes_.size() - 8));
  std::istream piped(&pipe);
  ShrunkArray array;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(array.Read(piped, "pipe", false, false, 1000));
  EXPECT_THAT(testing::internal::GetCapturedStderr(),
              HasSubstr("Read: Read failed: pipe"));
}

TEST_F(ShrunkArrayCorruptTest, ByteCounts) {
  std::string bytes = bytes_;
  SetWord(&bytes, 0, uint64{1} << 62);  // would be a huge allocation
  EXPECT_THAT(ReadFails(bytes, 1000), HasSubstr("Bad region size"));
  SetWord(&bytes, 0, uint64{1} << 40);
  EXPECT_THAT(ReadFails(bytes, 1000), HasSubstr("bytes but only"));
  // A count that is not a whole number of words reads its whole words:
  // here one, too few for the array.
  SetWord(&bytes, 0, 12);
  EXPECT_THAT(ReadFails(bytes, 1000),
              HasSubstr("lies beyond the 1 words stored"));
  // Huge count on a stream that cannot tell its length: reading stops at
  // the end of the data.
  SetWord(&bytes, 0, uint64{1} << 40);
  PipeBuffer huge(bytes.substr(0, 24) + std::string(100, 'x'));
  std::istream piped(&huge);
  ShrunkArray array;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(array.Read(piped, "pipe", false, false, 1000));
  EXPECT_THAT(testing::internal::GetCapturedStderr(),
              HasSubstr("Read: Read failed: pipe"));
}

TEST_F(ShrunkArrayCorruptTest, ElementCounts) {
  EXPECT_THAT(ReadFails(bytes_, 100000), HasSubstr("lie outside"));
  const uint64 multi[2] = {0, uint64{1} << 63};
  testing::internal::CaptureStderr();
  EXPECT_FALSE(ShrunkArray::Validate(nullptr, 0, multi, 1));
  EXPECT_THAT(testing::internal::GetCapturedStderr(),
              HasSubstr("profile bitmap of element 0 lies beyond the 0 words"));
  EXPECT_THAT(ReadFails(bytes_, (uint64{1} << 32) + 1),
              HasSubstr("elements exceed"));
  // Fewer elements than built are fine.
  std::istringstream in(bytes_);
  ShrunkArray array;
  EXPECT_TRUE(array.Read(in, "good", false, false, 999));
}

TEST_F(ShrunkArrayCorruptTest, Descriptors) {
  const uint64 dk0 = GetWord(bytes_, 8);
  const uint64 dk1 = GetWord(bytes_, 16);
  struct Case {
    uint64 dk0, dk1;
    const char* message;
  } cases[] = {
      // Reader's own fatal checks.
      {dk0 + (uint64{1} << 13), dk1, "not word-aligned"},
      {dk0, dk1 | uint64{1} << 61, "reserved descriptor bits"},
      {0, 1, "single-profile descriptor with fields"},
      {dk0, (dk1 & ~(uint64{0x7F} << 42)) | uint64{1} << 49,
       "sub-lexicon field widths without"},
      // Widths above 64.
      {dk0, (dk1 & ~uint64{0x7F}) | 65, "bit width of profile 0 above 64"},
      {dk0, dk1 | uint64{0x7F} << 42, "bit width of profile 3 above 64"},
      // Tables beyond the words.
      {(dk0 & 0x1FFF) | ((dk0 >> 13) + 64 * 1000) << 13, dk1, "tables end"},
      {dk0, (dk1 & ~uint64{0x7F}) | 40, "lexicon 0 of 2^40"},
      {dk0, (dk1 & ~uint64{0x7F}) | 60, "lexicon 0 of 2^60"},
  };
  for (const Case& c : cases) {
    std::string bytes = bytes_;
    SetWord(&bytes, 8, c.dk0);
    SetWord(&bytes, 16, c.dk1);
    SCOPED_TRACE(c.message);
    EXPECT_THAT(ReadFails(bytes, 1000), HasSubstr(c.message));
  }
}

TEST_F(ShrunkArrayCorruptTest, BitmapAndReferences) {
  const uint64 base = 24 + 8 * ((GetWord(bytes_, 8) >> 13) / 64);
  // The rank word of block 1 moved: its groups no longer continue the
  // value stream, or point outside the words.
  for (uint64 rank :
       {GetWord(bytes_, base + 8 * 7) + (uint64{1} << 13),
        GetWord(bytes_, base + 8 * 7) + 1, uint64{0}, ~uint64{0}}) {
    std::string bytes = bytes_;
    SetWord(&bytes, base + 8 * 7, rank);
    const std::string log = ReadFails(bytes, 1000);
    EXPECT_TRUE(log.find("value stream breaks") != std::string::npos ||
                log.find("lie outside") != std::string::npos)
        << log;
  }
}

// A single-profile sub-lexicon of five values has 3-bit indexes, so raw
// fields 5 to 7 name entries that are not stored.
TEST_F(ShrunkArrayCorruptTest, SubLexiconReferences) {
  const std::vector<uint32> values = {1, 2, 3, 1u << 31, 1u << 30};
  ShrunkArray array;
  Fill(values, &array);
  ASSERT_EQ(array.dk_[1] >> 63, 0u);
  ASSERT_EQ(array.dk_[0] & 0x7F, 3u);
  ASSERT_NE((array.dk_[1] >> 42) & 0x7F, 0u);
  std::ostringstream out;
  ASSERT_TRUE(array.Write(out, "sublex", false));
  const std::string good = out.str();
  EXPECT_THAT(ReadFails(good, 100), HasSubstr("end beyond"));
  // Element 4's raw field, the last of the stream, becomes 7.
  const uint64 field_bit = (array.dk_[0] >> 13) + 4 * 3;
  std::string bytes = good;
  for (int b = 0; b < 3; ++b) {
    const uint64 bit = field_bit + b;
    bytes[24 + bit / 8] |= static_cast<char>(1 << (bit % 8));
  }
  EXPECT_THAT(ReadFails(bytes, 5),
              HasSubstr("element 4 refers to sub-lexicon entry 7 of 5"));
  // Reading only the first four elements never reaches it.
  std::istringstream in(bytes);
  ShrunkArray first_four;
  ASSERT_TRUE(first_four.Read(in, "sublex", false, false, 4));
  EXPECT_EQ(ReaderValues(first_four, 4),
            std::vector<uint64>(values.begin(), values.begin() + 4));
}

// Random damage to stored arrays of several forms: every load either fails
// with an ERROR record or yields an array whose every element reads inside
// its words (the sanitizer build checks the reads).
TEST_F(ShrunkArrayCorruptTest, RandomDamage) {
  std::mt19937_64 rng(99);
  std::vector<uint32> uniform(500);
  for (auto& v : uniform) v = rng() % 1000;
  const std::vector<std::vector<uint32>> arrays = {
      values_, MixedValues(300), uniform, {1, 2, 3, 1u << 31, 1u << 30}};
  int failures = 0;
  for (const auto& values : arrays) {
    ShrunkArray array;
    Fill(values, &array);
    std::ostringstream out;
    ASSERT_TRUE(array.Write(out, "good", false));
    const std::string good = out.str();
    for (int round = 0; round < 300; ++round) {
      std::string bytes = good;
      if (round % 5 == 4) {
        bytes.resize(rng() % bytes.size());
      } else {
        for (int k = 1 + rng() % 3; k > 0; --k) {
          // Half of the flips hit the byte count and the descriptor.
          const size_t at = rng() % (round % 2 ? 24 : bytes.size());
          bytes[at] ^= static_cast<char>(1 << (rng() % 8));
        }
      }
      std::istringstream in(bytes);
      ShrunkArray loaded;
      testing::internal::CaptureStderr();
      const bool ok = loaded.Read(in, "damaged", false, false, values.size());
      const std::string log = testing::internal::GetCapturedStderr();
      if (!ok) {
        ++failures;
        EXPECT_THAT(log, HasSubstr("[ERROR]"));
        continue;
      }
      std::unique_ptr<ShrunkArray::Reader> reader(ShrunkArray::Reader::New());
      reader->Init(loaded.words_, loaded.dk_);
      const ShrunkArray::Reader& shared = *reader;
      uint64 sum = 0;
      for (size_t i = 0; i < values.size(); ++i) sum += reader->Get(i);
      for (size_t i = values.size(); i-- > 0;) sum -= shared.Get(i);
      EXPECT_EQ(sum, 0u) << "forward and random access disagree";
    }
  }
  EXPECT_GT(failures, 300);
}

}  // namespace
