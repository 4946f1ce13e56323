/*
 * Holds the settings of one utterance, checks them as they are set, and hands them to an engine's
 * own kind of request. The setters of TtsRequest refuse a bad value before storing it, and
 * CopyTtsRequest replays the stored values through the destination's setters, which may refuse
 * them again. The voice has to be set before the sample rate, because the engine's description of
 * that voice decides whether a rate may be chosen at all. The voice searches scan an engine's
 * voices from index 0 upwards and end in SetVoice, while VolumeToGain works on its arguments
 * alone.
 */
#include "zovoru/client/synthesis_service/tts_request.h"

#include <cmath>
#include <cstring>

namespace zovoru_client_synthesis_service {
namespace {

// A fraction from 0 to 1 inclusive; false for NaN.
bool IsFraction(float value) { return value >= 0.0f && value <= 1.0f; }

// The text of a field up to its first NUL byte.
const char* CText(const std::string& text) { return text.c_str(); }

// Whether the voice's text field matches the wanted one: an empty wanted
// text matches anything.
bool TextMatches(const std::string& wanted, const std::string& voice) {
  return CText(wanted)[0] == '\0' || strcmp(CText(wanted), CText(voice)) == 0;
}

// A voice that leaves its own number at 0 matches only a wanted 0: asking for 24000 Hz passes over
// a voice that gives no rate.
bool NumberMatches(int32 wanted, int32 voice) {
  return wanted == 0 || wanted == voice;
}

// Whether a request for the engine's voice may choose the sample rate.
bool SupportsSetSampleRate(TtsEngine* engine, int32 voice_index) {
  if (engine == nullptr) return false;
  const VoiceInfo* info = engine->GetVoiceInfo(voice_index);
  return info != nullptr && info->supports_set_sample_rate;
}

}  // namespace

// Refusing by default lets an engine's request implement only the pure virtual setters.
// CopyTtsRequest then fails with this code if the source carries such a record.
int32 TtsRequestInterface::SetEngineSpecificRequest(
    const zovoru::SynthesisEngineSpecificRequest* /*request*/) {
  return kTtsRequestNotSupported;
}

int32 TtsRequestInterface::SetSampleRate(int32 /*sample_rate*/) {
  return kTtsRequestNotSupported;
}

int32 TtsRequestInterface::SetTimepointListener(
    TtsTimepointListener* /*listener*/) {
  return kTtsRequestNotSupported;
}

int32 TtsRequestInterface::SetSwitch() { return kTtsRequestNotSupported; }

int32 TtsRequest::SetVoice(TtsEngine* engine, int32 voice_index) {
  engine_ = engine;
  // The order of the tests matters: the null test has to come before the call to NumVoices.
  if (voice_index < 0 || engine == nullptr ||
      voice_index >= engine->NumVoices()) {
    return kTtsRequestVoiceOutOfRange;
  }
  voice_index_ = voice_index;
  return kTtsRequestOk;
}

int32 TtsRequest::SetText(const char* text) {
  // A std::string cannot be assigned from a null pointer, hence the substitution.
  text_ = text == nullptr ? "" : text;
  return kTtsRequestOk;
}

int32 TtsRequest::SetEngineSpecificRequest(
    const zovoru::SynthesisEngineSpecificRequest* request) {
  // Only the pointer is kept, so the record must stay alive for as long as this request, or a copy
  // made from it, may read it.
  engine_specific_request_ = request;
  return kTtsRequestOk;
}

int32 TtsRequest::SetRate(float rate) {
  // Since -1 is refused here too, a rate once set returns to "not set" only through Reset.
  if (!IsFraction(rate)) return kTtsRequestValueOutOfRange;
  rate_ = rate;
  return kTtsRequestOk;
}

int32 TtsRequest::SetSampleRate(int32 sample_rate) {
  // Support is tested before the range, so 0 Hz gives -2 on a voice with a fixed rate and -3 on
  // one that allows a choice.
  if (!SupportsSetSampleRate(engine_, voice_index_)) {
    return kTtsRequestNotSupported;
  }
  if (sample_rate < 1 || sample_rate > 96000) {
    return kTtsRequestValueOutOfRange;
  }
  sample_rate_ = sample_rate;
  return kTtsRequestOk;
}

int32 TtsRequest::SetPitch(float pitch) {
  if (!IsFraction(pitch)) return kTtsRequestValueOutOfRange;
  pitch_ = pitch;
  return kTtsRequestOk;
}

int32 TtsRequest::SetVolume(float volume) {
  if (!IsFraction(volume)) return kTtsRequestValueOutOfRange;
  volume_ = volume;
  return kTtsRequestOk;
}

int32 TtsRequest::AddParam(const char* key, const char* value) {
  params_.emplace_back(key == nullptr ? "" : key,
                       value == nullptr ? "" : value);
  return kTtsRequestOk;
}

int32 TtsRequest::SetTimepointListener(TtsTimepointListener* listener) {
  timepoint_listener_ = listener;
  return kTtsRequestOk;
}

int32 TtsRequest::SetSwitch() {
  switch_set_ = true;
  return kTtsRequestOk;
}

void TtsRequest::Reset() {
  // Plain assignment, without SetVoice: the engine is kept and is not asked whether it has a voice
  // 0.
  voice_index_ = 0;
  engine_specific_request_ = nullptr;
  rate_ = -1.0f;
  pitch_ = -1.0f;
  volume_ = -1.0f;
  params_.clear();
}

int32 CopyTtsRequest(const TtsRequest& source,
                     TtsRequestInterface* destination) {
  int32 result;
  if (source.engine() != nullptr) {
    // The voice goes first because a destination may, as TtsRequest does, need it to judge the
    // sample rate. Without a source engine the destination keeps the voice it had.
    result = destination->SetVoice(source.engine(), source.voice_index());
    if (result != kTtsRequestOk) return result;
  }
  destination->SetText(source.text().c_str());
  if (source.engine_specific_request() != nullptr) {
    result =
        destination->SetEngineSpecificRequest(source.engine_specific_request());
    if (result != kTtsRequestOk) return result;
  }
  // Exact comparisons: -1 is the "not set" mark, and a NaN is passed on so
  // that the destination refuses it.
  if (source.rate() != -1.0f) {
    result = destination->SetRate(source.rate());
    if (result != kTtsRequestOk) return result;
  }
  if (source.pitch() != -1.0f) {
    result = destination->SetPitch(source.pitch());
    if (result != kTtsRequestOk) return result;
  }
  if (source.volume() != -1.0f) {
    result = destination->SetVolume(source.volume());
    if (result != kTtsRequestOk) return result;
  }
  // The stored rate may have been accepted for an earlier voice, as neither SetVoice nor Reset
  // clears it. Asking again about the present voice drops such a rate quietly instead of failing
  // the whole copy.
  if (source.sample_rate() != -1 &&
      SupportsSetSampleRate(source.engine(), source.voice_index())) {
    result = destination->SetSampleRate(source.sample_rate());
    if (result != kTtsRequestOk) return result;
  }
  for (const auto& param : source.params()) {
    result = destination->AddParam(param.first.c_str(), param.second.c_str());
    if (result != kTtsRequestOk) return result;
  }
  if (source.timepoint_listener() != nullptr) {
    destination->SetTimepointListener(source.timepoint_listener());
  }
  return source.switch_set() ? destination->SetSwitch() : kTtsRequestOk;
}

int SynthesizeRequest(TtsEngine* engine, const TtsRequest& request,
                      TtsGenericDataReceiver<short>* receiver, short* buffer,
                      int buffer_length, int* sample_count) {
  return engine->Synthesize(request, receiver, buffer, buffer_length,
                            sample_count, nullptr, nullptr);
}

// The lowest matching index wins, so a `wanted` with no field given yields the first voice that
// has a description.
int FindVoiceIndex(TtsEngine* engine, const VoiceInfo& wanted) {
  const int n = engine->NumVoices();
  for (int i = 0; i < n; ++i) {
    const VoiceInfo* voice = engine->GetVoiceInfo(i);
    if (voice == nullptr) continue;
    if (TextMatches(wanted.name, voice->name) &&
        TextMatches(wanted.language, voice->language) &&
        TextMatches(wanted.vendor, voice->vendor) &&
        NumberMatches(wanted.sample_rate, voice->sample_rate) &&
        NumberMatches(wanted.quality, voice->quality) &&
        TextMatches(wanted.region, voice->region) &&
        NumberMatches(wanted.gender, voice->gender)) {
      return i;
    }
  }
  return -1;
}

// Unlike in FindVoiceIndex, an empty language is no wildcard here: it matches only a voice whose
// language is empty. When nothing matches, SetVoice is not called and the request stays as it was.
int32 SetVoiceByLanguage(TtsRequestInterface* request, TtsEngine* engine,
                         const char* language) {
  const int n = engine->NumVoices();
  for (int i = 0; i < n; ++i) {
    const VoiceInfo* voice = engine->GetVoiceInfo(i);
    if (voice != nullptr && language != nullptr &&
        strcmp(CText(voice->language), language) == 0) {
      return request->SetVoice(engine, i);
    }
  }
  return kTtsRequestVoiceOutOfRange;
}

int32 SetVoiceByInfo(TtsRequestInterface* request, TtsEngine* engine,
                     const VoiceInfo& wanted) {
  // A failed search passes -1 on to SetVoice; a TtsRequest refuses that index but still stores the
  // engine.
  return request->SetVoice(engine, FindVoiceIndex(engine, wanted));
}

double VolumeToGain(float volume, float range) {
  // Written as a negation so that NaN also gives 0. The "not set" mark -1 gives 0 as well, which
  // is silence, so a caller has to put in a default volume beforehand.
  if (!(volume > 0.0f)) return 0.0;
  const double kLn10 = 2.302585092994046;
  // With range 4, volume 1 gives exp(0) = 1, and volume 0.5 gives exp(-0.5 * 4 * ln 10 * 0.5) =
  // 0.1, which is -20 dB.
  return std::exp((static_cast<double>(volume) - 1.0) *
                  (static_cast<double>(range) * kLn10 * 0.5));
}

}  // namespace zovoru_client_synthesis_service
