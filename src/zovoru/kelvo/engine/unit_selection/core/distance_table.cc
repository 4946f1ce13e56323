/*
 * Stores symmetric distances as the upper triangle of a matrix, moves them to and from the text
 * voice file, and can round them to 8 bits or pack them into bytes. Row i holds only the columns
 * above i, and Set, Get, Write and Read all rely on that layout. Reading a set of tables parses
 * each one and then quantizes it, so the values kept are the rounded ones. Two separate functions
 * save and load plain float matrices as binary files.
 */
#include "zovoru/kelvo/engine/unit_selection/core/distance_table.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "zovoru/kelvo/engine/common/core/file_utils.h"
#include "zovoru/kelvo/engine/common/core/logger.h"
#include "zovoru/kelvo/engine/common/core/string_utils.h"

namespace zovoru {
namespace kelvo {
namespace {

// A table of a stream whose size is unknown holds at most this many items.
constexpr int64 kMaxStreamTableSize = 4096;

// The 8-bit quantization of one value, read back.
float QuantizeAndRestore(float value, float scale) {
  // NaN becomes 0, and other values are clamped to steps 0 to 255, so with scale 10 nothing above
  // 25.5 survives. Adding 0.499 instead of 0.5 sends exact halves down: 2.5 at scale 1 gives
  // floor(2.999) = 2.
  if (std::isnan(value)) return 0.0f;
  double q = std::floor(static_cast<double>(value) * scale + 0.499);
  q = std::min(255.0, std::max(0.0, q));
  return static_cast<float>(q / scale);
}

}  // namespace

// Returns -1 when the size or position is unknown or inconsistent; DistanceTable::Read then limits
// the item count by kMaxStreamTableSize instead.
int64 RemainingBytes(tts::FileResource* file) {
  const int64 size = file->Size();
  const int64 position = file->Tell();
  if (size < 0 || position < 0 || position > size) return -1;
  return size - position;
}

void DistanceTable::Init(uint32 n, const std::string& name) {
  // A count of 0 leaves size, rows and name as they were.
  if (n == 0) return;
  rows_.assign(n, {});
  // For n = 4 the rows hold 3, 2, 1 and 0 values; the diagonal and the lower half are not stored.
  for (uint32 i = 0; i < n; ++i) rows_[i].assign(n - 1 - i, 0.0f);
  size_ = n;
  name_ = name;
}

bool DistanceTable::Set(uint32 i, uint32 j, float value) {
  // Takes pairs in ascending order only; a swapped pair, the diagonal or an index beyond the table
  // is refused.
  if (!(i < j && j < size_)) return false;
  // Row i starts at column i + 1, so the pair (1, 3) is rows_[1][1].
  rows_[i][j - i - 1] = value;
  return true;
}

float DistanceTable::Get(uint32 i, uint32 j) const {
  // Either order of i and j works. The diagonal and indexes outside the table give 0, which a
  // caller cannot tell from a stored 0.
  if (i == j || size_ == 0) return 0.0f;
  const uint32 lo = std::min(i, j);
  const uint32 hi = std::max(i, j);
  if (hi >= size_) return 0.0f;
  return rows_[lo][hi - lo - 1];
}

bool DistanceTable::Write(tts::FileResource* file) const {
  file->Printf("   <TABLE> %s %d\n", name_.c_str(), static_cast<int>(size_));
  // Written as i + 1 < size_ because size_ is unsigned and size_ - 1 would wrap for an empty
  // table. The last row is empty and gets no line.
  for (uint32 i = 0; i + 1 < size_; ++i) {
    // Two decimals are kept, so finer differences are lost in the text form.
    for (float value : rows_[i]) file->Printf("%5.2f ", value);
    file->Printf("\n");
  }
  file->Printf("   <END_TABLE>\n");
  return true;
}

bool DistanceTable::Read(tts::FileResource* file) {
  const std::string tag = ReadToken(file);
  if (tag != "<TABLE>") {
    KELVO_LOG_ERROR("Error in reading voice file. Expected '<TABLE>', got '%s'",
                    tag.c_str());
    return false;
  }
  const std::string name = ReadToken(file);
  const int64 n = StringToInt64(ReadToken(file));
  // Every value takes at least two bytes (a digit and a separator).
  const int64 remaining = RemainingBytes(file);
  const int64 values = n > 1 ? n * (n - 1) / 2 : 0;
  if (n < 0 || n > 0xFFFFFFFFll ||
      (remaining >= 0 ? values > remaining / 2 : n > kMaxStreamTableSize)) {
    KELVO_LOG_ERROR("Distance table %s of %lld items does not fit the file",
                    name.c_str(), static_cast<long long>(n));
    return false;
  }
  Init(static_cast<uint32>(n), name);
  for (uint32 i = 0; i + 1 < size_; ++i) {
    for (float& value : rows_[i]) {
      const std::string token = ReadToken(file);
      // Running out of tokens fails the read after Init, so the table is then only partly filled
      // and should be discarded.
      if (token.empty() && file->Eof()) {
        KELVO_LOG_ERROR("Distance table %s ends early", name_.c_str());
        return false;
      }
      value = StringToFloat(token);
    }
  }
  // It still has to be consumed, or the next table's Read would meet it in place of "<TABLE>".
  ReadToken(file);  // the end tag, not compared
  return true;
}

void DistanceTable::Quantize(float scale) {
  // Zero would be a divisor when the values are restored, so it is taken as 1.
  if (scale == 0.0f) scale = 1.0f;
  for (auto& row : rows_) {
    for (float& value : row) value = QuantizeAndRestore(value, scale);
  }
}

// The caller owns the result, which is null when the allocation fails. The table itself stays
// unchanged.
QuantizedTriangle* DistanceTable::ToQuantized(float scale) const {
  if (scale == 0.0f) scale = 1.0f;
  std::unique_ptr<QuantizedTriangle> packed(new QuantizedTriangle);
  if (!packed->Allocate(size_)) return nullptr;
  // Set before the loop because QuantizeToByte is not passed a scale.
  packed->set_scale(scale);
  uint32 index = 0;
  for (uint32 i = 0; i + 1 < size_; ++i) {
    for (uint32 j = i + 1; j < size_; ++j) {
      // Entries are packed row by row: for 4 items (0,1) is entry 0, (1,2) is entry 3 and (2,3) is
      // entry 5.
      packed->set_entry(index++, packed->QuantizeToByte(Get(i, j)));
    }
  }
  return packed.release();
}

void WriteDistanceTables(tts::FileResource* file, const DistanceTableMap& map) {
  file->Printf("<DISTANCE_TABLES> %d\n", static_cast<int>(map.size()));
  std::vector<const std::string*> names;
  for (const auto& entry : map) names.push_back(&entry.first);
  // Sorting by name makes the file independent of the map's iteration order. The pointers refer to
  // keys inside the map, which does not change here.
  std::sort(names.begin(), names.end(),
            [](const std::string* a, const std::string* b) { return *a < *b; });
  for (const std::string* name : names) map.at(*name)->Write(file);
  file->Printf("<END_DISTANCE_TABLES>\n");
}

// Starts at the first "<TABLE>": the caller has already read the opening tag and the count, and
// the closing tag is left for it. The caller owns the map; one bad table discards them all and
// returns null.
DistanceTableMap* ReadDistanceTables(tts::FileResource* file, int count) {
  if (count < 0) {
    KELVO_LOG_ERROR("Invalid number of distance tables: %d", count);
    return nullptr;
  }
  std::unique_ptr<DistanceTableMap> map(new DistanceTableMap);
  for (int i = 0; i < count; ++i) {
    std::unique_ptr<DistanceTable> table(new DistanceTable);
    if (!table->Read(file)) return nullptr;
    // Applies only to tables read through this function; Read alone keeps the file's values.
    table->Quantize(DistanceTable::kReadScale);
    const std::string name = table->GetName();
    (*map)[name] = std::move(table);
  }
  return map.release();
}

// Writes the row count, the column count and then the floats row by row in the machine's byte
// order. The first row sets the column count; a row of another length fails the save, leaving the
// part already written on disk.
bool SaveFloatMatrix(const std::string& path,
                     const std::vector<std::vector<float>>& matrix) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  const uint32 dims[2] = {
      static_cast<uint32>(matrix.size()),
      static_cast<uint32>(matrix.empty() ? 0 : matrix[0].size())};
  bool ok = std::fwrite(dims, sizeof(uint32), 2, file) == 2;
  for (const auto& row : matrix) {
    if (!ok) break;
    if (row.size() != dims[1]) {
      ok = false;
      break;
    }
    ok = row.empty() ||
         std::fwrite(row.data(), sizeof(float), row.size(), file) == row.size();
  }
  // fclose comes first so that the file is closed after a failed write too, and an error on
  // closing also fails the save.
  return std::fclose(file) == 0 && ok;
}

// Reads what SaveFloatMatrix writes. A failure before the resize leaves matrix untouched; a failed
// row read leaves it resized and partly filled.
bool LoadFloatMatrix(const std::string& path,
                     std::vector<std::vector<float>>* matrix) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  uint32 dims[2];
  if (std::fread(dims, sizeof(uint32), 2, file) != 2) {
    std::fclose(file);
    return false;
  }
  // The dimensions are checked against the bytes the file holds before
  // anything is sized.
  long here = std::ftell(file);
  bool fits = here >= 0 && std::fseek(file, 0, SEEK_END) == 0;
  const long end = fits ? std::ftell(file) : -1;
  // The seek back to here is needed because rows are read from the current position, just past the
  // two dimensions.
  fits = fits && end >= here && std::fseek(file, here, SEEK_SET) == 0 &&
         static_cast<uint64>(dims[0]) * dims[1] * sizeof(float) <=
             static_cast<uint64>(end - here) &&
         (dims[1] > 0 || dims[0] <= (1u << 20));
  if (!fits) {
    std::fclose(file);
    return false;
  }
  matrix->resize(dims[0]);
  for (auto& row : *matrix) {
    row.resize(dims[1]);
    if (dims[1] > 0 &&
        std::fread(row.data(), sizeof(float), dims[1], file) != dims[1]) {
      std::fclose(file);
      return false;
    }
  }
  std::fclose(file);
  return true;
}

}  // namespace kelvo
}  // namespace zovoru
