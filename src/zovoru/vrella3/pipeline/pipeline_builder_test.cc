/*
 * Exercises the path from a text definition to a running pipeline: loading shared resources,
 * building a session over them, connecting streams and running threads. Small resource builders
 * registered here supply parameters, failures, a positive status and a tracer, and counting,
 * adding and collecting stages make the path of each object visible in plain integers. BuildFrom
 * parses a definition and builds it with a fresh logger; Stream fetches a built stage by name so
 * that a test can read it or inspect its merged parameters.
 */
#include "zovoru/vrella3/pipeline/pipeline_builder.h"

#include <memory>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "zovoru/vrella3/api/resource_builder.h"
#include "zovoru/vrella3/core/registry.h"
#include "zovoru/vrella3/pipeline/pipeline_testutil.h"

namespace vrella {
namespace {

using test_stages::Parse;
using test_stages::PtAddStream;
using test_stages::PtCollectStream;
using test_stages::PtCountStream;
using test_stages::PtInt;
using test_stages::ReadAll;
using test_stages::SearchParams;

// Adds a copy of its parameters as a Params resource (shared or per
// session).
class PtParamsResourceBuilder : public ResourceBuilder {
 public:
  Res Create(const std::string& name, const Params& params,
             const std::vector<std::string>&, ResourceManager* mgr) override {
    return mgr->AddResource(name, new Params(params));
  }
};
REGISTER_CLASS(PtParamsResourceBuilder);

// A definition's class name is completed with ResourceBuilder for a resource and with
// SessionResourceBuilder for a session_resource, so "PtParams" finds this class or the one above
// according to where it stands.
class PtParamsSessionResourceBuilder : public SessionResourceBuilder {
 public:
  Res Build(const std::string& name, const Params& params,
            ResourceManager* mgr) override {
    return mgr->AddResource(name, new Params(params));
  }
};
REGISTER_CLASS(PtParamsSessionResourceBuilder);

// Adds a copy of the Params resource named by its sentence_end_symbol.
class PtCopyResourceBuilder : public ResourceBuilder {
 public:
  Res Create(const std::string& name, const Params& params,
             const std::vector<std::string>&, ResourceManager* mgr) override {
    const Params* original = nullptr;
    // The lookup happens while the resource is being created, so the original must already be in
    // the manager. This is what makes the order of definitions visible to a test.
    Res res =
        mgr->GetResource(SearchParams(params).sentence_end_symbol(), &original);
    if (res.code() != 0) return res;
    return mgr->AddResource(name, new Params(*original));
  }
};
REGISTER_CLASS(PtCopyResourceBuilder);

class PtFailingResourceBuilder : public ResourceBuilder {
 public:
  Res Create(const std::string&, const Params&, const std::vector<std::string>&,
             ResourceManager*) override {
    return Res(INITIALIZATION_ERROR, "no data");
  }
};
REGISTER_CLASS(PtFailingResourceBuilder);

// Adds its resource but reports a positive status.
class PtPositiveSessionResourceBuilder : public SessionResourceBuilder {
 public:
  Res Build(const std::string& name, const Params& params,
            ResourceManager* mgr) override {
    // The resource is added before the status is reported, so it can be used even though loading
    // ends with it.
    mgr->AddResource(name, new Params(params));
    return Res(1, "partly built");
  }
};
REGISTER_CLASS(PtPositiveSessionResourceBuilder);

// Splices a PtAddStream that adds 100 into every connection.
class PtTracer : public TracerStreamBuilder {
 public:
  // Takes no account of the two names and makes a new stream on each call, so no two connections
  // share a tracer.
  Res Build(const std::string&, const std::string&,
            std::shared_ptr<InputStream>* out) const override {
    auto stream = std::make_shared<PtAddStream>();
    // Build of the pipeline does not initialise tracer streams, only names and connects them, so
    // Init has to happen here.
    Res res = stream->Init(Parse<Params>(
        "[zovoru_decoder.FstSearchParams.id] { num_word_tokens: 100 }"));
    *out = stream;
    return res;
  }
};

class PtTracerResourceBuilder : public ResourceBuilder {
 public:
  Res Create(const std::string& name, const Params&,
             const std::vector<std::string>&, ResourceManager* mgr) override {
    // The explicit type registers the object as the TracerStreamBuilder that
    // PipelineBuilder::Build asks for; left to deduction, the type would be PtTracer.
    return mgr->AddResource<TracerStreamBuilder>(name, new PtTracer);
  }
};
REGISTER_CLASS(PtTracerResourceBuilder);

// The common tail of the messages for an unregistered class. It begins with the quote that closes
// the class name, so expected texts leave that quote open.
const char kUnregisteredHint[] =
    "'.  Verify that this class is linked into the binary and registered "
    "using the REGISTER_CLASS macro.";

Res BuildFrom(Pipeline* pipeline, const std::string& def_text,
              ResourceManager* parent = nullptr,
              const Params& params = Params()) {
  return PipelineBuilder::Build(pipeline, Parse<PipelineDef>(def_text), params,
                                parent, std::make_shared<Logger>());
}

// Gives null when the stream has another type than T. The lookup uses EXPECT because ASSERT works
// only in functions that return void; a missing name therefore fails the test but still returns,
// with null.
template <typename T>
std::shared_ptr<T> Stream(const Pipeline& pipeline, const std::string& name) {
  std::shared_ptr<InputStream> stream;
  EXPECT_EQ(0, pipeline.FindStream(name, &stream).code()) << name;
  return std::dynamic_pointer_cast<T>(stream);
}

TEST(PipelineBuilderTest, EmptyDefinition) {
  std::unique_ptr<ResourceManager> shared;
  ASSERT_EQ(0,
            PipelineBuilder::LoadResources(PipelineDef(), {}, &shared).code());
  ASSERT_NE(nullptr, shared);

  Pipeline pipeline;
  auto logger = std::make_shared<Logger>();
  ASSERT_EQ(0, PipelineBuilder::Build(&pipeline, PipelineDef(), Params(),
                                      shared.get(), logger)
                   .code());
  ResourceManager* session = pipeline.GetResourceManager();
  ASSERT_NE(nullptr, session);
  EXPECT_EQ(shared.get(), session->parent());
  const std::shared_ptr<Logger>* found = nullptr;
  ASSERT_EQ(0, session->GetResource("logger", &found).code());
  // Comparing the pointers shows that the session holds the caller's own logger and not another
  // one.
  EXPECT_EQ(logger, *found);
  // Without threads, Start only sets off the manager's prefetching, and Wait has nothing to join.
  EXPECT_EQ(0, pipeline.Start().code());
  EXPECT_EQ(0, pipeline.Wait().code());
}

TEST(PipelineBuilderTest, StreamsAreConnectedAndReadDirectly) {
  const PipelineDef def = Parse<PipelineDef>(R"(
    resource { name: "shared_params" classname: "PtParams"
               params { [zovoru_decoder.FstSearchParams.id] {
                 lattice_beam: 2 word_pen: 2 epsilon_words: "ref" } } }
    session_resource { name: "session_params" classname: "PtParams"
                       params { [zovoru_decoder.FstSearchParams.id] {
                         max_arcs: 3 } } }
    stream { name: "count" classname: "PtCountStream"
             params_ref: "session_params" }
    stream { name: "add" classname: "PtAddStream"
             params { [zovoru_decoder.FstSearchParams.id] {
               local_beam: 1 lattice_beam: 1 word_pen: 1
               epsilon_words: "own" } }
             params_ref: "shared_params" }
    stream { name: "unused_sink" classname: "PtCollectStream" }
    connect { from: "count" to: "add" }
  )");
  std::unique_ptr<ResourceManager> shared;
  ASSERT_EQ(0, PipelineBuilder::LoadResources(def, {"/data"}, &shared).code());
  Pipeline pipeline;
  // The session resource sees the pipeline parameters over its own.
  ASSERT_EQ(0, PipelineBuilder::Build(&pipeline, def, Parse<Params>(R"(
                   [zovoru_decoder.FstSearchParams.id] {
                     word_pen: 3 num_word_tokens: 10 })"),
                                      shared.get(), std::make_shared<Logger>())
                   .code());

  // Own params, then each params_ref, then the pipeline's: later wins,
  // repeated fields add up.
  const auto& merged =
      SearchParams(Stream<PtAddStream>(pipeline, "add")->params);
  // local_beam is set only by the stream itself and stays 1. lattice_beam goes from 1 to 2 through
  // shared_params, and word_pen from 1 over 2 to 3, the pipeline's value. epsilon_words repeats,
  // so "own" and "ref" are both kept.
  EXPECT_EQ(1, merged.local_beam());
  EXPECT_EQ(2, merged.lattice_beam());
  EXPECT_EQ(3, merged.word_pen());
  EXPECT_EQ(2, merged.epsilon_words_size());
  // The stream sets no max_arcs of its own: the 3 reaches it through the session resource.
  EXPECT_EQ(3, SearchParams(Stream<PtCountStream>(pipeline, "count")->params)
                   .max_arcs());

  Res end;
  // The count stage gives 1, 2, 3 and the pipeline parameters make the other stage add 10. Nothing
  // was started, so both stages run on this thread as it reads.
  EXPECT_EQ((std::vector<int>{11, 12, 13}),
            ReadAll(Stream<InputStream>(pipeline, "add").get(), &end));
  EXPECT_EQ(END_OF_STREAM, end.code());
  // The output stream that nothing targets was dropped.
  EXPECT_EQ(STREAM_NOT_FOUND, pipeline.FindOutputStream("unused_sink").code());
}

TEST(PipelineBuilderTest, TracerIsSplicedIntoStreamConnections) {
  // The tracer resource must be a tracer builder.
  Pipeline pipeline;
  // The name is found, but it holds a Params, so the failure is one of type and not of a missing
  // resource.
  EXPECT_EQ(RESOURCE_TYPE_MISMATCH, BuildFrom(&pipeline, R"(
    session_resource { name: "tracer" classname: "PtParams" }
    tracer_ref: "tracer"
  )")
                                        .code());

  std::unique_ptr<ResourceManager> shared;
  // The tracer is a shared resource here, so Build finds it through the session manager's parent.
  const PipelineDef def = Parse<PipelineDef>(R"(
    resource { name: "tracer" classname: "PtTracer" }
    tracer_ref: "tracer"
    stream { name: "a" classname: "PtCountStream"
             params { [zovoru_decoder.FstSearchParams.id] { max_arcs: 2 } } }
    stream { name: "b" classname: "PtAddStream" }
    stream { name: "sink" classname: "PtCollectStream" }
    connect { from: "a" to: "b" }
    connect { from: "a" to: "sink" }
  )");
  ASSERT_EQ(0, PipelineBuilder::LoadResources(def, {}, &shared).code());
  Pipeline traced;
  ASSERT_EQ(0, PipelineBuilder::Build(&traced, def, Params(), shared.get(),
                                      std::make_shared<Logger>())
                   .code());
  EXPECT_TRUE(traced.HasStream("__tracer:from=a,to=b"));
  // A connection into an output stream goes to AddOutputStream and gets no tracer.
  EXPECT_FALSE(traced.HasStream("__tracer:from=a,to=sink"));
  ASSERT_EQ(0, traced.Start().code());
  Res end;
  // Each number gains 100 in the tracer and 1 in stage b: 1 becomes 102 and 2 becomes 103. Stage b
  // is read on this thread while the pipeline's own thread fills the sink from a.
  EXPECT_EQ((std::vector<int>{102, 103}),
            ReadAll(Stream<InputStream>(traced, "b").get(), &end));
  EXPECT_EQ(END_OF_STREAM, end.code());
  // Joining the thread first makes sure that the sink holds its last object before its values are
  // compared.
  ASSERT_EQ(0, traced.Wait().code());
  std::shared_ptr<OutputStream> sink;
  ASSERT_EQ(0, traced.FindOutputStream("sink", &sink).code());
  // The sink gets the plain 1 and 2, which shows that it is fed straight from a and that reading b
  // took nothing away from it.
  EXPECT_EQ((std::vector<int>{1, 2}),
            std::static_pointer_cast<PtCollectStream>(sink)->values());
}

TEST(PipelineBuilderTest, BuildFailures) {
  struct Case {
    const char* def;
    int32 code;
    std::string message;
    // Tells whether Build got as far as handing over its session manager. Failing session
    // resources end it earlier, so the pipeline still has none; every later failure leaves a
    // manager behind.
    bool has_manager;
  };
  // In the first case the second "a" has an unknown class, yet the duplicate is what gets
  // reported: names are checked before anything is created. The class that is no stream fails with
  // a message naming OutputStream, the type tried last. The last connection case is refused
  // because a DataQueueStream takes no source.
  const Case kCases[] = {
      {R"(stream { name: "a" classname: "PtCountStream" }
          stream { name: "a" classname: "NoSuchClass" })",
       DUPLICATE_STREAM, "duplicate definition of stream 'a'", true},
      {R"(stream { name: "a" classname: "NoSuchClass" })", UNREGISTERED_CLASS,
       std::string("Attempt to instantiate unregistered class 'NoSuchClass") +
           kUnregisteredHint,
       true},
      {R"(stream { name: "a" classname: "PtNotAStream" })", CLASS_TYPE_MISMATCH,
       std::string("Type mismatch when instantiating registered class ") +
           typeid(OutputStream).name(),
       true},
      {R"(stream { classname: "PtCountStream" })", BAD_STREAM_NAME, "", true},
      {R"(stream { name: "a" classname: "PtAddStream"
                   params { [zovoru_decoder.FstSearchParams.id] {
                     sentence_end_symbol: "bad init" } } })",
       INVALID_PARAMETER, "bad init", true},
      {R"(stream { name: "a" classname: "PtAddStream" params_ref: "nope" })",
       RESOURCE_NOT_DEFINED, "Resource 'nope' not defined", true},
      {R"(stream { name: "sink" classname: "PtCollectStream" }
          connect { from: "x" to: "sink" })",
       STREAM_NOT_FOUND, "Stream 'x' not found.", true},
      {R"(stream { name: "a" classname: "PtCountStream" }
          connect { from: "a" to: "b" })",
       STREAM_NOT_FOUND, "Stream 'b' not found.", true},
      {R"(thread { stream: "a" })", STREAM_NOT_FOUND, "Stream 'a' not found.",
       true},
      {R"(stream { name: "a" classname: "PtCountStream" }
          stream { name: "q" classname: "DataQueueStream" }
          connect { from: "a" to: "q" })",
       STREAM_NOT_CONNECTABLE, "", true},
      {R"(tracer_ref: "")", RESOURCE_NOT_DEFINED, "Resource '' not defined",
       true},
      {R"(session_resource { name: "s" classname: "PtFailing" })",
       UNREGISTERED_CLASS,
       std::string("Attempt to instantiate unregistered class "
                   "'PtFailingSessionResourceBuilder") +
           kUnregisteredHint,
       false},
      {R"(session_resource { classname: "PtParams" })", INITIALIZATION_ERROR,
       "Missing name attribute in resource definition:classname: "
       "\"PtParams\"\n",
       false},
  };
  for (const Case& c : kCases) {
    // Each case gets a pipeline of its own, since a failed build may leave streams and a manager
    // in it.
    Pipeline pipeline;
    ::testing::internal::CaptureStderr();
    Res res = BuildFrom(&pipeline, c.def);
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(c.code, res.code()) << c.def;
    EXPECT_EQ(c.message, res.message()) << c.def;
    EXPECT_EQ(c.has_manager, pipeline.GetResourceManager() != nullptr) << c.def;
  }
}

