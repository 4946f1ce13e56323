// What the grammar fuzz targets do with the FSTs they read: everything the
// engine does with a grammar after loading it, so that damage the readers
// let through shows up as a crash, a hang or a huge allocation.
#ifndef ZOVORU_TTS_ENGINE_NLP_GRM_GRM_FUZZ_OPS_H_
#define ZOVORU_TTS_ENGINE_NLP_GRM_GRM_FUZZ_OPS_H_

#include <cstdint>
#include <memory>
#include <string>

#include "base/logging.h"
#include "zovoru/portable/fst/unbacked_value_budget.h"
#include "zovoru/portable/grm/grm_utils.h"
#include "zovoru/tts/engine/file/memory_file_resource_impl.h"
#include "zovoru/tts/engine/file/simple_file_resource.h"
#include "zovoru/tts/engine/nlp/fst/text_work_budget.h"
// OpenFst after the engine's logging.
#include <fst/arcsort.h>
#include <fst/compose.h>
#include <fst/connect.h>
#include <fst/fst.h>
#include <fst/properties.h>
#include <fst/string.h>
#include <fst/vector-fst.h>

namespace zovoru {
namespace tts {
namespace grm_fuzzing {

// The values that no bytes back (counts of compact stores' regions of no
// bits) that one input may claim, and the work that the rewrites of one
// input may do: far less than the engine lets one file claim and one piece
// of text cost, so that each input takes milliseconds under the sanitizers
// and a run meets hundreds a second. The code that bounds them is the
// engine's; only the limits are smaller.
constexpr uint64 kUnbackedValues = uint64{1} << 14;
constexpr int64_t kTextWork = int64_t{1} << 12;

// The budget of work of one input's rewrites, current while it lives.
class FuzzTextWork {
 public:
  FuzzTextWork() : budget_(kTextWork), scope_(&budget_) {}

 private:
  TextWorkBudget budget_;
  TextWorkScope scope_;
};

// The bytes as a file resource (the readers take resources), read from
// the input's memory, which outlives the resource.
inline std::unique_ptr<FileResource> ResourceWith(const uint8_t* data,
                                                  size_t size) {
  static const char kEmpty = 0;
  return std::unique_ptr<FileResource>(
      new MemoryFileResourceImpl<SimpleFileResource>(
          size > 0 ? reinterpret_cast<const char*>(data) : &kEmpty,
          static_cast<int64>(size)));
}

// Visits every state and arc, computes the properties, composes a short
// byte string with the FST, and for look-ahead grammars relabels, expands
// and composes through the look-ahead matchers. Returns the number of arcs.
inline size_t Exercise(const fst::Fst<fst::StdArc>& grammar) {
  using fst::StdArc;
  size_t arcs = 0;
  for (fst::StateIterator<fst::Fst<StdArc>> siter(grammar); !siter.Done();
       siter.Next()) {
    grammar.Final(siter.Value());
    for (fst::ArcIterator<fst::Fst<StdArc>> aiter(grammar, siter.Value());
         !aiter.Done(); aiter.Next()) {
      arcs += aiter.Value().nextstate >= 0;
    }
  }
  // OpenFst cannot compute the search properties without a start state
  // (the engine never asks for them on a grammar); a rule used in place
  // leaves them unknown then.
  if (grammar.Start() != fst::kNoStateId ||
      grammar.Type() == "in_place_const") {
    grammar.Properties(fst::kFstProperties, true);
  }
  std::unique_ptr<fst::Fst<StdArc>> copy(grammar.Copy(/*safe=*/true));

  fst::StdVectorFst input;
  const fst::StringCompiler<StdArc> compiler(fst::TokenType::BYTE);
  compiler("ab", &input);
  fst::StdVectorFst sorted(grammar);
  fst::ArcSort(&sorted, fst::ILabelCompare<StdArc>());
  fst::StdVectorFst output;
  fst::Compose(input, sorted, &output);

  std::unique_ptr<fst::Fst<StdArc>> expanded(
      nlp_fst::grm_utils::ExpandLookAheadFst(grammar));
  fst::StdVectorFst relabeled = input;
  if (nlp_fst::grm_utils::RelabelForLookAhead(grammar, &relabeled)) {
    const bool input_side =
        grammar.Type().find("_ilabel_lookahead") != std::string::npos;
    fst::StdVectorFst composed;
    if (input_side) {
      fst::Compose(relabeled, grammar, &composed);
    } else {
      fst::Compose(grammar, relabeled, &composed);
    }
    fst::Connect(&composed);
    if (expanded != nullptr) {
      if (input_side) {
        fst::Compose(relabeled, *expanded, &composed);
      } else {
        fst::Compose(*expanded, relabeled, &composed);
      }
    }
  }
  return arcs;
}

}  // namespace grm_fuzzing
}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_NLP_GRM_GRM_FUZZ_OPS_H_
