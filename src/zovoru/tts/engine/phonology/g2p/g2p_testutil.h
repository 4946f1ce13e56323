// A toy grapheme-to-phoneme transducer for the tests of the pronunciation
// code: one state, each grapheme of a table mapped to one phoneme name (or
// to epsilon), with both symbol tables; written to a file, or stored as the
// trainer stores a model, when asked.
#ifndef ZOVORU_TTS_ENGINE_PHONOLOGY_G2P_G2P_TESTUTIL_H_
#define ZOVORU_TTS_ENGINE_PHONOLOGY_G2P_G2P_TESTUTIL_H_

#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "base/logging.h"
#include "gtest/gtest.h"
// OpenFst after the engine's logging.
#include <fst/fstlib.h>

namespace zovoru {
namespace tts {
namespace g2p_testing {

// Pairs of grapheme and phoneme name; an empty phoneme is epsilon output.
inline fst::StdVectorFst ToyG2pFst(
    const std::vector<std::pair<std::string, std::string>>& rules,
    bool with_graphemes = true, bool with_phonemes = true) {
  fst::SymbolTable graphemes("graphemes");
  fst::SymbolTable phonemes("phonemes");
  graphemes.AddSymbol("<eps>", 0);
  phonemes.AddSymbol("<eps>", 0);
  fst::StdVectorFst g2p;
  g2p.AddState();
  g2p.SetStart(0);
  g2p.SetFinal(0, fst::TropicalWeight::One());
  for (const auto& rule : rules) {
    const int64 in = graphemes.AddSymbol(rule.first);
    const int64 out = rule.second.empty() ? 0 : phonemes.AddSymbol(rule.second);
    g2p.AddArc(0, fst::StdArc(in, out, fst::TropicalWeight::One(), 0));
  }
  if (with_graphemes) g2p.SetInputSymbols(&graphemes);
  if (with_phonemes) g2p.SetOutputSymbols(&phonemes);
  return g2p;
}

// The toy transducer written to `path` in OpenFst's vector format.
inline void WriteToyG2p(
    const std::string& path,
    const std::vector<std::pair<std::string, std::string>>& rules,
    bool with_graphemes = true, bool with_phonemes = true) {
  ASSERT_TRUE(ToyG2pFst(rules, with_graphemes, with_phonemes).Write(path));
}

// The bytes of `g2p` as the trainer writes a model: a const FST in the
// aligned format, whose arrays can be used where they lie.
inline std::string ConstG2pBytes(const fst::StdVectorFst& g2p) {
  std::ostringstream stored;
  fst::FstWriteOptions options("toy");
  options.align = true;
  EXPECT_TRUE(fst::StdConstFst(g2p).Write(stored, options));
  return stored.str();
}

// Letters of the tiny test phonology, one phoneme each; "h" is silent and
// "a" carries a primary stress digit when written "á".
inline std::vector<std::pair<std::string, std::string>> ToyLetterRules() {
  return {{"t", "t"}, {"d", "d"}, {"s", "s"}, {"n", "n"}, {"l", "l"},
          {"a", "a"}, {"e", "e"}, {"i", "i"}, {"h", ""},  {"x", "x"}};
}

}  // namespace g2p_testing
}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_PHONOLOGY_G2P_G2P_TESTUTIL_H_
