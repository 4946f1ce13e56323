// Converts mono 16-bit audio from one fixed sample rate to another and hands
// the converted samples on to a downstream sink, itself being a sink so that
// it can sit between a producer and a consumer. The conversion is
// libsamplerate's fastest band-limited converter, on the caller's thread;
// this class blocks the input, converts between integer and float samples
// and flushes the converter at the end.
//
// Used by one thread at a time; all buffers are allocated at construction.
#ifndef ZOVORU_CLIENT_SYNTHESIS_SERVICE_RESAMPLER_H_
#define ZOVORU_CLIENT_SYNTHESIS_SERVICE_RESAMPLER_H_

#include <memory>

#include "base/integral_types.h"
#include "zovoru/client/synthesis_service/tts_generic_data_receiver.h"

namespace zovoru_client_synthesis_service {

class Resampler : public TtsGenericDataReceiver<short> {
 public:
  // `receiver` (not owned) gets blocks of at most `block_frames` frames at
  // `output_rate` Hz. Rates and the block length must be positive and the
  // rates at most 256 times apart; otherwise, or when the converter cannot
  // be opened, an ERROR record is written and every Receive and Finish
  // answers 2 (error). Throws std::bad_alloc, holding nothing, when no
  // memory is to be had for its buffers or its converter.
  Resampler(TtsGenericDataReceiver<short>* receiver, int32 input_rate,
            int32 output_rate, int32 block_frames);
  Resampler(const Resampler&) = delete;
  Resampler& operator=(const Resampler&) = delete;
  ~Resampler() override;

  // Converts and forwards mono samples at the input rate. Returns 1 when all
  // were handed on, else the first downstream answer other than 1 (the rest
  // of the input is dropped). A channel count other than 1, or another rate,
  // is refused with an ERROR record: 2 (error), nothing converted.
  int32 Receive(int32 sample_rate, int32 channels, const short* samples,
                int32 frames) override;

  // Flushes what the converter still holds (one call, at most one block) and
  // then, when the downstream took it, ends the downstream stream.
  int32 Finish() override;

  // One converter call over input_buffer_[*consumed, n) and one downstream
  // hand-off of what it produced (also when that is nothing); adds the input
  // used to *consumed. `final` tells the converter that the input has ended
  // (n must then be 0, else 2 with an ERROR record).
  int32 Process(int32 n, bool final, int32* consumed);

  // Converts one block of at most block_frames samples and hands it on.
  int32 ProcessBlock(const short* samples, int32 n);

  double factor() const { return factor_; }

  // A converted value as a sample: truncated toward zero, then clamped.
  static short ToSample(float value);

 private:
  TtsGenericDataReceiver<short>* const receiver_;
  const int32 input_rate_;
  const int32 output_rate_;
  double factor_;
  const int32 block_frames_;
  void* handle_;  // The converter; null when it could not be opened.
  const std::unique_ptr<float[]> input_buffer_;
  const std::unique_ptr<float[]> output_buffer_;
  const std::unique_ptr<short[]> sample_buffer_;
  int32 last_produced_ = 0;  // Samples made by the last converter call.
};

}  // namespace zovoru_client_synthesis_service

#endif  // ZOVORU_CLIENT_SYNTHESIS_SERVICE_RESAMPLER_H_
