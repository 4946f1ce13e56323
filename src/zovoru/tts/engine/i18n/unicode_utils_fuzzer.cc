// The engine's Unicode helpers and Hangeul conversions over arbitrary
// bytes, and over arbitrary code points (any int, as label decoders hand
// them back).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "zovoru/portable/g2p/label_util.h"
#include "zovoru/tts/engine/i18n/hangeul_graphemes.h"
#include "zovoru/tts/engine/i18n/unicode_utils.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace tts = zovoru::tts;
  // Built with an explicit size, so NUL bytes in the input stay part of the text.
  const std::string text(reinterpret_cast<const char*>(data), size);
  // Volatile, so that the compiler cannot drop calls whose results are otherwise unused.
  volatile size_t sink = 0;
  // GetCaseType may give -1, which wraps in the unsigned sum; the total is never checked.
  sink = sink + tts::SplitUtf8Characters(text).size() +
         tts::Utf8CharOffsets(text).size() + tts::ReverseUtf8(text).size() +
         tts::GetCaseType(text) + tts::GetCaseType(text.data(), size);
  const std::vector<int> decoded = tts::Utf8ToCodepoints(text);
  std::string out;
  tts::CodepointsToUtf8(decoded, &out);
  tts::ToUtf8String(text, &out);
  tts::FromUtf8String(text, &out);
  // Replacing malformed pieces leaves well-formed text with as many
  // characters as the decoder found.
  if (tts::ReplaceMalformedUtf8(text, &out) < 0 ||
      tts::ReplaceMalformedUtf8(out, &out) != 0 ||
      tts::Utf8ToCodepoints(out).size() != decoded.size()) {
    // The trap turns a broken property into a crash that the fuzzer reports. The second
    // replacement reads and writes the same string, which also exercises that use.
    __builtin_trap();
  }
  // Cut at the first NUL, because DecodeUnicodeChar takes no length and the loop needs a size that
  // matches what it can read.
  const std::string terminated = text.c_str();
  for (int offset = 0; offset < static_cast<int>(terminated.size());) {
    int code_point;
    const int before = offset;
    if (!tts::DecodeUnicodeChar(terminated.c_str(), &offset, &code_point) ||
        offset <= before) {
      break;
    }
  }

  // The bytes as 32-bit code points.
  std::vector<int> code_points(size / 4);
  // An empty vector's data() may be null, which memcpy must not be given even for zero bytes. Up
  // to three trailing input bytes are ignored: 10 bytes make two code points.
  if (!code_points.empty()) {
    std::memcpy(code_points.data(), data, 4 * code_points.size());
  }
  for (const int c : code_points) {
    char buffer[8];
    int num_bytes = 0;
    sink = sink + tts::IsAlphaChar(c) + tts::IsDigitChar(c) +
           tts::IsSpaceChar(c) + tts::IsUpperChar(c) + tts::IsLowerChar(c) +
           tts::IsTitleChar(c) + tts::IsPunctChar(c) +
           tts::EncodeUnicodeChar(c, &num_bytes, buffer);
    std::vector<int> jamo;
    zovoru::DecomposeHangeulSyllable(c, &jamo);
  }
  tts::CodepointsToUtf8(code_points, &out);
  const zovoru::HangeulJamoLabelUtil jamo;
  // Here the arbitrary integers serve as labels, negative and huge values included.
  jamo.LabelsToString(code_points, &out);
  std::vector<int> labels;
  jamo.StringToLabels(text, &labels);

  const tts::HangeulGraphemes graphemes(false, nullptr, " ");
  tts::HangeulToLabels(graphemes, text, &out);
  tts::LabelsToHangeul(graphemes, text, &out);
  return 0;
}
