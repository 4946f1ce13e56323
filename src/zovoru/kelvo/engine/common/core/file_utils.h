// Readers and writers for the Kelvo engine's data files.
//
//  - Text files through a file resource: ReadLine, ReadToken, ExpectToken.
//  - A NUL-terminated buffer in memory: ScanToken, ScanLine.
//  - Path names: FileName, DirName, StripPathAndSuffix.
//  - The aligned value codec of byte-level data files. A stored text is a
//    little-endian 32-bit length n, the n bytes (no terminator), then zero
//    bytes up to the next multiple of 4. A stored character is the character
//    followed by three zero bytes.
#ifndef ZOVORU_KELVO_ENGINE_COMMON_CORE_FILE_UTILS_H_
#define ZOVORU_KELVO_ENGINE_COMMON_CORE_FILE_UTILS_H_

#include <string>

#include "base/integral_types.h"
#include "zovoru/tts/engine/file/file_resource.h"

namespace zovoru {
namespace kelvo {

// ---------------------------------------------------------------------------
// Text files.

// The next line of any length, trimmed with StripWhitespace. The empty text
// at the end of input as for an empty line: ask Eof() to tell them apart.
std::string ReadLine(tts::FileResource* file);

// The next token: a run of bytes other than control characters, white space
// (bytes 0 to 32) and 127, at most 8192 bytes (longer runs continue as the
// next token). The delimiter after the token is consumed. The empty text at
// the end of input.
std::string ReadToken(tts::FileResource* file);

// Reads one token; true when it equals `expected`, else an error message
// and false. The token is consumed either way.
bool ExpectToken(const char* expected, tts::FileResource* file);

// ---------------------------------------------------------------------------
// NUL-terminated buffers.

// Skips blanks, tabs and LFs, then takes the token up to the next blank,
// tab, LF or NUL (a CR at its end left out). `end` receives the index of the
// delimiter after the token, 0 when there is none. Returns true when the
// buffer ends right after the token or holds no token at all.
bool ScanToken(const char* buffer, std::string* token, int* end);

// Takes the line before the first LF (a CR before the LF left out) and sets
// `consumed` to the bytes up to and including the LF; returns false. Text
// after the last LF is a line as well (consumed then stops at the NUL). At
// the NUL itself, returns true with an empty line and consumed 0. Callers
// loop while it returns false, moving the buffer on by `consumed`.
bool ScanLine(const char* buffer, std::string* line, int* consumed);

// ---------------------------------------------------------------------------
// Path names.

// After the last '/'; the whole path when it has none or ends with '/'.
std::string FileName(const std::string& path);
// Up to and including the last '/'; the whole path when it has none.
std::string DirName(const std::string& path);
// The name after the last '/' (empty when the path ends with '/'), cut
// before its last '.' for the pattern "*", before its first '.' for "?",
// before the first occurrence of any other non-empty pattern, and left whole
// for the empty pattern.
std::string StripPathAndSuffix(const std::string& path,
                               const std::string& pattern);

// ---------------------------------------------------------------------------
// Aligned value codec.

// Plain text of a value: the text itself; the character as a one-character
// text (empty for NUL).
std::string ValueToString(const std::string& value);
std::string ValueToString(char value);
// Value from plain text: a copy; the first character (0 for the empty text).
void StringToValue(const std::string& text, std::string* value);
void StringToValue(const std::string& text, char* value);

// True when every byte of the stored form was written. Texts of 2^32 bytes
// or more cannot be stored and are refused with an error message.
bool WriteAlignedString(tts::FileResource* file, const std::string& value);
bool WriteAlignedChar(tts::FileResource* file, char value);

// Read a stored value at the cursor, from any kind of resource. On failure
// the value and the cursor are left as they were and the result is false. At
// the end of the resource that is all; a stored text cut short (length field
// or bytes) is also reported as an error.
bool ReadAlignedString(tts::FileResource* file, std::string* value);
bool ReadAlignedChar(tts::FileResource* file, char* value);

// Bytes of the stored form: 4 + n rounded up to a multiple of 4; 4.
int64 AlignedSize(const std::string& value);
int64 AlignedSize(char value);
// Bytes of the plain value: n; 1.
int64 ValueSize(const std::string& value);
int64 ValueSize(char value);

}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_ENGINE_COMMON_CORE_FILE_UTILS_H_
