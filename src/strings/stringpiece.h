// StringPiece: a non-owning view of a run of bytes (pointer and signed 32-bit
// length). The bytes may contain NUL and are not NUL-terminated; whoever made
// the piece keeps them alive and unchanged while it is used.
//
// Positions are compared as unsigned values, so npos (and any negative
// position) reads as larger than every real position.
#ifndef STRINGS_STRINGPIECE_H_
#define STRINGS_STRINGPIECE_H_

#include <cassert>
#include <cstddef>
#include <cstring>
#include <iosfwd>
#include <string>

#include "base/integral_types.h"

typedef int32 stringpiece_ssize_type;

class StringPiece {
 public:
  typedef stringpiece_ssize_type size_type;
  static const stringpiece_ssize_type npos = -1;

  StringPiece() : ptr_(nullptr), length_(0) {}
  StringPiece(const char* str)  // NOLINT(runtime/explicit)
      : ptr_(str), length_(0) {
    if (str != nullptr) length_ = CheckedSsizeTFromSizeT(strlen(str));
  }
  StringPiece(const std::string& str)  // NOLINT(runtime/explicit)
      : ptr_(str.data()), length_(CheckedSsizeTFromSizeT(str.size())) {}
  StringPiece(const char* offset, stringpiece_ssize_type len)
      : ptr_(offset), length_(len) {
    assert(len >= 0);
  }
  // The piece of x from pos to its end; pos must lie in [0, x.size()].
  StringPiece(StringPiece x, stringpiece_ssize_type pos);
  // At most len bytes of x from pos.
  StringPiece(StringPiece x, stringpiece_ssize_type pos,
              stringpiece_ssize_type len);

  const char* data() const { return ptr_; }
  stringpiece_ssize_type size() const { return length_; }
  stringpiece_ssize_type length() const { return length_; }
  bool empty() const { return length_ == 0; }

  void clear() {
    ptr_ = nullptr;
    length_ = 0;
  }
  void set(const char* data, stringpiece_ssize_type len) {
    assert(len >= 0);
    ptr_ = data;
    length_ = len;
  }
  void set(const char* str) {
    ptr_ = str;
    length_ = str == nullptr ? 0 : CheckedSsizeTFromSizeT(strlen(str));
  }

  char operator[](stringpiece_ssize_type i) const {
    assert(0 <= i);
    assert(i < length_);
    return ptr_[i];
  }

  void remove_prefix(stringpiece_ssize_type n) {
    assert(length_ >= n);
    ptr_ += n;
    length_ -= n;
  }
  void remove_suffix(stringpiece_ssize_type n) {
    assert(length_ >= n);
    length_ -= n;
  }

  // Removes x from the start (end) when the piece starts (ends) with it.
  bool consume_prefix(StringPiece x) {
    if (!starts_with(x)) return false;
    ptr_ += x.length_;
    length_ -= x.length_;
    return true;
  }
  bool consume_suffix(StringPiece x) {
    if (!ends_with(x)) return false;
    length_ -= x.length_;
    return true;
  }

  // An empty x always matches (and is never handed to memcmp, whose
  // pointers must not be null).
  bool starts_with(StringPiece x) const {
    return x.length_ == 0 ||
           (length_ >= x.length_ && memcmp(ptr_, x.ptr_, x.length_) == 0);
  }
  bool ends_with(StringPiece x) const {
    return x.length_ == 0 ||
           (length_ >= x.length_ &&
            memcmp(ptr_ + length_ - x.length_, x.ptr_, x.length_) == 0);
  }

  // <0, 0 or >0 as the bytes compare (shorter piece first on a tie).
  int compare(StringPiece x) const {
    const stringpiece_ssize_type n = length_ < x.length_ ? length_ : x.length_;
    const int r = n == 0 ? 0 : memcmp(ptr_, x.ptr_, n);
    if (r != 0) return r;
    return length_ < x.length_ ? -1 : (length_ > x.length_ ? 1 : 0);
  }

  std::string ToString() const {
    return ptr_ == nullptr ? std::string() : std::string(ptr_, length_);
  }
  std::string as_string() const { return ToString(); }
  void CopyToString(std::string* target) const;
  void AppendToString(std::string* target) const;

