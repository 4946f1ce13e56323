#include "zovoru/tts/engine/nlp/fst/in_place_const_fst.h"

#include <fst/arcsort.h>
#include <fst/compose.h>
#include <fst/const-fst.h>
#include <fst/properties.h>
#include <fst/symbol-table.h>
#include <fst/vector-fst.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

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
      // What is stored is known; what needs a search is not.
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

// The fixture with its arcs sorted by input label, stored aligned, and
// where its arrays lie in the stored bytes.
struct SortedFixture {
  SortedFixture() {
    StdVectorFst sorted = Labelled();
    fst::ArcSort(&sorted, fst::StdILabelCompare());
    constant.reset(new fst::StdConstFst(sorted));
    bytes = WriteToString(*constant, /*align=*/true);
    // The arcs end the file; the states (20 bytes each) come before them,
    // padded to 16 bytes.
    num_arcs = 0;
    for (int s = 0; s < 5; ++s) num_arcs += constant->NumArcs(s);
    arcs_offset = bytes.size() - num_arcs * sizeof(StdArc);
    states_offset = arcs_offset - (5 * 20 + 15) / 16 * 16;
  }
  // Byte offset of arc `i` (in stored order) and of state `s`.
  size_t Arc(size_t i) const { return arcs_offset + i * sizeof(StdArc); }
  size_t State(int s) const { return states_offset + s * 20; }
  // The stored index of the first arc of state `s`.
  size_t FirstArc(int s) const {
    size_t first = 0;
    for (int t = 0; t < s; ++t) first += constant->NumArcs(t);
    return first;
  }

  std::unique_ptr<fst::StdConstFst> constant;
  std::string bytes;
  size_t num_arcs, arcs_offset, states_offset;
};

template <typename T>
void Put(std::string* bytes, size_t offset, T value) {
  std::memcpy(&(*bytes)[offset], &value, sizeof(value));
}

// The stored property bits follow the magic number, the type strings
// "const" and "standard" (each after its length), the version and the
// flags.
constexpr size_t kPropertiesOffset = 4 + (4 + 5) + (4 + 8) + 4 + 4;

uint64 StoredProperties(const std::string& bytes) {
  uint64 properties = 0;
  std::memcpy(&properties, &bytes[kPropertiesOffset], 8);
  return properties;
}

