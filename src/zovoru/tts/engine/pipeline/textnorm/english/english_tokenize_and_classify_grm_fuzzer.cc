// Arbitrary text through the US English voice's text front end as its
// pipeline definition builds it, up to its tokenize stage: the rewrite,
// then EnglishTokenizeAndClassifyGrm with the voice's own grammar archive
// and lexicon, and the sentence split after it, which reads the tokens the
// English readings made. The voice's files are loaded once, from the
// folder that TTS_FUZZ_VOICEDATA_DIR names (tools/build_voice_data.sh
// writes them; tools/fuzz.sh names build/voicedata/en_us), with the
// definition that TTS_FUZZ_PIPELINE names (the voice's en_us.pipeline); a
// run without them ends at once with one line. The definition's input
// stream is made a queue that the target fills; every stage runs as in the
// voice, within the budget of work of each piece of text that the stages
// open, and an input is cut at 2 KB (four pieces) so that each takes well
// under a second under the sanitizers.
#include <fcntl.h>
#include <google/protobuf/text_format.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>

#include "zovoru/portable/compat/base/load_memory_meter.h"
#include "zovoru/tts/engine/pipeline/core/utterance_marks.h"
#include "zovoru/tts/engine/utterance/utterance.pb.h"
#include "zovoru/tts/platforms/brisel_vesk/vesk_memory_file_resource.h"
#include "zovoru/vrella3/core/logger.h"
#include "zovoru/vrella3/core/registry.h"
#include "zovoru/vrella3/pipeline/message_object.h"
#include "zovoru/vrella3/pipeline/pipeline.h"
#include "zovoru/vrella3/pipeline/pipeline_builder.h"
#include "zovoru/vrella3/pipeline/stream.h"

namespace {

constexpr size_t kMostBytes = 2048;
// The stage after the tokenizer, which reads the tokens it made.
constexpr char kLastStage[] = "sentences";

struct Voice {
  vrella::PipelineDef def;
  std::unique_ptr<vrella::ResourceManager> shared;
};

// Ends the run with one line.
[[noreturn]] void Refuse(const std::string& why) {
  std::fprintf(stderr, "english_tokenize_and_classify_grm_fuzzer: %s\n",
               why.c_str());
  std::exit(1);
}

std::string Setting(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') {
    Refuse(std::string(name) +
           " is not set (tools/fuzz.sh sets it; the voice's files come from "
           "tools/build_voice_data.sh)");
  }
  return value;
}

// Each file that the definition `text` names (`path: "NAME"`) in `dir`,
// mapped and put in the host's in-memory file table, where the engine reads
// its voice's files, as the voice's programs put them.
void RegisterVoiceFiles(const std::string& text, const std::string& dir) {
  const std::string field = "path:";
  for (size_t at = text.find(field); at != std::string::npos;
       at = text.find(field, at)) {
    at += field.size();
    while (at < text.size() && text[at] == ' ') ++at;
    if (at >= text.size() || text[at] != '"') continue;
    const size_t end = text.find('"', at + 1);
    if (end == std::string::npos) break;
    const std::string path = dir + "/" + text.substr(at + 1, end - at - 1);
    at = end + 1;
    const int fd = open(path.c_str(), O_RDONLY);
    struct stat status;
    if (fd < 0 || fstat(fd, &status) != 0 || status.st_size <= 0) {
      Refuse("cannot read " + path + " (run tools/build_voice_data.sh)");
    }
    void* mapped = mmap(nullptr, static_cast<size_t>(status.st_size), PROT_READ,
                        MAP_PRIVATE, fd, 0);
    close(fd);
    if (mapped == MAP_FAILED ||
        !zovoru::tts::VeskMemoryFileResource::AddFile(
            path.c_str(), static_cast<const char*>(mapped),
            static_cast<int64>(status.st_size), zovoru::LoadAccount(),
            /*file_pages=*/true)) {
      Refuse("cannot map " + path);
    }
  }
}

