// The whole-file helpers over files of the host's in-memory table with
// arbitrary contents and names, and the path helpers over arbitrary paths.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "zovoru/portable/compat/file/base/compat_file.h"
#include "zovoru/tts/platforms/brisel_vesk/vesk_memory_file_resource.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  const std::string name = in.ConsumeRandomLengthString(64);
  const std::string other = in.ConsumeRandomLengthString(64);
  const std::string third = in.ConsumeRandomLengthString(64);
  const std::vector<char> contents = in.ConsumeRemainingBytes<char>();
  // The bytes in a block of their own size.
  std::unique_ptr<char[]> bytes(new char[contents.size() + 1]);
  std::copy(contents.begin(), contents.end(), bytes.get());
  zovoru::tts::VeskMemoryFileResource::ClearForTesting();
  zovoru::tts::VeskMemoryFileResource::AddFile(name.c_str(), bytes.get(),
                                               contents.size());
  volatile size_t sink = 0;
  std::string output;
  if (ReadFileToString(name, &output)) sink = sink + output.size();
  if (ReadFileToString(other, &output)) sink = sink + output.size();
  file::GetContents(name, &output, file::Defaults());
  for (const std::string* path : {&name, &other, &third}) {
    sink = sink + file::Basename(*path).size() + file::Dirname(*path).size() +
           file::IsAbsolutePath(*path);
  }
  sink = sink + file::JoinPath(name, other, third).size() +
         file::JoinPathFromLastAbsolute(name, other, third).size();
  return 0;
}