TEST(PipelineBuilderTest, FailedStreamIsNotAdded) {
  Pipeline pipeline;
  EXPECT_EQ(RESOURCE_NOT_DEFINED, BuildFrom(&pipeline, R"(
    stream { name: "a" classname: "PtCountStream" }
    stream { name: "b" classname: "PtAddStream" params_ref: "nope" })")
                                      .code());
  // Streams are added one by one as they are created, so those before the failing one stay in the
  // pipeline.
  EXPECT_TRUE(pipeline.HasStream("a"));
  EXPECT_FALSE(pipeline.HasStream("b"));
}

TEST(PipelineBuilderTest, PositiveSessionResourceStatusEndsOnlyTheirLoading) {
  Pipeline pipeline;
  ::testing::internal::CaptureStderr();
  Res res = BuildFrom(&pipeline, R"(
    session_resource { name: "first" classname: "PtPositive"
                       params { [zovoru_decoder.FstSearchParams.id] {
                         max_arcs: 2 } } }
    session_resource { name: "second" classname: "PtParams" }
    stream { name: "a" classname: "PtCountStream" params_ref: "first" }
    stream { name: "b" classname: "PtAddStream" }
    connect { from: "a" to: "b" }
  )");
  std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(0, res.code()) << res;
  EXPECT_NE(std::string::npos,
            log.find("Failed to load session resource: name: \"first\" "
                     "classname: \"PtPositive\""))
      << log;
  // The session resources after it are not built; the streams are.
  ResourceManager* session = pipeline.GetResourceManager();
  ASSERT_NE(nullptr, session);
  const Params* found = nullptr;
  // "first" can be found because its builder added it before it reported the positive status.
  EXPECT_EQ(0, session->GetResource("first", &found).code());
  EXPECT_EQ(RESOURCE_NOT_DEFINED,
            session->GetResource("second", &found).code());
  EXPECT_TRUE(pipeline.HasStream("a"));
  ASSERT_TRUE(pipeline.HasStream("b"));
  Res end;
  // The count stage takes its limit of 2 from "first" and gives 1 and 2, to which the other stage
  // adds 1. The resource is therefore not only present but in use.
  EXPECT_EQ((std::vector<int>{2, 3}),
            ReadAll(Stream<InputStream>(pipeline, "b").get(), &end));
  EXPECT_EQ(END_OF_STREAM, end.code());

  // A stream that needs a session resource that was not built fails.
  Pipeline second;
  ::testing::internal::CaptureStderr();
  res = BuildFrom(&second, R"(
    session_resource { name: "first" classname: "PtPositive" }
    session_resource { name: "second" classname: "PtParams" }
    stream { name: "a" classname: "PtCountStream" params_ref: "second" }
  )");
  ::testing::internal::GetCapturedStderr();
  // Loading ended at "first", so the failure shows up only when the stream asks for "second".
  EXPECT_EQ(RESOURCE_NOT_DEFINED, res.code());
  EXPECT_FALSE(second.HasStream("a"));
}

