// The plug-in module: one per process, made by the plug-in's module factory
// when the platform loads it; it makes an instance for each embed element.
#ifndef TV_MODULE_H_
#define TV_MODULE_H_

#include "tv/core.h"
#include "tv/types.h"

namespace tv {

class Instance;

class Module {
 public:
  Module() = default;
  Module(const Module&) = delete;
  Module& operator=(const Module&) = delete;
  virtual ~Module() = default;

  // The loaded module, or null before the platform loaded one.
  static Module* Get();

  // Called once after the factory made the module; false refuses the load.
  virtual bool Init() { return true; }

  // Makes the instance for the platform handle `instance`. The platform owns
  // the result and deletes it when the instance goes.
  virtual Instance* CreateInstance(TV_Instance instance) = 0;

  Core* core() { return &core_; }

 private:
  Core core_;
};

// The module factory. The plug-in defines it; the platform calls it once
// (through Platform::LoadModule, which takes the factory as an argument).
Module* CreateModule();

}  // namespace tv

#endif  // TV_MODULE_H_
