/*
 * Builds a resource that holds the locale for the language of a phonology resource. The phonology
 * is looked up by name in the manager, so it has to be available there first; a failed lookup
 * returns its own error and leaves `*out` untouched.
 */
#include "zovoru/tts/engine/pipeline/resources/utf8_utils_resource.h"

#include <memory>

#include "zovoru/tts/engine/phonology/base/phonology.h"
#include "zovoru/vrella3/core/registry.h"

namespace zovoru {
namespace tts {

Res Utf8UtilsResource::Build(const vrella::Params& /*params*/,
                             const Utf8UtilsResourceParams& extension,
                             vrella::ResourceManager* mgr,
                             const std::string& /*prefix*/,
                             Utf8UtilsResource** out) {
  const Phonology* phonology = nullptr;
  Res res = mgr->GetResource(extension.phonology_ref(), &phonology);
  if (res.code() != 0) return res;
  // Owned here until it is handed out: an allocation may throw.
  auto built = std::make_unique<Utf8UtilsResource>();
  // Only the language code is read from the phonology, and no pointer to it is stored here.
  built->locale_ = std::make_unique<LanguageLocale>(
      LocaleForLanguageCode(phonology->definitions().language()));
  *out = built.release();
  return Res();
}

REGISTER_CLASS(Utf8UtilsResourceResourceBuilder);

}  // namespace tts
}  // namespace zovoru
