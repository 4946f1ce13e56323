// The word classes of festival's part-of-speech guess, which the HTS
// English labels carry for the previous, current and next word (d1, e1, f1)
// and on which the voice's trees were trained: the function-word classes
// "aux", "cc", "det", "in", "md", "pps", "to" and "wp", every other word
// being "content".
//
// The classes are not written by hand: tools/festival_word_classes.sh has
// festival label the words of the engine's lexicon through its own front
// end and writes the word-class file, one function word a line:
//
//   # comment
//   <word id><TAB><class>
//
// Word ids are the lexicon's (homographs such as "a_n" get the class of
// their spelling); words the file does not name are content words.
#ifndef VOICEDATA_HTS_HTS_WORD_CLASSES_H_
#define VOICEDATA_HTS_HTS_WORD_CLASSES_H_

#include <map>
#include <string>
#include <vector>

namespace voicedata {
namespace hts {

// Class name -> its words, sorted.
using WordClasses = std::map<std::string, std::vector<std::string>>;

// The function-word classes of festival's guess, in the order above.
const std::vector<std::string>& FunctionWordClassNames();

// Parses the text of a word-class file; `source` names it in errors. False
// with an error naming the source and the line when a line is not
// "<word><TAB><class>", the class is not one of the function-word classes,
// the word is empty, holds white space, a quote or a backslash, is one of
// the engine's reserved word types "sil" and "content", or is named twice;
// and when a class has no word at all (festival always puts words in each,
// so an empty class means the labelling went wrong).
bool ParseWordClasses(const std::string& text, const std::string& source,
                      WordClasses* classes, std::string* error);

// Reads and parses the file at `path`.
bool ReadWordClassesFile(const std::string& path, WordClasses* classes,
                         std::string* error);

}  // namespace hts
}  // namespace voicedata

#endif  // VOICEDATA_HTS_HTS_WORD_CLASSES_H_
