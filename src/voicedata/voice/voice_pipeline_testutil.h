// The English voice's own pipeline definition (data/en_us_voice/en_us.pipeline)
// over the voice data that tools/build_voice_data.sh builds, for the tests
// that run its stages: its input made a queue (utterances are queued into
// the first stage), and every file it names put into a file table as
// "voice/NAME".
#ifndef VOICEDATA_VOICE_VOICE_PIPELINE_TESTUTIL_H_
#define VOICEDATA_VOICE_VOICE_PIPELINE_TESTUTIL_H_

#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "zovoru/tts/engine/pipeline/resources/resources_testutil.h"

namespace voicedata {
namespace voice_testing {

// The bytes of the file at `path` (empty when it cannot be read).
inline std::string ReadFile(const std::string& path) {
  std::ifstream stream(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(stream)),
                     std::istreambuf_iterator<char>());
}

// The names of the files that the pipeline definition `pipeline` names
// (path: "NAME"), in order.
inline std::vector<std::string> PipelineFileNames(const std::string& pipeline) {
  std::vector<std::string> names;
  for (size_t at = pipeline.find("path:"); at != std::string::npos;
       at = pipeline.find("path:", at + 1)) {
    const size_t open = pipeline.find('"', at);
    const size_t close = pipeline.find('"', open + 1);
    if (open == std::string::npos || close == std::string::npos) break;
    names.push_back(pipeline.substr(open + 1, close - open - 1));
  }
  return names;
}

// The voice's pipeline definition into *definition, with its input made a
// queue, and the files it names from `dir` into *table, but for those that
// `replaced` gives other bytes for (by name). False, with the name of the
// first file missing from `dir` in *missing, when the data is not there.
inline bool LoadQueuedVoicePipeline(
    const std::string& dir, zovoru::tts::testing_util::TestFiles* table,
    std::string* definition, std::string* missing,
    const std::map<std::string, std::string>& replaced = {}) {
  *definition = ReadFile(std::string(TTS_SOURCE_DIR) +
                         "/data/en_us_voice/en_us.pipeline");
  EXPECT_FALSE(definition->empty());
  const std::string input =
      R"(stream { name: "input" classname: "CopyStream" })";
  const size_t at = definition->find(input);
  EXPECT_NE(at, std::string::npos);
  if (at == std::string::npos) return false;
  definition->replace(
      at, input.size(),
      R"(stream { name: "input" classname: "DataQueueStream" })");
  for (const std::string& name : PipelineFileNames(*definition)) {
    if (!std::ifstream(dir + "/" + name)) {
      *missing = name;
      return false;
    }
    const auto other = replaced.find(name);
    table->Add("voice/" + name, other != replaced.end()
                                    ? other->second
                                    : ReadFile(dir + "/" + name));
  }
  return true;
}

// The files that the pipeline definition `pipeline` names (path: "NAME"),
// read from `dir`: by name into *voice (when not null) and as
// `prefix` + NAME into *table. False, with the name of the first file
// missing from `dir` in *missing, when the data is not there.
inline bool ReadVoiceFiles(const std::string& pipeline, const std::string& dir,
                           const std::string& prefix,
                           zovoru::tts::testing_util::TestFiles* table,
                           std::map<std::string, std::string>* voice,
                           std::string* missing) {
  for (const std::string& name : PipelineFileNames(pipeline)) {
    const std::string bytes = ReadFile(dir + "/" + name);
    if (bytes.empty()) {
      *missing = name;
      return false;
    }
    if (voice != nullptr) (*voice)[name] = bytes;
    table->Add(prefix + name, bytes);
  }
  return true;
}

}  // namespace voice_testing
}  // namespace voicedata

#endif  // VOICEDATA_VOICE_VOICE_PIPELINE_TESTUTIL_H_
