// Text utilities of the Japanese analyzer: UTF-8 decoding, encoding and
// iteration, splitting and joining, trimming, escaping, letter case,
// random values and sleeping. Everything works on bytes or on UTF-8 and
// touches only its arguments.
#ifndef ZARVELCLIENT_IME_YARLO_BASE_UTIL_H_
#define ZARVELCLIENT_IME_YARLO_BASE_UTIL_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "base/integral_types.h"
#include "base/logging.h"
#include "strings/stringpiece.h"
#include "zarvelclient/ime/yarlo/base/double_array.h"

namespace yarlo {

// A code point: 0 to 0x7FFFFFFF (the 31-bit range of the original UTF-8).
typedef int32 char32;

// Delimiter policies of PieceSplitter.
class OneDelimiter {
 public:
  explicit OneDelimiter(const char* delimiters) : delimiter_(delimiters[0]) {}
  bool Contains(char c) const { return c == delimiter_; }

 private:
  char delimiter_;
};

class AnyDelimiter {
 public:
  explicit AnyDelimiter(const char* delimiters);
  bool Contains(char c) const {
    const unsigned char b = static_cast<unsigned char>(c);
    return (bits_[b >> 3] >> (b & 7)) & 1;
  }

 private:
  unsigned char bits_[32] = {};
};

// Empty-piece policies of PieceSplitter.
struct DropEmpty {};
struct KeepEmpty {};

// Walks the pieces of a text between delimiter bytes without copying; the
// text must outlive the splitter and its pieces.
template <typename Delimiter, typename Empty>
class PieceSplitter;

template <typename Delimiter>
class PieceSplitter<Delimiter, DropEmpty> {
 public:
  PieceSplitter(StringPiece text, const char* delimiters)
      : end_(text.data() + text.size()),
        delimiter_(delimiters),
        piece_begin_(text.data()) {
    SkipAndFind();
  }
  StringPiece Get() const { return StringPiece(piece_begin_, piece_length_); }
  void Next() {
    piece_begin_ += piece_length_;
    SkipAndFind();
  }
  bool Done() const { return piece_begin_ == end_; }

 private:
  void SkipAndFind() {
    while (piece_begin_ != end_ && delimiter_.Contains(*piece_begin_)) {
      ++piece_begin_;
    }
    const char* p = piece_begin_;
    while (p != end_ && !delimiter_.Contains(*p)) ++p;
    piece_length_ = static_cast<int>(p - piece_begin_);
  }

  const char* end_;
  Delimiter delimiter_;
  const char* piece_begin_;
  int piece_length_ = 0;
};

template <typename Delimiter>
class PieceSplitter<Delimiter, KeepEmpty> {
 public:
  PieceSplitter(StringPiece text, const char* delimiters)
      : end_(text.data() + text.size()),
        delimiter_(delimiters),
        piece_begin_(text.data()),
        done_(text.empty()) {
    Find();
  }
  StringPiece Get() const { return StringPiece(piece_begin_, piece_length_); }
  void Next() {
    piece_begin_ += piece_length_;
    if (piece_begin_ == end_) {
      piece_length_ = 0;
      done_ = true;
      return;
    }
    ++piece_begin_;  // the delimiter
    Find();
  }
  bool Done() const { return done_; }

 private:
  void Find() {
    const char* p = piece_begin_;
    while (p != end_ && !delimiter_.Contains(*p)) ++p;
    piece_length_ = static_cast<int>(p - piece_begin_);
  }

  const char* end_;
  Delimiter delimiter_;
  const char* piece_begin_;
  int piece_length_ = 0;
  bool done_;
};

// Walks a UTF-8 text one character at a time; stops for good at the end or
// at the first sequence that does not decode.
class Utf8CharIterator {
 public:
  explicit Utf8CharIterator(StringPiece text);
  void Next();
  char32 Get() const {
    CHECK(!done_);
    return current_;
  }
  bool Done() const { return done_; }

 private:
  StringPiece text_;
  char32 current_ = 0;
  bool done_ = false;
};

// The same, from the last character to the first.
class Utf8ReverseCharIterator {
 public:
  explicit Utf8ReverseCharIterator(StringPiece text);
  void Next();
  char32 Get() const {
    CHECK(!done_);
    return current_;
  }
  bool Done() const { return done_; }