  // Copies up to n bytes from pos into buf; returns the count copied.
  stringpiece_ssize_type copy(char* buf, size_type n, size_type pos = 0) const;

  bool contains(StringPiece s) const;

  stringpiece_ssize_type find(StringPiece s, size_type pos = 0) const;
  stringpiece_ssize_type find(char c, size_type pos = 0) const;
  stringpiece_ssize_type rfind(StringPiece s, size_type pos = npos) const;
  stringpiece_ssize_type rfind(char c, size_type pos = npos) const;

  stringpiece_ssize_type find_first_of(StringPiece s, size_type pos = 0) const;
  stringpiece_ssize_type find_first_of(char c, size_type pos = 0) const {
    return find(c, pos);
  }
  stringpiece_ssize_type find_first_not_of(StringPiece s,
                                           size_type pos = 0) const;
  stringpiece_ssize_type find_first_not_of(char c, size_type pos = 0) const;
  stringpiece_ssize_type find_last_of(StringPiece s,
                                      size_type pos = npos) const;
  stringpiece_ssize_type find_last_of(char c, size_type pos = npos) const {
    return rfind(c, pos);
  }
  stringpiece_ssize_type find_last_not_of(StringPiece s,
                                          size_type pos = npos) const;
  stringpiece_ssize_type find_last_not_of(char c, size_type pos = npos) const;

  StringPiece substr(size_type pos, size_type n = npos) const;

  // Writes the FATAL record "size too big: <size> details: <details>".
  [[noreturn]] static void LogFatalSizeTooBig(size_t size, const char* details);

 private:
  static stringpiece_ssize_type CheckedSsizeTFromSizeT(size_t size) {
    if (size > static_cast<size_t>(2147483647)) {
      LogFatalSizeTooBig(size, "size_t to int conversion");
    }
    return static_cast<stringpiece_ssize_type>(size);
  }

  const char* ptr_;
  stringpiece_ssize_type length_;
};

inline bool operator==(StringPiece x, StringPiece y) {
  return x.size() == y.size() &&
         (x.size() == 0 || memcmp(x.data(), y.data(), x.size()) == 0);
}
inline bool operator!=(StringPiece x, StringPiece y) { return !(x == y); }
inline bool operator<(StringPiece x, StringPiece y) { return x.compare(y) < 0; }
inline bool operator>(StringPiece x, StringPiece y) { return y < x; }
inline bool operator<=(StringPiece x, StringPiece y) { return !(y < x); }
inline bool operator>=(StringPiece x, StringPiece y) { return !(x < y); }

// Writes the bytes unformatted (width and fill are not applied).
std::ostream& operator<<(std::ostream& o, StringPiece piece);

// Hash of the bytes, for hash containers keyed by pieces.
struct StringPieceHash {
  size_t operator()(StringPiece s) const;
};

// White space is the bytes 0x09..0x0D and 0x20. Each returns the number of
// bytes removed from the view.
int StripLeadingWhiteSpace(StringPiece* s);
int StripTrailingWhiteSpace(StringPiece* s);
int StripWhiteSpace(StringPiece* s);

// Removes everything up to and including the first c; the whole view when c
// does not occur.
void StripThroughChar(StringPiece* s, char c);

// Reads the decimal digits at the start of the view into *value and removes
// them. False (view and value untouched) when there is no digit or the value
// exceeds 18446744073709551615.
bool ConsumeLeadingDecimal(StringPiece* s, uint64* value);

// Comparisons that fold only 'A'..'Z'.
bool CaseEqual(StringPiece a, StringPiece b);
bool CaseHasPrefix(StringPiece s, StringPiece prefix);
bool CaseHasSuffix(StringPiece s, StringPiece suffix);
stringpiece_ssize_type CaseFind(StringPiece haystack, StringPiece needle);

// The view over a's first bytes that b shares exactly; a null piece when
// either is empty.
StringPiece CommonPrefix(StringPiece a, StringPiece b);

#endif  // STRINGS_STRINGPIECE_H_
