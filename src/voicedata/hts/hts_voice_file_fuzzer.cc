// Feeds arbitrary bytes to the HTS voice file reader and, when they read as a
// voice, rewrites every question of its trees.
#include <cstddef>
#include <cstdint>
#include <string>

#include "voicedata/hts/hts_question_map.h"
#include "voicedata/hts/hts_voice_file.h"

namespace {

void RewriteAll(const voicedata::hts::HtsTreeSet& trees) {
  static const auto* word_classes = new voicedata::hts::WordClasses{
      {"aux", {"is"}}, {"cc", {"and"}},  {"det", {"the"}}, {"in", {"of"}},
      {"md", {"can"}}, {"pps", {"his"}}, {"to", {"to"}},   {"wp", {"what"}}};
  for (const voicedata::hts::HtsQuestion& question : trees.questions) {
    voicedata::hts::RewrittenQuestion result;
    std::string error;
    voicedata::hts::RewriteQuestion(question, *word_classes, &result, &error);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  voicedata::hts::HtsVoiceData voice;
  std::string error;
  if (voicedata::hts::ParseHtsVoice(bytes, "fuzz", &voice, &error)) {
    RewriteAll(voice.duration_trees);
    for (const auto& stream : voice.streams) RewriteAll(stream.trees);
  }
  // The tree text alone, as the tree sections are read.
  voicedata::hts::HtsTreeSet trees;
  if (voicedata::hts::ParseHtsTrees(bytes, "fuzz", &trees, &error)) {
    RewriteAll(trees);
  }
  return 0;
}
