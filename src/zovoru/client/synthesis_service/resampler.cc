#include "zovoru/client/synthesis_service/resampler.h"

#include <samplerate.h>

#include <algorithm>
#include <new>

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
  // Float samples in and out (the conversion to integers is ToSample's),
  // the fastest band-limited converter, on the caller's thread. The library
  // checks each of its allocations and answers a failed one as an error.
  if (src_is_valid_ratio(factor_) == 0) {
    LOG(ERROR) << "Resampler cannot convert " << input_rate << " Hz to "
               << output_rate << " Hz: at most 256 times up or down";
    return;
  }
  int error = 0;
  SRC_STATE* const converter = src_new(SRC_SINC_FASTEST, 1, &error);
  if (converter == nullptr) {
    // A converter that found no memory (the library's error 1, which its
    // public header does not name) is a failed allocation as any other.
    constexpr int kConverterFoundNoMemory = 1;
    if (error == kConverterFoundNoMemory) throw std::bad_alloc();
    LOG(ERROR) << "Resampler cannot convert " << input_rate << " Hz to "
               << output_rate << " Hz: " << src_strerror(error);
    return;
  }
  handle_ = converter;
}

Resampler::~Resampler() {
  if (handle_ != nullptr) src_delete(static_cast<SRC_STATE*>(handle_));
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
  // Audio this converter was not made for is refused; the stream goes on
  // for the caller to end.
  if (channels != 1) {
    LOG(ERROR) << "Resampler converts mono audio, not audio of " << channels
               << " channels";
    return 2;
  }
  if (sample_rate != input_rate_) {
    LOG(ERROR) << "Resampler got audio at " << sample_rate
               << " Hz; it converts " << input_rate_ << " Hz";
    return 2;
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
    LOG(ERROR) << "Resampler told that its input ended with " << n
               << " samples still to convert";
    return 2;
  }
  if (handle_ == nullptr) return 2;
  // The end of the input is told with no samples: the converter hands out
  // what it still holds.
  SRC_DATA data;
  data.data_in = input_buffer_.get() + *consumed;
  data.input_frames = final ? 0 : n - *consumed;
  data.data_out = output_buffer_.get();
  data.output_frames = block_frames_;
  data.end_of_input = final ? 1 : 0;
  data.src_ratio = factor_;
  data.input_frames_used = 0;
  data.output_frames_gen = 0;
  const int error = src_process(static_cast<SRC_STATE*>(handle_), &data);
  if (error != 0) {
    LOG(ERROR) << "Resampler conversion failed: " << src_strerror(error);
    last_produced_ = 0;
    return 2;
  }
  const long produced = data.output_frames_gen;  // NOLINT(runtime/int)
  const long used = data.input_frames_used;      // NOLINT(runtime/int)
  last_produced_ = static_cast<int32>(produced);
  for (long i = 0; i < produced; ++i) {  // NOLINT(runtime/int)
    sample_buffer_[i] = ToSample(output_buffer_[i]);
  }
  const int32 result = receiver_->Receive(output_rate_, 1, sample_buffer_.get(),
                                          static_cast<int32>(produced));
  *consumed += static_cast<int32>(used);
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
