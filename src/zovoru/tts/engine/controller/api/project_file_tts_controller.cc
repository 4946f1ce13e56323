/*
 * Brings a controller up from a project file in one of two ways: a named pipeline definition goes
 * to the base class's loading, while a project without one that lists Sorrin modules loads a text
 * normalizer held in this class. Init parses the file and passes the mutable project to the
 * pointer overload, which takes the normalizer road or hands over to the const overload. The
 * normalizer road loads nothing into the base class, so NormalizeText is the call that serves such
 * a project.
 */
#include "zovoru/tts/engine/controller/api/project_file_tts_controller.h"

#include "base/logging.h"
#include "zovoru/tts/platforms/brisel_vesk/vesk_memory_file_resource.h"

namespace zovoru {
namespace tts {

namespace {

// Whether the project's "modules" name a module of the Sorrin chain.
bool NamesSorrinModules(const kelvo::ProjectFile& project) {
  if (!project.Contains("modules")) return false;
  const char* value = project.GetValue("modules");
  if (value == nullptr) return false;
  // A space at both ends lets a name match as a whole word even at the start or end of the list:
  // "pronounce" becomes " pronounce " and is found, while "pronounce_x" is not.
  const std::string modules = std::string(" ") + value + " ";
  for (const char* name : {" tokenize_and_classify_sorrin ",
                           " verbalize_sorrin ", " pronounce "}) {
    if (modules.find(name) != std::string::npos) return true;
  }
  return false;
}

}  // namespace

ProjectFileTtsController::ProjectFileTtsController() {}

ProjectFileTtsController::~ProjectFileTtsController() {
  // The normalizer goes before the voice data it uses.
  text_normalizer_.reset();
  // Left to the members' own destruction, the normalizer would go only after this body, with these
  // three already freed; hence the explicit reset above.
  delete voice_.lexicon;
  delete voice_.lexicon_file;
  delete voice_.params;
}

bool ProjectFileTtsController::Init(FileResource* file,
                                    const std::string& prefix) {
  kelvo::ProjectFile project;
  if (!project.Load(file)) {
    LOG(ERROR) << "Failed to load project file!";
    return false;
  }
  project.SetDirectory(prefix);
  return InitFromProjectFile(&project, prefix);
}

bool ProjectFileTtsController::InitFromProjectFile(
    const kelvo::ProjectFile& project, const std::string& prefix) {
  if (!project.Contains("pipeline")) {
    LOG(ERROR) << "Pipeline definition file is missing!";
    return false;
  }
  return TtsController::InitFromPipelineFile(project.GetPath("pipeline"),
                                             prefix);
}

bool ProjectFileTtsController::InitFromProjectFile(kelvo::ProjectFile* project,
                                                   const std::string& prefix) {
  if (!project->Contains("pipeline") && NamesSorrinModules(*project)) {
    return InitTextNormalizer(project);
  }
  // The const reference selects the overload that reads a pipeline; passing the pointer on would
  // call this same method again without end.
  const kelvo::ProjectFile& read_only = *project;
  return InitFromProjectFile(read_only, prefix);
}

bool ProjectFileTtsController::InitTextNormalizer(kelvo::ProjectFile* project) {
  if (text_normalizer_ != nullptr) {
    LOG(ERROR) << "Controller already initialized!";
    return false;
  }
  file_factory_.reset(new kelvo::FileResourceFactoryOf<VeskMemoryFileResource>);
  std::unique_ptr<kelvo::TextNormalizer> normalizer(new kelvo::TextNormalizer);
  if (!normalizer->Load(project, &voice_, file_factory_.get(),
                        file_factory_.get())) {
    LOG(ERROR) << "Failed to load the Kelvo text normalizer!";
    return false;
  }
  // Set only once the load has succeeded, so after a failure has_text_normalizer stays false and
  // NormalizeText refuses.
  text_normalizer_ = std::move(normalizer);
  return true;
}

kelvo::UtteranceData* ProjectFileTtsController::NormalizeText(
    const Sentence& sentence) {
  if (text_normalizer_ == nullptr) {
    LOG(ERROR) << "The project loaded no text normalizer!";
    return nullptr;
  }
  return text_normalizer_->Run(sentence);
}

}  // namespace tts
}  // namespace zovoru
