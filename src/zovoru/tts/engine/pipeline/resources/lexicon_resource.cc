/*
 * Turns a data source and a phonology into a loaded lexicon, and hands that lexicon to callers
 * that hold only the resource manager. Build resolves the phonology first, then opens the file,
 * then loads the lexicon from both. GetLexicon later finds the result under the fixed name
 * "combined_lexicon", so a lexicon registered under another name is invisible to it.
 */
#include "zovoru/tts/engine/pipeline/resources/lexicon_resource.h"

#include "base/logging.h"
#include "zovoru/tts/engine/pipeline/core/data_source.h"
#include "zovoru/tts/engine/pipeline/core/tts_error_codes.h"
#include "zovoru/vrella3/core/registry.h"

namespace zovoru {
namespace tts {

LexiconResource::~LexiconResource() {
  // Members go in reverse order: the lexicon, then the file it reads.
}

Res LexiconResource::Build(const vrella::Params& /*params*/,
                           const LexiconResourceParams& extension,
                           vrella::ResourceManager* mgr,
                           const std::string& prefix, LexiconResource** out) {
  const Phonology* phonology = nullptr;
  Res res = mgr->GetResource(extension.phonology_ref(), &phonology);
  if (res.code() != 0) return res;
  std::unique_ptr<FileResource> file(
      OpenDataSource(prefix, extension.data_source()));
  if (file == nullptr) {
    return Res(TTS_INITIALIZATION_ERROR, "Failed to open lexicon data source");
  }
  std::unique_ptr<Lexicon> lexicon(Lexicon::Load(phonology, file.get()));
  if (lexicon == nullptr) {
    return Res(TTS_INITIALIZATION_ERROR, "Failed to load lexicon");
  }
  // No step after this one returns an error, so *out is written only on full success. On the
  // earlier returns the local unique_ptrs release whatever was already opened.
  auto* built = new LexiconResource;
  built->file_resource_ = std::move(file);
  built->lexicon_ = std::move(lexicon);
  *out = built;
  return Res();
}

const Lexicon* GetLexicon(const vrella::ResourceManager* manager) {
  if (manager == nullptr) {
    LOG(ERROR) << "Failed to find resource manager!";
    return nullptr;
  }
  const LexiconResource* resource = nullptr;
  if (!manager->GetResource("combined_lexicon", &resource).ok() ||
      resource == nullptr) {
    LOG(ERROR) << "No lexicon found!";
    return nullptr;
  }
  return resource->lexicon();
}

REGISTER_CLASS(LexiconResourceResourceBuilder);

}  // namespace tts
}  // namespace zovoru
