// Typed values parsed from arbitrary text, written back and parsed again;
// the list and quoting parsers they use.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "zovoru/kelvo/engine/common/core/fuzz_input.h"
#include "zovoru/kelvo/engine/common/core/string_utils.h"
#include "zovoru/kelvo/engine/common/core/val.h"

// Feeds arbitrary bytes to Val::Parse and, unless the result is a PARSE_ERROR, writes the value,
// parses that text again, then copies and moves the value so that the handling of heap payloads
// runs too. Nothing is compared, so a failure shows only as a crash or sanitizer report. The
// string helpers then run on the same input, with their results added to a volatile sink so they
// count as used.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zovoru::kelvo::fuzz::QuietLogger();
  using zovoru::kelvo::Val;
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::unique_ptr<Val> value(Val::Parse(text));
  if (value != nullptr && value->type != Val::PARSE_ERROR) {
    const std::string written = Val::ToString(*value);
    std::unique_ptr<Val> again(Val::Parse(written));
    Val copy(*value);
    Val moved(std::move(copy));
  }
  volatile size_t sink = 0;
  sink = sink + zovoru::kelvo::ParseFloatList(text).size();
  sink = sink + zovoru::kelvo::ParseIntList(text, ',').size();
  sink = sink + zovoru::kelvo::ExtractQuoted(text).size();
  sink = sink + zovoru::kelvo::Split(text, ' ').size();
  std::string stripped = text;
  zovoru::kelvo::StripWhitespace(&stripped);
  zovoru::kelvo::StripQuotes(&stripped);
  for (int i = 0; i < static_cast<int>(text.size()) && i < 256; ++i) {
    sink = sink + zovoru::kelvo::IsUnescapedQuote(text, i);
  }
  return 0;
}
