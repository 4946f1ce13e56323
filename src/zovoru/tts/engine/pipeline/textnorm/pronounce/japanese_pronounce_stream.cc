/*
 * Builds the shared JapanesePronounce from a phonology that the resource manager already holds and
 * a mora table read from a data file, then registers the builder and the stage. Each step returns
 * its own error at once, so the later ones can rely on what came before.
 */
#include "zovoru/tts/engine/pipeline/textnorm/pronounce/japanese_pronounce_stream.h"

#include <memory>

#include "zovoru/tts/engine/pipeline/core/data_source.h"
#include "zovoru/tts/engine/pipeline/core/tts_error_codes.h"
#include "zovoru/vrella3/core/registry.h"

namespace zovoru {
namespace tts {

Res JapanesePronounceResourceBuilder::Build(
    const vrella::Params& /*params*/,
    const JapanesePronounceResourceParams& extension,
    vrella::ResourceManager* mgr, const std::string& prefix,
    JapanesePronounce** out) {
  Res res = CheckNestedReferences(extension.has_ref());
  if (res.code() != 0) return res;
  const Phonology* phonology = nullptr;
  res = mgr->GetResource(extension.ref().phonology_ref(), &phonology);
  if (res.code() != 0) return res;
  std::unique_ptr<FileResource> file(
      OpenDataSource(prefix, extension.mora_phonemes()));
  if (file == nullptr) {
    return Res(TTS_INITIALIZATION_ERROR, "Failed to open mora phonemes table!");
  }
  // The table and the file last only for this call; the algorithm gets the table through Setup.
  MoraPhonemesTable table;
  if (!LoadMoraPhonemesTable(file.get(), &table)) {
    return Res(TTS_INITIALIZATION_ERROR, "Failed to load mora phonemes table!");
  }
  std::unique_ptr<JapanesePronounce> algorithm(new JapanesePronounce);
  if (!algorithm->Setup(phonology, table)) {
    return Res(TTS_INITIALIZATION_ERROR, "Failed to initialize the algorithm!");
  }
  // Reached only after every step succeeded, so a failed build leaves the previous object in
  // place.
  delete *out;
  *out = algorithm.release();
  return Res();
}

REGISTER_CLASS(JapanesePronounceResourceBuilder);
REGISTER_CLASS(JapanesePronounceStream);

}  // namespace tts
}  // namespace zovoru
