#include "zovoru/portable/fst/shrunk_array_fst_data.h"

#include <fst/vector-fst.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "zovoru/portable/fst/compact_fst_test_util.h"
#include "zovoru/portable/fst/low_order_compactor.h"
#include "zovoru/portable/fst/unbacked_value_budget.h"

namespace nlp_fst {
namespace {

using fst::StdArc;
using fst::StdVectorFst;
using Compactor = LowOrderCompactor<StdArc, uint8, uint8>;
using Store = ShrunkArrayFstData<Compactor::Element, uint32>;

std::string Written(const Store& store, bool align, size_t prefix = 0) {
  std::ostringstream strm;
  strm << std::string(prefix, 'x');
  fst::FstWriteOptions opts("test");
  opts.align = align;
  EXPECT_TRUE(store.Write(strm, opts));
  return strm.str();
}

fst::FstHeader HeaderOf(const Store& store, bool aligned) {
  fst::FstHeader hdr;
  hdr.SetStart(store.Start());
  hdr.SetNumStates(store.NumStates());
  hdr.SetNumArcs(store.NumArcs());
  hdr.SetFlags(aligned ? fst::FstHeader::IS_ALIGNED : 0);
  return hdr;
}

Store* ReadStore(const std::string& bytes, const fst::FstHeader& hdr,
                 size_t prefix = 0) {
  std::istringstream strm(bytes);
  strm.seekg(prefix);
  return Store::Read(strm, fst::FstReadOptions("test"), hdr, Compactor());
}

uint64 Word(const std::string& bytes, size_t at) {
  uint64 word;
  std::memcpy(&word, bytes.data() + at, 8);
  return word;
}

// Start offsets of the five regions of an unaligned store written at 0.
std::vector<size_t> RegionStarts(const std::string& bytes) {
  std::vector<size_t> starts;
  size_t at = 0;
  for (int r = 0; r < 5; ++r) {
    starts.push_back(at);
    at += 24 + Word(bytes, at);
  }
  EXPECT_EQ(bytes.size(), at);
  return starts;
}

void ExpectSameStore(const Store& want, const Store& got) {
  ASSERT_EQ(want.NumStates(), got.NumStates());
  ASSERT_EQ(want.NumCompacts(), got.NumCompacts());
  EXPECT_EQ(want.NumArcs(), got.NumArcs());
  EXPECT_EQ(want.Start(), got.Start());
  for (size_t s = 0; s <= want.NumStates(); ++s) {
    EXPECT_EQ(want.States(s), got.States(s));
  }
  for (size_t i = 0; i < want.NumCompacts(); ++i) {
    const Compactor::Element a = want.Compacts(i), b = got.Compacts(i);
    EXPECT_EQ(0, std::memcmp(&a, &b, sizeof(a))) << i;
  }
}

TEST(ShrunkArrayFstDataTest, HoldsOffsetsAndElementsOfTheFst) {
  const StdVectorFst fst = testing_util::MakeFixture([](int i) { return i; });
  const Store store(fst, Compactor{});
  EXPECT_EQ("shrunk_array", Store::Type());
  EXPECT_FALSE(store.Error());
  EXPECT_EQ(5u, store.NumStates());
  EXPECT_EQ(0, store.Start());
  EXPECT_EQ(6u, store.NumArcs());
  EXPECT_EQ(9u, store.NumCompacts());  // 6 arcs + 3 final weights
  // State 1: final weight first, then its two arcs; state 2 is empty.
  const std::vector<uint32> offsets = {0, 3, 6, 6, 8, 9};
  for (size_t s = 0; s < offsets.size(); ++s) {
    EXPECT_EQ(offsets[s], store.States(s)) << s;
  }
  const Compactor::Element final1 = store.Compacts(3);
  EXPECT_EQ(255, final1.ilabel);
  EXPECT_EQ(0x3800, final1.weight);  // 0.5
  const Compactor::Element arc = store.Compacts(4);
  EXPECT_EQ(2, arc.ilabel);
  EXPECT_EQ(2, arc.olabel);
  EXPECT_EQ(1u, arc.nextstate);

  // Copies share the regions.
  const Store copy(store);
  ExpectSameStore(store, copy);
  Store::Cursor cursor(copy);
  EXPECT_EQ(6u, cursor.States(3));
  EXPECT_EQ(1u, cursor.Compacts(4).nextstate);
}

TEST(ShrunkArrayFstDataTest, EmptyFstHasOneOffset) {
  const Store store(StdVectorFst{}, Compactor{});
  EXPECT_EQ(0u, store.NumStates());
  EXPECT_EQ(fst::kNoStateId, store.Start());
  EXPECT_EQ(0u, store.States(0));
  const std::string bytes = Written(store, false);
  RegionStarts(bytes);
  std::unique_ptr<Store> read(ReadStore(bytes, HeaderOf(store, false)));
  ASSERT_NE(nullptr, read);
  EXPECT_EQ(0u, read->NumStates());
  EXPECT_EQ(0u, read->NumCompacts());
  EXPECT_EQ(0u, Store().NumStates());
  EXPECT_EQ(0u, Store().States(0));
}

TEST(ShrunkArrayFstDataTest, RegionLayoutWithAndWithoutAlignment) {
  const StdVectorFst fst = testing_util::MakeFixture([](int i) { return i; });
  const Store store(fst, Compactor{});

  const std::string plain = Written(store, false);
  for (const size_t start : RegionStarts(plain)) {
    EXPECT_EQ(0u, Word(plain, start) % 8);
  }
  std::unique_ptr<Store> read(ReadStore(plain, HeaderOf(store, false)));
  ASSERT_NE(nullptr, read);
  ExpectSameStore(store, *read);

  // Written after 5 bytes: each length field at a multiple of 16 with zero
  // fill before it, the packed words 32 bytes after it.
  const std::string aligned = Written(store, true, 5);
  size_t at = 5;
  for (int r = 0; r < 5; ++r) {
    while (at % 16 != 0) EXPECT_EQ('\0', aligned[at++]);
    const uint64 length = Word(aligned, at);
    EXPECT_EQ(0u, Word(aligned, at + 8));
    at += 32 + length;
  }
  EXPECT_EQ(aligned.size(), at);
  read.reset(ReadStore(aligned, HeaderOf(store, true), 5));
  ASSERT_NE(nullptr, read);
  ExpectSameStore(store, *read);
}

TEST(ShrunkArrayFstDataTest, DamagedFilesAreRefusedNamingTheRegion) {
  const StdVectorFst fst = testing_util::MakeFixture([](int i) { return i; });
  const Store store(fst, Compactor{});
  const std::string bytes = Written(store, false);
  const std::vector<size_t> starts = RegionStarts(bytes);
  const char* const failures[] = {
      "Read: Failed to read states", "Read: Failed to read ilabels",
      "Read: Failed to read olabels", "Read: Failed to read weights",
      "Read: Failed to read next states"};

  struct Case {
    std::string name;
    std::string bytes;
    fst::FstHeader hdr;
    std::string record;
  };
  std::vector<Case> cases;
  for (int r = 0; r < 5; ++r) {
    // Cut inside the length, inside the descriptor, inside the words.
    for (const size_t cut : {starts[r] + 3, starts[r] + 20,
                             starts[r] + 24 + Word(bytes, starts[r]) - 1}) {
      cases.push_back({"cut at " + std::to_string(cut), bytes.substr(0, cut),
                       HeaderOf(store, false), failures[r]});
    }
    // A length far beyond the file.
    std::string huge = bytes;
    huge[starts[r] + 6] = '\x7f';
    cases.push_back({"huge region " + std::to_string(r), huge,
                     HeaderOf(store, false), failures[r]});
  }
  fst::FstHeader hdr = HeaderOf(store, false);
  hdr.SetNumStates(int64{1} << 30);
  cases.push_back(
      {"states beyond the file", bytes, hdr, "1073741825 elements of 4 bits"});
  hdr = HeaderOf(store, false);
  hdr.SetNumStates(int64{1} << 40);
  cases.push_back({"state count", bytes, hdr, "bad state count"});
  hdr = HeaderOf(store, false);
  hdr.SetNumArcs(5);
  cases.push_back({"arc count", bytes, hdr,
                   "9 elements with 3 final weights do not make 5 arcs"});
  hdr = HeaderOf(store, false);
  hdr.SetNumStates(3);
  hdr.SetStart(3);
  cases.push_back({"start", bytes, hdr, "bad start state 3 of 3 states"});
  hdr = HeaderOf(store, false);
  hdr.SetNumStates(3);  // next states 3 and 4 then lie outside
  cases.push_back({"next states", bytes, hdr, "Corrupt compact data"});

  for (const Case& t : cases) {
    SCOPED_TRACE(t.name);
    testing::internal::CaptureStderr();
    std::unique_ptr<Store> read(ReadStore(t.bytes, t.hdr));
    const std::string records = testing::internal::GetCapturedStderr();
    EXPECT_EQ(nullptr, read);
    EXPECT_NE(std::string::npos, records.find(t.record)) << records;
  }
}

TEST(ShrunkArrayFstDataTest, CountsOfNoBitsAreBorneByRegionsWithBits) {
  // States without elements store offsets of no bits: the same bytes for
  // any number of them, which only the header counts.
  StdVectorFst dead;
  for (int s = 0; s < 3; ++s) dead.AddState();
  dead.SetStart(0);
  const Store dead_store(dead, Compactor{});
  StdVectorFst more_dead = dead;
  more_dead.AddState();
  const std::string dead_bytes = Written(dead_store, false);
  EXPECT_EQ(dead_bytes, Written(Store(more_dead, Compactor{}), false));

  // One state with one self-loop over and over: no field takes a bit, and
  // only the last offset counts the elements. Its offsets region is made
  // here for 2^32 - 1 loops.
  StdVectorFst loop;
  loop.SetStart(loop.AddState());
  for (int i = 0; i < 3; ++i) loop.AddArc(0, StdArc(7, 7, 0, 0));
  const Store loop_store(loop, Compactor{});
  const std::string loop_bytes = Written(loop_store, false);
  const std::vector<size_t> starts = RegionStarts(loop_bytes);
  auto with_last_offset = [&](uint32 last) {
    ShrunkArray offsets;
    const uint32 values[] = {0, last};
    BuildShrunkArrayRegion(&offsets, values, 2);
    std::ostringstream strm;
    EXPECT_TRUE(
        WriteShrunkArrayRegion(offsets, strm, fst::FstWriteOptions("test")));
    return strm.str() + loop_bytes.substr(starts[1]);
  };

  struct Case {
    std::string name;
    std::string bytes;
    uint64 states;
    uint64 arcs;
    std::string record;  // empty: reads back
  };
  const uint64 kBound = uint64{1} << 22;
  const Case cases[] = {
      {"dead states within the bound", dead_bytes, kBound - 1, 0, ""},
      {"dead states past the bound", dead_bytes, kBound, 0,
       "4194305 offsets of no bits, and no region holds as many in bits"},
      {"dead states, the most a header holds", dead_bytes, kMaxCompactStates, 0,
       "2147483647 offsets of no bits"},
      {"same loops within the bound", with_last_offset(kBound), 1, kBound, ""},
      {"same loops past the bound", with_last_offset(kBound + 1), 1, kBound + 1,
       "4194305 elements of no bits"},
      {"same loops, the most the offsets hold", with_last_offset(0xFFFFFFFF), 1,
       0xFFFFFFFF, "4294967295 elements of no bits"},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.name);
    fst::FstHeader hdr;
    hdr.SetStart(0);
    hdr.SetNumStates(t.states);
    hdr.SetNumArcs(t.arcs);
    hdr.SetFlags(0);
    testing::internal::CaptureStderr();
    std::unique_ptr<Store> read(ReadStore(t.bytes, hdr));
    const std::string records = testing::internal::GetCapturedStderr();
    if (t.record.empty()) {
      ASSERT_NE(nullptr, read) << records;
      EXPECT_EQ(t.states, read->NumStates());
      EXPECT_EQ(t.arcs, read->NumArcs());
      continue;
    }
    EXPECT_EQ(nullptr, read);
    EXPECT_NE(std::string::npos, records.find(t.record)) << records;
    // Refused before the elements are looked at.
    EXPECT_EQ(std::string::npos, records.find("Corrupt")) << records;
  }
}

// Counts that no region with bits bears come out of one budget for all the
// stores read while it is open (the FSTs of one file): offsets of empty
// states and loops alike, however the file's values are split among its
// FSTs. A store read without a budget open has one of its own.
TEST(ShrunkArrayFstDataTest, CountsThatNothingBearsShareTheBudgetOfTheirFile) {
  constexpr uint64 kBudget = UnbackedValueBudget::kPerFile;
  StdVectorFst dead;
  dead.AddState();
  dead.SetStart(0);
  const std::string dead_bytes = Written(Store(dead, Compactor{}), false);
  StdVectorFst loop;
  loop.SetStart(loop.AddState());
  for (int i = 0; i < 3; ++i) loop.AddArc(0, StdArc(7, 7, 0, 0));
  const std::string loop_bytes = Written(Store(loop, Compactor{}), false);
  const std::vector<size_t> starts = RegionStarts(loop_bytes);
  // One state with `loops` copies of its loop.
  auto loops = [&](uint32 count) {
    ShrunkArray offsets;
    const uint32 values[] = {0, count};
    BuildShrunkArrayRegion(&offsets, values, 2);
    std::ostringstream strm;
    EXPECT_TRUE(
        WriteShrunkArrayRegion(offsets, strm, fst::FstWriteOptions("test")));
    return strm.str() + loop_bytes.substr(starts[1]);
  };
  // Reads a store of `states` states and `arcs` arcs from `bytes`; the ERROR
  // records go to *log.
  auto read = [](const std::string& bytes, uint64 states, uint64 arcs,
                 std::string* log = nullptr) {
    fst::FstHeader hdr;
    hdr.SetStart(states > 0 ? 0 : fst::kNoStateId);
    hdr.SetNumStates(states);
    hdr.SetNumArcs(arcs);
    hdr.SetFlags(0);
    testing::internal::CaptureStderr();
    std::unique_ptr<Store> store(ReadStore(bytes, hdr));
    const std::string records = testing::internal::GetCapturedStderr();
    if (log != nullptr) *log = records;
    return store != nullptr;
  };

  // Without a budget, each read is a file of its own.
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(read(loops(kBudget), 1, kBudget));
    EXPECT_TRUE(read(dead_bytes, kBudget - 1, 0));
  }

