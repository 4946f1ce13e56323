/*
 * Turns the in-memory table into text and back. Save and Load only open a file at a path and hand
 * it to Write and Read, which do the work on whatever resource they are given. Read has to accept
 * exactly what Write emits, so a change to the layout must be made in both. Read stores each entry
 * as soon as its line is parsed, so entries taken before a bad line stay in the table after a
 * false result.
 */
#include "zovoru/kelvo/engine/hmm/core/trans_prob.h"

#include <memory>

#include "zovoru/kelvo/engine/common/core/file_utils.h"
#include "zovoru/kelvo/engine/common/core/logger.h"
#include "zovoru/kelvo/engine/common/core/string_utils.h"
#include "zovoru/tts/engine/file/simple_file_resource.h"

namespace zovoru {
namespace kelvo {
namespace hmm {

bool TransProb::Save(const std::string& path) const {
  std::unique_ptr<tts::SimpleFileResource> file(
      tts::SimpleFileResource::Create(path, 1));
  if (file == nullptr) {
    KELVO_LOG_ERROR("Failed to open '%s' for writing", path.c_str());
    return false;
  }
  Write(file.get());
  return true;
}

bool TransProb::Write(tts::FileResource* file) const {
  file->Printf("%d\n", static_cast<int>(table_.size()));
  // The name is written as is and Read splits the line at spaces, so a name must contain no space
  // or line break.
  for (const auto& entry : table_) {
    file->Printf("%s %d ", entry.first.c_str(),
                 static_cast<int>(entry.second.size()));
    for (float value : entry.second) {
      // Six decimals are kept, so 1e-7f is written as 0.000000 and reads back as 0.
      file->Printf("%f ", static_cast<double>(value));
    }
    file->Printf("\n");
  }
  return true;
}

bool TransProb::Load(const std::string& path) {
  std::unique_ptr<tts::SimpleFileResource> file(
      tts::SimpleFileResource::Create(path, 0));
  if (file == nullptr) {
    KELVO_LOG_ERROR("Failed to open %s", path.c_str());
    return false;
  }
  return Read(file.get());
}

bool TransProb::Read(tts::FileResource* file) {
  const int32 count = StringToInt(ReadToken(file));
  if (count < 0) {
    KELVO_LOG_ERROR("Reading voice file. Negative transition count %d", count);
    return false;
  }
  for (int32 i = 0; i < count; ++i) {
    const std::vector<std::string> pieces = Split(ReadLine(file), ' ');
    // A name and a count; an entry without values is written as just that,
    // so it must read back.
    if (pieces.size() < 2) {
      KELVO_LOG_ERROR("Reading voice file. Incorrect transition format");
      return false;
    }
    // The value count must be backed by values on the line before it sizes
    // the entry.
    const int32 values = StringToInt(pieces[1]);
    // At least two pieces are present here, so the subtraction cannot wrap. "x 3 0.1 0.2" has four
    // pieces, hence two values for an announced 3, and is refused before the table is touched.
    if (values < 0 || static_cast<size_t>(values) > pieces.size() - 2) {
      KELVO_LOG_ERROR(
          "Reading voice file. Transition count %d for \"%s\" does not match "
          "its %zu values",
          values, pieces[0].c_str(), pieces.size() - 2);
      return false;
    }
    std::vector<float>& entry = table_[pieces[0]];
    // A repeated name reuses its vector, and resizing drops the surplus of a longer older entry.
    // Values on the line beyond the announced count are ignored.
    entry.resize(values);
    for (int32 j = 0; j < values; ++j) {
      entry[j] = static_cast<float>(StringToDouble(pieces[2 + j]));
    }
  }
  return true;
}

}  // namespace hmm
}  // namespace kelvo
}  // namespace zovoru
