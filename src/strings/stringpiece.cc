/*
 * Searches, slices, copies and parses a pointer-and-length view without owning its bytes. Searches
 * return offsets from the start of the view, or npos, and compare positions as unsigned, so a
 * negative position acts like one far past the end. Searches for a set of bytes hand a one-byte
 * set to the char overload and build a ByteSet for larger ones. The constructors that take a
 * position are fatal when it is out of range, whereas substr clamps. Functions taking a
 * StringPiece pointer move the ends of that view and leave the bytes alone.
 */
#include "strings/stringpiece.h"

#include <algorithm>
#include <ostream>

#include "base/logging.h"
#include "strings/memutil.h"

namespace {

// Must be signed: the backward loops below end when the index drops under zero.
typedef StringPiece::size_type size_type;

// Positions are compared as unsigned values.
inline uint32 U(size_type v) { return static_cast<uint32>(v); }

// The range from '\t' to '\r' also takes in newline, vertical tab and form feed. The test does not
// depend on the locale.
inline bool IsWhiteSpace(char c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}

// A lookup table by byte value, filled once per search so that each scanned byte costs one lookup
// however large the set is.
struct ByteSet {
  bool member[256] = {};
  explicit ByteSet(StringPiece set) {
    for (int i = 0; i < set.size(); ++i) {
      // Plain char may be signed, and a byte of 0x80 or more would then give a negative index.
      member[static_cast<unsigned char>(set.data()[i])] = true;
    }
  }
  bool Has(char c) const { return member[static_cast<unsigned char>(c)]; }
};

// min(size - 1, pos) compared as unsigned; the piece must not be empty.
inline size_type LastStart(size_type size, size_type pos) {
  // With size 5, pos 2 gives 2, while pos 9 or a negative pos gives 4.
  return static_cast<size_type>(std::min(U(size - 1), U(pos)));
}

}  // namespace

// Gives the constant storage, so that it can be bound to a reference.
const stringpiece_ssize_type StringPiece::npos;

// The rest of x from pos on, sharing its bytes. A pos equal to the length is allowed and gives an
// empty piece.
StringPiece::StringPiece(StringPiece x, stringpiece_ssize_type pos) {
  CHECK(0 <= pos);
  CHECK(pos <= x.length_);
  ptr_ = x.ptr_ + pos;
  length_ = x.length_ - pos;
}

StringPiece::StringPiece(StringPiece x, stringpiece_ssize_type pos,
                         stringpiece_ssize_type len) {
  CHECK(0 <= pos);
  CHECK(pos <= x.length_);
  CHECK(len >= 0);
  ptr_ = x.ptr_ + pos;
  // A len that is too large is cut, not refused: pos 2 and len 10 on 5 bytes gives 3.
  length_ = std::min(x.length_ - pos, len);
}

void StringPiece::LogFatalSizeTooBig(size_t size, const char* details) {
  LOG(FATAL) << "size too big: " << size << " details: " << details;
  abort();  // not reached
}

// Replaces the old content of target. The piece must not view target, because the resize may move
// or cut the bytes about to be read.
void StringPiece::CopyToString(std::string* target) const {
  target->resize(length_);
  if (length_ > 0) memcpy(&(*target)[0], ptr_, length_);
}

void StringPiece::AppendToString(std::string* target) const {
  if (length_ > 0) target->append(ptr_, length_);
}

// Returns the number of bytes written and adds no terminator. With length 5, pos 3 and n 10 it
// copies 2; a negative n counts as huge and copies the rest.
stringpiece_ssize_type StringPiece::copy(char* buf, size_type n,
                                         size_type pos) const {
  const uint32 ulen = U(length_);
  // Keeps the subtraction below from wrapping. A pos equal to the length passes and copies
  // nothing.
  CHECK(U(pos) <= ulen) << "requires 'pos' in [0,size).";
  const size_type count = static_cast<size_type>(std::min(U(n), ulen - U(pos)));
  if (count > 0) memcpy(buf, ptr_ + pos, count);
  return count;
}

bool StringPiece::contains(StringPiece s) const { return find(s, 0) != npos; }

// The result counts from the start of the piece, not from pos: finding "b" in "abab" from 2 gives
// 3.
stringpiece_ssize_type StringPiece::find(StringPiece s, size_type pos) const {
  if (U(pos) > U(length_)) return npos;
  // Tested after the range check, so an empty s matches at pos up to and including the length, but
  // not beyond.
  if (s.length_ == 0) return pos;
  const char* result = MemFind(ptr_ + pos, length_ - pos, s.ptr_, s.length_);
  return result == nullptr ? npos : static_cast<size_type>(result - ptr_);
}

