// The pronunciation generator of a voice as a shared resource: built from
// the phonology resource named by `phonology_ref` and the grapheme-to-phoneme
// FST file of `fst_g2p_data_source`. A pipeline definition declares it with
// the class name "PronunciationGenerator":
//
//   resource { name: "g2p" classname: "PronunciationGenerator"
//     params { [zovoru.tts.PronunciationGeneratorResourceParams.id] {
//       fst_g2p_data_source { path: "g2p.fst" } phonology_ref: "phonology" } }
//       }
//
// The pronunciation stages find it as a `const PronunciationGenerator*`
// through their `pronunciation_generator_ref`.
#ifndef ZOVORU_TTS_ENGINE_PIPELINE_RESOURCES_PRONUNCIATION_GENERATOR_RESOURCE_H_
#define ZOVORU_TTS_ENGINE_PIPELINE_RESOURCES_PRONUNCIATION_GENERATOR_RESOURCE_H_

#include <string>

#include "zovoru/tts/engine/phonology/pron_generation/pronunciation_generator.h"
#include "zovoru/tts/engine/pipeline/resources/compound_resource.h"
#include "zovoru/tts/engine/pipeline/resources/pronunciation_generator_resource_params.pb.h"

namespace zovoru {
namespace tts {

class PronunciationGeneratorResourceBuilder
    : public CompoundResource<PronunciationGeneratorResourceBuilder,
                              PronunciationGeneratorResourceParams,
                              PronunciationGenerator> {
 public:
  // The generator keeps no pointer into the phonology resource; the FST
  // file is closed before Build returns. Every part must initialise, or the
  // build fails and nothing is kept.
  Res Build(const vrella::Params& params,
            const PronunciationGeneratorResourceParams& extension,
            vrella::ResourceManager* mgr, const std::string& prefix,
            PronunciationGenerator** out) override;
};

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_PIPELINE_RESOURCES_PRONUNCIATION_GENERATOR_RESOURCE_H_
