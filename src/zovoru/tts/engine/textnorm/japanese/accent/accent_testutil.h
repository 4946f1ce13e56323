// A CRF accent model for the tests, made from a text model with the
// analyzer-feature template: a word of one mora is labelled "B-1", a word
// of two morae "I-0", a word without morae "B-3".
#ifndef ZOVORU_TTS_ENGINE_TEXTNORM_JAPANESE_ACCENT_ACCENT_TESTUTIL_H_
#define ZOVORU_TTS_ENGINE_TEXTNORM_JAPANESE_ACCENT_ACCENT_TESTUTIL_H_

#include <sstream>
#include <string>

#include "crf_tts/crf_testutil.h"
#include "zovoru/tts/engine/textnorm/japanese/accent/accent_labeler_features.h"

namespace zovoru {
namespace tts {
namespace japanese_testing {

inline crf_tts::testutil::TextModel AccentTextModel(
    const std::string& template_text) {
  crf_tts::testutil::TextModel model;
  model.xsize = japanese::ALFeaturesForYarlo::kNumColumns;
  model.tags = {"B-1", "I-0", "B-3"};
  std::istringstream lines(template_text);
  for (std::string line; std::getline(lines, line);) {
    model.templates.push_back(line);
  }
  model.features = {{0, "UU0_06:1"}, {3, "UU0_06:2"}, {6, "UU0_06:0"}};
  model.weights = {2.0, 0.0, 0.0, 0.0, 2.0, 0.0, 0.0, 0.0, 2.0};
  return model;
}

// The binary model's bytes.
inline std::string AccentModelBytes() {
  return crf_tts::testutil::ConvertModel(
      AccentTextModel(japanese::ALFeaturesForYarlo().CreateTemplate()), 1.0,
      "accent_model");
}

}  // namespace japanese_testing
}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_TEXTNORM_JAPANESE_ACCENT_ACCENT_TESTUTIL_H_
