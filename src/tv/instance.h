// A plug-in instance: one per embed element of the page. The platform calls
// Init with the element's attributes and HandleMessage with each message of
// the page, both on the main thread.
#ifndef TV_INSTANCE_H_
#define TV_INSTANCE_H_

#include <cstdint>

#include "tv/types.h"
#include "tv/var.h"

namespace tv {

class Instance {
 public:
  // Registers the instance with the platform under `instance`.
  explicit Instance(TV_Instance instance);
  Instance(const Instance&) = delete;
  Instance& operator=(const Instance&) = delete;
  virtual ~Instance();

  TV_Instance tv_instance() const { return tv_instance_; }

  // The embed element's attributes: `argc` names and values. False makes the
  // platform drop the instance.
  virtual bool Init(uint32_t argc, const char* argn[], const char* argv[]);

  // A message of the page.
  virtual void HandleMessage(const Var& message);

  // Sends `message` to the page. Main thread only (a fatal check).
  void PostMessage(const Var& message);

 private:
  const TV_Instance tv_instance_;
};

}  // namespace tv

#endif  // TV_INSTANCE_H_
