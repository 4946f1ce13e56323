/*
 * Implements byte-level helpers on StringPiece, std::string and C strings. Case handling goes
 * through one pair of 256-entry tables, shared by the converters, the comparisons and the
 * case-insensitive searches, so they agree on what a letter is. Edits of a std::string either work
 * in place or build the result aside and swap it in. The searches test one candidate start after
 * another and rely on a NUL or a byte count to stay inside the text. The functions keep no state
 * of their own between calls.
 */
#include "strings/util.h"

#include <stdarg.h>
#include <time.h>

#include <cstring>

#include "base/logging.h"
#include "strings/numbers.h"

namespace {

// Case tables: A..Z <-> a..z, every other byte maps to itself.
struct CaseTables {
  unsigned char lower[256];
  unsigned char upper[256];
  // Before C++20 a constexpr constructor must initialise every member, hence the empty
  // initialisers; the loop then fills all 256 entries. 'A' is 65, so lower[65] is 97 and upper[97]
  // is 65.
  constexpr CaseTables() : lower(), upper() {
    for (int c = 0; c < 256; ++c) {
      lower[c] = static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
      upper[c] = static_cast<unsigned char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    }
  }
};
// As a constant expression the tables are ready before any dynamic initialisation, so static
// constructors can already use the case functions.
constexpr CaseTables kCase;

// The cast keeps the index in 0..255; where char is signed, a byte such as 0xE9 would otherwise
// index before the table.
inline char ToLower(char c) {
  return static_cast<char>(kCase.lower[static_cast<unsigned char>(c)]);
}
inline char ToUpper(char c) {
  return static_cast<char>(kCase.upper[static_cast<unsigned char>(c)]);
}

inline bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
inline bool IsUpper(char c) { return c >= 'A' && c <= 'Z'; }
inline bool IsLower(char c) { return c >= 'a' && c <= 'z'; }
inline bool IsAlpha(char c) { return IsUpper(c) || IsLower(c); }
inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }
inline bool IsAlnum(char c) { return IsAlpha(c) || IsDigit(c); }
inline bool IsIdentifierStart(char c) { return IsAlpha(c) || c == '_'; }
inline bool IsIdentifierByte(char c) { return IsAlnum(c) || c == '_'; }

// Like strncmp, ignoring ASCII case: at most n bytes, stopping at a NUL
// shared by both.
int CaseCompareN(const char* a, const char* b, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    const int ca = kCase.lower[static_cast<unsigned char>(a[i])];
    const int cb = kCase.lower[static_cast<unsigned char>(b[i])];
    if (ca != cb) return ca - cb;
    if (ca == 0) return 0;
  }
  return 0;
}

// True when the n bytes at a and b are equal ignoring ASCII case (NULs are
// ordinary bytes here).
bool CaseEqualBytes(const char* a, const char* b, size_t n) {
  // With n equal to 0 neither pointer is read, which lets FindCharWithContext pass a null prefix
  // or suffix.
  for (size_t i = 0; i < n; ++i) {
    if (ToLower(a[i]) != ToLower(b[i])) return false;
  }
  return true;
}

// The digits of i stand at offsets 2 * i and 2 * i + 1: 42 is read from 84 and 85.
const char kTwoDigits[] =
    "0001020304050607080910111213141516171819"
    "2021222324252627282930313233343536373839"
    "4041424344454647484950515253545556575859"
    "6061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

}  // namespace

// ---------------------------------------------------------------------------
// Replacing and counting

void StringReplaceInto(StringPiece s, StringPiece oldsub, StringPiece newsub,
                       bool replace_all, std::string* res) {
  // An empty oldsub would match without moving pos forward, and the loop would not end when
  // replace_all is set.
  if (oldsub.empty()) {
    res->append(s.data(), s.size());
    return;
  }
  // pos is the first byte of s not yet handled. Replacing "aa" by "b" in "aaa" matches at 0, moves
  // pos to 2 and leaves the last "a" for the tail, giving "ba".
  StringPiece::size_type pos = 0;
  for (;;) {
    const StringPiece::size_type match = s.find(oldsub, pos);
    if (match == StringPiece::npos) break;
    res->append(s.data() + pos, match - pos);
    res->append(newsub.data(), newsub.size());
    pos = match + oldsub.size();
    if (!replace_all) break;
  }
  res->append(s.data() + pos, s.size() - pos);
}

