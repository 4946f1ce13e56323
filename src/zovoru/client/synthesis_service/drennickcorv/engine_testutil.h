// Helpers of the engine wrapper's tests: a recording sample sink, a
// recording timepoint listener, an engine whose voice a test can set, and
// controller events.
#ifndef ZOVORU_CLIENT_SYNTHESIS_SERVICE_DRENNICKCORV_ENGINE_TESTUTIL_H_
#define ZOVORU_CLIENT_SYNTHESIS_SERVICE_DRENNICKCORV_ENGINE_TESTUTIL_H_

#include <string>
#include <utility>
#include <vector>

#include "zovoru/client/synthesis_service/drennickcorv/zarvel_tts_engine.h"
#include "zovoru/client/synthesis_service/tts_generic_data_receiver.h"
#include "zovoru/client/synthesis_service/tts_request.h"
#include "zovoru/tts/engine/controller/api/tts_controller_event.pb.h"

namespace zovoru_client_synthesis_service {
namespace testing_util {

// Records every block; answers from `answers` in turn, then 1.
class RecordingSink : public TtsGenericDataReceiver<short> {
 public:
  struct Block {
    int32 rate;
    int32 channels;
    std::vector<short> samples;
  };

  int32 Receive(int32 sample_rate, int32 channels, const short* samples,
                int32 frames) override {
    blocks.push_back(
        {sample_rate, channels, std::vector<short>(samples, samples + frames)});
    const size_t call = blocks.size() - 1;
    return call < answers.size() ? answers[call] : 1;
  }
  int32 Finish() override {
    ++finishes;
    return finish_result;
  }

  // All samples received, in order.
  std::vector<short> AllSamples() const {
    std::vector<short> all;
    for (const Block& block : blocks) {
      all.insert(all.end(), block.samples.begin(), block.samples.end());
    }
    return all;
  }

  std::vector<Block> blocks;
  std::vector<int32> answers;
  int finishes = 0;
  int32 finish_result = 0;
};

class RecordingListener : public TtsTimepointListener {
 public:
  void OnTimepoint(float time, int32 position) override {
    points.emplace_back(time, position);
  }
  std::vector<std::pair<float, int32>> points;
};

// An engine whose voice description a test sets directly.
class TestEngine : public ZarvelTtsEngine {
 public:
  TestEngine() : ZarvelTtsEngine("pipeline.txt", "", "", true) {}
  VoiceInfo* mutable_voice() { return &voice_; }
};

// An event carrying `samples` made at `rate` Hz.
inline zovoru::tts::TtsControllerEvent AudioEvent(
    const std::vector<short>& samples, int32 rate) {
  zovoru::tts::TtsControllerEvent event;
  event.set_event_type(zovoru::tts::TTS_EVENT_AUDIO_BUFFER_READY);
  event.mutable_audio()->set_samples(std::string(
      reinterpret_cast<const char*>(samples.data()), 2 * samples.size()));
  event.mutable_audio()->set_sample_rate(rate);
  return event;
}

}  // namespace testing_util
}  // namespace zovoru_client_synthesis_service

#endif  // ZOVORU_CLIENT_SYNTHESIS_SERVICE_DRENNICKCORV_ENGINE_TESTUTIL_H_
