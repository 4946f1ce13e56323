#include "zovoru/tts/engine/nlp/fst/in_place_const_fst.h"

#include <fst/arcsort.h>
#include <fst/const-fst.h>
#include <fst/properties.h>
#include <fst/symbol-table.h>
#include <fst/test-properties.h>
#include <fst/vector-fst.h>
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <memory>
#include <string>

#include "base/fuzz_seed_testutil.h"
#include "zovoru/portable/fst/compact_fst_test_util.h"
#include "zovoru/tts/engine/file/memory_file_resource_impl.h"
#include "zovoru/tts/engine/file/simple_file_resource.h"

namespace zovoru {
namespace tts {
namespace {

using fst::StdArc;
using fst::StdVectorFst;
using nlp_fst::testing_util::ExpectSameFst;
using nlp_fst::testing_util::MakeFixture;
using nlp_fst::testing_util::WriteToString;
using MemoryResource = MemoryFileResourceImpl<SimpleFileResource>;

// The fixture with both symbol tables.
StdVectorFst Labelled() {
  StdVectorFst fst = MakeFixture([](int i) { return 3 * i + 1; });
  fst::SymbolTable symbols("letters");
  symbols.AddSymbol("<eps>", 0);
  for (int i = 1; i < 40; ++i) symbols.AddSymbol("s" + std::to_string(i), i);
  fst.SetInputSymbols(&symbols);
  fst.SetOutputSymbols(&symbols);
  return fst;
}

// Bytes 16-aligned in memory (as the file table's and a mapping's are), with
// `prefix` bytes before the FST.
class AlignedBytes {
 public:
  AlignedBytes(const std::string& bytes, size_t prefix)
      : storage_(new char[bytes.size() + prefix + 16]),
        data_(storage_.get() +
              (16 - reinterpret_cast<uintptr_t>(storage_.get()) % 16) % 16),
        size_(bytes.size() + prefix) {
    std::memset(data_, 'p', prefix);
    std::memcpy(data_ + prefix, bytes.data(), bytes.size());
  }
  const char* data() const { return data_; }
  size_t size() const { return size_; }

