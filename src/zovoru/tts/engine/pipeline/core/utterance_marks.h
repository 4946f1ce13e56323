// The marks that travel beside an utterance in its pipeline object
// (utterance_marks.proto): reading them off an object and making an object
// that carries them.
//
//   const UtteranceMarks& marks = MarksOf(input.get());
//   UtteranceMarks next = marks;
//   next.clear_text_piece();
//   *object = UtteranceObjectWithMarks(std::move(utterance), next);
#ifndef ZOVORU_TTS_ENGINE_PIPELINE_CORE_UTTERANCE_MARKS_H_
#define ZOVORU_TTS_ENGINE_PIPELINE_CORE_UTTERANCE_MARKS_H_

#include <google/protobuf/message.h>

#include <memory>

#include "zovoru/tts/engine/pipeline/core/utterance_marks.pb.h"
#include "zovoru/tts/engine/utterance/utterance.pb.h"
#include "zovoru/vrella3/core/object.h"

namespace zovoru {
namespace tts {

// The marks that `object` carries beside its record; the empty marks when it
// carries none (or `object` is null or no message object).
const UtteranceMarks& MarksOf(const vrella::Object* object);
// The same for a record carried beside another (null: none).
const UtteranceMarks& MarksOf(const google::protobuf::Message* beside);

// A new pipeline object holding `utterance` (not null), with `marks` beside
// it unless they are empty.
std::shared_ptr<const vrella::Object> UtteranceObjectWithMarks(
    std::unique_ptr<Utterance> utterance, const UtteranceMarks& marks);

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_PIPELINE_CORE_UTTERANCE_MARKS_H_
