// Replacement candidates for a diphone that a voice lacks: every pairing of
// the left phoneme or one of its fallback phonemes with the right phoneme
// or one of its fallbacks, the left side varying slowest. The fallbacks are
// the voice's parameter "phoneme_fallback_map": phoneme name → list of
// phonemes, most preferred first.
#ifndef ZOVORU_KELVO_ENGINE_UNIT_SELECTION_CORE_DIPHONE_FALLBACK_H_
#define ZOVORU_KELVO_ENGINE_UNIT_SELECTION_CORE_DIPHONE_FALLBACK_H_

#include <string>
#include <vector>

#include "zovoru/kelvo/engine/common/core/tree_map.h"

namespace zovoru {
namespace kelvo {

class DiphoneFallback {
 public:
  // `params` must outlive the object.
  explicit DiphoneFallback(const TreeMap* params) : params(params) {}

  // False (inactive) without "unit_type" or "phoneme_fallback_map", or when
  // either has the wrong kind of value.
  bool Initialize();
  // The candidates for `unit` ("a-b"), the unit itself first; false (with
  // an error, output untouched) unless the name has exactly two non-empty
  // pieces.
  bool GetFallbackDiphones(const std::string& unit,
                           std::vector<std::string>* output) const;
  // Appends the phoneme and its fallbacks.
  void GetFallbackPhonemes(const std::string& phoneme,
                           std::vector<std::string>* output) const;
  bool active() const { return is_diphone && initialized; }

  const TreeMap* params;
  bool is_diphone = false;
  bool initialized = false;
};

}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_ENGINE_UNIT_SELECTION_CORE_DIPHONE_FALLBACK_H_
