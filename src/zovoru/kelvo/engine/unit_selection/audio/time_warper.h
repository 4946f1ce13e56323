// A time map between a recorded unit (the analysis axis) and the same unit
// after time modification (the synthesis axis), given by paired instants.
// Guard points extend both maps: before the first instant along the line to
// (-1000, -1000), after the last along the line through the origin and the
// last pair. A pair whose instants do not both grow over the preceding input
// pair is dropped.
#ifndef ZOVORU_KELVO_ENGINE_UNIT_SELECTION_AUDIO_TIME_WARPER_H_
#define ZOVORU_KELVO_ENGINE_UNIT_SELECTION_AUDIO_TIME_WARPER_H_

#include <memory>
#include <vector>

#include "zovoru/kelvo/engine/common/core/logger.h"
#include "zovoru/kelvo/engine/dsp/core/interpolator_base.h"

namespace zovoru {
namespace kelvo {

class TimeWarper {
 public:
  // Unequal list lengths are reported and leave the warper invalid (no
  // maps). At least one instant is expected.
  TimeWarper(const std::vector<float>& analysis,
             const std::vector<float>& synthesis) {
    if (analysis.size() != synthesis.size()) {
      KELVO_LOG_ERROR(
          "TimeWarper: number of analysis time instants (%d) should be  equal "
          "to the number of synthesis time instants (%d)",
          static_cast<int>(analysis.size()),
          static_cast<int>(synthesis.size()));
      return;
    }
    if (analysis.empty()) return;
    const size_t n = analysis.size();
    analysis_instants.reserve(n + 3);
    synthesis_instants.reserve(n + 3);
    Append(-1000.0f, -1000.0f);
    Append(analysis[0], synthesis[0]);
    for (size_t i = 1; i < n; ++i) {
      if (analysis[i] > analysis[i - 1] && synthesis[i] > synthesis[i - 1]) {
        Append(analysis[i], synthesis[i]);
      }
    }
    Append(analysis[n - 1] * 1000.0f, synthesis[n - 1] * 1000.0f);
    analysis_to_synthesis =
        std::make_unique<sigmod::InterpolatorLinear<float>>();
    analysis_to_synthesis->Initialize(analysis_instants, synthesis_instants);
    synthesis_to_analysis =
        std::make_unique<sigmod::InterpolatorLinear<float>>();
    synthesis_to_analysis->Initialize(synthesis_instants, analysis_instants);
    valid = true;
  }
  // The maps point into the lists: a copy is built anew from the lists.
  TimeWarper(const TimeWarper&) = delete;
  TimeWarper& operator=(const TimeWarper&) = delete;

  bool valid = false;
  std::vector<float> analysis_instants;
  std::vector<float> synthesis_instants;
  std::unique_ptr<sigmod::InterpolatorLinear<float>> analysis_to_synthesis;
  std::unique_ptr<sigmod::InterpolatorLinear<float>> synthesis_to_analysis;

 private:
  void Append(float analysis, float synthesis) {
    analysis_instants.push_back(analysis);
    synthesis_instants.push_back(synthesis);
  }
};

}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_ENGINE_UNIT_SELECTION_AUDIO_TIME_WARPER_H_
