// Named tables of distances between the n items of a set (MFCC distances
// of a text voice), symmetric with a zero diagonal, kept as their strict
// upper triangle. Text block:
//    <TABLE> name n
//   d(0,1) d(0,2) ... d(0,n-1)          (each "%5.2f ")
//   ...
//   d(n-2,n-1)
//    <END_TABLE>
// A table read from a voice is quantized to 8 bits with scale 10 (values
// become multiples of 0.1 between 0 and 25.5).
#ifndef ZOVORU_KELVO_ENGINE_UNIT_SELECTION_CORE_DISTANCE_TABLE_H_
#define ZOVORU_KELVO_ENGINE_UNIT_SELECTION_CORE_DISTANCE_TABLE_H_

#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/integral_types.h"
#include "zovoru/kelvo/engine/common/core/quantized_triangle.h"
#include "zovoru/tts/engine/file/file_resource.h"

namespace zovoru {
namespace kelvo {

class DistanceTable {
 public:
  // The scale of the quantization applied when tables are read.
  static constexpr float kReadScale = 10.0f;

  DistanceTable() = default;
  DistanceTable(const DistanceTable&) = delete;
  DistanceTable& operator=(const DistanceTable&) = delete;

  // n zero distances; n = 0 changes nothing.
  void Init(uint32 n, const std::string& name);
  // Stores d(i, j); false (nothing stored) unless i < j < size.
  bool Set(uint32 i, uint32 j, float value);
  // d(i, j) in either order; 0 on the diagonal and outside the table.
  float Get(uint32 i, uint32 j) const;
  std::string GetName() const { return name_; }
  uint32 size() const { return size_; }

  bool Write(tts::FileResource* file) const;
  // Reads one table block. False for a block that does not start with
  // "<TABLE>", a size that is negative or larger than the rest of the file
  // can hold, or values missing at the end of the file.
  bool Read(tts::FileResource* file);
  // Every value becomes its 8-bit quantization at `scale` (1 when 0).
  void Quantize(float scale);
  // The packed byte form at `scale` (1 when 0), owned by the caller; null
  // when the table is too large for it.
  QuantizedTriangle* ToQuantized(float scale) const;

 private:
  std::vector<std::vector<float>> rows_;
  uint32 size_ = 0;
  std::string name_ = "?";
};

typedef std::unordered_map<std::string, std::unique_ptr<DistanceTable>>
    DistanceTableMap;

// The "<DISTANCE_TABLES>" section; tables in name order.
void WriteDistanceTables(tts::FileResource* file, const DistanceTableMap& map);
// Reads `count` tables (the section's head already read); null when one
// fails or the count is negative. A later table replaces an earlier one of
// the same name.
DistanceTableMap* ReadDistanceTables(tts::FileResource* file, int count);

// Float matrices in a small binary file: uint32 rows, uint32 columns, then
// the values row by row (little-endian). Rows must all be as long as the
// first.
bool SaveFloatMatrix(const std::string& path,
                     const std::vector<std::vector<float>>& matrix);
// False when the file cannot be opened or is short, or its dimensions
// exceed what it holds.
bool LoadFloatMatrix(const std::string& path,
                     std::vector<std::vector<float>>* matrix);

// Bytes left between the file's position and its end; -1 when the file
// cannot tell.
int64 RemainingBytes(tts::FileResource* file);

}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_ENGINE_UNIT_SELECTION_CORE_DISTANCE_TABLE_H_
