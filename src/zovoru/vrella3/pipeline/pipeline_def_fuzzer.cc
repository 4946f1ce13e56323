// Text-format pipeline definitions through the pipeline builder: parsed,
// validated, their shared resources loaded and a session pipeline built
// (not started: the registered streams wait for input).
#include <google/protobuf/io/tokenizer.h>
#include <google/protobuf/text_format.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "zovoru/vrella3/core/logger.h"
#include "zovoru/vrella3/pipeline/pipeline.h"
#include "zovoru/vrella3/pipeline/pipeline_builder.h"

namespace {

// Parse errors are the input's business, not records.
class Silent : public google::protobuf::io::ErrorCollector {
 public:
  void AddError(int, int, const std::string&) override {}
  void AddWarning(int, int, const std::string&) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  vrella::PipelineDef def;
  Silent silent;
  google::protobuf::TextFormat::Parser parser;
  parser.RecordErrorsTo(&silent);
  if (!parser.ParseFromString(text, &def)) return 0;
  vrella::PipelineBuilder::Validate(def);
  std::unique_ptr<vrella::ResourceManager> shared;
  if (vrella::PipelineBuilder::LoadResources(def, {"/nonexistent"}, &shared)
          .code() < 0) {
    return 0;
  }
  vrella::Pipeline pipeline;
  vrella::PipelineBuilder::Build(&pipeline, def, vrella::Params(), shared.get(),
                                 std::make_shared<vrella::Logger>());
  return 0;
}
