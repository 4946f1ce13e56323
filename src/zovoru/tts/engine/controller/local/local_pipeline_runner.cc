/*
 * Loads a pipeline definition with its shared resources, checks once that they fit together, and
 * builds a fresh pipeline for each session. The expected order is LoadResources or
 * LoadResourcesFromFile, then Init, then BuildSessionPipeline for each run. Trial and session
 * builds both go through BuildPipeline, where a subclass attaches its sources and sinks. The
 * resource manager is kept as a plain pointer, so the caller must keep it alive while the runner
 * is in use.
 */
#include "zovoru/tts/engine/controller/local/local_pipeline_runner.h"

#include <memory>
#include <utility>

#include "base/logging.h"
#include "zovoru/tts/engine/base/message_copy.h"
#include "zovoru/tts/engine/controller/utils/proto_utils.h"
#include "zovoru/tts/engine/controller/utils/utils.h"
#include "zovoru/tts/engine/controller/utils/voice_params_utils.h"
#include "zovoru/tts/engine/file/simple_file_resource.h"
#include "zovoru/tts/engine/pipeline/resources/voice_params_util.h"
#include "zovoru/vrella3/core/logger.h"
#include "zovoru/vrella3/pipeline/pipeline_builder.h"

namespace zovoru {
namespace tts {

// A definition must use exactly these names. For AsyncPipelineRunner, a missing "input" makes Init
// fail, while a missing "controller_events" only means that no events are delivered.
const char kPipelineInputStream[] = "input";
const char kPipelineEventStream[] = "controller_events";

LocalPipelineRunner::LocalPipelineRunner()
    : initialized_(false), resource_manager_(nullptr) {}

LocalPipelineRunner::~LocalPipelineRunner() {}

bool LocalPipelineRunner::LoadResources(
    const vrella::PipelineDef& def, const std::vector<std::string>& prefixes,
    std::unique_ptr<vrella::ResourceManager>* manager) {
  // Cleared here and again on failure, so the caller holds a manager only after a successful load.
  manager->reset();
  const Res res =
      vrella::PipelineBuilder::LoadResources(def, prefixes, manager);
  if (res.code() != 0) {
    LOG(ERROR) << "Vrella internal error: " << res;
    manager->reset();
    return false;
  }
  return true;
}

bool LocalPipelineRunner::ReadDefinition(const std::string& path,
                                         vrella::PipelineDef* def) {
  SimpleFileResource file;
  if (!file.Open(path, 0, false)) {
    LOG(ERROR) << "Failed to open \"" << path << "\"";
    return false;
  }
  if (!ReadProtoFromFile(&file, def)) {
    LOG(ERROR) << "Failed to read pipeline proto!";
    return false;
  }
  // Checked right after parsing, so a definition read from a file is refused before resources are
  // loaded or a pipeline is built from it.
  const Res size = vrella::PipelineBuilder::CheckSize(*def);
  if (size.code() != 0) {
    LOG(ERROR) << "The pipeline definition \"" << path
               << "\" is refused: " << size.message();
    return false;
  }
  return true;
}

bool LocalPipelineRunner::LoadResourcesFromFile(
    const std::string& path, const std::vector<std::string>& prefixes,
    std::unique_ptr<vrella::ResourceManager>* manager) {
  // Needed here too: when ReadDefinition fails, LoadResources is not reached to clear an old
  // manager.
  manager->reset();
  vrella::PipelineDef def;
  if (!ReadDefinition(path, &def)) return false;
  return LoadResources(def, prefixes, manager);
}

bool LocalPipelineRunner::Init(const vrella::PipelineDef& def,
                               vrella::ResourceManager* manager) {
  // Copies the definition, so the caller's own need not outlive this call. The overload below
  // shares it instead.
  return Init(std::make_shared<const vrella::PipelineDef>(def), manager);
}

bool LocalPipelineRunner::Init(std::shared_ptr<const vrella::PipelineDef> def,
                               vrella::ResourceManager* manager) {
  if (def == nullptr) {
    LOG(ERROR) << "The pipeline definition is null";
    return false;
  }
  if (manager == nullptr) {
    LOG(ERROR) << "Resource manager is null.  "
               << "Create a ResourceManager using LoadResources()";
    return false;
  }
  // Init succeeds at most once, so later sessions keep using the definition and manager that were
  // checked.
  if (initialized_) {
    LOG(ERROR) << "Pipeline already initialized";
    return false;
  }
  {
    // A throw-away build: whether a pipeline can be made from the
    // definition at all, with the subclass's sources and sinks attached.
    vrella::Params params;
    // Creates the extension with its fields unset, so the trial build finds it present just as a
    // session build does.
    params.MutableExtension(SessionParams::id);
    vrella::Pipeline pipeline;
    Res res = BuildPipeline(*def, manager, params, &pipeline);
    // A stage left without its input fails every session: refused here.
    // "input" is fed by each session's own source.
    if (res.code() == 0) res = pipeline.CheckInputs({kPipelineInputStream});
    if (res.code() != 0) {
      LOG(ERROR) << "Vrella internal error: " << res;
      return false;
    }
  }
  // Set only after the trial has passed: a failed Init leaves the runner uninitialized, and it can
  // be tried again with other arguments.
  resource_manager_ = manager;
  definition_ = std::move(def);
  initialized_ = true;
  return true;
}

const vrella::PipelineDef& LocalPipelineRunner::definition() const {
  // Before a successful Init this is the shared empty message, so callers get a valid reference
  // and need no null check.
  return definition_ != nullptr ? *definition_
                                : vrella::PipelineDef::default_instance();
}

bool LocalPipelineRunner::InitFromFile(const std::string& path,
                                       vrella::ResourceManager* manager) {
  vrella::PipelineDef def;
  if (!ReadDefinition(path, &def)) return false;
  return Init(def, manager);
}

Res LocalPipelineRunner::BuildPipeline(const vrella::PipelineDef& def,
                                       vrella::ResourceManager* manager,
                                       const vrella::Params& params,
                                       vrella::Pipeline* pipeline) {
  auto logger = std::make_shared<vrella::Logger>();
  Res res =
      vrella::PipelineBuilder::Build(pipeline, def, params, manager, logger);
  // Only negative codes stop the build. A positive one is turned into a plain Res() at the end, so
  // callers that test for a code other than 0 see success.
  if (res.code() < 0) return res;
  // Virtual, so the subclass's streams are attached after the builder has created those of the
  // definition, which they are looked up by name among.
  res = ConfigurePipeline(pipeline);
  if (res.code() < 0) return res;
  return Res();
}

Res LocalPipelineRunner::BuildSessionPipeline(const SessionParams& params,
                                              vrella::Pipeline* pipeline) {
  vrella::Params pipeline_params;
  // The session's parameters travel as an extension of the general Params message, and as a copy,
  // so this build does not depend on the caller's object.
  pipeline_params.MutableExtension(SessionParams::id)->CopyFrom(params);
  return BuildPipeline(definition(), resource_manager_, pipeline_params,
                       pipeline);
}

bool LocalPipelineRunner::UpdateSessionParams(const SessionParams& in,
                                              SessionParams* out) {
  // Replaces all of *out, so an id generated for an earlier run cannot linger and be taken for one
  // that was given.
  out->CopyFrom(in);
  // Tests presence, not value: a given id of 9 stays 9, and an explicit 0 is kept too. If the
  // clock fails, *out already holds the other parameters.
  if (!out->has_session_id()) {
    int64 now_ms;
    if (!GetCurrentTimeMs(&now_ms)) {
      LOG(ERROR) << "Failed to retrieve timestamp!";
      return false;
    }
    out->set_session_id(now_ms);
  }
  return true;
}

void LocalPipelineRunner::MakeUtterance(const Sentence& sentence,
                                        const SessionParams& params,
                                        Utterance* utterance) const {
  // Both fields are filled from the same sentence, so they start out alike.
  CopyOwningEachPart(sentence, utterance->mutable_sentence());
  CopyOwningEachPart(sentence, utterance->mutable_original_sentence());
  // This is the session's id, not one per utterance: with session id 9, every sentence of the run
  // becomes an utterance with id 9.
  utterance->set_id(static_cast<uint64>(params.session_id()));
  // The voice's parameters stay with its shared resource; the utterance
  // carries only its speaker (the report of the utterance gives them back
  // whole, UtteranceToEventStream).
  const VoiceParams* voice =
      resource_manager_ == nullptr
          ? nullptr
          : VoiceParamsUtils::FindVoiceParams(*resource_manager_);
  // Absent inputs are passed as null: the voice when the runner has no manager, and the speaker
  // name when the session did not set one, so an unset name is told apart from an empty one.
  SetUtteranceVoiceParams(
      voice, params.has_speaker_name() ? &params.speaker_name() : nullptr,
      utterance);
}

}  // namespace tts
}  // namespace zovoru
