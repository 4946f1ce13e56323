// Feature rows of the CRF accent labeler: one row of columns per word, from
// its surface, reading, lexical accent type and part-of-speech features,
// and the feature template text that a model used with the extractor must
// carry byte for byte. "*" stands for "no value"; blanks inside values
// become "_" so that every row keeps its column count.
//
// ALFeaturesForYarlo reads the morphological analyzer's part-of-speech
// strings (18 columns); ALFeaturesFromUniDic reads 26-field dictionary
// records with accent-combination and accent-modification codes (30
// columns).
#ifndef ZOVORU_TTS_ENGINE_TEXTNORM_JAPANESE_ACCENT_ACCENT_LABELER_FEATURES_H_
#define ZOVORU_TTS_ENGINE_TEXTNORM_JAPANESE_ACCENT_ACCENT_LABELER_FEATURES_H_

#include <string>
#include <vector>

namespace zovoru {
namespace tts {
namespace japanese {

// One word as the labeler sees it; "*" for a missing value.
struct AccentLabelerInput {
  std::string surface;
  std::string reading;
  std::string accent_type;
  std::string features;
};

class ALFeaturesInterface {
 public:
  virtual ~ALFeaturesInterface() = default;
  // Replaces *columns with the row of the input; true.
  virtual bool Extract(const AccentLabelerInput& input,
                       std::vector<std::string>* columns) const = 0;
  virtual std::string CreateTemplate() const = 0;
};

class ALFeaturesForYarlo : public ALFeaturesInterface {
 public:
  static constexpr int kNumColumns = 18;
  bool Extract(const AccentLabelerInput& input,
               std::vector<std::string>* columns) const override;
  std::string CreateTemplate() const override;
};

class ALFeaturesFromUniDic : public ALFeaturesInterface {
 public:
  static constexpr int kNumColumns = 30;
  bool Extract(const AccentLabelerInput& input,
               std::vector<std::string>* columns) const override;
  std::string CreateTemplate() const override;
};

}  // namespace japanese
}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_TEXTNORM_JAPANESE_ACCENT_ACCENT_LABELER_FEATURES_H_
