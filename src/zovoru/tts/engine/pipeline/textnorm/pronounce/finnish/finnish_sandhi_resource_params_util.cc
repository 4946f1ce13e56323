/*
 * Reads a word-list file whole and collects its trimmed lines in a set. The set is emptied before
 * the read, so a failure leaves it empty.
 */
#include "zovoru/tts/engine/pipeline/textnorm/pronounce/finnish/finnish_sandhi_resource_params_util.h"

#include "base/logging.h"

namespace zovoru {
namespace tts {
namespace {

// Explicit comparisons keep the bytes of UTF-8 letters such as "ä" from counting as space in any
// locale.
bool IsAsciiSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' ||
         c == '\r';
}

}  // namespace

bool ReadSandhiWordList(FileResource* file, const std::string& file_name,
                        SandhiWordSet* words) {
  words->clear();
  std::string contents;
  if (file->ReadToString(&contents, -1) < 0) {
    LOG(ERROR) << "Failed reading " << file_name << "!";
    return false;
  }
  size_t start = 0;
  while (start <= contents.size()) {
    size_t end = contents.find('\n', start);
    if (end == std::string::npos) end = contents.size();
    size_t first = start;
    size_t last = end;
    while (first < last && IsAsciiSpace(contents[first])) ++first;
    while (last > first && IsAsciiSpace(contents[last - 1])) --last;
    if (last > first) words->insert(contents.substr(first, last - first));
    // Steps past the newline. For "a\nb" start goes 0, 2, 4, and 4 exceeds the size 3, ending the
    // loop.
    start = end + 1;
  }
  return true;
}

}  // namespace tts
}  // namespace zovoru
