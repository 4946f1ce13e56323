/*
 * Reads a semiotic token's current feature string, breaks it into bare codes, lets the feature map
 * combine them with the analysis and writes the result back. The token is written only in the last
 * step, so a failed composition leaves it as it was.
 */
#include "zovoru/tts/engine/textnorm/analyze_morphology/morphosyntactic_utils.h"

#include <vector>

#include "base/logging.h"
#include "zovoru/tts/engine/textnorm/utils/token_utils.h"

namespace zovoru {
namespace tts {

bool ApplyFeaturesForSemioticToken(
    Token* token, const std::map<std::string, std::string>& analysis,
    const MorphosyntacticFeatureMap& feature_map) {
  if (token->type() != Token::SEMIOTIC_CLASS) {
    LOG(ERROR) << "Calling ApplyFeaturesForSemioticToken methon for "
                  "non-semiotic token.";
    return false;
  }
  std::string current;
  GetMorphosyntacticFeatures(*token, &current);
  std::string cleaned;
  // Drops underscores wherever they stand, not just the leading pair: "__ms,nom" becomes "ms,nom".
  for (const char c : current) {
    if (c != '_') cleaned.push_back(c);
  }
  std::vector<std::string> existing;
  size_t i = 0;
  // Splits at commas and skips empty pieces, so "ms,,nom" gives two codes and an empty string
  // none.
  while (i <= cleaned.size()) {
    size_t j = cleaned.find(',', i);
    if (j == std::string::npos) j = cleaned.size();
    if (j > i) existing.push_back(cleaned.substr(i, j - i));
    i = j + 1;
  }
  std::string features;
  if (!feature_map.ComposeFeatures(analysis, existing, &features)) {
    LOG(ERROR) << "Failed to compose features for token \"" << token->name()
               << "!";
    return false;
  }
  if (features.empty()) features = feature_map.default_features();
  // The last argument true allows the old features to be replaced; they have already gone into the
  // composition.
  if (!SetMorphosyntacticFeatures(features, token, true)) {
    LOG(ERROR) << "Failed to set morphosyntactic features on token \""
               << token->name() << "\"!";
    return false;
  }
  return true;
}

}  // namespace tts
}  // namespace zovoru
