#include "zovoru/portable/fst/fst_properties.h"

#include <fst/const-fst.h>
#include <fst/test-properties.h>
#include <fst/vector-fst.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "zovoru/portable/compat/base/load_memory_meter.h"
#include "zovoru/portable/compat/base/load_memory_meter_testutil.h"
#include "zovoru/portable/fst/compact_fst_test_util.h"

namespace nlp_fst {
namespace {

using fst::StdArc;
using fst::StdVectorFst;
using Weight = StdArc::Weight;

// Masks that ask for the search alone, the scan alone, both, the cycle
// weights alone (which run both in OpenFst) and nothing but stored bits.
const uint64 kMasks[] = {
    fst::kFstProperties,
    fst::kCyclic | fst::kAcyclic,
    fst::kAccessible,
    fst::kNotCoAccessible,
    fst::kInitialCyclic,
    fst::kWeightedCycles,
    fst::kUnweightedCycles | fst::kILabelSorted,
    fst::kAcceptor,
    fst::kIDeterministic | fst::kCoAccessible,
    fst::kODeterministic | fst::kTopSorted | fst::kString,
    fst::kExpanded | fst::kMutable,
    0,
};

// A random machine of up to 12 states: arcs to any state, weights and
// final weights among zero, one and others, so that cycles, unreachable
// states, dead ends and weighted or unweighted components all turn up.
StdVectorFst RandomFst(std::mt19937* random) {
  const auto below = [random](int n) {
    return std::uniform_int_distribution<int>(0, n - 1)(*random);
  };
  const Weight weights[] = {Weight::One(), Weight::Zero(), Weight(0.5),
                            Weight(-1.25)};
  StdVectorFst fst;
  const int num_states = 1 + below(12);
  for (int s = 0; s < num_states; ++s) fst.AddState();
  fst.SetStart(below(num_states));
  for (int s = 0; s < num_states; ++s) {
    if (below(3) == 0) fst.SetFinal(s, weights[below(3)]);
    for (int arcs = below(4); arcs > 0; --arcs) {
      fst.AddArc(
          s, StdArc(below(3), below(3), weights[below(4)], below(num_states)));
    }
  }
  return fst;
}

void ExpectSameAsOpenFst(const fst::Fst<StdArc>& fst) {
  for (const uint64 mask : kMasks) {
    SCOPED_TRACE(mask);
    uint64 want_known = 0;
    const uint64 want =
        fst::internal::ComputeProperties(fst, mask, &want_known);
    uint64 known = 0;
    std::string stray = "not cleared";
    EXPECT_EQ(ComputeFstProperties(fst, mask, &known, &stray), want);
    EXPECT_EQ(known, want_known);
    EXPECT_EQ(stray, "");
  }
}

TEST(ComputeFstPropertiesTest, GivesWhatOpenFstGives) {
  std::mt19937 random(20261229);
  for (int i = 0; i < 3000; ++i) {
    SCOPED_TRACE(i);
    const StdVectorFst fst = RandomFst(&random);
    ExpectSameAsOpenFst(fst);
    ExpectSameAsOpenFst(fst::StdConstFst(fst));
    if (HasFailure()) break;
  }
}

// Searches deeper than one block of the search's path, and paths that grow
// and shrink across a block's end: a long chain closed into one cycle
// (weighted only on its closing arc), and a comb of short branches off it.
TEST(ComputeFstPropertiesTest, DeepSearchesGiveWhatOpenFstGives) {
  for (const int length : {255, 256, 257, 5000}) {
    SCOPED_TRACE(length);
    StdVectorFst chain;
    for (int s = 0; s < length; ++s) chain.AddState();
    chain.SetStart(0);
    for (int s = 0; s + 1 < length; ++s) {
      chain.AddArc(s, StdArc(1, 1, Weight::One(), s + 1));
    }
    chain.SetFinal(length - 1, Weight::One());
    ExpectSameAsOpenFst(chain);
    StdVectorFst cycle = chain;
    cycle.AddArc(length - 1, StdArc(2, 2, Weight(1.5), 0));
    ExpectSameAsOpenFst(cycle);
    StdVectorFst comb = chain;
    for (int s = 0; s < length; ++s) {
      const int tooth = comb.AddState();
      comb.AddArc(s, StdArc(3, 3, Weight::One(), tooth));
      if (s % 3 == 0) comb.AddArc(tooth, StdArc(4, 4, Weight(2), s));
    }
    ExpectSameAsOpenFst(comb);
  }
}

TEST(ComputeFstPropertiesTest, StatesOutsideTheFstLeaveTheSearchUnknown) {
  StdVectorFst fst = testing_util::MakeFixture([](int i) { return i; });
  const uint64 scanned = fst::internal::ComputeProperties(
      fst, fst::kFstProperties & ~kDepthFirstSearchProperties, nullptr);
  std::string stray;
  uint64 known = 0;

  // Without a start: nothing is searched, and nothing is said to be wrong.
  StdVectorFst startless = fst;
  startless.SetStart(fst::kNoStateId);
  EXPECT_EQ(
      ComputeFstProperties(startless, fst::kFstProperties, &known, &stray),
      scanned);
  EXPECT_EQ(known & kDepthFirstSearchProperties, 0u);
  EXPECT_EQ(stray, "");

  StdVectorFst far_arc = fst;
  far_arc.AddArc(3, StdArc(1, 1, Weight::One(), 7));
  EXPECT_EQ(ComputeFstProperties(far_arc, fst::kFstProperties, &known, &stray) &
                kDepthFirstSearchProperties,
            0u);
  EXPECT_EQ(known & kDepthFirstSearchProperties, 0u);
  EXPECT_EQ(stray,
            "an arc of state 3 leads to state 7, not one of the 5 states");

  StdVectorFst far_start = fst;
  far_start.SetStart(5);
  ComputeFstProperties(far_start, fst::kCyclic, &known, &stray);
  EXPECT_EQ(known & kDepthFirstSearchProperties, 0u);
  EXPECT_EQ(stray, "start state 5 is not one of the 5 states");
  // Without a place to say it.
  EXPECT_EQ(ComputeFstProperties(far_arc, fst::kAcyclic, nullptr) &
                kDepthFirstSearchProperties,
            0u);
}

// A computation refused at any of its allocations (the search's tables,
// its path, a compact type's expanded states) frees all that it took: the
// count of a scope around it comes back to where it began.
TEST(ComputeFstPropertiesTest, RefusedAtAnyAllocationFreesWhatItTook) {
  StdVectorFst fst;
  const int length = 700;  // a path of more than two blocks
  for (int s = 0; s < length; ++s) fst.AddState();
  fst.SetStart(0);
  for (int s = 0; s + 1 < length; ++s) {
    fst.AddArc(s, StdArc(1 + s % 5, 2, Weight(0.5), s + 1));
  }
  fst.AddArc(length - 1, StdArc(1, 1, Weight::One(), length / 2));
  fst.SetFinal(length - 1, Weight::One());
  const fst::StdConstFst constant(fst);
  const fst::Fst<StdArc>* const fsts[] = {&fst, &constant};
  for (const fst::Fst<StdArc>* machine : fsts) {
    SCOPED_TRACE(machine->Type());
    const uint64 want = fst::internal::ComputeProperties(
        *machine, fst::kFstProperties, nullptr);
    const int refused =
        zovoru::load_testing::SweepLoadBounds([&](int64_t bound) {
          std::string refusal;
          uint64 properties = 0;
          const bool within = zovoru::RunWithinLoadBound(
              zovoru::LoadBound::Fixed("the computation", bound),
              [&] {
                properties = ComputeFstProperties(*machine, fst::kFstProperties,
                                                  nullptr);
              },
              &refusal);
          std::string().swap(refusal);
          if (within) {
            EXPECT_EQ(properties, want);
          }
          return within;
        });
    EXPECT_GT(refused, 10);
  }
}

}  // namespace
}  // namespace nlp_fst
