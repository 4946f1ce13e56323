// Loads arbitrary bytes as a phonology definitions file (binary message,
// else text, measured before it is parsed), builds the phonology and, when
// it loads, its phonotactic grammar over the names of its phonemes.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "zovoru/tts/engine/phonology/base/phonotactic_grammar.h"
#include "zovoru/tts/engine/pipeline/core/data_source_params.pb.h"
#include "zovoru/tts/engine/pipeline/resources/phonology_resource.h"
#include "zovoru/tts/platforms/brisel_vesk/vesk_memory_file_resource.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  zovoru::tts::VeskMemoryFileResource::ClearForTesting();
  if (!zovoru::tts::VeskMemoryFileResource::AddFile(
          "fuzz/phonology", bytes.data(), bytes.size())) {
    return 0;
  }
  vrella::Params params;
  params.MutableExtension(zovoru::tts::DataSourceParams::id)
      ->set_path("phonology");
  zovoru::tts::Phonology* out = nullptr;
  zovoru::tts::PhonologyResource::LoadFromParams(params, {"fuzz"}, &out);
  std::unique_ptr<zovoru::tts::Phonology> phonology(out);
  if (phonology != nullptr) {
    fst::SymbolTable symbols;
    symbols.AddSymbol("<eps>");
    for (const zovoru::tts::PhonemeDefinition& def :
         phonology->definitions().phoneme_def()) {
      symbols.AddSymbol(def.name());
    }
    fst::StdVectorFst grammar;
    std::string error;
    zovoru::tts::BuildPhonotacticGrammar(*phonology, symbols, &grammar, &error);
  }
  zovoru::tts::VeskMemoryFileResource::ClearForTesting();
  return 0;
}
