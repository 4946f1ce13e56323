/*
 * Assembles the analyzer resource from three others: the phonology supplies the language code, the
 * pack the data, and the feature map is passed along for users of the resource. Build does all
 * lookups and the analyzer's own setup before it touches the output.
 */
#include "zovoru/tts/engine/pipeline/textnorm/analyze_morphology/portable_sequence_analyzer_resource.h"

#include "zovoru/tts/engine/phonology/base/phonology.h"
#include "zovoru/tts/engine/pipeline/core/tts_error_codes.h"
#include "zovoru/vrella3/core/registry.h"

namespace zovoru {
namespace tts {

Res PortableSequenceAnalyzerResource::Build(
    const vrella::Params& /*params*/, const ResourceReferenceParams& refs,
    vrella::ResourceManager* mgr, const std::string& /*prefix*/,
    PortableSequenceAnalyzerResource** out) {
  const Phonology* phonology = nullptr;
  Res res = mgr->GetResource(refs.phonology_ref(), &phonology);
  if (res.code() != 0) return res;
  const nlp::morphology::MorphologyPack* pack = nullptr;
  res = mgr->GetResource(refs.morph_pack_ref(), &pack);
  if (res.code() != 0) return res;
  const MorphosyntacticFeatureMap* feature_map = nullptr;
  res = mgr->GetResource(refs.morph_feature_mapping_ref(), &feature_map);
  if (res.code() != 0) return res;
  std::unique_ptr<nlp::morphology::PortableSequenceAnalyzer> analyzer(
      new nlp::morphology::PortableSequenceAnalyzer);
  if (!analyzer->Init(phonology->definitions().language(), *pack)) {
    return Res(TTS_INITIALIZATION_ERROR, "Failed to initialize analyzer!");
  }
  // Whatever *out held is deleted, so the caller must pass null or a heap object it gives up.
  // Since this comes after the last failure return, an error leaves the old object in place.
  delete *out;
  *out = new PortableSequenceAnalyzerResource(feature_map, std::move(analyzer));
  return Res();
}

REGISTER_CLASS(PortableSequenceAnalyzerResourceResourceBuilder);

}  // namespace tts
}  // namespace zovoru
