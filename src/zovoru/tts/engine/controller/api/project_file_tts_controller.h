// A controller created from a Kelvo project file. A project whose entry
// "pipeline" names a pipeline definition runs that pipeline. A project
// without one whose "modules" name Sorrin modules loads the Kelvo text
// normalizer instead, reading every voice file through the host's in-memory
// file table; it normalizes sentences into linguistic utterances
// (NormalizeText) but has no pipeline, so it starts no sessions.
//
//   ProjectFileTtsController controller;
//   if (!controller.Init(project_file, prefix)) ...  // logged
#ifndef ZOVORU_TTS_ENGINE_CONTROLLER_API_PROJECT_FILE_TTS_CONTROLLER_H_
#define ZOVORU_TTS_ENGINE_CONTROLLER_API_PROJECT_FILE_TTS_CONTROLLER_H_

#include <memory>
#include <string>

#include "zovoru/kelvo/engine/common/core/project_file.h"
#include "zovoru/kelvo/engine/text_normalizer/sorrin/text_normalizer.h"
#include "zovoru/kelvo2/controller/file_resource_factory.h"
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
  // As above; without "pipeline", a project whose "modules" name Sorrin
  // modules loads the Kelvo text normalizer (which rewrites "modules" to
  // the Sorrin names).
  bool InitFromProjectFile(kelvo::ProjectFile* project,
                           const std::string& prefix);

  // Whether the project loaded the Kelvo text normalizer.
  bool has_text_normalizer() const { return text_normalizer_ != nullptr; }
  // The sentence normalized into a new request bundle holding its linguistic
  // utterance (owned by the caller); null (logged) on failure or without a
  // text normalizer.
  kelvo::UtteranceData* NormalizeText(const Sentence& sentence);

 private:
  bool InitTextNormalizer(kelvo::ProjectFile* project);

  kelvo::SharedVoiceData voice_;
  std::unique_ptr<kelvo::FileResourceFactory> file_factory_;
  std::unique_ptr<kelvo::TextNormalizer> text_normalizer_;
};

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_CONTROLLER_API_PROJECT_FILE_TTS_CONTROLLER_H_
