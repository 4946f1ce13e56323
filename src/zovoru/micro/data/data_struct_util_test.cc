/*
 * Checks the aligned allocator and the array readers and writers by writing into a string,
 * comparing the exact bytes, and reading them back through a LocalInputStream. That stream opens
 * files by name, so the fixture first registers the bytes in VeskMemoryFileResource, a table
 * shared by the tests and cleared around each fixture test. Failing calls are judged by their
 * captured stderr text and by what they leave in the caller's pointer, since that decides what the
 * caller has to free.
 */
#include "zovoru/micro/data/data_struct_util.h"

#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <string>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "zovoru/micro/data/local_stream.h"
#include "zovoru/tts/platforms/brisel_vesk/vesk_memory_file_resource.h"

namespace zovoru_data {
namespace {

using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using zovoru::tts::VeskMemoryFileResource;

// Collects the written bytes in a string.
class StringOutputStream : public OutputStream {
 public:
  bool Write(const void* data, size_t n) override {
    // Fails before touching bytes, so a refused write leaves the contents and Tell() as they were.
    if (fail_) return false;
    bytes.append(static_cast<const char*>(data), n);
    return true;
  }
  // Bytes a test puts in by hand count too: with five of them in front, an array aligned to 16
  // gets 11 bytes of fill.
  size_t Tell() override { return bytes.size(); }

  std::string bytes;
  bool fail_ = false;
};

// One byte of payload; a new element holds 0xEE.
struct Item : public DataStruct {
  bool Read(InputStream* stream) override { return stream->Read(&value, 1); }
  bool Write(OutputStream* stream) const override {
    return stream->Write(&value, 1);
  }
  // Differs from zero so that an element that was never read can be told from one read from a zero
  // byte.
  uint8 value = 0xEE;
};

class DataStructUtilTest : public ::testing::Test {
 protected:
  void SetUp() override { VeskMemoryFileResource::ClearForTesting(); }
  // Runs before files_ is destroyed, so no table entry outlives the bytes it was registered with.
  void TearDown() override { VeskMemoryFileResource::ClearForTesting(); }

  // A stream over `bytes`, registered under a fresh name.
  std::unique_ptr<LocalInputStream> Open(const std::string& bytes) {
    const std::string& kept = files_.emplace_back(bytes);
    // The size after the append gives f1, f2 and so on, unique within one test.
    const std::string name = "f" + std::to_string(files_.size());
    EXPECT_TRUE(VeskMemoryFileResource::AddFile(name.c_str(), kept.data(),
                                                kept.size()));
    return std::make_unique<LocalInputStream>(name.c_str());
  }

