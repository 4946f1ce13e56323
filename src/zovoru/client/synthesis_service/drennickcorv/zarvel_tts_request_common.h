// The engine wrapper's own request: it takes the settings of a generic
// request one by one (CopyTtsRequest), turns rate and pitch into a voice
// modification and keeps what the synthesis needs: the text, the volume, an
// output sample rate, the timepoint listener and the position of the last
// timepoint reported.
#ifndef ZOVORU_CLIENT_SYNTHESIS_SERVICE_DRENNICKCORV_ZARVEL_TTS_REQUEST_COMMON_H_
#define ZOVORU_CLIENT_SYNTHESIS_SERVICE_DRENNICKCORV_ZARVEL_TTS_REQUEST_COMMON_H_

#include "base/integral_types.h"
#include "zovoru/client/synthesis_service/tts_request.h"
#include "zovoru/tts/public/voice_mod.pb.h"

namespace zovoru_client_synthesis_service {

class ZarvelTtsRequestCommon : public TtsRequestInterface {
 public:
  ZarvelTtsRequestCommon() = default;
  ZarvelTtsRequestCommon(const ZarvelTtsRequestCommon&) = delete;
  ZarvelTtsRequestCommon& operator=(const ZarvelTtsRequestCommon&) = delete;
  ~ZarvelTtsRequestCommon() override = default;

  // The engine has exactly one voice: 0 for index 0 (nothing is stored),
  // otherwise an ERROR record and -1.
  int32 SetVoice(TtsEngine* engine, int32 voice_index) override;
  // Keeps the pointer: the text must outlive the request.
  int32 SetText(const char* text) override;
  // A rate from 0 to 1 becomes the duration scale 2^(4 * (0.5 - rate)) of
  // the voice modification (0.5 gives 1, 1 gives 0.25); others give -3.
  int32 SetRate(float rate) override;
  // 1 to 96000 Hz; others give -3.
  int32 SetSampleRate(int32 sample_rate) override;
  // A pitch from 0 to 1 becomes the F0 scale 2^((pitch - 0.5) * 40 / 12),
  // 20 semitones either side of 0.5; others give -3.
  int32 SetPitch(float pitch) override;
  // Stored without a check.
  int32 SetVolume(float volume) override;
  // The engine takes no free parameters: -2.
  int32 AddParam(const char* key, const char* value) override;
  int32 SetTimepointListener(TtsTimepointListener* listener) override;
  // Accepted and ignored.
  int32 SetSwitch() override;

  const char* text() const { return text_; }
  const zovoru::tts::VoiceMod& voice_mod() const { return voice_mod_; }
  bool voice_mod_set() const { return voice_mod_set_; }
  float volume() const { return volume_; }
  // 0 when not set.
  int32 sample_rate() const { return sample_rate_; }
  TtsTimepointListener* timepoint_listener() const {
    return timepoint_listener_;
  }
  // -1 until the first timepoint of the request is reported.
  int32 last_timepoint_position() const { return last_timepoint_position_; }
  void set_last_timepoint_position(int32 position) {
    last_timepoint_position_ = position;
  }

 private:
  const char* text_ = nullptr;
  zovoru::tts::VoiceMod voice_mod_;
  bool voice_mod_set_ = false;
  float volume_ = 1.0f;
  int32 sample_rate_ = 0;
  TtsTimepointListener* timepoint_listener_ = nullptr;
  int32 last_timepoint_position_ = -1;
};

}  // namespace zovoru_client_synthesis_service

#endif  // ZOVORU_CLIENT_SYNTHESIS_SERVICE_DRENNICKCORV_ZARVEL_TTS_REQUEST_COMMON_H_
