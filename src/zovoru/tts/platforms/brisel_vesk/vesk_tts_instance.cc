#include "zovoru/tts/platforms/brisel_vesk/vesk_tts_instance.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "base/logging.h"
#include "google/protobuf/descriptor.h"
#include "google/protobuf/descriptor_database.h"
#include "google/protobuf/message.h"
#include "tv/completion_callback.h"
#include "tv/core.h"
#include "tv/platform.h"
#include "zovoru/tts/platforms/brisel_vesk/vesk_tts_message.h"

namespace zovoru_kelvo_brisel_vesk {

namespace {

std::atomic<int32> embed_version{0};

}  // namespace

int32 EmbedVersion() { return embed_version.load(); }

// Names the instance for posts on their way to the main thread. The instance
// holds the only strong reference; a post finds the instance through it only
// while the instance lives.
struct VeskTtsInstance::Liveness {
  explicit Liveness(VeskTtsInstance* instance) : instance(instance) {}
  VeskTtsInstance* const instance;
};

PageAnswer::~PageAnswer() = default;

void PageAnswer::Send(std::string_view text) noexcept {
  if (task_ == nullptr) return;
  // Within the room taken ahead: the copy takes no memory.
  text_->assign(text.data(),
                std::min(text.size(), static_cast<size_t>(kMaxRecordLength)));
  loop_->PostPrepared(std::move(task_));
}

VeskTtsInstance::VeskTtsInstance(TV_Instance handle, VeskTtsModule* module)
    : tv::Instance(handle),
      module_(module),
      liveness_(std::make_shared<Liveness>(this)),
      spare_answer_(PrepareAnswer()),
      plugin_(this) {}

std::unique_ptr<PageAnswer> VeskTtsInstance::PrepareAnswer() {
  std::unique_ptr<PageAnswer> answer(new PageAnswer);
  auto text = std::make_shared<std::string>();
  text->reserve(kMaxRecordLength);
  std::weak_ptr<Liveness> target = liveness_;
  answer->text_ = text.get();
  answer->loop_ = tv::Platform::Get()->main_loop();
  // The message takes the text's bytes: handing it over copies nothing.
  answer->task_ = std::make_unique<tv::MainLoop::PreparedTask>([target, text] {
    if (std::shared_ptr<Liveness> alive = target.lock()) {
      alive->instance->PostMessage(tv::Var(std::move(*text)));
    }
  });
  return answer;
}

// The controller (declared last) goes first and takes the service and its
// threads with it; then the liveness record goes, so posts still queued for
// the main thread find no instance and are dropped.
VeskTtsInstance::~VeskTtsInstance() = default;

bool VeskTtsInstance::Init(uint32_t argc, const char* argn[],
                           const char* argv[]) {
  for (uint32_t k = 0; k < argc; ++k) {
    if (argn[k] != nullptr && argv[k] != nullptr && strcmp(argn[k], "v") == 0) {
      embed_version.store(static_cast<int32>(strtol(argv[k], nullptr, 10)));
    }
  }
  plugin_.Init();
  return true;
}

void VeskTtsInstance::HandleMessage(const tv::Var& message) {
  if (!message.is_string()) return;
  // The commands before this one that found no memory even for the answer
  // held in store get their "error" first, in order.
  while (unanswered_ > 0) {
    std::unique_ptr<PageAnswer> owed;
    try {
      owed = PrepareAnswer();
    } catch (const std::bad_alloc&) {
      break;
    }
    owed->Send(kError);
    --unanswered_;
  }
  // The answer held in store is made again when it was used.
  if (spare_answer_ == nullptr) {
    try {
      spare_answer_ = PrepareAnswer();
    } catch (const std::bad_alloc&) {
    }
  }
  // The command's answer is made before anything of the command is done.
  // A command for which no memory is to be had fails with its record, and
  // the page goes on. While an earlier command's "error" is still owed, this
  // one fails too: its answer may not overtake that one.
  std::unique_ptr<PageAnswer> answer;
  if (unanswered_ == 0) {
    try {
      answer = PrepareAnswer();
    } catch (const std::bad_alloc&) {
    }
  }
  if (answer == nullptr) {
    ++unanswered_;
    if (spare_answer_ != nullptr) {
      spare_answer_->Send(kError);
      spare_answer_.reset();
      --unanswered_;
    }
    if (unanswered_ == 0) {
      LOG(ERROR) << "No memory to be had for the page's command";
    } else {
      LOG(ERROR) << "No memory to be had for the page's command; its "
                    "\"error\" comes before the answers of the next one";
    }
    return;
  }
  plugin_.set_command_answer(std::move(answer));
  try {
    Dispatch(message);
  } catch (const std::bad_alloc&) {
    LOG(ERROR) << "No memory to be had for the page's command";
    plugin_.AnswerFailedCommand();
  }
  plugin_.set_command_answer(nullptr);
}

void VeskTtsInstance::Dispatch(const tv::Var& message) {
  const PageMessage parsed = SplitPageMessage(message.AsString());
  const std::string& command = parsed.command;
  if (command == "startService") {
    plugin_.StartService(parsed.args);
  } else if (command == "speak") {
    plugin_.Speak(parsed.args);
  } else if (command == "stop") {
    plugin_.Stop();
  } else if (command == "status") {
    plugin_.Status();
  } else if (command == "stopService") {
    plugin_.StopService();
  } else if (command == "addDataFile") {
    plugin_.AddDataFile(parsed.args);
  } else if (command == "removeDataFile") {
    plugin_.RemoveDataFile(parsed.args);
  } else if (command == "addMemoryFile") {
    plugin_.AddMemoryFile(parsed.args);
  } else if (command == "setPipelineFileAndPrefix") {
    plugin_.SetPipelineFileAndPrefix(parsed.args);
  } else if (command == "closeAudioChannel") {
    plugin_.CloseAudioChannel();
  } else {
    LOG(ERROR) << "VeskTtsInstance::HandleMessage no method";
  }
}

void VeskTtsInstance::PostMessageThreadSafe(const tv::Var& message) {
  // One road for every message, whatever the thread: the main loop runs
  // calls posted without a delay in the order they were posted, prepared
  // answers among them. The queued call owns the copy of the message and
  // only a weak reference to the instance; a call dropped unrun frees both.
  std::weak_ptr<Liveness> target = liveness_;
  module_->core()->CallOnMainThread(
      0, tv::CompletionCallback([target, message](int32_t /*result*/) {
        if (std::shared_ptr<Liveness> alive = target.lock()) {
          alive->instance->PostMessage(message);
        }
      }),
      0);
}

tv::Instance* VeskTtsModule::CreateInstance(TV_Instance handle) {
  return new VeskTtsInstance(handle, this);
}

}  // namespace zovoru_kelvo_brisel_vesk

