// The text-file and aligned-value readers over arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "zovoru/kelvo/engine/common/core/file_utils.h"
#include "zovoru/kelvo/engine/common/core/fuzz_input.h"

// Runs each reader to the end of the input or to its first failure, with at most 10000 calls per
// loop so that one input cannot run on without limit. The sizes go into a volatile sink so that
// the calls' results count as used.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zovoru::kelvo::fuzz::QuietLogger();
  const zovoru::kelvo::fuzz::Input input(data, size);
  volatile size_t sink = 0;
  // The same bytes go through both kinds of resource.
  for (bool memory : {true, false}) {
    auto file = memory ? input.Memory() : input.Stream();
    for (int i = 0; i < 10000 && !file->Eof(); ++i) {
      sink = sink + zovoru::kelvo::ReadLine(file.get()).size();
    }
    // Each reader starts again from the first byte.
    file->Rewind();
    for (int i = 0; i < 10000 && !file->Eof(); ++i) {
      sink = sink + zovoru::kelvo::ReadToken(file.get()).size();
    }
    file->Rewind();
    for (int i = 0; i < 10000 && !file->Eof(); ++i) {
      std::string value;
      char c;
      // A failed read restores the cursor, so going on would only repeat the same failure.
      if (!zovoru::kelvo::ReadAlignedString(file.get(), &value)) break;
      sink = sink + value.size();
      if (!zovoru::kelvo::ReadAlignedChar(file.get(), &c)) break;
    }
  }
  // The NUL-terminated scanners, over the bytes up to the first NUL.
  const std::string text(input.data(), input.size());
  // The copy supplies the terminating NUL that the scanners need; the path functions below get the
  // whole text, embedded NULs included.
  const char* buffer = text.c_str();
  for (int i = 0; i < 10000; ++i) {
    std::string line;
    int consumed = 0;
    if (zovoru::kelvo::ScanLine(buffer, &line, &consumed)) break;
    buffer += consumed;
  }
  buffer = text.c_str();
  for (int i = 0; i < 10000; ++i) {
    std::string token;
    int end = 0;
    if (zovoru::kelvo::ScanToken(buffer, &token, &end) || end == 0) break;
    buffer += end;
  }
  sink = sink + zovoru::kelvo::FileName(text).size() +
         zovoru::kelvo::DirName(text).size() +
         zovoru::kelvo::StripPathAndSuffix(text, "*").size() +
         zovoru::kelvo::StripPathAndSuffix(text, "?").size() +
         zovoru::kelvo::StripPathAndSuffix(text, ".x").size();
  return 0;
}
