// Runs arbitrary text through the Japanese text utilities: normalization,
// kana conversions, mora splitting and counting, the kana unit splitter,
// accent estimation and the parsers and predicates.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "zovoru/tts/engine/textnorm/japanese/base/chunk_splitter.h"
#include "zovoru/tts/engine/textnorm/japanese/base/japanese_text_util.h"

namespace ja = zovoru::tts::japanese;

// The kana conversions, the splitters and the parsers all get the same raw bytes, which need not
// be valid UTF-8.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  const std::string text(reinterpret_cast<const char*>(data), size);
  ja::NormalizeInputText(text);
  const std::string hiragana = ja::KatakanaToHiragana(text);
  ja::HiraganaToKatakana(text);
  ja::ToLongVowelMarks(text);
  ja::ReplaceArchaicKana(text);
  ja::SplitIntoMorae(text);
  ja::CountMorae(text);
  // The position comes from the length and stays within 0 to 6: 9 bytes give 2.
  ja::IsValidAccentPosition(text, static_cast<int>(size % 7));
  // Katakana fails the hiragana test of IsValidReading, so the converted text is passed instead of
  // the raw input.
  ja::IsValidReading(hiragana);
  ja::EstimateLoanwordAccent(text);
  ja::SplitIntoKanaUnits(text);
  std::vector<std::string> fields;
  ja::SplitCsv(text, &fields);
  std::string reading, tag;
  int number = 0, kind = 0;
  ja::ParseWordId(text, &reading, &number);
  ja::ParseAccentLabel(text, &tag, &number);
  ja::ParseAccentModification(text, &kind, &number);
  ja::ExtractNounAccentFeature(text, &reading);
  ja::ParseLeadingNumber(text);
  // k runs from -1 to 13, one step beyond the valid 0 to 12 at both ends.
  for (int k = -1; k <= ja::kNumCounterClasses; ++k) {
    ja::MatchesCounterClass(text, k);
  }
  std::vector<ja::ReadingWithAccent> parts;
  // Testing i + 1 < size keeps data[i + 1] in bounds and avoids the wrap of size - 1 at 0.
  for (size_t i = 0; i + 1 < size && parts.size() < 8; i += 2) {
    parts.push_back({text.substr(i, 2), data[i + 1] % 3});
  }
  int accent = 0;
  ja::JoinReadingsWithAccent(parts, &reading, &accent);
  return 0;
}
