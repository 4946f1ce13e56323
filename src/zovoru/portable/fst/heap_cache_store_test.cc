#include "zovoru/portable/fst/heap_cache_store.h"

#include <fst/arcsort.h>
#include <fst/compose.h>
#include <fst/equal.h>
#include <fst/vector-fst.h>

#include <memory>

#include "gtest/gtest.h"

namespace nlp_fst {
namespace {

using fst::StdArc;
using fst::StdVectorFst;
using HeapComposeFst = fst::ComposeFst<StdArc, HeapCacheStore<StdArc>>;

// A transducer over labels 1..3 of `n` states in a ring, each arc weighted.
StdVectorFst Ring(int n, int shift) {
  StdVectorFst ring;
  for (int s = 0; s < n; ++s) ring.AddState();
  ring.SetStart(0);
  for (int s = 0; s < n; ++s) {
    for (int label = 1; label <= 3; ++label) {
      ring.AddArc(s, StdArc(label, 1 + (label + shift) % 3, 0.25 * label,
                            (s + label) % n));
    }
  }
  ring.SetFinal(n / 2, 0.5);
  return ring;
}

// A lazy machine that caches its states in the store gives what OpenFst's
// default store gives: with every state kept, with unused states collected
// as soon as the cache passes nothing, and through copies of the machine
// that keep or drop the cache.
TEST(HeapCacheStoreTest, ALazyMachineGivesWhatTheDefaultStoreGives) {
  const StdVectorFst left = Ring(40, 0);
  StdVectorFst right = Ring(25, 1);
  fst::ArcSort(&right, fst::ILabelCompare<StdArc>());
  const StdVectorFst expected(fst::ComposeFst<StdArc>(left, right));
  ASSERT_GT(expected.NumStates(), 100);
  for (const bool gc : {false, true}) {
    SCOPED_TRACE(gc ? "collected" : "kept");
    const fst::CacheOptions cache(gc, /*gc_limit=*/0);
    const HeapComposeFst composed(left, right, cache);
    EXPECT_TRUE(fst::Equal(expected, StdVectorFst(composed)));
    // Twice over a filled (or collected) cache.
    EXPECT_TRUE(fst::Equal(expected, StdVectorFst(composed)));
    for (const bool safe : {false, true}) {
      std::unique_ptr<HeapComposeFst> copy(composed.Copy(safe));
      EXPECT_TRUE(fst::Equal(expected, StdVectorFst(*copy)));
    }
  }
}

}  // namespace
}  // namespace nlp_fst
