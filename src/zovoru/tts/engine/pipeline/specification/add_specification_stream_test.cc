/*
 * Runs the stage inside a pipeline built from a text definition, with the voice's files supplied
 * by the fixture. Each Run loads the resources afresh, queues one utterance, reads the "add" stage
 * once and hands back what came out. The tests then look at the targets through
 * SpecificationHelper, or at the captured log when the read is meant to fail.
 */
#include "zovoru/tts/engine/pipeline/specification/add_specification_stream.h"

#include <memory>
#include <string>
#include <vector>

#include "google/protobuf/text_format.h"
#include "gtest/gtest.h"
#include "zovoru/tts/engine/pipeline/resources/resources_testutil.h"
#include "zovoru/tts/engine/specification/linguistic_features_testutil.h"
#include "zovoru/tts/engine/utterance/specification_helper.h"
#include "zovoru/vrella3/core/logger.h"
#include "zovoru/vrella3/pipeline/message_object.h"
#include "zovoru/vrella3/pipeline/pipeline.h"
#include "zovoru/vrella3/pipeline/pipeline_builder.h"
#include "zovoru/vrella3/pipeline/stream.h"

namespace zovoru {
namespace tts {
namespace {

using testing_util::ParseText;
using testing_util::TestFiles;

// The type goes into the definition unquoted, since it is an enum name in the text format. The
// `hmm` flag has to switch two things together, the file and the feature set type, because the two
// files hold different messages.
std::string Definition(const std::string& type, bool hmm) {
  return R"(
  resource { name: "phonology" classname: "Phonology"
             params { [zovoru.tts.DataSourceParams.id] { path: "phonology" } } }
  resource { name: "spec" classname: "AddSpecificationResource"
             params { [zovoru.tts.AddSpecificationResourceParams.id] {
                        phonology_ref: "phonology"
                        universal_phonology_ref: "phonology"
                        data_source { path: ")" +
         std::string(hmm ? "hmm_features" : "features") + R"(" }
                        feature_set_type: )" +
         (hmm ? "HMM" : "REGULAR") + R"(
                        specification_type: )" +
         type + R"( } } }
  stream { name: "input" classname: "DataQueueStream" }
  stream { name: "add" classname: "AddSpecificationStream"
           params { [zovoru.tts.ResourceReferenceParams.id] {
                      add_specification_ref: "spec" } } }
  connect { from: "input" to: "add" })";
}

class AddSpecificationStreamTest : public ::testing::Test {
 protected:
  // The two feature files differ in unit type and message, so a test can tell from the number and
  // names of the targets which one was used. The paths start with "voice/" because Run loads the
  // resources with that directory.
  void SetUp() override {
    std::string phonology;
    google::protobuf::TextFormat::PrintToString(
        testing_util::TenPhonemeDefinitions(), &phonology);
    files_.Add("voice/phonology", phonology);
    files_.Add("voice/features",
               "nf { stream: 'phoneme' feature: 'index' } unit_type: DIPHONE");
    files_.Add("voice/hmm_features",
               "unit_type: PHONE context_size: 1 feature { type: INT "
               "regexp_tag: 'i' nf { stream: 'phoneme' feature: 'index' } }");
  }

  // The utterance after the stage, or nothing when the read fails.
  std::vector<Utterance> Run(const std::string& type, const Utterance& in,
                             bool hmm = false) {
    const vrella::PipelineDef def =
        ParseText<vrella::PipelineDef>(Definition(type, hmm));
    std::unique_ptr<vrella::ResourceManager> shared;
    EXPECT_EQ(
        vrella::PipelineBuilder::LoadResources(def, {"voice"}, &shared).code(),
        0);
    vrella::Pipeline pipeline;
    EXPECT_EQ(vrella::PipelineBuilder::Build(&pipeline, def, vrella::Params(),
                                             shared.get(),
                                             std::make_shared<vrella::Logger>())
                  .code(),
              0);
    std::shared_ptr<vrella::InputStream> input, output;
    EXPECT_EQ(pipeline.FindStream("input", &input).code(), 0);
    EXPECT_EQ(pipeline.FindStream("add", &output).code(), 0);
    auto* queue = dynamic_cast<vrella::DataQueueStream*>(input.get());
    // The utterance is copied into the queue, so the caller's `in` stays as it was and can be
    // compared with the result.
    queue->Add(std::make_shared<const vrella::MessageObject<Utterance>>(
        std::make_unique<Utterance>(in)));
    queue->Close();
    std::shared_ptr<const vrella::Object> object;
    std::vector<Utterance> out;
    // A failed read leaves `out` empty rather than failing the test here, which lets a test expect
    // the failure.
    if (output->Read(&object).code() == 0 && object != nullptr) {
      out.push_back(
          dynamic_cast<const vrella::MessageObject<Utterance>*>(object.get())
              ->proto());
    }
    return out;
  }

