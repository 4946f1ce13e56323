// The voice description that a synthesis engine offers for the voice of its
// pipeline, filled from the pipeline's voice parameters.
//
//   VoiceInfo voice;        // the engine's own description record
//   std::string description;
//   if (!FillVoiceDescription(voice_params, prefix, &voice, &description))
//     ...  // logged; the engine cannot describe its voice
#ifndef ZOVORU_TTS_ENGINE_PIPELINE_RESOURCES_VOICE_PARAMS_UTIL_H_
#define ZOVORU_TTS_ENGINE_PIPELINE_RESOURCES_VOICE_PARAMS_UTIL_H_

#include <string>

#include "base/integral_types.h"
#include "base/logging.h"
#include "zovoru/tts/engine/pipeline/resources/voice_params.pb.h"
#include "zovoru/tts/engine/utterance/utterance.pb.h"

namespace zovoru {
namespace tts {

// The name under which a pipeline definition declares its voice's
// parameters (a shared resource of the class "VoiceParams").
constexpr char kVoiceParamsResourceName[] = "voice_params";

// The voice's parameters are held once, by the shared resource; an
// utterance carries only what is its own of them, so that what each
// utterance in flight costs does not grow with the voice's description.
//
// What an utterance of a voice with `voice` (null when the pipeline has
// none) carries in its `voice_params`: nothing but `speaker`, which is
// `speaker_name` when not null, else the voice's speaker when it has one.
// The record is present whenever there is a voice or a `speaker_name`, and
// left absent otherwise.
void SetUtteranceVoiceParams(const VoiceParams* voice,
                             const std::string* speaker_name,
                             Utterance* utterance);
// The voice parameters that the report of an utterance gives, the utterance
// carrying `carried`: the voice's, with what the utterance carries of its
// own over them (for an utterance made by SetUtteranceVoiceParams, the
// voice's with the utterance's speaker: the record it was made from).
void ReportedVoiceParams(const VoiceParams& voice, const VoiceParams& carried,
                         VoiceParams* reported);

// Gender and quality codes of a voice description (0: not given).
constexpr int32 kVoiceGenderMale = 1;
constexpr int32 kVoiceGenderFemale = 2;
constexpr int32 kVoiceQualityNormal = 3;
constexpr int32 kVoiceQualityHigh = 4;

// The sample rates a voice may have: those a request may ask for and the
// synthesis service's resampler is used for (1 to 96000 Hz).
constexpr int32 kMinVoiceSampleRate = 1;
constexpr int32 kMaxVoiceSampleRate = 96000;

// The code of exactly "male" or "female"; false for any other text.
bool VoiceGenderCode(const std::string& gender, int32* code);
// The code of exactly "high" or "normal"; false for any other text.
bool VoiceQualityCode(const std::string& quality, int32* code);
// `region` with the ASCII letters a to z upper-cased, other bytes as they
// are.
std::string UpperCaseRegion(const std::string& region);

// Fills `voice` from `params` and hands `description` back. `Voice` is a
// description record with the members name, language and region (strings),
// sample_rate, gender and quality (32-bit integers) and
// supports_set_sample_rate (bool). In order, stopping at the first failure
// with the fields of the earlier steps already written:
//  1. `description` is cleared, then set to the parameters' `description`
//     when present;
//  2. name: `name_prefix` + `server_voice_name` when present, else
//     + `description` when present, else fail;
//  3. language: required (presence only: an empty text passes);
//  4. region: required, upper-cased;
//  5. sample_rate: required and from kMinVoiceSampleRate to
//     kMaxVoiceSampleRate (a rate of 0 would reach every division by the
//     engine's rate; a huge one makes the resampler produce without end);
//  6. gender and quality: mapped when present and known, left as they were
//     otherwise;
//  7. supports_set_sample_rate: copied (false when absent).
// Each failure writes its ERROR record; the result is then false.
template <typename Voice>
bool FillVoiceDescription(const VoiceParams& params,
                          const std::string& name_prefix, Voice* voice,
                          std::string* description) {
  description->clear();
  if (params.has_description()) *description = params.description();
  if (params.has_server_voice_name()) {
    voice->name = name_prefix + params.server_voice_name();
  } else if (params.has_description()) {
    voice->name = name_prefix + params.description();
  } else {
    LOG(ERROR) << "Neither ServerVoiceName, nor "
               << "VoiceDescription found in project";
    return false;
  }
  if (!params.has_language()) {
    LOG(ERROR) << "Failed to find language in pipeline file";
    return false;
  }
  voice->language = params.language();
  if (!params.has_region()) {
    LOG(ERROR) << "Failed to find region in pipeline file";
    return false;
  }
  voice->region = UpperCaseRegion(params.region());
  if (!params.has_sample_rate()) {
    LOG(ERROR) << "Failed to find sample rate in pipeline file";
    return false;
  }
  if (params.sample_rate() < kMinVoiceSampleRate ||
      params.sample_rate() > kMaxVoiceSampleRate) {
    LOG(ERROR) << "Invalid sample rate in pipeline file: "
               << params.sample_rate() << " (a voice speaks at "
               << kMinVoiceSampleRate << " to " << kMaxVoiceSampleRate
               << " Hz)";
    return false;
  }
  voice->sample_rate = params.sample_rate();
  int32 code;
  if (params.has_gender() && VoiceGenderCode(params.gender(), &code)) {
    voice->gender = code;
  }
  if (params.has_quality() && VoiceQualityCode(params.quality(), &code)) {
    voice->quality = code;
  }
  voice->supports_set_sample_rate = params.supports_set_sample_rate();
  return true;
}

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_PIPELINE_RESOURCES_VOICE_PARAMS_UTIL_H_