TEST(PipelineBuilderTest, LoadResourcesStopsAtTheFirstFailure) {
  // The third class is not registered. If loading went on past "bad", the status would be
  // UNREGISTERED_CLASS and not the INITIALIZATION_ERROR expected below.
  const PipelineDef def = Parse<PipelineDef>(R"(
    resource { name: "ok" classname: "PtParams" }
    resource { name: "bad" classname: "PtFailing" }
    resource { name: "never" classname: "NoSuchClass" }
  )");
  // A manager is passed in so that the null check after the call shows that a failure clears it.
  std::unique_ptr<ResourceManager> mgr(new ResourceManager);
  ::testing::internal::CaptureStderr();
  Res res = PipelineBuilder::LoadResources(def, {}, &mgr);
  std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(INITIALIZATION_ERROR, res.code());
  EXPECT_EQ("no data", res.message());
  EXPECT_EQ(nullptr, mgr);
  EXPECT_NE(std::string::npos,
            log.find("Failed to load resource: name: \"bad\" classname: "
                     "\"PtFailing\", status=*** Error status "
                     "vrella::INITIALIZATION_ERROR: no data ***"))
      << log;

  // A definition of large parameters is named by its name and class, with
  // the size of what is left out of the record.
  const PipelineDef large = Parse<PipelineDef>(
      "resource { name: \"bad\" classname: \"PtFailing\" params { "
      "[zovoru_decoder.FstSearchParams.id] { sentence_end_symbol: \"" +
      std::string(4000, 'x') + "\" } } }");
  ::testing::internal::CaptureStderr();
  // 4000 characters of parameter put the definition above the 1024 bytes up to which a record
  // shows it whole.
  res = PipelineBuilder::LoadResources(large, {}, &mgr);
  log = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(INITIALIZATION_ERROR, res.code());
  // The size is taken from the parsed message, so the expected text follows any change to the
  // definition.
  const size_t bytes = large.resource(0).ByteSizeLong();
  EXPECT_NE(std::string::npos,
            log.find("Failed to load resource: name: \"bad\" classname: "
                     "\"PtFailing\" ... (" +
                     std::to_string(bytes) +
                     " bytes in all left out), status=*** Error status "
                     "vrella::INITIALIZATION_ERROR: no data ***"))
      << log;
  // No part of the long value may reach the log.
  EXPECT_EQ(std::string::npos, log.find("xxx"));

  // A resource sees only the resources defined before it.
  const PipelineDef ordered = Parse<PipelineDef>(R"(
    resource { name: "copy" classname: "PtCopy"
               params { [zovoru_decoder.FstSearchParams.id] {
                 sentence_end_symbol: "original" } } }
    resource { name: "original" classname: "PtParams" }
  )");
  ::testing::internal::CaptureStderr();
  res = PipelineBuilder::LoadResources(ordered, {}, &mgr);
  ::testing::internal::GetCapturedStderr();
  EXPECT_EQ("Resource 'original' not defined", res.message());
  PipelineDef reordered;
  *reordered.add_resource() = ordered.resource(1);
  *reordered.add_resource() = ordered.resource(0);
  // The same two resources load once the original stands before its copy.
  EXPECT_EQ(0, PipelineBuilder::LoadResources(reordered, {}, &mgr).code());
}

