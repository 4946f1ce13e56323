// Turns a pipeline definition (vrella::PipelineDef) into running objects.
//
// A voice loads its shared resources once:
//
//   std::unique_ptr<ResourceManager> shared;
//   Res res = PipelineBuilder::LoadResources(def, {data_prefix}, &shared);
//
// and each synthesis session builds its own pipeline over them:
//
//   Pipeline pipeline;
//   res = PipelineBuilder::Build(&pipeline, def, session_params,
//                                shared.get(), std::make_shared<Logger>());
//
// Build gives the pipeline a session resource manager (parent: the shared
// one) holding the resource "logger" and the session resources, creates
// every stream by its registered class name, connects the streams (through
// a tracer stream per connection when the definition names a tracer) and
// adds the pipeline threads. The shared manager must outlive the pipeline.
#ifndef ZOVORU_VRELLA3_PIPELINE_PIPELINE_BUILDER_H_
#define ZOVORU_VRELLA3_PIPELINE_PIPELINE_BUILDER_H_

#include <memory>
#include <string>
#include <vector>

#include "zovoru/vrella3/api/resource_manager.h"
#include "zovoru/vrella3/core/logger.h"
#include "zovoru/vrella3/core/params.pb.h"
#include "zovoru/vrella3/core/registry.h"
#include "zovoru/vrella3/core/res.h"
#include "zovoru/vrella3/pipeline/pipeline.h"
#include "zovoru/vrella3/pipeline/pipeline.pb.h"
#include "zovoru/vrella3/pipeline/stream.h"

namespace vrella {

// A resource that makes the stream spliced into each stream-to-stream
// connection of a definition that names it as its `tracer_ref`.
class TracerStreamBuilder {
 public:
  virtual ~TracerStreamBuilder() {}
  // *out receives a new stream that will read `from` and feed `to`.
  virtual Res Build(const std::string& from, const std::string& to,
                    std::shared_ptr<InputStream>* out) const = 0;
};

// The most streams and connections one definition may hold. Reading a
// stream reads the streams before it on the same stack, one call (two with
// a tracer) per stage, and a chain of streams is freed the same way, so a
// chain's length is what a thread's stack must hold. The limits stay far
// above any voice's (the US English voice has 13 streams and 12
// connections) and far below what overflows the smallest stack that runs a
// pipeline (a thread's default of 2 MiB, with the sanitizer's larger
// frames).
constexpr int kMaxPipelineStreams = 256;
constexpr int kMaxPipelineConnections = 1024;

class PipelineBuilder {
 public:
  // INVALID_PARAMETER, with a message that gives the count and the limit,
  // when `def` holds more streams or connections than the limits above;
  // LoadResources and Build check it first. A reader of a definition file
  // checks it too, to name the file in its record.
  static Res CheckSize(const PipelineDef& def);

  // Builds every `resource` of `def`, in order, into a new manager whose
  // builders search `prefixes`. *out receives the manager on success and
  // stays null on failure (the first failure stops loading).
  static Res LoadResources(const PipelineDef& def,
                           const std::vector<std::string>& prefixes,
                           std::unique_ptr<ResourceManager>* out);

  // Fills `pipeline` from `def` for one session. `params` are merged over
  // every stream's and session resource's own parameters; `parent` (not
  // owned, may be null) is the session manager's parent; `logger` must not
  // be null. From the moment the session manager is handed to the pipeline
  // a failure leaves the pipeline partly built, for the caller to discard.
  static Res Build(Pipeline* pipeline, const PipelineDef& def,
                   const Params& params, ResourceManager* parent,
                   std::shared_ptr<Logger> logger);

  // Checks, building nothing, that every class `def` names is registered.
  static Res Validate(const PipelineDef& def);

  // Creates the stream `def` as a T (InputStream or OutputStream), gives it
  // `mgr` and its name, and initialises it with its merged parameters: its
  // own `params`, then each `params_ref` resource of `mgr`, then `params`,
  // later values winning.
  template <typename T>
  static Res CreateStream(const StreamDef& def, const Params& params,
                          ResourceManager* mgr, std::shared_ptr<T>* out);
};

template <typename T>
Res PipelineBuilder::CreateStream(const StreamDef& def, const Params& params,
                                  ResourceManager* mgr,
                                  std::shared_ptr<T>* out) {
  if (mgr == nullptr || out == nullptr) return Res(INVALID_PARAMETER);
  T* created = nullptr;
  Res res = ObjectRegistry::Instantiate<T>(def.classname(), &created);
  if (res.code() < 0) return res;
  std::shared_ptr<T> stream(created);
  stream->set_resource_manager(mgr);
  stream->set_name(def.name());
  Params merged(def.params());
  for (const std::string& ref : def.params_ref()) {
    const Params* ref_params = nullptr;
    res = mgr->GetResource(ref, &ref_params);
    if (res.code() < 0) return res;
    merged.MergeFrom(*ref_params);
  }
  merged.MergeFrom(params);
  res = stream->Init(merged);
  if (res.code() < 0) return res;
  *out = std::move(stream);
  return Res();
}

}  // namespace vrella

#endif  // ZOVORU_VRELLA3_PIPELINE_PIPELINE_BUILDER_H_
