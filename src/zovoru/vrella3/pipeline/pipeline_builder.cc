/*
 * Builds the objects a pipeline definition describes. LoadResources makes the shared manager;
 * Build makes a session manager on top of it, hands that to the pipeline, creates the streams,
 * refuses loops and only then connects streams and adds threads. The order matters: streams look
 * up resources while they are created, and connections look up streams by name. Input streams join
 * the pipeline at once, while output streams wait in a local map until a connection targets them.
 * Validate builds nothing and only looks for the classes.
 */
#include "zovoru/vrella3/pipeline/pipeline_builder.h"

#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "base/logging.h"
#include "strings/strcat.h"
#include "zovoru/vrella3/api/resource_builder.h"

namespace vrella {

namespace {

// The one-line text form of a resource's definition for a record: whole
// when it is short, else its name and class with the size of what is left
// out (a definition's parameters may be of any size).
std::string DefinitionForRecord(const ResourceDef& resource) {
  constexpr size_t kWholeBytes = 1024;
  // The limit applies to the serialized size, not to the length of the text: 1024 bytes are still
  // printed whole, 1025 are cut down.
  const size_t bytes = resource.ByteSizeLong();
  if (bytes <= kWholeBytes) return resource.ShortDebugString();
  ResourceDef named;
  named.set_name(resource.name());
  named.set_classname(resource.classname());
  return StrCat(named.ShortDebugString(), " ... (", bytes,
                " bytes in all left out)");
}

}  // namespace

Res PipelineBuilder::CheckSize(const PipelineDef& def) {
  if (def.stream_size() > kMaxPipelineStreams) {
    return Res(INVALID_PARAMETER,
               StrCat("the definition holds ", def.stream_size(),
                      " streams, more than the ", kMaxPipelineStreams,
                      " a pipeline definition may hold"));
  }
  if (def.connect_size() > kMaxPipelineConnections) {
    return Res(INVALID_PARAMETER,
               StrCat("the definition holds ", def.connect_size(),
                      " connections, more than the ", kMaxPipelineConnections,
                      " a pipeline definition may hold"));
  }
  return Res();
}

Res PipelineBuilder::LoadResources(const PipelineDef& def,
                                   const std::vector<std::string>& prefixes,
                                   std::unique_ptr<ResourceManager>* out) {
  // Cleared before the first check, so that each failing return leaves the caller with null and
  // not with an earlier manager.
  out->reset();
  Res size = CheckSize(def);
  if (size.code() != 0) return size;
  std::unique_ptr<ResourceManager> mgr(new ResourceManager());
  for (const ResourceDef& resource : def.resource()) {
    Res res = LoadResource(resource, prefixes, mgr.get());
    // Here a positive status fails the load as well, unlike in the session resource loop of Build.
    if (res.code() != 0) {
      LOG(ERROR) << "Failed to load resource: " << DefinitionForRecord(resource)
                 << ", status=" << res;
      return res;
    }
  }
  *out = std::move(mgr);
  return Res();
}

namespace {

// A stream that reads, through its connections, what it writes itself
// never ends, and the streams of the loop own each other (a leak). Refuses
// connections between input streams that close a loop.
Res CheckAcyclic(
    const PipelineDef& def,
    const std::unordered_map<std::string, std::shared_ptr<OutputStream>>&
        outputs) {
  std::unordered_map<std::string, std::vector<std::string>> next;
  for (const ConnectionDef& connection : def.connect()) {
    // An output stream cannot be the source of a connection, so an edge into it cannot lie on a
    // loop.
    if (outputs.count(connection.to()) != 0) continue;
    next[connection.from()].push_back(connection.to());
  }
  // 1: on the current path, 2: done.
  std::unordered_map<std::string, int> state;
  for (const auto& entry : next) {
    if (state[entry.first] != 0) continue;
    // The depth-first walk keeps its own stack of stream names, each with the index of its next
    // edge, so a long chain does not deepen the call stack.
    std::vector<std::pair<std::string, size_t>> path = {{entry.first, 0}};
    state[entry.first] = 1;
    while (!path.empty()) {
      const std::string name = path.back().first;
      // The edge is used up here, so that the walk goes on with the next one when it comes back to
      // this stream.
      const size_t index = path.back().second++;
      const auto found = next.find(name);
      if (found == next.end() || index >= found->second.size()) {
        state[name] = 2;
        path.pop_back();
        continue;
      }
      const std::string& to = found->second[index];
      int& to_state = state[to];
      // Meeting a stream on the current path closes a loop. For a to b, b to c, c to a, a walk
      // from a marks all three 1 and then finds a again from c. A stream marked 2 is skipped: its
      // edges have been followed without a loop, so branches may meet again.
      if (to_state == 1) {
        return Res(STREAM_NOT_CONNECTABLE,
                   StrCat("connecting '", name, "' to '", to,
                          "' closes a loop of streams"));
      }
      if (to_state == 0) {
        to_state = 1;
        path.emplace_back(to, 0);
      }
    }
  }
  return Res();
}

}  // namespace

Res PipelineBuilder::Build(Pipeline* pipeline, const PipelineDef& def,
                           const Params& params, ResourceManager* parent,
                           std::shared_ptr<Logger> logger) {
  Res res = CheckSize(def);
  if (res.code() != 0) return res;
  std::unique_ptr<ResourceManager> mgr(new ResourceManager());
  CHECK(logger != NULL);
  res = logger->Init(params);
  if (res.code() < 0) return res;
  // Owns the holder until AddResource has succeeded; after the release below it belongs to the
  // manager.
  std::unique_ptr<std::shared_ptr<Logger>> logger_resource(
      new std::shared_ptr<Logger>(logger));
  res = mgr->AddResource("logger", logger_resource.get());
  if (res.code() < 0) return res;
  logger_resource.release();
  mgr->SetParent(parent);

  // Session resources are built in order up to the first that does not
  // succeed. A failure ends the build; a positive status (a builder that
  // made do with less) only ends the loading of session resources, and the
  // streams are built all the same: a stage that needs a resource that was
  // not built fails its own Init.
  for (const ResourceDef& resource : def.session_resource()) {
    res = LoadSessionResource(resource, params, mgr.get());
    if (res.code() != 0) {
      LOG(ERROR) << "Failed to load session resource: "
                 << resource.ShortDebugString();
      if (res.code() < 0) return res;
      break;
    }
  }

  // The streams are given this raw pointer. It stays valid after the move because the pipeline
  // then owns the manager and releases its streams first.
  ResourceManager* session_mgr = mgr.get();
  pipeline->SetResourceManager(std::move(mgr));

  const TracerStreamBuilder* tracer = nullptr;
  if (def.has_tracer_ref()) {
    res = session_mgr->GetResource(def.tracer_ref(), &tracer);
    if (res.code() < 0) return res;
  }

  std::unordered_set<std::string> stream_names;
  std::unordered_map<std::string, std::shared_ptr<OutputStream>> outputs;
  for (const StreamDef& stream_def : def.stream()) {
    // Checked before creation, so a repeated name is refused whatever its class, and input and
    // output streams share one set of names.
    if (!stream_names.insert(stream_def.name()).second) {
      return Res(DUPLICATE_STREAM, StrCat("duplicate definition of stream '",
                                          stream_def.name(), "'"));
    }
    std::shared_ptr<InputStream> stream;
    res = CreateStream(stream_def, params, session_mgr, &stream);
    if (res.code() == 0) {
      res = pipeline->AddStream(stream);
      // A class that is no InputStream is tried again as an OutputStream. If it is neither, the
      // status returned is that of the second try.
      if (res.code() < 0) return res;
    } else if (res.code() == CLASS_TYPE_MISMATCH) {
      std::shared_ptr<OutputStream> output;
      res = CreateStream(stream_def, params, session_mgr, &output);
      if (res.code() < 0) return res;
      const std::string name = output->name();
      if (!outputs.emplace(name, std::move(output)).second) {
        return Res(DUPLICATE_STREAM,
                   StrCat("duplicate definition of OutputStream '", name, "'"));
      }
    } else {
      return res;
    }
  }

  // The check needs the finished output map, and it comes before the first connection so that no
  // loop is ever formed.
  res = CheckAcyclic(def, outputs);
  if (res.code() < 0) return res;

  for (const ConnectionDef& connection : def.connect()) {
    auto output = outputs.find(connection.to());
    if (output != outputs.end()) {
      // The output hangs on a thread that drives the source, without a tracer. Outputs that no
      // connection names are released when Build returns.
      res = pipeline->AddOutputStream(connection.from(), output->second);
    } else if (tracer != nullptr) {
      std::shared_ptr<InputStream> tracer_stream;
      res = tracer->Build(connection.from(), connection.to(), &tracer_stream);
      if (res.code() < 0) return res;
      // A connection from a to b gives "__tracer:from=a,to=b". The name depends on nothing else,
      // so a second connection between the same two streams ends the build with DUPLICATE_STREAM.
      const std::string name =
          StrCat("__tracer:from=", connection.from(), ",to=", connection.to());
      tracer_stream->set_name(name);
      res = pipeline->AddStream(tracer_stream);
      if (res.code() < 0) return res;
      res = pipeline->Connect(connection.from(), name);
      if (res.code() < 0) return res;
      res = pipeline->Connect(name, connection.to());
    } else {
      res = pipeline->Connect(connection.from(), connection.to());
    }
    if (res.code() < 0) return res;
  }

  // A stream that already got its thread through an output is left as it is.
  for (const ThreadDef& thread : def.thread()) {
    res = pipeline->AddThread(thread.stream());
    if (res.code() < 0) return res;
  }
  return Res();
}

Res PipelineBuilder::Validate(const PipelineDef& def) {
  for (const ResourceDef& resource : def.resource()) {
    Res res = ValidateResourceDef(resource, true);
    if (res.code() < 0) return res;
  }
  for (const ResourceDef& resource : def.session_resource()) {
    Res res = ValidateSessionResourceDef(resource, true);
    if (res.code() < 0) return res;
  }
  for (const StreamDef& stream : def.stream()) {
    // Only registration is looked up; whether the class really is a stream comes out in Build.
    if (!ObjectRegistry::Instance::get()->GetFactory(stream.classname())) {
      return Res(UNREGISTERED_CLASS,
                 StrCat("Unregistered class '", stream.classname(),
                        "'.  Verify that this class is linked into the binary "
                        "and registered using the REGISTER_CLASS macro."));
    }
  }
  return Res();
}

}  // namespace vrella
