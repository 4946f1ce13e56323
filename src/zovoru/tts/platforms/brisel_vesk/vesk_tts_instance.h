// The plug-in module and instance that the platform creates for the page.
//
// The instance splits each page message into a command and its arguments
// (see vesk_tts_message.h) and hands it to its controller (VeskTtsPlugin);
// every message back to the page leaves through PostMessageThreadSafe,
// whatever the calling thread.
#ifndef ZOVORU_TTS_PLATFORMS_BRISEL_VESK_VESK_TTS_INSTANCE_H_
#define ZOVORU_TTS_PLATFORMS_BRISEL_VESK_VESK_TTS_INSTANCE_H_

#include <cstdint>
#include <memory>

#include "base/integral_types.h"
#include "tv/instance.h"
#include "tv/module.h"
#include "tv/types.h"
#include "tv/var.h"
#include "zovoru/tts/platforms/brisel_vesk/vesk_tts_plugin.h"

namespace zovoru_kelvo_brisel_vesk {

class VeskTtsModule;

class VeskTtsInstance : public tv::Instance {
 public:
  VeskTtsInstance(TV_Instance handle, VeskTtsModule* module);
  VeskTtsInstance(const VeskTtsInstance&) = delete;
  VeskTtsInstance& operator=(const VeskTtsInstance&) = delete;
  // Destroys the controller first (which stops the service), then cuts off
  // the posts still on their way to the main thread: they are dropped.
  ~VeskTtsInstance() override;

  // Reads the embed attribute "v" (a decimal integer, see EmbedVersion).
  bool Init(uint32_t argc, const char* argn[], const char* argv[]) override;

  // Main thread: one page message. Values that are not strings are ignored;
  // a command that matches nothing writes an ERROR record and gets no reply.
  // A command for which no memory is to be had gets an ERROR record and
  // "error".
  void HandleMessage(const tv::Var& message) override;

  // Any thread: sends one message to the page through the main thread's
  // queue, also when called on the main thread, so that every message
  // reaches the page in the order in which it was posted: a command's
  // answer never overtakes what other threads posted before it. The main
  // thread posts it unless this instance is gone by then.
  virtual void PostMessageThreadSafe(const tv::Var& message);

  VeskTtsPlugin* plugin() { return &plugin_; }
  VeskTtsModule* module() const { return module_; }

 private:
  struct Liveness;

  // The command of a string message, run.
  void Dispatch(const tv::Var& message);

  VeskTtsModule* const module_;
  // Shared with every post on its way to the main thread; cleared when the
  // instance goes, so such posts find no instance to post through.
  std::shared_ptr<Liveness> liveness_;
  VeskTtsPlugin plugin_;
};

class VeskTtsModule : public tv::Module {
 public:
  tv::Instance* CreateInstance(TV_Instance handle) override;
};

// The value of the embed attribute "v" of the last instance that had one
// (0 before). Nothing in the plug-in depends on it; a page may read it back
// in tests.
int32 EmbedVersion();

}  // namespace zovoru_kelvo_brisel_vesk

#endif  // ZOVORU_TTS_PLATFORMS_BRISEL_VESK_VESK_TTS_INSTANCE_H_
