#include "zovoru/kelvo/engine/hmm/embedded_synthesizer/hmm_synthesizer_imp.h"

#include <algorithm>
#include <cstring>

namespace zovoru {
namespace kelvo {
namespace hmm {
namespace embedded {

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
  int held = data->num_held_samples;
  if (i == 0 && held == 0) {
    *status = kBufferedRunning;
    if (!vocoder->Start(data)) {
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
    bool has_samples = true;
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
        held = capacity - n;
        std::memcpy(out + n, data->held_samples.data(), held * sizeof(int16_t));
        n = capacity;
      }
    }
    ++i;
  }
  data->frame_index = i;
  data->num_held_samples = held;
  if (i >= frames && held == 0) *status = kBufferedFinished;
  return n;
}

}  // namespace embedded
}  // namespace hmm
}  // namespace kelvo
}  // namespace zovoru
