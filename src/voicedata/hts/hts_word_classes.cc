/*
 * Turns the text of a word-class file into a map from class name to sorted words. ParseWordClasses
 * checks the lines one by one against the names of FunctionWordClassNames and gives up at the
 * first bad one. It fills a local map and swaps it into the caller's only at the end, so a failed
 * parse leaves the caller's map empty. ReadWordClassesFile loads the file and passes its path on
 * as the name used in errors.
 */
#include "voicedata/hts/hts_word_classes.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <set>

#include "base/program_files.h"

namespace voicedata {
namespace hts {
namespace {

// Words go between quotes into the parameter file and into label patterns:
// no white space, quotes, backslashes or control bytes.
bool IsWordText(const std::string& word) {
  if (word.empty()) return false;
  // The bytes must be unsigned: as signed chars, those of UTF-8 letters would be negative and
  // count as control bytes.
  for (unsigned char c : word) {
    if (c <= ' ' || c == '"' || c == '\\' || c == 0x7f) return false;
  }
  return true;
}

}  // namespace

const std::vector<std::string>& FunctionWordClassNames() {
  static const auto* names = new std::vector<std::string>{
      "aux", "cc", "det", "in", "md", "pps", "to", "wp"};
  return *names;
}

bool ParseWordClasses(const std::string& text, const std::string& source,
                      WordClasses* classes, std::string* error) {
  classes->clear();
  WordClasses result;
  // Creating every class up front makes the map both the list of allowed names and the means to
  // spot a class left without words.
  for (const std::string& name : FunctionWordClassNames()) result[name];
  std::set<std::string> seen;
  size_t start = 0;
  int line_number = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    ++line_number;
    // Otherwise a CR LF file would yield class names such as "cc\r".
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    const std::string where = source + ":" + std::to_string(line_number);
    const size_t tab = line.find('\t');
    // Exactly one tab is allowed, so a second one is searched for after the first.
    if (tab == std::string::npos || line.find('\t', tab + 1) != line.npos) {
      *error = where + ": expected \"<word><TAB><class>\"";
      return false;
    }
    const std::string word = line.substr(0, tab);
    const std::string name = line.substr(tab + 1);
    auto found = result.find(name);
    if (found == result.end()) {
      *error = where + ": \"" + name +
               "\" is not a function-word class (aux, cc, det, in, md, pps, "
               "to, wp)";
      return false;
    }
    if (!IsWordText(word)) {
      *error = where +
               ": the word is empty or holds white space, a quote or a "
               "backslash";
      return false;
    }
    if (word == "sil" || word == "content") {
      *error = where + ": \"" + word + "\" is a reserved word type";
      return false;
    }
    // The set spans all classes: "the" under "det" and again under "pps" is refused.
    if (!seen.insert(word).second) {
      *error = where + ": the word \"" + word + "\" is named twice";
      return false;
    }
    found->second.push_back(word);
  }
  for (auto& entry : result) {
    if (entry.second.empty()) {
      *error = source + ": no word of the class \"" + entry.first + "\"";
      return false;
    }
    std::sort(entry.second.begin(), entry.second.end());
  }
  classes->swap(result);
  return true;
}

bool ReadWordClassesFile(const std::string& path, WordClasses* classes,
                         std::string* error) {
  std::string text;
  // A failed read returns before the parser runs, so *classes is not cleared then.
  if (!base::ReadWholeFile(path, &text, error)) {
    *error +=
        " (the word-class file: tools/build_voice_data.sh writes it "
        "with festival)";
    return false;
  }
  return ParseWordClasses(text, path, classes, error);
}

}  // namespace hts
}  // namespace voicedata