 private:
  std::unique_ptr<char[]> storage_;
  char* data_;
  size_t size_;
};

bool WithinBytes(const void* pointer, const AlignedBytes& bytes) {
  const char* p = static_cast<const char*>(pointer);
  return p >= bytes.data() && p < bytes.data() + bytes.size();
}

TEST(InPlaceConstFstTest, ConstFstsAreUsedWhereTheyLie) {
  const StdVectorFst vector = Labelled();
  const fst::StdConstFst constant(vector);
  // In the aligned format (arrays padded to 16 bytes from the file's
  // start), at the start and after a prefix that keeps the padding right.
  for (const size_t prefix : {size_t{0}, size_t{16}}) {
    {
      SCOPED_TRACE("after " + std::to_string(prefix));
      const std::string stored = WriteToString(constant, /*align=*/true);
      fuzz_testing::WriteFuzzSeed("zovoru/tts/engine/nlp/fst",
                                  "in_place_const_fst_fuzzer", "const_aligned",
                                  stored);
      const AlignedBytes bytes(stored + "tail", prefix);
      MemoryResource resource(bytes.data(), bytes.size());
      ASSERT_TRUE(resource.Seek(0, prefix));
      std::unique_ptr<fst::Fst<StdArc>> read(
          ReadFstInPlace(&resource, /*bytes_outlive_fst=*/true));
      ASSERT_NE(read, nullptr);
      EXPECT_EQ(read->Type(), InPlaceConstFst::kType);
      ExpectSameFst(vector, *read);
      // The arcs are the stored bytes themselves.
      fst::ArcIteratorData<StdArc> data;
      read->InitArcIterator(0, &data);
      ASSERT_GT(data.narcs, 0u);
      EXPECT_TRUE(WithinBytes(data.arcs, bytes));
      ASSERT_NE(read->InputSymbols(), nullptr);
      EXPECT_EQ(read->InputSymbols()->Find(4), "s4");
      ASSERT_NE(read->OutputSymbols(), nullptr);
      // The resource stands right after the FST.
      EXPECT_EQ(resource.Tell(), static_cast<int64>(prefix + stored.size()));
      // What a scan gives is known; what needs a search is not.
      const uint64 known = read->Properties(fst::kFstProperties, false);
      EXPECT_EQ(known & fst::kILabelSorted,
                constant.Properties(fst::kILabelSorted, false));
      EXPECT_EQ(fst::internal::KnownProperties(known) & fst::kAccessible, 0u);
      // Copies share the arrays.
      std::unique_ptr<fst::Fst<StdArc>> copy(read->Copy(true));
      ExpectSameFst(vector, *copy);
    }
  }
}

// An FST of `num_states` states, state 0 the start, with the given arcs
// (source, input, output, weight, target) and final weights.
struct ArcSpec {
  int from, ilabel, olabel;
  float weight;
  int to;
};
StdVectorFst Build(int num_states, std::initializer_list<ArcSpec> arcs,
                   std::initializer_list<std::pair<int, float>> finals,
                   int start = 0) {
  StdVectorFst fst;
  for (int i = 0; i < num_states; ++i) fst.AddState();
  if (num_states > 0) fst.SetStart(start);
  for (const ArcSpec& a : arcs) {
    fst.AddArc(a.from, StdArc(a.ilabel, a.olabel, a.weight, a.to));
  }
  for (const auto& final : finals) fst.SetFinal(final.first, final.second);
  return fst;
}

TEST(InPlaceConstFstTest, KnownPropertiesAreThoseOpenFstComputes) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float infinity = std::numeric_limits<float>::infinity();
  StdVectorFst sorted = Labelled();
  fst::ArcSort(&sorted, fst::StdILabelCompare());
  struct Case {
    const char* name;
    StdVectorFst fst;
  };
  const Case cases[] = {
      {"fixture", Labelled()},
      {"sorted fixture", sorted},
      {"no states", StdVectorFst()},
      {"string", Build(3, {{0, 1, 1, 0, 1}, {1, 2, 2, 0, 2}}, {{2, 0}})},
      {"string from state 1", Build(3, {{1, 1, 1, 0, 2}}, {{2, 0}}, 1)},
      {"two finals", Build(2, {{0, 1, 1, 0, 1}}, {{0, 0}, {1, 0}})},
      {"epsilons", Build(2, {{0, 0, 0, 0, 1}}, {{1, 0}})},
      {"input epsilon", Build(2, {{0, 0, 5, 0, 1}, {0, 3, 0, 0, 1}}, {{1, 0}})},
      {"unsorted", Build(2, {{0, 4, 4, 0, 1}, {0, 2, 9, 0, 1}}, {{1, 0}})},
      {"weighted arc", Build(2, {{0, 1, 1, 0.5, 1}}, {{1, 0}})},
      {"weighted final", Build(2, {{0, 1, 1, 0, 1}}, {{1, 2.5}})},
      {"arc of weight zero", Build(2, {{0, 1, 1, infinity, 1}}, {{1, 0}})},
      {"arc weight not a number", Build(2, {{0, 1, 1, nan, 1}}, {{1, 0}})},
      {"loop", Build(2, {{0, 1, 1, 0, 1}, {1, 2, 2, 0, 1}}, {{1, 0}})},
      {"back arc", Build(2, {{0, 1, 1, 0, 1}, {1, 2, 2, 0, 0}}, {{1, 0}})},
      {"no final state", Build(2, {{0, 1, 1, 0, 1}}, {})},
      // State 0 settles all but the label orders; state 1's input labels
      // are out of order.
      {"unsorted after the rest is settled", Build(3,
                                                   {{0, 0, 0, 0, 1},
                                                    {0, 0, 5, 0.5, 0},
                                                    {0, 3, 0, 0, 1},
                                                    {1, 4, 4, 0, 2},
                                                    {1, 2, 6, 0, 2}},
                                                   {{2, 0}})},
  };
  // What a scan of the states and arcs decides; the rest needs a search.
  const uint64 scan =
      fst::kFstProperties &
      ~(fst::kCyclic | fst::kAcyclic | fst::kInitialCyclic |
        fst::kInitialAcyclic | fst::kAccessible | fst::kNotAccessible |
        fst::kCoAccessible | fst::kNotCoAccessible | fst::kWeightedCycles |
        fst::kUnweightedCycles | fst::kIDeterministic |
        fst::kNonIDeterministic | fst::kODeterministic |
        fst::kNonODeterministic);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fst::StdConstFst constant(c.fst);
    const AlignedBytes bytes(WriteToString(constant, /*align=*/true), 0);
    MemoryResource resource(bytes.data(), bytes.size());
    std::unique_ptr<fst::Fst<StdArc>> read(
        ReadFstInPlace(&resource, /*bytes_outlive_fst=*/true));
    ASSERT_NE(read, nullptr);
    ASSERT_EQ(read->Type(), InPlaceConstFst::kType);
    uint64 known = 0;
    const uint64 computed =
        fst::internal::ComputeProperties(constant, scan, &known);
    EXPECT_EQ(
        read->Properties(fst::kFstProperties, false),
        fst::kExpanded | (computed & known & scan & fst::kTrinaryProperties))
        << std::hex
        << (read->Properties(fst::kFstProperties, false) ^ (computed & known));
  }
}

TEST(InPlaceConstFstTest, OtherFstsAreCopied) {
  const StdVectorFst vector = Labelled();
  const fst::StdConstFst constant(vector);
  struct Case {
    const char* name;
    std::string stored;
    size_t prefix;  // 1: the arrays are not aligned in memory
    bool bytes_outlive_fst;
    std::string type;
  };
  const Case cases[] = {
      {"vector", WriteToString(vector, false), 0, true, "vector"},
      {"bytes that go away", WriteToString(constant, false), 0, false, "const"},
      {"unaligned arrays", WriteToString(constant, false), 1, true, "const"},
      // The unaligned format's header leaves this fixture's arrays off
      // 4-byte boundaries.
      {"unaligned format", WriteToString(constant, false), 0, true, "const"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const AlignedBytes bytes(c.stored, c.prefix);
    MemoryResource resource(bytes.data(), bytes.size());
    ASSERT_TRUE(resource.Seek(0, c.prefix));
    std::unique_ptr<fst::Fst<StdArc>> read(
        ReadFstInPlace(&resource, c.bytes_outlive_fst));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->Type(), c.type);
    ExpectSameFst(vector, *read);
  }
}

TEST(InPlaceConstFstTest, BadBytesAreRefused) {
  const StdVectorFst vector = Labelled();
  StdVectorFst sorted = vector;
  fst::ArcSort(&sorted, fst::StdILabelCompare());
  ASSERT_TRUE(sorted.Properties(fst::kILabelSorted, true));
  const std::string good = WriteToString(fst::StdConstFst(sorted), true);
  // The last arc's next state, 4 bytes before the end.
  std::string far_state = good;
  const int32 state = 1000;
  std::memcpy(&far_state[far_state.size() - 4], &state, 4);
  // The stored properties claim unsorted input labels of a sorted FST: the
  // property bits follow the magic number, the type strings "const" and
  // "standard" (each after its length), the version and the flags.
  std::string contradicting = good;
  const size_t properties_offset = 4 + (4 + 5) + (4 + 8) + 4 + 4;
  uint64 properties = 0;
  std::memcpy(&properties, &contradicting[properties_offset], 8);
  ASSERT_NE(properties & fst::kILabelSorted, 0u);
  properties = (properties & ~fst::kILabelSorted) | fst::kNotILabelSorted;
  std::memcpy(&contradicting[properties_offset], &properties, 8);
  // Two arcs of state 0, the second then left out of its range, so that
  // the states' ranges no longer walk the arc array in order; the arc left
  // out leads nowhere and is still refused.
  const StdVectorFst two_arcs =
      Build(2, {{0, 1, 1, 0, 1}, {0, 2, 2, 0, 1}}, {{1, 0}});
  std::string left_out = WriteToString(fst::StdConstFst(two_arcs), true);
  {
    // The arcs end the file; the states end at the last 16-byte boundary
    // before them and start on one.
    const size_t arcs_at = left_out.size() - 2 * sizeof(StdArc);
    size_t states_at = arcs_at - 2 * 20;
    while (states_at % 16 != 0) --states_at;
    const uint32 one_arc = 1;
    std::memcpy(&left_out[states_at + 8], &one_arc, 4);  // state 0's count
    std::memcpy(&left_out[arcs_at + sizeof(StdArc) + 12], &state, 4);
  }
  struct Case {
    const char* name;
    std::string bytes;
    std::string message;
  };
  const Case cases[] = {
      {"arc past the states", far_state, "leads to state 1000"},
      {"arc left out of the states' ranges", left_out,
       "arc 1 leads to state 1000"},
      {"cut short", good.substr(0, good.size() - 10), "does not fit"},
      {"contradicting properties", contradicting,
       "stored properties contradict the FST"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const AlignedBytes bytes(c.bytes, 0);
    MemoryResource resource(bytes.data(), bytes.size());
    testing::internal::CaptureStderr();
    std::unique_ptr<fst::Fst<StdArc>> read(
        ReadFstInPlace(&resource, /*bytes_outlive_fst=*/true));
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(read, nullptr);
    EXPECT_NE(log.find(c.message), std::string::npos) << log;
    EXPECT_NE(log.find("Failed to load FST from"), std::string::npos) << log;
  }
}

}  // namespace
}  // namespace tts
}  // namespace zovoru
