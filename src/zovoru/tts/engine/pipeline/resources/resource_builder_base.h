// Builders of resources whose object comes out of one loader function.
//
// A loader function reads the resource's parameters (and its data files under
// the first data-path prefix) and hands out a new object. A builder class
// binds the resource class name of the pipeline definition to that function
// and registers itself under the class name followed by "ResourceBuilder":
//
//   class EngineConfigResourceBuilder
//       : public vrella::ResourceBuilderBase<EngineConfig> {
//    public:
//     EngineConfigResourceBuilder()
//         : ResourceBuilderBase("EngineConfig",
//                               &EngineConfigResource::LoadFromParams) {}
//   };
//   REGISTER_CLASS(EngineConfigResourceBuilder);
//
// The framework creates the builder by name, calls Create once and deletes
// it. Create runs the loader and adds the object to the manager under the
// resource's name, as a handle that owns it and hands it out as const T*.
#ifndef ZOVORU_TTS_ENGINE_PIPELINE_RESOURCES_RESOURCE_BUILDER_BASE_H_
#define ZOVORU_TTS_ENGINE_PIPELINE_RESOURCES_RESOURCE_BUILDER_BASE_H_

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "zovoru/portable/compat/file/base/compat_file.h"
#include "zovoru/vrella3/api/resource_builder.h"
#include "zovoru/vrella3/api/resource_manager.h"
#include "zovoru/vrella3/core/params.pb.h"
#include "zovoru/vrella3/core/res.h"
#include "zovoru/vrella3/resource/resource.pb.h"

namespace vrella {

template <typename T>
class ResourceBuilderBase : public ResourceBuilder {
 public:
  // Reads the resource from its parameters and the data-path prefixes. On
  // success *out receives a new object owned by the caller; on failure *out
  // is left alone.
  typedef std::function<Res(const Params& params,
                            const std::vector<std::string>& prefixes, T** out)>
      Loader;

  // `classname` is the resource class name of the pipeline definition
  // (the registered name without "ResourceBuilder").
  ResourceBuilderBase(const std::string& classname, Loader loader)
      : classname_(classname), loader_(std::move(loader)) {}
  ~ResourceBuilderBase() override {}

  // Loads the object and adds it under `name`. A loader that reports
  // FILE_NOT_FOUND is skipped (success, nothing added) when the params set
  // ResourceLoadParams.skip_file_not_found; any other failure is returned
  // unchanged and adds nothing.
  Res Create(const std::string& name, const Params& params,
             const std::vector<std::string>& prefixes,
             ResourceManager* mgr) override {
    T* loaded = nullptr;
    Res res = Load(params, prefixes, mgr, &loaded);
    // Owned from here on, even when a failing loader handed something out.
    std::unique_ptr<T> resource(loaded);
    if (res.code() == kFileNotFoundError &&
        params.GetExtension(ResourceLoadParams::id).skip_file_not_found()) {
      return Res();
    }
    if (res.code() < 0) return res;
    return Add(name, params, std::move(resource), mgr);
  }

  // Runs the loader (which does not look at the manager).
  virtual Res Load(const Params& params,
                   const std::vector<std::string>& prefixes,
                   ResourceManager* /*mgr*/, T** out) {
    return loader_(params, prefixes, out);
  }

  // Hands `resource` to the manager under `name` (deleting it when the
  // manager refuses it), then attaches the class's prefetcher when the
  // params ask for one.
  virtual Res Add(const std::string& name, const Params& params,
                  std::unique_ptr<T> resource, ResourceManager* mgr) {
    Res res = mgr->AddResource(name, resource.get());
    if (res.code() != 0) return res;
    // The manager's handle owns it now.
    return MaybeAddPrefetcher(classname_, params, resource.release(), mgr);
  }

  const std::string& classname() const { return classname_; }

 private:
  const std::string classname_;
  const Loader loader_;
};

}  // namespace vrella

#endif  // ZOVORU_TTS_ENGINE_PIPELINE_RESOURCES_RESOURCE_BUILDER_BASE_H_