TEST(PipelineBuilderTest, Validate) {
  struct Case {
    const char* def;
    int32 code;
    std::string message;
  };
  // An output stream passes as well as an input stream, because only registration is checked.
  // "PtTracer" has a builder for shared resources alone, so it fails as a session resource. The
  // last case differs from a registered name only in its letter case, which counts.
  const Case kCases[] = {
      {R"(resource { name: "r" classname: "PtParams" }
          session_resource { name: "s" classname: "PtParams" }
          stream { name: "a" classname: "PtCountStream" }
          stream { name: "o" classname: "PtCollectStream" })",
       0, ""},
      {R"(resource { name: "r" classname: "PtNothing" })", UNREGISTERED_CLASS,
       std::string("Attempt to instantiate unregistered class "
                   "'PtNothingResourceBuilder") +
           kUnregisteredHint},
      {R"(session_resource { name: "s" classname: "PtTracer" })",
       UNREGISTERED_CLASS,
       std::string("Attempt to instantiate unregistered class "
                   "'PtTracerSessionResourceBuilder") +
           kUnregisteredHint},
      {R"(stream { name: "a" classname: "ptcountstream" })", UNREGISTERED_CLASS,
       std::string("Unregistered class 'ptcountstream") + kUnregisteredHint},
  };
  for (const Case& c : kCases) {
    Res res = PipelineBuilder::Validate(Parse<PipelineDef>(c.def));
    EXPECT_EQ(c.code, res.code()) << c.def;
    EXPECT_EQ(c.message, res.message()) << c.def;
  }
}