 private:
  StringPiece text_;
  char32 current_ = 0;
  bool done_ = false;
};

// Script of a character or a text.
enum ScriptType {
  SCRIPT_UNKNOWN = 0,
  SCRIPT_KATAKANA = 1,
  SCRIPT_HIRAGANA = 2,
  SCRIPT_KANJI = 3,
  SCRIPT_NUMBER = 4,
  SCRIPT_ALPHABET = 5,
  SCRIPT_EMOJI = 6,
  SCRIPT_TYPE_COUNT = 7,
};

enum FormType {
  FORM_UNKNOWN = 0,
  FORM_HALF_WIDTH = 1,
  FORM_FULL_WIDTH = 2,
  FORM_TYPE_COUNT = 3,
};

// Japanese coded character sets, from the narrowest to the widest.
enum CharacterSet {
  CHARSET_ASCII = 0,
  CHARSET_JIS_X_0201 = 1,
  CHARSET_JIS_X_0208 = 2,
  CHARSET_JIS_X_0212 = 3,
  CHARSET_JIS_X_0213 = 4,
  CHARSET_CP932 = 5,
  CHARSET_UNICODE_ONLY = 6,
};

class Util {
 public:
  // UTF-8 characters.
  static bool DecodeFirstChar(StringPiece text, char32* first,
                              StringPiece* rest);
  static bool DecodeLastChar(StringPiece text, StringPiece* rest, char32* last);
  // The code point of the first character of [begin, end); 0 and
  // *mblen 0 when it does not decode.
  static char32 Utf8ToCodePoint(const char* begin, const char* end,
                                size_t* mblen);
  static char32 DecodeUtf8Char(const char* begin, const char* end,
                               size_t* mblen) {
    return Utf8ToCodePoint(begin, end, mblen);
  }
  static void CodePointToUtf8(char32 c, std::string* output);
  static void AppendCodePointAsUtf8(char32 c, std::string* output);
  // Writes the bytes and a NUL (7 bytes at most); returns the byte count.
  static size_t EncodeCodePoint(char32 c, char* output);
  // Byte length by the lead byte alone (1 for continuation bytes, never
  // more than 4).
  static size_t Utf8CharLength(const char* lead);
  static size_t CountUtf8Chars(const char* text, int32 size);
  static void SplitIntoUtf8Chars(const std::string& text,
                                 std::vector<std::string>* output);
  static StringPiece Utf8Substring(StringPiece text, size_t start);
  static StringPiece Utf8Substring(StringPiece text, size_t start,
                                   size_t length);
  static void Utf8Substring(StringPiece text, size_t start, size_t length,
                            std::string* result);
  static void StripUtf8Bom(std::string* line);
  static bool StartsWithUtf16Bom(const std::string& line);

  // 64-bit values as 8 bytes, most significant first.
  static std::string Uint64ToBigEndianBytes(uint64 value);
  static bool BigEndianBytesToUint64(StringPiece bytes, uint64* value);

  // Splitting, joining, trimming.
  static void SplitOnDelimiters(StringPiece text, const char* delimiters,
                                std::vector<std::string>* output);
  static void SplitOnDelimiters(StringPiece text, const char* delimiters,
                                std::vector<StringPiece>* output);
  static void SplitOnDelimitersKeepingEmpty(StringPiece text,
                                            const char* delimiters,
                                            std::vector<std::string>* output);
  static void SplitString(StringPiece text, const char* delimiters,
                          std::vector<std::string>* output) {
    SplitOnDelimiters(text, delimiters, output);
  }
  static void SplitCsvLine(const std::string& line,
                           std::vector<std::string>* output);
  static void JoinWithDelimiter(const std::vector<std::string>& input,
                                const char* delimiter, std::string* output);
  static void JoinWithDelimiter(const std::vector<StringPiece>& input,
                                const char* delimiter, std::string* output);
  static void ConcatTwo(StringPiece first, StringPiece second,
                        std::string* output);
  static void AppendWithDelimiter(StringPiece delimiter, StringPiece addition,
                                  std::string* output);
  static void TrimAsciiWhitespace(const std::string& input,
                                  std::string* output);
  static bool ChopLineEnds(std::string* line);
  static std::string FormatString(const char* format, ...)
      __attribute__((format(printf, 1, 2)));

