// Running text-normalization stages in a pipeline that a test defines: the
// definition's resources are loaded from the host's file table under the
// prefix "voice", utterances are queued into the stream "input" and read
// from the stage under test.
#ifndef ZOVORU_TTS_ENGINE_PIPELINE_TEXTNORM_TEXTNORM_STAGES_TESTUTIL_H_
#define ZOVORU_TTS_ENGINE_PIPELINE_TEXTNORM_TEXTNORM_STAGES_TESTUTIL_H_

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "zovoru/tts/engine/pipeline/core/utterance_marks.h"
#include "zovoru/tts/engine/pipeline/resources/resources_testutil.h"
#include "zovoru/tts/engine/utterance/utterance.pb.h"
#include "zovoru/vrella3/core/logger.h"
#include "zovoru/vrella3/pipeline/message_object.h"
#include "zovoru/vrella3/pipeline/pipeline.h"
#include "zovoru/vrella3/pipeline/pipeline_builder.h"
#include "zovoru/vrella3/pipeline/stream.h"

namespace zovoru {
namespace tts {
namespace stage_testing {

class StagePipeline {
 public:
  // Loads the definition's resources and builds the pipeline, the session
  // parameters (in the text format of vrella::Params) merged over every
  // stream's own. The first failure is returned.
  Res Build(const std::string& definition,
            const std::string& session_params = "") {
    def_ = testing_util::ParseText<vrella::PipelineDef>(definition);
    ::testing::internal::CaptureStderr();
    Res res = vrella::PipelineBuilder::LoadResources(def_, {"voice"}, &shared_);
    if (res.code() == 0) {
      res = vrella::PipelineBuilder::Build(
          &pipeline_, def_,
          testing_util::ParseText<vrella::Params>(session_params),
          shared_.get(), std::make_shared<vrella::Logger>());
    }
    log_ = ::testing::internal::GetCapturedStderr();
    return res;
  }

  // An utterance with the marks that travel beside it.
  struct Marked {
    Utterance utterance;
    UtteranceMarks marks;
  };

  // Queues the utterances (with their marks) into "input", closes it and
  // reads every result of `stage`, with the marks beside it; *statuses
  // receives the status of each read. With `to_end`, reads until the stage
  // answers with a failure (the end of the stream included), for stages that
  // hand out more utterances than they take in; otherwise reads once per
  // utterance.
  std::vector<Marked> RunMarked(const std::vector<Marked>& utterances,
                                const std::string& stage,
                                std::vector<int>* statuses = nullptr,
                                bool to_end = false) {
    std::shared_ptr<vrella::InputStream> input, output;
    EXPECT_EQ(pipeline_.FindStream("input", &input).code(), 0);
    EXPECT_EQ(pipeline_.FindStream(stage, &output).code(), 0);
    auto* queue = dynamic_cast<vrella::DataQueueStream*>(input.get());
    EXPECT_NE(queue, nullptr);
    for (const Marked& entry : utterances) {
      queue->Add(UtteranceObjectWithMarks(
          std::make_unique<Utterance>(entry.utterance), entry.marks));
    }
    queue->Close();
    std::vector<Marked> results;
    for (size_t i = 0; to_end || i < utterances.size(); ++i) {
      std::shared_ptr<const vrella::Object> object;
      const Res res = output->Read(&object);
      if (statuses != nullptr) statuses->push_back(res.code());
      if (res.code() != 0) {
        if (to_end) break;
        continue;
      }
      auto* typed =
          dynamic_cast<const vrella::MessageObject<Utterance>*>(object.get());
      EXPECT_NE(typed, nullptr);
      if (typed != nullptr) {
        results.push_back({typed->proto(), MarksOf(object.get())});
      }
    }
    return results;
  }

  // RunMarked of utterances without marks, giving the utterances alone.
  std::vector<Utterance> Run(const std::vector<Utterance>& utterances,
                             const std::string& stage,
                             std::vector<int>* statuses = nullptr,
                             bool to_end = false) {
    std::vector<Marked> marked;
    for (const Utterance& utterance : utterances) {
      marked.push_back({utterance, UtteranceMarks()});
    }
    std::vector<Utterance> results;
    for (Marked& entry : RunMarked(marked, stage, statuses, to_end)) {
      results.push_back(std::move(entry.utterance));
    }
    return results;
  }

  // Run over one utterance per text, each text the single say element of
  // its sentence.
  std::vector<Utterance> RunTexts(const std::vector<std::string>& texts,
                                  const std::string& stage,
                                  std::vector<int>* statuses = nullptr,
                                  bool to_end = false) {
    std::vector<Utterance> utterances;
    for (const std::string& text : texts) {
      Utterance utterance;
      utterance.mutable_sentence()->add_say()->set_text(text);
      utterances.push_back(utterance);
    }
    return Run(utterances, stage, statuses, to_end);
  }

  const std::string& log() const { return log_; }
  vrella::ResourceManager* shared() { return shared_.get(); }

 private:
  vrella::PipelineDef def_;
  std::unique_ptr<vrella::ResourceManager> shared_;
  vrella::Pipeline pipeline_;
  std::string log_;
};

}  // namespace stage_testing
}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_PIPELINE_TEXTNORM_TEXTNORM_STAGES_TESTUTIL_H_
