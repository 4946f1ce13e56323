/*
 * Carries a segmenter's result from the raw say texts back into the utterance. SegmentSayTexts
 * checks each text, lets the caller prepare it, cuts it up with SplitIntoChunks and hands the
 * chunks in order to a callback that appends to one output string per text. A callback can build
 * that string with JoinWords, which sets blanks by the two character classes and may leave double
 * ones; the last pass of the walk reduces them.
 */
#include "zovoru/tts/engine/textnorm/segmenters/segmenter_util.h"

#include "base/logging.h"
#include "i18n/utf8/utf8.h"
#include "strings/stringprintf.h"
#include "strings/strip.h"

namespace zovoru {
namespace tts {
namespace {

// The scripts written without blanks between words. The class lists the
// scripts only; a "|" is no script character.
const char kScriptPattern[] =
    "[\\p{Thai}\\p{Lao}\\p{Khmer}\\p{Myanmar}\\p{Tibetan}\\p{Katakana}"
    "\\p{Hiragana}\\p{Han}]";

// The punctuation characters, as inclusive code-point ranges.
const struct {
  int first, last;
} kPunctuation[] = {
    {0x21, 0x22},     {0x28, 0x29},     {0x3B, 0x3B},     {0x5B, 0x5B},
    {0x5D, 0x5D},     {0x7B, 0x7B},     {0x7D, 0x7D},     {0xA1, 0xA1},
    {0xAB, 0xAB},     {0xBB, 0xBB},     {0xBF, 0xBF},     {0x2D1, 0x2D1},
    {0x37E, 0x37E},   {0x2018, 0x201F}, {0x2039, 0x203A}, {0x203C, 0x203C},
    {0x2045, 0x2049}, {0x204F, 0x204F}, {0x205D, 0x205D}, {0x207D, 0x207E},
    {0x208D, 0x208E}, {0x2329, 0x232A}, {0x239B, 0x23AD}, {0x23B0, 0x23B1},
    {0x23B4, 0x23B6}, {0x23DC, 0x23E1}, {0x2757, 0x2757}, {0x275B, 0x275E},
    {0x2762, 0x2763}, {0x2768, 0x2775}, {0x27E6, 0x27EF}, {0x2982, 0x2998},
    {0x29FC, 0x29FD}, {0x2A74, 0x2A74}, {0x2A7B, 0x2A7C}, {0x2AF6, 0x2AF6},
    {0x2E02, 0x2E05}, {0x2E09, 0x2E0A}, {0x2E0C, 0x2E0D}, {0x2E1C, 0x2E1D},
    {0x2E22, 0x2E29}, {0x2E2E, 0x2E2E}, {0x3002, 0x3002}, {0x3008, 0x3011},
    {0x3014, 0x301B}, {0x301D, 0x301F}, {0x3244, 0x3244}, {0xA71D, 0xA71F},
    {0xA789, 0xA789}, {0xFD3E, 0xFD3F}, {0xFE12, 0xFE17}, {0xFE35, 0xFE44},
    {0xFE47, 0xFE48}, {0xFE52, 0xFE52}, {0xFE54, 0xFE57}, {0xFE59, 0xFE5E},
    {0xFF01, 0xFF02}, {0xFF08, 0xFF09}, {0xFF0C, 0xFF0C}, {0xFF1B, 0xFF1B},
    {0xFF1F, 0xFF1F}, {0xFF3B, 0xFF3B}, {0xFF3D, 0xFF3D}, {0xFF5B, 0xFF5B},
    {0xFF5D, 0xFF5D}, {0xFF5F, 0xFF63},
};

// Builds one anchored class out of hex escapes, such as "^[\x{21}-\x{22}\x{3B}]+$" for two
// entries. Written literally, the entry 0x5D would close the class early.
std::string PunctuationPattern() {
  std::string pattern = "^[";
  for (const auto& range : kPunctuation) {
    pattern += StringPrintf("\\x{%X}", range.first);
    if (range.last != range.first) {
      pattern += StringPrintf("-\\x{%X}", range.last);
    }
  }
  return pattern + "]+$";
}

}  // namespace

int Utf8CharacterCount(const std::string& text) {
  int count = 0;
  // The unsigned type matters: in a signed char the byte 0xB8 would be negative, pass the test
  // below 0x80 and be counted. The bytes E4 B8 AD count as one character.
  for (unsigned char c : text) {
    if (c < 0x80 || c > 0xBF) ++count;
  }
  return count;
}

std::vector<std::string> SplitIntoChunks(const std::string& text) {
  std::vector<std::string> chunks;
  std::string chunk;
  // Going byte by byte cannot cut a character, as every byte of a multi-byte UTF-8 character is
  // 0x80 or above.
  for (char c : text) {
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      if (!chunk.empty()) chunks.push_back(chunk);
      chunk.clear();
    } else {
      chunk += c;
    }
  }
  if (!chunk.empty()) chunks.push_back(chunk);
  return chunks;
}

SegmenterPatterns::SegmenterPatterns()
    : script_pattern_(std::make_unique<RE2>(kScriptPattern)),
      punctuation_pattern_(std::make_unique<RE2>(PunctuationPattern())) {}

bool SegmenterPatterns::ok() const {
  return script_pattern_->ok() && punctuation_pattern_->ok();
}

bool SegmenterPatterns::HasScriptCharacter(const std::string& word) const {
  return RE2::PartialMatch(word, *script_pattern_);
}

bool SegmenterPatterns::IsPunctuation(const std::string& word) const {
  return RE2::FullMatch(word, *punctuation_pattern_);
}

void SegmenterPatterns::JoinWords(const std::vector<std::string>& words,
                                  std::string* out) const {
  if (!out->empty()) out->append(" ");
  bool after_mark = false;
  for (const std::string& word : words) {
    // A script word or punctuation run brings its own leading blank, and the first other word
    // after it gets one too: "a", "!", "b" becomes "a ! b", while "a", "b" becomes "ab".
    if (HasScriptCharacter(word) || IsPunctuation(word)) {
      out->append(" ");
      out->append(word);
      after_mark = true;
    } else {
      if (after_mark) {
        out->append(" ");
        after_mark = false;
      }
      out->append(word);
    }
  }
  // When *out was empty, a script word or punctuation run in first place has left a blank at the
  // front.
  StripWhiteSpace(out);
}

bool SegmentSayTexts(Utterance* utterance,
                     const std::function<void(std::string*)>& prepare,
                     const std::function<bool(const std::string&,
                                              std::string*)>& segment_chunk) {
  // This creates the sentence if there is none, so the utterance has one afterwards even with
  // nothing to segment.
  Sentence* sentence = utterance->mutable_sentence();
  for (Say& say : *sentence->mutable_say()) {
    if (!say.has_text() || say.text().empty()) continue;
    if (!IsStructurallyValid(say.text())) {
      LOG(ERROR) << "Input '" << say.text() << "' is not valid utf8.";
      continue;
    }
    std::string text = say.text();
    if (prepare) prepare(&text);
    std::string out;
    for (const std::string& chunk : SplitIntoChunks(text)) {
      if (!segment_chunk(chunk, &out)) {
        LOG(ERROR) << "Problem segmenting text chunk: " << chunk;
        // Texts before the failing one are already rewritten at this point; the failing one keeps
        // its old text.
        return false;
      }
    }
    std::string normalized;
    size_t start = 0;
    while (start < out.size()) {
      size_t end = out.find(' ', start);
      if (end == std::string::npos) end = out.size();
      if (end > start) {
        if (!normalized.empty()) normalized += " ";
        normalized.append(out, start, end - start);
      }
      start = end + 1;
    }
    // Skipped texts add no entry, so the entries do not line up with the say indexes; a text of
    // blanks only adds an empty one.
    utterance->add_segmenter_output(normalized);
    say.set_text(normalized);
  }
  return true;
}

}  // namespace tts
}  // namespace zovoru
