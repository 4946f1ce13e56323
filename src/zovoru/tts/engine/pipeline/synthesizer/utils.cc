#include "zovoru/tts/engine/pipeline/synthesizer/utils.h"

#include <string>
#include <vector>

#include "base/logging.h"
#include "strings/split.h"
#include "zovoru/kelvo/engine/common/core/val.h"
#include "zovoru/kelvo/engine/ling_arch/linguistic_utterance_utils.h"

namespace zovoru {
namespace tts {

bool CopySpecificationTimingAndDiagnostics(
    const kelvo::LinguisticUtterance& source, bool copy_diagnostics,
    bool copy_timing, kelvo::UtteranceP* target) {
  if (!copy_diagnostics && !copy_timing) return true;
  const kelvo::LinguisticStream* stream = source.Specification();
  target->mutable_specifications()->Reserve(stream->size());
  int i = 0;
  for (const kelvo::LinguisticItem* item = stream->head(); item != nullptr;
       item = item->next(), ++i) {
    kelvo::Specification* spec = i < target->specifications_size()
                                     ? target->mutable_specifications(i)
                                     : target->add_specifications();
    if (!spec->has_parent()) {
      if (i >= target->phonemes_size()) {
        LOG(ERROR) << "Non-existing phoneme for specification #" << i;
        return false;
      }
      spec->set_parent(i);
      kelvo::Phoneme* phoneme = target->mutable_phonemes(i);
      phoneme->set_first_daughter(i);
      phoneme->set_last_daughter(i);
    }
    if (copy_diagnostics) spec->set_kelvo1_diagnostics(item->ToString());
    if (copy_timing && item->Contains("end")) {
      const kelvo::Val* end = item->Get("end");
      if (end->type == kelvo::Val::INT) {
        spec->set_end(static_cast<float>(end->AsInt()));
      } else if (end->type == kelvo::Val::FLOAT) {
        spec->set_end(end->AsFloat());
      }
    }
  }
  return true;
}

void SwitchDiagnostics(const SessionParams& params,
                       kelvo::LinguisticUtterance* utterance) {
  if (!params.generate_diagnostics() || utterance == nullptr) return;
  utterance->features()->Set("diag",
                             new kelvo::Val(kelvo::Val::MakeBool(true)));
}

void PropagateWordFeaturesToPhonemes(const std::string& names,
                                     kelvo::LinguisticUtterance* utterance) {
  const std::vector<std::string> list =
      strings::Split(names, ",", strings::SkipEmpty());
  for (kelvo::LinguisticItem* word = utterance->Word()->head(); word != nullptr;
       word = word->next()) {
    kelvo::LinguisticItem* first = word->first_daughter();
    kelvo::LinguisticItem* last = word->last_daughter();
    if (first != nullptr) first = first->first_daughter();
    if (last != nullptr) last = last->last_daughter();
    if (first == nullptr || last == nullptr) continue;
    for (const std::string& name : list) {
      if (!word->Contains(name)) continue;
      const kelvo::Val* value = word->Get(name);
      for (kelvo::LinguisticItem* phoneme = first; phoneme != nullptr;
           phoneme = phoneme->next()) {
        kelvo::SetFeatureCopy(phoneme, name, *value);
        if (phoneme == last) break;
      }
    }
  }
}

}  // namespace tts
}  // namespace zovoru
