/*
 * Passes integers from a source through stages in between to a sink, so that tests can check
 * values, failures and calls. Data is pulled: Read on a stage calls Read on the upstream that
 * Connect stored, down to the counting source. Init takes limits and failure points from the
 * search parameters, so it comes before the first Read or Write; Connect must too, as the upstream
 * is used unchecked.
 */
#include "zovoru/vrella3/pipeline/pipeline_testutil.h"

#include "zovoru/vrella3/core/registry.h"

namespace vrella {
namespace test_stages {

using zovoru_decoder::FstSearchParams;

void Signal::Notify() {
  std::lock_guard<std::mutex> lock(mu_);
  ++count_;
  cv_.notify_all();
}

// Compares with a running total that is not reset, so calls made before the wait count too: after
// WaitFor(2), the next event is WaitFor(3). Gives up with false after 30 seconds.
bool Signal::WaitFor(int count) {
  std::unique_lock<std::mutex> lock(mu_);
  return cv_.wait_for(lock, std::chrono::seconds(30),
                      [&] { return count_ >= count; });
}

int Signal::count() {
  std::lock_guard<std::mutex> lock(mu_);
  return count_;
}

std::shared_ptr<const Object> MakeInt(int value) {
  return std::make_shared<PtInt>(value);
}

const FstSearchParams& SearchParams(const Params& params) {
  return params.GetExtension(FstSearchParams::id);
}

Res PtCountStream::Init(const Params& p) {
  params = p;
  count_ = SearchParams(p).max_arcs();
  fail_at_ = SearchParams(p).min_arcs();
  return Res();
}

Res PtCountStream::Read(std::shared_ptr<const Object>* out) {
  // Tested before the end and without advancing next_, so the failure repeats: with max_arcs 3 and
  // min_arcs 2, the reads give 1, then "broken at 2" each time. 0 never matches, as next_ starts
  // at 1.
  if (next_ == fail_at_) {
    return Res(STREAM_BROKEN, "broken at " + std::to_string(next_));
  }
  if (next_ > count_) return Res::Bare(END_OF_STREAM);
  *out = MakeInt(next_++);
  return Res();
}

Res PtCountStream::Finish() {
  ++finished;
  return Res();
}

Res PtAddStream::Init(const Params& p) {
  params = p;
  if (SearchParams(p).sentence_end_symbol() == "bad init") {
    return Res(INVALID_PARAMETER, "bad init");
  }
  add_ = SearchParams(p).num_word_tokens();
  return Res();
}

Res PtAddStream::Connect(const std::shared_ptr<InputStream>& input) {
  input_ = input;
  return Res();
}

Res PtAddStream::Read(std::shared_ptr<const Object>* out) {
  std::shared_ptr<const Object> in;
  Res res = input_->Read(&in);
  if (res.code() != 0) return res;
  *out = MakeInt(static_cast<const PtInt&>(*in).value + add_);
  return Res();
}

Signal* PtProbeStream::probe_reads = nullptr;

Res PtProbeStream::Connect(const std::shared_ptr<InputStream>& input) {
  input_ = input;
  return Res();
}

Res PtProbeStream::Read(std::shared_ptr<const Object>* out) {
  if (probe_reads != nullptr) probe_reads->Notify();
  return input_->Read(out);
}

Res PtCollectStream::Init(const Params& p) {
  params = p;
  fail_at_ = SearchParams(p).min_arcs();
  return Res();
}

Res PtCollectStream::Write(const std::shared_ptr<const Object>& object) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    // The refused write is counted but not stored: with min_arcs 2, writing 5, 6, 7 leaves 5 and
    // 7.
    if (++written_ == fail_at_) return Res(FILE_WRITE_ERROR, "disk full");
    values_.push_back(static_cast<const PtInt&>(*object).value);
  }
  // Comes after the value is stored, so a test that waited for n writes finds at least n values.
  writes.Notify();
  return Res();
}

Res PtCollectStream::Close() {
  std::lock_guard<std::mutex> lock(mu_);
  ++closed_;
  return Res();
}

std::vector<int> PtCollectStream::values() {
  std::lock_guard<std::mutex> lock(mu_);
  return values_;
}

int PtCollectStream::closed() {
  std::lock_guard<std::mutex> lock(mu_);
  return closed_;
}

std::vector<int> ReadAll(InputStream* stream, Res* final_status) {
  std::vector<int> values;
  std::shared_ptr<const Object> object;
  // END_OF_STREAM leaves the loop just as a failure does; the caller tells them apart by
  // *final_status.
  while ((*final_status = stream->Read(&object)).code() == 0) {
    values.push_back(static_cast<const PtInt&>(*object).value);
  }
  return values;
}

REGISTER_CLASS(PtCountStream);
REGISTER_CLASS(PtAddStream);
REGISTER_CLASS(PtProbeStream);
REGISTER_CLASS(PtCollectStream);
REGISTER_CLASS(PtNotAStream);

}  // namespace test_stages
}  // namespace vrella
