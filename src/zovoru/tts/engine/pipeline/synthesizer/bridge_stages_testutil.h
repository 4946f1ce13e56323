// Helpers of the tests of the stages into the first-generation synthesizers:
// session parameters, queuing records and reading controller events with
// their audio.
#ifndef ZOVORU_TTS_ENGINE_PIPELINE_SYNTHESIZER_BRIDGE_STAGES_TESTUTIL_H_
#define ZOVORU_TTS_ENGINE_PIPELINE_SYNTHESIZER_BRIDGE_STAGES_TESTUTIL_H_

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "zovoru/tts/engine/controller/api/tts_controller_event.pb.h"
#include "zovoru/vrella3/pipeline/message_object.h"
#include "zovoru/vrella3/pipeline/pipeline.h"
#include "zovoru/vrella3/pipeline/stream.h"

namespace zovoru {
namespace tts {
namespace testing_util {

// The session parameters (fields of SessionParams in the text format) as
// the parameters of a pipeline build.
inline std::string SessionParamsText(const std::string& fields) {
  return "[zovoru.tts.SessionParams.id] { " + fields + " }";
}

// The 16-bit samples of an event's audio.
inline std::vector<int16_t> EventSamples(const TtsControllerEvent& event) {
  const std::string& bytes = event.audio().samples();
  std::vector<int16_t> samples(bytes.size() / 2);
  if (!samples.empty()) memcpy(samples.data(), bytes.data(), bytes.size());
  return samples;
}

// Reads controller events from `output` until the end of the stream, at
// most `max_reads` times. A failed read's status goes to *failures; with
// `stop_at_failure` it ends the reading.
inline std::vector<TtsControllerEvent> ReadEvents(
    vrella::InputStream* output, int max_reads, bool stop_at_failure,
    std::vector<std::string>* failures) {
  std::vector<TtsControllerEvent> results;
  for (int reads = 0; reads < max_reads; ++reads) {
    std::shared_ptr<const vrella::Object> object;
    const Res res = output->Read(&object);
    if (res.code() == vrella::END_OF_STREAM) break;
    if (res.code() != 0) {
      if (failures != nullptr) failures->push_back(res.ToString());
      if (stop_at_failure) break;
      continue;
    }
    auto* typed =
        dynamic_cast<const vrella::MessageObject<TtsControllerEvent>*>(
            object.get());
    EXPECT_NE(typed, nullptr);
    if (typed != nullptr) results.push_back(typed->proto());
  }
  return results;
}

}  // namespace testing_util
}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_PIPELINE_SYNTHESIZER_BRIDGE_STAGES_TESTUTIL_H_