  // A deque keeps its elements in place as it grows, so the data pointers given to AddFile for
  // earlier files stay valid; a vector could move short strings together with their bytes.
  std::deque<std::string> files_;
};

TEST(AlignedMallocTest, AlignsAndLeavesRoomInFront) {
  EXPECT_EQ(AlignedMalloc(0, 16, 0), nullptr);
  EXPECT_EQ(AlignedMalloc(8, 0, 0), nullptr);
  // SIZE_MAX - 4 plus an offset of 16 wraps around to 11, so an unchecked sum would ask for a tiny
  // block.
  EXPECT_EQ(AlignedMalloc(SIZE_MAX - 4, 16, 16), nullptr);
  void* none = nullptr;
  // Freeing a null pointer is allowed, so callers can clean up after a refused read in the same
  // way as after a good one.
  AlignedFree(&none, 16, 0);
  EXPECT_EQ(none, nullptr);
  for (size_t alignment : {1, 2, 4, 16, 64}) {
    for (size_t offset : {0, 3, 16}) {
      void* p = AlignedMalloc(10, alignment, offset);
      ASSERT_NE(p, nullptr);
      EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % alignment, 0u);
      // Touches the offset bytes in front as well as the 10 asked for, since both belong to the
      // block.
      memset(static_cast<char*>(p) - offset, 1, offset + 10);
      AlignedFree(&p, alignment, offset);
      EXPECT_EQ(p, nullptr);
    }
  }
}

TEST_F(DataStructUtilTest, PrimitiveArrayLayoutAndRoundTrip) {
  struct Case {
    size_t position, element_size, alignment, preceding, pad_multiple, count;
    size_t fill, padding;  // expected zero bytes before and after
  };
  // The fill aligns the array itself, not the preceding elements: in the last row 3 + 11 + 2
  // preceding bytes make 16. Padding rounds count alone up to pad_multiple: there 4 becomes 6, two
  // more one-byte elements, and in the third row 5 becomes 8, three more elements of two bytes.
  const Case kCases[] = {
      {5, 4, 16, 0, 1, 3, 11, 0}, {16, 4, 16, 0, 1, 3, 0, 0},
      {0, 2, 16, 0, 4, 5, 0, 6},  {0, 4, 16, 1, 1, 2, 12, 0},
      {3, 1, 16, 2, 3, 4, 11, 2},
  };
  for (const Case& c : kCases) {
    // Tells the rows apart in a failure: position 5 with count 3 shows as 503.
    SCOPED_TRACE(c.position * 100 + c.count);
    // Elements 1, 2, 3, ... each byte of element i holding i; the preceding
    // elements lie in front of element 1.
    const size_t all = c.preceding + c.count;
    std::string memory(all * c.element_size, '\0');
    for (size_t i = 0; i < all; ++i) {
      memset(&memory[i * c.element_size], static_cast<int>(i + 1),
             c.element_size);
    }
    // The pointer handed over is that of the array proper; the writer reaches back before it for
    // the preceding elements.
    const char* array = memory.data() + c.preceding * c.element_size;

    StringOutputStream out;
    out.bytes.assign(c.position, 'P');
    ASSERT_TRUE(WritePrimitiveArray(&out, array, c.count, c.element_size,
                                    c.alignment, c.preceding, c.pad_multiple));
    EXPECT_EQ(out.bytes, std::string(c.position, 'P') +
                             std::string(c.fill, '\0') + memory +
                             std::string(c.padding, '\0'));

    // The T marks where reading has to stop: with padding left unread, Peek would return a zero
    // byte.
    std::unique_ptr<LocalInputStream> in = Open(out.bytes + "T");
    // The fill depends on the stream position, so the reader must start at the offset where the
    // writer started.
    ASSERT_TRUE(in->Skip(c.position));
    void* read = nullptr;
    ASSERT_TRUE(ReadPrimitiveArray(in.get(), &read, c.count, c.element_size,
                                   c.alignment, c.preceding, c.pad_multiple));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(read) % c.alignment, 0u);
    const size_t pre = c.preceding * c.element_size;
    EXPECT_EQ(
        std::string(static_cast<char*>(read) - pre, memory.size() + c.padding),
        memory + std::string(c.padding, '\0'));
    EXPECT_EQ(in->Peek(), 'T');
    // The preceding bytes lie between the start of the usable space and the pointer, so pre is the
    // offset here.
    AlignedFree(&read, c.alignment, pre);
  }
}

TEST_F(DataStructUtilTest, EmptyArraysTakeNoBytes) {
  StringOutputStream out;
  // Position 1 is unaligned, so a fill written for an empty array would show up as 15 zero bytes.
  out.bytes = "P";
  const int32 value = 7;
  EXPECT_TRUE(WritePrimitiveArray(&out, nullptr, 0, 4, 16, 0, 1));
  EXPECT_TRUE(WriteStructArray(&out, nullptr, 0, sizeof(Item)));
  EXPECT_TRUE(WriteStructPointerArray(&out, nullptr, 0));
  EXPECT_EQ(out.bytes, "P");
  testing::internal::CaptureStderr();
  // Pointer and count must agree: a count of zero goes with null, a larger one with real elements.
  EXPECT_FALSE(WritePrimitiveArray(&out, &value, 0, 4, 16, 0, 1));
  EXPECT_FALSE(WritePrimitiveArray(&out, nullptr, 1, 4, 16, 0, 1));
  EXPECT_THAT(testing::internal::GetCapturedStderr(),
              HasSubstr("Trying to write an array of size zero, but the "
                        "pointer to the array is valid\n"));

  std::unique_ptr<LocalInputStream> in = Open("P");
  ASSERT_TRUE(in->Skip(1));
  // Starts out non-null to show that an empty read stores null; the position stays at 1 instead of
  // moving on to 16.
  void* array = &out;
  EXPECT_TRUE(ReadPrimitiveArray(in.get(), &array, 0, 4, 16, 0, 1));
  EXPECT_EQ(array, nullptr);
  EXPECT_EQ(in->Tell(), 1u);
}

