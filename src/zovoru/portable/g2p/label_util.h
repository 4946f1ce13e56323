// Conversions between texts and sequences of FST labels.
//
// SymbolLabelUtil reads a text as delimiter-separated symbols and numbers
// them through a symbol table. HangeulJamoLabelUtil decomposes Korean text
// into conjoining jamo labelled by code point (minus kJamoLabelOffset) and
// composes such labels back into precomposed syllables.
#ifndef ZOVORU_PORTABLE_G2P_LABEL_UTIL_H_
#define ZOVORU_PORTABLE_G2P_LABEL_UTIL_H_

#include <fst/symbol-table.h>

#include <string>
#include <vector>

#include "base/logging.h"  // before any OpenFst header

namespace zovoru {

// A conjoining jamo with code point j has the label j - kJamoLabelOffset.
const int kJamoLabelOffset = 0x10FF;

class LabelUtil {
 public:
  virtual ~LabelUtil() {}

  // Converts text into labels; false (after an ERROR record where the kind
  // says so) when some part of the text has no label.
  virtual bool StringToLabels(const std::string& text,
                              std::vector<int>* labels) const = 0;

  // Converts labels into text; false when some label has no text.
  virtual bool LabelsToString(const std::vector<int>& labels,
                              std::string* text) const = 0;
};

// Symbols separated by any byte of the delimiter on input, joined by the
// whole delimiter on output. The symbol table is not owned and must outlive
// the utility.
class SymbolLabelUtil : public LabelUtil {
 public:
  SymbolLabelUtil(const fst::SymbolTable* symbols, const std::string& delimiter)
      : symbols_(symbols), delimiter_(delimiter) {}

  // Empty pieces between delimiters are skipped. On failure the labels from
  // the failing symbol on keep their earlier values.
  bool StringToLabels(const std::string& text,
                      std::vector<int>* labels) const override;
  // On failure the text keeps what was written before the unknown label.
  bool LabelsToString(const std::vector<int>& labels,
                      std::string* text) const override;

 private:
  const fst::SymbolTable* symbols_;
  std::string delimiter_;
};

// Korean text to conjoining jamo labels and back.
class HangeulJamoLabelUtil : public LabelUtil {
 public:
  // Precomposed syllables are decomposed; the text may hold only syllables
  // and modern conjoining jamo (U+1100..U+11C2), anything else (or malformed
  // UTF-8) gives false without a record of its own.
  bool StringToLabels(const std::string& text,
                      std::vector<int>* labels) const override;
  // Composes the labels into syllables and writes them as UTF-8; false with
  // text unchanged when they do not compose.
  bool LabelsToString(const std::vector<int>& labels,
                      std::string* text) const override;
};

// Appends the conjoining jamo of a precomposed Hangeul syllable (U+AC00 ..
// U+D7A3) to *out, or the code point itself when it is no such syllable.
void DecomposeHangeulSyllable(int code_point, std::vector<int>* out);

// Composes the jamo [begin, end), each label plus offset, into precomposed
// syllables appended to *out. A leading consonant starts a syllable, vowels
// and trailing consonants add their offsets to it. An ERROR record and false
// for a code point that is no modern jamo or a sequence that leaves the
// syllable range (a vowel before any leading consonant, for instance).
bool ComposeJamo(const int* begin, const int* end, int offset,
                 std::vector<int>* out);

}  // namespace zovoru

#endif  // ZOVORU_PORTABLE_G2P_LABEL_UTIL_H_