// The definition's streams up to `last` (in their order), the input stream
// made a queue that the target fills, the connections between those and
// the resources this program has the builders of (the text front end's:
// not the synthesizer's).
void Keep(const std::string& last, vrella::PipelineDef* def) {
  vrella::PipelineDef kept;
  std::set<std::string> streams;
  for (const auto& stream : def->stream()) {
    auto* copy = kept.add_stream();
    *copy = stream;
    if (stream.name() == "input") copy->set_classname("DataQueueStream");
    streams.insert(stream.name());
    if (stream.name() == last) break;
  }
  if (streams.count("input") == 0 || streams.count(last) == 0) {
    Refuse("the pipeline definition has no stream \"input\" or \"" + last +
           "\"");
  }
  for (const auto& connection : def->connect()) {
    if (streams.count(connection.from()) > 0 &&
        streams.count(connection.to()) > 0) {
      *kept.add_connect() = connection;
    }
  }
  for (const auto& resource : def->resource()) {
    if (vrella::ObjectRegistry::Instance::get()->GetFactory(
            resource.classname() + "ResourceBuilder")) {
      *kept.add_resource() = resource;
    }
  }
  def->Swap(&kept);
}

const Voice& GetVoice() {
  static const Voice* const voice = [] {
    const std::string dir = Setting("TTS_FUZZ_VOICEDATA_DIR");
    const std::string path = Setting("TTS_FUZZ_PIPELINE");
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    auto* loaded = new Voice;
    if (!file || !google::protobuf::TextFormat::ParseFromString(text.str(),
                                                                &loaded->def)) {
      Refuse("cannot read the pipeline definition " + path);
    }
    Keep(kLastStage, &loaded->def);
    std::string kept;
    google::protobuf::TextFormat::PrintToString(loaded->def, &kept);
    RegisterVoiceFiles(kept, dir);
    const Res res = vrella::PipelineBuilder::LoadResources(loaded->def, {dir},
                                                           &loaded->shared);
    if (res.code() != 0) {
      Refuse("cannot load the voice's files from " + dir +
             " (run "
             "tools/build_voice_data.sh): " +
             res.message());
    }
    return loaded;
  }();
  return *voice;
}

// Reads every result of `stage` until it answers with a failure (the end of
// the stream among them).
void ReadAll(const vrella::Pipeline& pipeline, const char* stage) {
  std::shared_ptr<vrella::InputStream> output;
  if (pipeline.FindStream(stage, &output).code() != 0) {
    Refuse(std::string("the pipeline has no stream \"") + stage + "\"");
  }
  std::shared_ptr<const vrella::Object> object;
  for (int reads = 0; reads < 100000; ++reads) {
    if (output->Read(&object).code() != 0) break;
    object.reset();
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  GetVoice();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Voice& voice = GetVoice();
  const std::string text(reinterpret_cast<const char*>(data),
                         size < kMostBytes ? size : kMostBytes);
  vrella::Pipeline pipeline;
  if (vrella::PipelineBuilder::Build(&pipeline, voice.def, vrella::Params(),
                                     voice.shared.get(),
                                     std::make_shared<vrella::Logger>())
          .code() != 0) {
    Refuse("the voice's pipeline does not build");
  }
  std::shared_ptr<vrella::InputStream> input;
  pipeline.FindStream("input", &input);
  auto* queue = dynamic_cast<vrella::DataQueueStream*>(input.get());
  if (queue == nullptr) Refuse("the input stream is no queue");
  auto utterance = std::make_unique<zovoru::tts::Utterance>();
  utterance->mutable_sentence()->add_say()->set_text(text);
  queue->Add(zovoru::tts::UtteranceObjectWithMarks(
      std::move(utterance), zovoru::tts::UtteranceMarks()));
  queue->Close();
  ReadAll(pipeline, kLastStage);
  return 0;
}
