// What the two word segmenters share: the walk over the say texts of an
// utterance, the two character classes that decide which segmented words
// stand between blanks, and the joining of the words.
#ifndef ZOVORU_TTS_ENGINE_TEXTNORM_SEGMENTERS_SEGMENTER_UTIL_H_
#define ZOVORU_TTS_ENGINE_TEXTNORM_SEGMENTERS_SEGMENTER_UTIL_H_

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "re2/re2.h"
#include "zovoru/tts/engine/utterance/utterance.pb.h"

namespace zovoru {
namespace tts {

// The number of UTF-8 characters of text: the bytes that are not
// continuation bytes (0x80 to 0xBF).
int Utf8CharacterCount(const std::string& text);

// The pieces of text between blanks, tabs, carriage returns and line feeds;
// empty pieces are dropped.
std::vector<std::string> SplitIntoChunks(const std::string& text);

class SegmenterPatterns {
 public:
  // Compiles both classes.
  SegmenterPatterns();

  bool ok() const;

  // Whether the word holds a character of the scripts written without
  // blanks (Thai, Lao, Khmer, Myanmar, Tibetan, Katakana, Hiragana, Han).
  bool HasScriptCharacter(const std::string& word) const;
  // Whether the word consists wholly of bracket, quotation, exclamation,
  // question or semicolon characters.
  bool IsPunctuation(const std::string& word) const;

  // Appends the words to *out (after a blank when it is not empty): script
  // words and punctuation runs between blanks, other consecutive words glued
  // together; white space at both ends is removed.
  void JoinWords(const std::vector<std::string>& words, std::string* out) const;

 private:
  std::unique_ptr<RE2> script_pattern_;
  std::unique_ptr<RE2> punctuation_pattern_;
};

// For every say element with a non-empty text: segments its chunks with
// `segment_chunk` into a text, makes runs of blanks single blanks, appends
// the result to the utterance's segmenter_output and replaces the text. A
// text that is not valid UTF-8 is left alone (ERROR record). False as soon
// as `segment_chunk` fails (`prepare` may rewrite each text first).
bool SegmentSayTexts(
    Utterance* utterance, const std::function<void(std::string*)>& prepare,
    const std::function<bool(const std::string&, std::string*)>& segment_chunk);

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_TEXTNORM_SEGMENTERS_SEGMENTER_UTIL_H_
