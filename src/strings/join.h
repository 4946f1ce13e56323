// Joining lists of strings: a generic join with a separator, and the writer
// of delimiter-separated lines that quotes fields the comma-separated-values
// way (a field in double quotes, a double quote inside it doubled).
#ifndef STRINGS_JOIN_H_
#define STRINGS_JOIN_H_

#include <string>
#include <vector>

#include "strings/stringpiece.h"

// The strings of [first, last) with separator between each two of them;
// the result is allocated once, at its final size.
template <class Iterator>
std::string JoinWithSeparator(Iterator first, Iterator last,
                              StringPiece separator) {
  std::string result;
  if (first == last) return result;
  size_t count = 0;
  size_t length = 0;
  for (Iterator it = first; it != last; ++it) {
    ++count;
    length += it->size();
  }
  result.reserve(length + (count - 1) * separator.size());
  for (Iterator it = first; it != last; ++it) {
    if (it != first) separator.AppendToString(&result);
    result.append(it->data(), it->size());
  }
  return result;
}

// Copies the NUL-terminated source into dest, doubling every double quote,
// and terminates it. capacity counts the terminating NUL; every byte copied
// needs two free places when it is copied, so 2 * strlen(src) + 1 always
// suffices. Returns the number of bytes written before the NUL, or -1 when
// the capacity is too small (what was written stays).
int CsvEscapeToBuffer(const char* src, char* dest, int capacity);

// Joins the fields with the delimiter into *output, which must be empty.
// A field is put in double quotes, with its double quotes doubled, when it
// holds the delimiter or a double quote, or when it begins or ends with
// ASCII white space. An empty field is never quoted.
void JoinCsvFieldsWithDelimiter(const std::vector<std::string>& fields,
                                char delimiter, std::string* output);

// The same with the delimiter ','.
void JoinCsvFields(const std::vector<std::string>& fields, std::string* output);
std::string JoinCsvFields(const std::vector<std::string>& fields);

#endif  // STRINGS_JOIN_H_
