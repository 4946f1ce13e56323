/*
 * Breaks text into pieces by delimiters, escapes, CSV rules or brackets, reads numbers and ranges,
 * and shortens or wraps long text. The delimiter classes tell strings::Split where the next match
 * from a position lies; AppendTo gathers the pieces, and the key and value functions build on
 * that. Results are added to the caller's containers, except that the key and value functions
 * clear theirs first. The CSV and char* bracket routines write NULs into the caller's buffer and
 * hand out pointers into it, and StringPiece results point into the caller's text, so that memory
 * must outlive the results.
 */
#include "strings/split.h"

#include <assert.h>
#include <errno.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <limits>

#include "base/logging.h"
#include "strings/numbers.h"
#include "strings/util.h"

namespace strings {
namespace delimiter {
namespace {

// The empty piece at the end of the text: no further match.
inline StringPiece EndPiece(StringPiece text) {
  return StringPiece(text.data() + text.size(), 0);
}

// The empty piece one byte past pos: cuts the text into single bytes.
inline StringPiece NextByte(StringPiece text, int pos) {
  return StringPiece(text.data() + std::min(pos + 1, text.size()), 0);
}

// The match of length len at offset i, or the end piece when i is npos.
inline StringPiece MatchAt(StringPiece text, int i, int len) {
  if (i == StringPiece::npos) return EndPiece(text);
  return StringPiece(text.data() + i, len);
}

// Makes the delimiter objects hold their own bytes, so the caller's delimiter text need not
// outlive them. A piece with null data becomes an empty string.
inline std::string Own(StringPiece piece) {
  return piece.data() == nullptr ? std::string()
                                 : std::string(piece.data(), piece.size());
}

}  // namespace

Literal::Literal(StringPiece literal) : delimiter_(Own(literal)) {}

// One byte is searched for as a byte, an empty literal cuts after each byte of non-empty text, and
// a longer literal must match as a whole: "--" in "a--b" from 0 matches the two bytes at offset 1.
StringPiece Literal::Find(StringPiece text, int pos) const {
  if (delimiter_.size() == 1) {
    return MatchAt(text, text.find(delimiter_[0], pos), 1);
  }
  if (delimiter_.empty() && !text.empty()) return NextByte(text, pos);
  const StringPiece literal(delimiter_);
  return MatchAt(text, text.find(literal, pos), literal.size());
}

AnyOf::AnyOf(StringPiece delimiters) : delimiters_(Own(delimiters)) {}

// Each match is one byte long, whichever byte of the set is found. With the set ", " the text "a,
// b" matches at 1 and again at 2, which leaves an empty piece between them unless the caller skips
// empty ones.
StringPiece AnyOf::Find(StringPiece text, int pos) const {
  if (delimiters_.empty() && !text.empty()) return NextByte(text, pos);
  return MatchAt(text, text.find_first_of(StringPiece(delimiters_), pos), 1);
}

StringPiece SingleChar::Find(StringPiece text, int pos) const {
  return MatchAt(text, text.find(c_, pos), 1);
}

// A length of 0 would make Find return an empty match at pos itself, so a walk over the text could
// not advance.
FixedLength::FixedLength(int length) : length_(length) { CHECK(length > 0); }

// The match is empty because no byte is dropped between pieces. For "abcde" and length 2, Find
// gives offset 2 from 0, offset 4 from 2, and the end piece from 4. pos must not exceed
// text.size().
StringPiece FixedLength::Find(StringPiece text, int pos) const {
  const StringPiece rest(text.data() + pos, text.size() - pos);
  // Strictly greater: when exactly length_ bytes remain they are the last piece, and a cut after
  // them would add an empty one.
  if (rest.size() > length_) return StringPiece(rest.data() + length_, 0);
  return EndPiece(text);
}

}  // namespace delimiter
}  // namespace strings

