// Morphology packs loaded from arbitrary bytes, then used: lexicon lookups,
// model predictions and sentence analyses in both languages.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "zovoru/kelvo/engine/common/core/fuzz_input.h"
#include "zovoru/tts/engine/nlp/morphology/morphology_pack.h"
#include "zovoru/tts/engine/nlp/morphology/portable_sequence_analyzer.h"

namespace {

using zovoru::tts::nlp::morphology::AttributeMap;
using zovoru::tts::nlp::morphology::MorphologyPack;
using zovoru::tts::nlp::morphology::PortableSequenceAnalyzer;

// Expects a pack whose Load returned true, since the lexicon and the models are dereferenced
// without a null check.
void Use(const MorphologyPack& pack) {
  const std::vector<std::string> words = {"в", "доме", "5",   "домах",
                                          "-", "Xyz",  "box", ""};
  std::vector<AttributeMap> analyses;
  for (const std::string& word : words) {
    pack.lexicon()->Lookup(word, {}, &analyses);
  }
  for (const auto& model : pack.models()->models()) {
    std::map<std::string, double> scores;
    model.second->Predict({{0, 1.0f}, {1, 1.0f}, {3, 1.0f}}, &scores);
  }
  for (const char* language : {"ru", "pl"}) {
    PortableSequenceAnalyzer analyzer;
    // A pack that loads can still be refused here, for instance when it has no POS model. The
    // result of Analyze is ignored, as a word may have no candidates.
    if (analyzer.Init(language, pack)) {
      analyzer.Analyze(words, &analyses, nullptr);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zovoru::kelvo::fuzz::QuietLogger();
  const zovoru::kelvo::fuzz::Input input(data, size);
  for (int kind = 0; kind < 2; ++kind) {
    auto file = kind == 0 ? input.Memory() : input.Stream();
    // Declared after `file` and so destroyed before it, which a memory-backed pack needs because
    // it uses the bytes in place. Each kind of resource gets a fresh pack.
    MorphologyPack pack;
    if (pack.Load(file.get())) Use(pack);
  }
  return 0;
}
