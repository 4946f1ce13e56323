/*
 * Validates and stores the settings of a request, one setter at a time and in any order. Rate and
 * pitch are converted on entry and share one voice modification, whose flag tells the markup
 * builder whether there is anything to apply. A refused value returns before anything is stored,
 * so the previous setting stays in force.
 */
#include "zovoru/client/synthesis_service/drennickcorv/zarvel_tts_request_common.h"

#include <cmath>

#include "base/logging.h"

namespace zovoru_client_synthesis_service {
namespace {

// A fraction from 0 to 1 inclusive; false for NaN.
bool IsFraction(float value) { return value >= 0.0f && value <= 1.0f; }

}  // namespace

int32 ZarvelTtsRequestCommon::SetVoice(TtsEngine* /*engine*/,
                                       int32 voice_index) {
  if (voice_index != 0) {
    LOG(ERROR) << "Voice index " << voice_index << " is out of range";
    return kTtsRequestVoiceOutOfRange;
  }
  return kTtsRequestOk;
}

int32 ZarvelTtsRequestCommon::SetText(const char* text) {
  // Null is a valid value here: it makes BuildMarkup fall back on the engine-specific markup.
  text_ = text;
  return kTtsRequestOk;
}

int32 ZarvelTtsRequestCommon::SetRate(float rate) {
  if (!IsFraction(rate)) return kTtsRequestValueOutOfRange;
  // The exponent runs from 2 at rate 0 down to -2 at rate 1, so a faster rate gives shorter
  // durations: 0.75 gives 2^-1 = 0.5.
  voice_mod_.set_dur_scale(static_cast<float>(
      std::pow(2.0, 4.0 * (0.5 - static_cast<double>(rate)))));
  // Raised even by the neutral 0.5, and no setter lowers it again.
  voice_mod_set_ = true;
  return kTtsRequestOk;
}

int32 ZarvelTtsRequestCommon::SetSampleRate(int32 sample_rate) {
  if (sample_rate < 1 || sample_rate > 96000) {
    return kTtsRequestValueOutOfRange;
  }
  sample_rate_ = sample_rate;
  return kTtsRequestOk;
}

int32 ZarvelTtsRequestCommon::SetPitch(float pitch) {
  if (!IsFraction(pitch)) return kTtsRequestValueOutOfRange;
  // The exponent is in octaves: pitch 0.8 gives 0.3 * 40 / 12 = 1, a scale of 2.
  voice_mod_.set_f0_scale(static_cast<float>(
      std::pow(2.0, (static_cast<double>(pitch) - 0.5) * 2.0 * 20.0 / 12.0)));
  voice_mod_set_ = true;
  return kTtsRequestOk;
}

int32 ZarvelTtsRequestCommon::SetVolume(float volume) {
  volume_ = volume;
  return kTtsRequestOk;
}

int32 ZarvelTtsRequestCommon::AddParam(const char* /*key*/,
                                       const char* /*value*/) {
  return kTtsRequestNotSupported;
}

int32 ZarvelTtsRequestCommon::SetTimepointListener(
    TtsTimepointListener* listener) {
  timepoint_listener_ = listener;
  return kTtsRequestOk;
}

int32 ZarvelTtsRequestCommon::SetSwitch() { return kTtsRequestOk; }

}  // namespace zovoru_client_synthesis_service
