#include "strings/join.h"

#include <memory>

#include "base/logging.h"

namespace {

inline bool IsAsciiWhiteSpace(char c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}

// CsvEscapeToBuffer over a block of bytes that may hold NUL.
int64 CsvEscapeBytes(StringPiece src, char* dest, int64 capacity) {
  int64 used = 0;
  for (int i = 0;; ++i) {
    if (i == src.size() && used < capacity) {
      dest[used] = '\0';
      return used;
    }
    if (used + 1 >= capacity) return -1;
    if (src[i] == '"') dest[used++] = '"';
    dest[used++] = src[i];
  }
}

bool NeedsQuoting(const std::string& field, const std::string& specials) {
  if (field.find_first_of(specials) != std::string::npos) return true;
  return !field.empty() &&
         (IsAsciiWhiteSpace(field.front()) || IsAsciiWhiteSpace(field.back()));
}

// The field in double quotes, its double quotes doubled. The whole field is
// quoted, bytes after a NUL included.
std::string Quote(const std::string& field) {
  const int64 size = 2 * static_cast<int64>(field.size()) + 3;
  std::unique_ptr<char[]> buffer(new char[size]);
  const int64 escaped_size = CsvEscapeBytes(field, buffer.get() + 1, size - 2);
  CHECK(escaped_size >= 0) << "Buffer somehow wasn't large enough.";
  CHECK(size >= escaped_size + 3)
      << "Buffer should have one space at the beginning for a "
      << "double-quote, one at the end for a double-quote, and "
      << "one at the end for a closing '\\0'";
  buffer[0] = '"';
  buffer[escaped_size + 1] = '"';
  buffer[escaped_size + 2] = '\0';
  return std::string(buffer.get(), escaped_size + 2);
}

}  // namespace

int CsvEscapeToBuffer(const char* src, char* dest, int capacity) {
  return static_cast<int>(CsvEscapeBytes(StringPiece(src), dest, capacity));
}

void JoinCsvFieldsWithDelimiter(const std::vector<std::string>& fields,
                                char delimiter, std::string* output) {
  CHECK(output);
  CHECK(output->empty());
  const std::string delimiter_text(1, delimiter);
  const std::string specials = delimiter_text + '"';
  std::vector<std::string> quoted;
  quoted.reserve(fields.size());
  for (const std::string& field : fields) {
    quoted.push_back(NeedsQuoting(field, specials) ? Quote(field) : field);
  }
  *output = JoinWithSeparator(quoted.begin(), quoted.end(), delimiter_text);
}

void JoinCsvFields(const std::vector<std::string>& fields,
                   std::string* output) {
  JoinCsvFieldsWithDelimiter(fields, ',', output);
}

std::string JoinCsvFields(const std::vector<std::string>& fields) {
  std::string output;
  JoinCsvFields(fields, &output);
  return output;
}
