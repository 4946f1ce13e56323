// Fuzz target: festlex-cmu dictionary text through the reader and the
// lexicon conversion, the source's slips mended as the conversion does; the
// same bytes through the reader of the package's extra words, taken as the
// conversion takes them.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "voicedata/lexicon/festlex_reader.h"
#include "voicedata/lexicon/lexicon_builder.h"
#include "voicedata/phonology/en_us_phonology.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static zovoru::tts::Phonology* phonology = [] {
    auto* p = new zovoru::tts::Phonology;
    p->Init(voicedata::MakeEnUsPhonologyDefinitions());
    return p;
  }();
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<voicedata::FestlexEntry> entries, extra;
  std::vector<std::string> problems;
  voicedata::ParseFestlexText(text, &entries, &problems);
  voicedata::ParseFestlexExtraWords(text, &extra, &problems);
  voicedata::LexiconBuilder builder(phonology);
  builder.AddEntries(entries);
  builder.AddExtraWords(extra);
  builder.MendSourceSlips();
  builder.AddInflectedVerbReadings();
  zovoru::tts::FlexibleLexicon lexicon;
  lexicon.InitFromProto(builder.MakeProto());
  return 0;
}
