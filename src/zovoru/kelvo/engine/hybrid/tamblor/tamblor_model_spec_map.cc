/*
 * Holds one row of int32 values per model id and moves the whole map to and from a flat binary
 * file. Rows arrive in two ways: Add stores the caller's pointer, while Read allocates rows that
 * their entries own. Get and Write see just the raw pointer, so both kinds behave alike there. One
 * dimension serves all rows and tells Write how many values lie behind each pointer, so it must be
 * set before saving rows entered through Add.
 */
#include "zovoru/kelvo/engine/hybrid/tamblor/tamblor_model_spec_map.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "zovoru/kelvo/engine/common/core/file_utils.h"
#include "zovoru/kelvo/engine/common/core/logger.h"
#include "zovoru/kelvo/engine/common/core/string_utils.h"
#include "zovoru/tts/engine/file/simple_file_resource.h"

namespace zovoru {
namespace kelvo {

namespace {

// Rows of a resource that cannot tell its size are read in pieces of this
// many values, so a false dimension never sizes more than the bytes read.
constexpr uint32 kRowPiece = 16384;

bool ReadRow(tts::FileResource* file, uint32 dimension, bool size_known,
             std::unique_ptr<int32[]>* row) {
  if (size_known) {
    // Dimension 0 still gets a one-value array, so the row pointer is non-null and Get can tell
    // the entry from an absent id.
    std::unique_ptr<int32[]> values(new int32[std::max<uint32>(dimension, 1)]);
    if (file->SafeRead(values.get(), dimension) != dimension) return false;
    *row = std::move(values);
    return true;
  }
  std::vector<int32> values;
  while (values.size() < dimension) {
    // The last piece is cut to what is left: a dimension of 40000 is read as 16384, 16384 and 7232
    // values.
    const size_t piece = std::min<size_t>(kRowPiece, dimension - values.size());
    const size_t at = values.size();
    values.resize(at + piece);
    if (file->SafeRead(values.data() + at, static_cast<int64>(piece)) !=
        static_cast<int64>(piece)) {
      return false;
    }
  }
  std::unique_ptr<int32[]> out(new int32[std::max<uint32>(dimension, 1)]);
  std::copy(values.begin(), values.end(), out.get());
  *row = std::move(out);
  return true;
}

}  // namespace

bool TamblorModelSpecMap::Add(const FlexibleModel& model,
                              const int32* specification) {
  if (specification == nullptr) {
    KELVO_LOG(LogError, "No valid HMM");
    return false;
  }
  // The lookup creates the entry with a null row when the id is new, so the null test below tells
  // a new id from a present one.
  Entry& entry = entries_[model.id()];
  if (entry.row == nullptr) entry.row = specification;
  return true;
}

const int32* TamblorModelSpecMap::Get(int32 model_id) const {
  auto it = entries_.find(model_id);
  return it == entries_.end() ? nullptr : it->second.row;
}

bool TamblorModelSpecMap::Save(const std::string& path) const {
  KELVO_LOG(LogDebug, "Saving specification map to \"%s\" ...", path.c_str());
  std::unique_ptr<tts::SimpleFileResource> file(
      tts::SimpleFileResource::Create(path, 1));
  if (file == nullptr) return false;
  return Write(file.get());
}

bool TamblorModelSpecMap::Write(tts::FileResource* file) const {
  const uint32 count = static_cast<uint32>(entries_.size());
  const uint32 dimension = static_cast<uint32>(dimension_);
  bool ok = tts::Write(count, file) && tts::Write(dimension, file);
  // Written in key order so that equal maps give equal files.
  std::vector<int32> keys;
  keys.reserve(entries_.size());
  for (const auto& entry : entries_) keys.push_back(entry.first);
  std::sort(keys.begin(), keys.end());
  for (int32 key : keys) {
    // After the first failed write, ok short-circuits the remaining ones, though the loop runs to
    // its end.
    ok = ok && tts::Write(key, file);
    if (dimension > 0) {
      ok = ok && file->Write(entries_.at(key).row, sizeof(int32), dimension) ==
                     static_cast<int64>(dimension);
    }
  }
  return ok;
}

bool TamblorModelSpecMap::Load(const std::string& path) {
  KELVO_LOG(LogDebug, "Loading specification map from \"%s\" ...",
            path.c_str());
  tts::SimpleFileResource file;
  if (!file.Open(path, 0, false)) return false;
  return Read(&file);
}

bool TamblorModelSpecMap::Read(tts::FileResource* file) {
  uint32 header[2] = {0, 0};
  if (file->SafeRead(header, 2) != 2) {
    KELVO_LOG(LogError, "Specification map: no count and dimension");
    return false;
  }
  const uint32 count = header[0];
  const uint32 dimension = header[1];
  // The sum needs 64 bits: dimension 0xFFFFFFFF gives 17179869184 bytes, which would wrap to 0 in
  // 32 bits and make the division below divide by zero.
  const uint64 entry_bytes = 4 + 4 * static_cast<uint64>(dimension);
  const int64 size = file->Size();
  const bool size_known = size >= 0;
  if (size_known) {
    const int64 position = file->Tell();
    const uint64 left = position >= 0 && size >= position
                            ? static_cast<uint64>(size - position)
                            : 0;
    // Dividing avoids the overflow that count * entry_bytes could reach. With dimension 5 an entry
    // takes 24 bytes, so 48 bytes left admit a count of 2 and refuse 3.
    if (count > 0 && left / entry_bytes < count) {
      KELVO_LOG(LogError,
                "Specification map: %u entries of dimension %u need more than "
                "the %llu bytes left",
                count, dimension, static_cast<unsigned long long>(left));
      return false;
    }
  }
  dimension_ = static_cast<int32>(dimension);
  for (uint32 i = 0; i < count; ++i) {
    int32 key = 0;
    std::unique_ptr<int32[]> row;
    if (file->SafeRead(&key, 1) != 1 ||
        !ReadRow(file, dimension, size_known, &row)) {
      KELVO_LOG(LogError, "Specification map: entry %u of %u is cut short", i,
                count);
      return false;
    }
    // A repeated key takes the later row; the earlier one is freed.
    Entry& entry = entries_[key];
    // The move frees a row read earlier for this key, so the raw pointer must be set again right
    // after it.
    entry.owned = std::move(row);
    entry.row = entry.owned.get();
  }
  // The line after the last entry decides the result: exactly two space-separated words make the
  // read fail, although the entries stay in the map.
  const std::vector<std::string> words = Split(ReadLine(file), ' ');
  return words.size() != 2;
}

bool TamblorModelSpecMap::UseHmmVoice(const TreeMap& params) {
  return params.PathIsTrue("tamblor.use_hmm_voice");
}

}  // namespace kelvo
}  // namespace zovoru
