/*
 * Reads pronunciation entries written as nested lists into FestlexEntry records. ParseFestlexText
 * takes one entry a line, while ParseFestlexExtraWords looks for "(lex.add.entry '(...))" forms
 * that may span lines, finds their ends with FormEnd and flattens them with ExtraWordLine. Both
 * hand a single line to ParseFestlexLine, which walks it with a Cursor. Bad entries are collected
 * as "line N: ..." problems beside the good ones; the file readers return false only when the file
 * itself cannot be read.
 */
#include "voicedata/lexicon/festlex_reader.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>

#include "base/program_files.h"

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
  // Consumes the character only on a match. On a mismatch nothing but blanks is passed, so the
  // caller can go on to try something else.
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
      // The backslash is dropped and the character after it taken as it stands, so \" puts a quote
      // into the string instead of ending it.
      if (text_[pos_] == '\\' && pos_ + 1 < text_.size()) ++pos_;
      out->push_back(text_[pos_++]);
    }
    // The text ran out before the closing quote.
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
    // Stops in front of the character that ends the run, without consuming it. An empty result
    // means that a parenthesis, a quote or the end of the text came next.
    return !out->empty();
  }
  bool AtEnd() {
    SkipSpace();
    return pos_ >= text_.size();
  }

 private:
  // Only a reference is kept, so the string must outlive the cursor.
  const std::string& text_;
  size_t pos_ = 0;
};

}  // namespace

bool ParseFestlexLine(const std::string& line, FestlexEntry* entry,
                      std::string* error) {
  // For example, ("cat" nn (((k ae t) 1))) gives the spelling "cat", the part of speech "nn" and
  // one syllable with the phones k, ae, t and stress 1. On failure the entry may be partly filled.
  Cursor in(line);
  // Syllables are appended below, so those of an earlier use of the entry must go first.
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
  // The parenthesis that closes the list ends the loop. An empty list ends it at once and is
  // refused further down.
  while (!in.Eat(')')) {
    FestlexSyllable syllable;
    // The first parenthesis opens the syllable, the second its list of phones.
    if (!in.Eat('(') || !in.Eat('(')) {
      *error = "malformed syllable";
      return false;
    }
    std::string phone;
    while (in.Atom(&phone)) syllable.phones.push_back(phone);
    // The phone loop also stops at a quote or an opening parenthesis, and both are refused here.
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
    // Text that runs out here would otherwise be reported as a malformed syllable on the next
    // turn.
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
    // Blank and skipped lines count too, so the numbers match the file.
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos) continue;
    // This marker is passed over on the first line only; anywhere else it is reported as a bad
    // entry.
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

namespace {

// The end of the balanced form that opens at text[open] (one past its
// closing parenthesis), or npos when it does not close; quoted strings
// (with backslash escapes) and comments are passed over.
size_t FormEnd(const std::string& text, size_t open) {
  // For "(a (b) c)" the depth goes 1, 2, 1, 0 and the result is 9, the length of the form.
  int depth = 0;
  for (size_t i = open; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"') {
      // Parentheses inside a string must not change the depth, so the scan jumps to the closing
      // quote.
      for (++i; i < text.size() && text[i] != '"'; ++i) {
        if (text[i] == '\\') ++i;
      }
      if (i >= text.size()) return std::string::npos;
    } else if (c == ';') {
      while (i < text.size() && text[i] != '\n') ++i;
    } else if (c == '(') {
      ++depth;
    } else if (c == ')') {
      if (--depth == 0) return i + 1;
    }
  }
  return std::string::npos;
}

// The one-line dictionary entry of an extra word's form ("(\"w\" pos
// (syllables) features...)"): the spelling, the part of speech ("()" read
// as "nil") and the syllable list, the features after them left out.
bool ExtraWordLine(const std::string& form, std::string* line,
                   std::string* error) {
  // The search starts at 1 to pass the parenthesis that opens the form.
  size_t at = form.find_first_not_of(" \t\r\n", 1);
  if (at == std::string::npos || form[at] != '"') {
    *error = "the spelling is not a quoted string";
    return false;
  }
  size_t end = at + 1;
  while (end < form.size() && form[end] != '"') {
    // An escaped character is stepped over, so \" does not end the spelling.
    if (form[end] == '\\') ++end;
    ++end;
  }
  if (end >= form.size()) {
    *error = "the spelling is not closed";
    return false;
  }
  // The quotes and escapes are kept, because ParseFestlexLine decodes them later.
  const std::string spelling = form.substr(at, end + 1 - at);
  at = form.find_first_not_of(" \t\r\n", end + 1);
  if (at == std::string::npos) {
    *error = "missing part of speech";
    return false;
  }
  std::string pos;
  if (form.compare(at, 2, "()") == 0) {
    pos = "nil";
    end = at + 2;
  } else {
    end = form.find_first_of(" \t\r\n()", at);
    if (end == std::string::npos || end == at) {
      *error = "missing part of speech";
      return false;
    }
    pos = form.substr(at, end - at);
  }
  at = form.find_first_not_of(" \t\r\n", end);
  if (at == std::string::npos || form[at] != '(') {
    *error = "no pronunciation";
    return false;
  }
  end = FormEnd(form, at);
  if (end == std::string::npos) {
    *error = "the syllable list is not closed";
    return false;
  }
  std::string syllables = form.substr(at, end - at);
  for (char& c : syllables) {
    // A list spread over several lines becomes part of a single line, like an entry of the main
    // dictionary.
    if (c == '\n' || c == '\r' || c == '\t') c = ' ';
  }
  *line = "(" + spelling + " " + pos + " " + syllables + ")";
  return true;
}

}  // namespace