namespace {

// Adds the split's pieces to *result: moved in whole when *result is empty,
// otherwise appended after the existing elements.
template <typename Splitter>
void AppendTo(const Splitter& splitter, std::vector<std::string>* result) {
  if (result->empty()) {
    *result = static_cast<std::vector<std::string>>(splitter);
    return;
  }
  // Views are enough here, since each piece is copied once, straight into its place in *result.
  const std::vector<StringPiece> pieces = splitter;
  const size_t old_size = result->size();
  result->resize(old_size + pieces.size());
  for (size_t i = 0; i < pieces.size(); ++i) {
    (*result)[old_size + i].assign(pieces[i].data(), pieces[i].size());
  }
}

// A null delimiter string counts as the empty set, for which AnyOf::Find cuts the text into single
// bytes.
inline StringPiece SetOf(const char* delimiters) {
  return delimiters == nullptr ? StringPiece("") : StringPiece(delimiters);
}

}  // namespace

// Runs of delimiters, and delimiters at either end, give no pieces because empty ones are skipped.
// Pieces already in *result stay.
void SplitStringUsing(const std::string& full, const char* delimiters,
                      std::vector<std::string>* result) {
  AppendTo(strings::Split(full, strings::delimiter::AnyOf(SetOf(delimiters)),
                          strings::SkipEmpty()),
           result);
}

// Cuts at the space character alone; tabs and newlines stay inside the pieces.
std::vector<std::string> SplitAtBlanks(const std::string& text) {
  std::vector<std::string> pieces;
  SplitStringUsing(text, " ", &pieces);
  return pieces;
}

void SplitStringKeepEmpty(const std::string& full, const char* delimiters,
                          std::vector<std::string>* result) {
  AppendTo(strings::Split(full, strings::delimiter::AnyOf(SetOf(delimiters))),
           result);
}

void SplitStringLimitedKeepEmpty(const std::string& full,
                                 const char* delimiters, int pieces,
                                 std::vector<std::string>* result) {
  // Zero means no limit on the number of pieces.
  if (pieces == 0) {
    SplitStringKeepEmpty(full, delimiters, result);
    return;
  }
  // Cutting into n pieces takes n - 1 cuts, so pieces 3 gives limit 2, while 1 and negative counts
  // give 0.
  const int limit = pieces - 1 < 0 ? 0 : pieces - 1;
  AppendTo(strings::Split(
               full, strings::delimiter::LimitImpl<strings::delimiter::AnyOf>(
                         strings::delimiter::AnyOf(SetOf(delimiters)), limit)),
           result);
}

// The pieces are views into full, not copies, so the caller must keep those bytes alive and
// unchanged while using *result.
void SplitStringToPieces(StringPiece full, const char* delimiters,
                         std::vector<StringPiece>* result, bool omit_empty) {
  const strings::delimiter::AnyOf any_of(SetOf(delimiters));
  if (omit_empty) {
    for (StringPiece piece :
         strings::Split(full, any_of, strings::SkipEmpty())) {
      result->push_back(piece);
    }
  } else {
    for (StringPiece piece : strings::Split(full, any_of)) {
      result->push_back(piece);
    }
  }
}

// "a==1,2" with "=" and "," gives key "a" and values "1" and "2", since the whole run of key
// delimiters is skipped. On a false result *key may still be set: "a=" stores "a" and then fails
// for lack of a value. An empty key, as in "=1", is accepted.
bool SplitKeyAndValues(const std::string& key_value,
                       const std::string& key_value_delimiters,
                       const std::string& value_delimiters, std::string* key,
                       std::vector<std::string>* values) {
  // The outputs are cleared before any input is read, so key must not point to key_value or to one
  // of the delimiter strings.
  key->clear();
  values->clear();
  if (key_value.empty() || key_value_delimiters.empty()) return false;
  const size_t key_end = key_value.find_first_of(key_value_delimiters);
  if (key_end == std::string::npos) return false;
  key->assign(key_value, 0, key_end);
  const size_t value_start =
      key_value.find_first_not_of(key_value_delimiters, key_end);
  if (value_start == std::string::npos) return false;
  const std::string value = key_value.substr(value_start);
  // Without value delimiters the rest of the text is one value, kept whole. SplitKeyValuePairs
  // relies on this.
  if (value_delimiters.empty()) {
    values->push_back(value);
    return true;
  }
  SplitStringUsing(value, value_delimiters.c_str(), values);
  // A value made up of value delimiters alone leaves no pieces and counts as a failure.
  return !values->empty();
}

