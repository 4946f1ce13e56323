// Imposes a given prosody on the units of an utterance: writes target
// durations and F0 points into the feature set "uf" of every target
// item, taken either from the unit path that unit selection chose ("path_0"
// of each unit) or from a reference utterance and its F0 track. For the copy
// from the path it also writes "morph" ("f0", "duration"): which prosody the
// HMM synthesizer must impose.
//
// A missing value makes the operation fail at that item (logged); items
// before it keep what was written.
#ifndef ZOVORU_KELVO_ENGINE_LING_ARCH_PROSODY_TRANSPLANTER_H_
#define ZOVORU_KELVO_ENGINE_LING_ARCH_PROSODY_TRANSPLANTER_H_

#include <string>

#include "zovoru/kelvo/engine/ling_arch/linguistic_utterance.h"
#include "zovoru/kelvo/engine/ling_arch/track.h"

namespace zovoru {
namespace kelvo {

class ProsodyTransplanter {
 public:
  // From "path_0" when the first unit has one (phone or diphone voice);
  // otherwise, for a diphone voice, the per-unit prosody already in "uf".
  bool TransplantPhones(LinguisticUtterance* utterance, bool phones_voice,
                        const std::string& copycat_type);
  // From the reference utterance's phoneme times and the F0 track, for unit
  // type "diphone" or "phone"; any other type writes nothing.
  bool TransplantDiphones(LinguisticUtterance* target, const Track& f0_track,
                          const LinguisticUtterance& reference,
                          const std::string& unit_type);

  bool CopyPhonePathProsody(LinguisticUtterance* utterance,
                            const std::string& copycat_type);
  bool CopyDiphonePathProsody(LinguisticUtterance* utterance,
                              const std::string& copycat_type);
  bool ConvertUnitTargets(LinguisticUtterance* utterance);
  // "all": both flags; "dur": duration; "f0": F0; anything else: neither.
  bool SetMorphFlags(LinguisticUtterance* utterance, const std::string& type);

 private:
  bool CopyPathProsody(LinguisticUtterance* utterance, bool phones,
                       const std::string& copycat_type);
};

}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_ENGINE_LING_ARCH_PROSODY_TRANSPLANTER_H_
