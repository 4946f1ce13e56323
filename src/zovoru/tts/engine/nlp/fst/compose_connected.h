// The composition of a text with a grammar rule, as the grammar roads make
// it (rewrites, verbalization, transliteration and tokenization): bounded
// in the work it does, and with only its connected states kept (those on a
// path from the start to a final state). Within its bounds it is exactly
// what OpenFst's Compose makes with the filter chosen (the delayed
// composition copied into a vector FST, then connected): the same states in
// the same order, the same arcs, final weights, symbol tables and
// properties, but with far less memory at the peak. The delayed composition
// is expanded state by state, in the order of the copy, into compact
// arrays (an arc takes its 16 bytes, a state 8) instead of a vector FST of
// every state, dead ends included; the composition's table of states keeps
// each state's tuple in a deque found through an open-addressed index
// rather than in a hash node of its own; the composition's own tables are
// freed before the connected states are built, and only they are.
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

#include <cstdint>
#include <string>

namespace zovoru {
namespace tts {

// The most work that the composition of one text with one rule may make,
// counted in the states and in the arcs that the composition expands (dead
// ends included): 2^20 of each. What the voice's own rules make for a piece
// of 512 bytes (the longest that a stage hands to a rule) through the
// tokenizer, as measured for these texts: numbers of 64 digits 312,460
// states and 371,731 arcs, telephone numbers about 271,000 states and
// 280,000 arcs, digits and money amounts about 240,000 and 210,000 states.
// Other texts may make more; the bound holds for all of them. The tables of
// a composition as large as the bound take under 50 MB. A rule whose
// composition with a text passes it (one state of millions of parallel
// loops, or a long chain that reads nothing, copied at every position of
// the text) fails that text. Each state and arc expanded, and each visited
// again to connect them, is charged to the budget of the text's work
// current on the thread as well (text_work_budget.h).
constexpr int64_t kTextWorkStates = int64_t{1} << 20;
constexpr int64_t kTextWorkArcs = int64_t{1} << 20;

// The composition filter: OpenFst's automatic choice (look-ahead where the
// FSTs offer it, else the sequence filter), or the alternative sequence
// filter with plain matchers.
enum class ComposeFilterChoice { kAuto, kAltSequence };

// The connected composition of a text (`text`, on the left) with a grammar
// rule, as the rule means it, into `output`, with at most `max_states` and
// `max_arcs` expanded. A rule of a compact look-ahead type stores the labels
// of its looked-ahead side renumbered: for an input-side rule the output
// labels of a copy of the text are renumbered first (unless
// `text_relabeled` says that the caller did so), and for an output-side
// rule the output labels of the composition are read back into the rule's
// labels, so that every rule type gives the relation it was built from.
// False, with `output` emptied and `*error` saying why, past a bound, once
// the budget of the text's work is spent (the caller writes the budget's
// one record: ReportTextWorkSpent), or when an output label of a
// look-ahead rule is none of its labels.
bool ComposeTextWithRule(const fst::Fst<fst::StdArc>& text,
                         const fst::Fst<fst::StdArc>& rule,
                         ComposeFilterChoice filter, bool text_relabeled,
                         fst::VectorFst<fst::StdArc>* output,
                         std::string* error,
                         int64_t max_states = kTextWorkStates,
                         int64_t max_arcs = kTextWorkArcs);

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_NLP_FST_COMPOSE_CONNECTED_H_
