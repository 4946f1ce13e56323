#include "zovoru/client/synthesis_service/drennickcorv/buffer_rate_converter.h"

#include "base/logging.h"

namespace zovoru_client_synthesis_service {

BufferRateConverter::BufferRateConverter(
    TtsGenericDataReceiver<short>* receiver, int32 output_rate,
    int32 block_frames)
    : receiver_(receiver),
      output_rate_(output_rate),
      block_frames_(block_frames),
      forwarder_(receiver) {}

BufferRateConverter::~BufferRateConverter() = default;

int32 BufferRateConverter::Receive(int32 sample_rate, const short* samples,
                                   int32 frames) {
  if (frames == 0 || sample_rate == output_rate_) {
    if (frames > 0) {
      const int32 flushed = Flush();
      if (flushed != 1) return flushed;
    }
    return receiver_->Receive(output_rate_, 1, samples, frames);
  }
  if (resampler_ == nullptr || sample_rate != input_rate_) {
    const int32 flushed = Flush();
    if (flushed != 1) return flushed;
    if (sample_rate <= 0 || output_rate_ <= 0) {
      LOG(ERROR) << "Cannot convert audio of " << sample_rate << " Hz to "
                 << output_rate_ << " Hz";
      return 2;
    }
    resampler_.reset(
        new Resampler(&forwarder_, sample_rate, output_rate_, block_frames_));
    input_rate_ = sample_rate;
  }
  return resampler_->Receive(sample_rate, 1, samples, frames);
}

int32 BufferRateConverter::Flush() {
  if (resampler_ == nullptr) return 1;
  // The converter hands on at most one block per call: call it until a
  // call yields less than a whole block, so that no converted audio is lost
  // at the end of a sentence or a change of rate. The bound only guards
  // against a converter that never runs dry.
  int32 result = 1;
  for (int call = 0; call < kMaxFlushCalls && result == 1; ++call) {
    int32 consumed = 0;
    result = resampler_->Process(0, true, &consumed);
    if (forwarder_.last_frames() < block_frames_) break;
  }
  resampler_.reset();
  input_rate_ = 0;
  return result;
}

}  // namespace zovoru_client_synthesis_service