TEST_F(DataStructUtilTest, ReadFailuresAreReportedAndKeepTheBuffer) {
  // Three 4-byte elements aligned to 16. Elements that are not there are
  // refused before the buffer is made; later failures keep it.
  struct Case {
    std::string bytes;
    size_t skip, pad_multiple;
    const char* message;
    bool keeps_buffer;
  };
  // The first row has 8 of the 12 bytes needed. In the second, 12 bytes are left after the skip,
  // enough for the early check, but moving from 3 to 16 takes 13. In the third, the elements are
  // read and the fourth, padding element is missing.
  const Case kCases[] = {
      {"12345678", 0, 1, "Failed to read in primitive array.\n", false},
      // Fill past the end, the elements' bytes being there.
      {std::string(15, 'x'), 3, 1, "Failed to skip 13 bytes\n", true},
      {std::string(12, 'x'), 0, 4, "Failed to skip 4 bytes of padding\n", true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.message);
    std::unique_ptr<LocalInputStream> in = Open(c.bytes);
    ASSERT_TRUE(in->Skip(c.skip));
    void* array = nullptr;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(
        ReadPrimitiveArray(in.get(), &array, 3, 4, 16, 0, c.pad_multiple));
    // The pattern has to match the complete text, so the message must end it; the number in front
    // may be any digits.
    EXPECT_THAT(testing::internal::GetCapturedStderr(),
                MatchesRegex(".*data_struct_util\\.cc:[0-9]+ " +
                             std::string(c.message)));
    EXPECT_EQ(array != nullptr, c.keeps_buffer);
    // After a late failure the buffer still belongs to the caller.
    AlignedFree(&array, 16, 0);
  }
}

TEST_F(DataStructUtilTest, CountsBeyondTheBytesAreRefusedBeforeAllocating) {
  // Counts no memory could hold: they must fail with a record, not end the
  // process in the allocation.
  const size_t kHuge = SIZE_MAX / 4;
  AutoDataStructHelper<Item> helper;
  std::unique_ptr<LocalInputStream> in = Open("abc");
  ASSERT_EQ(in->Peek(), 'a');  // a held byte counts as left
  // One byte is held and two are in the file; without the held one, an array that fits would be
  // refused after a Peek.
  EXPECT_EQ(in->Remaining(), 3u);
  testing::internal::CaptureStderr();
  DataStruct* array = nullptr;
  EXPECT_FALSE(ReadStructArray(in.get(), &array, kHuge, 1, &helper));
  EXPECT_EQ(array, nullptr);
  DataStruct** slots = nullptr;
  EXPECT_FALSE(ReadStructPointerArray(in.get(), &slots, kHuge, 1, &helper));
  EXPECT_EQ(slots, nullptr);
  void* primitive = nullptr;
  // Two bytes per element make about half of SIZE_MAX, so the product does not wrap and the
  // refusal rests on the 3 bytes left.
  EXPECT_FALSE(ReadPrimitiveArray(in.get(), &primitive, kHuge, 2, 16, 0, 1));
  EXPECT_EQ(primitive, nullptr);
  // One element more than bytes.
  EXPECT_FALSE(ReadStructArray(in.get(), &array, 4, 1, &helper));
  EXPECT_EQ(array, nullptr);
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_THAT(log, HasSubstr("A struct array of " + std::to_string(kHuge) +
                             " elements needs " + std::to_string(kHuge) +
                             " bytes or more, but only 3 are left\n"));
  EXPECT_THAT(log, HasSubstr("Failed to read in primitive array.\n"));
  EXPECT_THAT(log, HasSubstr("A struct array of 4 elements"));
  // As many elements as bytes read.
  ASSERT_TRUE(ReadStructArray(in.get(), &array, 3, 1, &helper));
  // The refused calls took nothing from the stream: the held 'a' became element 0 and 'c' element
  // 2.
  EXPECT_EQ(static_cast<Item*>(array)[2].value, 'c');
  // The helper knows the element type; delete[] on Items through a DataStruct pointer would be
  // undefined.
  helper.DeleteArray(&array);
}

