// The phonotactic grammar: an unweighted acceptor over phoneme symbols that
// accepts the phoneme sequences of words a phonology allows (syllables of an
// optional legal onset, a vowel and an optional legal coda, with the rhyme
// restrictions and closed-syllable vowels, and, when the record asks for a
// single primary stress, at least one vowel that can carry it).
#ifndef ZOVORU_TTS_ENGINE_PHONOLOGY_BASE_PHONOTACTIC_GRAMMAR_H_
#define ZOVORU_TTS_ENGINE_PHONOLOGY_BASE_PHONOTACTIC_GRAMMAR_H_

#include <fst/fstlib.h>

#include <cstdint>
#include <string>

#include "zovoru/tts/engine/phonology/base/phonology.h"

namespace zovoru {
namespace tts {

// The work the build of one grammar may cost, in states and arcs made by
// its steps: the shipped English phonology takes under 1/100 of it.
constexpr int64_t kPhonotacticGrammarWork = int64_t{1} << 21;

// True when no cluster has more positions than the definitions'
// `max_onset_order` (onsets, native and foreign) or `max_coda_order`
// (codas); otherwise false with the first such cluster in `error` (when not
// null), e.g. "onset cluster 7 has 5 positions, more than the
// max_onset_order of 3".
bool CheckClusterOrders(const PhonologyDefinitions& definitions,
                        std::string* error);

// Fills `grammar` (expected empty) with the acceptor over the labels of
// `symbols`; names missing from the table get no arcs. The result has no
// epsilon arcs and its arcs are sorted by label. Returns false, with the
// reason in `error` (when not null) and `grammar` unchanged, when a cluster
// has more positions than the definitions' `max_onset_order` (onsets) or
// `max_coda_order` (codas), or when the build's steps would make more than
// kPhonotacticGrammarWork states and arcs. Inside a load scope the build is
// never refused halfway: when it has taken the load past its bound, its
// grammar is dropped and the load refused after it (LoadMemoryRefused).
bool BuildPhonotacticGrammar(const Phonology& phonology,
                             const fst::SymbolTable& symbols,
                             fst::StdVectorFst* grammar,
                             std::string* error = nullptr);

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_PHONOLOGY_BASE_PHONOTACTIC_GRAMMAR_H_
