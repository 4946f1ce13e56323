// Declares (KEYWORD extern) or defines (KEYWORD empty) the explicit
// instantiations of one compact FST type over the standard arc: the store,
// the compactor, the implementation, the FST, its arc iterator and its
// sorted matcher. AC names the arc compactor (a type name without commas),
// STORE the store template in namespace nlp_fst; offsets are 32-bit and the
// cache is HeapCacheStore. Headers declare their types with `extern`, one
// source file defines them, so other files compile none of it again.
#ifndef ZOVORU_PORTABLE_FST_COMPACT_FST_INSTANCE_H_
#define ZOVORU_PORTABLE_FST_COMPACT_FST_INSTANCE_H_

// clang-format off
#include "base/logging.h"  // before any OpenFst header
// clang-format on

#include <fst/arc.h>
#include <fst/cache.h>
#include <fst/compact-fst.h>
#include <fst/matcher.h>

#include "zovoru/portable/fst/heap_cache_store.h"

#define NLP_FST_COMPACT_STORE_(AC, STORE) ::nlp_fst::STORE<AC::Element, uint32>
#define NLP_FST_COMPACT_COMPACTOR_(AC, STORE) \
  ::fst::CompactArcCompactor<AC, uint32, NLP_FST_COMPACT_STORE_(AC, STORE)>
#define NLP_FST_COMPACT_FST_(AC, STORE)                                   \
  ::fst::CompactFst<::fst::StdArc, NLP_FST_COMPACT_COMPACTOR_(AC, STORE), \
                    ::nlp_fst::HeapCacheStore<::fst::StdArc>>

#define NLP_FST_COMPACT_FST_INSTANCE(KEYWORD, AC, STORE)                      \
  KEYWORD template class NLP_FST_COMPACT_STORE_(AC, STORE);                   \
  KEYWORD template class NLP_FST_COMPACT_COMPACTOR_(AC, STORE);               \
  KEYWORD template class ::fst::internal::CompactFstImpl<                     \
      ::fst::StdArc, NLP_FST_COMPACT_COMPACTOR_(AC, STORE),                   \
      ::nlp_fst::HeapCacheStore<::fst::StdArc>>;                              \
  KEYWORD template class NLP_FST_COMPACT_FST_(AC, STORE);                     \
  KEYWORD template class ::fst::ArcIterator<NLP_FST_COMPACT_FST_(AC, STORE)>; \
  KEYWORD template class ::fst::SortedMatcher<NLP_FST_COMPACT_FST_(AC, STORE)>

#endif  // ZOVORU_PORTABLE_FST_COMPACT_FST_INSTANCE_H_