  UnbackedValueBudget budget;
  {
    UnbackedValueBudget::Scope scope(&budget);
    EXPECT_TRUE(read(loops(kBudget / 2), 1, kBudget / 2));
    EXPECT_EQ(kBudget / 2, budget.taken());
    // The offsets of 2^21 - 1 empty states: 2^21 values.
    EXPECT_TRUE(read(dead_bytes, kBudget / 2 - 1, 0));
    EXPECT_EQ(kBudget, budget.taken());
    // One loop, borne by the offsets, which take bits: nothing taken.
    EXPECT_TRUE(read(loops(1), 1, 1));
    std::string log;
    EXPECT_FALSE(read(loops(1000), 1, 1000, &log));
    EXPECT_NE(std::string::npos,
              log.find("1000 elements of no bits, and no region holds as "
                       "many in bits: past the budget of 4194304 values that "
                       "no bytes back in one file (4194304 taken already, 0 "
                       "left)"))
        << log;
    EXPECT_EQ(1000u, budget.refused());
    // Even the one offset of a store without states.
    EXPECT_FALSE(read(dead_bytes, 0, 0, &log));
    EXPECT_NE(std::string::npos, log.find(": 1 offsets of no bits")) << log;
    {
      // A budget opened inside serves until its scope ends.
      UnbackedValueBudget inner;
      UnbackedValueBudget::Scope inner_scope(&inner);
      EXPECT_TRUE(read(loops(kBudget), 1, kBudget));
      EXPECT_EQ(kBudget, inner.taken());
    }
    EXPECT_FALSE(read(loops(1000), 1, 1000));
    // Values given back (a file's FST read again) serve again.
    budget.GiveBack(kBudget / 2);
    EXPECT_TRUE(read(loops(kBudget / 2), 1, kBudget / 2));
    EXPECT_FALSE(read(loops(1000), 1, 1000));
  }
  // The scope ended: reads have budgets of their own again.
  EXPECT_TRUE(read(loops(kBudget), 1, kBudget));
  EXPECT_EQ(kBudget, budget.taken());
}

