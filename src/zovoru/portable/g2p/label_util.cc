/*
 * Turns text into int labels and back, either by symbol table lookup or by Hangul syllable
 * arithmetic. For Korean, text is decoded to code points, DecomposeHangeulSyllable splits them,
 * and kJamoLabelOffset is subtracted; on the way back ComposeJamo adds the offset again and sums
 * jamo into syllables, which are then encoded as UTF-8. Nothing is kept between calls, but what a
 * failed call leaves in the caller's output differs by method.
 */
#include "zovoru/portable/g2p/label_util.h"

#include <fst/icu.h>

#include <limits>

#include "base/logging.h"
#include "strings/split.h"

namespace zovoru {
namespace {

// The Hangul syllable algorithm's constants.
const int kSyllableBase = 0xAC00;
const int kSyllableCount = 11172;  // 19 * 21 * 28
const int kLeadBase = 0x1100;
const int kLeadLast = 0x1112;
const int kVowelBase = 0x1161;
const int kVowelLast = 0x1175;
const int kTrailBase = 0x11A7;  // the first trailing consonant is base + 1
const int kTrailLast = 0x11C2;
const int kTrailCount = 28;
const int kVowelTrailCount = 21 * kTrailCount;  // 588

// Appends c when it is a precomposed syllable.
bool FlushSyllable(int64 c, std::vector<int>* out) {
  // The sum can leave the range on both sides: a lone first vowel gives 0, and a further trailing
  // consonant after U+D7A3 goes past the last syllable.
  if (c - kSyllableBase < 0 || c - kSyllableBase >= kSyllableCount) {
    LOG(ERROR) << "Invalid jamo sequence";
    return false;
  }
  out->push_back(static_cast<int>(c));
  return true;
}

}  // namespace

bool SymbolLabelUtil::StringToLabels(const std::string& text,
                                     std::vector<int>* labels) const {
  if (symbols_ == nullptr) {
    LOG(ERROR) << "No symbol table to look symbols up in";
    return false;
  }
  const std::vector<StringPiece> pieces = strings::Split(
      text, strings::delimiter::AnyOf(delimiter_), strings::SkipEmpty());
  labels->resize(pieces.size());
  for (size_t i = 0; i < pieces.size(); ++i) {
    const int64 key = symbols_->Find(pieces[i].ToString());
    if (key == fst::kNoSymbol) {
      LOG(ERROR) << "Unknown symbol: " << pieces[i];
      return false;
    }
    // Table keys have 64 bits and labels are ints, so the range is checked before the cast could
    // change the value.
    if (key < std::numeric_limits<int>::min() ||
        key > std::numeric_limits<int>::max()) {
      LOG(ERROR) << "Magnitude of symbol label too large: " << key;
      return false;
    }
    (*labels)[i] = static_cast<int>(key);
  }
  return true;
}

bool SymbolLabelUtil::LabelsToString(const std::vector<int>& labels,
                                     std::string* text) const {
  text->clear();
  if (symbols_ == nullptr) {
    LOG(ERROR) << "No symbol table to look labels up in";
    return false;
  }
  for (const int label : labels) {
    // Accepted symbols are never empty, so non-empty text means one came before. The delimiter
    // goes in ahead of the lookup and therefore stays at the end when the lookup fails.
    if (!text->empty()) text->append(delimiter_);
    const std::string symbol = symbols_->Find(label);
    if (symbol.empty()) {
      LOG(ERROR) << "Unknown symbol label: " << label;
      return false;
    }
    text->append(symbol);
  }
  return true;
}

void DecomposeHangeulSyllable(int code_point, std::vector<int>* out) {
  // The range is checked before subtracting: far below the base the
  // difference would overflow.
  if (code_point < kSyllableBase ||
      code_point - kSyllableBase >= kSyllableCount) {
    out->push_back(code_point);
    return;
  }
  // For U+D55C, s is 10588: 10588 / 588 = 18 gives U+1112, the remainder 4 / 28 = 0 gives U+1161,
  // and 10588 % 28 = 4 gives U+11AB.
  const int s = code_point - kSyllableBase;
  out->push_back(kLeadBase + s / kVowelTrailCount);
  out->push_back(kVowelBase + (s % kVowelTrailCount) / kTrailCount);
  // 588 is a multiple of 28, so s can be reduced directly. A remainder of 0 means the syllable has
  // no trailing consonant, and only two jamo are appended.
  const int t = s % kTrailCount;
  if (t != 0) out->push_back(kTrailBase + t);
}

bool HangeulJamoLabelUtil::StringToLabels(const std::string& text,
                                          std::vector<int>* labels) const {
  std::vector<int> code_points;
  if (!fst::UTF8StringToLabels(text, &code_points)) return false;
  labels->clear();
  labels->reserve(code_points.size() * 3);
  for (const int code_point : code_points) {
    DecomposeHangeulSyllable(code_point, labels);
  }
  for (int& label : *labels) {
    // Failing here leaves *labels partly converted: entries before the bad one are already
    // shifted, the rest are still code points.
    if (label < kLeadBase || label > kTrailLast) return false;
    label -= kJamoLabelOffset;
  }
  return true;
}

bool HangeulJamoLabelUtil::LabelsToString(const std::vector<int>& labels,
                                          std::string* text) const {
  // Composing into a local vector keeps *text untouched when a later label fails.
  std::vector<int> code_points;
  if (!ComposeJamo(labels.data(), labels.data() + labels.size(),
                   kJamoLabelOffset, &code_points)) {
    return false;
  }
  return fst::LabelsToUTF8String(code_points, text);
}

bool ComposeJamo(const int* begin, const int* end, int offset,
                 std::vector<int>* out) {
  // 64 bits, so that no label and offset can overflow. `pending` marks a
  // syllable under way, also one whose value is still 0 (a first vowel
  // before any leading consonant), so that such a sequence fails too.
  int64 c = 0;
  bool pending = false;
  for (const int* it = begin; it != end; ++it) {
    const int64 j = static_cast<int64>(*it) + offset;
    if (j >= kLeadBase && j <= kLeadLast) {
      // A syllable has no end mark; only the next leading consonant, or the end of the input,
      // completes it.
      if (pending && !FlushSyllable(c, out)) return false;
      c = kSyllableBase + (j - kLeadBase) * kVowelTrailCount;
    } else if (j >= kVowelBase && j <= kVowelLast) {
      c += (j - kVowelBase) * kTrailCount;
    } else if (j > kTrailBase && j <= kTrailLast) {
      c += j - kTrailBase;
    } else {
      LOG(ERROR) << "Cannot compose jamo: " << std::hex
                 << static_cast<uint32>(j);
      return false;
    }
    pending = true;
  }
  // An empty input has nothing pending and succeeds without appending.
  if (pending) return FlushSyllable(c, out);
  return true;
}

}  // namespace zovoru
