// Hangeul text for the grapheme-to-phoneme converter: as conjoining jamo, or
// as symbol-label text through a symbol table, and back.
#ifndef ZOVORU_TTS_ENGINE_I18N_HANGEUL_GRAPHEMES_H_
#define ZOVORU_TTS_ENGINE_I18N_HANGEUL_GRAPHEMES_H_

#include <string>

#include "zovoru/portable/g2p/label_util.h"

namespace zovoru {
namespace tts {

struct HangeulGraphemes {
  // symbols (not owned, may be null when use_symbol_labels is false) and
  // delimiter make the symbol-label side.
  HangeulGraphemes(bool use_symbol_labels, const fst::SymbolTable* symbols,
                   const std::string& delimiter)
      : use_symbol_labels(use_symbol_labels), symbol_util(symbols, delimiter) {}

  bool use_symbol_labels;
  HangeulJamoLabelUtil jamo_util;
  SymbolLabelUtil symbol_util;
};

// Without symbol labels: *out is text with every precomposed syllable
// replaced by its conjoining jamo (everything else kept; decoding stops at
// the first malformed byte). With symbol labels: *out is the symbol text of
// the jamo labels of text; false after an ERROR record when text is not
// Hangeul, or false when a label has no symbol.
bool HangeulToLabels(const HangeulGraphemes& graphemes, const std::string& text,
                     std::string* out);

// Symbol-label text back to Hangeul syllables. False without symbol labels
// (leaving *out alone), or when the symbols do not convert or compose.
bool LabelsToHangeul(const HangeulGraphemes& graphemes,
                     const std::string& symbols, std::string* out);

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_I18N_HANGEUL_GRAPHEMES_H_
