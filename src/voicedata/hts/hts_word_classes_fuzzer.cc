// Feeds arbitrary bytes to the word-class file parser.
#include <cstddef>
#include <cstdint>
#include <string>

#include "voicedata/hts/hts_word_classes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  voicedata::hts::WordClasses classes;
  std::string error;
  voicedata::hts::ParseWordClasses(bytes, "fuzz", &classes, &error);
  return 0;
}