  TestFiles files_;
};

TEST_F(AddSpecificationStreamTest, AddsTargetsUnlessTheDomainSaysNo) {
  Utterance utt;
  testing_util::BuildUtterance("sil | k a1 | sil", &utt);
  struct Case {
    const char* type;
    int in_domain;  // -1: no statistical data
    Specification::Type kind;
    int targets;
  };
  // The utterance has four phones, sil k a sil, which give three diphones: sil-k, k-a and a-sil. A
  // count of 0 means that the stage skipped the utterance.
  const Case cases[] = {
      // Diphone units (the feature set's unit type).
      {"PARAMETRIC_SYNTHESIS", -1, Specification::PARAMETRIC_SYNTHESIS, 3},
      {"PARAMETRIC_SYNTHESIS", 0, Specification::PARAMETRIC_SYNTHESIS, 3},
      {"PARAMETRIC_SYNTHESIS", 1, Specification::PARAMETRIC_SYNTHESIS, 0},
      {"UNIT_SELECTION", 1, Specification::UNIT_SELECTION, 3},
      {"UNIT_SELECTION", 0, Specification::UNIT_SELECTION, 0},
  };
  for (const Case& c : cases) {
    Utterance in = utt;
    // For -1 the field is left unset, so the stage sees no domain flag and adds the targets.
    if (c.in_domain >= 0) {
      in.mutable_statistical_concatenative_data()->set_in_domain(c.in_domain);
    }
    const std::vector<Utterance> out = Run(c.type, in);
    ASSERT_EQ(out.size(), 1u) << c.type;
    const SpecificationHelper specs(out[0], c.kind);
    ASSERT_EQ(specs.num_specs(), c.targets) << c.type << " " << c.in_domain;
    if (c.targets > 0) {
      EXPECT_EQ(specs.Get(0).name(), "sil-k");
      // One integer feature per target, from the single `nf` entry of the regular feature file.
      EXPECT_EQ(specs.Get(1).feature_data().int_features_size(), 1);
    } else {
      // Comparing the serialized bytes shows that a skipped utterance passes with no change at
      // all, not just without targets.
      EXPECT_EQ(out[0].SerializeAsString(), in.SerializeAsString());
    }
  }
  // A second list of the same kind cannot be added: the read fails.
  Utterance twice = Run("PARAMETRIC_SYNTHESIS", utt)[0];
  // Capturing starts only after the first run has succeeded, so the message found below comes from
  // the second run.
  testing::internal::CaptureStderr();
  EXPECT_TRUE(Run("PARAMETRIC_SYNTHESIS", twice).empty());
  EXPECT_NE(testing::internal::GetCapturedStderr().find(
                "Failed to add specification!"),
            std::string::npos);
}

// Uses the HMM file, whose context size of 1 takes in one neighbour on each side of a phone.
TEST_F(AddSpecificationStreamTest, HmmFeatureSetsNameTheModels) {
  Utterance utt;
  testing_util::BuildUtterance("sil | k a1 | sil", &utt);
  const std::vector<Utterance> out = Run("PARAMETRIC_SYNTHESIS", utt, true);
  ASSERT_EQ(out.size(), 1u);
  const SpecificationHelper specs(out[0], Specification::PARAMETRIC_SYNTHESIS);
  // Phone units (the converted feature set has the default unit type).
  ASSERT_EQ(specs.num_specs(), 4);
  // Target 1 is the second phone, k, between sil and a, which gives "sil-k+a". The slots before
  // "^" and after "=" stay empty, and "/i:1:" is the file's one feature, with its tag i and the
  // value 1.
  EXPECT_EQ(specs.Get(1).name(), "k");
  EXPECT_EQ(specs.Get(1).model_name(), "^sil-k+a=/i:1:");
}

}  // namespace
}  // namespace tts
}  // namespace zovoru
