// The sink of a stream of interleaved samples: the engine hands its audio to
// one, block by block, and a sink may pass it on to another (the resampler
// does).
#ifndef ZOVORU_CLIENT_SYNTHESIS_SERVICE_TTS_GENERIC_DATA_RECEIVER_H_
#define ZOVORU_CLIENT_SYNTHESIS_SERVICE_TTS_GENERIC_DATA_RECEIVER_H_

#include "base/integral_types.h"

namespace zovoru_client_synthesis_service {

template <typename T>
class TtsGenericDataReceiver {
 public:
  virtual ~TtsGenericDataReceiver() = default;

  // Takes `frames` frames of `channels` interleaved samples at `sample_rate`
  // Hz. Returns 1 when the samples were taken and more are wanted, 2 for an
  // error (the producer ends with an error), any other value to end the
  // current sentence quietly.
  virtual int32 Receive(int32 sample_rate, int32 channels, const T* samples,
                        int32 frames) = 0;

  // Called once when the request's samples have ended; 0 on success.
  virtual int32 Finish() = 0;

  // True once the sink takes no more samples of the current request (its
  // utterance was stopped): the producer may end at once, before making
  // samples that would only be refused. Any thread.
  virtual bool Stopped() { return false; }
};

}  // namespace zovoru_client_synthesis_service

#endif  // ZOVORU_CLIENT_SYNTHESIS_SERVICE_TTS_GENERIC_DATA_RECEIVER_H_
