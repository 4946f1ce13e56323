// Feeds arbitrary bytes to the CRF model reader and decodes a short
// sentence with whatever model comes out of it.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "crf_tts/tagger.h"
#include "zovoru/tts/engine/file/memory_file_resource_impl.h"
#include "zovoru/tts/engine/file/simple_file_resource.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zovoru::tts::MemoryFileResourceImpl<zovoru::tts::SimpleFileResource> fr(
      reinterpret_cast<const char*>(data), static_cast<int64>(size));
  std::unique_ptr<crf_tts::Model> model(
      crf_tts::createModelFromFileResource(&fr));
  if (model == nullptr) return 0;
  // Models with absurd tag counts would only measure the allocator.
  crf_tts::ModelImpl* impl = static_cast<crf_tts::ModelImpl*>(model.get());
  if (impl->featureIndex()->ysize() > 64) {
    return 0;
  }
  std::unique_ptr<crf_tts::Tagger> tagger(model->createTagger());
  tagger->setNbestCount(2);
  tagger->addLine("a b c d");
  tagger->addLine("e f g h");
  if (tagger->decode()) tagger->render();
  // Expanding every weight is bounded by an allowance and the bits of the
  // file's codes, so it runs whatever counts the header and the weights
  // block claim.
  if (model->decodeWeights()) {
    std::unique_ptr<crf_tts::Tagger> decoded(model->createTagger());
    decoded->addLine("a b c d");
    decoded->decode();
  }
  return 0;
}
