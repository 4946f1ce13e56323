// Loads arbitrary bytes as a homograph definitions file (binary message,
// else text) and builds its indexes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "zovoru/tts/engine/pipeline/core/data_source_params.pb.h"
#include "zovoru/tts/engine/pipeline/resources/homograph_definitions_resource.h"
#include "zovoru/tts/platforms/brisel_vesk/vesk_memory_file_resource.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  // The file table is static state that outlasts a call, so it is emptied before and after each
  // input to keep runs independent.
  zovoru::tts::VeskMemoryFileResource::ClearForTesting();
  if (!zovoru::tts::VeskMemoryFileResource::AddFile(
          "fuzz/homographs", bytes.data(), bytes.size())) {
    return 0;
  }
  vrella::Params params;
  params.MutableExtension(zovoru::tts::DataSourceParams::id)
      ->set_path("homographs");
  zovoru::tts::HomographDefinitionsResource* out = nullptr;
  // Prefix "fuzz" and path "homographs" join to "fuzz/homographs", the name added above. The
  // result is ignored because malformed input may fail to load.
  zovoru::tts::HomographDefinitionsResource::LoadFromParams(params, {"fuzz"},
                                                            &out);
  // `out` starts null, so this does nothing when the load never set it.
  delete out;
  zovoru::tts::VeskMemoryFileResource::ClearForTesting();
  return 0;
}
