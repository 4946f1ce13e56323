// The operations bounded by the budget of work of the piece of text they
// work for (text_work_budget.h): each counts and charges its work before it
// does it, and does nothing once the budget is spent.
#ifndef ZOVORU_TTS_ENGINE_NLP_FST_TEXT_WORK_WITHIN_H_
#define ZOVORU_TTS_ENGINE_NLP_FST_TEXT_WORK_WITHIN_H_

// clang-format off
#include "base/logging.h"  // before any OpenFst header
// clang-format on

#include <fst/fst.h>
#include <fst/mutable-fst.h>

#include <cstdint>
#include <string>

namespace zovoru {
namespace tts {

// OpenFst's RmEpsilon (connected, with `delta`) under the current budget:
// the epsilon closure of every state, and the arcs and final weights that
// removal copies from it, are counted first (and charged: states visited,
// arcs followed, arcs made), so that the removal, whose work is bounded by
// that count, runs only when the budget holds it. False, `fst` left as it
// was, when the budget is spent. A machine with a cycle of epsilon arcs of
// negative cost must be refused before (epsilon removal would not end).
bool RmEpsilonWithin(fst::MutableFst<fst::StdArc>* fst,
                     float delta = fst::kDelta);

// Whether an output of `output_bytes` bytes rewritten from `input_bytes`
// bytes is within the growth a rewrite may make (MaxTextOutputBytes), with
// the bytes it grew by charged to the current budget. False when it grew
// past the bound, or the charge spent the budget; `*error` then says so.
bool TextGrowthWithin(int64_t input_bytes, int64_t output_bytes,
                      std::string* error);

// The union of `fst` with `other` written twice in succession (the
// alternative that reduplication adds), made only when the budget holds the
// states and arcs that the copies and the union make, charged first. False,
// `fst` left as it was, when the budget is spent.
bool UnionWithTwiceWithin(fst::MutableFst<fst::StdArc>* fst,
                          const fst::Fst<fst::StdArc>& other);

// A copy of `fst` into `copy`, charged first with its states and arcs.
// False, `copy` left as it was, when the budget is spent.
bool CopyWithin(const fst::Fst<fst::StdArc>& fst,
                fst::MutableFst<fst::StdArc>* copy);

// For the record of a spent budget when no piece was named: the bytes that
// the first path of `text` reads (its first arc out of each state, labels
// of one byte), as many as a record shows and a few more.
std::string TextWorkFstExcerpt(const fst::Fst<fst::StdArc>& text);

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_NLP_FST_TEXT_WORK_WITHIN_H_
