// Named, typed resources shared by the stages of a pipeline.
//
// A ResourceManager maps names to resource handles. A handle owns one
// resource object and records its type; stages receive const pointers and
// the manager frees the objects when it goes. Managers form a chain: a name
// that is not defined in a manager is looked up in its parent, so a session's
// manager sees the shared resources of its voice and may hide them.
//
//   ResourceManager mgr;
//   mgr.AddResource("lexicon", new LexiconResource(...));
//   const LexiconResource* lexicon;
//   Res res = mgr.GetResource("lexicon", &lexicon);
//
// Names are added while the manager is built, on one thread, before it is
// shared; afterwards any thread may look names up without a lock.
// A manager also owns resource prefetchers; StartPrefetch runs those of the
// manager and of its ancestors on a pool of one thread. A manager and a
// handle made within a load keep its account (the innermost open on the
// thread that made them): a prefetch, and a handle's load on first use on
// a thread with no load of its own, join it, so that they are held to the
// bound of the load that made them.
#ifndef ZOVORU_VRELLA3_API_RESOURCE_MANAGER_H_
#define ZOVORU_VRELLA3_API_RESOURCE_MANAGER_H_

#include <functional>
#include <memory>
#include <string>
#include <typeinfo>
#include <unordered_map>
#include <vector>

#include "base/port/mutex.h"
#include "zovoru/portable/compat/base/load_memory_meter.h"
#include "zovoru/vrella3/core/res.h"

namespace zovoru {

// Polled by a long operation to learn that it should stop early.
class InterruptedCallback {
 public:
  virtual ~InterruptedCallback() {}
  virtual bool IsInterrupted() = 0;
};

}  // namespace zovoru

namespace vrella {

class ResourcePrefetcher;
class ThreadPool;

class ResourceManager {
 public:
  // A handle: one resource object, its type and an optional loader that
  // completes the object on first access.
  class BaseResource {
   public:
    // `type` is the type information of the pointer type `const T*`.
    BaseResource(void* value, const std::type_info& type,
                 std::function<Res()> loader);
    BaseResource(const BaseResource&) = delete;
    BaseResource& operator=(const BaseResource&) = delete;
    // Releases the loader and the status; never touches the value.
    virtual ~BaseResource();

    // Runs the loader once (under the handle's mutex) and keeps its status
    // for good; returns a copy of the kept status. A handle without a loader
    // reports success without locking. The loader runs within the load
    // bound of the files it reads (zovoru/portable/compat/base/
    // load_memory_meter.h): one it would pass is stopped, frees what it
    // took and writes one ERROR record naming the bound, and its status is
    // INITIALIZATION_ERROR.
    Res Load();

    void* value() const { return value_; }
    const std::type_info& type() const { return type_; }

   private:
    void* const value_;
    const std::type_info& type_;
    bool loaded_ = false;  // guarded by mutex_
    std::function<Res()> loader_;
    const zovoru::LoadAccount account_;
    Res status_;  // guarded by mutex_ while the loader has not run
    Mutex mutex_;
  };

  // The handle of a resource of class T; owns the object.
  template <typename T>
  class Resource : public BaseResource {
   public:
    Resource(T* value, std::function<Res()> loader)
        : BaseResource(value, typeid(const T*), std::move(loader)) {}
    // Waits for (or runs) the load, then deletes the object.
    ~Resource() override {
      Load();
      delete static_cast<T*>(value());
    }
  };

  ResourceManager();
  ResourceManager(const ResourceManager&) = delete;
  ResourceManager& operator=(const ResourceManager&) = delete;
  // Stops and joins the prefetch pool, deletes the prefetchers, then
  // releases every name. The parent is not touched.
  virtual ~ResourceManager();

  void SetParent(ResourceManager* parent) { parent_ = parent; }
  ResourceManager* parent() const { return parent_; }

