/*
 * Decodes, splits, joins, escapes and recases byte strings that hold UTF-8, and supplies random
 * values and sleeping. Characters are walked in two ways: DecodeFirstChar and DecodeLastChar check
 * the whole sequence and report failure, while Utf8CharLength goes by the lead byte alone, so
 * counting and substrings also accept malformed text. The iterators and ShiftLetters build on the
 * strict pair, and delimiter splitting goes through the PieceSplitter templates. Some functions
 * clear their output and others append to it, so check which before reusing a string.
 */
#include "zarvelclient/ime/yarlo/base/util.h"

#include <errno.h>
#include <sys/random.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "strings/stringprintf.h"

namespace yarlo {
namespace {

// Byte length of a character by its lead byte; continuation bytes count 1
// so that a walk never stalls.
size_t LeadLength(unsigned char b) {
  if (b < 0xC0) return 1;
  if (b < 0xE0) return 2;
  if (b < 0xF0) return 3;
  // Leads from 0xF8 to 0xFD also count 4, although DecodeFirstChar reads them as sequences of 5 or
  // 6 bytes.
  return 4;
}

const char kHexDigits[] = "0123456789ABCDEF";

// isspace needs an unsigned char value; without the cast a byte from 0x80 up could arrive as a
// negative number, which is undefined.
bool IsWhite(char c) { return std::isspace(static_cast<unsigned char>(c)); }

}  // namespace

// Builds a set of 256 bits, one per byte value, so Contains costs one lookup however many
// delimiters there are. The comma, 0x2C, sets bit 4 of bits_[5]. NUL ends the list and so cannot
// be a delimiter, and a multibyte character adds each of its bytes separately.
AnyDelimiter::AnyDelimiter(const char* delimiters) {
  for (const char* p = delimiters; *p != '\0'; ++p) {
    const unsigned char b = static_cast<unsigned char>(*p);
    bits_[b >> 3] |= 1 << (b & 7);
  }
}

// ---------------------------------------------------------------------------
// UTF-8.

bool Util::DecodeFirstChar(StringPiece text, char32* first, StringPiece* rest) {
  // Null outputs are redirected to scratch variables so the code below can write without checks.
  // Both outputs are reset before the first test, so a failed decode leaves 0 and an empty rest.
  char32 scratch_char;
  StringPiece scratch_rest;
  if (first == nullptr) first = &scratch_char;
  if (rest == nullptr) rest = &scratch_rest;
  *first = 0;
  *rest = StringPiece();
  if (text.empty()) return false;
  const unsigned char b = static_cast<unsigned char>(text[0]);
  int length;
  uint32 value;
  // The range of values that need this length. The test after the loop uses it to refuse overlong
  // forms: C0 80 carries the value 0, which is below 0x80.
  uint32 smallest, largest;
  if (b < 0x80) {
    length = 1, value = b, smallest = 0, largest = 0x7F;
  } else if (b < 0xC0) {
    return false;
  } else if (b < 0xE0) {
    length = 2, value = b & 0x1F, smallest = 0x80, largest = 0x7FF;
  } else if (b < 0xF0) {
    length = 3, value = b & 0x0F, smallest = 0x800, largest = 0xFFFF;
  } else if (b < 0xF8) {
    length = 4, value = b & 0x07, smallest = 0x10000, largest = 0x1FFFFF;
  } else if (b < 0xFC) {
    length = 5, value = b & 0x03, smallest = 0x200000, largest = 0x3FFFFFF;
  } else if (b < 0xFE) {
    length = 6, value = b & 0x01, smallest = 0x4000000, largest = 0x7FFFFFFF;
  } else {
    return false;
  }
  // Tested before the loop so that a character cut off at the end of the text is not read past its
  // last byte.
  if (text.size() < length) return false;
  for (int i = 1; i < length; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if ((c & 0xC0) != 0x80) return false;
    // Each continuation byte supplies six more low bits: E3 81 82 starts from 3, becomes 3 * 64 +
    // 1 = 193, then 193 * 64 + 2 = 12354, which is U+3042.
    value = (value << 6) | (c & 0x3F);
  }
  if (value < smallest || value > largest) return false;
  *first = static_cast<char32>(value);
  *rest = StringPiece(text.data() + length, text.size() - length);
  return true;
}

// Steps back over continuation bytes to a possible lead byte and lets DecodeFirstChar judge the
// run from there. The run must be exactly one character: for "a" followed by a stray 0x80 the
// decode yields "a" but leaves a byte over, so the call fails. On success rest is the text before
// the character.
bool Util::DecodeLastChar(StringPiece text, StringPiece* rest, char32* last) {
  char32 scratch_char;
  StringPiece scratch_rest;
  if (last == nullptr) last = &scratch_char;
  if (rest == nullptr) rest = &scratch_rest;
  *last = 0;
  *rest = StringPiece();
  if (text.empty()) return false;
  int start = text.size() - 1;
  while (start >= 0 &&
         (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) {
    --start;
  }
  if (start < 0) return false;
  const StringPiece run(text.data() + start, text.size() - start);
  char32 value;
  StringPiece after;
  if (!DecodeFirstChar(run, &value, &after) || !after.empty()) return false;
  *last = value;
  *rest = StringPiece(text.data(), start);
  return true;
}

// text_ is both the input and the rest, which works because the decoder takes its text by value.
// The first character is decoded here, so Get may be called at once unless Done is true. A failed
// decode empties text_ and ends the walk.
Utf8CharIterator::Utf8CharIterator(StringPiece text) : text_(text) {
  done_ = !Util::DecodeFirstChar(text_, &current_, &text_);
}

void Utf8CharIterator::Next() {
  if (!done_) done_ = !Util::DecodeFirstChar(text_, &current_, &text_);
}

Utf8ReverseCharIterator::Utf8ReverseCharIterator(StringPiece text)
    : text_(text) {
  done_ = !Util::DecodeLastChar(text_, &text_, &current_);
}

void Utf8ReverseCharIterator::Next() {
  if (!done_) done_ = !Util::DecodeLastChar(text_, &text_, &current_);
}

// The length is the input size less the size of the rest. A NUL byte in the text also returns 0
// but sets *mblen to 1, so *mblen, not the return value, tells failure apart.
char32 Util::Utf8ToCodePoint(const char* begin, const char* end,
                             size_t* mblen) {
  const StringPiece text(begin, static_cast<int>(end - begin));
  char32 c;
  StringPiece rest;
  if (!DecodeFirstChar(text, &c, &rest)) {
    *mblen = 0;
    return 0;
  }
  *mblen = text.size() - rest.size();
  return c;
}

// Zero yields no bytes, just the terminator, so appending U+0000 adds nothing. Above 0x7F, extra
// counts the continuation bytes: the lead takes the bits from 6 * extra upward and each later byte
// the next six. U+3042 has extra 2 and gives E3 81 82. The longest form is six bytes plus the NUL,
// hence the 7-byte buffers of the callers.
size_t Util::EncodeCodePoint(char32 c, char* output) {
  const uint32 v = static_cast<uint32>(c);
  size_t n;
  if (v == 0) {
    n = 0;
  } else if (v <= 0x7F) {
    output[0] = static_cast<char>(v);
    n = 1;
  } else {
    int extra;
    unsigned char lead;
    if (v <= 0x7FF) {
      extra = 1, lead = 0xC0;
    } else if (v <= 0xFFFF) {
      extra = 2, lead = 0xE0;
    } else if (v <= 0x1FFFFF) {
      extra = 3, lead = 0xF0;
    } else if (v <= 0x3FFFFFF) {
      extra = 4, lead = 0xF8;
    } else {
      extra = 5, lead = 0xFC;
    }
    output[0] = static_cast<char>(lead | (v >> (6 * extra)));
    for (int i = 1; i <= extra; ++i) {
      output[i] = static_cast<char>(0x80 | ((v >> (6 * (extra - i))) & 0x3F));
    }
    n = extra + 1;
  }
  output[n] = '\0';
  return n;
}

void Util::CodePointToUtf8(char32 c, std::string* output) {
  output->clear();
  AppendCodePointAsUtf8(c, output);
}

void Util::AppendCodePointAsUtf8(char32 c, std::string* output) {
  char buffer[7];
  const size_t n = EncodeCodePoint(c, buffer);
  output->append(buffer, n);
}

size_t Util::Utf8CharLength(const char* lead) {
  return LeadLength(static_cast<unsigned char>(*lead));
}

// A character cut off at the end still counts as one, since the step may pass end and the loop
// then stops. A stray continuation byte counts as one too.
size_t Util::CountUtf8Chars(const char* text, int32 size) {
  if (size <= 0) return 0;
  size_t count = 0;
  const char* end = text + size;
  for (const char* p = text; p < end; p += Utf8CharLength(p)) ++count;
  return count;
}

// Appends to output without clearing it. The lengths come from lead bytes alone, so a last
// character that is cut short carries begin past end and fails the CHECK.
void Util::SplitIntoUtf8Chars(const std::string& text,
                              std::vector<std::string>* output) {
  size_t begin = 0;
  const size_t end = text.size();
  while (begin < end) {
    const size_t length = Utf8CharLength(&text[begin]);
    output->push_back(text.substr(begin, length));
    begin += length;
  }
  CHECK(begin == end);
}

// A start beyond the last character gives an empty piece. The clamp is needed because a cut-off
// last character can carry begin past the end. The result points into the storage of text.
StringPiece Util::Utf8Substring(StringPiece text, size_t start) {
  const char* begin = text.data();
  const char* end = text.data() + text.size();
  for (size_t i = 0; i < start && begin < end; ++i) {
    begin += Utf8CharLength(begin);
  }
  if (begin > end) begin = end;
  return StringPiece(begin, static_cast<int>(end - begin));
}

// Finds the start, then walks up to length characters from there, so a length that is too large
// simply takes the rest of the text. The result shares the storage of text.
StringPiece Util::Utf8Substring(StringPiece text, size_t start, size_t length) {
  const StringPiece from = Utf8Substring(text, start);
  const char* begin = from.data();
  const char* end = begin + from.size();
  const char* p = begin;
  for (size_t i = 0; i < length && p < end; ++i) p += Utf8CharLength(p);
  if (p > end) p = end;
  return StringPiece(begin, static_cast<int>(p - begin));
}

void Util::Utf8Substring(StringPiece text, size_t start, size_t length,
                         std::string* result) {
  CHECK(result);
  Utf8Substring(text, start, length).CopyToString(result);
}

void Util::StripUtf8Bom(std::string* line) {
  // compare limits the count to the length of the string, so a line shorter than three bytes is
  // merely unequal.
  if (line->compare(0, 3, "\xEF\xBB\xBF") == 0) line->erase(0, 3);
}

bool Util::StartsWithUtf16Bom(const std::string& line) {
  if (line.size() < 2) return false;
  return (line[0] == '\xFF' && line[1] == '\xFE') ||
         (line[0] == '\xFE' && line[1] == '\xFF');
}

// ---------------------------------------------------------------------------
// Byte codec.

std::string Util::Uint64ToBigEndianBytes(uint64 value) {
  std::string bytes(8, '\0');
  // Fills from the last byte back, taking the low eight bits each time: 0x0102 becomes six zero
  // bytes, then 01 and 02.
  for (int i = 7; i >= 0; --i, value >>= 8) {
    bytes[i] = static_cast<char>(value & 0xFF);
  }
  return bytes;
}

// Any size other than 8 fails and leaves *value untouched. The cast to unsigned char keeps bytes
// from 0x80 up from sign-extending over the bits already collected.
bool Util::BigEndianBytesToUint64(StringPiece bytes, uint64* value) {
  if (bytes.size() != 8) return false;
  uint64 v = 0;
  for (int i = 0; i < 8; ++i)
    v = (v << 8) | static_cast<unsigned char>(bytes[i]);
  *value = v;
  return true;
}

// ---------------------------------------------------------------------------
// Splitting, joining, trimming.

namespace {

// Picks the splitter by the delimiter string: one byte is compared directly, a longer list goes
// through the bit set. An empty string takes the second branch, where no byte matches and a
// non-empty text comes out whole. Pieces are appended and built as the element type of Out, so one
// body serves both copies and views.
template <typename Empty, typename Out>
void SplitWith(StringPiece text, const char* delimiters, Out* output) {
  if (delimiters[0] != '\0' && delimiters[1] == '\0') {
    for (PieceSplitter<OneDelimiter, Empty> s(text, delimiters); !s.Done();
         s.Next()) {
      output->push_back(
          typename Out::value_type(s.Get().data(), s.Get().size()));
    }
  } else {
    for (PieceSplitter<AnyDelimiter, Empty> s(text, delimiters); !s.Done();
         s.Next()) {
      output->push_back(
          typename Out::value_type(s.Get().data(), s.Get().size()));
    }
  }
}

}  // namespace

void Util::SplitOnDelimiters(StringPiece text, const char* delimiters,
                             std::vector<std::string>* output) {
  SplitWith<DropEmpty>(text, delimiters, output);
}

// The pieces point into text, which must therefore outlive output.
void Util::SplitOnDelimiters(StringPiece text, const char* delimiters,
                             std::vector<StringPiece>* output) {
  SplitWith<DropEmpty>(text, delimiters, output);
}

// With a comma as delimiter, "a,,b," gives "a", "", "b" and "". An empty text gives no piece at
// all.
void Util::SplitOnDelimitersKeepingEmpty(StringPiece text,
                                         const char* delimiters,
                                         std::vector<std::string>* output) {
  SplitWith<KeepEmpty>(text, delimiters, output);
}

void Util::SplitCsvLine(const std::string& line,
                        std::vector<std::string>* output) {
  output->clear();
  // Fields are cut by writing terminators into this copy. The added NUL also stops the skipping of
  // blanks when they run to the end of the line.
  std::vector<char> buffer(line.begin(), line.end());
  buffer.push_back('\0');
  char* str = buffer.data();
  char* eos = str + line.size();
  while (str < eos) {
    while (*str == ' ' || *str == '\t') ++str;
    char* start;
    char* end;
    if (*str == '"') {
      // end trails str and gathers the field in place, so a doubled quote shrinks to one: "a""b"
      // yields a"b. Commas between the quotes are kept, and without a closing quote the field
      // takes the rest of the line.
      start = ++str;
      end = start;
      for (; str < eos; ++str) {
        if (*str == '"') {
          ++str;
          if (*str != '"') break;
        }
        *end++ = *str;
      }
      // Drop what follows the closing quote up to the next comma.
      str = std::find(str, eos, ',');
    } else {
      // Blanks before an unquoted field are already skipped, but those after it stay: " a ,b"
      // gives "a " and "b".
      start = str;
      str = std::find(str, eos, ',');
      end = str;
    }
    const bool final_comma = *end == ',' && end == eos - 1;
    *end = '\0';
    output->push_back(start);
    if (final_comma) output->push_back("");
    if (str < eos) ++str;  // past the comma
  }
}

void Util::JoinWithDelimiter(const std::vector<std::string>& input,
                             const char* delimiter, std::string* output) {
  output->clear();
  for (size_t i = 0; i < input.size(); ++i) {
    if (i > 0) output->append(delimiter);
    output->append(input[i]);
  }
}

void Util::JoinWithDelimiter(const std::vector<StringPiece>& input,
                             const char* delimiter, std::string* output) {
  output->clear();
  if (input.empty()) return;
  const size_t dlen = std::strlen(delimiter);
  // The early return above keeps size() - 1 from wrapping on an empty list. Summing the lengths
  // first lets the output reserve its space once.
  size_t total = dlen * (input.size() - 1);
  for (const StringPiece& p : input) total += p.size();
  output->reserve(total);
  input[0].CopyToString(output);
  for (size_t i = 1; i < input.size(); ++i) {
    output->append(delimiter, dlen);
    input[i].AppendToString(output);
  }
}

// The output is cleared before the pieces are read, so neither piece may point into it.
void Util::ConcatTwo(StringPiece first, StringPiece second,
                     std::string* output) {
  output->clear();
  first.AppendToString(output);
  second.AppendToString(output);
}

void Util::AppendWithDelimiter(StringPiece delimiter, StringPiece addition,
                               std::string* output) {
  CHECK(output);
  // No delimiter goes before the first entry, so repeated calls build a list: adding "a" and then
  // "b" with a comma gives "a,b".
  if (!output->empty()) delimiter.AppendToString(output);
  addition.AppendToString(output);
}

// input and output must be different strings, since the output is cleared before the input is
// read. end is the index of the last byte to keep. For input of whitespace alone, start reaches
// the size and the last test leaves the output empty.
void Util::TrimAsciiWhitespace(const std::string& input, std::string* output) {
  CHECK(output);
  output->clear();
  if (input.empty()) return;
  size_t start = 0;
  while (start < input.size() && IsWhite(input[start])) ++start;
  size_t end = input.size() - 1;
  while (end > start && IsWhite(input[end])) --end;
  if (start < input.size() && end >= start) {
    output->assign(input, start, end - start + 1);
  }
}

// Removes the whole run of trailing CR and LF bytes, not just one line end: "a\r\n\n" becomes "a".
// The result tells whether the line changed.
bool Util::ChopLineEnds(std::string* line) {
  size_t n = line->size();
  while (n > 0 && ((*line)[n - 1] == '\n' || (*line)[n - 1] == '\r')) --n;
  if (n == line->size()) return false;
  line->erase(n);
  return true;
}

std::string Util::FormatString(const char* format, ...) {
  std::string result;
  va_list ap;
  va_start(ap, format);
  StringAppendV(&result, format, ap);
  va_end(ap);
  return result;
}

// ---------------------------------------------------------------------------
// Escaping and encoding.

void Util::PercentEncode(const std::string& input, std::string* output) {
  output->clear();
  for (unsigned char b : input) {
    // The range test keeps isalnum from accepting bytes above 0x7F as letters of some locale.
    // Everything but ASCII letters and digits is escaped, so a space becomes %20 and a hyphen %2D.
    if (b < 0x80 && std::isalnum(b)) {
      output->push_back(static_cast<char>(b));
    } else {
      output->push_back('%');
      output->push_back(kHexDigits[b >> 4]);
      output->push_back(kHexDigits[b & 15]);
    }
  }
}

// A percent sign with fewer than two bytes after it is copied as it stands, which keeps the
// lookahead inside the string.
void Util::PercentDecode(const std::string& input, std::string* output) {
  output->clear();
  for (size_t i = 0; i < input.size();) {
    const char c = input[i];
    if (c == '+') {
      output->push_back(' ');
      ++i;
    } else if (c == '%' && i + 2 < input.size()) {
      int value = 0;
      for (int k = 1; k <= 2; ++k) {
        const int u = std::toupper(static_cast<unsigned char>(input[i + k]));
        // 0x37 is 'A' less 10, so a letter maps to 10 and up: %4A gives 4 * 16 + 10 = 74, the
        // letter J.
        value = value * 16 + (std::isalpha(u) ? u - 0x37 : u - 0x30);
      }
      output->push_back(static_cast<char>(value & 0xFF));
      i += 3;
    } else {
      output->push_back(c);
      ++i;
    }
  }
}

void Util::AppendQueryParams(
    const std::vector<std::pair<std::string, std::string>>& params,
    std::string* base) {
  if (base == nullptr || params.empty()) return;
  std::string encoded;
  for (const auto& kv : params) {
    // Keys go in as given; only the values are encoded. Whatever must stand before the first pair,
    // such as a question mark, has to be in base already.
    base->append(kv.first);
    base->push_back('=');
    PercentEncode(kv.second, &encoded);
    base->append(encoded);
    base->push_back('&');
  }
  // Drops the last ampersand. The early return for empty params guarantees that the loop has added
  // one.
  base->pop_back();
}

void Util::HexEscape(StringPiece text, std::string* output) {
  output->clear();
  // Printable bytes are escaped as well: "A" becomes \x41, four characters for each byte.
  for (int i = 0; i < text.size(); ++i) {
    const unsigned char b = static_cast<unsigned char>(text[i]);
    output->append("\\x");
    output->push_back(kHexDigits[b >> 4]);
    output->push_back(kHexDigits[b & 15]);
  }
}

std::string Util::HexEscape(StringPiece text) {
  std::string output;
  HexEscape(text, &output);
  return output;
}

// Reads the groups that HexEscape writes and takes lower-case digits too. On failure the output
// still holds the bytes decoded before the bad group, so use it only when the result is true. An
// empty text succeeds with an empty output.
bool Util::HexUnescape(StringPiece text, std::string* output) {
  output->clear();
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  while (!text.empty()) {
    if (text.size() < 4 || text[0] != '\\' || text[1] != 'x') return false;
    const int hi = hex(text[2]);
    const int lo = hex(text[3]);
    if (hi < 0 || lo < 0) return false;
    output->push_back(static_cast<char>(hi * 16 + lo));
    text.remove_prefix(4);
  }
  return true;
}

// Unlike PercentEncode, this escapes letters and digits too: "a" becomes %61.
void Util::PercentEncodeAllBytes(const std::string& input,
                                 std::string* output) {
  output->clear();
  for (unsigned char b : input) {
    output->push_back('%');
    output->push_back(kHexDigits[b >> 4]);
    output->push_back(kHexDigits[b & 15]);
  }
}

std::string Util::PercentEncodeAllBytes(const std::string& input) {
  std::string output;
  PercentEncodeAllBytes(input, &output);
  return output;
}

// Appends to res and keeps what it held. After a match, pos moves past the old text in s, so
// inserted text is not searched again and replacing "a" with "aa" ends normally. With replace_all
// false, the remainder after the first match is copied unchanged.
void Util::ReplaceSubstring(StringPiece s, StringPiece old_text,
                            StringPiece new_text, bool replace_all,
                            std::string* res) {
  // An empty pattern could match without moving pos forward, so the text is copied unchanged
  // instead.
  if (old_text.empty()) {
    s.AppendToString(res);
    return;
  }
  int pos = 0;
  for (;;) {
    const int k = s.find(old_text, pos);
    if (k == StringPiece::npos) break;
    res->append(s.data() + pos, k - pos);
    new_text.AppendToString(res);
    pos = k + old_text.size();
    if (!replace_all) break;
  }
  res->append(s.data() + pos, s.size() - pos);
}

namespace {

// Applies the pairs in turn, each to the result of the one before, so their order matters. The
// last pass appends straight to res; the earlier ones build a new text that swap hands on.
void ReplacePasses(const std::string& text, const char* const (*pairs)[2],
                   int n, std::string* res) {
  std::string current = text;
  for (int i = 0; i < n; ++i) {
    std::string next;
    Util::ReplaceSubstring(current, pairs[i][0], pairs[i][1], true,
                           i + 1 == n ? res : &next);
    current.swap(next);
  }
}

}  // namespace

// The ampersand pair must come first: once "<" has become "&lt;", a later ampersand pass would
// turn it into "&amp;lt;".
void Util::HtmlEscape(const std::string& text, std::string* res) {
  static const char* const kPairs[][2] = {{"&", "&amp;"},
                                          {"<", "&lt;"},
                                          {">", "&gt;"},
                                          {"\"", "&quot;"},
                                          {"'", "&#39;"}};
  ReplacePasses(text, kPairs, 5, res);
}

void Util::HtmlUnescape(const std::string& text, std::string* res) {
  static const char* const kPairs[][2] = {{"&amp;", "&"},
                                          {"&lt;", "<"},
                                          {"&gt;", ">"},
                                          {"&quot;", "\""},
                                          {"&#39;", "'"}};
  ReplacePasses(text, kPairs, 5, res);
}

void Util::EscapeLessThanSign(const std::string& text, std::string* res) {
  ReplaceSubstring(text, "<", "&lt;", true, res);
}

// ---------------------------------------------------------------------------
// Random values and sleeping.

int Util::Random(int size) {
  // A size of 0 passes the check and gives 0.
  CHECK(size >= 0) << "|size| should be positive or 0. size: " << size;
  const double r = static_cast<double>(std::rand());
  return static_cast<int>(size * r * 4.656612873077393e-10);
}

void Util::GetSecureRandomBytes(char* buffer, size_t size) {
  if (size == 0) return;
  std::memset(buffer, 0, size);
  size_t filled = 0;
  while (filled < size) {
    // getrandom can return fewer bytes than asked for, so filled tracks the progress and the loop
    // asks for the remainder. A call interrupted by a signal is simply repeated.
    const ssize_t n = getrandom(buffer + filled, size - filled, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      LOG(ERROR) << "interface.get_random_bytes error: " << errno;
      break;
    }
    if (n == 0) break;
    filled += static_cast<size_t>(n);
  }
  if (filled == size) return;
  if (filled != 0) {
    LOG(ERROR) << "interface.get_random_bytes error. nread: " << filled
               << " buf_size: " << size;
  }
  LOG(ERROR) << "Failed to generate secure random sequence. "
             << "Make it with Util::Random()";
  for (size_t i = 0; i < size; ++i) buffer[i] = static_cast<char>(Random(256));
}

void Util::GetSecureRandomAsciiText(char* buffer, size_t size) {
  static const char kAlphabet[] =
      "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ-_";
  GetSecureRandomBytes(buffer, size);
  for (size_t i = 0; i < size; ++i) {
    // The alphabet has 64 characters, so masking with 63 always gives a valid index, and each
    // character stands for exactly four of the 256 byte values. All size bytes are filled and no
    // terminator is added.
    buffer[i] = kAlphabet[static_cast<unsigned char>(buffer[i]) & 63];
  }
}

// Random draws from std::rand, so the same seed repeats its sequence; the state is shared with
// other users of std::rand in the process.
void Util::SetRandomSeed(uint32 seed) { std::srand(seed); }

void Util::SleepMilliseconds(uint32 msec) {
  ::usleep(static_cast<uint32>(msec * 1000u));
}

// ---------------------------------------------------------------------------
// Letter case.

namespace {

// Changes ASCII and full-width Latin letters in place and leaves other characters alone. Bytes
// from the first sequence that does not decode onward stay as they were.
void ShiftLetters(std::string* text, bool lower) {
  size_t i = 0;
  while (i < text->size()) {
    char32 c;
    StringPiece rest;
    // Taken anew in each round, because replace may invalidate pointers into the text.
    const StringPiece at(text->data() + i, text->size() - i);
    if (!Util::DecodeFirstChar(at, &c, &rest)) return;
    const size_t n = at.size() - rest.size();
    const bool change =
        lower ? ((c >= 0x41 && c <= 0x5A) || (c >= 0xFF21 && c <= 0xFF3A))
              : ((c >= 0x61 && c <= 0x7A) || (c >= 0xFF41 && c <= 0xFF5A));
    if (change) {
      char buffer[7];
      const size_t m =
          Util::EncodeCodePoint(lower ? c + 0x20 : c - 0x20, buffer);
      // The loop advances by n, so a replacement must have the same length. The ranges above
      // ensure it: ASCII letters stay one byte, and U+FF21 becomes U+FF41, both three bytes.
      if (m != n) {
        LOG(ERROR) << "The generated size differs from the source.";
        return;
      }
      text->replace(i, n, buffer, m);
    }
    i += n;
  }
}

bool IsLower(char c) { return std::islower(static_cast<unsigned char>(c)); }
bool IsUpper(char c) { return std::isupper(static_cast<unsigned char>(c)); }

}  // namespace

void Util::LowerCaseLetters(std::string* text) { ShiftLetters(text, true); }

void Util::UpperCaseLetters(std::string* text) { ShiftLetters(text, false); }

void Util::CapitalizeText(std::string* text) {
  if (text->empty()) return;
  // The lead byte may announce more bytes than the text holds, so the length is capped at the text
  // size.
  const size_t first_length =
      std::min(Utf8CharLength(text->data()), text->size());
  std::string first = text->substr(0, first_length);
  UpperCaseLetters(&first);
  // Copied into its own string, because the piece points into *text and must be recased before the
  // two parts are joined.
  std::string rest = Utf8Substring(*text, 1).ToString();
  LowerCaseLetters(&rest);
  *text = first + rest;
}

// An empty text passes, which the checks below rely on when they pass on the tail of a single
// letter.
bool Util::IsAllLowerAscii(StringPiece text) {
  for (int i = 0; i < text.size(); ++i) {
    if (!IsLower(text[i])) return false;
  }
  return true;
}

bool Util::IsAllUpperAscii(StringPiece text) {
  for (int i = 0; i < text.size(); ++i) {
    if (!IsUpper(text[i])) return false;
  }
  return true;
}

// "Tokyo" and "T" pass, "TOKYO" does not; an empty text passes.
bool Util::IsCapitalizedAscii(StringPiece text) {
  if (text.empty()) return true;
  return IsUpper(text[0]) && IsAllLowerAscii(text.substr(1));
}

// The first letter decides which case the rest must have. A first byte that is not a letter fails.
bool Util::IsUniformCaseAscii(StringPiece text) {
  if (text.empty()) return true;
  if (IsLower(text[0])) return IsAllLowerAscii(text.substr(1));
  if (IsUpper(text[0])) return IsAllUpperAscii(text.substr(1));
  return false;
}

// After an upper-case first letter the tail must be all lower or all upper: "Url" and "URL" pass,
// "UrL" fails.
bool Util::IsUpperOrCapitalizedAscii(StringPiece text) {
  if (text.empty()) return true;
  return IsUpper(text[0]) && IsUniformCaseAscii(text.substr(1));
}

// Digits and other punctuation fail, as do the bytes of multibyte characters: "don't" passes, "a1"
// does not. An empty text passes.
bool Util::IsAsciiWordText(const std::string& text) {
  for (char c : text) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                    c == ' ' || c == '!' || c == '\'' || c == '-';
    if (!ok) return false;
  }
  return true;
}

}  // namespace yarlo
