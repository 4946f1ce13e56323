/*
 * Expands a diphone name into the replacement names to try, using the phoneme fallback map in the
 * voice parameters. Initialize checks the shape of the parameters once; the lookups then read the
 * map directly from params at each call. GetFallbackDiphones splits the name, has
 * GetFallbackPhonemes list the choices for each side and joins every pairing.
 */
#include "zovoru/kelvo/engine/unit_selection/core/diphone_fallback.h"

#include "zovoru/kelvo/engine/common/core/logger.h"
#include "zovoru/kelvo/engine/common/core/val.h"

namespace zovoru {
namespace kelvo {
namespace {

constexpr char kFallbackMap[] = "phoneme_fallback_map";

}  // namespace

bool DiphoneFallback::Initialize() {
  // Missing parameters turn fallbacks off without a message; only values of the wrong kind are
  // logged.
  if (params == nullptr || !params->Contains("unit_type") ||
      !params->Contains(kFallbackMap)) {
    return false;
  }
  const Val* unit_type = params->Get("unit_type");
  const Val* map = params->Get(kFallbackMap);
  if (unit_type->type != Val::STRING || map->type != Val::FEATS ||
      map->AsFeats() == nullptr) {
    KELVO_LOG_ERROR("Malformed unit_type or phoneme_fallback_map");
    return false;
  }
  // Another unit type still counts as initialized; active() is what combines the two flags.
  is_diphone = unit_type->AsString() == "diphone";
  initialized = true;
  return true;
}

void DiphoneFallback::GetFallbackPhonemes(
    const std::string& phoneme, std::vector<std::string>* output) const {
  // Added before any exit, so the list is never empty and the phoneme itself comes first, even
  // without a map.
  output->push_back(phoneme);
  if (!initialized) return;
  // Used without a null check because initialized means Initialize found a map here.
  const TreeMap* map = params->Get(kFallbackMap)->AsFeats();
  // Names with a dot are paths to the tree map; they have no entry here.
  if (phoneme.find('.') != std::string::npos || !map->Contains(phoneme)) {
    return;
  }
  const Val* list = map->Get(phoneme);
  if (list->type == Val::STRING_LIST) {
    for (const std::string& p : list->AsStringList()) output->push_back(p);
  } else if (list->type == Val::VAL_LIST) {
    for (const Val& p : list->AsValList()) {
      if (p.type == Val::STRING) output->push_back(p.AsString());
    }
  } else if (list->type == Val::STRING) {
    output->push_back(list->AsString());
  } else {
    KELVO_LOG_ERROR("Fallbacks of %s are not a list of phonemes",
                    phoneme.c_str());
  }
}

bool DiphoneFallback::GetFallbackDiphones(
    const std::string& unit, std::vector<std::string>* output) const {
  std::vector<std::string> pieces;
  size_t start = 0;
  while (start <= unit.size()) {
    size_t end = unit.find('-', start);
    if (end == std::string::npos) end = unit.size();
    // Empty pieces are dropped, so "a--b" counts as a and b.
    if (end > start) pieces.push_back(unit.substr(start, end - start));
    start = end + 1;
  }
  if (pieces.size() != 2) {
    KELVO_LOG_ERROR("Current unit is not a diphone (%s)", unit.c_str());
    return false;
  }
  std::vector<std::string> left, right;
  GetFallbackPhonemes(pieces[0], &left);
  GetFallbackPhonemes(pieces[1], &right);
  // Each slot is overwritten below, so nothing the caller left in output survives. With left {a,
  // x, y} and right {b, z}, x-z lands at 1 * 2 + 1 = 3.
  output->resize(left.size() * right.size());
  for (size_t i = 0; i < left.size(); ++i) {
    for (size_t j = 0; j < right.size(); ++j) {
      (*output)[i * right.size() + j] = left[i] + "-" + right[j];
    }
  }
  return true;
}

}  // namespace kelvo
}  // namespace zovoru
