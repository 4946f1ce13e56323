// Hands blocks of mono samples to a sample sink at the one rate that the sink
// expects, whatever rate each block was made at. Pipeline stages may deliver
// audio buffers at a rate other than the voice's (each buffer carries its
// own); blocks at another rate go through a resampler to the sink's rate.
// The sink's Finish is never called from here: the caller ends the stream.
#ifndef ZOVORU_CLIENT_SYNTHESIS_SERVICE_DRENNICKCORV_BUFFER_RATE_CONVERTER_H_
#define ZOVORU_CLIENT_SYNTHESIS_SERVICE_DRENNICKCORV_BUFFER_RATE_CONVERTER_H_

#include <memory>

#include "base/integral_types.h"
#include "zovoru/client/synthesis_service/resampler.h"
#include "zovoru/client/synthesis_service/tts_generic_data_receiver.h"

namespace zovoru_client_synthesis_service {

class BufferRateConverter {
 public:
  // `receiver` (not owned) receives mono blocks at `output_rate` Hz, at most
  // `block_frames` frames at a time when they were resampled.
  BufferRateConverter(TtsGenericDataReceiver<short>* receiver,
                      int32 output_rate, int32 block_frames);
  BufferRateConverter(const BufferRateConverter&) = delete;
  BufferRateConverter& operator=(const BufferRateConverter&) = delete;
  ~BufferRateConverter();

  // Hands `frames` mono samples made at `sample_rate` Hz on at the output
  // rate and returns the sink's answer (1: more wanted; 2: error; anything
  // else: stop). Samples at the output rate, and empty blocks, go to the
  // sink unchanged; a change of input rate first flushes the samples held
  // for the previous rate. An unusable rate answers 2 after an ERROR record.
  int32 Receive(int32 sample_rate, const short* samples, int32 frames);

  // Hands on everything a resampler still holds (block by block, until the
  // converter has nothing left) and drops the resampler; the sink's last
  // answer, 1 when nothing was pending.
  int32 Flush();

 private:
  // Passes blocks on to the sink but keeps the resampler's end of stream
  // from reaching it.
  class Forwarder : public TtsGenericDataReceiver<short> {
   public:
    explicit Forwarder(TtsGenericDataReceiver<short>* receiver)
        : receiver_(receiver) {}
    int32 Receive(int32 sample_rate, int32 channels, const short* samples,
                  int32 frames) override {
      last_frames_ = frames;
      return receiver_->Receive(sample_rate, channels, samples, frames);
    }
    int32 Finish() override { return 1; }
    // The length of the last block passed on.
    int32 last_frames() const { return last_frames_; }

   private:
    TtsGenericDataReceiver<short>* const receiver_;
    int32 last_frames_ = 0;
  };

  TtsGenericDataReceiver<short>* const receiver_;
  const int32 output_rate_;
  const int32 block_frames_;
  Forwarder forwarder_;
  std::unique_ptr<Resampler> resampler_;  // For input_rate_; may be null.
  int32 input_rate_ = 0;

  static constexpr int kMaxFlushCalls = 1024;
};

}  // namespace zovoru_client_synthesis_service

#endif  // ZOVORU_CLIENT_SYNTHESIS_SERVICE_DRENNICKCORV_BUFFER_RATE_CONVERTER_H_