// A bad pair does not stop the walk: it is stored with whatever key was found and an empty value,
// and the result turns false. "a=1;b;c=" with "=" and ";" stores ("a","1"), ("",""), ("c","") and
// returns false.
bool SplitKeyValuePairs(
    const std::string& line, const std::string& key_value_delimiters,
    const std::string& pair_delimiters,
    std::vector<std::pair<std::string, std::string>>* pairs) {
  pairs->clear();
  std::vector<std::string> pair_texts;
  // An empty set would cut the line into single bytes, so the whole line is taken as one pair
  // instead.
  if (pair_delimiters.empty()) {
    pair_texts.push_back(line);
  } else {
    SplitStringUsing(line, pair_delimiters.c_str(), &pair_texts);
  }
  bool all_parsed = true;
  for (const std::string& pair_text : pair_texts) {
    std::string key;
    std::vector<std::string> value;
    if (!SplitKeyAndValues(pair_text, key_value_delimiters, "", &key, &value)) {
      all_parsed = false;
    }
    // Holds because the empty value delimiters passed above make SplitKeyAndValues store at most
    // one value.
    CHECK(value.size() <= 1);
    pairs->emplace_back(key, value.empty() ? std::string() : value[0]);
  }
  return all_parsed;
}

// ---------------------------------------------------------------------------
// Token readers, in-place and escaped splitting, number lists.

namespace {

// The six ASCII white-space bytes.
inline bool IsSplitWhite(char c) {
  // '\t' to '\r' is the unbroken range of codes 9 to 13. The test does not depend on the locale,
  // unlike isspace.
  return c == ' ' || (c >= '\t' && c <= '\r');
}

// Reads one number and moves *source past the delimiter after it, or sets it to null at the end of
// the text. "10,20" gives 10, then 20, then false. On failure *source stays where it was, but
// *value may already have been overwritten.
template <typename T, typename Convert>
bool SplitOneNumberToken(const char** source, const char* delim, T* value,
                         Convert convert) {
  assert(source);
  assert(delim);
  assert(value);
  if (*source == nullptr) return false;
  char* end = nullptr;
  *value = convert(*source, &end);
  // Nothing was converted, as with an empty token or one that starts with a letter.
  if (end == *source) return false;
  // The NUL must be handled before the strchr call below, because strchr also finds the NUL that
  // ends delim.
  if (*end == '\0') {
    *source = nullptr;
    return true;
  }
  if (strchr(delim, *end) == nullptr) return false;
  *source = end + 1;
  return true;
}

}  // namespace

// An empty token and a finished source both return "", so a loop must test *source rather than the
// result. "a,,b" yields "a", "" and "b", and *source becomes null along with "b".
std::string SplitOneStringToken(const char** source, const char* delim) {
  assert(source);
  assert(delim);
  const char* start = *source;
  if (start == nullptr) return std::string();
  // A single delimiter can use the simpler strchr. With an empty delim strpbrk finds nothing, so
  // the whole rest is returned as one token.
  const char* found = (delim[0] != '\0' && delim[1] == '\0')
                          ? strchr(start, delim[0])
                          : strpbrk(start, delim);
  if (found == nullptr) {
    *source = nullptr;
    return std::string(start);
  }
  *source = found + 1;
  return std::string(start, found - start);
}

