#include "zovoru/kelvo/engine/hmm/labels/patt_match_question.h"

#include <cstring>

namespace zovoru {
namespace kelvo {
namespace hmm {
namespace {

// Anchored match of "*" and "?" patterns. On a mismatch only the last star
// seen is let absorb one more character: earlier stars never need to, so
// the work stays within text length times pattern length and the stack does
// not grow with the text (a recursive search is exponential on patterns such
// as "*a*a*a*b").
bool MatchFrom(const char* text, const char* pattern) {
  const char* star = nullptr;
  const char* star_text = nullptr;
  while (*text != '\0') {
    if (*pattern == '*') {
      star = pattern++;
      star_text = text;
    } else if (*pattern != '\0' && (*pattern == '?' || *pattern == *text)) {
      ++pattern;
      ++text;
    } else if (star != nullptr) {
      pattern = star + 1;
      text = ++star_text;
    } else {
      return false;
    }
  }
  while (*pattern == '*') ++pattern;
  return *pattern == '\0';
}

// The first place of piece[0 .. n) in [at, end), or null: memchr finds
// the candidates for the first character, memcmp checks the rest. Labels
// and pieces are short, where this beats a general substring search.
const char* FindPiece(const char* at, const char* end, const char* piece,
                      size_t n) {
  if (n == 0) return at;
  while (static_cast<size_t>(end - at) >= n) {
    const void* first =
        std::memchr(at, piece[0], static_cast<size_t>(end - at) - n + 1);
    if (first == nullptr) return nullptr;
    at = static_cast<const char*>(first);
    if (std::memcmp(at + 1, piece + 1, n - 1) == 0) return at;
    ++at;
  }
  return nullptr;
}

}  // namespace

bool WildcardMatch(const char* text, const char* pattern) {
  const size_t pattern_length = std::strlen(pattern);
  size_t stars = 0, questions = 0;
  for (size_t i = 0; i < pattern_length; ++i) {
    if (pattern[i] == '*') ++stars;
    if (pattern[i] == '?') ++questions;
  }
  const size_t text_length = std::strlen(text);
  // "*middle*": a plain substring search.
  if (stars == 2 && questions == 0 && pattern_length > 2 && pattern[0] == '*' &&
      pattern[pattern_length - 1] == '*') {
    const char* middle = pattern + 1;
    const size_t middle_length = pattern_length - 2;
    return memmem(text, text_length, middle, middle_length) != nullptr;
  }
  // A text shorter than the pattern's non-star characters never matches.
  if (text_length < pattern_length - stars) return false;
  return MatchFrom(text, pattern);
}

PattMatchPredictee::PattMatchPredictee(const std::string* label)
    : label_(label), text_length_(std::strlen(label->c_str())) {
  // A counting sort of the places by byte value.
  const unsigned char* text =
      reinterpret_cast<const unsigned char*>(label->data());
  uint32 counts[256] = {};
  for (size_t i = 0; i < text_length_; ++i) ++counts[text[i]];
  uint32 total = 0;
  for (int b = 0; b < 256; ++b) {
    first_place_[b] = total;
    total += counts[b];
  }
  first_place_[256] = total;
  places_.resize(text_length_);
  uint32 next[256];
  std::memcpy(next, first_place_, sizeof(next));
  for (size_t i = 0; i < text_length_; ++i) {
    places_[next[text[i]]++] = static_cast<uint32>(i);
  }
}

size_t PattMatchPredictee::FindPiece(const char* piece, size_t n, size_t from,
                                     size_t to) const {
  if (to > text_length_ || from > to || to - from < n) return kNotFound;
  if (n == 0) return from;
  // The byte of the piece that the label holds least often.
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(piece);
  size_t anchor = 0;
  uint32 fewest = first_place_[bytes[0] + 1] - first_place_[bytes[0]];
  for (size_t i = 1; i < n && fewest != 0; ++i) {
    const uint32 count = first_place_[bytes[i] + 1] - first_place_[bytes[i]];
    if (count < fewest) {
      fewest = count;
      anchor = i;
    }
  }
  if (fewest == 0) return kNotFound;
  const char* text = label_->data();
  const uint32* place = places_.data() + first_place_[bytes[anchor]];
  const uint32* end = place + fewest;
  // Places before from + anchor start the piece too early.
  for (; place != end && *place < from + anchor; ++place) {
  }
  // Pieces are a few bytes long: a byte loop costs less than a call.
  for (; place != end; ++place) {
    const size_t start = *place - anchor;
    if (start + n > to) break;
    size_t i = 0;
    while (i < n && text[start + i] == piece[i]) ++i;
    if (i == n) return start;
  }
  return kNotFound;
}

// A pattern of literal pieces between stars: the first piece starts the
// text, the last one ends it, and the ones between occur in order without
// overlapping; taking each at its first place after the one before leaves
// the most room for the rest, so that search decides the match. `pieces`
// holds `count` pairs of offset in the pattern and length. `find` gives the
// first place of a piece within [at, end) of the text, or
// PattMatchPredictee::kNotFound.
template <typename Find>
bool PattMatchQuestion::MatchPiecesWith(const char* text, size_t text_length,
                                        const char* pattern,
                                        const uint16* pieces, size_t count,
                                        Find find) {
  const size_t first_length = pieces[1];
  if (count == 1) {
    return text_length == first_length &&
           std::memcmp(text, pattern + pieces[0], first_length) == 0;
  }
  const uint16* last = pieces + 2 * (count - 1);
  const size_t last_length = last[1];
  if (text_length < first_length + last_length ||
      std::memcmp(text, pattern + pieces[0], first_length) != 0 ||
      std::memcmp(text + text_length - last_length, pattern + last[0],
                  last_length) != 0) {
    return false;
  }
  size_t at = first_length;
  const size_t end = text_length - last_length;
  for (size_t i = 1; i + 1 < count; ++i) {
    const size_t length = pieces[2 * i + 1];
    if (length == 0) continue;
    const size_t found = find(pattern + pieces[2 * i], length, at, end);
    if (found == PattMatchPredictee::kNotFound) return false;
    at = found + length;
  }
  return true;
}

bool PattMatchQuestion::MatchPieces(const char* text, size_t text_length,
                                    const char* pattern, const uint16* pieces,
                                    size_t count) {
  return MatchPiecesWith(
      text, text_length, pattern, pieces, count,
      [text](const char* piece, size_t length, size_t at, size_t end) {
        const char* found = FindPiece(text + at, text + end, piece, length);
        return found == nullptr ? PattMatchPredictee::kNotFound
                                : static_cast<size_t>(found - text);
      });
}

// The same search over the label's places of each byte.
bool PattMatchQuestion::MatchPieces(const PattMatchPredictee& label,
                                    const char* pattern, const uint16* pieces,
                                    size_t count) {
  return MatchPiecesWith(
      label.label().data(), label.text_length(), pattern, pieces, count,
      [&label](const char* piece, size_t length, size_t at, size_t end) {
        return label.FindPiece(piece, length, at, end);
      });
}

std::vector<std::string> PattMatchQuestion::patterns() const {
  std::vector<std::string> patterns;
  patterns.reserve(shapes_.size());
  for (size_t i = 0; i < shapes_.size(); ++i) patterns.emplace_back(pattern(i));
  return patterns;
}

void PattMatchQuestion::set_patterns(const std::vector<std::string>& patterns) {
  pattern_text_.clear();
  shapes_.clear();
  pieces_.clear();
  size_t bytes = 0;
  for (const std::string& pattern : patterns) bytes += pattern.size() + 1;
  pattern_text_.reserve(bytes);
  shapes_.reserve(patterns.size());
  for (const std::string& pattern : patterns) add_pattern(pattern);
  pieces_.shrink_to_fit();
}

void PattMatchQuestion::set_packed_patterns(const std::string& text) {
  shapes_.clear();
  pieces_.clear();
  // Each pattern ends at its first NUL; a text without a last NUL gets one.
  pattern_text_ = text;
  if (!pattern_text_.empty() && pattern_text_.back() != '\0') {
    pattern_text_.push_back('\0');
  }
  const char* const start = pattern_text_.data();
  const char* const end = start + pattern_text_.size();
  size_t patterns = 0;
  for (const char* at = start; at < end; ++at) {
    at = static_cast<const char*>(std::memchr(at, '\0', end - at));
    ++patterns;
  }
  shapes_.reserve(patterns);
  // A pattern of n bytes has at most n + 1 pieces of two numbers each, and
  // takes n + 1 bytes of the text: room for the pieces of all, given back
  // below.
  pieces_.reserve(2 * pattern_text_.size());
  for (const char* at = start; at < end;) {
    const char* nul = static_cast<const char*>(std::memchr(at, '\0', end - at));
    AddShape(at - start, nul - at);
    at = nul + 1;
  }
  pieces_.shrink_to_fit();
}

void PattMatchQuestion::add_pattern(const std::string& pattern) {
  // A pattern ends at its first NUL, as the matches read it.
  const char* text = pattern.c_str();
  const size_t length = std::strlen(text);
  const size_t offset = pattern_text_.size();
  pattern_text_.append(text, length);
  pattern_text_.push_back('\0');
  AddShape(offset, length);
}

void PattMatchQuestion::AddShape(size_t offset, size_t length) {
  const char* const text = pattern_text_.data() + offset;
  Shape shape;
  shape.pattern = static_cast<uint32>(offset);
  // One pass: the places of the first stars (as many as a shape packs) and
  // whether a '?' stands anywhere.
  constexpr size_t kMostStars = 0xFF;
  size_t star_at[kMostStars];
  size_t stars = 0;
  bool questions = false;
  for (size_t i = 0; i < length; ++i) {
    if (text[i] == '*') {
      if (stars < kMostStars) star_at[stars] = i;
      ++stars;
    } else if (text[i] == '?') {
      questions = true;
    }
  }
  // Offsets, lengths and piece counts that do not fit the packed fields
  // leave the pattern to the wildcard match, which needs none of them.
  const bool packs = length <= 0xFFFF && stars < kMostStars &&
                     pieces_.size() / 2 + stars + 1 <= 0xFFFFFFFFu;
  if (packs) {
    shape.min_text_length = static_cast<uint16>(length - stars);
    if (stars == 2 && !questions && length > 2 && text[0] == '*' &&
        text[length - 1] == '*') {
      shape.kind = kSubstring;
    } else if (!questions) {
      shape.kind = kPieces;
      shape.first_piece = static_cast<uint32>(pieces_.size() / 2);
      shape.piece_count = static_cast<uint8>(stars + 1);
      // The pieces between the stars.
      size_t start = 0;
      for (size_t k = 0; k < stars; ++k) {
        pieces_.push_back(static_cast<uint16>(start));
        pieces_.push_back(static_cast<uint16>(star_at[k] - start));
        start = star_at[k] + 1;
      }
      pieces_.push_back(static_cast<uint16>(start));
      pieces_.push_back(static_cast<uint16>(length - start));
    }
  }
  shapes_.push_back(shape);
}

// The same answers as WildcardMatch on each pattern, with the pattern's
// shape and the text's length known beforehand.
bool PattMatchQuestion::Matches(const char* text, size_t text_length) const {
  for (const Shape& shape : shapes_) {
    const char* pattern = pattern_text_.data() + shape.pattern;
    if (shape.kind == kSubstring) {
      if (FindPiece(text, text + text_length, pattern + 1,
                    shape.min_text_length) != nullptr) {
        return true;
      }
      continue;
    }
    if (text_length < shape.min_text_length) continue;
    if (shape.kind == kPieces ? MatchPieces(text, text_length, pattern,
                                            pieces(shape), shape.piece_count)
                              : MatchFrom(text, pattern)) {
      return true;
    }
  }
  return false;
}

bool PattMatchQuestion::Matches(const PattMatchPredictee& label) const {
  const size_t text_length = label.text_length();
  for (const Shape& shape : shapes_) {
    const char* pattern = pattern_text_.data() + shape.pattern;
    if (shape.kind == kSubstring) {
      if (label.FindPiece(pattern + 1, shape.min_text_length, 0, text_length) !=
          PattMatchPredictee::kNotFound) {
        return true;
      }
      continue;
    }
    if (text_length < shape.min_text_length) continue;
    if (shape.kind == kPieces
            ? MatchPieces(label, pattern, pieces(shape), shape.piece_count)
            : MatchFrom(label.label().c_str(), pattern)) {
      return true;
    }
  }
  return false;
}

bool PattMatchQuestion::Answer(const Predictee& predictee) const {
  return Matches(static_cast<const PattMatchPredictee&>(predictee));
}

bool PattMatchQuestion::Answer(const std::string& label) const {
  return Matches(label.c_str(), std::strlen(label.c_str()));
}

bool NamedQuestionList::Add(QuestionBase* question) {
  const std::string name = question->Name();
  if (by_name_.count(name) != 0) return false;
  by_name_[name] = question;
  questions_.push_back(question);
  return true;
}

void NamedQuestionList::RemoveAll() {
  by_name_.clear();
  questions_.clear();
}

void NamedQuestionList::Clear() {
  if (owns_questions_) {
    for (QuestionBase*& question : questions_) {
      delete question;
      question = nullptr;
    }
  }
  RemoveAll();
}

}  // namespace hmm
}  // namespace kelvo
}  // namespace zovoru
