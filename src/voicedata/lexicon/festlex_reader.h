// Reader of the compiled lexicon files that Festival's CMU dictionary
// package ships (festlex-cmu): a first line "MNCL", then one entry per line,
//
//   ("spelling" pos (((onset vowel coda) stress) ((...) stress) ...))
//
// with the pronunciation already cut into syllables, each syllable marked
// with its stress digit. A malformed line is reported with its line number
// and skipped.
#ifndef VOICEDATA_LEXICON_FESTLEX_READER_H_
#define VOICEDATA_LEXICON_FESTLEX_READER_H_

#include <string>
#include <vector>

namespace voicedata {

struct FestlexSyllable {
  std::vector<std::string> phones;
  int stress = 0;
};

struct FestlexEntry {
  std::string spelling;
  // Festival's part-of-speech tag ("nil" when the source gives none);
  // letters, digits and "_" only.
  std::string pos;
  std::vector<FestlexSyllable> syllables;
  int line = 0;
};

// Parses one entry line; false with `error` set when it is malformed.
bool ParseFestlexLine(const std::string& line, FestlexEntry* entry,
                      std::string* error);

// Parses a whole file's text. Well-formed entries are appended to
// `entries`; each malformed line adds one "line N: reason" text to
// `problems`. The "MNCL" line and empty lines are skipped silently.
void ParseFestlexText(const std::string& text,
                      std::vector<FestlexEntry>* entries,
                      std::vector<std::string>* problems);

// Reads and parses a file; false with `error` set when it cannot be read.
bool ReadFestlexFile(const std::string& path,
                     std::vector<FestlexEntry>* entries,
                     std::vector<std::string>* problems, std::string* error);

// Reads the extra words that the package's lexicon definition
// (cmulex.scm) adds beside the compiled file, one form per word:
//
//   (lex.add.entry '("don't" v (((d ow n t) 1))))
//
// A form may span lines, carry a feature list after its syllables, and give
// "()" as its part of speech (read as "nil"); text after a ';' outside a
// quoted string is a comment. Each form becomes an entry (its line the
// line of "lex.add.entry") when it reads as a dictionary line does; the
// others (an unquoted spelling, no pronunciation, unbalanced parentheses)
// each add one "line N: reason" text to `problems`.
void ParseFestlexExtraWords(const std::string& text,
                            std::vector<FestlexEntry>* entries,
                            std::vector<std::string>* problems);

// Reads and parses the extra words file; false with `error` set when it
// cannot be read.
bool ReadFestlexExtraWordsFile(const std::string& path,
                               std::vector<FestlexEntry>* entries,
                               std::vector<std::string>* problems,
                               std::string* error);

}  // namespace voicedata

#endif  // VOICEDATA_LEXICON_FESTLEX_READER_H_
