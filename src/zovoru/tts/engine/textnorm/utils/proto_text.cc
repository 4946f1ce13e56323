/*
 * Prints messages as one line of text, and floats with as few as six digits where that loses
 * nothing.
 */
#include "zovoru/tts/engine/textnorm/utils/proto_text.h"

#include <google/protobuf/text_format.h>

#include <cstdio>
#include <cstdlib>

namespace zovoru {
namespace tts {

std::string SingleLineText(const google::protobuf::Message& message) {
  google::protobuf::TextFormat::Printer printer;
  printer.SetSingleLineMode(true);
  // Makes each element of a repeated number print as a field of its own instead of a bracketed
  // list.
  printer.SetUseShortRepeatedPrimitives(false);
  printer.SetUseUtf8StringEscaping(true);
  std::string text;
  printer.PrintToString(message, &text);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

std::string FloatToText(float value) {
  char buffer[32];
  snprintf(buffer, sizeof(buffer), "%.*g", 6, static_cast<double>(value));
  // 16777216 prints as 1.67772e+07, which reads back differently, so eight digits are used.
  if (strtof(buffer, nullptr) != value) {
    snprintf(buffer, sizeof(buffer), "%.*g", 8, static_cast<double>(value));
  }
  return buffer;
}

}  // namespace tts
}  // namespace zovoru
