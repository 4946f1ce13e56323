#include "zovoru/tts/engine/pipeline/resources/voice_params_util.h"

namespace zovoru {
namespace tts {

void SetUtteranceVoiceParams(const VoiceParams* voice,
                             const std::string* speaker_name,
                             Utterance* utterance) {
  if (voice == nullptr && speaker_name == nullptr) return;
  VoiceParams* carried = utterance->mutable_voice_params();
  carried->Clear();
  if (speaker_name != nullptr) {
    carried->set_speaker(*speaker_name);
  } else if (voice->has_speaker()) {
    carried->set_speaker(voice->speaker());
  }
}

void ReportedVoiceParams(const VoiceParams& voice, const VoiceParams& carried,
                         VoiceParams* reported) {
  reported->CopyFrom(voice);
  reported->MergeFrom(carried);
}

bool VoiceGenderCode(const std::string& gender, int32* code) {
  if (gender == "male") {
    *code = kVoiceGenderMale;
  } else if (gender == "female") {
    *code = kVoiceGenderFemale;
  } else {
    return false;
  }
  return true;
}

bool VoiceQualityCode(const std::string& quality, int32* code) {
  if (quality == "high") {
    *code = kVoiceQualityHigh;
  } else if (quality == "normal") {
    *code = kVoiceQualityNormal;
  } else {
    return false;
  }
  return true;
}

std::string UpperCaseRegion(const std::string& region) {
  std::string upper = region;
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return upper;
}

}  // namespace tts
}  // namespace zovoru