TEST(PipelineBuilderTest, LoopsOfConnectionsAreRefused) {
  // A stream reading its own output would never end, and the streams of a
  // loop would own each other.
  const struct {
    // Each text is appended to a definition that already connects a to the output o, so an edge
    // into an output is present in every loop case.
    const char* connects;
    const char* message;
  } kCases[] = {
      {R"(connect { from: "a" to: "a" })",
       "connecting 'a' to 'a' closes a loop of streams"},
      {R"(connect { from: "a" to: "b" } connect { from: "b" to: "c" }
          connect { from: "c" to: "a" })",
       "closes a loop of streams"},
  };
  for (const auto& c : kCases) {
    Pipeline pipeline;
    // The first piece has to be a std::string, as two plain character pointers cannot be joined
    // with +.
    const Res res = BuildFrom(&pipeline, std::string(R"(
      stream { name: "a" classname: "PtCountStream" }
      stream { name: "b" classname: "PtAddStream" }
      stream { name: "c" classname: "PtAddStream" }
      stream { name: "o" classname: "PtCollectStream" }
      connect { from: "a" to: "o" })") + c.connects);
    EXPECT_EQ(STREAM_NOT_CONNECTABLE, res.code()) << c.connects;
    // For the loop of three, the connection named depends on where the walk over an unordered map
    // begins, so that case gives only the part of the message that does not change.
    EXPECT_NE(std::string::npos, res.message().find(c.message))
        << res.message();
  }
  // Branches that meet again are no loop.
  Pipeline pipeline;
  // c is reached both from a directly and through b. On the second meeting the walk has already
  // finished with c, so this is not taken for a loop.
  EXPECT_EQ(0, BuildFrom(&pipeline, R"(
    stream { name: "a" classname: "PtCountStream" }
    stream { name: "b" classname: "PtAddStream" }
    stream { name: "c" classname: "PtAddStream" }
    connect { from: "a" to: "b" } connect { from: "a" to: "c" }
    connect { from: "b" to: "c" })")
                   .code());
}

