// Arbitrary bytes as the feature-set file of the add-specification
// resource: the first byte chooses a regular or an HMM feature set, the
// rest is the file; the resource is built as a pipeline definition would
// build it.
#include <google/protobuf/text_format.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "zovoru/tts/engine/pipeline/specification/add_specification_resource.h"
#include "zovoru/tts/platforms/brisel_vesk/vesk_memory_file_resource.h"
#include "zovoru/vrella3/pipeline/pipeline_builder.h"

namespace {

const char kPhonology[] = R"(
language: "xx" region: "YY"
phoneme_def { name: "a" vowel: true height: OPEN position: FRONT }
phoneme_def { name: "t" manner: STOP poa: ALVEOLAR }
stress_def { stress: 0 vowels: "a" }
stress_def { stress: 1 vowels: "a" }
primary_stress: PRIMARY)";

std::string Resources(bool hmm) {
  return std::string(R"(
  resource { name: "phonology" classname: "Phonology"
             params { [zovoru.tts.DataSourceParams.id] { path: "phonology" } } }
  resource { name: "spec" classname: "AddSpecificationResource"
             params { [zovoru.tts.AddSpecificationResourceParams.id] {
                        phonology_ref: "phonology"
                        data_source { path: "features" }
                        specification_type: PARAMETRIC_SYNTHESIS
                        feature_set_type: )") +
         (hmm ? "HMM" : "REGULAR") + " } } }";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  // The table keeps pointers to the bytes: they live until the end.
  const std::string features(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::string phonology = kPhonology;
  zovoru::tts::VeskMemoryFileResource::ClearForTesting();
  if (zovoru::tts::VeskMemoryFileResource::AddFile(
          "fuzz/features", features.data(), features.size()) &&
      zovoru::tts::VeskMemoryFileResource::AddFile(
          "fuzz/phonology", phonology.data(), phonology.size())) {
    vrella::PipelineDef def;
    if (google::protobuf::TextFormat::ParseFromString(Resources(data[0] & 1),
                                                      &def)) {
      std::unique_ptr<vrella::ResourceManager> shared;
      vrella::PipelineBuilder::LoadResources(def, {"fuzz"}, &shared);
    }
  }
  zovoru::tts::VeskMemoryFileResource::ClearForTesting();
  return 0;
}
