// Resources built from other resources of the manager.
//
// A compound resource takes its settings from its own parameter extension P,
// fetches the resources it depends on by name with the manager's typed
// lookup (ResourceManager::GetResource) and makes one object of type T. The
// builder class R derives from CompoundResource<R, P, T> and implements
// Build; the template's Create (the framework's entry) checks the params,
// runs Build and adds the result to the manager under the resource's name.
//
// Two kinds use it:
// - Resources that are their own builders (R == T, for example
//   LexiconResource): the registry makes an empty instance that serves only
//   as the builder, and its Build makes the filled instance that becomes the
//   resource. They register under the class name followed by
//   "ResourceBuilder", so that a pipeline definition names them by class:
//
//     class LexiconResource : public CompoundResource<LexiconResource,
//                                                     LexiconResourceParams,
//                                                     LexiconResource> { ... };
//     typedef LexiconResource LexiconResourceResourceBuilder;
//     REGISTER_CLASS(LexiconResourceResourceBuilder);
//
// - Algorithm builders: R has no fields and T is the algorithm it makes
//   (ClassifyRomanNumeralsResourceBuilder makes ClassifyRomanNumerals).
//
// Dependencies are found only when they were built before (the framework
// builds a definition's resources in order) or live in a parent manager.
#ifndef ZOVORU_TTS_ENGINE_PIPELINE_RESOURCES_COMPOUND_RESOURCE_H_
#define ZOVORU_TTS_ENGINE_PIPELINE_RESOURCES_COMPOUND_RESOURCE_H_

#include <memory>
#include <string>
#include <vector>

#include "zovoru/tts/engine/pipeline/core/tts_error_codes.h"
#include "zovoru/vrella3/api/resource_builder.h"
#include "zovoru/vrella3/api/resource_manager.h"
#include "zovoru/vrella3/core/params.pb.h"
#include "zovoru/vrella3/core/res.h"

namespace zovoru {
namespace tts {

template <typename R, typename P, typename T>
class CompoundResource : public vrella::ResourceBuilder {
 public:
  ~CompoundResource() override {}

  // TTS_INITIALIZATION_ERROR "Invalid resource params!" when the params do
  // not carry P. Otherwise runs Build with the first prefix (or "") and
  // adds its object under `name`; Build's failure is returned unchanged and
  // whatever it made is deleted, as is an object that the manager refuses
  // (empty or duplicate name, no object at all). The params' prefetch
  // request is not honoured.
  Res Create(const std::string& name, const vrella::Params& params,
             const std::vector<std::string>& prefixes,
             vrella::ResourceManager* mgr) final {
    if (!params.HasExtension(P::id)) {
      return Res(TTS_INITIALIZATION_ERROR, "Invalid resource params!");
    }
    const P& extension = params.GetExtension(P::id);
    T* built = nullptr;
    Res res = Build(params, extension, mgr,
                    prefixes.empty() ? std::string() : prefixes[0], &built);
    // Owned here until the manager's handle takes it.
    std::unique_ptr<T> resource(built);
    if (res.code() < 0) return res;
    res = mgr->AddResource(name, resource.get());
    if (res.code() != 0) return res;
    resource.release();  // the manager's handle owns it now
    return Res();
  }

  // It reads other resources.
  bool IsStandalone() override { return false; }

  // Makes the resource: reads the settings from `extension`, fetches its
  // dependencies from `mgr` and opens its data files under `prefix`. On
  // success *out holds a new object owned by the caller; whatever *out holds
  // after a failure is deleted by the caller.
  virtual Res Build(const vrella::Params& params, const P& extension,
                    vrella::ResourceManager* mgr, const std::string& prefix,
                    T** out) = 0;
};

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_PIPELINE_RESOURCES_COMPOUND_RESOURCE_H_