  // Defines `name` in this manager with a new handle that owns `value`.
  // Fails, leaving `value` to the caller, when it is null
  // (INITIALIZATION_ERROR), when the name is empty (INITIALIZATION_ERROR) or
  // already defined in this manager (DUPLICATE_RESOURCE); an allocation
  // that throws leaves `value` to the caller too. A name of the parent may
  // be hidden.
  template <typename T>
  Res AddResource(const std::string& name, T* value);

  // Finds `name` (here, then in the ancestors), checks that it holds a T,
  // loads it and stores its address in *out. On failure *out is untouched:
  // RESOURCE_NOT_DEFINED, RESOURCE_TYPE_MISMATCH (only the exact stored class
  // matches) or the loader's status.
  template <typename T>
  Res GetResource(const std::string& name, const T** out) const;

  // Finds the handle of `name` here, then in the ancestors;
  // RESOURCE_NOT_DEFINED when no manager of the chain defines it.
  Res Lookup(const std::string& name, std::shared_ptr<BaseResource>* out) const;

  // Stores `handle` (owned) under `name`, releasing any handle stored there.
  void SetResource(const std::string& name, BaseResource* handle);

  // Defines `alias` in this manager for the handle that `source_name`
  // denotes in `source` (with its ancestors). The handle is shared.
  Res AddAlias(const ResourceManager& source, const std::string& source_name,
               const std::string& alias);
  // Removes a name of this manager (alias or not); RESOURCE_NOT_DEFINED when
  // this manager does not define it.
  Res RemoveAlias(const std::string& alias);

  // Takes ownership of the prefetcher.
  void AddPrefetcher(std::unique_ptr<ResourcePrefetcher> prefetcher);
  // Appends this manager's prefetchers, then its ancestors'.
  virtual void GetPrefetchers(std::vector<ResourcePrefetcher*>* out);

  // Schedules every prefetcher of the chain on this manager's one-thread
  // pool, created on the first call that has work. Scheduling failures are
  // logged and do not change the result; a pool that cannot start is.
  // Each prefetch runs within the load bound of the files it reads.
  Res StartPrefetch();

  // Success when `handle` holds the pointer type `type`; otherwise
  // RESOURCE_TYPE_MISMATCH naming both types.
  static Res CheckResourceType(const BaseResource& handle,
                               const std::string& name,
                               const std::type_info& type);

 private:
  // The checks AddResource and AddAlias make on a new name.
  Res CheckNewName(const std::string& name) const;

  std::unordered_map<std::string, std::shared_ptr<BaseResource>> resources_;
  ResourceManager* parent_ = nullptr;
  std::unique_ptr<ThreadPool> pool_;  // guarded by mutex_
  Mutex mutex_;
  std::vector<std::unique_ptr<ResourcePrefetcher>> prefetchers_;
  const zovoru::LoadAccount account_;
};

template <typename T>
Res ResourceManager::AddResource(const std::string& name, T* value) {
  if (value == nullptr) {
    return Res(INITIALIZATION_ERROR, "resource '" + name + "' has no value");
  }
  Res res = CheckNewName(name);
  if (res.code() != 0) return res;
  // The name's entry is made first and the handle in one allocation after
  // it, so that an allocation refused on the way (a load bound's) leaves
  // `value` to the caller and the manager as it was.
  const auto entry = resources_.emplace(name, nullptr).first;
  try {
    entry->second =
        std::make_shared<Resource<T>>(value, std::function<Res()>());
  } catch (...) {
    resources_.erase(entry);
    throw;
  }
  return Res();
}

template <typename T>
Res ResourceManager::GetResource(const std::string& name, const T** out) const {
  std::shared_ptr<BaseResource> handle;
  Res res = Lookup(name, &handle);
  if (res.code() != 0) return res;
  res = CheckResourceType(*handle, name, typeid(const T*));
  if (res.code() != 0) return res;
  res = handle->Load();
  if (res.code() != 0) return res;
  *out = static_cast<const T*>(handle->value());
  return Res();
}

}  // namespace vrella

#endif  // ZOVORU_VRELLA3_API_RESOURCE_MANAGER_H_
