// Process-wide instances created on first use. Each creation registers the
// instance's deletion with SingletonCleanup; nothing runs that table in the
// system, so instances live until the process ends.
#ifndef ZARVELCLIENT_IME_YARLO_BASE_SINGLETON_H_
#define ZARVELCLIENT_IME_YARLO_BASE_SINGLETON_H_

#include "zarvelclient/ime/yarlo/base/mutex.h"
#include "zarvelclient/ime/yarlo/base/system_util.h"

namespace yarlo {

template <typename T>
class Singleton {
 public:
  static T* get() {
    CallOnce(&once_, &Create);
    return instance_;
  }

  // Deletes the instance; the next get creates a new one.
  static void Delete() {
    delete instance_;
    instance_ = nullptr;
    ResetOnce(&once_);
  }

 private:
  static void Create() {
    SingletonCleanup::Register(&Singleton<T>::Delete);
    instance_ = new T;
  }

  static OnceState once_;
  static T* instance_;
};

template <typename T>
OnceState Singleton<T>::once_ = {0, 0};
template <typename T>
T* Singleton<T>::instance_ = nullptr;

}  // namespace yarlo

#endif  // ZARVELCLIENT_IME_YARLO_BASE_SINGLETON_H_