namespace {

// An exception that unwinds through frames of the C library (a function that
// std::call_once runs inside pthread_once: the lazy initialization of a
// message type's descriptors, say) needs libgcc_s, which the C library loads
// the first time that happens and keeps. Loaded then, when no memory is to be
// had (a limit on the address space, say), the load fails and the C library
// ends the process instead of passing the exception on. One such exception,
// thrown and caught here while the module loads, makes the C library load it
// while there is room.
void LoadTheUnwinderOfTheCLibrary() {
  static std::once_flag done;
  std::call_once(done, [] {
    std::once_flag once;
    try {
      std::call_once(once, [] { throw 0; });
    } catch (int) {
    }
  });
}

void BuildDescriptorsOf(const google::protobuf::Descriptor* type);

// Field by field: the descriptors of its type and of its default value.
void BuildDescriptorsOf(const google::protobuf::FieldDescriptor* field) {
  field->type();
  if (field->cpp_type() == google::protobuf::FieldDescriptor::CPPTYPE_ENUM) {
    field->enum_type();
    if (field->has_default_value()) field->default_value_enum();
  }
  if (field->message_type() != nullptr) field->message_type();
}

void BuildDescriptorsOf(const google::protobuf::Descriptor* type) {
  // The type's reflection and default instance, made by the file's first
  // use.
  const google::protobuf::Message* prototype =
      google::protobuf::MessageFactory::generated_factory()->GetPrototype(type);
  if (prototype != nullptr) prototype->GetReflection();
  for (int k = 0; k < type->field_count(); ++k) {
    BuildDescriptorsOf(type->field(k));
  }
  for (int k = 0; k < type->extension_count(); ++k) {
    BuildDescriptorsOf(type->extension(k));
  }
  for (int k = 0; k < type->nested_type_count(); ++k) {
    BuildDescriptorsOf(type->nested_type(k));
  }
}

// The library of message types builds the descriptors and the reflection of
// a type when the type is first used (printed, reflected upon, parsed by
// name), and a build that runs out of memory halfway leaves its tables
// inconsistent: the next use of the type crashes. Every message type of the
// program is built here, while the module loads, so that no later use has
// to build one.
void BuildEveryMessageType() {
  static std::once_flag done;
  std::call_once(done, [] {
    std::vector<std::string> files;
    google::protobuf::DescriptorPool::internal_generated_database()
        ->FindAllFileNames(&files);
    const google::protobuf::DescriptorPool* pool =
        google::protobuf::DescriptorPool::generated_pool();
    for (const std::string& name : files) {
      const google::protobuf::FileDescriptor* file = pool->FindFileByName(name);
      if (file == nullptr) continue;
      for (int k = 0; k < file->message_type_count(); ++k) {
        BuildDescriptorsOf(file->message_type(k));
      }
      for (int k = 0; k < file->extension_count(); ++k) {
        BuildDescriptorsOf(file->extension(k));
      }
    }
  });
}

}  // namespace

namespace tv {

Module* CreateModule() {
  // Without the memory for its start-up work the module is not made: the
  // host hears of a module that cannot load, and nothing uses the types
  // whose build it may have left halfway.
  try {
    LoadTheUnwinderOfTheCLibrary();
    BuildEveryMessageType();
    return new zovoru_kelvo_brisel_vesk::VeskTtsModule();
  } catch (const std::bad_alloc&) {
    LOG(ERROR) << "No memory to be had for the module's start; it is not "
                  "loaded";
    return nullptr;
  }
}

}  // namespace tv
