// Reads arbitrary bytes as counter-suffix rules (binary message, else text
// format) and, when the verbalizer accepts them, verbalizes a few pairs.
#include <google/protobuf/text_format.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "zovoru/tts/engine/textnorm/japanese/number_suffix/suffix_word_verbalizer.h"

namespace ja = zovoru::tts::japanese;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Caps the input at 64 KiB to bound the work of one run.
  if (size > 65536) return 0;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  ja::SuffixWordVerbalizerRules rules;
  if (!rules.ParseFromString(bytes) &&
      !google::protobuf::TextFormat::ParseFromString(bytes, &rules)) {
    return 0;
  }
  ja::SuffixWordVerbalizer verbalizer;
  // After a failed Init the verbalizer must not be queried.
  if (!verbalizer.Init(rules)) return 0;
  const char* const pairs[][4] = {{"3", "本", "さん", "ほん"},
                                  {"1", "回", "いち", "かい"},
                                  {"何", "杯", "なん", "\xFFはい"},
                                  {"", "", "", ""}};
  std::string number, suffix;
  for (const auto& pair : pairs) {
    // Field 14 names a changed form, so ホン in field 11 replaces each pair's reading, and the label
    // ホ混合 picks the list for the non-empty counters.
    verbalizer.Verbalize(
        pair[0], pair[1], pair[2], pair[3],
        "名詞,接尾,助数詞,*,*,*,*,ホ混合,*,*,*,ホン,*,*,連用形", &number,
        &suffix);
    // Without features the pair's own reading is used, so \xFFはい can reach the sound change, and
    // the fuzzed categories choose the list.
    verbalizer.Verbalize(pair[0], pair[1], pair[2], pair[3], "", &number,
                         &suffix);
  }
  return 0;
}
