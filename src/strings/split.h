// Cutting texts into pieces at delimiters.
//
//   for (StringPiece piece : strings::Split(line, ",")) ...
//   std::vector<std::string> words =
//       strings::Split(text, strings::delimiter::AnyOf(" \t"),
//                      strings::SkipEmpty());
//   std::pair<std::string, std::string> kv = strings::Split(
//       "k=v=w", strings::delimiter::LimitImpl<strings::delimiter::Literal>(
//                    strings::delimiter::Literal("="), 1));  // ("k", "v=w")
//
// strings::Split is lazy: the pieces are views into the text, found one at a
// time while the range is walked. A temporary std::string is moved into the
// range, so its pieces must not outlive the range. Text given as a view or an
// lvalue string must outlive the range and its pieces.
//
// A delimiter is an object with
//   StringPiece Find(StringPiece text, int pos);
// that returns the next match at or after pos: a piece with data that starts
// at or after text.data() + pos and ends within the text. No further match is
// the empty piece at the text's end (the "end piece").
#ifndef STRINGS_SPLIT_H_
#define STRINGS_SPLIT_H_

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/integral_types.h"
#include "strings/split_internal.h"
#include "strings/stringpiece.h"
#include "strings/util.h"

namespace strings {
namespace delimiter {

// Matches the literal text. The empty literal cuts a non-empty text into
// single bytes.
class Literal {
 public:
  explicit Literal(StringPiece literal);
  StringPiece Find(StringPiece text, int pos) const;

 private:
  std::string delimiter_;
};

// Matches any one byte of the set. The empty set cuts a non-empty text into
// single bytes.
class AnyOf {
 public:
  explicit AnyOf(StringPiece delimiters);
  StringPiece Find(StringPiece text, int pos) const;

 private:
  std::string delimiters_;
};

// Matches one byte.
class SingleChar {
 public:
  explicit SingleChar(char c) : c_(c) {}
  StringPiece Find(StringPiece text, int pos) const;

 private:
  char c_;
};

// Cuts the text into chunks of `length` bytes (the last may be shorter).
// A length below 1 is fatal.
class FixedLength {
 public:
  explicit FixedLength(int length);
  StringPiece Find(StringPiece text, int pos) const;

 private:
  int length_;
};

// Reports only the first `limit` matches of the wrapped delimiter, so at most
// limit + 1 pieces result and the last one runs to the end of the text.
template <typename Delimiter>
class LimitImpl {
 public:
  LimitImpl(const Delimiter& delimiter, int limit)
      : delimiter_(delimiter), limit_(limit), count_(0) {}

  StringPiece Find(StringPiece text, int pos) {
    const int taken = count_;
    // Stop counting once past the limit so the counter cannot overflow.
    if (count_ <= limit_) ++count_;
    if (taken == limit_) return StringPiece(text.data() + text.size(), 0);
    return delimiter_.Find(text, pos);
  }

 private:
  Delimiter delimiter_;
  int limit_;
  int count_;
};

}  // namespace delimiter

// Splits text at delimiter, keeping the pieces that predicate accepts (all of
// them when no predicate is given). A delimiter given as text is a Literal.
template <typename Delimiter>
internal::Splitter<internal::SelectDelimiter<Delimiter, delimiter::Literal>,
                   internal::NoFilter>
Split(StringPiece text, Delimiter d) {
  typedef internal::SelectDelimiter<Delimiter, delimiter::Literal> D;
  return internal::Splitter<D, internal::NoFilter>(internal::SplitText(text),
                                                   D(d), internal::NoFilter());
}

template <typename Delimiter, typename Predicate>
internal::Splitter<internal::SelectDelimiter<Delimiter, delimiter::Literal>,
                   Predicate>
Split(StringPiece text, Delimiter d, Predicate p) {
  typedef internal::SelectDelimiter<Delimiter, delimiter::Literal> D;
  return internal::Splitter<D, Predicate>(internal::SplitText(text), D(d), p);
}

// A temporary string is kept inside the returned range.
template <typename Delimiter, typename Text,
          typename = typename std::enable_if<
              std::is_same<Text, std::string>::value>::type>
internal::Splitter<internal::SelectDelimiter<Delimiter, delimiter::Literal>,
                   internal::NoFilter>
Split(Text&& text, Delimiter d) {
  typedef internal::SelectDelimiter<Delimiter, delimiter::Literal> D;
  return internal::Splitter<D, internal::NoFilter>(
      internal::SplitText(std::move(text)), D(d), internal::NoFilter());
}

template <typename Delimiter, typename Predicate, typename Text,
          typename = typename std::enable_if<
              std::is_same<Text, std::string>::value>::type>
internal::Splitter<internal::SelectDelimiter<Delimiter, delimiter::Literal>,
                   Predicate>
Split(Text&& text, Delimiter d, Predicate p) {
  typedef internal::SelectDelimiter<Delimiter, delimiter::Literal> D;
  return internal::Splitter<D, Predicate>(internal::SplitText(std::move(text)),
                                          D(d), p);
}

}  // namespace strings