stringpiece_ssize_type StringPiece::find(char c, size_type pos) const {
  if (length_ <= 0 || U(pos) >= U(length_)) return npos;
  const char* result =
      static_cast<const char*>(memchr(ptr_ + pos, c, length_ - pos));
  return result == nullptr ? npos : static_cast<size_type>(result - ptr_);
}

// Here pos limits where a match may start, not where it ends: in "abcabc", searching for "abc"
// gives 3 with pos 3, but 0 with pos 2.
stringpiece_ssize_type StringPiece::rfind(StringPiece s, size_type pos) const {
  // Also keeps length_ - s.length_ from going negative below.
  if (length_ < s.length_) return npos;
  if (s.length_ == 0) {
    return static_cast<size_type>(std::min(U(length_), U(pos)));
  }
  const size_type last =
      static_cast<size_type>(std::min(U(length_ - s.length_), U(pos)));
  for (size_type i = last; i >= 0; --i) {
    if (memcmp(ptr_ + i, s.ptr_, s.length_) == 0) return i;
  }
  return npos;
}

stringpiece_ssize_type StringPiece::rfind(char c, size_type pos) const {
  if (length_ <= 0) return npos;
  for (size_type i = LastStart(length_, pos); i >= 0; --i) {
    if (ptr_[i] == c) return i;
  }
  return npos;
}

stringpiece_ssize_type StringPiece::find_first_of(StringPiece s,
                                                  size_type pos) const {
  if (length_ <= 0 || s.length_ <= 0 || U(pos) >= U(length_)) return npos;
  if (s.length_ == 1) return find(s.ptr_[0], pos);
  const ByteSet set(s);
  for (size_type i = pos; i < length_; ++i) {
    if (set.Has(ptr_[i])) return i;
  }
  return npos;
}

stringpiece_ssize_type StringPiece::find_first_not_of(StringPiece s,
                                                      size_type pos) const {
  if (length_ <= 0) return npos;
  // With nothing to exclude, the byte at pos itself qualifies, provided pos is inside the piece.
  if (s.length_ <= 0) return U(pos) < U(length_) ? pos : npos;
  if (s.length_ == 1) return find_first_not_of(s.ptr_[0], pos);
  if (U(pos) >= U(length_)) return npos;
  const ByteSet set(s);
  for (size_type i = pos; i < length_; ++i) {
    if (!set.Has(ptr_[i])) return i;
  }
  return npos;
}

stringpiece_ssize_type StringPiece::find_first_not_of(char c,
                                                      size_type pos) const {
  if (length_ <= 0 || U(pos) >= U(length_)) return npos;
  for (size_type i = pos; i < length_; ++i) {
    if (ptr_[i] != c) return i;
  }
  return npos;
}

// Scans backwards from pos, which is included, or from the last byte when pos lies beyond it.
stringpiece_ssize_type StringPiece::find_last_of(StringPiece s,
                                                 size_type pos) const {
  if (length_ <= 0 || s.length_ <= 0) return npos;
  if (s.length_ == 1) return rfind(s.ptr_[0], pos);
  const ByteSet set(s);
  for (size_type i = LastStart(length_, pos); i >= 0; --i) {
    if (set.Has(ptr_[i])) return i;
  }
  return npos;
}

stringpiece_ssize_type StringPiece::find_last_not_of(StringPiece s,
                                                     size_type pos) const {
  if (length_ <= 0) return npos;
  // Needs the empty check above, since LastStart has no valid answer for size 0.
  const size_type start = LastStart(length_, pos);
  if (s.length_ <= 0) return start;
  if (s.length_ == 1) return find_last_not_of(s.ptr_[0], pos);
  const ByteSet set(s);
  for (size_type i = start; i >= 0; --i) {
    if (!set.Has(ptr_[i])) return i;
  }
  return npos;
}

stringpiece_ssize_type StringPiece::find_last_not_of(char c,
                                                     size_type pos) const {
  if (length_ <= 0) return npos;
  for (size_type i = LastStart(length_, pos); i >= 0; --i) {
    if (ptr_[i] != c) return i;
  }
  return npos;
}

// Out-of-range arguments are clamped: on 6 bytes, pos 4 with n 10 gives the last 2, and pos 9
// gives an empty piece at the end. A negative pos also gives an empty piece, while a negative n
// takes all that is left.
StringPiece StringPiece::substr(size_type pos, size_type n) const {
  const uint32 start = std::min(U(pos), U(length_));
  const uint32 count = std::min(U(n), U(length_) - start);
  return StringPiece(ptr_ + start, static_cast<size_type>(count));
}

