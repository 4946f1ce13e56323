// A controller created from a Kelvo project file whose entry "pipeline"
// names the pipeline definition.
//
//   ProjectFileTtsController controller;
//   if (!controller.Init(project_file, prefix)) ...  // logged
#ifndef ZOVORU_TTS_ENGINE_CONTROLLER_API_PROJECT_FILE_TTS_CONTROLLER_H_
#define ZOVORU_TTS_ENGINE_CONTROLLER_API_PROJECT_FILE_TTS_CONTROLLER_H_

#include <string>

#include "zovoru/kelvo/engine/common/core/project_file.h"
#include "zovoru/tts/engine/controller/api/tts_controller.h"
#include "zovoru/tts/engine/file/file_resource.h"

namespace zovoru {
namespace tts {

class ProjectFileTtsController : public TtsController {
 public:
  ProjectFileTtsController();
  ~ProjectFileTtsController() override;

  // Loads the project file from the open `file`, makes `prefix` its
  // directory and continues with InitFromProjectFile.
  bool Init(FileResource* file, const std::string& prefix);
  // Reads the pipeline definition named by the project's entry "pipeline"
  // (resolved against the project's directory unless it starts with '@')
  // as InitFromPipelineFile does, so the ".pb" rule decides its format.
  bool InitFromProjectFile(const kelvo::ProjectFile& project,
                           const std::string& prefix);
};

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_CONTROLLER_API_PROJECT_FILE_TTS_CONTROLLER_H_
