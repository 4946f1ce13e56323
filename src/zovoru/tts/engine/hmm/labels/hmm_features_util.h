// The feature set that an HMM voice's feature definition asks the
// synthesis-target builder for.
//
// A feature definition lists the features of the voice's full-context
// labels; each entry computes its value with a navigation feature or a
// custom feature. The synthesis-target builder needs them as a plain feature
// set, in the same order, so that the n-th entry of a value type meets the
// n-th value of that type.
#ifndef ZOVORU_TTS_ENGINE_HMM_LABELS_HMM_FEATURES_UTIL_H_
#define ZOVORU_TTS_ENGINE_HMM_LABELS_HMM_FEATURES_UTIL_H_

#include "zovoru/tts/engine/hmm/labels/hmm_features.pb.h"
#include "zovoru/tts/engine/utterance/features.pb.h"

namespace zovoru {
namespace tts {

// Replaces `feature_set` with the features of `features`: `unit_type` set
// explicitly (so an unset one gives DIPHONE), then for each entry in order a
// copy of its `nf` appended to `nf` and a copy of its `custom` appended to
// `custom`, each with `type` set to the entry's `type` (BOOL when unset). An
// entry with both goes to both lists, one with neither adds nothing; no
// other field is carried over.
void HmmFeaturesToFeatureSet(const HmmFeatures& features,
                             FeatureSet* feature_set);

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_HMM_LABELS_HMM_FEATURES_UTIL_H_
