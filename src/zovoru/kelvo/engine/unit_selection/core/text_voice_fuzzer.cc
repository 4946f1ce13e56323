// Text voice files from arbitrary bytes (after the header line), read with
// and without a composite audio file that names two recordings; a voice
// that loads is written back and described.
#include <cstddef>
#include <cstdint>
#include <string>

#include "zovoru/kelvo/engine/common/core/fuzz_input.h"
#include "zovoru/kelvo/engine/unit_selection/core/specialized_unit_selection_voice-inl.h"
#include "zovoru/tts/engine/file/memory_file_resource_impl.h"

namespace {

// A composite audio file naming "f1" and "f2" (no samples).
const std::string& AudioBytes() {
  static const std::string* bytes = [] {
    std::string out("\0\0\0\1", 4);
    auto put = [&out](uint32_t v) {
      for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>(v >> (8 * i)));
    };
    put(0x0BA1DCE0);
    put(2);
    const uint32_t end = 12 + 2 * 44;
    for (const char* name : {"f1", "f2"}) {
      std::string field(name);
      field.resize(32, '\0');
      out += field;
      put(end);
      put(end);
      put(end);
    }
    return new std::string(out);
  }();
  return *bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zovoru::kelvo;  // NOLINT
  fuzz::QuietLogger();
  const fuzz::Input input(data, size);
  zovoru::tts::MemoryFileResourceImpl<zovoru::tts::SimpleFileResource>
      audio_file(AudioBytes().data(), static_cast<int64>(AudioBytes().size()));
  CompositeAudio audio;
  audio.Load(&audio_file);
  for (bool with_audio : {true, false}) {
    auto file = with_audio ? input.Memory() : input.Stream();
    FlexibleVoice voice;
    if (with_audio) voice.mutable_voice_data()->set_composite_audio(&audio);
    if (!voice.Load(file.get())) continue;
    for (int kind = 0; kind <= 6; ++kind) voice.Describe(kind, 0);
    DVoice binary;
    binary.CopyFrom(voice);
    DIVoice di;
    di.CopyFrom(voice);
  }
  return 0;
}
