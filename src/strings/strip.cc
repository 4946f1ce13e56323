/*
 * Trims, filters and rewrites byte strings, mostly in place. Trimming at the ends finds a boundary
 * and erases once, while most inner removals walk a read position and a write position through the
 * same buffer and then cut off the leftover tail. The write position never passes the read
 * position, so unread bytes are still the original ones. Functions taking a set first turn it into
 * a lookup table, and the prefix and suffix functions narrow a view before copying it out.
 */
#include "strings/strip.h"

#include <cassert>
#include <cstring>

#include "base/logging.h"

namespace {

inline bool IsWhiteSpace(char c) {
  // Bytes from 0x80 up never match: they are negative where char is signed and above '\r' where it
  // is not.
  return c == ' ' || (c >= '\t' && c <= '\r');
}

// Membership table of a set of bytes (NUL included when the set holds it).
class ByteSet {
 public:
  explicit ByteSet(StringPiece set) {
    for (int i = 0; i < set.size(); ++i) {
      // Without the cast, a byte from 0x80 up would give a negative index where char is signed.
      member_[static_cast<unsigned char>(set.data()[i])] = true;
    }
  }
  bool Has(char c) const { return member_[static_cast<unsigned char>(c)]; }

 private:
  bool member_[256] = {};
};

// The copy is complete before the caller assigns it, so the piece may view the very string being
// overwritten.
std::string ToString(StringPiece piece) { return piece.ToString(); }

}  // namespace

void StripWhiteSpace(std::string* s) {
  size_t leading = 0;
  while (leading < s->size() && IsWhiteSpace((*s)[leading])) ++leading;
  // An all-white string must leave here: the backward loop below has no lower bound and relies on
  // a remaining non-white byte to stop it.
  if (leading == s->size()) {
    s->clear();
    return;
  }
  s->erase(0, leading);
  size_t end = s->size();
  while (IsWhiteSpace((*s)[end - 1])) --end;
  s->erase(end);
}

void StripLeadingWhiteSpace(std::string* s) {
  size_t leading = 0;
  while (leading < s->size() && IsWhiteSpace((*s)[leading])) ++leading;
  s->erase(0, leading);
}

void StripTrailingWhiteSpace(std::string* s) {
  size_t end = s->size();
  while (end > 0 && IsWhiteSpace((*s)[end - 1])) --end;
  s->erase(end);
}

void StripWhiteSpace(const char** text, int* len) {
  if (*len <= 0) return;
  while (*len > 0 && IsWhiteSpace((*text)[*len - 1])) --*len;
  // The trailing end was trimmed first, so an all-white text already has length 0 here and its
  // pointer does not move.
  while (*len > 0 && IsWhiteSpace(**text)) {
    ++*text;
    --*len;
  }
}

void RemoveExtraWhitespace(std::string* s) {
  assert(s != NULL);
  if (s->empty()) return;
  const size_t size = s->size();
  size_t in = 0;
  while (in < size && IsWhiteSpace((*s)[in])) ++in;
  // For " a  b " reading starts at the 'a'; the first inner space is dropped because another
  // follows, the second is kept, and the final one is dropped, giving "a b".
  size_t out = 0;
  for (; in < size; ++in) {
    const char c = (*s)[in];
    // Of a run of white space only the last byte stays, and none at the end.
    if (IsWhiteSpace(c) && (in + 1 == size || IsWhiteSpace((*s)[in + 1]))) {
      continue;
    }
    (*s)[out++] = c;
  }
  s->resize(out);
}

bool StripTrailingNewline(std::string* s) {
  if (s->empty() || s->back() != '\n') return false;
  s->pop_back();
  // The string can be empty by now, when it held only "\n", so back() needs a second check.
  if (!s->empty() && s->back() == '\r') s->pop_back();
  return true;
}

// Compares only when there are bytes to compare: a piece without data is
// never handed to memcmp.
bool TryStripPrefix(StringPiece text, StringPiece prefix, std::string* result) {
  const bool found = text.size() >= prefix.size() &&
                     (prefix.empty() ||
                      memcmp(text.data(), prefix.data(), prefix.size()) == 0);
  // text is a by-value view, so narrowing it does not affect the caller's piece.
  if (found) text.remove_prefix(prefix.size());
  *result = ToString(text);
  return found;
}

bool TryStripSuffix(StringPiece text, StringPiece suffix, std::string* result) {
  // The size test comes first so that the start of the compared tail cannot fall before the text.
  const bool found =
      text.size() >= suffix.size() &&
      (suffix.empty() || memcmp(text.data() + text.size() - suffix.size(),
                                suffix.data(), suffix.size()) == 0);
  if (found) text.remove_suffix(suffix.size());
  *result = ToString(text);
  return found;
}

std::string StripPrefix(StringPiece text, StringPiece prefix) {
  std::string result;
  TryStripPrefix(text, prefix, &result);
  return result;
}

std::string StripSuffix(StringPiece text, StringPiece suffix) {
  std::string result;
  TryStripSuffix(text, suffix, &result);
  return result;
}

void StripBracketed(char open, char close, std::string* s) {
  size_t start = s->find(open);
  while (start != std::string::npos) {
    // When open equals close, this finds the opening byte itself, so each such byte is removed
    // alone.
    const size_t end = s->find(close, start);
    if (end == std::string::npos) return;
    s->erase(start, end - start + 1);
    // After the erase, start holds the byte that followed the span, so adjacent spans are found:
    // "a{b}{c}d" becomes "a{c}d", then "ad".
    start = s->find(open, start);
  }
}

