/*
 * Exercises the stage template and the builder helpers with a small algorithm that leaves a
 * visible trace in each utterance. A test definition chains a grammar archive, an algorithm built
 * on that grammar and a stage that borrows the algorithm by name. Failures can therefore arise
 * while the resources load or when the stage looks up its reference, and the tests expect both to
 * come out of the pipeline's Build.
 */
#include "zovoru/tts/engine/pipeline/textnorm/textnorm_stage.h"

#include <memory>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "zovoru/tts/engine/nlp/grm/grm_manager.h"
#include "zovoru/tts/engine/pipeline/resources/compound_resource.h"
#include "zovoru/tts/engine/pipeline/textnorm/textnorm_stages_testutil.h"
#include "zovoru/tts/engine/textnorm/base/grm_archive_testutil.h"
#include "zovoru/vrella3/core/registry.h"

namespace zovoru {
namespace tts {
namespace {

using grm_archive_testing::Copy;
using grm_archive_testing::GrammarArchive;
using stage_testing::StagePipeline;
using testing_util::TestFiles;

// Marks utterances with the diagnostics switch it was given; fails on id 7.
class MarkAlgorithm {
 public:
  bool Apply(Utterance* utterance, bool diagnostics) const {
    utterance->set_filename(diagnostics ? "on" : "off");
    // The mark is written before the verdict, so a refused utterance has been changed too; the
    // false return is what the stage reports as a failed read.
    return utterance->id() != 7;
  }
  // Borrowed from the resource manager and kept so that a test can compare the pointer.
  const GrmManager* grammar = nullptr;
};

// Needs a grammar with the rule "MARK".
class MarkAlgorithmResourceBuilder
    : public CompoundResource<MarkAlgorithmResourceBuilder,
                              ResourceReferenceParams, MarkAlgorithm> {
 public:
  Res Build(const vrella::Params&, const ResourceReferenceParams& refs,
            vrella::ResourceManager* mgr, const std::string&,
            MarkAlgorithm** out) override {
    const GrmManager* grammar = nullptr;
    Res res = mgr->GetResource(refs.grm_far_ref(), &grammar);
    // Returned as it came, before the null grammar could be dereferenced below.
    if (res.code() < 0) return res;
    std::unique_ptr<MarkAlgorithm> algorithm(new MarkAlgorithm);
    algorithm->grammar = grammar;
    // The rule is looked up through the local pointer: the arguments may be evaluated in any
    // order, so the unique_ptr may already be empty by then.
    return FinishAlgorithm(std::move(algorithm),
                           grammar->GetFst("MARK") != nullptr,
                           "Failed to initialize algorithm!", out);
  }
};
REGISTER_CLASS(MarkAlgorithmResourceBuilder);

class MarkStream : public AlgorithmStream<MarkAlgorithm> {
 public:
  MarkStream()
      : AlgorithmStream(&ResourceReferenceParams::verbalize_grm_algo_ref) {}
};
REGISTER_CLASS(MarkStream);

// The archive path is relative to the "voice" prefix, so "good.far" finds "voice/good.far".
// stage_ref is the name the stage looks up: "mark" gives it the algorithm, while "grm" names a
// resource of another type.
std::string Definition(const std::string& archive,
                       const std::string& stage_ref) {
  return R"(
    resource { name: "grm" classname: "GrmManager"
               params { [zovoru.tts.GrmFarResourceParams.id] {
                          data_source { path: ")" +
         archive + R"(" } } } }
    resource { name: "mark" classname: "MarkAlgorithm"
               params { [zovoru.tts.ResourceReferenceParams.id] {
                          grm_far_ref: "grm" } } }
    stream { name: "input" classname: "DataQueueStream" }
    stream { name: "stage" classname: "MarkStream"
             params { [zovoru.tts.ResourceReferenceParams.id] {
                        verbalize_grm_algo_ref: ")" +
         stage_ref + R"(" } } }
    connect { from: "input" to: "stage" })";
}

class TextnormStageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GrammarArchive good, bad;
    good.Add("MARK", Copy("m"));
    // A loadable archive without "MARK", so that the failure comes from the algorithm's
    // initialisation and not from reading the file.
    bad.Add("OTHER", Copy("o"));
    files_.Add("voice/good.far", good.Bytes());
    files_.Add("voice/bad.far", bad.Bytes());
  }
  TestFiles files_;
};

TEST_F(TextnormStageTest, StagesShareTheBuiltAlgorithm) {
  StagePipeline pipeline;
  ASSERT_TRUE(pipeline
                  .Build(Definition("good.far", "mark"),
                         R"([zovoru.tts.SessionParams.id] {
                              generate_diagnostics: true })")
                  .ok())
      << pipeline.log();
  std::vector<Utterance> utterances(3);
  // The middle of three utterances fails, which shows that the stage goes on to serve the one
  // after it.
  utterances[1].set_id(7);
  std::vector<int> statuses;
  const std::vector<Utterance> results =
      pipeline.Run(utterances, "stage", &statuses);
  EXPECT_EQ(statuses, std::vector<int>({0, TTS_RUNTIME_ERROR, 0}));
  // Three reads give three statuses, but the failed one adds no result.
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(results[0].filename(), "on");
  const MarkAlgorithm* algorithm = nullptr;
  ASSERT_TRUE(pipeline.shared()->GetResource("mark", &algorithm).ok());
  const GrmManager* grammar = nullptr;
  ASSERT_TRUE(pipeline.shared()->GetResource("grm", &grammar).ok());
  // Equal pointers show that the algorithm holds the manager's own grammar, not a second copy.
  EXPECT_EQ(algorithm->grammar, grammar);
}

TEST_F(TextnormStageTest, Failures) {
  const struct {
    std::string definition;
    int code;
    std::string message;
  } cases[] = {
      {Definition("bad.far", "mark"), TTS_RUNTIME_ERROR,
       "Failed to initialize algorithm!"},
      {Definition("good.far", ""), vrella::RESOURCE_NOT_DEFINED,
       "Resource '' not defined"},
      {Definition("good.far", "grm"), vrella::RESOURCE_TYPE_MISMATCH, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.definition);
    // A fresh pipeline for each case keeps resources loaded for one definition out of the next.
    StagePipeline pipeline;
    const Res res = pipeline.Build(c.definition);
    EXPECT_EQ(res.code(), c.code);
    // A case without a message has only its code compared.
    if (!c.message.empty()) {
      EXPECT_EQ(res.message(), c.message);
    }
  }
  EXPECT_EQ(CheckNestedReferences(false).code(), TTS_RUNTIME_ERROR);
  EXPECT_EQ(CheckNestedReferences(false).message(),
            "Resource references not found!");
  EXPECT_TRUE(CheckNestedReferences(true).ok());
}

}  // namespace
}  // namespace tts
}  // namespace zovoru
