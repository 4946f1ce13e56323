// The common part of the engine that the synthesis service drives: one voice,
// described from the voice parameters of a pipeline definition (or from the
// keys of a project file that names one), initialised from a file of the
// host's in-memory file table. The engine-specific part (the controller that
// synthesizes) is supplied by a subclass.
#ifndef ZOVORU_CLIENT_SYNTHESIS_SERVICE_DRENNICKCORV_ZARVEL_TTS_ENGINE_COMMON_H_
#define ZOVORU_CLIENT_SYNTHESIS_SERVICE_DRENNICKCORV_ZARVEL_TTS_ENGINE_COMMON_H_

#include <string>

#include "zovoru/client/synthesis_service/tts_engine.h"
#include "zovoru/client/synthesis_service/tts_request.h"
#include "zovoru/kelvo/engine/common/core/project_file.h"
#include "zovoru/portable/compat/base/load_memory_meter.h"

namespace zovoru {
namespace tts {
class TtsController;
}  // namespace tts
}  // namespace zovoru

namespace zovoru_client_synthesis_service {

class ZarvelTtsEngineCommon : public TtsEngine {
 public:
  // `path` names the pipeline definition (use_pipeline_file true) or the
  // project file (false) in the in-memory file table; `prefix` is the root
  // under which the pipeline's resources name their files. Nothing is opened
  // before Init.
  ZarvelTtsEngineCommon(const std::string& vendor, const std::string& path,
                        const std::string& prefix, const std::string& tag,
                        bool use_pipeline_file);
  ZarvelTtsEngineCommon(const ZarvelTtsEngineCommon&) = delete;
  ZarvelTtsEngineCommon& operator=(const ZarvelTtsEngineCommon&) = delete;
  ~ZarvelTtsEngineCommon() override = default;

  // Routes the Kelvo engine's log to this system's log, opens the file and
  // builds a controller from it, reads the voice description and selects
  // voice 0. -1 after an ERROR record naming the failed step: a failure
  // before the voice description leaves an earlier controller in place, a
  // later one releases it too. A successful load gives the free heap pages
  // back to the system.
  int Init() override;
  // The account that Init's load joins (none by default): what the load
  // takes is then held to that account's bound too, with whatever else
  // the account holds (the members of the voice's archives).
  void set_load_account(const zovoru::LoadAccount& account) {
    load_account_ = account;
  }
  // Releases the controller: no voice until the next Init. 0.
  int Shutdown() override;
  // 0, no effect here: the controller-specific class ends its synthesis in
  // progress.
  int Stop() override;
  // 1 once initialised, else 0.
  int NumVoices() override;
  // The voice description for index 0 (also before Init), else null.
  const VoiceInfo* GetVoiceInfo(int voice_index) override;
  // -4, no effect.
  int ReservedOperation() override;
  // The voice's rate, whatever the index.
  int GetSampleRate(int voice_index) override;
  // Forwards to SynthesizeText.
  int Synthesize(const TtsRequest& request,
                 TtsGenericDataReceiver<short>* receiver, short* buffer,
                 int buffer_length, int* sample_count,
                 zovoru::SynthesisEngineSpecificResponse* response,
                 void* spare) override;
  // 0 for voice 0; any other index: ERROR record and -1.
  int SetVoice(int voice_index) override;
  // Prepares the calling thread's heap for the sessions it will run
  // (zovoru::tts::PrepareHeapForSessions).
  void PrepareThread() override;

  // Builds the controller from a loaded project file, which a Sorrin
  // project's controller may rewrite; 0 on success.
  virtual int InitFromProjectFile(zovoru::kelvo::ProjectFile* project) = 0;
  // Installs `controller` (owned), deleting an earlier one; 0 on success.
  virtual int SetController(zovoru::tts::TtsController* controller) = 0;
  virtual bool IsInitialized() = 0;
  // Deletes the controller, if any.
  virtual void ReleaseController() = 0;
  virtual int SynthesizeText(const TtsRequest& request,
                             TtsGenericDataReceiver<short>* receiver,
                             short* buffer, int buffer_length,
                             int* sample_count,
                             zovoru::SynthesisEngineSpecificResponse* response,
                             void* spare) = 0;
  // Prepended to the voice name read by Init.
  virtual std::string VoiceNamePrefix() = 0;

  // The Kelvo engine's log callback that Init installs: error and fatal
  // messages become one ERROR record of fixed pieces after the module name
  // (the message text is not part of it); lower levels are dropped.
  static void EngineLogCallback(int level, const char* module,
                                const char* message);

  const VoiceInfo& voice() const { return voice_; }

 protected:
  // Fill voice_ from the pipeline's voice parameters or the project file's
  // keys; false after an ERROR record when a required value is missing, or
  // the sample rate lies outside 1 to 96000 Hz (fields written before
  // stay). A pipeline without voice parameters fails the same way.
  bool UpdateVoiceFromPipeline(zovoru::tts::TtsController* controller);
  bool UpdateVoiceFromProjectFile(const zovoru::kelvo::ProjectFile& project);

  VoiceInfo voice_;
  std::string path_;
  std::string prefix_;
  bool use_pipeline_file_;
  std::string tag_;

 private:
  int InitFromPipelineFileRoute(zovoru::tts::FileResource* file);
  int InitFromProjectFileRoute(zovoru::tts::FileResource* file);

  zovoru::LoadAccount load_account_;
};

}  // namespace zovoru_client_synthesis_service

#endif  // ZOVORU_CLIENT_SYNTHESIS_SERVICE_DRENNICKCORV_ZARVEL_TTS_ENGINE_COMMON_H_
