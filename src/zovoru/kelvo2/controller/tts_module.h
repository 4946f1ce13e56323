// The module base of the Kelvo2 module chain and the process-wide registry
// through which the chain creates modules by name.
//
// A module works either on the Kelvo2 utterance (the default) or on the
// pipeline utterance; it overrides the Run of its own kind, and the other
// Run converts the utterance, runs it and converts back.
//
//   class MyModule : public TTSModule { ... };
//   static TTSModuleRegisterer<MyModule> registration("my_module");
//   std::unique_ptr<TTSModule> module(CreateTTSModule("my_module", system));
//
// The registry is filled by static registration objects before main and
// only read afterwards; modules serve one caller at a time.
#ifndef ZOVORU_KELVO2_CONTROLLER_TTS_MODULE_H_
#define ZOVORU_KELVO2_CONTROLLER_TTS_MODULE_H_

#include <functional>
#include <map>
#include <string>

#include "google/protobuf/message.h"
#include "zovoru/kelvo/engine/common/core/project_file.h"
#include "zovoru/kelvo2/arch/utterance.h"
#include "zovoru/tts/engine/utterance/utterance.pb.h"

namespace zovoru {
namespace kelvo {

class TTSSystem;

class TTSModule {
 public:
  // `system` (not owned) is the chain that creates the module.
  explicit TTSModule(TTSSystem* system) : system_(system) {}
  TTSModule(const TTSModule&) = delete;
  TTSModule& operator=(const TTSModule&) = delete;
  virtual ~TTSModule() = default;

  // Reads the module's configuration; runs once, after the chain's
  // phonology and lexicon are in place.
  virtual bool Setup(ProjectFile* project);
  // The converting defaults; a module overrides the one of its own kind
  // (calling the default of its own kind is a fatal programming error).
  virtual bool Run(Utterance* utterance);
  virtual bool Run(tts::Utterance* utterance);
  // False for modules that work on the pipeline utterance.
  virtual bool RunsOnKelvo2Utterance() const { return true; }

  // The chain's LoadProto.
  bool LoadProto(ProjectFile* project, const char* name,
                 google::protobuf::Message* message);

 protected:
  TTSSystem* system_;
};

using TTSModuleFactory = std::function<TTSModule*(TTSSystem*)>;
using TTSModuleRegistry = std::map<std::string, TTSModuleFactory>;

// The registry; created empty on first use.
TTSModuleRegistry* GetTTSModuleRegistry();

// A new module of the registered name, owned by the caller; null when the
// name is not registered.
TTSModule* CreateTTSModule(const std::string& name, TTSSystem* system);

class TTSModuleRegistererBase {
 public:
  TTSModuleRegistererBase() = default;
  // The first registration object to be destroyed deletes the registry.
  virtual ~TTSModuleRegistererBase();
};

// Registers module class T under `name` unless the name is taken (the first
// registration of a name wins).
template <typename T>
class TTSModuleRegisterer : public TTSModuleRegistererBase {
 public:
  explicit TTSModuleRegisterer(const std::string& name) {
    GetTTSModuleRegistry()->emplace(
        name, [](TTSSystem* system) -> TTSModule* { return new T(system); });
  }
};

}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO2_CONTROLLER_TTS_MODULE_H_
