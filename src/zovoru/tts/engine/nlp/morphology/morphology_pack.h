// Everything the morphological analysis of one language needs, read from
// one file: the attribute configuration (a dictionary of configuration
// lines), int32 lexicon type (1: suffix lexicon), the lexicon and the suite
// of gradient-boost models, back to back. From a memory-backed resource the
// tries and packed arrays are used in place: the memory must outlive the
// pack.
#ifndef ZOVORU_TTS_ENGINE_NLP_MORPHOLOGY_MORPHOLOGY_PACK_H_
#define ZOVORU_TTS_ENGINE_NLP_MORPHOLOGY_MORPHOLOGY_PACK_H_

#include <memory>

#include "zovoru/tts/engine/file/file_resource.h"
#include "zovoru/tts/engine/learning/grad_boost/model_suite.h"
#include "zovoru/tts/engine/nlp/morphology/config.h"
#include "zovoru/tts/engine/nlp/morphology/morphological_lexicon.h"

namespace zovoru {
namespace tts {
namespace nlp {
namespace morphology {

class MorphologyPack {
 public:
  static constexpr int32 kSuffixLexiconType = 1;

  MorphologyPack() = default;
  MorphologyPack(const MorphologyPack&) = delete;
  MorphologyPack& operator=(const MorphologyPack&) = delete;
  ~MorphologyPack();

  // Reads the three sections; each replaces its member when it was read
  // whole (members read before a failure stay).
  bool Load(FileResource* resource);

  const Config* config() const { return config_.get(); }
  const MorphologicalLexicon* lexicon() const { return lexicon_.get(); }
  const grad_boost::ModelSuite* models() const { return models_.get(); }

 private:
  std::unique_ptr<Config> config_;
  std::unique_ptr<MorphologicalLexicon> lexicon_;
  std::unique_ptr<grad_boost::ModelSuite> models_;
};

}  // namespace morphology
}  // namespace nlp
}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_NLP_MORPHOLOGY_MORPHOLOGY_PACK_H_
