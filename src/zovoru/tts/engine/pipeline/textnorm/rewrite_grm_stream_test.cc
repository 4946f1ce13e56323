/*
 * Builds small pipelines around one rewrite stage and checks what it does to say texts, when it
 * records diagnostics, and how its set-up fails. The fixture writes the grammar archives and an
 * empty engine configuration as test files. Each test then joins the shared resource text to a
 * stage definition, builds the pipeline, and either runs utterances through it or compares the
 * error. The texts here are short, so each utterance comes out whole, as one result for one input.
 */
#include "zovoru/tts/engine/pipeline/textnorm/rewrite_grm_stream.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "zovoru/tts/engine/pipeline/core/tts_error_codes.h"
#include "zovoru/tts/engine/pipeline/textnorm/textnorm_stages_testutil.h"
#include "zovoru/tts/engine/textnorm/base/grm_archive_testutil.h"

namespace zovoru {
namespace tts {
namespace {

using grm_archive_testing::AnyOf;
using grm_archive_testing::Closure;
using grm_archive_testing::Cross;
using grm_archive_testing::GrammarArchive;
using grm_archive_testing::Union;
using stage_testing::StagePipeline;
using testing_util::TestFiles;

// The closing connect line names a stream "rewrite" that this text does not define, so a
// definition is complete only once RewriteStage's text is appended.
const char kResources[] = R"(
  resource { name: "grm" classname: "GrmManager"
             params { [zovoru.tts.GrmFarResourceParams.id] {
                        data_source { path: "rules.far" } } } }
  resource { name: "engine_config" classname: "EngineConfig"
             params { [zovoru.tts.DataSourceParams.id] { path: "ec" } } }
  stream { name: "input" classname: "DataQueueStream" }
  connect { from: "input" to: "rewrite" })";

// `refs` is pasted as it stands into the stage's reference parameters, in text format; an empty
// string leaves them all unset, which the first failure case relies on.
std::string RewriteStage(const std::string& refs) {
  return R"(stream { name: "rewrite" classname: "RewriteGrmStream"
                     params { [zovoru.tts.ResourceReferenceParams.id] { )" +
         refs + " } } }";
}

class RewriteGrmStreamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GrammarArchive with_rule;
    // Lower-case letters and blanks copied; "&" becomes " and "; anything
    // else rejects the text.
    with_rule.Add("REWRITE",
                  Closure(Union({AnyOf("abcdefghijklmnopqrstuvwxyz "),
                                 Cross("&", " and ")})));
    files_.Add("voice/rules.far", with_rule.Bytes());
    GrammarArchive without_rule;
    // A readable archive that lacks the rule "REWRITE", so that the failure comes from the
    // algorithm's set-up and not from loading the file.
    without_rule.Add("OTHER", AnyOf("a"));
    files_.Add("voice/other.far", without_rule.Bytes());
    files_.Add("voice/ec", "");  // no textnorm message: the defaults
  }

  TestFiles files_;
};

TEST_F(RewriteGrmStreamTest, RewritesEveryUtteranceInAPipeline) {
  StagePipeline pipeline;
  ASSERT_TRUE(pipeline
                  .Build(std::string(kResources) +
                         RewriteStage(R"(grm_far_ref: "grm")"))
                  .ok())
      << pipeline.log();
  // The rule turns "&a" into " and a" and "b&" into "b and ", but the blanks at the ends are
  // stripped, hence "and a" and "b and". The capitals in "Not Mine" make the rule reject that
  // text, which then stays as it was while its neighbours are still rewritten. An utterance
  // without say elements must come out too, still empty.
  const struct {
    std::vector<std::string> texts;
    std::vector<std::string> expected;
  } cases[] = {
      {{"salt&pepper"}, {"salt and pepper"}},
      {{"&a", "Not Mine", "b&"}, {"and a", "Not Mine", "b and"}},
      {{}, {}},
  };
  std::vector<Utterance> utterances;
  for (const auto& c : cases) {
    Utterance utterance;
    for (const std::string& text : c.texts) {
      utterance.mutable_sentence()->add_say()->set_text(text);
    }
    utterances.push_back(utterance);
  }
  const std::vector<Utterance> results = pipeline.Run(utterances, "rewrite");
  // This must hold before the loop, which uses the index of a result to find its case.
  ASSERT_EQ(results.size(), 3u);
  for (size_t i = 0; i < results.size(); ++i) {
    std::vector<std::string> texts;
    for (const Say& say : results[i].sentence().say()) {
      texts.push_back(say.text());
    }
    EXPECT_EQ(texts, cases[i].expected) << i;
    // No session parameters are given here, so diagnostics stay off even for texts that were
    // rewritten.
    EXPECT_FALSE(results[i].has_diagnostics());
  }
}

TEST_F(RewriteGrmStreamTest, DiagnosticsFollowTheSessionSwitch) {
  StagePipeline pipeline;
  ASSERT_TRUE(pipeline
                  .Build(std::string(kResources) +
                             RewriteStage(R"(grm_far_ref: "grm")"),
                         R"([zovoru.tts.SessionParams.id] {
                              generate_diagnostics: true })")
                  .ok())
      << pipeline.log();
  Utterance utterance;
  utterance.mutable_sentence()->add_say()->set_text("x&y");
  const std::vector<Utterance> results = pipeline.Run({utterance}, "rewrite");
  ASSERT_EQ(results.size(), 1u);
  const TextnormDiagnostics& diagnostics = results[0].diagnostics().textnorm();
  // One say text rewritten by one rule leaves a single entry, whose first operation holds the
  // rule's output.
  ASSERT_EQ(diagnostics.stream_diagnostics_size(), 1);
  EXPECT_EQ(diagnostics.stream_diagnostics(0).component(), "rewrite_grm");
  EXPECT_EQ(diagnostics.stream_diagnostics(0)
                .operation(0)
                .grm_application_diagnostic()
                .result(),
            "x and y");
}

TEST_F(RewriteGrmStreamTest, InitFailures) {
  // In order: no grammar reference, so the empty name is looked up; a good grammar but an engine
  // configuration name that only a file has, not a resource; a resource that exists but is no
  // grammar; and an archive without the rule. The first three fail in the lookups, the last in the
  // algorithm's set-up.
  const struct {
    std::string definition;
    int code;
    std::string message;
  } cases[] = {
      {std::string(kResources) + RewriteStage(""), vrella::RESOURCE_NOT_DEFINED,
       "Resource '' not defined"},
      {std::string(kResources) +
           RewriteStage(R"(grm_far_ref: "grm" engine_config_ref: "ec")"),
       vrella::RESOURCE_NOT_DEFINED, "Resource 'ec' not defined"},
      {std::string(kResources) +
           RewriteStage(R"(grm_far_ref: "engine_config")"),
       vrella::RESOURCE_TYPE_MISMATCH, ""},
      {std::string(kResources) + R"(
         resource { name: "other" classname: "GrmManager"
                    params { [zovoru.tts.GrmFarResourceParams.id] {
                               data_source { path: "other.far" } } } })" +
           RewriteStage(R"(grm_far_ref: "other")"),
       TTS_INITIALIZATION_ERROR, "Failed to initialize rewrite!"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.definition);
    StagePipeline pipeline;
    const Res res = pipeline.Build(c.definition);
    EXPECT_EQ(res.code(), c.code);
    // An empty message in the table means that only the code is compared.
    if (!c.message.empty()) {
      EXPECT_EQ(res.message(), c.message);
    }
  }
}

}  // namespace
}  // namespace tts
}  // namespace zovoru
