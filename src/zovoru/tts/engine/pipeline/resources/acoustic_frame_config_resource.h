// The acoustic frame configuration of a voice (frame shift, sample rate,
// parameter descriptions), read from a message file.
#ifndef ZOVORU_TTS_ENGINE_PIPELINE_RESOURCES_ACOUSTIC_FRAME_CONFIG_RESOURCE_H_
#define ZOVORU_TTS_ENGINE_PIPELINE_RESOURCES_ACOUSTIC_FRAME_CONFIG_RESOURCE_H_

#include <string>
#include <vector>

#include "zovoru/tts/engine/pipeline/resources/proto_resource.h"
#include "zovoru/tts/engine/pipeline/resources/resource_builder_base.h"
#include "zovoru/tts/engine/utterance/acoustic_frame_config.pb.h"
#include "zovoru/vrella3/core/params.pb.h"
#include "zovoru/vrella3/core/res.h"

namespace zovoru {
namespace tts {

// What a frame configuration may ask of the back ends on every frame and
// sample, held at load to what real voices use: sample rates up to 48 kHz,
// frames of 1 to 2,000 samples (the frame shift times the sample rate; 80
// at 16 kHz and 5 ms), and at most 64 static amplitude and as many
// aperiodicity values a frame (25 to 60 and 5 to 25 in real voices). The
// vocoder makes each frame's samples through every static value, and the
// allowance of a piece counts the seconds of its frames, not their samples.
constexpr int32 kMaxFrameSampleRate = 48000;
constexpr int32 kMaxFrameSamples = 2000;
constexpr int32 kMaxFrameStaticValues = 64;

// The message, read whole and handed out unchanged once its sizes are
// within the bounds above.
class AcousticFrameConfigResource : public ProtoResource<AcousticFrameConfig> {
 public:
  // Reads the message, then refuses it (TTS_INITIALIZATION_ERROR, the
  // message naming the file and what passes its bound) when a size is
  // outside its bound.
  Res LoadProto(const std::string& prefix,
                const DataSourceParams& source) override;

  // The loader of "AcousticFrameConfigResourceBuilder" (see proto_resource.h).
  static Res LoadFromParams(const vrella::Params& params,
                            const std::vector<std::string>& prefixes,
                            AcousticFrameConfig** out);
};

// Builds the resource class "AcousticFrameConfig".
class AcousticFrameConfigResourceBuilder
    : public vrella::ResourceBuilderBase<AcousticFrameConfig> {
 public:
  AcousticFrameConfigResourceBuilder();
};

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_PIPELINE_RESOURCES_ACOUSTIC_FRAME_CONFIG_RESOURCE_H_