// The expression is pasted into the lambda, so it has to use the names text and end. It must set
// *end to the first unread byte, from which SplitOneNumberToken tells success from failure.
#define DEFINE_SPLIT_ONE_TOKEN(Name, T, expression)                    \
  bool Name(const char** source, const char* delim, T* value) {        \
    return SplitOneNumberToken(source, delim, value,                   \
                               [](const char* text, char** end) -> T { \
                                 return static_cast<T>(expression);    \
                               });                                     \
  }

// Base 0 takes the base from the prefix, base 10 does not: SplitOneInt64Token reads "010" as 8,
// SplitOneDecimalInt64Token as 10. A 64-bit value out of range comes back clamped by strtoll or
// strtoull, still with a true result.
DEFINE_SPLIT_ONE_TOKEN(SplitOneIntToken, int, StrToInt32AsLong(text, end, 0))
DEFINE_SPLIT_ONE_TOKEN(SplitOneInt32Token, int32,
                       StrToInt32AsLong(text, end, 0))
DEFINE_SPLIT_ONE_TOKEN(SplitOneUint32Token, uint32,
                       StrToUint32AsLong(text, end, 0))
DEFINE_SPLIT_ONE_TOKEN(SplitOneInt64Token, int64, strtoll(text, end, 0))
DEFINE_SPLIT_ONE_TOKEN(SplitOneUint64Token, uint64, strtoull(text, end, 0))
DEFINE_SPLIT_ONE_TOKEN(SplitOneDoubleToken, double, strtod(text, end))
DEFINE_SPLIT_ONE_TOKEN(SplitOneFloatToken, float, strtof(text, end))
DEFINE_SPLIT_ONE_TOKEN(SplitOneDecimalIntToken, int,
                       StrToInt32AsLong(text, end, 10))
DEFINE_SPLIT_ONE_TOKEN(SplitOneDecimalInt32Token, int32,
                       StrToInt32AsLong(text, end, 10))
DEFINE_SPLIT_ONE_TOKEN(SplitOneDecimalUint32Token, uint32,
                       StrToUint32AsLong(text, end, 10))
DEFINE_SPLIT_ONE_TOKEN(SplitOneDecimalInt64Token, int64, strtoll(text, end, 10))
DEFINE_SPLIT_ONE_TOKEN(SplitOneDecimalUint64Token, uint64,
                       strtoull(text, end, 10))
DEFINE_SPLIT_ONE_TOKEN(SplitOneHexUint32Token, uint32,
                       StrToUint32AsLong(text, end, 16))
DEFINE_SPLIT_ONE_TOKEN(SplitOneHexUint64Token, uint64, strtoull(text, end, 16))

#undef DEFINE_SPLIT_ONE_TOKEN

namespace {

// A template so that both SplitInPlace overloads share one loop. The loop ends when SplitOffToken
// leaves cursor null, and a null full adds nothing.
template <typename Pointer>
void SplitInPlaceInto(char* full, const char* delim,
                      std::vector<Pointer>* result, bool omit_empty) {
  if (delim == nullptr) delim = "";
  char* cursor = full;
  while (cursor != nullptr) {
    char* token = SplitOffToken(&cursor, delim);
    if (omit_empty && *token == '\0') continue;
    result->push_back(token);
  }
}

// The walk shared by the escaped splitters; add(piece) takes each piece,
// empty ones only when keep_empty.
template <typename Add>
void SplitEscaped(StringPiece src, const ByteSet& delimiters, bool keep_empty,
                  Add add) {
  // Delimiters are tested before escapes in the loop, so a backslash in the set would never act as
  // an escape.
  CHECK(!delimiters.Test('\\')) << "\\ is not allowed as a delimiter.";
  std::string piece;
  const char* p = src.data();
  const char* const end = p + src.size();
  for (; p < end; ++p) {
    const char c = *p;
    if (delimiters.Test(c)) {
      // add must copy the piece, since the same string is cleared and refilled for the next one.
      if (keep_empty || !piece.empty()) add(piece);
      piece.clear();
    } else if (c == '\\' && p + 1 < end) {
      // With ',' as delimiter, a\,b,c\d gives the pieces a,b and c\d: the first backslash goes,
      // the second stays. A lone backslash at the very end of the text is kept as an ordinary
      // byte.
      const char next = *++p;
      // Only an escaped backslash or delimiter loses its backslash.
      if (next != '\\' && !delimiters.Test(next)) piece += c;
      piece += next;
    } else {
      piece += c;
    }
  }
  // The last piece has no delimiter after it, so it is added here. With keep_empty, empty text
  // therefore gives one empty piece.
  if (keep_empty || !piece.empty()) add(piece);
}

}  // namespace

