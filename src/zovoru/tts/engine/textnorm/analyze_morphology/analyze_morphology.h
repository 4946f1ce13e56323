// The morphological analysis step: runs the language's sequence analyzer
// over the words of an utterance's token names, appends each word's
// analysis string to its token's syntax record and merges the analysis of a
// semiotic token's first word into the token's morphosyntactic features.
#ifndef ZOVORU_TTS_ENGINE_TEXTNORM_ANALYZE_MORPHOLOGY_ANALYZE_MORPHOLOGY_H_
#define ZOVORU_TTS_ENGINE_TEXTNORM_ANALYZE_MORPHOLOGY_ANALYZE_MORPHOLOGY_H_

#include <string>

#include "zovoru/tts/engine/nlp/morphology/portable_sequence_analyzer.h"
#include "zovoru/tts/engine/textnorm/base/textnorm_algorithm.h"
#include "zovoru/tts/engine/textnorm/utils/morphosyntactic_feature_map.h"
#include "zovoru/tts/engine/utterance/utterance.pb.h"

namespace zovoru {
namespace tts {

class AnalyzeMorphology : public TextnormAlgorithm {
 public:
  AnalyzeMorphology() : TextnormAlgorithm("analyze_morphology") {}

  // The analyzer and the map are not owned and must outlive the step.
  void Init(const nlp::morphology::PortableSequenceAnalyzer* analyzer,
            const MorphosyntacticFeatureMap* feature_map,
            const std::string& stress_mark,
            const std::string& secondary_stress_mark);

  // False after an ERROR record (the utterance may be partly edited): a
  // token name that is not UTF-8, the analyzer failing (fewer analyses than
  // words), or features that cannot be merged.
  bool Apply(Utterance* utterance, bool diagnostics) const;

 private:
  const nlp::morphology::PortableSequenceAnalyzer* analyzer_ = nullptr;
  const MorphosyntacticFeatureMap* feature_map_ = nullptr;
  std::string stress_mark_;
  std::string secondary_stress_mark_;
};

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_TEXTNORM_ANALYZE_MORPHOLOGY_ANALYZE_MORPHOLOGY_H_