std::ostream& operator<<(std::ostream& o, StringPiece piece) {
  // Unformatted output: embedded NULs are written and the stream's field width is ignored.
  o.write(piece.data(), piece.size());
  return o;
}

size_t StringPieceHash::operator()(StringPiece s) const {
  // FNV-1a over the bytes.
  uint64 h = 14695981039346656037ull;
  for (int i = 0; i < s.size(); ++i) {
    // Without the cast a signed char would be sign-extended, and bytes from 0x80 up would hash
    // differently across platforms.
    h = (h ^ static_cast<unsigned char>(s.data()[i])) * 1099511628211ull;
  }
  return static_cast<size_t>(h);
}

int StripLeadingWhiteSpace(StringPiece* s) {
  int count = 0;
  while (count < s->size() && IsWhiteSpace(s->data()[count])) ++count;
  // Removed in one step after counting, so the loop's indexes refer to an unchanged view.
  s->remove_prefix(count);
  return count;
}

int StripTrailingWhiteSpace(StringPiece* s) {
  int count = 0;
  while (count < s->size() && IsWhiteSpace(s->data()[s->size() - 1 - count])) {
    ++count;
  }
  s->remove_suffix(count);
  return count;
}

// A piece of nothing but white space is emptied by the first call, so the second adds 0 and no
// byte is counted twice.
int StripWhiteSpace(StringPiece* s) {
  const int leading = StripLeadingWhiteSpace(s);
  return leading + StripTrailingWhiteSpace(s);
}

// The character goes too: "key=val" with '=' leaves "val". If it is absent, the piece ends up
// empty.
void StripThroughChar(StringPiece* s, char c) {
  const stringpiece_ssize_type at = s->find(c);
  s->remove_prefix(at == StringPiece::npos ? s->size() : at + 1);
}

// Takes the digits at the front and leaves the rest: "42ab" gives 42 and "ab". On failure neither
// *s nor *value is changed, because both are written after the last check.
bool ConsumeLeadingDecimal(StringPiece* s, uint64* value) {
  if (s->empty()) return false;
  const uint64 kMax = 18446744073709551615ull;
  uint64 v = 0;
  int digits = 0;
  while (digits < s->size()) {
    const char c = s->data()[digits];
    if (c < '0' || c > '9') break;
    const uint64 d = static_cast<uint64>(c - '0');
    // Tests for overflow before multiplying. At v = 1844674407370955161 a further 5 just fits,
    // while for 6 the limit drops to 1844674407370955160 and the call fails.
    if (v > (kMax - d) / 10) return false;
    v = v * 10 + d;
    ++digits;
  }
  if (digits == 0) return false;
  s->remove_prefix(digits);
  *value = v;
  return true;
}

bool CaseEqual(StringPiece a, StringPiece b) {
  // Sizes are compared first, so the comparison reads no further than either piece.
  return a.size() == b.size() &&
         MemCaseCompare(a.data(), b.data(), a.size()) == 0;
}

bool CaseHasPrefix(StringPiece s, StringPiece prefix) {
  return s.size() >= prefix.size() &&
         MemCaseCompare(s.data(), prefix.data(), prefix.size()) == 0;
}

bool CaseHasSuffix(StringPiece s, StringPiece suffix) {
  return s.size() >= suffix.size() &&
         MemCaseCompare(s.data() + s.size() - suffix.size(), suffix.data(),
                        suffix.size()) == 0;
}

stringpiece_ssize_type CaseFind(StringPiece haystack, StringPiece needle) {
  if (needle.empty()) return 0;
  // Tries each start that leaves room for the needle: 0 to 3 for 5 bytes and a needle of 2. A
  // needle longer than the haystack skips the loop and gives npos.
  for (int i = 0; i + needle.size() <= haystack.size(); ++i) {
    if (MemCaseCompare(haystack.data() + i, needle.data(), needle.size()) ==
        0) {
      return i;
    }
  }
  return StringPiece::npos;
}

// The result views the bytes of a, not b, so it is valid as long as those are. Bytes must match
// exactly, including case.
StringPiece CommonPrefix(StringPiece a, StringPiece b) {
  if (a.empty() || b.empty()) return StringPiece();
  const int limit = std::min(a.size(), b.size());
  int k = 0;
  while (k < limit && a.data()[k] == b.data()[k]) ++k;
  return StringPiece(a.data(), k);
}