void SplitInPlace(char* full, const char* delim, std::vector<char*>* result,
                  bool omit_empty) {
  SplitInPlaceInto(full, delim, result, omit_empty);
}

void SplitInPlace(char* full, const char* delim,
                  std::vector<const char*>* result, bool omit_empty) {
  SplitInPlaceInto(full, delim, result, omit_empty);
}

void SplitEscapedString(StringPiece src, const ByteSet& delimiters,
                        std::vector<std::string>* result) {
  SplitEscaped(src, delimiters, false,
               [result](const std::string& s) { result->push_back(s); });
}

void SplitEscapedStringKeepEmpty(StringPiece src, const ByteSet& delimiters,
                                 std::vector<std::string>* result) {
  SplitEscaped(src, delimiters, true,
               [result](const std::string& s) { result->push_back(s); });
}

// The set sorts the pieces and merges equal ones, so their order and number in the text are lost.
void SplitEscapedStringToSet(StringPiece src, const ByteSet& delimiters,
                             std::set<std::string>* result) {
  SplitEscaped(src, delimiters, false,
               [result](const std::string& s) { result->insert(s); });
}

// "3-7" sets both ends, "3" and "3-" set *from alone, and "-7" sets *to alone. An end that is not
// given keeps its old value, so callers should store defaults first. Reading stops at white space,
// and a false result leaves both ends untouched.
bool SplitIntRange(const char* text, int* from, int* to) {
  if (text == nullptr || *text == '\0' || IsSplitWhite(*text)) return true;
  const auto at_token_end = [](const char* p) {
    return *p == '\0' || IsSplitWhite(*p);
  };
  char* end = nullptr;
  if (*text == '-') {
    // Tested before converting, because the conversion skips white space: in "- 7" it would take
    // the 7 of the next token as the upper end.
    if (at_token_end(text + 1)) return true;
    const int m = StrToInt32AsLong(text + 1, &end, 10);
    if (!at_token_end(end)) return false;
    *to = m;
    return true;
  }
  const int n = StrToInt32AsLong(text, &end, 10);
  if (at_token_end(end)) {
    *from = n;
    return true;
  }
  if (*end != '-') return false;
  const char* after_dash = end + 1;
  if (at_token_end(after_dash)) {
    *from = n;
    return true;
  }
  // Both results are stored after this last check, so "3-7x" fails without having changed *from.
  const int m = StrToInt32AsLong(after_dash, &end, 10);
  if (!at_token_end(end)) return false;
  *from = n;
  *to = m;
  return true;
}

namespace {

// Returns the place where reading stopped, which lets the caller see whether text is left: "1 2"
// stops at the final NUL, "1,2" at the comma, and "1 2 x" at the space before the x. Numbers read
// up to there stay in *result.
template <typename T, typename Convert>
const char* SplitToVector(const char* text, std::vector<T>* result,
                          Convert convert) {
  if (text == nullptr) return nullptr;
  const char* p = text;
  for (;;) {
    char* end = nullptr;
    const T value = convert(p, &end);
    // Tested before push_back, so that a failed conversion adds no value.
    if (end == p) return p;
    result->push_back(value);
    if (!IsSplitWhite(*end)) return end;
    p = end;  // the next conversion skips the white space
  }
}

}  // namespace

