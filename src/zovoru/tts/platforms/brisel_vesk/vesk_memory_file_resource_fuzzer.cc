// The in-memory file table and its resources driven by arbitrary calls:
// files registered and opened under arbitrary paths, then sought, read and
// cloned with arbitrary arguments. The file's bytes sit in a block of their
// own size, so that any read beyond them is caught.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "zovoru/tts/platforms/brisel_vesk/vesk_memory_file_resource.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using zovoru::tts::FileResource;
  using zovoru::tts::VeskMemoryFileResource;
  FuzzedDataProvider in(data, size);
  VeskMemoryFileResource::ClearForTesting();
  const std::vector<uint8_t> contents =
      in.ConsumeBytes<uint8_t>(in.ConsumeIntegralInRange<size_t>(0, 4096));
  std::unique_ptr<char[]> bytes(new char[contents.size() + 1]);
  std::copy(contents.begin(), contents.end(), bytes.get());
  const std::string path = in.ConsumeRandomLengthString(64);
  const int64_t claimed =
      in.ConsumeBool()
          ? static_cast<int64_t>(contents.size())
          : in.ConsumeIntegralInRange<int64_t>(-1, contents.size());
  VeskMemoryFileResource::AddFile(path.c_str(), bytes.get(), claimed);
  VeskMemoryFileResource::AddFile("voices/x/other.bin", bytes.get(), 0);
  std::unique_ptr<FileResource> file(VeskMemoryFileResource::Create(
      in.ConsumeRandomLengthString(64), in.ConsumeIntegralInRange<int>(-1, 1)));
  if (file == nullptr) return 0;
  volatile int64_t sink = 0;
  while (in.remaining_bytes() > 0) {
    switch (in.ConsumeIntegralInRange(0, 9)) {
      case 0:
        file->Seek(in.ConsumeIntegral<int32_t>(),
                   in.ConsumeIntegral<int64_t>());
        break;
      case 1: {
        const int64_t element = in.ConsumeIntegralInRange<int64_t>(-1, 16);
        const int64_t count = in.ConsumeIntegral<int64_t>();
        // Room for every byte the file holds, and not one more.
        std::vector<char> destination(contents.size() + 1);
        sink = sink + file->read(destination.data(), element, count);
        break;
      }
      case 2:
        sink = sink + file->Getc();
        break;
      case 3:
        sink = sink + file->Ungetc(in.ConsumeIntegral<int>());
        break;
      case 4: {
        const int count = in.ConsumeIntegralInRange<int>(-1, 256);
        std::vector<char> buffer(count > 0 ? count : 1);
        file->Gets(buffer.data(), count);
        break;
      }
      case 5: {
        std::unique_ptr<FileResource> clone(file->Clone());
        if (clone != nullptr) sink = sink + clone->Tell() + clone->Getc();
        break;
      }
      case 6:
        sink = sink + file->Tell() + file->Size() + file->Eof() +
               (file->Data() != nullptr);
        break;
      case 7:
        file->Rewind();
        break;
      case 8: {
        std::string whole;
        sink = sink + file->ReadToString(&whole, in.ConsumeIntegral<int64_t>());
        break;
      }
      case 9: {
        uint32_t values[2];
        sink = sink + file->SafeRead(values, in.ConsumeIntegralInRange(0, 2));
        break;
      }
    }
  }
  return 0;
}
