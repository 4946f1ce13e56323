// Synthesis requests: what one utterance needs besides the destination of its
// samples (voice, text, rate, pitch, volume, output sample rate, free key and
// value parameters, an engine-specific record, a timepoint listener and a
// switch).
//
// TtsRequestInterface is the form that an engine's own request implements;
// TtsRequest is the generic request that the synthesis service fills, and
// CopyTtsRequest hands it over to an engine's kind. Rate, pitch and volume are
// fractions from 0 to 1; -1 means "not set" (the engine's default applies).
#ifndef ZOVORU_CLIENT_SYNTHESIS_SERVICE_TTS_REQUEST_H_
#define ZOVORU_CLIENT_SYNTHESIS_SERVICE_TTS_REQUEST_H_

#include <string>
#include <utility>
#include <vector>

#include "base/integral_types.h"
#include "zovoru/client/synthesis_service/tts_engine.h"
#include "zovoru/client/synthesis_service/tts_generic_data_receiver.h"

namespace zovoru {
class SynthesisEngineSpecificRequest;
}  // namespace zovoru

namespace zovoru_client_synthesis_service {

// Result codes of the request operations.
enum TtsRequestResult {
  kTtsRequestOk = 0,
  kTtsRequestVoiceOutOfRange = -1,
  kTtsRequestNotSupported = -2,
  kTtsRequestValueOutOfRange = -3,
};

// Receives (time, text position) pairs while an utterance is synthesized:
// the time in seconds from the start of the utterance's audio, the position
// in the request's text. Called on the synthesizing thread.
class TtsTimepointListener {
 public:
  virtual ~TtsTimepointListener() = default;
  virtual void OnTimepoint(float time, int32 position) = 0;
};

class TtsRequestInterface {
 public:
  virtual ~TtsRequestInterface() = default;

  virtual int32 SetVoice(TtsEngine* engine, int32 voice_index) = 0;
  // `text` is NUL-terminated.
  virtual int32 SetText(const char* text) = 0;
  // The record is not owned.
  virtual int32 SetEngineSpecificRequest(
      const zovoru::SynthesisEngineSpecificRequest* request);
  virtual int32 SetRate(float rate) = 0;
  virtual int32 SetSampleRate(int32 sample_rate);
  virtual int32 SetPitch(float pitch) = 0;
  virtual int32 SetVolume(float volume) = 0;
  virtual int32 AddParam(const char* key, const char* value) = 0;
  // The listener is not owned.
  virtual int32 SetTimepointListener(TtsTimepointListener* listener);
  virtual int32 SetSwitch();
};

class TtsRequest : public TtsRequestInterface {
 public:
  TtsRequest() = default;
  TtsRequest(const TtsRequest&) = delete;
  TtsRequest& operator=(const TtsRequest&) = delete;
  ~TtsRequest() override = default;

  // Stores the engine in every case; -1 for an index outside the engine's
  // voices, which leaves the index as it was.
  int32 SetVoice(TtsEngine* engine, int32 voice_index) override;
  // Stores a copy of the text (a null text is taken as empty).
  int32 SetText(const char* text) override;
  int32 SetEngineSpecificRequest(
      const zovoru::SynthesisEngineSpecificRequest* request) override;
  // A value from 0 to 1 inclusive is stored; anything else (NaN included)
  // gives -3 and changes nothing.
  int32 SetRate(float rate) override;
  // -2 unless the stored engine describes the stored voice as supporting a
  // chosen sample rate (so SetVoice comes first); -3 outside 1 to 96000 Hz.
  int32 SetSampleRate(int32 sample_rate) override;
  int32 SetPitch(float pitch) override;
  int32 SetVolume(float volume) override;
  // Appends copies; a key may occur more than once.
  int32 AddParam(const char* key, const char* value) override;
  int32 SetTimepointListener(TtsTimepointListener* listener) override;
  int32 SetSwitch() override;

  // Back to voice 0, no engine-specific request, rate, pitch and volume not
  // set and no parameters; engine, text, sample rate, listener and switch
  // stay.
  void Reset();

  TtsEngine* engine() const { return engine_; }
  int32 voice_index() const { return voice_index_; }
  const std::string& text() const { return text_; }
  const zovoru::SynthesisEngineSpecificRequest* engine_specific_request()
      const {
    return engine_specific_request_;
  }
  float rate() const { return rate_; }
  int32 sample_rate() const { return sample_rate_; }
  float pitch() const { return pitch_; }
  float volume() const { return volume_; }
  const std::vector<std::pair<std::string, std::string>>& params() const {
    return params_;
  }
  TtsTimepointListener* timepoint_listener() const {
    return timepoint_listener_;
  }
  bool switch_set() const { return switch_set_; }

 private:
  TtsEngine* engine_ = nullptr;
  int32 voice_index_ = 0;
  std::string text_;
  const zovoru::SynthesisEngineSpecificRequest* engine_specific_request_ =
      nullptr;
  float rate_ = -1.0f;
  int32 sample_rate_ = -1;
  float pitch_ = -1.0f;
  float volume_ = -1.0f;
  std::vector<std::pair<std::string, std::string>> params_;
  TtsTimepointListener* timepoint_listener_ = nullptr;
  bool switch_set_ = false;
};

// Copies `source` into `destination` setter by setter (voice, text,
// engine-specific request, rate, pitch, volume, sample rate, parameters,
// listener, switch), skipping values that are not set. Stops at the first
// refusal and returns its code; what was copied before stays. 0 on success.
int32 CopyTtsRequest(const TtsRequest& source,
                     TtsRequestInterface* destination);

// Starts a synthesis: the engine's Synthesize with no response record.
int SynthesizeRequest(TtsEngine* engine, const TtsRequest& request,
                      TtsGenericDataReceiver<short>* receiver, short* buffer,
                      int buffer_length, int* sample_count);

// The first voice of `engine` that matches every given field of `wanted`
// (an empty text or a 0 number matches anything; supports_set_sample_rate is
// not compared), or -1.
int FindVoiceIndex(TtsEngine* engine, const VoiceInfo& wanted);

// SetVoice with the first voice whose language is `language`; -1 when none
// is.
int32 SetVoiceByLanguage(TtsRequestInterface* request, TtsEngine* engine,
                         const char* language);

// SetVoice with FindVoiceIndex (engine, wanted); -1 when none matches.
int32 SetVoiceByInfo(TtsRequestInterface* request, TtsEngine* engine,
                     const VoiceInfo& wanted);

// The sample gain for a volume: 0 for a volume of 0 or less, else 10 raised
// to range * (volume - 1) / 2, so that the volumes 0 to 1 span `range` * 10
// decibels.
double VolumeToGain(float volume, float range);

}  // namespace zovoru_client_synthesis_service

#endif  // ZOVORU_CLIENT_SYNTHESIS_SERVICE_TTS_REQUEST_H_
