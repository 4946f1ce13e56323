// The records of the base logging in captured standard error, for tests
// that assert what a step reported, word for word and in order.
#ifndef BASE_LOG_RECORDS_TESTUTIL_H_
#define BASE_LOG_RECORDS_TESTUTIL_H_

#include <string>
#include <vector>

namespace base_logging {

// The texts of the records of `severity` ("ERROR", "WARNING", ...) in
// `captured`, in order: each line "[SEVERITY]tag : file.cc:LINE text" gives
// "text". Other lines are left out.
inline std::vector<std::string> RecordTexts(const std::string& captured,
                                            const std::string& severity) {
  std::vector<std::string> texts;
  const std::string opening = "[" + severity + "]";
  size_t start = 0;
  while (start < captured.size()) {
    size_t end = captured.find('\n', start);
    if (end == std::string::npos) end = captured.size();
    const std::string line = captured.substr(start, end - start);
    start = end + 1;
    if (line.compare(0, opening.size(), opening) != 0) continue;
    const size_t tag_end = line.find(" : ");
    if (tag_end == std::string::npos) continue;
    const size_t place_end = line.find(' ', tag_end + 3);
    texts.push_back(place_end == std::string::npos
                        ? std::string()
                        : line.substr(place_end + 1));
  }
  return texts;
}

inline std::vector<std::string> ErrorTexts(const std::string& captured) {
  return RecordTexts(captured, "ERROR");
}

}  // namespace base_logging

#endif  // BASE_LOG_RECORDS_TESTUTIL_H_
