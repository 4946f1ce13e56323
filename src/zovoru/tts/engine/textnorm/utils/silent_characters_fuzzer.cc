// The characters that say nothing, dropped or read as a blank, and those
// read as others, over arbitrary bytes: appended in pieces of any size, the
// text kept is that of the whole, reads the same a second time, and maps
// back into the text in order; and the pieces that tokenization cuts the
// text into cover it in order, whether it is cut whole or while it grows,
// as do those of the rewrite rule's input. The first byte picks the size
// of the pieces appended, and whether the voice lists what it reads (then
// characters are folded too).
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "zovoru/tts/engine/textnorm/base/tokenize_and_classify_grm.h"
#include "zovoru/tts/engine/textnorm/utils/silent_characters.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace tts = zovoru::tts;
  if (size == 0) return 0;
  const size_t step = 1 + data[0] % 16;
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  // The multiplication sign, the degree sign and the superscript two read.
  static const tts::SpokenSymbols list =
      tts::SpokenSymbolsOf("\xC3\x97\xC2\xB0\xC2\xB2");
  const tts::SpokenSymbols* spoken = (data[0] & 0x10) != 0 ? &list : nullptr;
  const tts::SilentCharacters whole(text, spoken);
  tts::SilentCharacters grown(spoken);
  size_t read = 0;
  for (size_t end = step; end < text.size(); end += step) {
    read = grown.Append(text, read, end, /*complete=*/false);
    if (read > end) __builtin_trap();
  }
  grown.Append(text, read, text.size(), /*complete=*/true);
  const std::string& kept = whole.kept();
  // A character's form is a few characters at most.
  if (grown.kept() != kept ||
      tts::SilentCharacters(kept, spoken).kept() != kept ||
      kept.size() > 4 * text.size()) {
    __builtin_trap();
  }
  // Each kept byte stands at its place in the text, in order: an ASCII
  // byte itself (a blank for a run of blanks and separators), any other
  // the character (or run) it is read for.
  const auto blank = [](char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' ||
           c == '\f' || (c >= 0x1C && c <= 0x1F);
  };
  size_t last = 0;
  for (size_t i = 0; i < kept.size(); ++i) {
    const size_t at = whole.OriginalByte(i);
    if (at >= text.size() || at < last ||
        (static_cast<unsigned char>(text[at]) < 0x80 && text[at] != kept[i] &&
         !(kept[i] == ' ' && blank(text[at])))) {
      __builtin_trap();
    }
    last = at;
  }
  if (whole.OriginalByte(kept.size()) != text.size()) __builtin_trap();

  const size_t limit = 32 + data[0] % 512;
  const std::vector<std::pair<size_t, size_t>> pieces =
      tts::TokenizeAndClassifyGrm::TextPieces(text, limit, spoken);
  tts::TokenizeAndClassifyGrm::PieceCutter cutter(limit, /*by_bytes=*/false,
                                                  spoken);
  std::vector<std::pair<size_t, size_t>> cut;
  for (size_t end = step; end < text.size(); end += step) {
    cutter.Cut(text, end, /*complete=*/false, &cut);
  }
  cutter.Cut(text, text.size(), /*complete=*/true, &cut);
  if (cut != pieces) __builtin_trap();
  for (const auto& cover :
       {pieces, tts::TokenizeAndClassifyGrm::BytePieces(text, limit)}) {
    size_t at = 0;
    for (const auto& piece : cover) {
      if (piece.first != at || piece.second <= piece.first) __builtin_trap();
      at = piece.second;
    }
    if (at != text.size()) __builtin_trap();
  }
  return 0;
}
