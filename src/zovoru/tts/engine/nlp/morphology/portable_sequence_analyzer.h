// The entry point to the sequence analyzers: builds the analyzer of a
// language ("ru" or "pl") from a loaded morphology pack and forwards
// analysis calls to it. The pack must outlive the holder.
#ifndef ZOVORU_TTS_ENGINE_NLP_MORPHOLOGY_PORTABLE_SEQUENCE_ANALYZER_H_
#define ZOVORU_TTS_ENGINE_NLP_MORPHOLOGY_PORTABLE_SEQUENCE_ANALYZER_H_

#include <memory>
#include <string>
#include <vector>

#include "zovoru/tts/engine/nlp/morphology/morphology_pack.h"
#include "zovoru/tts/engine/nlp/morphology/sequence_analyzer/sequence_analyzer.h"

namespace zovoru {
namespace tts {
namespace nlp {
namespace morphology {

class PortableSequenceAnalyzer {
 public:
  // False (ERROR record, holder unchanged) for another language or a pack
  // the analyzer cannot run on.
  bool Init(const std::string& language, const MorphologyPack& pack);
  // False (ERROR record) before a successful Init.
  bool Analyze(const std::vector<std::string>& tokens,
               std::vector<AttributeMap>* analyses, const void* extra) const;

  const BaseSequenceAnalyzer* analyzer() const { return analyzer_.get(); }

 private:
  std::unique_ptr<BaseSequenceAnalyzer> analyzer_;
};

}  // namespace morphology
}  // namespace nlp
}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_NLP_MORPHOLOGY_PORTABLE_SEQUENCE_ANALYZER_H_
