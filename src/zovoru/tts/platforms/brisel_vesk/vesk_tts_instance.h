// The plug-in module and instance that the platform creates for the page.
//
// The instance splits each page message into a command and its arguments
// (see vesk_tts_message.h) and hands it to its controller (VeskTtsPlugin);
// every message back to the page leaves through PostMessageThreadSafe,
// whatever the calling thread, or through a PageAnswer made ahead.
#ifndef ZOVORU_TTS_PLATFORMS_BRISEL_VESK_VESK_TTS_INSTANCE_H_
#define ZOVORU_TTS_PLATFORMS_BRISEL_VESK_VESK_TTS_INSTANCE_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "base/integral_types.h"
#include "tv/instance.h"
#include "tv/main_loop.h"
#include "tv/module.h"
#include "tv/types.h"
#include "tv/var.h"
#include "zovoru/tts/platforms/brisel_vesk/vesk_tts_plugin.h"

namespace zovoru_kelvo_brisel_vesk {

class VeskTtsModule;

// One answer to the page made ahead (VeskTtsInstance::PrepareAnswer): its
// text's room and its place in the main thread's queue are taken when it is
// made, where a failed allocation can still be answered, so that sending it
// takes no memory: the final answer of a command that was accepted reaches
// the page whatever memory is left by then. Dropped unsent, it sends
// nothing.
class PageAnswer {
 public:
  PageAnswer(const PageAnswer&) = delete;
  PageAnswer& operator=(const PageAnswer&) = delete;
  ~PageAnswer();

  // Any thread, once (later calls do nothing): sends `text`, cut at
  // kMaxRecordLength bytes, behind every message posted before it. The main
  // thread hands it to the page unless the instance is gone by then.
  void Send(std::string_view text) noexcept;
  bool sent() const { return task_ == nullptr; }

 private:
  friend class VeskTtsInstance;
  PageAnswer() = default;

  std::unique_ptr<tv::MainLoop::PreparedTask> task_;
  // The text, inside the task; its room is taken ahead.
  std::string* text_ = nullptr;
  tv::MainLoop* loop_ = nullptr;
};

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
  // The command's answer is made before the command runs; a command for
  // which no memory is to be had gets an ERROR record and "error" (an
  // answer held in store for that, made again at the next command). One
  // that finds the store used up as well is owed its "error", which goes
  // out before any answer of the next command (which fails too while it
  // cannot be sent).
  void HandleMessage(const tv::Var& message) override;

  // Any thread: an answer made ahead (see PageAnswer). Throws
  // std::bad_alloc when there is no memory for it.
  std::unique_ptr<PageAnswer> PrepareAnswer();

  // Any thread: sends one message to the page through the main thread's
  // queue, also when called on the main thread, so that every message
  // reaches the page in the order in which it was posted: a command's
  // answer never overtakes what other threads posted before it. The main
  // thread posts it unless this instance is gone by then. Throws
  // std::bad_alloc when no memory is to be had for the post.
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
  // The answer of a command for which no answer of its own can be made.
  std::unique_ptr<PageAnswer> spare_answer_;
  // The commands that found no memory for an answer, the spare's included:
  // each is owed an "error".
  int64 unanswered_ = 0;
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
