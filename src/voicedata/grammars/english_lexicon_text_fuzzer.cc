// Fuzz target: the voice's text lexicon as the grammar tool reads it, for
// the homograph definitions and for the spellings that the classifier reads
// accented words by (the spellings with accented letters, and those whose
// readings sound a final vowel or "n y").
#include <cstddef>
#include <cstdint>
#include <string>

#include "voicedata/grammars/english_context_words.h"
#include "voicedata/grammars/english_grammars.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  zovoru::tts::HomographDefinitions definitions;
  voicedata::grammars::AddLexiconHomographs(text, &definitions);
  voicedata::grammars::ReadLexiconSpellings(text);
  return 0;
}
