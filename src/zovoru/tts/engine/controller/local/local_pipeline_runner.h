// The base of the controller's pipeline runners: it holds a pipeline
// definition and the shared resources built from it, and builds complete
// pipelines for one set of session parameters.
//
//   std::unique_ptr<vrella::ResourceManager> shared;
//   if (!LocalPipelineRunner::LoadResources(def, {prefix}, &shared)) ...
//   SyncPipelineRunner runner;
//   if (!runner.Init(def, shared.get())) ...
//
// Every definition used with the runners defines a stream named "input",
// into which they feed one utterance per sentence, and the synchronous
// runner reads the stream named "controller_events".
//
// A runner is used by one thread at a time; the shared manager is not owned
// and must outlive the runner and every pipeline it built.
#ifndef ZOVORU_TTS_ENGINE_CONTROLLER_LOCAL_LOCAL_PIPELINE_RUNNER_H_
#define ZOVORU_TTS_ENGINE_CONTROLLER_LOCAL_LOCAL_PIPELINE_RUNNER_H_

#include <memory>
#include <string>
#include <vector>

#include "zovoru/tts/engine/controller/api/session_params.pb.h"
#include "zovoru/tts/engine/utterance/utterance.pb.h"
#include "zovoru/tts/public/tts_markup.pb.h"
#include "zovoru/vrella3/api/resource_manager.h"
#include "zovoru/vrella3/core/params.pb.h"
#include "zovoru/vrella3/core/res.h"
#include "zovoru/vrella3/pipeline/pipeline.h"
#include "zovoru/vrella3/pipeline/pipeline.pb.h"

namespace zovoru {
namespace tts {

// The stream that receives the runners' utterances.
extern const char kPipelineInputStream[];
// The stream from which the runners take the controller events.
extern const char kPipelineEventStream[];

class LocalPipelineRunner {
 public:
  LocalPipelineRunner();
  LocalPipelineRunner(const LocalPipelineRunner&) = delete;
  LocalPipelineRunner& operator=(const LocalPipelineRunner&) = delete;
  virtual ~LocalPipelineRunner();

  // Builds every shared resource of `def`, its builders searching
  // `prefixes`, into a new manager handed to *manager (the caller owns it).
  // False after "Vrella internal error: <status>", with *manager null.
  static bool LoadResources(const vrella::PipelineDef& def,
                            const std::vector<std::string>& prefixes,
                            std::unique_ptr<vrella::ResourceManager>* manager);
  // The same for a definition read from `path` (binary, else text format).
  static bool LoadResourcesFromFile(
      const std::string& path, const std::vector<std::string>& prefixes,
      std::unique_ptr<vrella::ResourceManager>* manager);

  // Checks that a pipeline can be built from `def` over `manager` (a
  // throw-away build, with ConfigurePipeline), then keeps a copy of the
  // definition and the manager (not owned). False after an ERROR record
  // for a null manager, a second Init, a failed build, or a stream other
  // than "input" left without an input it needs; the runner is then
  // unchanged.
  bool Init(const vrella::PipelineDef& def, vrella::ResourceManager* manager);
  // The same with a definition that the runner shares instead of copying
  // (the runners of a voice's sessions share the one the voice loaded); a
  // null one is refused with an ERROR record.
  bool Init(std::shared_ptr<const vrella::PipelineDef> def,
            vrella::ResourceManager* manager);
  // Init with a definition read from `path` (binary, else text format).
  bool InitFromFile(const std::string& path, vrella::ResourceManager* manager);

  bool initialized() const { return initialized_; }
  vrella::ResourceManager* resource_manager() const {
    return resource_manager_;
  }
  // The definition kept by Init (an empty one before).
  const vrella::PipelineDef& definition() const;

  // *out becomes a copy of `in`, with `session_id` set to the wall-clock
  // time in milliseconds when `in` has none. False after "Failed to
  // retrieve timestamp!" when the clock cannot be read.
  static bool UpdateSessionParams(const SessionParams& in, SessionParams* out);

  // The utterance that carries `sentence` into a pipeline: `sentence` and
  // `original_sentence` copies of it, `id` the session id, `voice_params`
  // what the utterance carries of the manager's voice description
  // (SetUtteranceVoiceParams: only the speaker, the session's `speaker_name`
  // when that is set; the rest stays with the shared resource, and the
  // event that reports the utterance gives the description back whole).
  void MakeUtterance(const Sentence& sentence, const SessionParams& params,
                     Utterance* utterance) const;

 protected:
  // Attaches the subclass's sources and sinks to a freshly built pipeline.
  virtual Res ConfigurePipeline(vrella::Pipeline* pipeline) = 0;

  // Builds `def` over `manager` into `pipeline` (with a new logger and a
  // session manager), then runs ConfigurePipeline. The first failure is
  // returned; the pipeline is then only fit to be discarded.
  Res BuildPipeline(const vrella::PipelineDef& def,
                    vrella::ResourceManager* manager,
                    const vrella::Params& params, vrella::Pipeline* pipeline);
  // BuildPipeline with the stored definition and manager, the session
  // parameters travelling as the `SessionParams::id` extension.
  Res BuildSessionPipeline(const SessionParams& params,
                           vrella::Pipeline* pipeline);

 private:
  // Reads a definition from `path`; false after an ERROR record.
  static bool ReadDefinition(const std::string& path, vrella::PipelineDef* def);

  bool initialized_;
  vrella::ResourceManager* resource_manager_;  // not owned
  // Shared, never changed; null until Init.
  std::shared_ptr<const vrella::PipelineDef> definition_;
};

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_CONTROLLER_LOCAL_LOCAL_PIPELINE_RUNNER_H_
