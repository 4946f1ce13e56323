/*
 * Ties an instance to the platform's handle map: construction registers it and destruction removes
 * it. The default Init accepts and the default HandleMessage ignores its message, while
 * PostMessage passes the page a message under the stored handle.
 */
#include "tv/instance.h"

#include "base/logging.h"
#include "tv/instance_handle.h"
#include "tv/platform.h"

namespace tv {

InstanceHandle::InstanceHandle(const Instance* instance)
    : tv_instance_(instance == nullptr ? 0 : instance->tv_instance()) {}

Instance::Instance(TV_Instance instance) : tv_instance_(instance) {
  Platform::Get()->RegisterInstance(instance, this);
}

Instance::~Instance() { Platform::Get()->UnregisterInstance(tv_instance_); }

bool Instance::Init(uint32_t, const char*[], const char*[]) { return true; }

void Instance::HandleMessage(const Var&) {}

void Instance::PostMessage(const Var& message) {
  CHECK(Platform::Get()->main_loop()->IsMainThread())
      << "messages to the page are posted on the main thread";
  Platform::Get()->PostToPage(tv_instance_, message);
}

}  // namespace tv
