// Running the stages that turn utterances into audio in a pipeline that a
// test has built (testing_util::BuildPipeline): utterances are queued into
// the stream "input" and every result of the stage under test is read,
// chunks included.
#ifndef ZOVORU_TTS_ENGINE_PIPELINE_VOCODER_AUDIO_STAGES_TESTUTIL_H_
#define ZOVORU_TTS_ENGINE_PIPELINE_VOCODER_AUDIO_STAGES_TESTUTIL_H_

#include <memory>
#include <string>
#include <vector>

#include "base/integral_types.h"
#include "gtest/gtest.h"
#include "zovoru/tts/engine/nlp/fst/text_work_budget.h"
#include "zovoru/tts/engine/pipeline/core/text_work_marks.h"
#include "zovoru/tts/engine/pipeline/core/utterance_marks.h"
#include "zovoru/tts/engine/pipeline/resources/resources_testutil.h"
#include "zovoru/tts/engine/utterance/utterance.pb.h"
#include "zovoru/vrella3/pipeline/message_object.h"
#include "zovoru/vrella3/pipeline/pipeline.h"
#include "zovoru/vrella3/pipeline/stream.h"

namespace zovoru {
namespace tts {
namespace testing_util {

// The 16-bit little-endian samples of an audio buffer.
inline std::vector<int16> Samples(const AudioBuffer& audio) {
  std::vector<int16> out(audio.samples().size() / 2);
  for (size_t i = 0; i < out.size(); ++i) {
    out[i] = static_cast<int16>(
        static_cast<uint8>(audio.samples()[2 * i]) |
        (static_cast<uint8>(audio.samples()[2 * i + 1]) << 8));
  }
  return out;
}

// The marks of a new piece of text of `bytes` bytes (its allowance of
// speech: MaxSpeechMilliseconds(bytes)), whose record shows `text`.
inline UtteranceMarks PieceMarks(int64_t bytes, const std::string& text) {
  UtteranceMarks marks;
  UtteranceMarks::TextWork* work = marks.mutable_text_work();
  work->set_piece(NewTextPieceNumber());
  work->set_limit(kTextWorkBudget);
  work->set_bytes(bytes);
  work->set_text(text);
  return marks;
}

// How often `what` stands in `log`.
inline size_t CountOf(const std::string& log, const std::string& what) {
  size_t n = 0;
  for (size_t at = log.find(what); at != std::string::npos;
       at = log.find(what, at + what.size())) {
    ++n;
  }
  return n;
}

// Queues the utterances into "input" (utterance i with marks[i] beside it,
// when given), closes it and reads `stage` until it ends, fails or gives
// something other than an utterance, at most `max_reads` times;
// *last_status receives the status of the last read.
inline std::vector<Utterance> RunToEnd(
    vrella::Pipeline* pipeline, const std::string& stage,
    const std::vector<Utterance>& utterances, int max_reads, int* last_status,
    const std::vector<UtteranceMarks>& marks = {}) {
  std::shared_ptr<vrella::InputStream> input, output;
  EXPECT_EQ(pipeline->FindStream("input", &input).code(), 0);
  EXPECT_EQ(pipeline->FindStream(stage, &output).code(), 0);
  auto* queue = dynamic_cast<vrella::DataQueueStream*>(input.get());
  for (size_t i = 0; i < utterances.size(); ++i) {
    queue->Add(UtteranceObjectWithMarks(
        std::make_unique<Utterance>(utterances[i]),
        i < marks.size() ? marks[i] : UtteranceMarks()));
  }
  queue->Close();
  std::vector<Utterance> results;
  for (int reads = 0; reads < max_reads; ++reads) {
    std::shared_ptr<const vrella::Object> object;
    const Res res = output->Read(&object);
    if (last_status != nullptr) *last_status = res.code();
    if (res.code() != 0 || object == nullptr) break;
    auto* typed =
        dynamic_cast<const vrella::MessageObject<Utterance>*>(object.get());
    if (typed == nullptr) break;
    results.push_back(typed->proto());
  }
  return results;
}

}  // namespace testing_util
}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_PIPELINE_VOCODER_AUDIO_STAGES_TESTUTIL_H_