const char* SplitToIntVector(const char* text, std::vector<int>* result) {
  return SplitToVector(text, result, [](const char* p, char** end) {
    return StrToInt32AsLong(p, end, 10);
  });
}

const char* SplitToInt64Vector(const char* text, std::vector<int64>* result) {
  return SplitToVector(text, result, [](const char* p, char** end) {
    return static_cast<int64>(strtoll(p, end, 10));
  });
}

// ---------------------------------------------------------------------------
// Lines.

void SplitCSVLineWithDelimiter(char* line, char delimiter,
                               std::vector<char*>* cols) {
  // Columns are cut inside the buffer itself and point into it. White space around a column is
  // dropped, but the skipping stops at the delimiter, so with a tab as delimiter empty columns
  // survive. An empty line gives no columns.
  char* const end_of_line = line + strlen(line);
  // Each pass takes one column; `line` ends on the delimiter (or NUL) that
  // ended it.
  for (; line < end_of_line; ++line) {
    while (IsSplitWhite(*line) && *line != delimiter) ++line;
    char* start;
    char* end;
    // Quotes have a meaning for the comma alone; with another delimiter they are ordinary bytes of
    // the column.
    if (delimiter == ',' && *line == '"') {
      // Quoted: compact the text in place, "" standing for one '"'.
      start = ++line;
      // end is the write position and never gets ahead of line, the read position, so compacting
      // does not overwrite unread text.
      end = start;
      for (; *line != '\0'; ++line) {
        if (*line == '"') {
          ++line;
          if (*line != '"') break;  // the closing quote
        }
        *end++ = *line;
      }
      // Whatever follows the closing quote is ignored.
      while (*line != '\0' && *line != delimiter) ++line;
    } else {
      start = line;
      line = strchr(line, delimiter);
      if (line == nullptr) line = end_of_line;
      end = line;
      while (end > start && IsSplitWhite(end[-1]) && end[-1] != delimiter) {
        --end;
      }
    }
    // Worked out before the NUL is written, because for an unquoted column without trailing white
    // space end equals line, and the write would erase the delimiter.
    const bool delimiter_ends_line =
        *line == delimiter && line == end_of_line - 1;
    *end = '\0';
    cols->push_back(start);
    // A delimiter as the last byte is followed by one more, empty column, which the loop would not
    // visit: "a,b," gives "a", "b" and "". end points to the NUL just written, so it serves as the
    // empty string.
    if (delimiter_ends_line) cols->push_back(end);
  }
}

void SplitCSVLine(char* line, std::vector<char*>* cols) {
  SplitCSVLineWithDelimiter(line, ',', cols);
}

void SplitCSVLineToStrings(const std::string& line, char delimiter,
                           std::vector<std::string>* cols) {
  char* copy = NewCopyOfBytes(line.data(), line.size());
  std::vector<char*> pieces;
  SplitCSVLineWithDelimiter(copy, delimiter, &pieces);
  // The pieces point into copy, so they must become strings before it is freed. The caller's line
  // is left unchanged.
  for (const char* piece : pieces) cols->push_back(piece);
  delete[] copy;
}

namespace {

// Tells what each byte of a line means for the bracket-aware splitters.
class BracketWalker {
 public:
  // kOrdinary also covers opening brackets, expected closers and escapes: bytes that simply belong
  // to the column.
  enum Kind { kOrdinary, kDelimiter, kStrayCloser };

