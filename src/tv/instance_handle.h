// Names a plug-in instance where a platform object is made for it. Made
// implicitly from the instance itself or from its platform handle, so that
// callers can pass either.
#ifndef TV_INSTANCE_HANDLE_H_
#define TV_INSTANCE_HANDLE_H_

#include "tv/types.h"

namespace tv {

class Instance;

class InstanceHandle {
 public:
  InstanceHandle(const Instance* instance);  // NOLINT(runtime/explicit)
  InstanceHandle(TV_Instance tv_instance)    // NOLINT(runtime/explicit)
      : tv_instance_(tv_instance) {}

  TV_Instance tv_instance() const { return tv_instance_; }

 private:
  TV_Instance tv_instance_;
};

}  // namespace tv

#endif  // TV_INSTANCE_HANDLE_H_
