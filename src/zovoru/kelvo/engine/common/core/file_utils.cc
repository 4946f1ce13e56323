/*
 * Reads and writes voice data in three forms: text through a file resource, NUL-terminated buffers
 * and length-prefixed values padded to four bytes. The resource readers advance the file's own
 * cursor, while the scanners keep no state and report an index by which the caller moves its
 * pointer. The aligned writers, readers and size functions share one padding rule and must change
 * together. An aligned read that fails puts the cursor back where it started, whereas a mismatched
 * `ExpectToken` leaves its token consumed.
 */
#include "zovoru/kelvo/engine/common/core/file_utils.h"

#include <cstring>
#include <limits>

#include "zovoru/kelvo/engine/common/core/logger.h"
#include "zovoru/kelvo/engine/common/core/string_utils.h"
#include "zovoru/portable/compat/file/base/compat_file.h"

namespace zovoru {
namespace kelvo {
namespace {

// ReadLine reads a line in pieces of at most this many bytes minus one.
constexpr int kLinePieceSize = 2048;
// The longest token ReadToken returns in one call.
constexpr size_t kMaxTokenLength = 8192;

// Takes an int so that bytes from 128 up count as token text; as a signed char they would be
// negative and pass for delimiters.
bool IsTokenDelimiter(int c) { return c <= 32 || c == 127; }

// CR is no delimiter here, so `ScanToken` has to drop it from a token's end; NUL is tested
// separately because it ends the buffer.
bool IsScanDelimiter(char c) { return c == ' ' || c == '\t' || c == '\n'; }

// Zero bytes that follow a stored text of `length` bytes.
int64 PaddingAfter(uint64 length) { return (4 - length % 4) % 4; }

}  // namespace

// ---------------------------------------------------------------------------
// Text files.

std::string ReadLine(tts::FileResource* file) {
  std::string line;
  char piece[kLinePieceSize];
  while (file->Gets(piece, kLinePieceSize) != nullptr) {
    const size_t length = std::strlen(piece);
    line.append(piece, length);
    // A piece shorter than 2047 bytes ended at an LF or at the end of input. A full piece ends the
    // line only if its last byte is the LF: 2046 characters and an LF stop here, 2047 characters
    // need another round for the LF.
    if (length < kLinePieceSize - 1 || piece[length - 1] == '\n') break;
  }
  StripWhitespace(&line);
  return line;
}

std::string ReadToken(tts::FileResource* file) {
  std::string token;
  for (;;) {
    const int c = file->Getc();
    // Must precede the delimiter test, which would take a negative end marker for white space and
    // read on.
    if (c < 0) break;
    if (IsTokenDelimiter(c)) {
      // Delimiters before the token are skipped; the first one after it ends the token and is
      // already consumed.
      if (!token.empty()) break;
    } else {
      token.push_back(static_cast<char>(c));
    }
    // At the length limit nothing past the token has been read. If the run was exactly 8192 bytes,
    // its delimiter is skipped as a leading one by the next call.
    if (file->Eof() || token.size() >= kMaxTokenLength) break;
  }
  return token;
}

bool ExpectToken(const char* expected, tts::FileResource* file) {
  const std::string token = ReadToken(file);
  if (token == expected) return true;
  KELVO_LOG_ERROR("Error in reading voice file. Expected '%s', got '%s'",
                  expected, token.c_str());
  return false;
}

// ---------------------------------------------------------------------------
// NUL-terminated buffers.

bool ScanToken(const char* buffer, std::string* token, int* end) {
  token->clear();
  *end = 0;
  // No bound is checked: the scan relies on the terminating NUL.
  int i = 0;
  while (IsScanDelimiter(buffer[i])) ++i;
  if (buffer[i] == '\0') return true;
  const int start = i;
  while (buffer[i] != '\0' && !IsScanDelimiter(buffer[i])) ++i;
  *end = i;
  // `end` keeps pointing behind a trailing CR while `stop` moves in front of it, so the next scan
  // does not meet the CR again.
  int stop = i;
  if (buffer[stop - 1] == '\r') --stop;
  token->assign(buffer + start, stop - start);
  // Tests `stop`, not `i`: for "abc\r" the CR is found here, so the result is false with `end` 4,
  // and the next call reports the end.
  return buffer[stop] == '\0';
}

bool ScanLine(const char* buffer, std::string* line, int* consumed) {
  line->clear();
  *consumed = 0;
  int k = 0;
  while (buffer[k] != '\0' && buffer[k] != '\n') ++k;
  // Nothing left: the end.
  if (k == 0 && buffer[0] == '\0') return true;
  // A last line without an LF is still a line; the next call finds the end.
  *consumed = buffer[k] == '\n' ? k + 1 : k;
  // A CR is dropped before the NUL as well as before an LF: "cd\r" gives "cd" but consumes 3
  // bytes.
  const int length = (k > 0 && buffer[k - 1] == '\r') ? k - 1 : k;
  line->assign(buffer, length);
  return false;
}

// ---------------------------------------------------------------------------
// Path names.

std::string FileName(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos || slash + 1 == path.size()) return path;
  return path.substr(slash + 1);
}

std::string DirName(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return path;
  return path.substr(0, slash + 1);
}

std::string StripPathAndSuffix(const std::string& path,
                               const std::string& pattern) {
  const size_t slash = path.rfind('/');
  // The suffix is looked for in the name alone, so a dot in a directory, as in "a.b/name", cuts
  // nothing.
  const std::string name =
      slash == std::string::npos ? path : path.substr(slash + 1);
  if (pattern.empty()) return name;
  size_t cut;
  if (pattern == "*") {
    cut = name.rfind('.');
  } else if (pattern == "?") {
    cut = name.find('.');
  } else {
    cut = name.find(pattern);
  }
  // A pattern that was not found leaves `cut` at npos, and substr then returns the whole name.
  return name.substr(0, cut);
}

// ---------------------------------------------------------------------------
// Aligned value codec.

std::string ValueToString(const std::string& value) { return value; }

std::string ValueToString(char value) {
  // NUL maps to the empty text, which `StringToValue` turns back into NUL.
  return value == '\0' ? std::string() : std::string(1, value);
}

void StringToValue(const std::string& text, std::string* value) {
  *value = text;
}

void StringToValue(const std::string& text, char* value) {
  *value = text.empty() ? '\0' : text[0];
}

// The steps are not undone on failure: a false result can leave the length or part of the text in
// the file.
bool WriteAlignedString(tts::FileResource* file, const std::string& value) {
  if (value.size() > std::numeric_limits<uint32>::max()) {
    KELVO_LOG_ERROR("Text of %zu bytes is too long to store", value.size());
    return false;
  }
  const uint32 length = static_cast<uint32>(value.size());
  if (file->Write(&length, sizeof(length), 1) != 1) return false;
  if (file->Write(value.data(), 1, length) != length) return false;
  static const char kZeros[4] = {0, 0, 0, 0};
  const int64 padding = PaddingAfter(length);
  // With no padding due this writes zero bytes and expects a count of 0.
  return file->Write(kZeros, 1, padding) == padding;
}

bool WriteAlignedChar(tts::FileResource* file, char value) {
  const char stored[4] = {value, 0, 0, 0};
  return file->Write(stored, 1, 4) == 4;
}

bool ReadAlignedString(tts::FileResource* file, std::string* value) {
  // Check the stored form against what the resource holds before taking any
  // bytes: a damaged length must not make us allocate or read past the end.
  const int64 start = file->Tell();
  const int64 size = file->Size();
  // An unusable position or size fails without a message and without moving the cursor.
  if (start < 0 || size < start) return false;
  if (start == size) return false;  // the end of the values, not an error
  uint32 length = 0;
  if (size - start < static_cast<int64>(sizeof(length))) {
    KELVO_LOG_ERROR("Truncated length of a stored text in '%s'",
                    file->path().c_str());
    return false;
  }
  if (file->SafeRead(&length, 1) != 1) {
    file->Seek(0, start);
    return false;
  }
  const int64 padding = PaddingAfter(length);
  // Computed in 64 bits, since a length near 2^32 plus its prefix and padding would wrap in 32
  // bits. A length of 7 needs 4 + 7 + 1 = 12 bytes.
  const int64 stored = 4 + static_cast<int64>(length) + padding;
  if (stored > size - start) {
    KELVO_LOG_ERROR("Stored text of %u bytes runs past the end of '%s'", length,
                    file->path().c_str());
    file->Seek(0, start);
    return false;
  }
  // Allocated only now that the length is known to fit in the rest of the resource.
  std::string text(length, '\0');
  // The padding is skipped relative to the cursor, and its bytes are not checked for being zero.
  if ((length > 0 && file->read(&text[0], 1, length) != length) ||
      (padding > 0 && !file->Seek(1, padding))) {
    KELVO_LOG_ERROR("Failed to read a stored text of %u bytes from '%s'",
                    length, file->path().c_str());
    file->Seek(0, start);
    return false;
  }
  // The caller's text changes only here, after every step that can fail.
  value->swap(text);
  return true;
}

bool ReadAlignedChar(tts::FileResource* file, char* value) {
  const int64 start = file->Tell();
  char stored[4];
  // Reads into a local array, so a short read leaves `value` alone; the bytes it did take are
  // given back by the seek.
  if (file->read(stored, 1, 4) != 4) {
    file->Seek(0, start);
    return false;
  }
  *value = stored[0];
  return true;
}

int64 AlignedSize(const std::string& value) {
  return 4 + static_cast<int64>(value.size()) + PaddingAfter(value.size());
}

int64 AlignedSize(char /*value*/) { return 4; }

int64 ValueSize(const std::string& value) {
  return static_cast<int64>(value.size());
}

int64 ValueSize(char /*value*/) { return 1; }

}  // namespace kelvo
}  // namespace zovoru
