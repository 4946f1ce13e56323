// The HMM specification of each model of a unit-selection voice in Tamblor
// synthesis: one row of `dimension` 32-bit values per model id, copied to
// and from its file bit for bit.
//
// File (little-endian, 4 bytes a field): the entry count, the dimension,
// then per entry the model id (signed) and its row. Reading checks the
// count and dimension against the bytes present before it allocates, and a
// short file fails the load (the entries read before stay).
#ifndef ZOVORU_KELVO_ENGINE_HYBRID_TAMBLOR_TAMBLOR_MODEL_SPEC_MAP_H_
#define ZOVORU_KELVO_ENGINE_HYBRID_TAMBLOR_TAMBLOR_MODEL_SPEC_MAP_H_

#include <memory>
#include <string>
#include <unordered_map>

#include "base/integral_types.h"
#include "zovoru/kelvo/engine/common/core/tree_map.h"
#include "zovoru/kelvo/engine/unit_selection/core/flexible_model.h"
#include "zovoru/tts/engine/file/file_resource.h"

namespace zovoru {
namespace kelvo {

class TamblorModelSpecMap {
 public:
  TamblorModelSpecMap() = default;
  TamblorModelSpecMap(const TamblorModelSpecMap&) = delete;
  TamblorModelSpecMap& operator=(const TamblorModelSpecMap&) = delete;

  // Enters the caller's row (of `dimension()` values, which must outlive
  // the map) under the model's id; a present id keeps its row. False
  // ("No valid HMM") for a null row.
  bool Add(const FlexibleModel& model, const int32* specification);
  void set_dimension(int dimension) { dimension_ = dimension; }
  int dimension() const { return dimension_; }
  int size() const { return static_cast<int>(entries_.size()); }
  // The row of a model id, or null.
  const int32* Get(int32 model_id) const;

  bool Save(const std::string& path) const;
  bool Write(tts::FileResource* file) const;
  // Adds the entries of a file; a key read again takes the later row.
  bool Load(const std::string& path);
  bool Read(tts::FileResource* file);

  // True when `params` holds tamblor.use_hmm_voice as the bool true.
  static bool UseHmmVoice(const TreeMap& params);

 private:
  struct Entry {
    const int32* row = nullptr;
    // Set for rows the map read itself.
    std::unique_ptr<int32[]> owned;
  };

  std::unordered_map<int32, Entry> entries_;
  int32 dimension_ = 0;
};

}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_ENGINE_HYBRID_TAMBLOR_TAMBLOR_MODEL_SPEC_MAP_H_
