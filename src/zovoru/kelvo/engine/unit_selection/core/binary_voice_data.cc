/*
 * Builds, loads and saves the square-root table of the DI layout, and defines the shared
 * diagnostic keys and the release of diagnostic lists. The table comes either from
 * PrepareDerivedData or from a successful load, and saving writes the same block that loading
 * expects.
 */
#include "zovoru/kelvo/engine/unit_selection/core/binary_voice_data.h"

#include <cmath>

#include "zovoru/kelvo/engine/common/core/logger.h"
#include "zovoru/kelvo/engine/unit_selection/core/search_data.h"

namespace zovoru {
namespace kelvo {

const char kModelFeaturesKey[] = "mf";
const char kFastModelFeaturesKey[] = "fast_mf";
const char kModelScoresKey[] = "model_scores";
const char kModelScoresDiagKey[] = "model_scores_diag";
const char kUnitScoresKey[] = "unit_scores";
const char kDynamicUnitKey[] = "dynamic_unit";

// The list owns its score costs, its unit lists and the costs inside them, so the inner objects go
// before their containers. Entries are released from last to first.
void DeleteModelScoreDiagList(ModelScoreDiagList* list) {
  if (list == nullptr) return;
  for (auto it = list->rbegin(); it != list->rend(); ++it) {
    delete it->score_costs;
    if (it->unit_diagnostics != nullptr) {
      for (UnitScoreDiag& unit : *it->unit_diagnostics) delete unit.score_costs;
      delete it->unit_diagnostics;
    }
  }
  delete list;
}

bool BinaryVoiceDataDI::LoadMemoryMapped(tts::FileResource* file) {
  int32 count;
  if (file->read(&count, sizeof(count), 1) != 1) {
    KELVO_LOG_ERROR("Cannot load voice: the square-root table is missing");
    return false;
  }
  // The stored count is the largest index, 32768, while the block holds 32769 bytes because entry
  // 0 is included.
  if (count != kMaxSquare) {
    KELVO_LOG_ERROR(
        "Cannot load voice: voice has different number of stored square roots "
        "from what is expected in the code.");
    return false;
  }
  // Reading into a local table keeps the current one unchanged if the block turns out short.
  std::unique_ptr<uint8[]> table(new uint8[kMaxSquare + 1]);
  if (file->read(table.get(), 1, kMaxSquare + 1) != kMaxSquare + 1) {
    KELVO_LOG_ERROR("Cannot load voice: the square-root table is truncated");
    return false;
  }
  sqrt_table_ = std::move(table);
  return true;
}

bool BinaryVoiceDataDI::SaveMemoryMapped(tts::FileResource* file) {
  // Without a table nothing is written, not even the count, and the call still succeeds.
  if (sqrt_table_ == nullptr) return true;
  const int32 count = kMaxSquare;
  if (file->Write(&count, sizeof(count), 1) != 1) return false;
  return file->Write(sqrt_table_.get(), 1, kMaxSquare + 1) == kMaxSquare + 1;
}

void BinaryVoiceDataDI::PrepareDerivedData(const UnitSelectionVoice&,
                                           const VoiceDataInterface&) {
  sqrt_table_.reset(new uint8[kMaxSquare + 1]);
  for (int i = 0; i <= kMaxSquare; ++i) {
    // Halving keeps the values within a byte: entry 32768 is about 90.51 and becomes 91. Entry 1
    // is 0.5 and becomes 1.
    sqrt_table_[i] = static_cast<uint8>(std::round(std::sqrt(i) * 0.5));
  }
}

}  // namespace kelvo
}  // namespace zovoru
