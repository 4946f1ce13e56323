// Feeds arbitrary bytes to the grapheme-to-phoneme model reader, then
// decodes a few spellings with whatever loaded: once from a resource of its
// own (the model copied), once from the host's in-memory file table (a
// const model used in place, its states checked as the decodes reach them).
// Each load runs as the engine's resource runs it, within the bound of the
// memory of its load (an allowance and a factor of its file's bytes), so
// that a model whose counts claim more than its bytes hold is refused where
// the engine refuses it, not copied whole. As in the grammar targets, the
// values that no bytes back which one input may claim and the work of its
// decodes are bounded by the engine's code with smaller limits
// (grm_fuzz_ops.h), so that each input takes milliseconds under the
// sanitizers.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "zovoru/portable/compat/base/load_memory_meter.h"
#include "zovoru/portable/fst/unbacked_value_budget.h"
#include "zovoru/tts/engine/file/memory_file_resource_impl.h"
#include "zovoru/tts/engine/file/simple_file_resource.h"
#include "zovoru/tts/engine/nlp/grm/grm_fuzz_ops.h"
#include "zovoru/tts/engine/phonology/base/phonology.h"
#include "zovoru/tts/engine/phonology/g2p/fst_g2p.h"
#include "zovoru/tts/platforms/brisel_vesk/vesk_memory_file_resource.h"

namespace {

const char kPhonology[] = R"(
language: "en" region: "US" wordid_definition: ".*" spelling_definition: ".*"
legalizing_vowel: "a"
phoneme_def { name: "a" vowel: true } phoneme_def { name: "e" vowel: true }
phoneme_def { name: "t" } phoneme_def { name: "s" } phoneme_def { name: "n" }
onset { group: "t s n" } coda { group: "t s n" }
stress_def { stress: 1 vowels: "a e" } stress_def { stress: 0 vowels: "a e" }
)";

const zovoru::tts::Phonology& GetPhonology() {
  static zovoru::tts::Phonology* phonology = [] {
    zovoru::tts::Phonology* p = new zovoru::tts::Phonology;
    p->InitFromTextProto(kPhonology);
    return p;
  }();
  return *phonology;
}

constexpr char kResource[] = "resource 'g2p' (PronunciationGenerator)";

// Loads the model from the file that `open` opens within `bound`, as the
// resource builder loads a resource (the file is closed after the load, as
// there), then, when it loaded within the bound, decodes a few spellings
// outside it, as the engine's sessions do.
void LoadAndDecode(
    zovoru::LoadBound bound,
    const std::function<std::unique_ptr<zovoru::tts::FileResource>()>& open) {
  zovoru::tts::FstG2p g2p;
  bool loaded = false;
  std::string refusal;
  nlp_fst::UnbackedValueBudget unbacked(
      zovoru::tts::grm_fuzzing::kUnbackedValues);
  {
    nlp_fst::UnbackedValueBudget::Scope scope(&unbacked);
    const bool within = zovoru::RunWithinLoadBound(
        std::move(bound),
        [&] {
          std::unique_ptr<zovoru::tts::FileResource> file = open();
          loaded = file != nullptr && g2p.Load(file.get(), GetPhonology());
        },
        &refusal);
    if (!within || !loaded) return;
  }
  zovoru::tts::grm_fuzzing::FuzzTextWork work;
  std::vector<std::string> phonemes;
  for (const char* spelling : {"", "a", "tan", "sent"}) {
    g2p.Generate(spelling, &phonemes);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  typedef zovoru::tts::MemoryFileResourceImpl<zovoru::tts::SimpleFileResource>
      MemoryFile;
  // Made once, outside every load.
  GetPhonology();
  // A file of its own, made before the load: counted as the load's file.
  LoadAndDecode(
      zovoru::LoadBound::ForOpenFile(kResource, "g2p.fst",
                                     static_cast<int64_t>(size)),
      [&] {
        return std::unique_ptr<zovoru::tts::FileResource>(new MemoryFile(
            reinterpret_cast<const char*>(data), static_cast<int64>(size)));
      });
  // Aligned as the table's bytes are (a mapping, or a string's buffer).
  std::unique_ptr<uint64_t[]> aligned(new uint64_t[size / 8 + 1]);
  char* bytes = reinterpret_cast<char*>(aligned.get());
  if (size > 0) std::memcpy(bytes, data, size);
  zovoru::tts::VeskMemoryFileResource::ClearForTesting();
  if (!zovoru::tts::VeskMemoryFileResource::AddFile("g2p.fst", bytes,
                                                    static_cast<int64>(size))) {
    return 0;
  }
  // The table's file, opened within the load (which notes its bytes).
  LoadAndDecode(zovoru::LoadBound::ForFiles(kResource), [] {
    return std::unique_ptr<zovoru::tts::FileResource>(
        zovoru::tts::VeskMemoryFileResource::Create("g2p.fst", 0));
  });
  zovoru::tts::VeskMemoryFileResource::ClearForTesting();
  return 0;
}
