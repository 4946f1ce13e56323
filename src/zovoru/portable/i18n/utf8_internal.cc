#include "zovoru/portable/i18n/utf8_internal.h"

#include <algorithm>
#include <array>
#include <memory>

#include "base/logging.h"
#include "i18n/utf8/utf8.h"
// OpenFst after the engine's logging.
#include <fst/compact-fst.h>
#include <fst/compose.h>
#include <fst/expanded-fst.h>
#include <fst/properties.h>
#include <fst/string.h>
#include <fst/vector-fst.h>

namespace {

using zovoru::Int8Arc;
using zovoru::Int8Weight;

// One arc of the lowercasing transducer.
struct Row {
  uint8 from;
  uint8 to;
  uint8 input;
  uint8 output;
};

constexpr int kNumRows = 197;

constexpr std::array<Row, kNumRows> MakeRows() {
  std::array<Row, kNumRows> rows{};
  int n = 0;
  // State 0: the ASCII part of the alphabet; A..Z lowercased.
  for (int byte : {0x09, 0x0A, 0x0C, 0x0D}) {
    rows[n++] = {0, 0, static_cast<uint8>(byte), static_cast<uint8>(byte)};
  }
  for (int byte = 0x20; byte <= 0x7E; ++byte) {
    const int lower = byte >= 0x41 && byte <= 0x5A ? byte + 0x20 : byte;
    rows[n++] = {0, 0, static_cast<uint8>(byte), static_cast<uint8>(lower)};
  }
  // Lead bytes of U+0080..U+00BF and U+00C0..U+00FF.
  rows[n++] = {0, 1, 0xC2, 0xC2};
  rows[n++] = {0, 2, 0xC3, 0xC3};
  // After C2 only U+00A0..U+00BF belong to the alphabet.
  for (int byte = 0xA0; byte <= 0xBF; ++byte) {
    rows[n++] = {1, 0, static_cast<uint8>(byte), static_cast<uint8>(byte)};
  }
  // After C3: U+00C0..U+00DE lowercased, except U+00D7 (multiplication sign).
  for (int byte = 0x80; byte <= 0xBF; ++byte) {
    const int lower = byte <= 0x9E && byte != 0x97 ? byte + 0x20 : byte;
    rows[n++] = {2, 0, static_cast<uint8>(byte), static_cast<uint8>(lower)};
  }
  return rows;
}

constexpr std::array<Row, kNumRows> kRows = MakeRows();
static_assert(kRows[kNumRows - 1].from == 2 &&
                  kRows[kNumRows - 1].input == 0xBF,
              "197 rows fill the table exactly");

}  // namespace

fst::ConstFst<Int8Arc>* BuildLatin1LowercaseFst() {
  fst::VectorFst<Int8Arc> lowercase;
  lowercase.ReserveStates(3);
  for (int i = 0; i < 3; ++i) lowercase.AddState();
  lowercase.SetStart(0);
  lowercase.SetFinal(0, Int8Weight::One());
  for (const Row& row : kRows) {
    lowercase.AddArc(row.from, Int8Arc(static_cast<int8>(row.input),
                                       static_cast<int8>(row.output),
                                       Int8Weight::One(), row.to));
  }
  // Stores every property, input determinism among them.
  lowercase.Properties(fst::kFstProperties, /*test=*/true);
  return new fst::ConstFst<Int8Arc>(lowercase);
}

bool Latin1ToLowerUtf8(std::string* str) {
  CHECK(IsStructurallyValid(*str));
  static const fst::ConstFst<Int8Arc>* const lowercase =
      BuildLatin1LowercaseFst();
  // Every character takes the transducer from state 0 back to state 0, so
  // pieces cut between characters map independently. A NUL byte ends the
  // text that can be mapped.
  const size_t end = std::min(str->size(), str->find('\0'));
  std::string result;
  size_t begin = 0;
  while (begin < end) {
    size_t cut = std::min(end, begin + kMaxMappedBytes);
    // Back to the start of the character that the cut would split.
    while (cut < end && IsUtf8TrailByte((*str)[cut])) --cut;
    std::string piece = str->substr(begin, cut - begin);
    const bool mapped = ApplyMappingFst(&piece, lowercase);
    result += piece;
    if (!mapped) {
      *str = std::move(result);
      return false;
    }
    begin = cut;
  }
  const bool complete = end == str->size();
  *str = std::move(result);
  return complete;
}

bool ApplyMappingFst(std::string* str, const fst::Fst<Int8Arc>* mapping_fst) {
  CHECK_NOTNULL(str);
  CHECK_NOTNULL(mapping_fst);
  if (str->size() > static_cast<size_t>(kMaxMappedBytes) ||
      str->find('\0') != std::string::npos) {
    return false;
  }
  fst::CompactStringFst<Int8Arc> string_fst;
  const fst::StringCompiler<Int8Arc> compiler(
      fst::TokenType::BYTE, /*syms=*/nullptr, /*unknown_label=*/fst::kNoLabel,
      /*allow_negative=*/false);
  if (!compiler(*str, &string_fst)) return false;

  if (mapping_fst->Properties(fst::kIDeterministic, false)) {
    // Each state of the composition has at most one arc here, so it has no
    // more states than the acceptor.
    const fst::ComposeFst<Int8Arc> composed(string_fst, *mapping_fst);
    return FstToOutputString(composed, str);
  }
  // The whole composition must stay within what a byte-label FST can count.
  const int64 bound =
      static_cast<int64>(str->size() + 1) * fst::CountStates(*mapping_fst);
  if (bound > kMaxMappedBytes + 1) return false;
  fst::VectorFst<Int8Arc> composed;
  fst::Compose(string_fst, *mapping_fst, &composed,
               fst::ComposeOptions(/*connect=*/true, fst::AUTO_FILTER));
  return FstToOutputString(composed, str);
}

bool FstToOutputString(const fst::Fst<Int8Arc>& fst, std::string* out) {
  out->clear();
  Int8Arc::StateId s = fst.Start();
  if (s == fst::kNoStateId) return false;
  while (true) {
    const size_t num_arcs = fst.NumArcs(s);
    if (fst.Final(s) != Int8Weight::Zero()) return num_arcs == 0;
    if (num_arcs == 0) return false;
    fst::ArcIterator<fst::Fst<Int8Arc>> it(fst, s);
    const Int8Arc& arc = it.Value();
    if (arc.olabel != 0) out->push_back(static_cast<char>(arc.olabel));
    if (arc.nextstate == fst::kNoStateId || num_arcs > 1) return false;
    s = arc.nextstate;
  }
}
