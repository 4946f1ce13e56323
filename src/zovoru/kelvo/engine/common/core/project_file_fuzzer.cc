// Voice project files read from arbitrary text, then their entries looked
// up as texts and paths.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "zovoru/kelvo/engine/common/core/fuzz_input.h"
#include "zovoru/kelvo/engine/common/core/project_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zovoru::kelvo::fuzz::QuietLogger();
  const zovoru::kelvo::fuzz::Input input(data, size);
  auto file = input.Memory();
  zovoru::kelvo::ProjectFile project;
  project.SetDirectory("voices/x");
  // The result is ignored because the entries read before a bad line stay and can still be looked
  // up.
  project.Load(file.get());
  // Names from the input's words.
  std::vector<std::string> names = {"lexicon", "pipeline", ""};
  const std::string all(input.data(), input.size());
  // Cuts the input at blanks, tabs, newlines and semicolons. Adjacent separators yield empty
  // names, and the limit of 64 names bounds the work per input.
  for (size_t start = 0; start < all.size() && names.size() < 64;) {
    const size_t end = all.find_first_of(" \t\n;", start);
    names.push_back(all.substr(
        start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  // Volatile, so that the compiler has to keep the reads of the lookup results.
  volatile size_t sink = 0;
  for (const std::string& name : names) {
    if (name.find('.') != std::string::npos) continue;
    sink = sink + project.Contains(name) + project.HasDefinition(name);
    const char* value = project.GetValue(name.c_str());
    // Reading value[0] is valid for an empty text too: it is the terminating zero.
    if (value != nullptr) sink = sink + value[0];
    sink = sink + project.GetPath(name).size();
  }
  return 0;
}