std::string StringReplace(StringPiece s, StringPiece oldsub, StringPiece newsub,
                          bool replace_all) {
  std::string result;
  StringReplaceInto(s, oldsub, newsub, replace_all, &result);
  return result;
}

int GlobalReplaceSubstring(StringPiece substring, StringPiece replacement,
                           std::string* s) {
  CHECK(s != NULL);
  if (s->empty() || substring.empty()) return 0;
  // Built aside so that pieces of *s stay valid while the text is read.
  std::string replaced;
  int count = 0;
  size_t pos = 0;
  for (;;) {
    const size_t match = s->find(substring.data(), pos, substring.size());
    if (match == std::string::npos) break;
    replaced.append(*s, pos, match - pos);
    replaced.append(replacement.data(), replacement.size());
    pos = match + substring.size();
    ++count;
  }
  // Without a match *s is not touched at all.
  if (count == 0) return 0;
  replaced.append(*s, pos, std::string::npos);
  s->swap(replaced);
  return count;
}

int CountSubstring(StringPiece text, StringPiece substring) {
  CHECK(substring.length() > 0);
  int count = 0;
  // The next search starts one byte after the last match rather than behind it, so "aa" in "aaaa"
  // is counted at 0, 1 and 2.
  for (StringPiece::size_type pos = text.find(substring);
       pos != StringPiece::npos; pos = text.find(substring, pos + 1)) {
    ++count;
  }
  return count;
}

void RemoveNulBytes(std::string* s) {
  // out never passes in, so no byte is overwritten before it has been read. The erase then drops
  // the leftover tail.
  size_t out = 0;
  for (size_t in = 0; in < s->size(); ++in) {
    if ((*s)[in] != '\0') (*s)[out++] = (*s)[in];
  }
  s->erase(out);
}

void InsertSeparatorEvery(std::string* s, int n, const char* separator) {
  if (n <= 0 || separator == nullptr || *separator == '\0' || s->empty()) {
    return;
  }
  const size_t size = s->size();
  const size_t chunk = static_cast<size_t>(n);
  // k is the number of separators. Using size - 1 keeps one from landing at the end: with chunks
  // of 3, 6 bytes give 5 / 3 = 1 and 7 bytes give 2. The empty string had to return earlier, as
  // size - 1 would wrap around.
  const size_t k = (size - 1) / chunk;
  if (k == 0) return;
  const size_t sep_len = strlen(separator);
  std::string result;
  result.reserve(k * sep_len + size + 1);
  for (size_t i = 0; i < k; ++i) {
    result.append(*s, i * chunk, chunk);
    result.append(separator, sep_len);
  }
  result.append(*s, k * chunk, std::string::npos);
  s->swap(result);
}

// ---------------------------------------------------------------------------
// ASCII case

void LowerString(std::string* s) {
  for (char& c : *s) c = ToLower(c);
}

void UpperString(std::string* s) {
  for (char& c : *s) c = ToUpper(c);
}

void LowerCString(char* s) {
  for (; *s != '\0'; ++s) *s = ToLower(*s);
}

void UpperCString(char* s) {
  for (; *s != '\0'; ++s) *s = ToUpper(*s);
}

namespace {

// The table decides the direction. The loop handles at most n - 1 bytes so that a NUL fits:
// "ABCDE" with n = 4 and the lower table gives "abc". A shorter src brings its own NUL, which the
// table maps to itself, and the rest of dst stays as it was.
void ConvertToBuffer(const unsigned char* table, const char* src, char* dst,
                     int n) {
  if (n <= 0) return;
  bool ended_on_nul = false;
  for (int i = 0; i < n - 1; ++i) {
    dst[i] = static_cast<char>(table[static_cast<unsigned char>(src[i])]);
    if (src[i] == '\0') {
      ended_on_nul = true;
      break;
    }
  }
  if (!ended_on_nul) dst[n - 1] = '\0';
}

}  // namespace