// The way the engine controller runs a pipeline on its threads: a queue as
// "input", a sink on "controller_events".
TEST(PipelineBuilderTest, AsynchronousRun) {
  Pipeline pipeline;
  ASSERT_EQ(0, BuildFrom(&pipeline, R"(
    stream { name: "input" classname: "DataQueueStream" }
    stream { name: "controller_events" classname: "PtAddStream" }
    stream { name: "events" classname: "VectorOutputStream" }
    connect { from: "input" to: "controller_events" }
    connect { from: "controller_events" to: "events" }
  )")
                   .code());
  // No thread is named in the definition: connecting the output stream is what gives
  // controller_events its thread.
  ASSERT_EQ(0, pipeline.Start().code());
  auto input = Stream<DataQueueStream>(pipeline, "input");
  // The objects are added only after Start, so the pipeline's thread may already be waiting on the
  // empty queue.
  for (int i = 0; i < 5; ++i) input->Add(test_stages::MakeInt(i * 10));
  // Closing the queue lets the thread read to the end of the stream; without it, Wait would go on
  // waiting for more input.
  input->Close();
  ASSERT_EQ(0, pipeline.Wait().code());
  std::shared_ptr<OutputStream> events;
  ASSERT_EQ(0, pipeline.FindOutputStream("events", &events).code());
  std::vector<int> values;
  for (const auto& object :
       std::static_pointer_cast<VectorOutputStream>(events)->Snapshot()) {
    values.push_back(static_cast<const PtInt&>(*object).value);
  }
  // The adding stage adds 1 when its parameters give no amount, so 0, 10, 20, 30 and 40 arrive as
  // 1, 11, 21, 31 and 41, in the order they were queued.
  EXPECT_EQ((std::vector<int>{1, 11, 21, 31, 41}), values);
}

TEST(PipelineBuilderDeathTest, LoggerIsRequired) {
  Pipeline pipeline;
  // An empty definition passes the size check, so the null logger is the first thing Build stops
  // at. The statement runs in a child process, and the test itself lives on to compare the
  // message.
  EXPECT_DEATH(PipelineBuilder::Build(&pipeline, PipelineDef(), Params(),
                                      nullptr, nullptr),
               "Check failed: logger != NULL ");
}

}  // namespace
}  // namespace vrella
