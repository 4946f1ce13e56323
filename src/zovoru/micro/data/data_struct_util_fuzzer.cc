// Reads the three kinds of array field from arbitrary bytes in the host's
// file table: the first 8 bytes are the element count (any value a damaged
// file may hold), the next byte chooses the pad multiple and the element
// size, the rest is the stream the arrays are read from, one after the other.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "zovoru/micro/data/data_struct.h"
#include "zovoru/micro/data/data_struct_util.h"
#include "zovoru/micro/data/local_stream.h"
#include "zovoru/tts/platforms/brisel_vesk/vesk_memory_file_resource.h"

namespace {

// An element as the generated structures read themselves: a field count,
// then that many bytes.
struct Record : public zovoru_data::DataStruct {
  bool Read(zovoru_data::InputStream* stream) override {
    if (!stream->Read(&count, 1)) return false;
    return stream->Read(fields, count % sizeof(fields));
  }
  bool Write(zovoru_data::OutputStream* stream) const override {
    return stream->Write(&count, 1) &&
           stream->Write(fields, count % sizeof(fields));
  }
  uint8 count = 0;
  uint8 fields[8] = {};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 9) return 0;
  uint64_t count;
  std::memcpy(&count, data, 8);
  const size_t pad_multiple = 1 + data[8] % 4;
  const size_t element_size = 1 + (data[8] >> 2) % 4;
  // The file table borrows the bytes; they stay for this input only.
  static std::string* bytes = new std::string;
  bytes->assign(reinterpret_cast<const char*>(data) + 9, size - 9);
  zovoru::tts::VeskMemoryFileResource::ClearForTesting();
  if (!zovoru::tts::VeskMemoryFileResource::AddFile("model", bytes->data(),
                                                    bytes->size())) {
    return 0;
  }
  zovoru_data::LocalInputStream stream("model");
  zovoru_data::AutoDataStructHelper<Record> helper;

  zovoru_data::DataStruct* array = nullptr;
  zovoru_data::ReadStructArray(&stream, &array, count, pad_multiple, &helper);
  helper.DeleteArray(&array);

  zovoru_data::DataStruct** pointers = nullptr;
  zovoru_data::ReadStructPointerArray(&stream, &pointers, count, pad_multiple,
                                      &helper);
  if (pointers != nullptr) {
    // The elements made so far are the first ones; the other slots are null.
    for (size_t i = 0; i < count && pointers[i] != nullptr; ++i) {
      delete pointers[i];
    }
    delete[] pointers;
  }

  void* primitive = nullptr;
  zovoru_data::ReadPrimitiveArray(&stream, &primitive, count, element_size, 16,
                                  0, pad_multiple);
  zovoru_data::AlignedFree(&primitive, 16, 0);
  return 0;
}