// Splits full at any byte of delimiters (a null pointer is the empty set)
// and adds the non-empty pieces to *result. The functions below add pieces
// after what *result already holds and never remove or change an element.
void SplitStringUsing(const std::string& full, const char* delimiters,
                      std::vector<std::string>* result);

// The pieces of text between spaces, empty ones dropped: the words of a
// blank-separated list.
std::vector<std::string> SplitAtBlanks(const std::string& text);

// The same, keeping empty pieces.
void SplitStringKeepEmpty(const std::string& full, const char* delimiters,
                          std::vector<std::string>* result);

// Adds at most `pieces` pieces, empty ones kept; the last holds the rest of
// the text, delimiters included. 0 means no limit; a negative value gives
// one piece.
void SplitStringLimitedKeepEmpty(const std::string& full,
                                 const char* delimiters, int pieces,
                                 std::vector<std::string>* result);

// Adds views into full, skipping empty pieces when omit_empty is set.
void SplitStringToPieces(StringPiece full, const char* delimiters,
                         std::vector<StringPiece>* result, bool omit_empty);

// Parses "key<kv delimiters>value": the key is everything before the first
// key/value delimiter, the value everything after the run of key/value
// delimiters there. With value delimiters the value is split at them,
// empty pieces dropped. Clears *key and *values first; false when there is
// no key/value delimiter or no value (whatever was parsed stays).
bool SplitKeyAndValues(const std::string& key_value,
                       const std::string& key_value_delimiters,
                       const std::string& value_delimiters, std::string* key,
                       std::vector<std::string>* values);

// Parses a line of key/value pairs separated by pair delimiters (the whole
// line is one pair when there are none). Every pair text gives a pair, also
// one that does not parse; the result is true when all of them parse.
// Clears *pairs first.
bool SplitKeyValuePairs(
    const std::string& line, const std::string& key_value_delimiters,
    const std::string& pair_delimiters,
    std::vector<std::pair<std::string, std::string>>* pairs);

// ---------------------------------------------------------------------------
// Token readers over a C-string cursor.
//
// *source points into a NUL-terminated text. Each reader takes the token that
// starts at *source, moves *source past the delimiter that ends it, and sets
// *source to null when the text is used up. source, delim and value must not
// be null.

// The bytes up to the first byte of delim (any of them; an empty delim finds
// none). A null *source gives the empty string.
std::string SplitOneStringToken(const char** source, const char* delim);

// Numeric tokens. The value is converted as by the C library (leading white
// space and a sign accepted; base 0 reads 0x.. as hexadecimal and 0.. as
// octal) and stored into *value at once (0 when nothing converts). True when a
// number was converted and it ends at the NUL or at a byte of delim; then the
// cursor moves on. Otherwise false and the cursor stays.
//
// The int, int32 and uint32 readers are 32-bit: out-of-range values saturate
// at the 32-bit limits, and a '-' before an unsigned value negates it modulo
// 2^32.
bool SplitOneIntToken(const char** source, const char* delim, int* value);
bool SplitOneInt32Token(const char** source, const char* delim, int32* value);
bool SplitOneUint32Token(const char** source, const char* delim, uint32* value);
bool SplitOneInt64Token(const char** source, const char* delim, int64* value);
bool SplitOneUint64Token(const char** source, const char* delim, uint64* value);
bool SplitOneDoubleToken(const char** source, const char* delim, double* value);
bool SplitOneFloatToken(const char** source, const char* delim, float* value);
// Base 10 only.
bool SplitOneDecimalIntToken(const char** source, const char* delim,
                             int* value);
bool SplitOneDecimalInt32Token(const char** source, const char* delim,
                               int32* value);
bool SplitOneDecimalUint32Token(const char** source, const char* delim,
                                uint32* value);
bool SplitOneDecimalInt64Token(const char** source, const char* delim,
                               int64* value);
bool SplitOneDecimalUint64Token(const char** source, const char* delim,
                                uint64* value);
// Base 16, with an optional 0x or 0X.
bool SplitOneHexUint32Token(const char** source, const char* delim,
                            uint32* value);
bool SplitOneHexUint64Token(const char** source, const char* delim,
                            uint64* value);

// ---------------------------------------------------------------------------
// In-place and escaped splitting, number lists.

// Splits the writable text full at every byte of delim, overwriting each
// delimiter with NUL, and adds pointers to the pieces (empty ones too unless
// omit_empty). A null full gives nothing; an empty one gives one empty piece.
void SplitInPlace(char* full, const char* delim, std::vector<char*>* result,
                  bool omit_empty);
void SplitInPlace(char* full, const char* delim,
                  std::vector<const char*>* result, bool omit_empty);

