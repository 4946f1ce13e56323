// Finnish sandhi data read from arbitrary bytes: the input, split at its
// first two NUL bytes, gives the rules file and the two word lists; the
// sandhi then runs over a few words and pronunciation texts taken from the
// same bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "zovoru/tts/engine/file/memory_file_resource_impl.h"
#include "zovoru/tts/engine/file/simple_file_resource.h"
#include "zovoru/tts/engine/textnorm/pronounce/finnish/finnish_sandhi.h"

namespace {

using Memory =
    zovoru::tts::MemoryFileResourceImpl<zovoru::tts::SimpleFileResource>;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> parts;
  size_t start = 0;
  for (int i = 0; i < 2; ++i) {
    const size_t nul = input.find('\0', start);
    if (nul == std::string::npos) break;
    parts.push_back(input.substr(start, nul - start));
    start = nul + 1;
  }
  parts.push_back(input.substr(start));
  while (parts.size() < 3) parts.emplace_back();
  Memory rules(parts[0].data(), static_cast<int64>(parts[0].size()));
  Memory exceptions(parts[1].data(), static_cast<int64>(parts[1].size()));
  Memory glottalizing(parts[2].data(), static_cast<int64>(parts[2].size()));
  zovoru::tts::FinnishSandhi sandhi;
  if (!sandhi.Init(&rules, &exceptions, &glottalizing)) return 0;
  std::vector<zovoru::tts::Word> words(3);
  words[0].set_spelling(parts[1]);
  words[1].set_spelling("kate");
  words[2].set_spelling(parts[2]);
  std::vector<std::string> texts = {parts[2], "k a1 . t e0", " ", "aa1"};
  zovoru::tts::TextnormDiagnostics diagnostics;
  sandhi.ApplyBetweenWords(words, &texts, &diagnostics);
  sandhi.ApplyWithinCompound(words[0], {"kate", parts[1]}, &texts, nullptr);
  return 0;
}
