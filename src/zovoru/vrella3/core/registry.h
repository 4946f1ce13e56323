// Creation of framework objects by registered class name.
//
// Every class that a pipeline definition may name registers itself from its
// own source file, at static initialisation:
//
//   namespace vrella {
//   class CopyStream : public InputStream { ... };
//   REGISTER_CLASS(CopyStream);
//   }
//
// and is later created by name, as the kind its user needs:
//
//   InputStream* stream = nullptr;
//   Res r = ObjectRegistry::Instantiate("CopyStream", &stream);
//
// A registered class must be default-constructible; it receives its
// configuration through its own initialisation operation. Registering a name
// twice ends the process at start-up. The registry takes no lock: it is
// written during static initialisation (and at exit) only.
#ifndef ZOVORU_VRELLA3_CORE_REGISTRY_H_
#define ZOVORU_VRELLA3_CORE_REGISTRY_H_

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "base/logging.h"
#include "strings/strcat.h"
#include "zovoru/vrella3/core/object.h"
#include "zovoru/vrella3/core/res.h"

namespace zovoru {

// A map, ordered by name, from class names to factories of objects derived
// from Base.
template <typename Base>
class Registry {
 public:
  // Creates a new object owned by the caller.
  typedef std::function<Base*()> Factory;

  Registry() = default;
  Registry(const Registry&) = delete;
  Registry& operator=(const Registry&) = delete;

  // Adds the name with a factory that creates a T. True when the name was
  // new; otherwise the existing entry stays and the result is false.
  template <typename T>
  bool RegisterClass(const std::string& class_name) {
    return factories_
        .emplace(class_name, [] { return static_cast<Base*>(new T); })
        .second;
  }

  // The name's factory, or an empty one. Never adds an entry.
  Factory GetFactory(const std::string& class_name) const {
    const auto it = factories_.find(class_name);
    return it == factories_.end() ? Factory() : it->second;
  }

  // Erases the name's entry when present. Takes no memory: the registrars
  // call it from the destructors of static objects as the process ends,
  // whatever memory is left then.
  void Unregister(std::string_view class_name) {
    const auto it = factories_.find(class_name);
    if (it != factories_.end()) factories_.erase(it);
  }

  // Every registered name, in order.
  std::vector<std::string> ClassNames() const {
    std::vector<std::string> names;
    names.reserve(factories_.size());
    for (const auto& entry : factories_) names.push_back(entry.first);
    return names;
  }

 private:
  // Ordered by name, looked up by any string type (std::less<>).
  std::map<std::string, Factory, std::less<>> factories_;
};

}  // namespace zovoru

namespace vrella {

class ObjectRegistry {
 public:
  class Instance {
   public:
    // The process-wide registry, created on first use (once, whatever the
    // thread) and never destroyed, so registrars of any source file may run
    // in any order.
    static zovoru::Registry<Object>* get();
  };

  // Creates an object of the named class and hands it out as a T (the caller
  // owns it). UNREGISTERED_CLASS when the name is unknown or its factory
  // creates nothing; CLASS_TYPE_MISMATCH when the object is not a T (it is
  // then destroyed). On failure *out is null.
  template <typename T>
  static Res Instantiate(const std::string& class_name, T** out) {
    *out = nullptr;
    const zovoru::Registry<Object>::Factory factory =
        Instance::get()->GetFactory(class_name);
    Object* object = factory ? factory() : nullptr;
    if (object == nullptr) {
      return Res(
          UNREGISTERED_CLASS,
          StrCat("Attempt to instantiate unregistered class '", class_name,
                 "'.  Verify that this class is linked into the binary "
                 "and registered using the REGISTER_CLASS macro."));
    }
    T* typed = dynamic_cast<T*>(object);
    if (typed == nullptr) {
      delete object;
      return Res(CLASS_TYPE_MISMATCH,
                 StrCat("Type mismatch when instantiating registered class ",
                        typeid(T).name()));
    }
    *out = typed;
    return Res();
  }

  // The same, with the new object put under a shared pointer at once.
  template <typename T>
  static Res Instantiate(const std::string& class_name,
                         std::shared_ptr<T>* out) {
    T* object = nullptr;
    const Res r = Instantiate(class_name, &object);
    out->reset(object);
    return r;
  }
};

namespace internal {

// Registers T under a name while it lives; one static object per
// REGISTER_CLASS.
template <typename T>
class ClassRegistrar {
 public:
  explicit ClassRegistrar(const char* class_name) : class_name_(class_name) {
    CHECK(ObjectRegistry::Instance::get()->RegisterClass<T>(class_name))
        << "Duplicate class registration: " << class_name;
  }
  ClassRegistrar(const ClassRegistrar&) = delete;
  ClassRegistrar& operator=(const ClassRegistrar&) = delete;
  ~ClassRegistrar() {
    ObjectRegistry::Instance::get()->Unregister(class_name_);
  }

 private:
  const char* const class_name_;
};

}  // namespace internal
}  // namespace vrella

#define VRELLA_REGISTRAR_NAME_2_(line) vrella_class_registrar_##line
#define VRELLA_REGISTRAR_NAME_(line) VRELLA_REGISTRAR_NAME_2_(line)

// Registers the class under its name exactly as written here. Use it once
// per class, at namespace scope of the class's own source file.
#define REGISTER_CLASS(class_name)                      \
  static ::vrella::internal::ClassRegistrar<class_name> \
  VRELLA_REGISTRAR_NAME_(__COUNTER__)(#class_name)

#endif  // ZOVORU_VRELLA3_CORE_REGISTRY_H_