void ParseFestlexExtraWords(const std::string& text,
                            std::vector<FestlexEntry>* entries,
                            std::vector<std::string>* problems) {
  static const char kAdd[] = "(lex.add.entry";
  size_t from = 0;
  // Lines are counted up to `counted` only once.
  size_t counted = 0;
  int number = 1;
  while (true) {
    // The next form outside comments.
    size_t at = text.find(kAdd, from);
    while (at != std::string::npos) {
      const size_t line_start = text.rfind('\n', at);
      const size_t start = line_start == std::string::npos ? 0 : line_start + 1;
      // A semicolon earlier on the same line marks the match as commented out, and the search
      // moves on to the next one.
      if (std::find(text.begin() + start, text.begin() + at, ';') ==
          text.begin() + at) {
        break;
      }
      at = text.find(kAdd, at + 1);
    }
    if (at == std::string::npos) return;
    // Only the line breaks since the previous form are added, so the whole text is counted once
    // rather than again for every entry.
    number += static_cast<int>(
        std::count(text.begin() + counted, text.begin() + at, '\n'));
    counted = at;
    const std::string where = "line " + std::to_string(number) + ": ";
    const size_t end = FormEnd(text, at);
    if (end == std::string::npos) {
      problems->push_back(where + "the entry is not closed");
      // Without an end there is no place to resume from, so reading stops here; the other problems
      // only skip their own entry.
      return;
    }
    // This must come before the checks below: each of them continues the loop, which would
    // otherwise find the same form again.
    from = end;
    // sizeof counts the terminating null of kAdd, hence the minus one.
    size_t quote = text.find_first_not_of(" \t\r\n", at + sizeof(kAdd) - 1);
    if (quote == std::string::npos || text[quote] != '\'' || quote + 1 >= end ||
        text[quote + 1] != '(') {
      problems->push_back(where + "the entry is not a quoted list");
      continue;
    }
    const size_t form_end = FormEnd(text, quote + 1);
    if (form_end == std::string::npos || form_end > end) {
      problems->push_back(where + "the entry is not closed");
      continue;
    }
    std::string line, error;
    FestlexEntry entry;
    // The substring runs from the inner opening parenthesis through its closing one. ExtraWordLine
    // has to succeed first, since it fills the line that ParseFestlexLine reads.
    if (!ExtraWordLine(text.substr(quote + 1, form_end - quote - 1), &line,
                       &error) ||
        !ParseFestlexLine(line, &entry, &error)) {
      problems->push_back(where + error);
      continue;
    }
    entry.line = number;
    entries->push_back(std::move(entry));
  }
}

namespace {

// Reads a file of the festlex-cmu package whole into *text.
bool ReadPackageFile(const std::string& path, std::string* text,
                     std::string* error) {
  if (!base::ReadWholeFile(path, text, error)) {
    *error += " (is the Debian package festlex-cmu installed?)";
    return false;
  }
  return true;
}

}  // namespace

bool ReadFestlexExtraWordsFile(const std::string& path,
                               std::vector<FestlexEntry>* entries,
                               std::vector<std::string>* problems,
                               std::string* error) {
  std::string text;
  if (!ReadPackageFile(path, &text, error)) return false;
  // Entries and problems are added to what the vectors already hold, so one pair can gather
  // several files.
  ParseFestlexExtraWords(text, entries, problems);
  return true;
}

bool ReadFestlexFile(const std::string& path,
                     std::vector<FestlexEntry>* entries,
                     std::vector<std::string>* problems, std::string* error) {
  std::string text;
  if (!ReadPackageFile(path, &text, error)) return false;
  // Malformed lines do not make the result false, so callers have to look at the problems
  // themselves.
  ParseFestlexText(text, entries, problems);
  return true;
}

}  // namespace voicedata