TEST(InPlaceConstFstTest, BadHeadersAreRefused) {
  const SortedFixture fixture;
  const uint64 stored = StoredProperties(fixture.bytes);
  ASSERT_NE(stored & fst::kILabelSorted, 0u);
  std::string both = fixture.bytes;
  Put(&both, kPropertiesOffset, stored | fst::kNotILabelSorted);
  std::string failed = fixture.bytes;
  Put(&failed, kPropertiesOffset, stored | fst::kError);
  // A string starts at state 0; the fixture starts at state 0, so its start
  // (the int64 after the type strings, version, flags and properties) is
  // moved to state 1.
  std::string string_start = fixture.bytes;
  Put(&string_start, kPropertiesOffset,
      (stored & ~fst::kNotString) | fst::kString);
  Put(&string_start, kPropertiesOffset + 8, int64{1});
  // The state count and the arc count follow the start, each claiming one
  // more than the file stores.
  std::string one_state_more = fixture.bytes;
  Put(&one_state_more, kPropertiesOffset + 16, int64{6});
  std::string one_arc_more = fixture.bytes;
  Put(&one_arc_more, kPropertiesOffset + 24,
      static_cast<int64>(fixture.num_arcs + 1));
  struct Case {
    const char* name;
    std::string bytes;
    std::string message;
  };
  const Case cases[] = {
      {"cut short", fixture.bytes.substr(0, fixture.bytes.size() - 10),
       "does not fit"},
      {"a property both held and not", both,
       "stored properties contradict each other: input label sorted"},
      {"marked failed", failed, "mark the FST as failed"},
      {"a string not starting at its first state", string_start,
       "stored properties contradict the FST: string"},
      {"one state more", one_state_more,
       "state count 6 is more than the 5 states stored before the " +
           std::to_string(fixture.num_arcs) + " arcs"},
      {"one arc more", one_arc_more,
       "arc count " + std::to_string(fixture.num_arcs + 1) +
           " does not fit the bytes left"},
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

TEST(InPlaceConstFstTest, StatesAreCheckedWhenFirstUsed) {
  const SortedFixture fixture;
  const fst::StdConstFst& good = *fixture.constant;
  // State 3 has one arc, a:a to state 4; state 0 has three, sorted by input
  // label.
  ASSERT_EQ(good.NumArcs(3), 1u);
  ASSERT_EQ(good.NumArcs(0), 3u);
  std::string far_state = fixture.bytes;
  Put(&far_state, fixture.Arc(fixture.FirstArc(3)) + 12, int32{1000});
  std::string negative_label = fixture.bytes;
  Put(&negative_label, fixture.Arc(fixture.FirstArc(3)), int32{-2});
  std::string arcs_past_the_end = fixture.bytes;
  Put(&arcs_past_the_end, fixture.State(3) + 4,
      static_cast<uint32>(fixture.num_arcs));
  std::string epsilons = fixture.bytes;
  Put(&epsilons, fixture.State(3) + 12, uint32{2});
  // State 0's first two arcs swapped: its input labels are out of the order
  // that the stored properties claim.
  std::string unsorted = fixture.bytes;
  const size_t first = fixture.Arc(fixture.FirstArc(0));
  std::swap_ranges(unsorted.begin() + first,
                   unsorted.begin() + first + sizeof(StdArc),
                   unsorted.begin() + first + sizeof(StdArc));
  struct Case {
    const char* name;
    std::string bytes;
    int bad_state;
    std::string message;
  };
  const Case cases[] = {
      {"arc past the states", far_state, 3,
       "arc 5 of state 3 leads to state 1000 of 5"},
      {"negative label", negative_label, 3,
       "arc 5 of state 3 has negative labels -2:"},
      {"arcs past the arcs", arcs_past_the_end, 3,
       "state 3 has arcs 6 to 7 (0 and 0 epsilons) of 6"},
      {"more epsilons than arcs", epsilons, 3,
       "state 3 has arcs 5 to 6 (2 and 0 epsilons) of 6"},
      {"labels out of the claimed order", unsorted, 0,
       "state 0 contradicts the stored properties: input label sorted"},
  };
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fuzz_testing::WriteFuzzSeed(
        "zovoru/tts/engine/nlp/fst", "in_place_const_fst_fuzzer",
        "bad_state_" + std::to_string(index++), c.bytes);
    const AlignedBytes bytes(c.bytes, 0);
    MemoryResource resource(bytes.data(), bytes.size());
    std::unique_ptr<fst::Fst<StdArc>> read(
        ReadFstInPlace(&resource, /*bytes_outlive_fst=*/true));
    ASSERT_NE(read, nullptr);
    ASSERT_EQ(read->Type(), InPlaceConstFst::kType);
    // Loading looked at no state: a state that is never used costs nothing.
    EXPECT_FALSE(read->Properties(fst::kError, false));
    testing::internal::CaptureStderr();
    for (int s = 0; s < 5; ++s) {
      SCOPED_TRACE(s);
      if (s == c.bad_state) continue;
      fst::ArcIteratorData<StdArc> data;
      read->InitArcIterator(s, &data);
      EXPECT_EQ(data.narcs, good.NumArcs(s));
    }
    EXPECT_FALSE(read->Properties(fst::kError, false));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // The bad state, however it is asked for, has no arcs, and its use
    // marks the FST (and its copies) failed, with one record.
    std::unique_ptr<fst::Fst<StdArc>> copy(read->Copy(/*safe=*/true));
    testing::internal::CaptureStderr();
    EXPECT_EQ(copy->NumArcs(c.bad_state), 0u);
    EXPECT_EQ(read->NumInputEpsilons(c.bad_state), 0u);
    EXPECT_EQ(read->NumOutputEpsilons(c.bad_state), 0u);
    fst::ArcIteratorData<StdArc> data;
    read->InitArcIterator(c.bad_state, &data);
    EXPECT_EQ(data.narcs, 0u);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(read->Properties(fst::kError, false));
    EXPECT_TRUE(copy->Properties(fst::kError, false));
    EXPECT_NE(log.find("Bad FST: " + c.message), std::string::npos) << log;
    EXPECT_EQ(log.find("Bad FST"), log.rfind("Bad FST")) << log;
    // The composition that reaches the state fails.
    StdVectorFst input;
    input.AddState();
    input.SetStart(0);
    input.SetFinal(0, StdArc::Weight::One());
    StdVectorFst output;
    fst::Compose(input, *read, &output);
    EXPECT_TRUE(output.Properties(fst::kError, false));
  }
}

TEST(InPlaceConstFstTest, EveryStateCheckedInOnePassAsOneByOne) {
  const SortedFixture fixture;
  const uint64 stored = StoredProperties(fixture.bytes);
  const size_t state3_arc = fixture.Arc(fixture.FirstArc(3));
  const size_t state0_arc = fixture.Arc(fixture.FirstArc(0));
  // State 1's first arc, among the first four arcs (which the check may
  // test together) where state 3's is past them.
  const size_t state1_arc = fixture.Arc(fixture.FirstArc(1));
  struct Change {
    const char* name;
    std::function<void(std::string*)> make;
  };
  const Change changes[] = {
      {"none", [](std::string*) {}},
      {"arc past the states",
       [&](std::string* b) { Put(b, state3_arc + 12, int32{1000}); }},
      {"arc to a negative state",
       [&](std::string* b) { Put(b, state3_arc + 12, int32{-1}); }},
      {"negative input label",
       [&](std::string* b) { Put(b, state3_arc, int32{-2}); }},
      {"negative output label",
       [&](std::string* b) { Put(b, state3_arc + 4, int32{-3}); }},
      {"arcs past the arcs",
       [&](std::string* b) {
         Put(b, fixture.State(3) + 4, static_cast<uint32>(fixture.num_arcs));
       }},
      {"more arcs than there are",
       [&](std::string* b) {
         Put(b, fixture.State(3) + 8, uint32{0xFFFFFFFF});
       }},
      {"more input epsilons than arcs",
       [&](std::string* b) { Put(b, fixture.State(3) + 12, uint32{2}); }},
      {"more output epsilons than arcs",
       [&](std::string* b) { Put(b, fixture.State(3) + 16, uint32{2}); }},
      {"labels out of the claimed order",
       [&](std::string* b) {
         std::swap_ranges(b->begin() + state0_arc,
                          b->begin() + state0_arc + sizeof(StdArc),
                          b->begin() + state0_arc + sizeof(StdArc));
       }},
      {"an epsilon arc",
       [&](std::string* b) {
         Put(b, state3_arc, int32{0});
         Put(b, state3_arc + 4, int32{0});
       }},
      {"an input epsilon",
       [&](std::string* b) { Put(b, state3_arc, int32{0}); }},
      {"a weight", [&](std::string* b) { Put(b, state3_arc + 8, 0.5f); }},
      {"an undefined weight",
       [&](std::string* b) {
         Put(b, state3_arc + 8, std::numeric_limits<float>::quiet_NaN());
       }},
      {"an arc back",
       [&](std::string* b) { Put(b, state3_arc + 12, int32{1}); }},
      {"an input epsilon costing less than nothing",
       [&](std::string* b) {
         Put(b, state3_arc, int32{0});
         Put(b, state3_arc + 8, -1.0f);
       }},
      {"an input epsilon of undefined cost",
       [&](std::string* b) {
         Put(b, state3_arc, int32{0});
         Put(b, state3_arc + 8, std::numeric_limits<float>::quiet_NaN());
       }},
      {"an input epsilon of cost minus infinity",
       [&](std::string* b) {
         Put(b, state3_arc, int32{0});
         Put(b, state3_arc + 8, -std::numeric_limits<float>::infinity());
       }},
      {"an input epsilon of cost minus zero",
       [&](std::string* b) {
         Put(b, state3_arc, int32{0});
         Put(b, state3_arc + 8, -0.0f);
       }},
      {"a first arc costing less than nothing",
       [&](std::string* b) { Put(b, state0_arc + 8, -1.0f); }},
      {"a first arc reading nothing, costing less than nothing",
       [&](std::string* b) {
         Put(b, state0_arc, int32{0});
         Put(b, state0_arc + 8, -2.0f);
       }},
      {"an arc of state 1 past the states",
       [&](std::string* b) { Put(b, state1_arc + 12, int32{5}); }},
      {"an arc of state 1 to a negative state",
       [&](std::string* b) { Put(b, state1_arc + 12, int32{-5}); }},
      {"a negative input label of state 1",
       [&](std::string* b) { Put(b, state1_arc, int32{-7}); }},
      {"a negative output label of state 1",
       [&](std::string* b) { Put(b, state1_arc + 4, int32{-1}); }},
      {"an epsilon arc of state 1",
       [&](std::string* b) {
         Put(b, state1_arc, int32{0});
         Put(b, state1_arc + 4, int32{0});
       }},
      {"an input epsilon of state 1 costing less than nothing",
       [&](std::string* b) {
         Put(b, state1_arc, int32{0});
         Put(b, state1_arc + 8, -0.5f);
       }},
      {"an input epsilon of state 1 of undefined cost",
       [&](std::string* b) {
         Put(b, state1_arc, int32{0});
         Put(b, state1_arc + 8, std::numeric_limits<float>::quiet_NaN());
       }},
      {"an input epsilon of state 1 of cost minus zero",
       [&](std::string* b) {
         Put(b, state1_arc, int32{0});
         Put(b, state1_arc + 8, -0.0f);
       }},
      {"state 1's labels out of the claimed order",
       [&](std::string* b) { Put(b, state1_arc, int32{11}); }},
      // States whose arcs do not lie one after another.
      {"a state reading the arcs of another",
       [&](std::string* b) {
         Put(b, fixture.State(3) + 4, static_cast<uint32>(fixture.FirstArc(1)));
         Put(b, fixture.State(3) + 8, uint32{2});
       }},
      {"the last arc left to no state",
       [&](std::string* b) {
         Put(b, fixture.State(3) + 8, uint32{0});
         Put(b, state3_arc + 12, int32{-1});
       }},
  };
  // The stored properties as written, each state property claimed on its
  // own (with the labels sorted), and none claimed.
  std::vector<uint64> claims = {stored, 0};
  for (int bit = 0; bit < 64; ++bit) {
    const uint64 property = uint64{1} << bit;
    if (property & internal::InPlaceConstFstImpl::kStateProperties) {
      claims.push_back(
          (stored & ~internal::InPlaceConstFstImpl::kStateProperties) |
          property | fst::kILabelSorted);
    }
  }
  for (const Change& change : changes) {
    for (const uint64 claim : claims) {
      SCOPED_TRACE(std::string(change.name) + ", claimed " +
                   std::to_string(claim));
      std::string changed = fixture.bytes;
      change.make(&changed);
      Put(&changed, kPropertiesOffset, claim);
      const AlignedBytes bytes(changed, 0);
      MemoryResource walked_resource(bytes.data(), bytes.size());
      std::unique_ptr<fst::Fst<StdArc>> walked(
          ReadFstInPlace(&walked_resource, /*bytes_outlive_fst=*/true));
      MemoryResource checked_resource(bytes.data(), bytes.size());
      std::unique_ptr<fst::Fst<StdArc>> checked(
          ReadFstInPlace(&checked_resource, /*bytes_outlive_fst=*/true));
      if (walked == nullptr) {
        EXPECT_EQ(checked, nullptr);
        continue;
      }
      ASSERT_EQ(walked->Type(), InPlaceConstFst::kType);
      ASSERT_EQ(checked->Type(), InPlaceConstFst::kType);
      // One by one: each state asked for its arcs, and the costs of those
      // that read nothing looked at.
      std::vector<size_t> walked_arcs;
      bool costs = false;
      testing::internal::CaptureStderr();
      for (int s = 0; s < 5; ++s) {
        walked_arcs.push_back(walked->NumArcs(s));
        for (fst::ArcIterator<fst::Fst<StdArc>> it(*walked, s); !it.Done();
             it.Next()) {
          const float cost = it.Value().weight.Value();
          costs |= it.Value().ilabel == 0 && !(cost >= 0);
        }
      }
      const std::string walked_log = testing::internal::GetCapturedStderr();
      // In one pass (state 3 used before it), then each state asked for its
      // arcs.
      testing::internal::CaptureStderr();
      checked->NumArcs(3);
      bool checked_costs = !costs;
      const bool sound =
          static_cast<const InPlaceConstFst&>(*checked).CheckEveryState(
              &checked_costs);
      EXPECT_EQ(checked_costs, costs);
      std::vector<size_t> checked_arcs;
      for (int s = 0; s < 5; ++s) checked_arcs.push_back(checked->NumArcs(s));
      const std::string checked_log = testing::internal::GetCapturedStderr();
      EXPECT_EQ(checked_log, walked_log);
      EXPECT_EQ(checked_arcs, walked_arcs);
      EXPECT_EQ(sound, !walked->Properties(fst::kError, false));
      EXPECT_EQ(checked->Properties(fst::kError, false),
                walked->Properties(fst::kError, false));
    }
  }
}

TEST(InPlaceConstFstTest, PropertiesAreTakenOnlyFromGoodStates) {
  const SortedFixture fixture;
  // The stored properties say that the sorted input labels are out of
  // order: a claim that something exists, which no single state can refute,
  // is not taken.
  std::string unsorted_claim = fixture.bytes;
  const uint64 stored = StoredProperties(fixture.bytes);
  Put(&unsorted_claim, kPropertiesOffset,
      (stored & ~fst::kILabelSorted) | fst::kNotILabelSorted);
  std::string far_state = fixture.bytes;
  Put(&far_state, fixture.Arc(fixture.FirstArc(3)) + 12, int32{1000});
  struct Case {
    const char* name;
    std::string bytes;
    std::string message;  // empty: no state fails
  };
  const Case cases[] = {
      {"as stored", fixture.bytes, ""},
      {"a claim that something exists", unsorted_claim, ""},
      {"a bad state", far_state, "Bad FST: arc 5 of state 3 leads to state"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const AlignedBytes bytes(c.bytes, 0);
    MemoryResource resource(bytes.data(), bytes.size());
    std::unique_ptr<fst::Fst<StdArc>> read(
        ReadFstInPlace(&resource, /*bytes_outlive_fst=*/true));
    ASSERT_NE(read, nullptr);
    ASSERT_EQ(read->Type(), InPlaceConstFst::kType);
    EXPECT_EQ(read->Properties(fst::kNotILabelSorted, false), 0u);
    // Testing the properties scans every state.
    testing::internal::CaptureStderr();
    const uint64 tested = read->Properties(fst::kFstProperties, true);
    const std::string log = testing::internal::GetCapturedStderr();
    if (c.message.empty()) {
      EXPECT_EQ(log, "");
      EXPECT_EQ(tested,
                fixture.constant->Properties(fst::kFstProperties, true) &
                    ~fst::kMutable);
      EXPECT_EQ(
          read->Properties(fst::kILabelSorted | fst::kNotILabelSorted, false),
          fst::kILabelSorted);
    } else {
      EXPECT_NE(log.find(c.message), std::string::npos) << log;
      EXPECT_NE(tested & fst::kError, 0u);
      // Nothing is known but the failure, so a copy takes nothing else.
      EXPECT_EQ(read->Properties(fst::kFstProperties, false),
                fst::kExpanded | fst::kError);
      const StdVectorFst copy(*read);
      EXPECT_EQ(copy.Properties(fst::kFstProperties & ~fst::kMutable, false),
                fst::kExpanded | fst::kError);
    }
  }
}

}  // namespace
}  // namespace tts
}  // namespace zovoru
