// Segments arbitrary say texts (which come from the synthesis request) with
// both segmenters over a small Chinese lexicon; the first byte chooses the
// direction and the space-to-comma settings.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "zovoru/tts/engine/phonology/lexicon/lexicon.h"
#include "zovoru/tts/engine/textnorm/segmenters/maximum_matching_segmenter.h"
#include "zovoru/tts/engine/textnorm/segmenters/word_unigram_segmenter.h"

namespace {

// Knows the spellings "中国" and "国人".
class TinyLexicon : public zovoru::tts::Lexicon {
 public:
  bool GetWord(const std::string&, zovoru::tts::LexicalWord*) const override {
    return false;
  }
  bool GetWordsFromSpelling(
      const std::string&,
      std::vector<zovoru::tts::LexicalWord>*) const override {
    return false;
  }
  bool HasWord(const std::string&) const override { return false; }
  bool HasSpelling(const std::string& spelling) const override {
    return spelling == "\xE4\xB8\xAD\xE5\x9B\xBD" ||
           spelling == "\xE5\x9B\xBD\xE4\xBA\xBA";
  }
  int32 NumWords() const override { return 2; }
  // Counts characters, not bytes: each spelling has two characters in six bytes. A value of 0 or
  // less would make both Init calls fail.
  int32 LongestSpellingLength() const override { return 2; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // Built once and never freed, so the unowned pointer in each segmenter stays valid for every
  // input.
  static const TinyLexicon* const lexicon = new TinyLexicon;
  zovoru::tts::SegmenterParams params;
  // The settings share the bits of one byte. 0x53, for instance, gives right-to-left matching, an
  // active space-to-comma step, a minimum phrase length of 5 and a maximum abbreviation length of
  // 3.
  params.set_maximum_matching_right_to_left(data[0] & 1);
  params.set_no_start_chars_regex("[\xE3\x80\x82]");
  params.set_no_end_chars_regex("[\xE3\x80\x8C]");
  zovoru::tts::SpaceToCommaParams* comma = params.mutable_space_to_comma();
  comma->set_is_active(data[0] & 2);
  comma->set_min_phrase_length(data[0] >> 4);
  comma->set_no_comma_after("[,]");
  comma->set_one_char_words("[a]");
  comma->set_max_abbreviation_length(data[0] & 7);
  comma->set_emit_for_pause(",");

  zovoru::tts::Utterance utterance;
  // A one-byte input gives an empty text, which the walk over the say texts skips.
  utterance.mutable_sentence()->add_say()->set_text(
      std::string(reinterpret_cast<const char*>(data + 1), size - 1));
  // Copied before the first Apply, which rewrites the texts in place, so that both segmenters
  // start from the same input.
  zovoru::tts::Utterance copy = utterance;
  zovoru::tts::MaximumMatchingSegmenter maximum_matching;
  if (maximum_matching.Init(params, lexicon))
    maximum_matching.Apply(&utterance);
  zovoru::tts::WordUnigramSegmenter word_unigram;
  if (word_unigram.Init(params, lexicon)) word_unigram.Apply(&copy);
  return 0;
}
