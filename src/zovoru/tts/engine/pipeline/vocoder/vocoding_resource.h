// The vocoding resource: the shared, read-only vocoding data of a voice,
// built from the voice's acoustic frame configuration, the vocoder
// parameters of the engine configuration and an optional speech-morphing
// palette file. Registered as "VocodingResourceBuilder".
#ifndef ZOVORU_TTS_ENGINE_PIPELINE_VOCODER_VOCODING_RESOURCE_H_
#define ZOVORU_TTS_ENGINE_PIPELINE_VOCODER_VOCODING_RESOURCE_H_

#include <string>

#include "zovoru/tts/engine/dsp/vocoding/vocoding_data.h"
#include "zovoru/tts/engine/pipeline/resources/compound_resource.h"
#include "zovoru/tts/engine/pipeline/vocoder/vocoding_resource_params.pb.h"

namespace zovoru {
namespace tts {

class VocodingResourceBuilder
    : public CompoundResource<VocodingResourceBuilder, VocodingResourceParams,
                              VocodingData> {
 public:
  // Looks up the engine configuration, then the acoustic frame
  // configuration; reads the palette file when one is named (replacing its
  // default target when the parameters give one); then builds the data.
  Res Build(const vrella::Params& params,
            const VocodingResourceParams& extension,
            vrella::ResourceManager* mgr, const std::string& prefix,
            VocodingData** out) override;
};

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_PIPELINE_VOCODER_VOCODING_RESOURCE_H_
