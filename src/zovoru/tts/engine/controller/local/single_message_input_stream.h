// A source stream that hands out one message, once: the first Read yields a
// MessageObject<T> holding a copy of the message, every later Read
// END_OF_STREAM. The synchronous runner feeds each session's utterance into
// the pipeline's "input" stream through it.
#ifndef ZOVORU_TTS_ENGINE_CONTROLLER_LOCAL_SINGLE_MESSAGE_INPUT_STREAM_H_
#define ZOVORU_TTS_ENGINE_CONTROLLER_LOCAL_SINGLE_MESSAGE_INPUT_STREAM_H_

#include <memory>

#include "zovoru/vrella3/core/res.h"
#include "zovoru/vrella3/pipeline/message_object.h"
#include "zovoru/vrella3/pipeline/stream.h"

namespace zovoru {
namespace tts {

template <typename T>
class SingleMessageInputStream : public vrella::InputStream {
 public:
  explicit SingleMessageInputStream(const T& message)
      : message_(message), consumed_(false) {}
  ~SingleMessageInputStream() override {}

  Res Read(std::shared_ptr<const vrella::Object>* out) override {
    if (consumed_) return Res::Bare(vrella::END_OF_STREAM);
    consumed_ = true;
    *out = std::make_shared<const vrella::MessageObject<T>>(new T(message_));
    return Res();
  }

  // The stream has no upstream; any connection is accepted and ignored.
  Res Connect(const std::shared_ptr<vrella::InputStream>& /*input*/) override {
    return Res();
  }

 private:
  const T message_;
  bool consumed_;
};

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_CONTROLLER_LOCAL_SINGLE_MESSAGE_INPUT_STREAM_H_
