// The composition of two FSTs over the standard arc with only its connected
// states kept (those on a path from the start to a final state): exactly
// what OpenFst's Compose with its default options makes (the delayed
// composition copied into a vector FST, then connected), the same states in
// the same order, the same arcs, final weights, symbol tables and
// properties, but with far less memory at the peak. The delayed composition
// is expanded state by state, in the order of the copy, into compact
// arrays (an arc takes its 16 bytes, a state 8) instead of a vector FST of
// every state, dead ends included; the composition's table of states
// keeps each state's tuple in a deque found through an open-addressed
// index rather than in a hash node of its own; the composition's own
// tables are freed before the connected states are built, and only they
// are.
//
// A grammar rule composed with a text makes many states that lead nowhere
// (most of them, for a tokenizer): this is where text normalization needs
// the most memory.
#ifndef ZOVORU_TTS_ENGINE_NLP_FST_COMPOSE_CONNECTED_H_
#define ZOVORU_TTS_ENGINE_NLP_FST_COMPOSE_CONNECTED_H_

// clang-format off
#include "base/logging.h"  // before any OpenFst header
// clang-format on

#include <fst/fst.h>
#include <fst/vector-fst.h>

namespace zovoru {
namespace tts {

// Replaces `output` with the connected composition of `first` (on the left)
// and `second`.
void ComposeConnected(const fst::Fst<fst::StdArc>& first,
                      const fst::Fst<fst::StdArc>& second,
                      fst::VectorFst<fst::StdArc>* output);

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_NLP_FST_COMPOSE_CONNECTED_H_
