// Bytes read in place from memory that outlives what is read: a single FST
// file through ReadFstInPlace, and the same bytes as a grammar archive in
// the host's in-memory file table through the grammar manager; every FST
// read is then used as the engine uses grammars.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "zovoru/tts/engine/file/memory_file_resource_impl.h"
#include "zovoru/tts/engine/file/simple_file_resource.h"
#include "zovoru/tts/engine/nlp/fst/in_place_const_fst.h"
#include "zovoru/tts/engine/nlp/grm/grm_fuzz_ops.h"
#include "zovoru/tts/engine/nlp/grm/grm_manager.h"
#include "zovoru/tts/platforms/brisel_vesk/vesk_memory_file_resource.h"

namespace {

// Lets the target list the stored rules.
class Manager : public zovoru::tts::GrmManager {
 public:
  template <typename Use>
  void ForEachRule(size_t most, Use use) const {
    for (const auto& entry : fsts_) {
      if (most-- == 0) break;
      if (entry.second != nullptr) use(entry.first, *entry.second);
    }
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Values that no bytes back, which compact stores may claim in a few
  // bytes, bounded for the whole input.
  nlp_fst::UnbackedValueBudget budget(
      zovoru::tts::grm_fuzzing::kUnbackedValues);
  nlp_fst::UnbackedValueBudget::Scope scope(&budget);
  const zovoru::tts::grm_fuzzing::FuzzTextWork work;
  using zovoru::tts::FileResource;
  // Aligned as the table's bytes are (a mapping, or a string's buffer).
  std::unique_ptr<uint64_t[]> aligned(new uint64_t[size / 8 + 1]);
  char* bytes = reinterpret_cast<char*>(aligned.get());
  if (size > 0) std::memcpy(bytes, data, size);
  {
    zovoru::tts::MemoryFileResourceImpl<zovoru::tts::SimpleFileResource>
        resource(bytes, static_cast<int64>(size));
    std::unique_ptr<fst::Fst<fst::StdArc>> read(
        zovoru::tts::ReadFstInPlace(&resource, /*bytes_outlive_fst=*/true));
    if (read != nullptr) zovoru::tts::grm_fuzzing::Exercise(*read);
  }
  zovoru::tts::VeskMemoryFileResource::ClearForTesting();
  if (!zovoru::tts::VeskMemoryFileResource::AddFile("input.far", bytes,
                                                    static_cast<int64>(size))) {
    return 0;
  }
  std::unique_ptr<FileResource> file(
      zovoru::tts::VeskMemoryFileResource::Create("input.far", 0));
  Manager manager;
  if (file == nullptr || !manager.LoadArchive(file.get())) return 0;
  manager.ForEachRule(4, [&manager](const std::string& name,
                                    const fst::Fst<fst::StdArc>& rule) {
    zovoru::tts::grm_fuzzing::Exercise(rule);
    std::string output;
    manager.RewriteBytes(name, "ab", &output, "");
  });
  return 0;
}
