#include "zovoru/client/synthesis_service/resampler.h"

#include <libresample.h>

#include <algorithm>
#include <cstdlib>

#include "base/logging.h"

namespace zovoru_client_synthesis_service {

Resampler::Resampler(TtsGenericDataReceiver<short>* receiver, int32 input_rate,
                     int32 output_rate, int32 block_frames)
    : receiver_(receiver),
      input_rate_(input_rate),
      output_rate_(output_rate),
      factor_(0.0),
      block_frames_(std::max<int32>(block_frames, 1)),
      handle_(nullptr),
      input_buffer_(new float[block_frames_]),
      output_buffer_(new float[block_frames_]),
      sample_buffer_(new short[block_frames_]) {
  if (input_rate <= 0 || output_rate <= 0 || block_frames <= 0) {
    LOG(ERROR) << "Resampler cannot convert " << input_rate << " Hz to "
               << output_rate << " Hz in blocks of " << block_frames;
    return;
  }
  factor_ = static_cast<double>(output_rate) / input_rate;
  handle_ = resample_open(0, factor_, factor_);
  if (handle_ == nullptr) {
    LOG(ERROR) << "Resampler cannot convert " << input_rate << " Hz to "
               << output_rate << " Hz";
  }
}

Resampler::~Resampler() {
  if (handle_ != nullptr) resample_close(handle_);
  delete[] input_buffer_;
  delete[] output_buffer_;
  delete[] sample_buffer_;
}

short Resampler::ToSample(float value) {
  // Clamping first keeps the conversion defined; truncating a value inside
  // the range gives the same result as truncating and then clamping.
  if (value >= 32767.0f) return 32767;
  if (value <= -32768.0f) return -32768;
  if (value != value) return 0;  // NaN.
  return static_cast<short>(value);
}

int32 Resampler::Receive(int32 sample_rate, int32 channels,
                         const short* samples, int32 frames) {
  if (channels != 1) {
    LOG(ERROR) << "Unsupported num_channels " << channels;
    exit(-1);
  }
  if (sample_rate != input_rate_) {
    LOG(ERROR) << "Got input rate of " << sample_rate << " expected "
               << input_rate_;
    exit(-1);
  }
  for (int32 done = 0; done < frames;) {
    const int32 n = std::min(frames - done, block_frames_);
    const int32 result = ProcessBlock(samples + done, n);
    if (result != 1) return result;
    done += n;
  }
  return 1;
}

int32 Resampler::ProcessBlock(const short* samples, int32 n) {
  n = std::min(n, block_frames_);
  for (int32 i = 0; i < n; ++i) input_buffer_[i] = samples[i];
  int32 consumed = 0;
  while (consumed < n) {
    const int32 before = consumed;
    const int32 result = Process(n, false, &consumed);
    if (result != 1) return result;
    if (consumed == before && last_produced_ == 0) {
      // Neither input taken nor output made: calling again would loop.
      LOG(ERROR) << "Resampler made no progress with " << n - consumed
                 << " samples left";
      return 2;
    }
  }
  return 1;
}

int32 Resampler::Process(int32 n, bool final, int32* consumed) {
  if (final && n != 0) {
    LOG(ERROR) << "final_padding is true but num_samples == " << n << "!= 0";
    exit(-1);
  }
  if (handle_ == nullptr) return 2;
  int used = 0;
  const int produced = resample_process(
      handle_, factor_, input_buffer_ + *consumed, n - *consumed, final ? 1 : 0,
      &used, output_buffer_, block_frames_);
  if (produced < 0) {
    LOG(ERROR) << "Resampler conversion failed";
    last_produced_ = 0;
    return 2;
  }
  last_produced_ = produced;
  for (int i = 0; i < produced; ++i) {
    sample_buffer_[i] = ToSample(output_buffer_[i]);
  }
  const int32 result =
      receiver_->Receive(output_rate_, 1, sample_buffer_, produced);
  *consumed += used;
  return result;
}

int32 Resampler::Finish() {
  // One final call hands out at most one output block; the converter may
  // still hold more of the tail, so call until a call brings nothing.
  const int kMaxFlushCalls = 64;
  for (int calls = 0; calls < kMaxFlushCalls; ++calls) {
    int32 consumed = 0;
    const int32 result = Process(0, true, &consumed);
    if (result != 1) return result;
    if (last_produced_ == 0) break;
  }
  return receiver_->Finish();
}

}  // namespace zovoru_client_synthesis_service
