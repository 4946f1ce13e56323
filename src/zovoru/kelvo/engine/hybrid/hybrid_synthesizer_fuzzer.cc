// Reads arbitrary bytes as a run-voice file: voice header lines, each
// followed by a voice. The voices of this target read one line and accept
// it when it says "voice" (after any tag lines), so that the synthesizer's walk
// over headers and voices is what runs.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "zovoru/kelvo/engine/common/core/logger.h"
#include "zovoru/kelvo/engine/common/core/tree_map.h"
#include "zovoru/kelvo/engine/hmm/synthesizer_common/abstract_voice_factory.h"
#include "zovoru/kelvo/engine/hybrid/hybrid_synthesizer.h"
#include "zovoru/tts/engine/file/memory_file_resource_impl.h"
#include "zovoru/tts/engine/file/simple_file_resource.h"

namespace {

class LineVoice : public zovoru::kelvo::hmm::HmmVoice {
 public:
  using HmmVoice::Load;
  bool Load(zovoru::tts::FileResource* file,
            const zovoru::kelvo::TreeMap*) override {
    // Tag lines first, then the voice's one line.
    char line[64];
    do {
      if (file->Gets(line, sizeof(line)) == nullptr) return false;
    } while (line[0] == '<');
    return std::string(line).compare(0, 5, "voice") == 0;
  }
  bool Save(zovoru::tts::FileResource*) override { return false; }
  bool Compress(const HmmVoice&) override { return false; }
  int GetCepstralOrder() const override { return 0; }
};

zovoru::kelvo::hmm::HmmVoice* NewLineVoice() { return new LineVoice; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using zovoru::kelvo::hmm::AbstractVoiceFactory;
  zovoru::kelvo::SetLogLevel(zovoru::kelvo::LOGGER_FATAL);
  for (int kind = 0; kind < 4; ++kind) {
    AbstractVoiceFactory::RegisterVoiceCreator(kind, &NewLineVoice);
  }
  static zovoru::kelvo::TreeMap* params = [] {
    auto* tree = new zovoru::kelvo::TreeMap;
    zovoru::kelvo::TreeMap::StringToTreeMap(
        "synthesis_method \"hmm\" ; unit_type \"phone\" ; "
        "features.stress { \"0\" \"1\" } ;",
        tree);
    return tree;
  }();
  zovoru::tts::MemoryFileResourceImpl<zovoru::tts::SimpleFileResource> file(
      reinterpret_cast<const char*>(data), static_cast<int64>(size));
  zovoru::kelvo::HybridSynthesizer synthesizer;
  synthesizer.set_params(params);
  synthesizer.LoadVoice(&file);
  return 0;
}
