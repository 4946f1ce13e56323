#include "zovoru/vrella3/api/resource_manager.h"

#include <string>
#include <utility>

#include "base/logging.h"
#include "debug/demangle.h"
#include "strings/strcat.h"
#include "zovoru/portable/compat/base/load_memory_meter.h"
#include "zovoru/vrella3/api/resource_builder.h"
#include "zovoru/vrella3/core/threadpool.h"

namespace vrella {
namespace {

// Runs one prefetcher as a task of the prefetch pool; the pool's shutdown
// interrupts it, which the prefetcher sees through IsInterrupted.
class PrefetcherWrapper : public Runnable, public zovoru::InterruptedCallback {
 public:
  PrefetcherWrapper(ResourcePrefetcher* prefetcher, zovoru::LoadAccount account)
      : prefetcher_(prefetcher), account_(std::move(account)) {}

  Res Run() override {
    // What a prefetch reads and keeps is held to the bound of the files it
    // opens, as a load is, and to the account of the load that made its
    // manager: a refused one stops, frees what it took and leaves its
    // record.
    std::string refusal;
    const bool within = zovoru::RunInLoadAccount(
        account_,
        [&] {
          if (!zovoru::RunWithinLoadBound(
                  zovoru::LoadBound::ForFiles("a resource's prefetch"),
                  [this] { prefetcher_->Prefetch(this); }, &refusal)) {
            LOG(ERROR) << refusal;
          }
        },
        &refusal);
    if (!within) LOG(ERROR) << refusal;
    return Res();
  }

  bool IsInterrupted() override { return Runnable::IsInterrupted(); }

 private:
  ResourcePrefetcher* const prefetcher_;  // owned by a resource manager
  const zovoru::LoadAccount account_;
};

// The account that work of a load made now joins later: none when the
// thread that runs it has a load of its own.
zovoru::LoadAccount AccountToJoin(const zovoru::LoadAccount& made_in) {
  return zovoru::LoadMemoryScope::Current() == nullptr ? made_in
                                                       : zovoru::LoadAccount();
}

}  // namespace

ResourceManager::BaseResource::BaseResource(void* value,
                                            const std::type_info& type,
                                            std::function<Res()> loader)
    : value_(value),
      type_(type),
      loader_(std::move(loader)),
      account_(zovoru::CurrentLoadAccount()) {}

ResourceManager::BaseResource::~BaseResource() {}

Res ResourceManager::BaseResource::Load() {
  if (!loader_) return status_;
  // Held until the status is copied out, also when a refusal of a load
  // around this one passes through.
  MutexLock lock(&mutex_);
  if (!loaded_) {
    // The load on first use is held to the bound of the files it reads, as
    // a build is; a refused one has freed what it took, and its status
    // stays the refusal's.
    std::string refusal;
    bool within = false;
    const bool joined = zovoru::RunInLoadAccount(
        AccountToJoin(account_),
        [&] {
          within = zovoru::RunWithinLoadBound(
              zovoru::LoadBound::ForFiles("a resource on first use"),
              [this] { status_ = loader_(); }, &refusal);
        },
        &refusal);
    if (!joined || !within) {
      LOG(ERROR) << refusal;
      status_ = Res(INITIALIZATION_ERROR,
                    "resource refused on first use by the bound on the "
                    "memory of its load");
    }
    loaded_ = true;
  }
  return status_;
}

ResourceManager::ResourceManager() : account_(zovoru::CurrentLoadAccount()) {}

ResourceManager::~ResourceManager() {
  // The pool goes first: its destructor interrupts the running prefetcher
  // and waits for it, so no prefetcher runs once they are deleted.
  pool_.reset();
  prefetchers_.clear();
}

Res ResourceManager::Lookup(const std::string& name,
                            std::shared_ptr<BaseResource>* out) const {
  auto it = resources_.find(name);
  if (it != resources_.end()) {
    *out = it->second;
    return Res();
  }
  if (parent_ != nullptr) return parent_->Lookup(name, out);
  return Res(RESOURCE_NOT_DEFINED, StrCat("Resource '", name, "' not defined"));
}

void ResourceManager::SetResource(const std::string& name,
                                  BaseResource* handle) {
  resources_[name].reset(handle);
}

Res ResourceManager::CheckNewName(const std::string& name) const {
  if (name.empty()) {
    return Res(INITIALIZATION_ERROR, "resource name is empty or missing");
  }
  if (resources_.count(name) != 0) {
    return Res(DUPLICATE_RESOURCE,
               StrCat("Duplicate definition for resource '", name, "'"));
  }
  return Res();
}

Res ResourceManager::AddAlias(const ResourceManager& source,
                              const std::string& source_name,
                              const std::string& alias) {
  Res res = CheckNewName(alias);
  if (res.code() != 0) return res;
  std::shared_ptr<BaseResource> handle;
  res = source.Lookup(source_name, &handle);
  if (res.code() != 0) return res;
  resources_[alias] = std::move(handle);
  return Res();
}

Res ResourceManager::RemoveAlias(const std::string& alias) {
  auto it = resources_.find(alias);
  if (it == resources_.end()) {
    return Res(RESOURCE_NOT_DEFINED,
               StrCat("No alias found named '", alias, "'"));
  }
  resources_.erase(it);
  return Res();
}

void ResourceManager::AddPrefetcher(
    std::unique_ptr<ResourcePrefetcher> prefetcher) {
  prefetchers_.push_back(std::move(prefetcher));
}

void ResourceManager::GetPrefetchers(std::vector<ResourcePrefetcher*>* out) {
  for (const auto& prefetcher : prefetchers_) out->push_back(prefetcher.get());
  if (parent_ != nullptr) parent_->GetPrefetchers(out);
}

Res ResourceManager::StartPrefetch() {
  std::vector<ResourcePrefetcher*> prefetchers;
  GetPrefetchers(&prefetchers);
  if (prefetchers.empty()) return Res();
  mutex_.Lock();
  if (pool_ == nullptr) {
    pool_.reset(new ThreadPool(1, true));
    Res res = pool_->Start();
    if (res.code() != 0) {
      // Nothing was scheduled; a later call starts a fresh pool.
      pool_.reset();
      mutex_.Unlock();
      return res;
    }
  }
  for (size_t i = 0; i < prefetchers.size(); ++i) {
    Res res = pool_->Schedule(new PrefetcherWrapper(prefetchers[i], account_));
    if (res.code() != 0) {
      LOG(ERROR) << "Error on scheduling prefetcher " << i << ": " << res;
    }
  }
  mutex_.Unlock();
  return Res();
}

Res ResourceManager::CheckResourceType(const BaseResource& handle,
                                       const std::string& name,
                                       const std::type_info& type) {
  if (handle.type() == type) return Res();
  return Res(RESOURCE_TYPE_MISMATCH,
             StrCat("Error retrieving resource ", name, ": Type ",
                    Demangle(type.name()), " requested, but stored resource ",
                    "is of type ", Demangle(handle.type().name()), "."));
}

}  // namespace vrella
