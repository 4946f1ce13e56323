/*
 * Connects the morphological analysis to the pipeline: Init looks up the analyzer and the
 * phonology and hands their parts to the algorithm, which UpdateUtterance then runs in place on
 * each utterance.
 */
#include "zovoru/tts/engine/pipeline/textnorm/analyze_morphology/analyze_morphology_stream.h"

#include "zovoru/tts/engine/phonology/base/phonology.h"
#include "zovoru/tts/engine/pipeline/textnorm/analyze_morphology/portable_sequence_analyzer_resource.h"
#include "zovoru/vrella3/core/registry.h"

namespace zovoru {
namespace tts {

Res AnalyzeMorphologyStream::Init(const ResourceReferenceParams& refs) {
  const PortableSequenceAnalyzerResource* analyzer = nullptr;
  // Each lookup is checked before its pointer is used, so a missing resource ends Init with that
  // lookup's own error and leaves the algorithm without its setup.
  Res res = resource_manager()->GetResource(
      refs.morph_portable_sequence_analyzer_ref(), &analyzer);
  if (res.code() != 0) return res;
  const Phonology* phonology = nullptr;
  res = resource_manager()->GetResource(refs.phonology_ref(), &phonology);
  if (res.code() != 0) return res;
  algorithm_.Init(analyzer->analyzer(), analyzer->feature_map(),
                  phonology->definitions().spelling_stress_mark(),
                  phonology->definitions().spelling_secondary_stress_mark());
  return Res();
}

bool AnalyzeMorphologyStream::UpdateUtterance(Utterance* utterance) {
  return algorithm_.Apply(utterance, session_params_.generate_diagnostics());
}

REGISTER_CLASS(AnalyzeMorphologyStream);

}  // namespace tts
}  // namespace zovoru
