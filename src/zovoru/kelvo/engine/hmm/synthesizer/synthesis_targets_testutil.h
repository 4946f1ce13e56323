// Test helper of the HMM synthesizers: the synthesis targets of a small
// utterance, one per phoneme, each labelled with its phone and neighbours.
#ifndef ZOVORU_KELVO_ENGINE_HMM_SYNTHESIZER_SYNTHESIS_TARGETS_TESTUTIL_H_
#define ZOVORU_KELVO_ENGINE_HMM_SYNTHESIZER_SYNTHESIS_TARGETS_TESTUTIL_H_

#include <string>
#include <vector>

#include "zovoru/kelvo/engine/ling_arch/linguistic_testutil.h"
#include "zovoru/kelvo/engine/ling_arch/linguistic_utterance.h"

namespace zovoru {
namespace kelvo {
namespace hmm {
namespace testutil {

// Builds the utterance of `text` (see kelvo::testutil::BuildUtterance) and
// target items over its phonemes, labelled "prev-phone+next" ("x" at the
// ends), each the only daughter of its phoneme.
inline void BuildTargets(const std::string& text, LinguisticUtterance* utt) {
  kelvo::testutil::BuildUtterance(text, utt);
  std::vector<std::string> phones;
  for (LinguisticItem* p = utt->Phoneme()->head(); p != nullptr;
       p = p->next()) {
    phones.push_back(p->Get("name")->AsString());
  }
  int i = 0;
  for (LinguisticItem* phoneme = utt->Phoneme()->head(); phoneme != nullptr;
       phoneme = phoneme->next(), ++i) {
    LinguisticItem* target = utt->Specification()->AppendItem();
    kelvo::testutil::SetString(target, "name", phones[i]);
    const std::string label =
        (i > 0 ? phones[i - 1] : "x") + "-" + phones[i] + "+" +
        (i + 1 < static_cast<int>(phones.size()) ? phones[i + 1] : "x");
    kelvo::testutil::SetString(target, "hmm_label", label);
    target->set_parent(phoneme);
    phoneme->first_daughter(target);
    phoneme->last_daughter(target);
  }
}

}  // namespace testutil
}  // namespace hmm
}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_ENGINE_HMM_SYNTHESIZER_SYNTHESIS_TARGETS_TESTUTIL_H_
