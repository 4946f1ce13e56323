#include "voicedata/lexicon/festlex_reader.h"

#include <cctype>
#include <fstream>
#include <sstream>

namespace voicedata {
namespace {

// A cursor over one line.
class Cursor {
 public:
  explicit Cursor(const std::string& text) : text_(text) {}

  void SkipSpace() {
    while (pos_ < text_.size() &&
           std::isspace(static_cast<unsigned char>(text_[pos_]))) {
      ++pos_;
    }
  }
  bool Eat(char c) {
    SkipSpace();
    if (pos_ < text_.size() && text_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }
  bool Peek(char c) {
    SkipSpace();
    return pos_ < text_.size() && text_[pos_] == c;
  }
  // A quoted string with backslash escapes.
  bool Quoted(std::string* out) {
    if (!Eat('"')) return false;
    out->clear();
    while (pos_ < text_.size() && text_[pos_] != '"') {
      if (text_[pos_] == '\\' && pos_ + 1 < text_.size()) ++pos_;
      out->push_back(text_[pos_++]);
    }
    if (pos_ >= text_.size()) return false;
    ++pos_;
    return true;
  }
  // A run of characters other than blanks and parentheses.
  bool Atom(std::string* out) {
    SkipSpace();
    out->clear();
    while (pos_ < text_.size() && text_[pos_] != '(' && text_[pos_] != ')' &&
           text_[pos_] != '"' &&
           !std::isspace(static_cast<unsigned char>(text_[pos_]))) {
      out->push_back(text_[pos_++]);
    }
    return !out->empty();
  }
  bool AtEnd() {
    SkipSpace();
    return pos_ >= text_.size();
  }

 private:
  const std::string& text_;
  size_t pos_ = 0;
};

}  // namespace

bool ParseFestlexLine(const std::string& line, FestlexEntry* entry,
                      std::string* error) {
  Cursor in(line);
  entry->syllables.clear();
  if (!in.Eat('(')) {
    *error = "entry does not start with '('";
    return false;
  }
  if (!in.Quoted(&entry->spelling) || entry->spelling.empty()) {
    *error = "missing or empty quoted spelling";
    return false;
  }
  if (!in.Atom(&entry->pos)) {
    *error = "missing part of speech";
    return false;
  }
  // Tags are words; they end up in word ids and comments.
  for (char c : entry->pos) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') {
      *error = "malformed part of speech";
      return false;
    }
  }
  if (!in.Eat('(')) {
    *error = "missing syllable list";
    return false;
  }
  while (!in.Eat(')')) {
    FestlexSyllable syllable;
    if (!in.Eat('(') || !in.Eat('(')) {
      *error = "malformed syllable";
      return false;
    }
    std::string phone;
    while (in.Atom(&phone)) syllable.phones.push_back(phone);
    if (!in.Eat(')')) {
      *error = "malformed syllable phones";
      return false;
    }
    std::string stress;
    if (!in.Atom(&stress) || stress.size() != 1 || stress[0] < '0' ||
        stress[0] > '9') {
      *error = "syllable without a stress digit";
      return false;
    }
    syllable.stress = stress[0] - '0';
    if (!in.Eat(')')) {
      *error = "syllable not closed";
      return false;
    }
    if (syllable.phones.empty()) {
      *error = "empty syllable";
      return false;
    }
    entry->syllables.push_back(syllable);
    if (in.AtEnd()) {
      *error = "syllable list not closed";
      return false;
    }
  }
  if (entry->syllables.empty()) {
    *error = "no syllables";
    return false;
  }
  if (!in.Eat(')')) {
    *error = "entry not closed";
    return false;
  }
  if (!in.AtEnd()) {
    *error = "trailing text after the entry";
    return false;
  }
  return true;
}

void ParseFestlexText(const std::string& text,
                      std::vector<FestlexEntry>* entries,
                      std::vector<std::string>* problems) {
  std::istringstream in(text);
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos) continue;
    if (number == 1 && line == "MNCL") continue;
    FestlexEntry entry;
    std::string error;
    if (!ParseFestlexLine(line, &entry, &error)) {
      problems->push_back("line " + std::to_string(number) + ": " + error);
      continue;
    }
    entry.line = number;
    entries->push_back(std::move(entry));
  }
}

bool ReadFestlexFile(const std::string& path,
                     std::vector<FestlexEntry>* entries,
                     std::vector<std::string>* problems, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *error = "cannot read " + path +
             " (is the Debian package festlex-cmu installed?)";
    return false;
  }
  std::stringstream buffer;
  buffer << in.rdbuf();
  ParseFestlexText(buffer.str(), entries, problems);
  return true;
}

}  // namespace voicedata