TEST(ShrunkArrayFstDataTest, RegionLengthsCountWholeWords) {
  const StdVectorFst fst = testing_util::MakeFixture([](int i) { return i; });
  const Store store(fst, Compactor{});
  const std::string bytes = Written(store, false);
  const std::vector<size_t> starts = RegionStarts(bytes);
  // Three bytes more in the ilabels region, its length saying so.
  std::string longer = bytes;
  const size_t words_end = starts[1] + 24 + Word(bytes, starts[1]);
  longer.insert(words_end, "abc");
  const uint64 length = Word(bytes, starts[1]) + 3;
  longer.replace(starts[1], 8, reinterpret_cast<const char*>(&length), 8);
  std::istringstream strm(longer);
  std::unique_ptr<Store> read(Store::Read(strm, fst::FstReadOptions("test"),
                                          HeaderOf(store, false), Compactor()));
  ASSERT_NE(nullptr, read);
  ExpectSameStore(store, *read);
  // All the bytes were read: the stream stands at its end.
  EXPECT_EQ(static_cast<std::streamoff>(longer.size()), strm.tellg());
}

TEST(ShrunkArrayFstDataTest, UnseekableStreamsAreBoundedByWhatWasRead) {
  const StdVectorFst fst = testing_util::MakeFixture([](int i) { return i; });
  const Store store(fst, Compactor{});
  // A stream buffer that cannot seek or tell.
  class Unseekable : public std::stringbuf {
   public:
    explicit Unseekable(const std::string& s) : std::stringbuf(s) {}

   protected:
    pos_type seekoff(off_type, std::ios_base::seekdir,
                     std::ios_base::openmode) override {
      return pos_type(off_type(-1));
    }
    pos_type seekpos(pos_type, std::ios_base::openmode) override {
      return pos_type(off_type(-1));
    }
  };
  Unseekable good(Written(store, false));
  std::istream strm(&good);
  std::unique_ptr<Store> read(Store::Read(strm, fst::FstReadOptions("test"),
                                          HeaderOf(store, false), Compactor()));
  ASSERT_NE(nullptr, read);
  ExpectSameStore(store, *read);

  fst::FstHeader hdr = HeaderOf(store, false);
  hdr.SetNumStates(100000);
  Unseekable bad(Written(store, false));
  std::istream bad_strm(&bad);
  testing::internal::CaptureStderr();
  read.reset(
      Store::Read(bad_strm, fst::FstReadOptions("test"), hdr, Compactor()));
  const std::string records = testing::internal::GetCapturedStderr();
  EXPECT_EQ(nullptr, read);
  EXPECT_NE(std::string::npos, records.find("Failed to read states"))
      << records;
}

}  // namespace
}  // namespace nlp_fst