  // symbol_pairs is read two bytes at a time: "()[]" makes ')' the closer of '(' and ']' that of
  // '['. Null means no brackets at all.
  BracketWalker(char delimiter, const char* symbol_pairs, bool with_escapes)
      : delimiter_(delimiter),
        with_escapes_(with_escapes),
        escaped_(false),
        closer_(),
        is_closer_() {
    if (symbol_pairs == nullptr) return;
    for (const char* p = symbol_pairs; *p != '\0'; p += 2) {
      const unsigned char open = p[0];
      // A last unpaired byte closes itself.
      const unsigned char close = p[1] == '\0' ? open : p[1];
      closer_[open] = static_cast<char>(close);
      is_closer_[close] = true;
      if (p[1] == '\0') break;
    }
  }

  // Must be given the bytes of a line in order, as it remembers open brackets and a pending
  // escape. A delimiter counts only while no bracket is open.
  Kind Next(char c) {
    if (escaped_) {
      escaped_ = false;
      return kOrdinary;
    }
    if (with_escapes_ && c == '\\') {
      escaped_ = true;
      return kOrdinary;
    }
    if (c == delimiter_ && expected_.empty()) return kDelimiter;
    // A plain char may be negative, which would index outside the 256-entry tables.
    const unsigned char u = c;
    // The expected closer is tried before openers, so that a symbol which closes itself, such as a
    // quote, ends its group instead of opening another.
    if (!expected_.empty() && c == expected_.back()) {
      expected_.pop_back();
    } else if (closer_[u] != '\0') {
      expected_.push_back(closer_[u]);
    } else if (is_closer_[u]) {
      // Reached by a closer that is not the innermost one expected: with "()[]", the ']' in "(]"
      // is stray although a bracket is open.
      return kStrayCloser;
    }
    return kOrdinary;
  }

  // Every opened bracket was closed.
  bool Balanced() const { return expected_.empty(); }

 private:
  const char delimiter_;
  const bool with_escapes_;
  bool escaped_;
  char closer_[256];            // the closer of each opening byte, or NUL
  bool is_closer_[256];         // whether a byte closes some bracket
  std::vector<char> expected_;  // closers still to come, innermost last
};

// Returns null on success, the stray closer if there is one, or the final NUL when a bracket is
// still open. "a,(b,c),d" with "()" gives "a", "(b,c)" and "d". Columns found before a failure
// stay in *cols.
char* SplitBracketedCString(char* line, char delimiter,
                            const char* symbol_pairs, bool with_escapes,
                            std::vector<char*>* cols) {
  CHECK(cols);
  BracketWalker walker(delimiter, symbol_pairs, with_escapes);
  // The first column is stored before the walk, so an empty line gives one empty column.
  cols->push_back(line);
  char* p = line;
  for (; *p != '\0'; ++p) {
    switch (walker.Next(*p)) {
      case BracketWalker::kDelimiter:
        *p = '\0';
        cols->push_back(p + 1);
        break;
      case BracketWalker::kStrayCloser:
        return p;
      case BracketWalker::kOrdinary:
        break;
    }
  }
  return walker.Balanced() ? nullptr : p;
}

bool SplitBracketedPiece(StringPiece line, char delimiter,
                         const char* symbol_pairs, bool with_escapes,
                         std::vector<StringPiece>* cols) {
  CHECK_NOTNULL(cols);
  BracketWalker walker(delimiter, symbol_pairs, with_escapes);
  // The newest piece always runs to the end of the line and is shortened once its delimiter turns
  // up.
  cols->push_back(line);
  for (int i = 0; i < line.size(); ++i) {
    switch (walker.Next(line[i])) {
      case BracketWalker::kDelimiter: {
        StringPiece& last = cols->back();
        // For "a,bc" the delimiter at 1 shortens the piece to "a", and the new one has 4 - 1 - 1 =
        // 2 bytes. This has to come before push_back, which may move the elements and leave the
        // reference dangling.
        last = StringPiece(last.data(), line.data() + i - last.data());
        cols->push_back(StringPiece(line.data() + i + 1, line.size() - i - 1));
        break;
      }
      case BracketWalker::kStrayCloser:
        return false;
      case BracketWalker::kOrdinary:
        break;
    }
  }
  return walker.Balanced();
}

}  // namespace

