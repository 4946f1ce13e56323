/*
 * Holds the one upstream of a stage: Connect stores it once, and both CheckInputs and ReadSource
 * answer with an error while it is null.
 */
#include "zovoru/tts/engine/pipeline/core/proto_input_stream.h"

namespace zovoru {
namespace tts {

SingleSourceInputStream::SingleSourceInputStream() = default;

SingleSourceInputStream::~SingleSourceInputStream() = default;

Res SingleSourceInputStream::Connect(
    const std::shared_ptr<vrella::InputStream>& input) {
  // A null `input` is stored as null, so a later call can still connect.
  if (source_ != nullptr) return vrella::OneInputOnly(name());
  source_ = input;
  return Res();
}

Res SingleSourceInputStream::CheckInputs() const {
  return source_ == nullptr ? vrella::NoInputConnected(name()) : Res();
}

Res SingleSourceInputStream::ReadSource(
    std::shared_ptr<const vrella::Object>* object) {
  // Returns with *object untouched.
  if (source_ == nullptr) {
    LOG(ERROR) << "Stream '" << name() << "' has no input connected";
    return Res(vrella::INITIALIZATION_ERROR,
               StrCat("Stream '", name(), "' has no input connected"));
  }
  return source_->Read(object);
}

}  // namespace tts
}  // namespace zovoru
