/*
 * Rebuilds a feature set from an HMM feature definition in one pass, keeping the entries' order
 * within each list.
 */
#include "zovoru/tts/engine/hmm/labels/hmm_features_util.h"

namespace zovoru {
namespace tts {

void HmmFeaturesToFeatureSet(const HmmFeatures& features,
                             FeatureSet* feature_set) {
  feature_set->Clear();
  feature_set->set_unit_type(features.unit_type());
  for (const HmmFeatures::LinguisticFeature& entry : features.feature()) {
    if (entry.has_nf()) {
      NavigationFeature* nf = feature_set->add_nf();
      *nf = entry.nf();
      // Must follow the copy, which would otherwise overwrite it with the copied feature's own
      // type.
      nf->set_type(entry.type());
    }
    if (entry.has_custom()) {
      CustomFeature* custom = feature_set->add_custom();
      *custom = entry.custom();
      custom->set_type(entry.type());
    }
  }
}

}  // namespace tts
}  // namespace zovoru