void LowerStringToBuffer(const char* src, char* dst, int n) {
  ConvertToBuffer(kCase.lower, src, dst, n);
}

void UpperStringToBuffer(const char* src, char* dst, int n) {
  ConvertToBuffer(kCase.upper, src, dst, n);
}

void CapitalizeWords(std::string* s, StringPiece delimiters) {
  // Starts true so that the first byte counts as the start of a word. Capitals inside a word are
  // left alone.
  bool capitalize = true;
  for (char& c : *s) {
    if (capitalize) c = ToUpper(c);
    capitalize = delimiters.find(c) != StringPiece::npos;
  }
}

// The first two letters leave only one unmixed pattern possible, and the loop holds all later
// letters to the case of the second. "wOrd" is mixed at once, "WOrd" fails at 'r', and "Word"
// passes.
Capitalization ClassifyCapitalization(StringPiece s) {
  const char* p = s.data();
  const char* const end = p + s.size();
  while (p < end && !IsAlpha(*p)) ++p;
  if (p == end) return kNoLetters;
  const bool first_upper = IsUpper(*p++);
  while (p < end && !IsAlpha(*p)) ++p;
  if (p == end) return first_upper ? kAllUpperCase : kAllLowerCase;
  const bool second_upper = IsUpper(*p++);
  if (!first_upper && second_upper) return kMixedCase;
  for (; p < end; ++p) {
    if (IsAlpha(*p) && IsUpper(*p) != second_upper) return kMixedCase;
  }
  if (second_upper) return kAllUpperCase;
  return first_upper ? kFirstUpperCase : kAllLowerCase;
}

