// Building the resources of a pipeline definition by class name.
//
// For a vrella::ResourceDef whose classname is C, the registered class
// C + "ResourceBuilder" builds a shared resource and C +
// "SessionResourceBuilder" a per-session one; the builder creates the object
// and adds it to the manager under the definition's name. When the
// resource's parameters set vrella::PrefetchParams.prefetch, the builder also
// adds an instance of C + "RegisteredResourcePrefetcher" to the manager,
// which runs it whenever a pipeline over that manager starts.
//
// Concrete builders register themselves with REGISTER_CLASS; this file holds
// their bases and the operations of the pipeline builder around them. None of
// these operations logs: the caller reports failures.
#ifndef ZOVORU_VRELLA3_API_RESOURCE_BUILDER_H_
#define ZOVORU_VRELLA3_API_RESOURCE_BUILDER_H_

#include <memory>
#include <string>
#include <vector>

#include "zovoru/vrella3/api/resource_manager.h"
#include "zovoru/vrella3/core/params.pb.h"
#include "zovoru/vrella3/core/registry.h"
#include "zovoru/vrella3/core/res.h"
#include "zovoru/vrella3/resource/resource.pb.h"

namespace vrella {

// Builds one shared resource.
class ResourceBuilder : public Object {
 public:
  // Creates the resource from `params`, opening its files under `prefixes`,
  // and adds it to `mgr` under `name`.
  virtual Res Create(const std::string& name, const Params& params,
                     const std::vector<std::string>& prefixes,
                     ResourceManager* mgr) = 0;
  // True when Create looks up no other resource of the manager.
  virtual bool IsStandalone() { return true; }

  // When `params` asks for prefetching, adds an instance of
  // `resource_class` + "RegisteredResourcePrefetcher" serving `resource` to
  // `mgr`; fails when no such class is registered. Builders call it after
  // they have added their resource.
  static Res MaybeAddPrefetcher(const std::string& resource_class,
                                const Params& params, void* resource,
                                ResourceManager* mgr);
};

// Builds one per-session resource.
class SessionResourceBuilder : public Object {
 public:
  virtual Res Build(const std::string& name, const Params& params,
                    ResourceManager* mgr) = 0;
};

// Does whatever makes later use of a resource faster. It may run more than
// once and concurrently with the pipelines that use the resource; it polls
// `interrupted` to stop early. Its result is ignored.
class ResourcePrefetcher : public Object {
 public:
  virtual Res Prefetch(zovoru::InterruptedCallback* interrupted) = 0;
};

// A prefetcher created by class name for one built resource.
class RegisteredResourcePrefetcher : public ResourcePrefetcher {
 public:
  void set_resource(void* resource) { resource_ = resource; }
  void* resource() const { return resource_; }

 protected:
  void* resource_ = nullptr;  // not owned
};

// Builds the shared resource `def` into `mgr` through its registered
// builder, with `prefixes` as the search roots of its files.
Res LoadResource(const ResourceDef& def,
                 const std::vector<std::string>& prefixes,
                 ResourceManager* mgr);

// Builds the session resource `def` into `mgr`; its builder receives the
// definition's params with `pipeline_params` merged over them. The build is
// held to the load bound of the files it reads, as LoadResource's is.
Res LoadSessionResource(const ResourceDef& def, const Params& pipeline_params,
                        ResourceManager* mgr);

// INITIALIZATION_ERROR when `def` lacks its name (tested first) or its class
// name; with `check_builder`, also the registry's status when the builder
// cannot be instantiated.
Res ValidateResourceDef(const ResourceDef& def, bool check_builder);
Res ValidateSessionResourceDef(const ResourceDef& def, bool check_builder);

// Creates classname + "ResourceBuilder" (or + "SessionResourceBuilder");
// *out receives it on success.
Res InstantiateResourceBuilder(const ResourceDef& def,
                               std::unique_ptr<ResourceBuilder>* out);
Res InstantiateSessionResourceBuilder(
    const ResourceDef& def, std::unique_ptr<SessionResourceBuilder>* out);

// Creates resource_class + "RegisteredResourcePrefetcher" serving
// `resource`; *out receives it on success.
Res InstantiateResourcePrefetcher(
    const std::string& resource_class, void* resource,
    std::unique_ptr<RegisteredResourcePrefetcher>* out);

// The builder's IsStandalone; false when `def` has no class name or its
// builder is not registered.
bool IsSelfContainedResource(const ResourceDef& def);

}  // namespace vrella

#endif  // ZOVORU_VRELLA3_API_RESOURCE_BUILDER_H_