void StripCurlyBraces(std::string* s) { StripBracketed('{', '}', s); }

void StripMarkupTags(std::string* s) {
  size_t in = s->find('<');
  if (in == std::string::npos) return;
  size_t out = in;
  const size_t size = s->size();
  while (in < size) {
    if ((*s)[in] == '<') {
      const size_t close = s->find('>', in);
      // Stopping here leaves out before the unclosed '<', so the resize drops the rest: "a<b>c<d"
      // becomes "ac".
      if (close == std::string::npos) break;
      in = close + 1;
    } else {
      (*s)[out++] = (*s)[in++];
    }
  }
  s->resize(out);
}

std::string StripMarkupTags(const std::string& s) {
  std::string result = s;
  StripMarkupTags(&result);
  return result;
}

int StripLeadingCharsInSet(std::string* s, StringPiece set) {
  // The table is built before any byte moves, so the set may view the string being edited.
  const ByteSet members(set);
  size_t count = 0;
  while (count < s->size() && members.Has((*s)[count])) ++count;
  s->erase(0, count);
  return static_cast<int>(count);
}

int StripTrailingCharsInSet(std::string* s, StringPiece set) {
  const ByteSet members(set);
  size_t end = s->size();
  while (end > 0 && members.Has((*s)[end - 1])) --end;
  const size_t count = s->size() - end;
  s->erase(end);
  return static_cast<int>(count);
}

void ReplaceCharsInSet(char* p, int len, StringPiece set, char with) {
  const ByteSet members(set);
  for (int i = 0; i < len; ++i) {
    if (members.Has(p[i])) p[i] = with;
  }
}

void ReplaceCharsInSet(std::string* s, StringPiece set, char with) {
  if (s->empty()) return;
  ReplaceCharsInSet(&(*s)[0], static_cast<int>(s->size()), set, with);
}

int RemoveCharInPlace(char* text, char c) {
  char* out = text;
  for (const char* in = text; *in != '\0'; ++in) {
    if (*in != c) *out++ = *in;
  }
  *out = '\0';
  return static_cast<int>(out - text);
}

int RemoveCharInPlace(char* p, int len, char c) {
  int out = 0;
  for (int in = 0; in < len; ++in) {
    if (p[in] != c) p[out++] = p[in];
  }
  return out;
}

int RemoveCharsInSetInPlace(char* text, const char* set) {
  // The set's length comes from strlen, so it cannot contain NUL; a null set becomes an empty
  // piece and removes nothing.
  const ByteSet members(set);
  char* out = text;
  for (const char* in = text; *in != '\0'; ++in) {
    if (!members.Has(*in)) *out++ = *in;
  }
  *out = '\0';
  return static_cast<int>(out - text);
}

int RemoveCharsInSet(std::string* s, StringPiece set) {
  const ByteSet members(set);
  size_t out = 0;
  for (size_t in = 0; in < s->size(); ++in) {
    if (!members.Has((*s)[in])) (*s)[out++] = (*s)[in];
  }
  s->resize(out);
  return static_cast<int>(out);
}

int CollapseCharRuns(std::string* s, char c, int start) {
  size_t in = start < 0 ? 0 : static_cast<size_t>(start);
  // Also covers the empty string, since in is at least 0.
  if (in >= s->size()) return 0;
  size_t out = in;
  // Starting at false means a c just before start is not counted as part of the run: "xaaab" with
  // start 2 keeps the 'a' at 2, drops the one at 3 and returns 1.
  bool after_c = false;  // the byte before (from start on) was c
  for (; in < s->size(); ++in) {
    const char b = (*s)[in];
    if (b == c && after_c) continue;
    after_c = b == c;
    (*s)[out++] = b;
  }
  const int removed = static_cast<int>(s->size() - out);
  s->resize(out);
  return removed;
}

void CollapseCharsInSet(std::string* s, StringPiece set) {
  const ByteSet members(set);
  size_t out = 0;
  // A run is only remembered here, and its replacement is written when a later byte outside the
  // set arrives. With the set "+-", "--a-+b-" becomes "a+b". The replacement always has room,
  // because the run consumed at least one byte, and a pending run implies that set[0] exists.
  bool in_run = false;
  for (size_t in = 0; in < s->size(); ++in) {
    const char b = (*s)[in];
    if (members.Has(b)) {
      in_run = true;
      continue;
    }
    // An inner run becomes the set's first byte; a leading one disappears.
    if (in_run && out > 0) (*s)[out++] = set[0];
    in_run = false;
    (*s)[out++] = b;
  }
  s->resize(out);  // a trailing run disappears
}

void StripLeadingZeros(std::string* s) {
  if (s->size() < 2 || (*s)[0] != '0') return;
  const char* begin = s->data();
  const char* end = begin + s->size();
  // The first byte is known to be '0', so scanning starts at the second and stops at the last byte
  // at the latest: "000" erases two bytes and keeps "0".
  const char* ptr = begin + 1;
  while (ptr < end - 1 && *ptr == '0') ++ptr;
  CHECK(ptr > begin);
  s->erase(0, ptr - begin);
}
