#include "zovoru/vrella3/pipeline/padded_window_input_stream.h"

#include <utility>

#include "base/logging.h"

namespace vrella {

namespace {
int32 WindowSize(int32 context) {
  CHECK(context >= 0) << "Negative window context " << context;
  return 2 * context + 1;
}
}  // namespace

PaddedWindowInputStream::PaddedWindowInputStream(
    std::shared_ptr<InputStream> source, int32 context)
    : source_(std::move(source)),
      pending_(0),
      context_(context),
      window_(WindowSize(context)),
      drop_oldest_(false) {
  CHECK(source_ != nullptr) << "A padded window needs a source";
}

PaddedWindowInputStream::~PaddedWindowInputStream() {
  const Res res = Close();
  if (res.code() < 0) LOG(ERROR) << "Close error: " << res;
}

Res PaddedWindowInputStream::Read(std::shared_ptr<const Object>* out) {
  const int32 size = window_.capacity();
  // The left end of the window delivered last goes now. It is kept until a
  // window is delivered, so that a failed source read does not shift the
  // window against the pending count.
  if (drop_oldest_) {
    window_.Remove(nullptr);
    drop_oldest_ = false;
  }
  while (window_.Available() < size) {
    std::shared_ptr<const Object> object;
    const Res res = source_->Read(&object);
    if (res.code() == END_OF_STREAM) break;
    if (res.code() < 0) return res;
    window_.Put(object);
    ++pending_;
    // Only the first object of the sequence finds the window this short: it
    // gets N copies of itself in front.
    while (window_.Available() < context_ + 1) window_.Put(object);
  }
  if (pending_ == 0) return Res::Bare(END_OF_STREAM);
  if (window_.Empty()) {
    // Cannot happen while pending_ counts objects held by the window; kept
    // so that a broken count fails the read instead of the process.
    return Res(GENERIC_STREAM_FAILURE, "Padded window lost its objects");
  }
  while (window_.Available() < size) {
    window_.Put(window_.At(window_.Available() - 1));
  }
  auto vector = std::make_shared<ObjectVector>();
  vector->mutable_items()->reserve(size);
  for (int32 i = 0; i < size; ++i) {
    vector->mutable_items()->push_back(window_.At(i));
  }
  *out = std::move(vector);
  --pending_;
  drop_oldest_ = true;
  return Res();
}

Res PaddedWindowInputStream::Close() { return source_->Close(); }

}  // namespace vrella
