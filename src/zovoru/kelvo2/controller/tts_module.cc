/*
 * Bridges modules that work on one of two utterance kinds, and keeps the registry that creates
 * them by name. Each default Run converts its argument to the other kind, calls the other Run and
 * converts the result back. Registration objects fill the registry before it is searched, and the
 * first of them to be destroyed takes it down.
 */
#include "zovoru/kelvo2/controller/tts_module.h"

#include <memory>

#include "base/logging.h"
#include "zovoru/kelvo2/controller/tts_system.h"
#include "zovoru/tts/engine/utterance/kelvo2_utterance_converter.h"

namespace zovoru {
namespace kelvo {

namespace {

// Constant initialization sets this before any static registration object runs, whichever source
// file that object is in.
TTSModuleRegistry* registry = nullptr;

}  // namespace

bool TTSModule::Setup(ProjectFile* /*project*/) { return true; }

bool TTSModule::Run(Utterance* utterance) {
  // Without this check the two defaults would call each other without end when a module overrides
  // neither.
  CHECK(!RunsOnKelvo2Utterance())
      << "If this module runs on the kelvo2 utterance, this method must be "
         "overridden.";
  std::unique_ptr<tts::Utterance> converted =
      tts::ConvertFromKelvo2UtteranceOrDie(utterance->uttp_,
                                           tts::Specification::NONE);
  // On failure nothing is written back.
  if (!Run(converted.get())) return false;
  return tts::ConvertToKelvo2Utterance(*converted, &utterance->uttp_,
                                       tts::Specification::NONE);
}

bool TTSModule::Run(tts::Utterance* utterance) {
  CHECK(RunsOnKelvo2Utterance())
      << "If this module runs on the the zovoru/tts utterance, this method "
         "must be overridden.";
  std::unique_ptr<UtteranceP> record =
      tts::ConvertToKelvo2UtteranceOrDie(*utterance, tts::Specification::NONE);
  Utterance converted(*record);
  if (!Run(&converted)) return false;
  return tts::ConvertFromKelvo2Utterance(converted.uttp_, utterance,
                                         tts::Specification::NONE);
}

bool TTSModule::LoadProto(ProjectFile* project, const char* name,
                          google::protobuf::Message* message) {
  return system_->LoadProto(project, name, message);
}

TTSModuleRegistry* GetTTSModuleRegistry() {
  if (registry == nullptr) registry = new TTSModuleRegistry;
  return registry;
}

TTSModule* CreateTTSModule(const std::string& name, TTSSystem* system) {
  if (registry == nullptr) return nullptr;
  const auto found = registry->find(name);
  if (found == registry->end()) return nullptr;
  return found->second(system);
}

TTSModuleRegistererBase::~TTSModuleRegistererBase() {
  // Deleting null does nothing, so later registration objects can run this again.
  delete registry;
  registry = nullptr;
}

}  // namespace kelvo
}  // namespace zovoru
