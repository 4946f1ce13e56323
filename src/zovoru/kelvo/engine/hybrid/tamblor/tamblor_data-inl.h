// The data a unit-selection voice needs for Tamblor target costs: the HMM
// PDF indexes of each of its models (packed), the distances between PDFs
// per stream and state, and per-base-unit state weights. Nothing in the
// engine builds it yet; a voice that has it hands it to the target cost.
#ifndef ZOVORU_KELVO_ENGINE_HYBRID_TAMBLOR_TAMBLOR_DATA_INL_H_
#define ZOVORU_KELVO_ENGINE_HYBRID_TAMBLOR_TAMBLOR_DATA_INL_H_

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/integral_types.h"
#include "zovoru/kelvo/engine/common/core/logger.h"

namespace zovoru {
namespace kelvo {

// Stream ids: the order of the stream weights, the target PDF table and
// the distance tables.
enum TamblorStreamId : int32 {
  kTamblorStreamMfc = 0,
  kTamblorStreamMe = 1,
  kTamblorStreamF0 = 2,
  kTamblorStreamDur = 3,
  kTamblorStreamSupraSegmentalF0 = 4,
};
constexpr int kNumTamblorStreams = 5;

// "track_mfc", "track_me", "track_f0", "track_dur",
// "track_supra_segmental_f0", by stream id.
inline const char* TamblorStreamName(int32 stream) {
  static const char* const kNames[kNumTamblorStreams] = {
      "track_mfc", "track_me", "track_f0", "track_dur",
      "track_supra_segmental_f0"};
  return stream >= 0 && stream < kNumTamblorStreams ? kNames[stream] : "";
}

// The HMM decision-tree index of a stream (5 for an unknown stream).
inline int32 TamblorTreeIndex(int32 stream) {
  static const int32 kTreeIndex[kNumTamblorStreams] = {1, 2, 3, 0, 4};
  return stream >= 0 && stream < kNumTamblorStreams ? kTreeIndex[stream] : 5;
}

// The PDF indexes of one unit-selection model: block stream_offsets[tree
// index] of N entries per stream, entry t for state t.
struct PackedHmmModel {
  std::vector<int32> pdf_indexes;
};

// Distances between the PDFs of one stream and state: a full table
// (values[columns * i + j]) or the strict upper triangle of a symmetric
// one, with one slot for equal indexes.
struct PdfDistanceTable {
  std::vector<float> values;
  int32 columns = 0;
  int32 size = 0;
  bool packed_symmetric = false;
  int32 diagonal_slot = 0;

  // The distance from PDF i to PDF j; -1 when either lies outside the
  // table.
  float Distance(int32 i, int32 j) const {
    if (i < 0 || j < 0) return -1.0f;
    int64 position;
    if (!packed_symmetric) {
      if (j >= columns) return -1.0f;
      position = static_cast<int64>(columns) * i + j;
    } else if (i == j) {
      position = diagonal_slot;
    } else {
      const int64 a = i < j ? i : j;
      const int64 b = i < j ? j : i;
      if (b >= size) return -1.0f;
      position = a * (size - 1) - a * (a - 1) / 2 + (b - a - 1);
      if (position == -1) position = diagonal_slot;
    }
    if (position < 0 || position >= static_cast<int64>(values.size())) {
      return -1.0f;
    }
    return values[static_cast<size_t>(position)];
  }
};

struct TamblorData {
  // Number of emitting HMM states N.
  int32 num_states = 0;
  std::unordered_map<int32, std::unique_ptr<PackedHmmModel>> packed_models;
  // Stream ids (0 to 4) of the voice, in summing order.
  std::vector<int32> streams;
  // Per stream id, one table per state.
  std::vector<PdfDistanceTable> distance_tables[kNumTamblorStreams];
  // Block of each tree index inside a packed model.
  int32 stream_offsets[kNumTamblorStreams] = {0, 0, 0, 0, 0};
  // Per base-unit name, one weight per state.
  std::unordered_map<std::string, std::vector<float>> base_unit_weights;

  // The packed model of a model id, or null.
  const PackedHmmModel* FindPackedModel(int32 model_id) const {
    auto it = packed_models.find(model_id);
    return it == packed_models.end() ? nullptr : it->second.get();
  }

  // The model's PDF index for a stream and state. False for an unknown
  // stream ("Unknown stream name") or an index outside the packed model.
  bool GetPackedPdfIndex(const PackedHmmModel& model, int32 state, int32 stream,
                         int32* index) const {
    *index = -1;
    if (stream < 0 || stream >= kNumTamblorStreams) {
      KELVO_LOG(LogError, "Unknown stream name");
      return false;
    }
    const int64 at = static_cast<int64>(num_states) *
                         stream_offsets[TamblorTreeIndex(stream)] +
                     state;
    if (state < 0 || at < 0 ||
        at >= static_cast<int64>(model.pdf_indexes.size())) {
      KELVO_LOG(LogError, "Packed model has no PDF for stream %d, state %d",
                stream, state);
      return false;
    }
    *index = model.pdf_indexes[static_cast<size_t>(at)];
    return true;
  }

  // The weight of a base unit in a state. False for an unknown base unit
  // or a state beyond its list.
  bool GetBaseUnitStateWeight(const std::string& name, int32 state,
                              float* weight) const {
    *weight = -1.0f;
    auto it = base_unit_weights.find(name);
    if (it == base_unit_weights.end()) {
      KELVO_LOG(LogError, "Unknown base unit '%s'", name.c_str());
      return false;
    }
    if (state < 0 || state >= static_cast<int32>(it->second.size())) {
      KELVO_LOG(LogError, "Incorrect state id %d (>%d)", state,
                static_cast<int>(it->second.size()));
      return false;
    }
    *weight = it->second[static_cast<size_t>(state)];
    return true;
  }
};

}  // namespace kelvo

namespace tts {

// The stream id of a stream name; false ("Unknown stream name: " + name)
// with *id unchanged for a name outside the table.
bool StreamIdFromName(const std::string& name, int32* id);

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_KELVO_ENGINE_HYBRID_TAMBLOR_TAMBLOR_DATA_INL_H_
