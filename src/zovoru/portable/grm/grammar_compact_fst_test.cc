/*
 * Takes the ten label-densifying FST types through conversion, writing, reading and copying, and
 * compares the results with the FST they came from. The typed tests run one body for each entry in
 * Members and reach the types through OpenFst's register by name. The remaining tests pin down
 * what a round trip alone cannot show: exact byte positions, the meaning of header version 1, and
 * the rounding of weights to 16 bits.
 */
#include "zovoru/portable/grm/grammar_compact_fst.h"

#include <fst/register.h>
#include <fst/vector-fst.h>
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <limits>
#include <memory>
#include <sstream>
#include <string>

#include "zovoru/portable/fst/compact_fst_test_util.h"

namespace nlp_fst {
namespace {

using fst::StdArc;
using fst::StdVectorFst;
using testing_util::ExpectSameFst;
using testing_util::ExpectTraversable;
using testing_util::HeaderLength;
using testing_util::MakeFixture;
using testing_util::ReadFromString;
using testing_util::WriteToString;

// kCode and kShrunk serve only to spell the expected type name. They are not derived from I, O and
// S, so an entry in Members must keep all five in step.
template <class I, class O, template <class, class> class S, int kCode,
          bool kShrunk>
struct Member {
  using Fst = LabelDensifyingCompactFst<StdArc, I, O, S>;
  static std::string Name() {
    return "compact_low_order_label_densifying_" + std::to_string(kCode) +
           (kShrunk ? "_shrunk_array" : "");
  }
};

using Members =
    ::testing::Types<Member<uint8, uint8, ShrunkArrayFstData, 1124, true>,
                     Member<uint8, uint16, ShrunkArrayFstData, 1224, true>,
                     Member<uint16, uint8, ShrunkArrayFstData, 2124, true>,
                     Member<uint16, uint16, ShrunkArrayFstData, 2224, true>,
                     Member<uint32, uint32, ShrunkArrayFstData, 4424, true>,
                     Member<uint8, uint8, DefaultCompactStore, 1124, false>,
                     Member<uint8, uint16, DefaultCompactStore, 1224, false>,
                     Member<uint16, uint8, DefaultCompactStore, 2124, false>,
                     Member<uint16, uint16, DefaultCompactStore, 2224, false>,
                     Member<uint32, uint32, DefaultCompactStore, 4424, false>>;

template <class M>
class LabelDensifyingFstTest : public ::testing::Test {
 protected:
  using F = typename M::Fst;
  // Labels far beyond one byte, but only five of them on each side.
  const StdVectorFst vector_ = MakeFixture([](int i) { return 70000 * i; });
};
TYPED_TEST_SUITE(LabelDensifyingFstTest, Members);

TYPED_TEST(LabelDensifyingFstTest, WrittenReadAndTraversedLikeTheVectorFst) {
  using F = typename TestFixture::F;
  EXPECT_EQ(TypeParam::Name(), F().Type());
  // The registered converter, then the registered reader.
  std::unique_ptr<fst::Fst<StdArc>> converted(
      fst::Convert(this->vector_, TypeParam::Name()));
  ASSERT_NE(nullptr, converted);
  ASSERT_EQ(TypeParam::Name(), converted->Type());
  // The cast to F relies on the type name asserted just before; with another type it would be
  // undefined behavior.
  ExpectSameFst(this->vector_, static_cast<const F&>(*converted));
  // Passing false asks only for properties already known, without computing them.
  EXPECT_TRUE(converted->Properties(fst::kExpanded, false));

  for (const bool align : {false, true}) {
    SCOPED_TRACE(align);
    const std::string bytes = WriteToString(*converted, align);
    std::istringstream header_strm(bytes);
    fst::FstHeader hdr;
    ASSERT_TRUE(hdr.Read(header_strm, "test"));
    EXPECT_EQ(align ? 1 : 2, hdr.Version());
    EXPECT_EQ(align, (hdr.GetFlags() & fst::FstHeader::IS_ALIGNED) != 0);
    EXPECT_EQ(5, hdr.NumStates());
    EXPECT_EQ(6, hdr.NumArcs());

    std::unique_ptr<fst::Fst<StdArc>> read(ReadFromString(bytes));
    ASSERT_NE(nullptr, read);
    ASSERT_EQ(TypeParam::Name(), read->Type());
    ExpectSameFst(this->vector_, static_cast<const F&>(*read));
    // Thread-safe copies share the store and stay equal.
    std::unique_ptr<F> copy(static_cast<const F&>(*read).Copy(true));
    // The original goes first, so the comparison and the write below show that the copy keeps the
    // shared store alive by itself.
    read.reset();
    ExpectSameFst(this->vector_, *copy);
    EXPECT_EQ(bytes, WriteToString(*copy, align));
  }

  // From a file, memory-mapped where the file allows.
  const std::string path =
      ::testing::TempDir() + "/ld_" + TypeParam::Name() + ".fst";
  fst::FstWriteOptions wopts(path);
  wopts.align = true;
  {
    // The inner block closes the stream, which flushes the file before it is opened again for
    // reading.
    std::ofstream out(path, std::ios::binary);
    ASSERT_TRUE(converted->Write(out, wopts));
  }
  std::ifstream in(path, std::ios::binary);
  fst::FstReadOptions ropts(path);
  ropts.mode = fst::FstReadOptions::MAP;
  std::unique_ptr<fst::Fst<StdArc>> mapped(fst::Fst<StdArc>::Read(in, ropts));
  ASSERT_NE(nullptr, mapped);
  ExpectSameFst(this->vector_, static_cast<const F&>(*mapped));
}

// Every truncation is refused; every damaged byte gives either no FST or one
// that can be traversed safely.
TYPED_TEST(LabelDensifyingFstTest, TruncatedAndCorruptFilesAreSafe) {
  std::unique_ptr<fst::Fst<StdArc>> fst(
      fst::Convert(this->vector_, TypeParam::Name()));
  for (const bool align : {false, true}) {
    SCOPED_TRACE(align);
    const std::string bytes = WriteToString(*fst, align);
    // Damage is tried from the header's start state, state count and arc
    // count on. Earlier header fields are OpenFst's to check; damaging them
    // (or the compactor's version, which follows the header) can make the
    // compactor block's version read wrong, which ends the process.
    const size_t version_at = HeaderLength(bytes);
    // The start state, state count and arc count end the header, at eight bytes each, so they
    // begin 24 bytes before the compactor block.
    const size_t counts_at = version_at - 24;
    // Refused files may log errors, and the loops below read a great many of them. Only one
    // capture can be active at a time, so it has to be ended before the next alignment starts its
    // own.
    testing::internal::CaptureStderr();
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
      std::unique_ptr<fst::Fst<StdArc>> read(
          ReadFromString(bytes.substr(0, cut)));
      EXPECT_EQ(nullptr, read) << "cut at " << cut;
    }
    for (size_t at = counts_at; at < bytes.size(); ++at) {
      if (at >= version_at && at < version_at + 4) continue;
      // Flips the lowest bit, the highest bit and then all bits of the byte. A small change tends
      // to give a plausible wrong value, while the high bit can turn a count negative or make it
      // huge.
      for (const char flip : {'\x01', '\x80', '\xff'}) {
        std::string damaged = bytes;
        damaged[at] ^= flip;
        std::unique_ptr<fst::Fst<StdArc>> read(ReadFromString(damaged));
        // A damaged byte may still leave a readable FST, for instance one with another weight, so
        // null is not required here. What is read must survive a full traversal.
        if (read != nullptr) {
          SCOPED_TRACE(at);
          ExpectTraversable(*read);
        }
      }
    }
    testing::internal::GetCapturedStderr();
  }
}

TEST(LabelDensifyingFstTest, DefaultStoreFileLayout) {
  // 10 states and 25 elements at width 2224: 44 bytes of offsets and 300
  // of elements after the compactor block.
  StdVectorFst vector;
  // Each state gets two arcs and states 0 to 4 a final weight, so there are 20 + 5 = 25 elements.
  // Offsets take one entry more than there are states, 11 * 4 = 44 bytes, and elements take 25 *
  // 12 = 300.
  for (int s = 0; s < 10; ++s) vector.AddState();
  vector.SetStart(0);
  for (int s = 0; s < 10; ++s) {
    vector.AddArc(s, StdArc(s, 2 * s, 1, (s + 1) % 10));
    vector.AddArc(s, StdArc(s + 100, 0, 0.5, s));
    if (s < 5) vector.SetFinal(s, 0.25);
  }
  using F =
      LabelDensifyingCompactFst<StdArc, uint16, uint16, DefaultCompactStore>;
  std::unique_ptr<fst::Fst<StdArc>> fst(
      fst::Convert(vector, "compact_low_order_label_densifying_2224"));
  const std::string bytes = WriteToString(*fst, false);
  // A four-byte version, then for each side an eight-byte count and four bytes per label. Input
  // labels are 0 to 9 and 100 to 109, 20 in all; output labels are the even numbers 0 to 18, 10 in
  // all, with 0 listed once although many arcs use it.
  const size_t block = 4 + 8 + 4 * 20 + 8 + 4 * 10;
  EXPECT_EQ(HeaderLength(bytes) + block + 44 + 300, bytes.size());
  // The first element of state 0: weight 1, input code 0, output code 0,
  // next state 1; the final weight 0.25 comes first.
  const char* element = bytes.data() + HeaderLength(bytes) + block + 44;
  // Each element has a two-byte weight, two-byte input and output codes, two bytes of padding and
  // a four-byte next state. 0x3400 is 0.25 and 0x3C00 is 1 in half precision. The final weight's
  // element has all bits set in its codes and next state, which tells it apart from an arc.
  const unsigned char want[24] = {0x00, 0x34, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0,
                                  0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x3C, 0, 0,
                                  0,    0,    0,    0,    1,    0,    0, 0};
  EXPECT_EQ(0, std::memcmp(want, element, sizeof(want)));
  std::unique_ptr<fst::Fst<StdArc>> read(ReadFromString(bytes));
  ASSERT_NE(nullptr, read);
  ExpectSameFst(vector, static_cast<const F&>(*read));
}

TEST(LabelDensifyingFstTest, VersionOneIsReadAsAligned) {
  std::unique_ptr<fst::Fst<StdArc>> fst(
      fst::Convert(MakeFixture([](int i) { return i; }),
                   "compact_low_order_label_densifying_1124_shrunk_array"));
  std::string bytes = WriteToString(*fst, true);
  // Clear the aligned flag; version 1 still means aligned.
  std::istringstream strm(bytes);
  fst::FstHeader hdr;
  ASSERT_TRUE(hdr.Read(strm, "test"));
  // Skips the magic number, the two type strings with their four-byte lengths, and the version,
  // which puts the flags next.
  const size_t flags_at =
      4 + 4 + hdr.FstType().size() + 4 + hdr.ArcType().size() + 4;
  int32 flags;
  // memcpy is used because the offset depends on the string lengths and need not be a multiple of
  // four.
  std::memcpy(&flags, bytes.data() + flags_at, 4);
  // Alignment must be the only flag set, so that writing 0 below changes nothing else, such as a
  // symbol table flag.
  ASSERT_EQ(fst::FstHeader::IS_ALIGNED, flags);
  flags = 0;
  std::memcpy(&bytes[flags_at], &flags, 4);
  std::unique_ptr<fst::Fst<StdArc>> read(ReadFromString(bytes));
  ASSERT_NE(nullptr, read);
  ExpectSameFst(*fst, *read);
}

TEST(LabelDensifyingFstTest, HalfPrecisionWeights) {
  StdVectorFst vector;
  vector.AddState();
  vector.AddState();
  vector.SetStart(0);
  vector.AddArc(0, StdArc(5, 5, 3.14159f, 1));
  vector.SetFinal(0, 70000);  // becomes +infinity: not final any more
  vector.SetFinal(1, 0.1f);
  for (const char* type :
       {"compact_low_order_label_densifying_2224",
        "compact_low_order_label_densifying_2224_shrunk_array"}) {
    SCOPED_TRACE(type);
    std::unique_ptr<fst::Fst<StdArc>> converted(fst::Convert(vector, type));
    std::unique_ptr<fst::Fst<StdArc>> read(
        ReadFromString(WriteToString(*converted, false)));
    ASSERT_NE(nullptr, read);
    // The largest finite half-precision value is 65504, so 70000 turns into infinity, which is
    // Zero in the tropical semiring.
    EXPECT_EQ(StdArc::Weight::Zero(), read->Final(0));
    EXPECT_EQ(1u, read->NumArcs(0));  // the final element is no arc
    // Between 0.0625 and 0.125 the half-precision step is 2^-14. 0.1 is about 1638.4 steps and
    // rounds to 1638, which is exactly this value.
    EXPECT_EQ(0.0999755859375f, read->Final(1).Value());
    fst::ArcIterator<fst::Fst<StdArc>> aiter(*read, 0);
    // Between 2 and 4 the step is 2^-9, so 3.14159 is about 1608.5 steps, just under the midpoint,
    // and rounds down to 1608 / 512 = 3.140625.
    EXPECT_EQ(3.140625f, aiter.Value().weight.Value());
  }
}

}  // namespace
}  // namespace nlp_fst
