// Arbitrary bytes as the files of both LSTM model resources: the first two
// bytes split the rest into the input statistics, the output statistics
// and the network model; the resources are then built as a voice's
// pipeline definition would build them.
#include <google/protobuf/text_format.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "zovoru/tts/engine/pipeline/neural_network/portable_lstm_model_resource.h"
#include "zovoru/tts/platforms/brisel_vesk/vesk_memory_file_resource.h"
#include "zovoru/vrella3/pipeline/pipeline_builder.h"

namespace {

// The two configurations come first because the network resources fetch them by name while they
// are built. Both networks name the same model and statistics files, so one input serves both
// predictors.
const char kResources[] = R"(
  resource { name: "afc" classname: "AcousticFrameConfig"
             params { [zovoru.tts.DataSourceParams.id] { path: "afc" } } }
  resource { name: "ec" classname: "EngineConfig"
             params { [zovoru.tts.DataSourceParams.id] { path: "ec" } } }
  resource { name: "dur" classname: "PortableLstmPredictDurationsResource"
             params { [zovoru.tts.LstmModelResourceParams.id] {
                        acoustic_frame_config_ref: "afc"
                        engine_config_ref: "ec" nn_config: "model"
                        input_mean_std_dev { path: "in" }
                        output_mean_std_dev { path: "out" } } } }
  resource { name: "acoustic" classname: "PortableLstmPredictZovoruParamsResource"
             params { [zovoru.tts.LstmModelResourceParams.id] {
                        acoustic_frame_config_ref: "afc"
                        engine_config_ref: "ec" nn_config: "model"
                        input_mean_std_dev { path: "in" }
                        output_mean_std_dev { path: "out" } } } })";

// Constant, so that the input bytes reach only the networks' own files. Each stream has one
// window, so the amplitude stream holds 2 / 1 = 2 static values.
const char kFrameConfig[] =
    "frame_shift: 0.005 amplitude_spec { dimensionality: 2 windows {} } "
    "log_f0_spec { dimensionality: 1 windows {} } voicing_spec { "
    "dimensionality: 1 windows {} }";
// The empty message still counts as present, which is what Build tests; without it each input
// would be turned away before its files are read.
const char kEngineConfig[] = "parametric_synthesis { }";

bool Add(const char* path, const std::string& bytes) {
  return zovoru::tts::VeskMemoryFileResource::AddFile(path, bytes.data(),
                                                      bytes.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The two split bytes must exist before they are skipped and read below.
  if (size < 2) return 0;
  const std::string rest(reinterpret_cast<const char*>(data) + 2, size - 2);
  // The + 1 lets a part reach the end of the data, so later parts may be empty. With 10 bytes left
  // and split bytes 14 and 21, a = 14 % 11 = 3 and b = 3 + 21 % 8 = 8: 3, 5 and 2 bytes.
  const size_t a = rest.empty() ? 0 : data[0] % (rest.size() + 1);
  const size_t b = rest.empty() ? 0 : a + data[1] % (rest.size() - a + 1);
  // The table keeps pointers to the bytes: they live until the end.
  const std::string in = rest.substr(0, a);
  const std::string out = rest.substr(a, b - a);
  const std::string model = rest.substr(b);
  // Named copies, because a literal passed straight to Add would become a temporary string that
  // dies with the call while the table still points at it.
  const std::string frame_config = kFrameConfig;
  const std::string engine_config = kEngineConfig;
  zovoru::tts::VeskMemoryFileResource::ClearForTesting();
  if (Add("fuzz/in", in) && Add("fuzz/out", out) && Add("fuzz/model", model) &&
      Add("fuzz/afc", frame_config) && Add("fuzz/ec", engine_config)) {
    vrella::PipelineDef def;
    if (google::protobuf::TextFormat::ParseFromString(kResources, &def)) {
      std::unique_ptr<vrella::ResourceManager> shared;
      // The result is dropped, since a refused file is an ordinary outcome here.
      vrella::PipelineBuilder::LoadResources(def, {"fuzz"}, &shared);
    }
  }
  // Comes after the inner block has destroyed the manager and before the strings go out of scope.
  zovoru::tts::VeskMemoryFileResource::ClearForTesting();
  return 0;
}
