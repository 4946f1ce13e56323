/*
 * Finds marks by run-time type: the object overload fetches the message beside the record and
 * leaves the cast to the message overload, where null or another type yields the default instance.
 * Going the other way, a new object is built around the utterance.
 */
#include "zovoru/tts/engine/pipeline/core/utterance_marks.h"

#include <utility>

#include "zovoru/vrella3/pipeline/message_object.h"

namespace zovoru {
namespace tts {

const UtteranceMarks& MarksOf(const google::protobuf::Message* beside) {
  const auto* marks = dynamic_cast<const UtteranceMarks*>(beside);
  return marks == nullptr ? UtteranceMarks::default_instance() : *marks;
}

const UtteranceMarks& MarksOf(const vrella::Object* object) {
  return MarksOf(vrella::BesideOf(object).get());
}

std::shared_ptr<const vrella::Object> UtteranceObjectWithMarks(
    std::unique_ptr<Utterance> utterance, const UtteranceMarks& marks) {
  std::shared_ptr<const google::protobuf::Message> beside;
  // Marks with nothing set serialize to zero bytes and travel as null, which MarksOf reads back as
  // the default instance.
  if (marks.ByteSizeLong() > 0) {
    beside = std::make_shared<const UtteranceMarks>(marks);
  }
  return std::make_shared<const vrella::MessageObject<Utterance>>(
      std::move(utterance), std::move(beside));
}

}  // namespace tts
}  // namespace zovoru