char* SplitBracketedLine(char* line, char delimiter, const char* symbol_pairs,
                         std::vector<char*>* cols) {
  return SplitBracketedCString(line, delimiter, symbol_pairs, false, cols);
}

// Success is true here, whereas the char* overload reports it as a null pointer.
bool SplitBracketedLine(StringPiece line, char delimiter,
                        const char* symbol_pairs,
                        std::vector<StringPiece>* cols) {
  return SplitBracketedPiece(line, delimiter, symbol_pairs, false, cols);
}

// A backslash makes the next byte ordinary, be it delimiter or bracket. The backslashes themselves
// stay in the columns.
char* SplitBracketedLineWithEscapes(char* line, char delimiter,
                                    const char* symbol_pairs,
                                    std::vector<char*>* cols) {
  return SplitBracketedCString(line, delimiter, symbol_pairs, true, cols);
}

bool SplitBracketedLineWithEscapes(StringPiece line, char delimiter,
                                   const char* symbol_pairs,
                                   std::vector<StringPiece>* cols) {
  return SplitBracketedPiece(line, delimiter, symbol_pairs, true, cols);
}

namespace {

// Where to cut text (longer than max_len bytes) so that at most cut_limit
// bytes stay: at the last white space above a floor near the limit, else at
// the limit itself.
int CutAtWhitespace(const char* text, int max_len, int cut_limit) {
  // For max_len 20 and cut_limit 17 the floor is 8, so positions 17 down to 9 are tried. White
  // space further back is ignored, as cutting there would waste too much of the line.
  const int floor = cut_limit < 12 ? 0 : max_len - 12;
  int pos = cut_limit;
  while (pos > floor && !IsSplitWhite(text[pos])) --pos;
  // Stopping at the floor counts as finding nothing. The result is thus at least 1 whenever
  // cut_limit is, which keeps WrapToLines moving forward.
  return pos > floor ? pos : cut_limit;
}

}  // namespace

// "The quick brown fox jumps" with max_len 20 is cut at the space at 15 and becomes "The quick
// brown...", 18 bytes. Lengths count bytes, and a negative max_len acts as 0.
void TruncateAtWhitespace(std::string* s, int max_len) {
  if (max_len < 0) max_len = 0;
  const int n = strlen(s->c_str());
  if (n <= max_len) return;
  // Keeps three bytes free for the dots, so the result stays within max_len. A limit of 3 or less
  // has no room for both text and dots, and none are added.
  const int cut_limit = max_len > 3 ? max_len - 3 : max_len;
  s->erase(CutAtWhitespace(s->c_str(), max_len, cut_limit));
  if (max_len >= 4) s->append("...");
}

// The white space at a cut is not dropped but starts the next line: "ab cd" with max_len 3 gives
// "ab" and " cd". A max_lines of 0 or less sets no limit.
void WrapToLines(const char* text, int max_len, int max_lines,
                 std::vector<std::string>* result) {
  if (max_len <= 0 || text == nullptr) return;
  const char* p = text;
  int rest = strlen(text);
  for (int line = 0; rest > max_len; ++line) {
    // The loop runs only while the rest is too long for one line, so on the last allowed line some
    // text must be lost; the dots mark this if max_len leaves room.
    const bool last = max_lines > 0 && line == max_lines - 1;
    const bool ellipsis = last && max_len > 3;
    const int cut =
        CutAtWhitespace(p, max_len, ellipsis ? max_len - 3 : max_len);
    result->push_back(std::string(p, cut));
    if (ellipsis) result->back().append("...");
    if (last) return;
    p += cut;
    rest -= cut;
  }
  // What remains fits on one line. Empty text arrives here directly and gives a single empty line.
  result->push_back(std::string(p, rest));
}
