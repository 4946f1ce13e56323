#include "zovoru/tts/engine/controller/api/project_file_tts_controller.h"

#include "base/logging.h"

namespace zovoru {
namespace tts {

ProjectFileTtsController::ProjectFileTtsController() {}

ProjectFileTtsController::~ProjectFileTtsController() {}

bool ProjectFileTtsController::Init(FileResource* file,
                                    const std::string& prefix) {
  kelvo::ProjectFile project;
  if (!project.Load(file)) {
    LOG(ERROR) << "Failed to load project file!";
    return false;
  }
  project.SetDirectory(prefix);
  return InitFromProjectFile(project, prefix);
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

}  // namespace tts
}  // namespace zovoru
