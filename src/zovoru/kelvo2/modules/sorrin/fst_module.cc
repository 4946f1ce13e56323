/*
 * Loads grammar archives named by project entries, either into a grammar manager the module keeps
 * for itself or into one handed to a grammar algorithm. Every load goes through LoadGrammar, which
 * stores a result only after the archive has been read completely. The engine configuration for
 * the set-up of such algorithms is read here too.
 */
#include "zovoru/kelvo2/modules/sorrin/fst_module.h"

#include <memory>

#include "zovoru/kelvo/engine/common/core/logger.h"
#include "zovoru/kelvo2/controller/tts_system.h"

namespace zovoru {
namespace kelvo {

FstModule::~FstModule() { delete grm_manager_; }

bool FstModule::LoadGrammar(ProjectFile* project, const std::string& name,
                            tts::GrmManager** grammar) {
  if (!project->Contains(name)) {
    KELVO_LOG_ERROR("Project must contain a definition for \"%s\"",
                    name.c_str());
    return false;
  }
  FileResourceFactory* factory = system_->file_factory();
  std::unique_ptr<tts::FileResource> file(
      factory != nullptr ? factory->NewFileResource() : nullptr);
  // A missing factory, a factory that gives no file and a failed opening share one message; the
  // null test comes first because both the opening and the path need the file.
  if (file == nullptr || !project->OpenResource(file.get(), name, false)) {
    KELVO_LOG_ERROR("Couldn't open \"%s\" from \"%s\"", name.c_str(),
                    file != nullptr ? file->path().c_str() : "");
    return false;
  }
  std::unique_ptr<tts::GrmManager> loaded(new tts::GrmManager);
  if (!loaded->LoadArchive(file.get())) {
    KELVO_LOG_ERROR("Error loading \"%s\" from \"%s\"", name.c_str(),
                    file->path().c_str());
    return false;
  }
  *grammar = loaded.release();
  return true;
}

bool FstModule::LoadAlgorithmGrammar(ProjectFile* project,
                                     const std::string& name,
                                     GrmAlgorithm* algorithm,
                                     tts::GrmManager** grammar) {
  // Tested here although LoadGrammar tests it too, because algorithm grammars report a missing
  // entry in other words, which the module tests compare literally.
  if (!project->Contains(name)) {
    KELVO_LOG_ERROR("Project file must contain a definition for '%s'",
                    name.c_str());
    return false;
  }
  tts::GrmManager* loaded = nullptr;
  if (!LoadGrammar(project, name, &loaded)) return false;
  // Handed over at once, so every later failure of the set-up frees it.
  algorithm->SetGrmManager(loaded, /*borrowed=*/false);
  *grammar = loaded;
  return true;
}

bool FstModule::LoadEngineConfig(ProjectFile* project,
                                 tts::EngineConfig* config) {
  // When both entries exist "textnorm_params" is not even read.
  if (project->Contains("engine_config")) {
    return LoadProto(project, "engine_config", config);
  }
  if (project->Contains("textnorm_params")) {
    return LoadProto(project, "textnorm_params", config->mutable_textnorm());
  }
  return true;
}

bool FstModule::Init(ProjectFile* project, const std::string& name,
                     const std::string& fst_name) {
  tts::GrmManager* grammar = nullptr;
  if (!LoadGrammar(project, name, &grammar)) return false;
  // The old grammar goes only after the new one has loaded, so a failed load keeps it. A missing
  // FST is noticed after the exchange: Init then returns false with the new grammar in place.
  delete grm_manager_;
  grm_manager_ = grammar;
  return CheckMainFst(fst_name);
}

}  // namespace kelvo
}  // namespace zovoru
