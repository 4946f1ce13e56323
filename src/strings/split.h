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

#include <string>
#include <utility>
#include <vector>

#include "strings/split_internal.h"
#include "strings/stringpiece.h"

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

#endif  // STRINGS_SPLIT_H_
