// The description of a voice (language, region, speaker, sample rate...) as
// a shared resource. The VoiceParams message is written into the pipeline
// definition as the parameters of a resource with the class name
// "VoiceParams"; the engine finds it under the name "voice_params", other
// resources under the name their own parameters give. No data file is read.
#ifndef ZOVORU_TTS_ENGINE_PIPELINE_RESOURCES_VOICE_PARAMS_RESOURCE_H_
#define ZOVORU_TTS_ENGINE_PIPELINE_RESOURCES_VOICE_PARAMS_RESOURCE_H_

#include <cstdint>
#include <string>
#include <vector>

#include "zovoru/tts/engine/pipeline/resources/resource_builder_base.h"
#include "zovoru/tts/engine/pipeline/resources/voice_params.pb.h"
#include "zovoru/vrella3/core/params.pb.h"
#include "zovoru/vrella3/core/res.h"

namespace zovoru {
namespace tts {

// The most bytes that a voice's parameters may take. They are held once, by
// this resource, and an utterance in flight carries only its speaker of them
// (SetUtteranceVoiceParams); but the report of each utterance gives them
// whole (UtteranceToEventStream), and the synthesis service names the voice
// by its description: a description of megabytes would cost each report,
// and each request that looks for the voice by name, as much. The shipped
// voices' take about a hundred bytes.
constexpr int64_t kMaxVoiceParamsBytes = 64 << 10;

// *out receives a copy of the params' VoiceParams extension, taken as it is;
// TTS_INITIALIZATION_ERROR "Expected VoiceParams proto!" (and *out left
// alone) when the params do not carry it, or a message that gives their size
// and kMaxVoiceParamsBytes when they take more. The prefixes are not used.
Res LoadVoiceParams(const vrella::Params& params,
                    const std::vector<std::string>& prefixes,
                    VoiceParams** out);

// Builds the resource class "VoiceParams".
class VoiceParamsResourceBuilder
    : public vrella::ResourceBuilderBase<VoiceParams> {
 public:
  VoiceParamsResourceBuilder();
};

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_PIPELINE_RESOURCES_VOICE_PARAMS_RESOURCE_H_
