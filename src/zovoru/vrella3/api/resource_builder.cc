#include "zovoru/vrella3/api/resource_builder.h"

#include <functional>
#include <string>

#include "base/logging.h"
#include "google/protobuf/text_format.h"
#include "strings/strcat.h"
#include "zovoru/portable/compat/base/load_memory_meter.h"

namespace vrella {
namespace {

std::string DefText(const ResourceDef& def) {
  std::string text;
  google::protobuf::TextFormat::PrintToString(def, &text);
  return text;
}

Res CheckDefNames(const ResourceDef& def) {
  if (def.name().empty()) {
    return Res(INITIALIZATION_ERROR,
               "Missing name attribute in resource definition:" + DefText(def));
  }
  if (def.classname().empty()) {
    return Res(
        INITIALIZATION_ERROR,
        "Missing classname attribute in resource definition:" + DefText(def));
  }
  return Res();
}

// Creates the registered class `name` as a T; *out receives it on success.
template <typename T>
Res Instantiate(const std::string& name, std::unique_ptr<T>* out) {
  T* object = nullptr;
  Res res = ObjectRegistry::Instantiate<T>(name, &object);
  if (res.code() != 0) return res;
  out->reset(object);
  return res;
}

// Runs `build` within the load bound of the files it reads, the load named
// in the record of a refusal as `kind` 'NAME' (CLASS); a refused build
// fails with INITIALIZATION_ERROR.
Res BuildWithinLoadBound(const char* kind, const ResourceDef& def,
                         const std::function<Res()>& build) {
  Res res;
  std::string refusal;
  const bool within = zovoru::RunWithinLoadBound(
      zovoru::LoadBound::ForFiles(
          StrCat(kind, " '", def.name(), "' (", def.classname(), ")")),
      [&] { res = build(); }, &refusal);
  if (!within) {
    LOG(ERROR) << refusal;
    return Res(INITIALIZATION_ERROR,
               StrCat(kind, " '", def.name(),
                      "' refused by the bound on the memory of its load"));
  }
  return res;
}

}  // namespace

Res ResourceBuilder::MaybeAddPrefetcher(const std::string& resource_class,
                                        const Params& params, void* resource,
                                        ResourceManager* mgr) {
  if (!params.GetExtension(PrefetchParams::id).prefetch()) return Res();
  std::unique_ptr<RegisteredResourcePrefetcher> prefetcher;
  Res res =
      InstantiateResourcePrefetcher(resource_class, resource, &prefetcher);
  if (res.code() != 0) return res;
  mgr->AddPrefetcher(std::move(prefetcher));
  return Res();
}

Res InstantiateResourceBuilder(const ResourceDef& def,
                               std::unique_ptr<ResourceBuilder>* out) {
  return Instantiate(def.classname() + "ResourceBuilder", out);
}

Res InstantiateSessionResourceBuilder(
    const ResourceDef& def, std::unique_ptr<SessionResourceBuilder>* out) {
  return Instantiate(def.classname() + "SessionResourceBuilder", out);
}

Res InstantiateResourcePrefetcher(
    const std::string& resource_class, void* resource,
    std::unique_ptr<RegisteredResourcePrefetcher>* out) {
  std::unique_ptr<RegisteredResourcePrefetcher> prefetcher;
  Res res =
      Instantiate(resource_class + "RegisteredResourcePrefetcher", &prefetcher);
  if (res.code() != 0) return res;
  prefetcher->set_resource(resource);
  *out = std::move(prefetcher);
  return Res();
}

Res ValidateResourceDef(const ResourceDef& def, bool check_builder) {
  Res res = CheckDefNames(def);
  if (res.code() != 0 || !check_builder) return res;
  std::unique_ptr<ResourceBuilder> builder;
  return InstantiateResourceBuilder(def, &builder);
}

Res ValidateSessionResourceDef(const ResourceDef& def, bool check_builder) {
  Res res = CheckDefNames(def);
  if (res.code() != 0 || !check_builder) return res;
  std::unique_ptr<SessionResourceBuilder> builder;
  return InstantiateSessionResourceBuilder(def, &builder);
}

Res LoadResource(const ResourceDef& def,
                 const std::vector<std::string>& prefixes,
                 ResourceManager* mgr) {
  Res res = ValidateResourceDef(def, false);
  if (res.code() != 0) return res;
  std::unique_ptr<ResourceBuilder> builder;
  res = InstantiateResourceBuilder(def, &builder);
  if (res.code() != 0) return res;
  // What the builder allocates, for whatever it parses, copies or indexes,
  // is held to a bound of the files it reads; a refused build has freed
  // what it took by the time it returns.
  return BuildWithinLoadBound("resource", def, [&] {
    return builder->Create(def.name(), def.params(), prefixes, mgr);
  });
}

Res LoadSessionResource(const ResourceDef& def, const Params& pipeline_params,
                        ResourceManager* mgr) {
  Res res = ValidateSessionResourceDef(def, false);
  if (res.code() != 0) return res;
  std::unique_ptr<SessionResourceBuilder> builder;
  res = InstantiateSessionResourceBuilder(def, &builder);
  if (res.code() != 0) return res;
  // A session's resource is held to the bound of the files it reads, as a
  // shared one is.
  return BuildWithinLoadBound("session resource", def, [&] {
    Params params;
    params.MergeFrom(def.params());
    params.MergeFrom(pipeline_params);
    return builder->Build(def.name(), params, mgr);
  });
}

bool IsSelfContainedResource(const ResourceDef& def) {
  if (def.classname().empty()) return false;
  std::unique_ptr<ResourceBuilder> builder;
  if (InstantiateResourceBuilder(def, &builder).code() != 0) return false;
  return builder->IsStandalone();
}

}  // namespace vrella
