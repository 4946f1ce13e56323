/*
 * Assembles the vocoding data from two configurations that the resource manager holds and an
 * optional morphing palette read from a file. Inputs are fetched and checked first, and the data
 * is created and initialised last, so a failure at any step returns before the caller's pointer is
 * touched.
 */
#include "zovoru/tts/engine/pipeline/vocoder/vocoding_resource.h"

#include <memory>

#include "base/logging.h"
#include "zovoru/tts/engine/config/engine_config.pb.h"
#include "zovoru/tts/engine/pipeline/core/data_source.h"
#include "zovoru/tts/engine/pipeline/core/read_proto_from_file.h"
#include "zovoru/tts/engine/pipeline/core/tts_error_codes.h"
#include "zovoru/tts/engine/utterance/acoustic_frame_config.pb.h"
#include "zovoru/vrella3/core/registry.h"

namespace zovoru {
namespace tts {

Res VocodingResourceBuilder::Build(const vrella::Params& /*params*/,
                                   const VocodingResourceParams& extension,
                                   vrella::ResourceManager* mgr,
                                   const std::string& prefix,
                                   VocodingData** out) {
  const EngineConfig* engine_config = nullptr;
  Res res = mgr->GetResource(extension.engine_config_ref(), &engine_config);
  if (res.code() != 0) return res;
  const AcousticFrameConfig* acoustic_frame_config = nullptr;
  res = mgr->GetResource(extension.acoustic_frame_config_ref(),
                         &acoustic_frame_config);
  if (res.code() != 0) return res;
  // Checked explicitly because a protobuf accessor returns a default message for an unset field,
  // which would otherwise reach Init unnoticed.
  if (!engine_config->has_vocoder()) {
    return Res(TTS_INITIALIZATION_ERROR,
               "No vocoder config found in engine config.");
  }
  if (!engine_config->vocoder().has_harlune_params()) {
    return Res(TTS_INITIALIZATION_ERROR,
               "No harlune params found in engine config.");
  }
  // Stays an empty message when no palette is configured, and Init receives it all the same.
  kelvo::ZovoruMorphingTransformPalette palette;
  if (extension.has_morphing_palette()) {
    std::unique_ptr<FileResource> file(
        OpenDataSource(prefix, extension.morphing_palette()));
    if (file == nullptr) {
      return Res(TTS_INITIALIZATION_ERROR,
                 "Failed to open morphing params data resource.");
    }
    if (!ReadProtoFromFile(file.get(), &palette)) {
      return Res(TTS_INITIALIZATION_ERROR,
                 "Failed to read morphing params data resource.");
    }
    // Set after the file is read, so the configured speaker replaces the file's own default.
    // Without a palette source this setting has no effect.
    if (extension.has_default_target_speaker_reference()) {
      palette.set_default_speaker_reference(
          extension.default_target_speaker_reference());
    }
  }
  std::unique_ptr<VocodingData> data(new VocodingData);
  // When Init fails, the unique_ptr frees the half-made data on return.
  if (!data->Init(*acoustic_frame_config,
                  engine_config->vocoder().harlune_params(), palette)) {
    return Res(TTS_INITIALIZATION_ERROR,
               "Failed to initialize VocodingResource");
  }
  // The old data is deleted only now that its replacement is ready; *out must be null or own its
  // object.
  delete *out;
  *out = data.release();
  return Res();
}

REGISTER_CLASS(VocodingResourceBuilder);

}  // namespace tts
}  // namespace zovoru
