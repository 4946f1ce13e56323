// Runs the rewrites and the character classifiers over arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "zarvelclient/ime/yarlo/base/number_util.h"
#include "zarvelclient/ime/yarlo/base/util.h"

// The calls share one output string, so a conversion starts with whatever the call before it left
// there. The results themselves are not compared with anything; a run fails when a call crashes or
// trips a sanitizer.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The cap keeps runs short and lets size convert to int below without loss.
  if (size > 4096) return 0;
  const StringPiece text(reinterpret_cast<const char*>(data),
                         static_cast<int>(size));
  std::string out;
  yarlo::Util::HiraganaToRomaji(text, &out);
  yarlo::Util::RomajiToHiragana(text, &out);
  yarlo::Util::ConvertToHalfWidth(text, &out);
  yarlo::Util::ConvertToFullWidth(text, &out);
  yarlo::Util::HiraganaToHalfWidthKatakana(text, &out);
  yarlo::Util::KatakanaToHiragana(text, &out);
  yarlo::NumberUtil::ReplaceKanjiNumerals(text, &out);
  yarlo::Util::ScriptTypeOfText(text);
  yarlo::Util::CharacterSetOfText(text);
  yarlo::Util::FindClosingBracket(text, &out);
  yarlo::Util::IsPrivateUsePictograph(text);
  return 0;
}
