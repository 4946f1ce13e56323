// The strings that a lattice accepts on one of its sides.
#ifndef ZOVORU_TTS_ENGINE_TEXTNORM_UTILS_FST_PATH_STRINGS_H_
#define ZOVORU_TTS_ENGINE_TEXTNORM_UTILS_FST_PATH_STRINGS_H_

#include <set>
#include <string>

#include "base/logging.h"
// OpenFst after the engine's logging.
#include <fst/arc.h>
#include <fst/fst.h>

namespace zovoru {
namespace tts {

// Replaces *strings by the distinct strings of every successful path of
// `lattice`, read on its input side (input_side) or its output side, one byte
// per label (the label's low 8 bits), epsilons left out, in ascending byte
// order. A lattice without a start state gives no string. A lattice with a
// cycle (after epsilons are removed) has endless paths: ERROR record, false,
// and no strings. The lattice is not changed.
bool GetFstPathStrings(const fst::Fst<fst::StdArc>& lattice, bool input_side,
                       std::set<std::string>* strings);

// Adds the strings of all successful paths of an epsilon-free, acyclic
// lattice to *strings (its output labels, one byte each), as many as the
// budget of the text's work holds (a step charged each).
void CollectPathStrings(const fst::Fst<fst::StdArc>& lattice,
                        std::set<std::string>* strings);

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_TEXTNORM_UTILS_FST_PATH_STRINGS_H_
