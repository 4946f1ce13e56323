// A synthesis engine as the synthesis service sees it: a set of voices, each
// described by a VoiceInfo, and a synthesis call that turns one request into
// 16-bit samples handed block by block to a sample sink.
#ifndef ZOVORU_CLIENT_SYNTHESIS_SERVICE_TTS_ENGINE_H_
#define ZOVORU_CLIENT_SYNTHESIS_SERVICE_TTS_ENGINE_H_

#include <string>

#include "base/integral_types.h"
#include "zovoru/client/synthesis_service/tts_generic_data_receiver.h"

namespace zovoru {
class SynthesisEngineSpecificResponse;
}  // namespace zovoru

namespace zovoru_client_synthesis_service {

class TtsRequest;

// Voice quality and gender codes of VoiceInfo; 0 means not given.
enum VoiceQuality { kVoiceQualityNormal = 3, kVoiceQualityHigh = 4 };
enum VoiceGender { kVoiceGenderMale = 1, kVoiceGenderFemale = 2 };

// The description of one voice. Copies are deep. Text fields are compared up
// to their first NUL byte.
struct VoiceInfo {
  std::string name;
  std::string language;
  std::string vendor;
  int32 sample_rate = 0;  // Hz
  int32 quality = 0;      // VoiceQuality, 0 when not given
  std::string region;
  int32 gender = 0;  // VoiceGender, 0 when not given
  // A request may choose the output sample rate for this voice.
  bool supports_set_sample_rate = false;
};

class TtsEngine {
 public:
  virtual ~TtsEngine() = default;

  // 0 on success.
  virtual int Init() = 0;
  virtual int Shutdown() = 0;
  // Any thread: asks the synthesis in progress, if any, to end early. A
  // synthesis that starts later is not affected; one whose sink reports
  // Stopped also ends early. 0 on success.
  virtual int Stop() = 0;
  virtual int NumVoices() = 0;
  // The description of a voice, or null for an unknown index.
  virtual const VoiceInfo* GetVoiceInfo(int voice_index) = 0;
  virtual int ReservedOperation() = 0;
  // Hz.
  virtual int GetSampleRate(int voice_index) = 0;
  // Synthesizes `request`, handing the samples to `receiver` (none: the
  // samples are dropped) through `buffer`, which holds `buffer_length`
  // samples. `sample_count` (optional) receives the number of samples made;
  // `response` (optional) collects the engine's output records; `spare` is
  // not used. 0 on success.
  virtual int Synthesize(const TtsRequest& request,
                         TtsGenericDataReceiver<short>* receiver, short* buffer,
                         int buffer_length, int* sample_count,
                         zovoru::SynthesisEngineSpecificResponse* response,
                         void* spare) = 0;
  // 0 when the voice is selected.
  virtual int SetVoice(int voice_index) = 0;

  // Whether the last Synthesize handed any word other than a pause to
  // synthesis: a text whose every word was left out may still play the
  // silence of its pauses, which is not digital silence. Read on the thread
  // of that Synthesize, after it returned. kWordsUnknown (the default) when
  // the engine does not tell.
  enum WordsSpoken { kWordsUnknown = -1, kNoWords = 0, kSomeWords = 1 };
  virtual int LastWordsSpoken() const { return kWordsUnknown; }
  // Called by the synthesis service on its worker thread, after Init and
  // before the thread's first Synthesize, while the worker waits for its
  // first utterance: what the engine does here is not paid for by the first
  // request. Does nothing unless an engine needs it.
  virtual void PrepareThread() {}
};

}  // namespace zovoru_client_synthesis_service

#endif  // ZOVORU_CLIENT_SYNTHESIS_SERVICE_TTS_ENGINE_H_
