/*
 * Loads a morphology pack for the resource manager. The registered builder calls
 * LoadMorphologyPack, which checks the parameters and picks the root, and
 * LoadMorphologyPackFromSource then opens the file and parses it.
 */
#include "zovoru/tts/engine/pipeline/textnorm/analyze_morphology/morphology_pack_resource.h"

#include "zovoru/tts/engine/file/file_resource.h"
#include "zovoru/tts/engine/pipeline/core/data_source.h"
#include "zovoru/tts/engine/pipeline/core/tts_error_codes.h"
#include "zovoru/vrella3/core/registry.h"

namespace zovoru {
namespace tts {

Res LoadMorphologyPackFromSource(
    const std::string& root, const DataSourceParams& source,
    std::unique_ptr<nlp::morphology::MorphologyPack>* holder) {
  std::unique_ptr<FileResource> file(OpenDataSource(root, source));
  if (file == nullptr) {
    return Res(TTS_INITIALIZATION_ERROR, "Failed to open morphology pack!");
  }
  holder->reset(new nlp::morphology::MorphologyPack);
  if (!(*holder)->Load(file.get())) {
    return Res(TTS_INITIALIZATION_ERROR, "Failed to load morphology pack!");
  }
  return Res();
}

Res LoadMorphologyPack(const vrella::Params& params,
                       const std::vector<std::string>& prefixes,
                       nlp::morphology::MorphologyPack** out) {
  // An absent protobuf extension would read as a default instance, so without this check missing
  // parameters would be reported as a file that failed to open.
  if (!params.HasExtension(DataSourceParams::id)) {
    return Res(TTS_INITIALIZATION_ERROR,
               "Invalid params: expected DataSourceParams");
  }
  // The pack is held locally until loading has succeeded; on failure the half-read pack is freed
  // here and *out is not touched.
  std::unique_ptr<nlp::morphology::MorphologyPack> pack;
  // Only the first prefix serves as the root; with no prefixes the root is empty.
  Res res = LoadMorphologyPackFromSource(
      prefixes.empty() ? std::string() : prefixes[0],
      params.GetExtension(DataSourceParams::id), &pack);
  if (res.code() < 0) return res;
  *out = pack.release();
  return Res();
}

MorphologyPackResourceBuilder::MorphologyPackResourceBuilder()
    : ResourceBuilderBase("MorphologyPack", &LoadMorphologyPack) {}

REGISTER_CLASS(MorphologyPackResourceBuilder);

}  // namespace tts
}  // namespace zovoru