  // Escaping and encoding.
  static void PercentEncode(const std::string& input, std::string* output);
  static void PercentDecode(const std::string& input, std::string* output);
  static void AppendQueryParams(
      const std::vector<std::pair<std::string, std::string>>& params,
      std::string* base);
  static void HexEscape(StringPiece text, std::string* output);
  static std::string HexEscape(StringPiece text);
  static bool HexUnescape(StringPiece text, std::string* output);
  static void PercentEncodeAllBytes(const std::string& input,
                                    std::string* output);
  static std::string PercentEncodeAllBytes(const std::string& input);
  static void HtmlEscape(const std::string& text, std::string* res);
  static void HtmlUnescape(const std::string& text, std::string* res);
  static void EscapeLessThanSign(const std::string& text, std::string* res);
  static void ReplaceSubstring(StringPiece s, StringPiece old_text,
                               StringPiece new_text, bool replace_all,
                               std::string* res);

  // Character classes.
  static ScriptType ScriptTypeOfChar(char32 c);
  static ScriptType ScriptTypeOfFirstChar(const char* begin, const char* end,
                                          size_t* mblen);
  static ScriptType ScriptTypeOfFirstChar(const std::string& text);
  static ScriptType ScriptTypeOfText(StringPiece text);
  static ScriptType ScriptTypeOfTextIgnoringSymbols(const std::string& text);
  static bool IsAllOfScript(StringPiece text, ScriptType type);
  static bool ContainsScript(StringPiece text, ScriptType type);
  static FormType FormTypeOfChar(char32 c);
  static FormType FormTypeOfText(const std::string& text);
  static CharacterSet CharacterSetOfChar(char32 c);
  static CharacterSet CharacterSetOfText(StringPiece text);
  static bool IsAllFullWidthKanaSymbols(const std::string& text);
  static bool IsAllHalfWidthKanaSymbols(const std::string& text);
  static bool ContainsKanaSymbol(const std::string& text);
  static bool FindClosingBracket(StringPiece opening, std::string* closing);
  static bool FindOpeningBracket(StringPiece closing, std::string* opening);
  static bool IsPrivateUsePictograph(StringPiece text);

  // Kana and width conversion. Each clears the output first; characters
  // that no rule covers pass through unchanged.
  // The longest-match rewrite with a double-array trie and its output
  // table (see double_array.h).
  static void ConvertUsingDoubleArray(const DoubleArrayUnit* units,
                                      const char* outputs, StringPiece input,
                                      std::string* output);
  static void HiraganaToKatakana(StringPiece input, std::string* output);
  static void KatakanaToHiragana(StringPiece input, std::string* output);
  static void HiraganaToHalfWidthKatakana(StringPiece input,
                                          std::string* output);
  static void HiraganaToRomaji(StringPiece input, std::string* output);
  static void HiraganaToFullWidthRomaji(StringPiece input, std::string* output);
  static void RomajiToHiragana(StringPiece input, std::string* output);
  static void AsciiToFullWidth(StringPiece input, std::string* output);
  static void FullWidthToAscii(StringPiece input, std::string* output);
  static void HalfWidthKatakanaToFullWidth(StringPiece input,
                                           std::string* output);
  static void FullWidthKatakanaToHalfWidth(StringPiece input,
                                           std::string* output);
  static void ConvertToHalfWidth(StringPiece input, std::string* output);
  static void ConvertToFullWidth(StringPiece input, std::string* output);
  static void NormalizeVoicedU(StringPiece input, std::string* output);

  // Random values and sleeping.
  static int Random(int size);
  // Fills the buffer from the system's secure random source, falling back
  // to Random(256) per byte when it fails.
  static void GetSecureRandomBytes(char* buffer, size_t size);
  static void GetSecureRandomAsciiText(char* buffer, size_t size);
  static void SetRandomSeed(uint32 seed);
  static void SleepMilliseconds(uint32 msec);

  // Letter case of ASCII and full-width Latin letters.
  static void LowerCaseLetters(std::string* text);
  static void UpperCaseLetters(std::string* text);
  static void CapitalizeText(std::string* text);
  static bool IsAllLowerAscii(StringPiece text);
  static bool IsAllUpperAscii(StringPiece text);
  static bool IsCapitalizedAscii(StringPiece text);
  static bool IsUniformCaseAscii(StringPiece text);
  static bool IsUpperOrCapitalizedAscii(StringPiece text);
  static bool IsAsciiWordText(const std::string& text);

 private:
  Util() = delete;
};

}  // namespace yarlo

#endif  // ZARVELCLIENT_IME_YARLO_BASE_UTIL_H_
