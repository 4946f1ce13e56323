#include "zovoru/tts/engine/nlp/fst/compact_fst.h"

#include <fst/const-fst.h>
#include <fst/equal.h>
#include <fst/vector-fst.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "zovoru/portable/compat/base/load_memory_meter.h"
#include "zovoru/portable/compat/base/load_memory_meter_testutil.h"
#include "zovoru/portable/fst/compact_fst_test_util.h"
#include "zovoru/tts/engine/file/simple_file_resource.h"

namespace zovoru {
namespace tts {
namespace {

using fst::StdArc;
using fst::StdVectorFst;
using nlp_fst::CompactLowOrder1124Fst;
using nlp_fst::CompactLowOrder1124ShrunkArrayFst;
using nlp_fst::testing_util::ExpectSameFst;
using nlp_fst::testing_util::MakeFixture;
using nlp_fst::testing_util::WriteToString;

// Writes `bytes` to a file after `prefix` and opens it as a resource
// positioned at the FST.
std::unique_ptr<FileResource> ResourceWith(const std::string& name,
                                           const std::string& bytes,
                                           const std::string& prefix = "") {
  const std::string path = ::testing::TempDir() + "/" + name;
  {
    std::ofstream out(path, std::ios::binary);
    out << prefix << bytes;
  }
  std::unique_ptr<FileResource> resource(SimpleFileResource::Create(path, 0));
  EXPECT_NE(nullptr, resource);
  EXPECT_TRUE(resource->Seek(0, prefix.size()));
  return resource;
}

TEST(CompactFstTest, TypeNames) {
  EXPECT_EQ("compact_low_order_1124", CompactLowOrder1124Fst().Type());
  EXPECT_EQ("compact_low_order_1124_shrunk_array",
            CompactLowOrder1124ShrunkArrayFst().Type());
}

TEST(CompactFstTest, EveryRegisteredTypeLoadsFromAResource) {
  const StdVectorFst vector = MakeFixture([](int i) { return 50 * i; });
  const CompactLowOrder1124Fst plain(vector);
  const CompactLowOrder1124ShrunkArrayFst shrunk(vector);
  ExpectSameFst(vector, plain);
  ExpectSameFst(vector, shrunk);

  const fst::StdConstFst constant(vector);
  const fst::Fst<StdArc>* const fsts[] = {&plain, &shrunk, &vector, &constant};
  for (const fst::Fst<StdArc>* fst : fsts) {
    for (const bool align : {false, true}) {
      SCOPED_TRACE(fst->Type() + (align ? " aligned" : ""));
      // After other bytes in the file, as inside an archive.
      std::unique_ptr<FileResource> resource = ResourceWith(
          fst->Type() + ".fst", WriteToString(*fst, align), "0123456789abcdef");
      std::unique_ptr<fst::Fst<StdArc>> read(
          ReadFstFromFileResource(resource.get()));
      ASSERT_NE(nullptr, read);
      EXPECT_EQ(fst->Type(), read->Type());
      ExpectSameFst(vector, *read);
    }
  }
  // The compact types through their own iterators, after the generic read.
  std::unique_ptr<FileResource> resource =
      ResourceWith("shrunk.fst", WriteToString(shrunk, false));
  std::unique_ptr<fst::Fst<StdArc>> read(
      ReadFstFromFileResource(resource.get()));
  ASSERT_NE(nullptr, read);
  ExpectSameFst(vector,
                static_cast<const CompactLowOrder1124ShrunkArrayFst&>(*read));
}

// A read from a resource refused at any of its allocations frees all that
// it took: the count of a scope around it comes back to where it began.
// That covers a compact type's regions (OpenFst makes a region's block and
// then the object that owns it), a vector type's states, and the check of
// the stored properties after the read, whose search holds tables and arc
// iterators for each state (a ring of 600 states here).
TEST(CompactFstTest, AReadRefusedAtAnyAllocationFreesWhatItTook) {
  StdVectorFst vector = MakeFixture([](int i) { return 50 * i; });
  const int ring = vector.NumStates();
  for (int i = 0; i < 600; ++i) {
    const int s = vector.AddState();
    vector.AddArc(s - 1, StdArc(1 + i % 7, 2, 0.5, s));
  }
  vector.AddArc(vector.NumStates() - 1, StdArc(3, 3, 1, ring));
  vector.SetFinal(ring + 300, 0);
  const CompactLowOrder1124Fst plain(vector);
  const CompactLowOrder1124ShrunkArrayFst shrunk(vector);
  const fst::StdConstFst constant(vector);
  const fst::Fst<StdArc>* const fsts[] = {&plain, &shrunk, &vector, &constant};
  for (const fst::Fst<StdArc>* fst : fsts) {
    SCOPED_TRACE(fst->Type());
    std::unique_ptr<FileResource> resource =
        ResourceWith(fst->Type() + "_refused.fst", WriteToString(*fst, false));
    const int refused = load_testing::SweepLoadBounds([&](int64_t bound) {
      EXPECT_TRUE(resource->Seek(0, 0));
      std::unique_ptr<fst::Fst<StdArc>> read;
      std::string refusal;
      ::testing::internal::CaptureStderr();
      const bool within = RunWithinLoadBound(
          LoadBound::Fixed("the read", bound),
          [&] { read.reset(ReadFstFromFileResource(resource.get())); },
          &refusal);
      ::testing::internal::GetCapturedStderr();
      std::string().swap(refusal);
      if (within) {
        EXPECT_NE(nullptr, read);
        if (read != nullptr) ExpectSameFst(vector, *read);
      }
      return within;
    });
    EXPECT_GT(refused, 100);
  }
}

TEST(CompactFstTest, FailuresNameThePath) {
  const StdVectorFst vector = MakeFixture([](int i) { return i; });
  // An FST over another arc type, of a type not registered for it.
  fst::VectorFst<fst::LogArc> log_fst;
  log_fst.AddState();
  log_fst.SetStart(0);
  std::string unknown_type =
      WriteToString(CompactLowOrder1124Fst(vector), false);
  // "compact_low_order_1124" -> "compact_low_order_1125"
  unknown_type[4 + 4 + 21] = '5';
  std::string long_name = WriteToString(vector, false);
  long_name[4 + 3] = '\x7f';  // a type name of about 2^31 bytes
  std::string shrunk =
      WriteToString(CompactLowOrder1124ShrunkArrayFst(vector), false);
  shrunk.resize(shrunk.size() - 5);

  std::ostringstream log_bytes;
  log_fst.Write(log_bytes, fst::FstWriteOptions("log"));
  const struct {
    const char* name;
    std::string bytes;
    const char* record;
  } cases[] = {
      {"unknown.fst", unknown_type,
       "FST type \"compact_low_order_1125\" is not one a grammar holds"},
      {"log.fst", log_bytes.str(), "arc type \"log\" is not the standard arc"},
      {"long_name.fst", long_name,
       "Bad FST: FST type length 2130706438 does not fit"},
      {"short.fst", shrunk, "Read: Failed to read next states"},
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(t.name);
    std::unique_ptr<FileResource> resource = ResourceWith(t.name, t.bytes);
    testing::internal::CaptureStderr();
    std::unique_ptr<fst::Fst<StdArc>> read(
        ReadFstFromFileResource(resource.get()));
    const std::string records = testing::internal::GetCapturedStderr();
    EXPECT_EQ(nullptr, read);
    const std::string last =
        "Failed to load FST from \"" + resource->path() + "\"";
    EXPECT_NE(std::string::npos, records.find(last)) << records;
    if (t.record != nullptr) {
      EXPECT_NE(std::string::npos, records.find(t.record)) << records;
    }
  }
}

TEST(CompactFstTest, FinalStatesAndEmptyStates) {
  StdVectorFst vector;
  vector.AddState();
  vector.AddState();
  vector.SetStart(0);
  vector.SetFinal(0, 0.5);
  vector.AddArc(0, StdArc(1, 2, 0.7f, 1));
  vector.AddArc(0, StdArc(254, 0, 70000, 1));
  const CompactLowOrder1124ShrunkArrayFst fst(vector);
  EXPECT_EQ(2u, fst.NumArcs(0));
  EXPECT_EQ(0.5f, fst.Final(0).Value());
  EXPECT_EQ(StdArc::Weight::Zero(), fst.Final(1));
  EXPECT_EQ(0u, fst.NumArcs(1));
  fst::ArcIterator<CompactLowOrder1124ShrunkArrayFst> aiter(fst, 0);
  EXPECT_EQ(0.69970703125f, aiter.Value().weight.Value());
  aiter.Next();
  EXPECT_EQ(254, aiter.Value().ilabel);
  EXPECT_EQ(StdArc::Weight::Zero(), aiter.Value().weight);
}

TEST(CompactFstTest, ArraysOfOneRepeatedValueReadBack) {
  // Arrays whose values are all alike are stored in no bits at all; the
  // store reads back what it wrote of them.
  StdVectorFst all_final;
  for (int s = 0; s < 10000; ++s) all_final.SetFinal(all_final.AddState(), 0);
  all_final.SetStart(0);
  StdVectorFst self_loops;
  self_loops.SetStart(self_loops.AddState());
  for (int i = 0; i < 100000; ++i) self_loops.AddArc(0, StdArc(7, 7, 0, 0));
  StdVectorFst dead_states;
  for (int s = 0; s < 10000; ++s) dead_states.AddState();
  dead_states.SetStart(0);
  const StdVectorFst* const cases[] = {&all_final, &self_loops, &dead_states};
  for (const StdVectorFst* vector : cases) {
    SCOPED_TRACE(std::to_string(vector->NumStates()) + " states");
    const CompactLowOrder1124ShrunkArrayFst shrunk(*vector);
    for (const bool align : {false, true}) {
      std::unique_ptr<FileResource> resource =
          ResourceWith("repeated.fst", WriteToString(shrunk, align));
      std::unique_ptr<fst::Fst<StdArc>> read(
          ReadFstFromFileResource(resource.get()));
      ASSERT_NE(nullptr, read);
      ExpectSameFst(*vector, *read);
    }
  }
}

// An unweighted FST stores all its weights as 0, in no bits; so do the next
// states of self-loops, and every field of arcs that are all alike. Such
// FSTs read back at every size, past 2^20 values of one repeated value.
TEST(CompactFstTest, LargeFstsWithFieldsOfOneValueReadBack) {
  constexpr int kArcs = (1 << 20) + 1000;
  // An unweighted transducer: a chain whose states are all final.
  StdVectorFst chain;
  chain.SetStart(chain.AddState());
  for (int i = 0; i < kArcs; ++i) {
    const int next = chain.AddState();
    chain.AddArc(i, StdArc(1 + i % 200, 1 + i % 100, 0, next));
    chain.SetFinal(i, 0);
  }
  chain.SetFinal(kArcs, 0);
  // An unweighted acceptor: one state that loops over 200 labels.
  StdVectorFst loops;
  loops.SetStart(loops.AddState());
  loops.SetFinal(0, 0);
  for (int i = 0; i < kArcs; ++i) {
    loops.AddArc(0, StdArc(1 + i % 200, 1 + i % 200, 0, 0));
  }
  // The same self-loop over and over: no field takes a bit.
  StdVectorFst same_loops;
  same_loops.SetStart(same_loops.AddState());
  for (int i = 0; i < kArcs; ++i) same_loops.AddArc(0, StdArc(7, 7, 0, 0));
  // States without arcs and not final: offsets of no bits.
  StdVectorFst dead_states;
  for (int s = 0; s < (1 << 20) + 1; ++s) dead_states.AddState();
  dead_states.SetStart(0);
  const struct {
    const char* name;
    const StdVectorFst* fst;
  } cases[] = {{"chain", &chain},
               {"loops", &loops},
               {"same loops", &same_loops},
               {"dead states", &dead_states}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const CompactLowOrder1124ShrunkArrayFst shrunk(*c.fst);
    std::unique_ptr<FileResource> resource =
        ResourceWith("large.fst", WriteToString(shrunk, true));
    std::unique_ptr<fst::Fst<StdArc>> read(
        ReadFstFromFileResource(resource.get()));
    ASSERT_NE(nullptr, read);
    EXPECT_EQ(read->Type(), shrunk.Type());
    EXPECT_TRUE(fst::Equal(*c.fst, *read));
  }
}

}  // namespace
}  // namespace tts
}  // namespace zovoru
