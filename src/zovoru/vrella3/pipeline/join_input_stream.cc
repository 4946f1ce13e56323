/*
 * Zips any number of input streams into one stream of tuples. Connect sets the order in which Read
 * and Close walk the inputs; a Close without failure empties the list, and Read then ends at once.
 */
#include "zovoru/vrella3/pipeline/join_input_stream.h"

#include "base/logging.h"
#include "zovoru/vrella3/core/registry.h"

namespace vrella {

JoinInputStream::JoinInputStream() = default;

JoinInputStream::~JoinInputStream() {
  const Res res = Close();
  if (res.code() < 0) LOG(ERROR) << "Close error: " << res;
}

Res JoinInputStream::Read(std::shared_ptr<const Object>* out) {
  // Without inputs nothing could ever end the join.
  if (inputs_.empty()) return Res::Bare(END_OF_STREAM);
  // The tuple is filled apart from *out, so a failing input leaves the caller's pointer as it was.
  auto tuple = std::make_shared<ObjectVector>();
  tuple->mutable_items()->resize(inputs_.size());
  for (size_t i = 0; i < inputs_.size(); ++i) {
    const Res res = inputs_[i]->Read(&(*tuple->mutable_items())[i]);
    if (res.code() < 0) return res;
  }
  *out = std::move(tuple);
  return Res();
}

Res JoinInputStream::Close() {
  for (size_t i = 0; i < inputs_.size(); ++i) {
    const Res res = inputs_[i]->Close();
    if (res.code() != 0) {
      // The statuses of these later closes are dropped in favour of the one already held.
      for (size_t j = i + 1; j < inputs_.size(); ++j) inputs_[j]->Close();
      return res;
    }
  }
  inputs_.clear();
  return Res();
}

Res JoinInputStream::Connect(const std::shared_ptr<InputStream>& input) {
  inputs_.push_back(input);
  return Res();
}

REGISTER_CLASS(JoinInputStream);

}  // namespace vrella