// A set of byte values: the delimiters of the escaped splitters.
class ByteSet : public CharacterSet {
 public:
  using CharacterSet::CharacterSet;
  void Set(unsigned char c) { Add(c); }
  bool Test(unsigned char c) const { return Contains(c); }
};

// Splits src at the bytes of delimiters and adds the non-empty pieces to
// *result. A backslash escapes a following backslash or delimiter, which is
// then taken literally and the backslash dropped; before any other byte the
// backslash stays ("a\xb" stays as it is). The backslash itself must not be
// a delimiter (fatal).
void SplitEscapedString(StringPiece src, const ByteSet& delimiters,
                        std::vector<std::string>* result);
// The same, keeping empty pieces (an empty src gives one empty piece).
void SplitEscapedStringKeepEmpty(StringPiece src, const ByteSet& delimiters,
                                 std::vector<std::string>* result);
// The non-empty pieces inserted into a set.
void SplitEscapedStringToSet(StringPiece src, const ByteSet& delimiters,
                             std::set<std::string>* result);

// Parses a decimal range token "N", "N-", "-M" or "N-M" that ends at the NUL
// or at white space: N is stored into *from and M into *to, and only when the
// whole token parses. A null or empty text, or one that starts with white
// space, is true and sets nothing; a token that does not parse is false and
// sets nothing. The numbers saturate at the 32-bit limits.
bool SplitIntRange(const char* text, int* from, int* to);

// Reads white-space separated decimal numbers and adds them to *result.
// Returns the first byte not consumed: the NUL after a clean list, trailing
// white space, the start of a token that is not a number, or the byte that
// ended a number when it is not white space (the ',' of "1,2").
// SplitToIntVector saturates at the 32-bit limits. A null text adds nothing
// and returns null.
const char* SplitToIntVector(const char* text, std::vector<int>* result);
const char* SplitToInt64Vector(const char* text, std::vector<int64>* result);

// ---------------------------------------------------------------------------
// Lines: comma-separated values, bracketed columns, wrapping.
//
// White space here is the six ASCII bytes space, \t, \n, \v, \f and \r.

// Splits line in place at delimiter and adds the columns to *cols. Leading
// and trailing white space (other than the delimiter) is dropped from each
// column. With the delimiter ',' a column that starts with '"' is quoted: it
// runs to the closing '"' ("" stands for one '"', a missing closing quote
// runs to the end of the line) and anything after it up to the next
// delimiter is ignored. A delimiter at the very end adds one empty column; an
// empty line adds none. The columns point into line, which receives NULs.
void SplitCSVLineWithDelimiter(char* line, char delimiter,
                               std::vector<char*>* cols);
// With the delimiter ','.
void SplitCSVLine(char* line, std::vector<char*>* cols);
// The same on a copy of line (up to its first NUL), the columns as strings.
void SplitCSVLineToStrings(const std::string& line, char delimiter,
                           std::vector<std::string>* cols);

// Splits line at delimiter except inside brackets. symbol_pairs lists
// bracket pairs, opener then closer ("()[]"); a pair of the same byte twice
// ('""') opens and closes itself, and a last unpaired byte is its own closer.
// Brackets nest. The columns are added to *cols, which must not be null
// (fatal).
//
// The C-string form writes NULs over the delimiters and returns null when
// every bracket was closed, else a pointer to the stray closer or to the
// line's NUL (unclosed brackets); the columns found so far stay in *cols. The
// StringPiece form returns true when every bracket was closed.
char* SplitBracketedLine(char* line, char delimiter, const char* symbol_pairs,
                         std::vector<char*>* cols);
bool SplitBracketedLine(StringPiece line, char delimiter,
                        const char* symbol_pairs,
                        std::vector<StringPiece>* cols);
// The same where a backslash makes the next byte ordinary; the backslash
// stays in the column.
char* SplitBracketedLineWithEscapes(char* line, char delimiter,
                                    const char* symbol_pairs,
                                    std::vector<char*>* cols);
bool SplitBracketedLineWithEscapes(StringPiece line, char delimiter,
                                   const char* symbol_pairs,
                                   std::vector<StringPiece>* cols);

// Shortens *s to at most max_len bytes when its C string is longer,
// preferring to cut at white space near the end and appending "..." when
// max_len is at least 4. A negative max_len counts as 0.
void TruncateAtWhitespace(std::string* s, int max_len);

// Adds the lines of text wrapped to max_len bytes, each cut at white space
// where there is some near its end (that white space starts the next line).
// With max_lines > 0 at most that many lines are added and the last one,
// when the text goes on, is shortened and ends in "..." (when max_len > 3).
// Nothing happens when max_len <= 0 or text is null.
void WrapToLines(const char* text, int max_len, int max_lines,
                 std::vector<std::string>* result);

#endif  // STRINGS_SPLIT_H_
