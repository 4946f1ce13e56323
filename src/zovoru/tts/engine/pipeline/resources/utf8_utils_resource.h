// The locale of a voice's language for the text normalization's UTF-8 case
// conversions, made from the language code of a phonology resource.
#ifndef ZOVORU_TTS_ENGINE_PIPELINE_RESOURCES_UTF8_UTILS_RESOURCE_H_
#define ZOVORU_TTS_ENGINE_PIPELINE_RESOURCES_UTF8_UTILS_RESOURCE_H_

#include <memory>
#include <string>

#include "i18n/utf8/case_conversion.h"
#include "zovoru/tts/engine/pipeline/resources/compound_resource.h"
#include "zovoru/tts/engine/pipeline/resources/utf8_utils_resource_params.pb.h"
#include "zovoru/vrella3/api/resource_manager.h"

namespace zovoru {
namespace tts {

class Utf8UtilsResource
    : public CompoundResource<Utf8UtilsResource, Utf8UtilsResourceParams,
                              Utf8UtilsResource> {
 public:
  ~Utf8UtilsResource() override = default;

  // Looks up the phonology named by `phonology_ref` (its error is returned
  // unchanged) and makes a resource holding the locale of its language.
  Res Build(const vrella::Params& params,
            const Utf8UtilsResourceParams& extension,
            vrella::ResourceManager* mgr, const std::string& prefix,
            Utf8UtilsResource** out) override;

  // Null in the instance that only serves as the builder.
  const LanguageLocale* locale() const { return locale_.get(); }

 private:
  std::unique_ptr<LanguageLocale> locale_;
};

typedef Utf8UtilsResource Utf8UtilsResourceResourceBuilder;

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_PIPELINE_RESOURCES_UTF8_UTILS_RESOURCE_H_