TEST_F(DataStructUtilTest, StructArraysRoundTrip) {
  Item items[3];
  for (int i = 0; i < 3; ++i) items[i].value = 'a' + i;
  DataStruct* pointers[3] = {&items[0], nullptr, &items[2]};

  StringOutputStream out;
  ASSERT_TRUE(WriteStructArray(&out, items, 3, sizeof(Item)));
  ASSERT_TRUE(WriteStructPointerArray(&out, pointers, 3));
  // Elements lie back to back with no count in front. The null pointer is written as one zero
  // byte, hence the explicit length of 6.
  EXPECT_EQ(out.bytes, std::string("abca\0c", 6));

  AutoDataStructHelper<Item> helper;
  std::unique_ptr<LocalInputStream> in = Open(out.bytes);
  DataStruct* array = nullptr;
  // Rounding 3 up to a multiple of 2 makes a fourth element, which takes no byte from the stream,
  // so the pointer array still starts at byte 3.
  ASSERT_TRUE(ReadStructArray(in.get(), &array, 3, 2, &helper));
  Item* read_items = static_cast<Item*>(array);
  EXPECT_EQ(read_items[0].value, 'a');
  EXPECT_EQ(read_items[2].value, 'c');
  EXPECT_EQ(read_items[3].value, 0xEE);  // padding element stays default
  helper.DeleteArray(&array);
  EXPECT_EQ(array, nullptr);

  DataStruct** slots = nullptr;
  ASSERT_TRUE(ReadStructPointerArray(in.get(), &slots, 3, 4, &helper));
  EXPECT_EQ(static_cast<Item*>(slots[0])->value, 'a');
  EXPECT_EQ(static_cast<Item*>(slots[1])->value, 0);  // the null element
  EXPECT_EQ(static_cast<Item*>(slots[2])->value, 'c');
  // A padding slot holds null, whereas the null written at index 1 comes back as an element.
  EXPECT_EQ(slots[3], nullptr);
  for (int i = 0; i < 4; ++i) delete slots[i];
  delete[] slots;
}

TEST_F(DataStructUtilTest, StructArrayFailuresNameTheElement) {
  // Elements of two bytes: three of them in four bytes.
  struct Pair : public DataStruct {
    bool Read(InputStream* stream) override { return stream->Read(bytes, 2); }
    bool Write(OutputStream* stream) const override {
      return stream->Write(bytes, 2);
    }
    uint8 bytes[2] = {0, 0};
  };
  AutoDataStructHelper<Pair> helper;
  testing::internal::CaptureStderr();
  std::unique_ptr<LocalInputStream> in = Open("abcd");
  DataStruct* array = nullptr;
  // Three elements pass the early check against four bytes left, which counts one byte for each;
  // the reads then use up "ab" and "cd" and fail at index 2.
  EXPECT_FALSE(ReadStructArray(in.get(), &array, 3, 1, &helper));
  helper.DeleteArray(&array);
  std::unique_ptr<LocalInputStream> in2 = Open("abcd");
  DataStruct** slots = nullptr;
  EXPECT_FALSE(ReadStructPointerArray(in2.get(), &slots, 3, 1, &helper));
  // Deletes all three slots after the failure, so each must hold an element or null by then.
  for (int i = 0; i < 3; ++i) delete slots[i];
  delete[] slots;
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_THAT(log, HasSubstr("Failed to read element 2 of a struct array\n"));

  Item item;
  DataStruct* pointers[2] = {&item, nullptr};
  StringOutputStream out;
  out.fail_ = true;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(WriteStructArray(&out, &item, 1, sizeof(Item)));
  EXPECT_FALSE(WriteStructPointerArray(&out, pointers + 1, 1));
  // The failed writes appended nothing, so the position is still 0, no fill is due, and the record
  // is not about the fill.
  EXPECT_FALSE(WritePrimitiveArray(&out, "abcd", 4, 1, 16, 0, 1));
  EXPECT_THAT(
      testing::internal::GetCapturedStderr(),
      testing::AllOf(HasSubstr("Failed to write element 0 of a struct array\n"),
                     HasSubstr("Failed to write out null pointer\n"),
                     HasSubstr("Failed to write array preceding elements\n")));
}

}  // namespace
}  // namespace zovoru_data
