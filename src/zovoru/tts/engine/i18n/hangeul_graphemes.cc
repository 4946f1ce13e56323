/*
 * Converts Hangeul text to conjoining jamo or to symbol-label text, and the latter back to
 * Hangeul; integer labels are the middle form each way, and use_symbol_labels picks the route.
 */
#include "zovoru/tts/engine/i18n/hangeul_graphemes.h"

#include <fst/icu.h>

#include <vector>

#include "base/logging.h"

namespace zovoru {
namespace tts {

bool HangeulToLabels(const HangeulGraphemes& graphemes, const std::string& text,
                     std::string* out) {
  if (!graphemes.use_symbol_labels) {
    // On malformed UTF-8 the code points before it are still converted.
    std::vector<int> code_points;
    fst::UTF8StringToLabels(text, &code_points);
    std::vector<int> jamo;
    // A precomposed syllable gives at most three jamo, as U+D55C gives U+1112, U+1161 and U+11AB,
    // so this covers the worst case.
    jamo.reserve(code_points.size() * 3);
    for (int code_point : code_points) {
      DecomposeHangeulSyllable(code_point, &jamo);
    }
    return fst::LabelsToUTF8String(jamo, out);
  }
  std::vector<int> labels;
  if (!graphemes.jamo_util.StringToLabels(text, &labels)) {
    LOG(ERROR) << "Failed to convert Hangeul to labels!";
    return false;
  }
  return graphemes.symbol_util.LabelsToString(labels, out);
}

bool LabelsToHangeul(const HangeulGraphemes& graphemes,
                     const std::string& symbols, std::string* out) {
  // The plain jamo route has no way back here, and *out stays untouched.
  if (!graphemes.use_symbol_labels) return false;
  std::vector<int> labels;
  if (!graphemes.symbol_util.StringToLabels(symbols, &labels)) return false;
  return graphemes.jamo_util.LabelsToString(labels, out);
}

}  // namespace tts
}  // namespace zovoru
