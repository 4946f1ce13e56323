// Helpers of the resource and stage tests: data files in the host's file
// table, resource definitions in the text format and pipelines built from
// a definition over those files.
#ifndef ZOVORU_TTS_ENGINE_PIPELINE_RESOURCES_RESOURCES_TESTUTIL_H_
#define ZOVORU_TTS_ENGINE_PIPELINE_RESOURCES_RESOURCES_TESTUTIL_H_

#include <google/protobuf/text_format.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "zovoru/tts/platforms/brisel_vesk/vesk_memory_file_resource.h"
#include "zovoru/vrella3/api/resource_builder.h"
#include "zovoru/vrella3/api/resource_manager.h"
#include "zovoru/vrella3/core/logger.h"
#include "zovoru/vrella3/core/params.pb.h"
#include "zovoru/vrella3/core/res.h"
#include "zovoru/vrella3/pipeline/pipeline.h"
#include "zovoru/vrella3/pipeline/pipeline_builder.h"
#include "zovoru/vrella3/resource/resource.pb.h"

namespace zovoru {
namespace tts {
namespace testing_util {

// Parses a message in the text format; a parse error fails the test.
template <typename M>
M ParseText(const std::string& text) {
  M message;
  EXPECT_TRUE(google::protobuf::TextFormat::ParseFromString(text, &message))
      << text;
  return message;
}

// The host's file table for one test: emptied when made and when gone,
// holding the bytes of every file added meanwhile.
class TestFiles {
 public:
  TestFiles() { VeskMemoryFileResource::ClearForTesting(); }
  ~TestFiles() { VeskMemoryFileResource::ClearForTesting(); }

  void Add(const std::string& path, const std::string& contents) {
    contents_.push_back(contents);
    ASSERT_TRUE(VeskMemoryFileResource::AddFile(
        path.c_str(), contents_.back().data(), contents_.back().size()));
  }

 private:
  std::deque<std::string> contents_;
};

// Builds the resource (name, classname, params in the text format) into
// `mgr` through its registered builder, as a pipeline definition would.
inline Res LoadDef(const std::string& name, const std::string& classname,
                   const std::string& params_text, vrella::ResourceManager* mgr,
                   const std::vector<std::string>& prefixes = {"voice"}) {
  vrella::ResourceDef def;
  def.set_name(name);
  def.set_classname(classname);
  *def.mutable_params() = ParseText<vrella::Params>(params_text);
  return vrella::LoadResource(def, prefixes, mgr);
}

// Loads the resources of `definition` (the pipeline definition in the text
// format) into `*shared` and builds `pipeline`, the session parameters (in
// the text format of vrella::Params) merged over every stream's own. The
// first failure is returned.
inline Res BuildPipeline(const std::string& definition,
                         const std::string& session,
                         std::unique_ptr<vrella::ResourceManager>* shared,
                         vrella::Pipeline* pipeline) {
  const vrella::PipelineDef def = ParseText<vrella::PipelineDef>(definition);
  Res res = vrella::PipelineBuilder::LoadResources(def, {"voice"}, shared);
  if (res.code() != 0) return res;
  return vrella::PipelineBuilder::Build(
      pipeline, def, ParseText<vrella::Params>(session), shared->get(),
      std::make_shared<vrella::Logger>());
}

}  // namespace testing_util
}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_PIPELINE_RESOURCES_RESOURCES_TESTUTIL_H_
