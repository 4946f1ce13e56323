// Building blocks of the normalization grammars: weighted byte transducers
// over OpenFst's standard arc, put together from string maps, unions,
// concatenations, closures and compositions, and a compiler of
// context-dependent rewrite rules.
//
// Every label is a byte value 1 to 255 (0 is epsilon), so the rules read and
// write UTF-8 text byte by byte, as the engine hands text to its grammars.
//
//   Fst digit = Bytes("0123456789");
//   Fst no_commas = CdRewrite(Delete(","), digit, Concat({digit, digit,
//                                                         digit}));
//   std::string out;
//   Rewrite(no_commas, "1,000,000", &out);  // out == "1000000"
#ifndef VOICEDATA_GRAMMARS_RULE_FST_H_
#define VOICEDATA_GRAMMARS_RULE_FST_H_

#include <string>
#include <utility>
#include <vector>

#include "base/logging.h"
// OpenFst after the engine's logging.
#include <fst/vector-fst.h>

namespace voicedata {
namespace grammars {

using Arc = fst::StdArc;
using Fst = fst::StdVectorFst;
using Label = Arc::Label;

// Reads the bytes of `text` and writes them again.
Fst Accep(const std::string& text, float weight = 0);
// Reads every byte of `input`, then writes every byte of `output`.
Fst Cross(const std::string& input, const std::string& output,
          float weight = 0);
// Writes `output` and reads nothing.
Fst Insert(const std::string& output, float weight = 0);
// Reads `input` and writes nothing.
Fst Delete(const std::string& input);
// Reads what the acceptor (or the input side of the transducer) `rule`
// reads and writes nothing.
Fst DeleteFst(const Fst& rule);
// The strings of the output side of `rule`, as an acceptor.
Fst OutputSide(const Fst& rule);
// The strings of the input side of `rule`, as an acceptor.
Fst InputSide(const Fst& rule);
// Copies any one byte of `bytes`.
Fst Bytes(const std::string& bytes);
// Copies any one byte from `first` to `last` (inclusive).
Fst ByteRange(int first, int last);
// Copies any one byte 1 to 255.
Fst AnyByte();
// Any one byte 1 to 255 except those of `bytes`.
Fst AnyByteBut(const std::string& bytes);

Fst Union(const std::vector<Fst>& parts);
Fst Concat(const std::vector<Fst>& parts);
// Zero or more repetitions.
Fst Star(Fst part);
// One or more repetitions.
Fst Plus(Fst part);
// Zero or one.
Fst Ques(Fst part);
// `part` repeated from `min` to `max` times.
Fst Repeat(const Fst& part, int min, int max);
// Adds `weight` to every path of `part`.
Fst Weighted(Fst part, float weight);
// Every input of the pairs mapped to its output (the union of the crosses).
Fst StringMap(const std::vector<std::pair<std::string, std::string>>& pairs,
              float weight = 0);

// The composition of `first` and `second`, without useless states.
Fst Compose(const Fst& first, const Fst& second);
// The strings of acceptor `a` that acceptor `b` does not accept (weights of
// `a` are dropped).
Fst Difference(const Fst& a, const Fst& b);
// Removes epsilons and useless states; an unweighted acceptor is also made
// deterministic and minimal.
Fst Optimize(Fst rule);

// The same relation with fewer states: the transducer is made
// deterministic and minimal as an acceptor of (input, output, weight)
// triples. Paths that differ in any of the three stay apart.
Fst Compact(Fst rule);

// The obligatory left-to-right rewrite of what `tau` reads into what it
// writes wherever the input matches `tau` with `left` before it (in the
// output so far) and `right` after it (in the input); everything else is
// copied. `left` and `right` are acceptors over bytes; an acceptor of the
// empty string stands for "any context". `tau` must not accept the empty
// string.
Fst CdRewrite(const Fst& tau, const Fst& left, const Fst& right);

// The output of the best path of `input` composed with `rule`; false when
// the rule rejects the input.
bool Rewrite(const Fst& rule, const std::string& input, std::string* output);

}  // namespace grammars
}  // namespace voicedata

#endif  // VOICEDATA_GRAMMARS_RULE_FST_H_
