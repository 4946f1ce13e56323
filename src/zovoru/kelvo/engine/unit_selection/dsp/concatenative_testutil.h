// Test helpers of concatenative synthesis: a composite audio file of one
// pulse-train recording, and utterances whose specification items select
// consecutive units of it.
#ifndef ZOVORU_KELVO_ENGINE_UNIT_SELECTION_DSP_CONCATENATIVE_TESTUTIL_H_
#define ZOVORU_KELVO_ENGINE_UNIT_SELECTION_DSP_CONCATENATIVE_TESTUTIL_H_

#include <string>
#include <vector>

#include "base/integral_types.h"
#include "zovoru/kelvo/engine/common/core/val.h"
#include "zovoru/kelvo/engine/ling_arch/linguistic_utterance.h"
#include "zovoru/kelvo/engine/unit_selection/audio/composite_audio_testutil.h"

namespace zovoru {
namespace kelvo {
namespace concatenative_testing {

// Pitch marks of the recording: every 80 samples from 80.
constexpr int kMarkSpacing = 80;
constexpr int kNumMarks = 20;
constexpr int kRecordingLength = 1700;
constexpr int kPulse = 1000;

// A version-3 composite audio file at 16000 Hz of one recording "rec":
// pulses of `pulse` at the marks, `floor` elsewhere, marks voiced; with
// `spacing`, the marks that many samples apart (and the recording as much
// longer), so that its units last as much longer.
inline std::string PulseTrainRecording(int pulse = kPulse, int floor = 0,
                                       int spacing = kMarkSpacing) {
  composite_audio_testing::Recording recording;
  recording.name = "rec";
  const int length = kRecordingLength / kMarkSpacing * spacing +
                     kRecordingLength % kMarkSpacing;
  for (int i = 0; i < length; ++i) {
    const bool mark = i > 0 && i % spacing == 0 && i / spacing <= kNumMarks;
    recording.samples.push_back(static_cast<int16>(mark ? pulse : floor));
  }
  for (int k = 1; k <= kNumMarks; ++k) {
    recording.marks.push_back(k * spacing);
  }
  recording.labels.assign(kNumMarks, 1);
  return composite_audio_testing::MakeCompositeFile(3, {recording});
}

// Appends a specification item whose "path_0" selects the unit that starts
// at mark `start_pm` and spans `num_pm_to_end` marks of file `filename_id`.
inline LinguisticItem* AddUnit(LinguisticUtterance* utterance,
                               const std::string& name, int start_pm,
                               int num_pm_to_end = 2, int filename_id = 0) {
  LinguisticItem* item = utterance->Specification()->AppendItem();
  item->Set("name", new Val(Val::MakeString(name)));
  item->SetPath("path_0.filename_id", new Val(Val::MakeInt(filename_id)));
  item->SetPath("path_0.start_pm", new Val(Val::MakeInt(start_pm)));
  item->SetPath("path_0.num_pm_to_end", new Val(Val::MakeInt(num_pm_to_end)));
  item->SetPath("path_0.num_pm_to_mid", new Val(Val::MakeInt(1)));
  item->SetPath("path_0.selected.join_cost", new Val(Val::MakeFloat(0)));
  item->SetPath("path_0.selected.target_cost", new Val(Val::MakeFloat(1)));
  return item;
}

// `count` consecutive two-period units: unit k starts at mark 1 + 2k, so
// the units tile the recording from mark 0 on.
inline void ConsecutiveUnits(int count, LinguisticUtterance* utterance) {
  for (int k = 0; k < count; ++k) {
    AddUnit(utterance, k % 2 == 0 ? "a-n" : "n-a", 1 + 2 * k);
  }
}

}  // namespace concatenative_testing
}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_ENGINE_UNIT_SELECTION_DSP_CONCATENATIVE_TESTUTIL_H_
