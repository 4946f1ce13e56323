/*
 * Sets up the per-utterance state and cuts a stream of fixed-size vocoder frames into buffers of
 * any capacity. Progress between calls lives in `FrameSynthesisData`: the next frame, how much of
 * a split frame has gone out, and the position in the tail. A call first empties the split frame,
 * then renders new ones, and after the last frame hands out what the vocoder still held.
 */
#include "zovoru/kelvo/engine/hmm/embedded_synthesizer/hmm_synthesizer_imp.h"

#include <algorithm>
#include <cstring>

namespace zovoru {
namespace kelvo {
namespace hmm {
namespace embedded {

bool EmbeddedHmmSynthesisState::Initialize() {
  if (!CommonHmmSynthesisState::Initialize()) {
    KELVO_LOG_ERROR("Core HMM state initialization failed!");
    return false;
  }
  if (voice() == nullptr || !vocoder_data_.Initialize(*params(), *voice())) {
    KELVO_LOG_ERROR("Failed to initialize vocoder data");
    return false;
  }
  return true;
}

int DeliverFrames(const SynthesisControlParams& cfg, FrameVocoder* vocoder,
                  FrameSynthesisData* data, int16_t* out, int capacity,
                  int* status) {
  const int frames = static_cast<int>(data->mcp_pdfs.size());
  const int period = static_cast<int>(data->held_samples.size());
  if (cfg.no_vocoder || frames == 0 || period == 0) {
    *status = kBufferedFinished;
    return 0;
  }
  if (out == nullptr || capacity <= 0) return 0;
  int i = data->frame_index;
  // Counts the samples of `held_samples` already delivered; 0 means that no frame is pending.
  int held = data->num_held_samples;
  bool first_has_samples = true;
  if (i == 0 && held == 0) {
    *status = kBufferedRunning;
    if (!vocoder->Start(data, &first_has_samples)) {
      *status = kBufferedFailed;
      return 0;
    }
  }
  int n = 0;
  if (held > 0) {
    // The rest of the frame that did not fit, as much as fits now.
    n = std::min(capacity, period - held);
    std::memcpy(out, data->held_samples.data() + held, n * sizeof(int16_t));
    held += n;
    if (held == period) held = 0;
  }
  while (held == 0 && n < capacity && i < frames) {
    *status = kBufferedRunning;
    bool has_samples = first_has_samples;
    if (i > 0 && !vocoder->Excite(data, i, &has_samples)) {
      *status = kBufferedFailed;
      return 0;
    }
    if (has_samples) {
      if (n + period <= capacity) {
        if (!vocoder->Synthesize(data, i, out + n)) {
          *status = kBufferedFailed;
          return 0;
        }
        n += period;
      } else {
        if (!vocoder->Synthesize(data, i, data->held_samples.data())) {
          *status = kBufferedFailed;
          return 0;
        }
        // The frame did not fit, so 0 < held < period and the loop ends. With capacity 200 and
        // period 80, two frames fill 160, the third gives 40 and held is 40; the next call starts
        // with its other 40.
        held = capacity - n;
        std::memcpy(out + n, data->held_samples.data(), held * sizeof(int16_t));
        n = capacity;
      }
    }
    ++i;
  }
  data->frame_index = i;
  data->num_held_samples = held;
  if (i < frames || held != 0) return n;
  // Every frame is out: the samples the vocoder still holds follow.
  if (!data->tail_ready) {
    data->tail_samples.clear();
    data->tail_position = 0;
    if (!vocoder->Finish(data, &data->tail_samples)) {
      *status = kBufferedFailed;
      return 0;
    }
    data->tail_ready = true;
  }
  const int tail = static_cast<int>(data->tail_samples.size());
  const int m = std::min(capacity - n, tail - data->tail_position);
  if (m > 0) {
    std::memcpy(out + n, data->tail_samples.data() + data->tail_position,
                m * sizeof(int16_t));
    data->tail_position += m;
    n += m;
  }
  *status = data->tail_position >= tail ? kBufferedFinished : kBufferedRunning;
  return n;
}

}  // namespace embedded
}  // namespace hmm
}  // namespace kelvo
}  // namespace zovoru
