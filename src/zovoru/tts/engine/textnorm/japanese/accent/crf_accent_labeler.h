// The CRF accent labeler: one accent label ("B-2", "I-0", ...) per word of
// a sentence, decoded by a CRF model over one feature row per word. The
// model's template must equal the feature extractor's byte for byte.
//
//   CRFAccentLabeler labeler;
//   if (!labeler.Init(/*use_yarlo_features=*/true, model_file)) ...;
//   std::vector<std::string> labels;
//   labeler.Label(inputs, &labels);  // one label per input, or untouched
//
// After Init the labeler is only read; every Label call uses a tagger of
// its own, so calls may overlap.
#ifndef ZOVORU_TTS_ENGINE_TEXTNORM_JAPANESE_ACCENT_CRF_ACCENT_LABELER_H_
#define ZOVORU_TTS_ENGINE_TEXTNORM_JAPANESE_ACCENT_CRF_ACCENT_LABELER_H_

#include <memory>
#include <string>
#include <vector>

#include "crf_tts/tagger.h"
#include "zovoru/tts/engine/file/file_resource.h"
#include "zovoru/tts/engine/textnorm/japanese/accent/accent_labeler_features.h"

namespace zovoru {
namespace tts {
namespace japanese {

class AccentLabelerInterface {
 public:
  // One label per input in *labels; *labels untouched on failure.
  virtual void Label(const std::vector<AccentLabelerInput>& inputs,
                     std::vector<std::string>* labels) const = 0;
  virtual ~AccentLabelerInterface() = default;
};

class CRFAccentLabeler : public AccentLabelerInterface {
 public:
  CRFAccentLabeler() = default;
  ~CRFAccentLabeler() override;

  // Reads the model from the open file (the caller closes it) and checks
  // its template against the extractor's. False after an ERROR record.
  bool Init(bool use_yarlo_features, FileResource* model_file);

  // Failures (no tagger, a refused row, a failed decoding, a row count
  // that differs) leave *labels untouched after an ERROR record.
  void Label(const std::vector<AccentLabelerInput>& inputs,
             std::vector<std::string>* labels) const override;

 private:
  std::unique_ptr<crf_tts::Model> crf_model_;
  std::unique_ptr<ALFeaturesInterface> features_;
};

}  // namespace japanese
}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_TEXTNORM_JAPANESE_ACCENT_CRF_ACCENT_LABELER_H_