// The sizes bound the comparison, so unlike in CaseCompareN a NUL does not end it. "ab" against
// "ABC" agrees on two bytes and gives -1 by length.
int CaseCompare(StringPiece a, StringPiece b) {
  const StringPiece::size_type n = a.size() < b.size() ? a.size() : b.size();
  for (StringPiece::size_type i = 0; i < n; ++i) {
    const int ca = kCase.lower[static_cast<unsigned char>(a[i])];
    const int cb = kCase.lower[static_cast<unsigned char>(b[i])];
    if (ca != cb) return ca - cb;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

// ---------------------------------------------------------------------------
// Searching NUL-terminated strings

const char* BoundedFind(const char* haystack, const char* needle, size_t n) {
  const size_t needle_len = strlen(needle);
  if (needle_len == 0) return haystack;
  for (size_t p = 0; p < n && haystack[p] != '\0'; ++p) {
    if (haystack[p] != needle[0]) continue;
    // Later starts would reach even further past the window, so the search can end here.
    if (p + needle_len > n) return nullptr;
    // strncmp stops at a NUL of the haystack, which the needle cannot match.
    if (strncmp(haystack + p, needle, needle_len) == 0) return haystack + p;
  }
  return nullptr;
}

const char* BoundedFindCaseInsensitive(const char* haystack, const char* needle,
                                       size_t n) {
  const size_t needle_len = strlen(needle);
  if (needle_len == 0) return haystack;
  // The bound is written as a sum because n - needle_len would wrap around for a needle longer
  // than n.
  for (size_t p = 0; p + needle_len <= n && haystack[p] != '\0'; ++p) {
    if (ToLower(haystack[p]) == ToLower(needle[0]) &&
        CaseCompareN(haystack + p + 1, needle + 1, needle_len - 1) == 0) {
      return haystack + p;
    }
  }
  return nullptr;
}

const char* FindCaseInsensitive(const char* haystack, const char* needle) {
  const size_t needle_len = strlen(needle);
  if (needle_len == 0) return haystack;
  for (const char* p = haystack; *p != '\0'; ++p) {
    // The needle has no NUL within needle_len, so a haystack that ends early differs there and is
    // not read past its NUL.
    if (ToLower(*p) == ToLower(needle[0]) &&
        CaseCompareN(p + 1, needle + 1, needle_len - 1) == 0) {
      return p;
    }
  }
  return nullptr;
}

// Tries each letter or digit of haystack as a start and walks both strings from there. For "a-b"
// in "xA b", 'x' fails, then 'A' matches, '-' and the space are skipped, 'b' matches, and the
// result points at 'A'.
const char* FindAlnumCaseInsensitive(const char* haystack, const char* needle) {
  while (*needle != '\0' && !IsAlnum(*needle)) ++needle;
  if (*needle == '\0') return haystack;
  const char* candidate = haystack;
  while (*candidate != '\0' && !IsAlnum(*candidate)) ++candidate;
  while (*candidate != '\0') {
    const char* h = candidate;
    const char* n = needle;
    for (;;) {
      while (*n != '\0' && !IsAlnum(*n)) ++n;
      // The needle's end is tested before the haystack's, so a match that uses up the last byte
      // still counts.
      if (*n == '\0') return candidate;
      while (*h != '\0' && !IsAlnum(*h)) ++h;
      // The haystack ran out first. Later candidates have even fewer letters and digits after
      // them, so none can match.
      if (*h == '\0') return nullptr;
      if (ToLower(*h) != ToLower(*n)) break;
      ++h;
      ++n;
    }
    ++candidate;
    while (*candidate != '\0' && !IsAlnum(*candidate)) ++candidate;
  }
  return nullptr;
}

const char* FindCharWithContext(const char* haystack, const char* prefix,
                                char c, const char* suffix, size_t n) {
  const size_t plen = prefix == nullptr ? 0 : strlen(prefix);
  const size_t slen = suffix == nullptr ? 0 : strlen(suffix);
  // At least one byte must be left for c itself; this also keeps n - slen from wrapping around.
  if (plen + slen >= n) return nullptr;
  // Hits are limited to places with room on both sides. With n = 10, plen = 2 and slen = 3 they
  // lie at 2..6, so the comparisons stay within bytes 0..9.
  const char* const window_end = haystack + (n - slen);
  const char* p = haystack + plen;
  while (p < window_end) {
    const char* hit = static_cast<const char*>(
        memchr(p, static_cast<unsigned char>(c), window_end - p));
    if (hit == nullptr) return nullptr;
    if (CaseEqualBytes(hit + 1, suffix, slen) &&
        CaseEqualBytes(hit - plen, prefix, plen)) {
      return hit - plen;
    }
    p = hit + 1;
  }
  return nullptr;
}

const char* SkipPrefix(const char* s, int slen, const char* prefix, int plen) {
  // Tested before comparing, so that the comparison stays inside the slen bytes of s.
  if (plen < 0 || plen > slen) return nullptr;
  return strncmp(s, prefix, plen) == 0 ? s + plen : nullptr;
}

const char* SkipPrefixCaseInsensitive(const char* s, int slen,
                                      const char* prefix, int plen) {
  if (plen < 0 || plen > slen) return nullptr;
  return CaseCompareN(s, prefix, plen) == 0 ? s + plen : nullptr;
}

const char* FindSuffix(const char* s, int slen, const char* suffix,
                       int suffix_len) {
  if (suffix_len < 0 || suffix_len > slen) return nullptr;
  const char* start = s + (slen - suffix_len);
  return strncmp(start, suffix, suffix_len) == 0 ? start : nullptr;
}

const char* FindSuffixCaseInsensitive(const char* s, int slen,
                                      const char* suffix, int suffix_len) {
  if (suffix_len < 0 || suffix_len > slen) return nullptr;
  const char* start = s + (slen - suffix_len);
  return CaseCompareN(start, suffix, suffix_len) == 0 ? start : nullptr;
}

const char* FindCStringSuffix(const char* s, const char* suffix) {
  const size_t slen = strlen(s);
  const size_t suffix_len = strlen(suffix);
  if (suffix_len > slen) return nullptr;
  const char* start = s + (slen - suffix_len);
  return strcmp(start, suffix) == 0 ? start : nullptr;
}

const char* FindNthChar(const char* s, const char& c, int n) {
  if (s == nullptr || n <= 0) return s;
  int seen = 0;
  for (const char* p = s; *p != '\0'; ++p) {
    if (*p == c && ++seen == n) return p;
  }
  return nullptr;
}

const char* FindNthCharOrLast(const char* s, char c, int n) {
  if (s == nullptr) return nullptr;
  const char* last = nullptr;
  int seen = 0;
  for (const char* p = s; *p != '\0'; ++p) {
    if (*p != c) continue;
    last = p;
    // seen is at least 1 here, so an n of 0 or less never matches and the scan runs on to the last
    // c.
    if (++seen == n) return p;
  }
  return last;
}

const char* FindListToken(const char* list, const char* word, char delim) {
  if (list == nullptr || word == nullptr) return nullptr;
  const size_t word_len = strlen(word);
  if (word_len == 0) return list;
  const char* p = list;
  for (;;) {
    while (*p == delim && *p != '\0') ++p;
    // Equal bytes mean that no NUL came earlier, so p[word_len] can be read. It must end the
    // token: for "ab" in "abc,ab" the first token is refused because of its 'c' and the second is
    // returned.
    if (strncmp(p, word, word_len) == 0 &&
        (p[word_len] == '\0' || p[word_len] == delim)) {
      return p;
    }
    // To the next delimiter, or give up at the end of the list.
    while (*p != delim) {
      if (*p == '\0') return nullptr;
      ++p;
    }
  }
}

const char* SkipIdentifier(const char* s) {
  if (s == nullptr || !IsIdentifierStart(*s)) return nullptr;
  ++s;
  while (IsIdentifierByte(*s)) ++s;
  return s;
}

// ---------------------------------------------------------------------------
// Pieces and tokens

int FindNthOccurrence(StringPiece s, char c, int n) {
  if (n <= 0) return -1;
  for (int i = 0; i < s.size(); ++i) {
    if (s[i] == c && --n == 0) return i;
  }
  return -1;
}

int FindNthOccurrenceFromEnd(StringPiece s, char c, int n) {
  if (n <= 0) return -1;
  // i has to be signed: it reaches -1 to end the loop, and an empty s starts there.
  for (int i = s.size() - 1; i >= 0; --i) {
    if (s[i] == c && --n == 0) return i;
  }
  return -1;
}

LineEnd FindLineEnd(StringPiece s) {
  const char* p = s.data();
  const char* const end = p + s.size();
  for (; p < end; ++p) {
    if (*p == '\n') return {p, 1};
    // The byte after '\r' is read only if it is still inside s, so a '\r' at the very end has
    // length 1 even when the '\n' would come in the next block of input.
    if (*p == '\r') return {p, p + 1 < end && p[1] == '\n' ? 2 : 1};
  }
  return {end, 0};
}

bool ContainsWhitespace(StringPiece s) {
  for (int i = 0; i < s.size(); ++i) {
    if (IsSpace(s[i])) return true;
  }
  return false;
}

bool IsAllWhitespace(StringPiece s) {
  for (int i = 0; i < s.size(); ++i) {
    if (!IsSpace(s[i])) return false;
  }
  return true;
}

bool IsAsciiBytes(const char* p, int len) {
  for (int i = 0; i < len; ++i) {
    if (static_cast<unsigned char>(p[i]) >= 0x80) return false;
  }
  return true;
}

bool IsPrintableAscii(StringPiece s) {
  for (int i = 0; i < s.size(); ++i) {
    // Where char is signed, bytes from 0x80 up are negative and fail the first test; where it is
    // unsigned they fail the second.
    if (s[i] < 0x20 || s[i] > 0x7E) return false;
  }
  return true;
}

bool IsIdentifier(const char* s) {
  // A null s gives a null end, so the answer for it is false.
  const char* end = SkipIdentifier(s);
  return end != nullptr && *end == '\0';
}

StringPiece FirstWhitespaceToken(StringPiece s) {
  const char* p = s.data();
  const char* const end = p + s.size();
  while (p < end && IsSpace(*p)) ++p;
  const char* token_end = p;
  while (token_end < end && !IsSpace(*token_end)) ++token_end;
  return StringPiece(p, static_cast<int>(token_end - p));
}

// The token is not NUL-terminated; its length is *end_ptr minus the result. Passing *end_ptr back
// as s walks through the text.
const char* NextWhitespaceToken(const char* s, const char** end_ptr) {
  CHECK(end_ptr != NULL) << ": precondition violated";
  if (s == nullptr) return nullptr;
  while (IsSpace(*s)) ++s;
  if (*s == '\0') return nullptr;
  const char* end = s + 1;
  while (*end != '\0' && !IsSpace(*end)) ++end;
  *end_ptr = end;
  return s;
}

// On "a,,b" with "," the calls return "a", "", "b" and then null. Tokens point into the caller's
// text, which must be writable and outlive them.
char* SplitOffToken(char** s, const char* delimiters) {
  char* token = *s;
  if (token == nullptr) return nullptr;
  char* end = token + strcspn(token, delimiters);
  if (*end == '\0') {
    *s = nullptr;
  } else {
    *end = '\0';
    *s = end + 1;
  }
  return token;
}

// ---------------------------------------------------------------------------
// Other

char* NewCopyOfCString(const char* s) {
  if (s == nullptr) return nullptr;
  const size_t size = strlen(s) + 1;
  char* copy = new char[size];
  memcpy(copy, s, size);
  return copy;
}

char* NewCopyOfBytes(const char* p, size_t n) {
  if (p == nullptr) return nullptr;
  char* copy = new char[n + 1];
  memcpy(copy, p, n);
  copy[n] = '\0';
  return copy;
}

std::string PrefixUpperBound(StringPiece s) {
  std::string bound = s.ToString();
  // A byte of 0xFF cannot be raised, so it is dropped and the one before it is raised instead:
  // "ab\xFF" becomes "ac". The cast is needed because a signed char holds 0xFF as -1.
  while (!bound.empty() && static_cast<unsigned char>(bound.back()) == 0xFF) {
    bound.pop_back();
  }
  if (!bound.empty()) ++bound.back();
  return bound;
}

std::string NextStringAfter(StringPiece s) {
  std::string next = s.ToString();
  next.push_back('\0');
  return next;
}

// Tries to cut a after its first byte that differs from b and to raise that byte: "abcdef" and
// "abx" share 2 bytes, 'c' becomes 'd', and the result is "abd". *output is set to a first, as the
// answer whenever this does not work.
void ShortSeparatorBetween(StringPiece a, StringPiece b, std::string* output) {
  const int common = CommonPrefix(a, b).size();
  output->assign(a.data(), a.size());
  if (common >= a.size() || common >= b.size()) return;
  const unsigned char byte = static_cast<unsigned char>(a[common]);
  // When the differing byte is the last of a, raising it would save no length.
  if (common == a.size() - 1 || byte == 0xFF) return;
  std::string candidate(a.data(), common);
  candidate.push_back(static_cast<char>(byte + 1));
  // Raising can reach b: "abcd" and "abd" give the candidate "abd", which is not below b, so a
  // stays. The test also keeps a when a is above b.
  if (StringPiece(candidate) < b) output->swap(candidate);
}

void PutTwoDigits(int i, char* dest) {
  // Both checks keep the index inside the digit table.
  CHECK(i >= 0);
  CHECK(i < 100);
  dest[0] = kTwoDigits[2 * i];
  dest[1] = kTwoDigits[2 * i + 1];
}

char* FormatRfc1123Time(int64 seconds, char* buffer) {
  static const char kDays[7][4] = {"Sun", "Mon", "Tue", "Wed",
                                   "Thu", "Fri", "Sat"};
  static const char kMonths[12][4] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  if (seconds == 0) seconds = time(nullptr);
  const time_t t = static_cast<time_t>(seconds);
  struct tm tm;
  // gmtime_r fails when the year does not fit its int field. The sum is done in long long so that
  // it cannot overflow, and the limit of 9999 keeps year / 100 within the range of PutTwoDigits.
  if (gmtime_r(&t, &tm) == nullptr || tm.tm_year + 1900LL < 0 ||
      tm.tm_year + 1900LL > 9999) {
    memcpy(buffer, "Invalid:", 8);
    FastInt64ToBufferLeft(seconds, buffer + 8);
    return buffer;
  }
  if (tm.tm_wday < 0 || tm.tm_wday > 6) {
    LOG(FATAL) << "tm.tm_wday: " << tm.tm_wday;
  }
  if (tm.tm_mon < 0 || tm.tm_mon > 11) {
    LOG(FATAL) << "tm.tm_mon: " << tm.tm_mon;
  }
  const int year = tm.tm_year + 1900;
  char* p = buffer;
  memcpy(p, kDays[tm.tm_wday], 3);
  memcpy(p + 3, ", ", 2);
  PutTwoDigits(tm.tm_mday, p + 5);
  p[7] = ' ';
  memcpy(p + 8, kMonths[tm.tm_mon], 3);
  p[11] = ' ';
  // The year always takes four columns: 2024 is written as 20 and 24, the year 7 as 00 and 07.
  PutTwoDigits(year / 100, p + 12);
  PutTwoDigits(year % 100, p + 14);
  p[16] = ' ';
  PutTwoDigits(tm.tm_hour, p + 17);
  p[19] = ':';
  PutTwoDigits(tm.tm_min, p + 20);
  p[22] = ':';
  PutTwoDigits(tm.tm_sec, p + 23);
  // These bytes fill offsets 25..29, which is why buffer needs 30.
  memcpy(p + 25, " GMT", 5);  // with the NUL
  return buffer;
}

int FormatToBuffer(char* buffer, int capacity, const char* format, ...) {
  // A capacity below 1 holds not even the NUL; as a size_t it would read as
  // a huge buffer.
  if (capacity <= 0) return 0;
  va_list ap;
  va_start(ap, format);
  const int result =
      vsnprintf(buffer, static_cast<size_t>(capacity), format, ap);
  va_end(ap);
  // vsnprintf returns the length of the full text without its NUL. With a capacity of 4, "abc"
  // gives 3 and fits; "abcd" gives 4, so the result is 0 although buffer holds "abc". An empty
  // text also returns 0.
  if (result < 0 || result >= capacity) return 0;
  return result;
}

bool ReadUntilDelimiter(FILE* stream, std::string* line, char delim) {
  line->clear();
  // True after a call that handed out an unterminated last line, since that read has already met
  // the end.
  if (feof(stream)) return false;
  for (;;) {
    // The error flag stays set until it is cleared, so an earlier failure stops the read too.
    // After an error *line may hold part of a line.
    if (ferror(stream)) return false;
    const int c = getc(stream);
    // A last line without a delimiter is still a line: hand it out now and
    // report the end on the next call, so a read loop does not drop it.
    if (c == EOF) return !line->empty() && !ferror(stream);
    // getc returns bytes as 0..255, so delim is converted the same way; a signed 0xFF would be -1
    // and never match.
    if (c == static_cast<unsigned char>(delim)) return true;
    line->push_back(static_cast<char>(c));
  }
}

CharacterSet::CharacterSet() : bits_() {}

// bits_() clears the words first, as Add only sets bits. NUL cannot become a member through this
// constructor.
CharacterSet::CharacterSet(const char* bytes) : bits_() {
  for (; *bytes != '\0'; ++bytes) Add(static_cast<unsigned char>(*bytes));
}

// The length comes from the piece, so a NUL can be a member. The cast keeps high bytes positive:
// 0xFF is bit 63 of word 3.
CharacterSet::CharacterSet(StringPiece bytes) : bits_() {
  for (int i = 0; i < bytes.size(); ++i) {
    Add(static_cast<unsigned char>(bytes[i]));
  }
}
