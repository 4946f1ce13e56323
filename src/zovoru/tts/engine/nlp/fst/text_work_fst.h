// The operations on the machine built for one piece of text that charge
// the piece's budget of work (text_work_budget.h), and the records of a
// spent budget that name the text's first bytes.
#ifndef ZOVORU_TTS_ENGINE_NLP_FST_TEXT_WORK_FST_H_
#define ZOVORU_TTS_ENGINE_NLP_FST_TEXT_WORK_FST_H_

// clang-format off
#include "base/logging.h"  // before any OpenFst header
// clang-format on

#include <fst/fst.h>
#include <fst/mutable-fst.h>

#include <cstdint>
#include <string>

namespace zovoru {
namespace tts {

// The bytes that the first path of `text` reads (its first arc out of each
// state, labels of one byte), as many as a record shows and a few more:
// the text for a record when no piece was given to the budget.
std::string TextWorkFstExcerpt(const fst::Fst<fst::StdArc>& text);

// Whether the budget current on this thread is spent. When it is, its one
// record is written (unless it was already), naming `what` ("Rewrite with
// rule NAME") and the first bytes of the piece, else of `text`: a step that
// fails for this reason writes no record of its own.
bool ReportIfTextWorkSpent(const std::string& what, const std::string& text);
bool ReportIfTextWorkSpent(const std::string& what,
                           const fst::Fst<fst::StdArc>& text);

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

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_NLP_FST_TEXT_WORK_FST_H_
