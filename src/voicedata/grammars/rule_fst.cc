#include "voicedata/grammars/rule_fst.h"

// OpenFst after the engine's logging (rule_fst.h includes it).
#include <fst/arc-map.h>
#include <fst/arcsort.h>
#include <fst/closure.h>
#include <fst/compose.h>
#include <fst/concat.h>
#include <fst/connect.h>
#include <fst/determinize.h>
#include <fst/difference.h>
#include <fst/encode.h>
#include <fst/minimize.h>
#include <fst/project.h>
#include <fst/reverse.h>
#include <fst/rmepsilon.h>
#include <fst/shortest-path.h>
#include <fst/union.h>

namespace voicedata {
namespace grammars {
namespace {

using StateId = Arc::StateId;
using Weight = Arc::Weight;

int ByteLabel(char c) { return static_cast<unsigned char>(c); }

// Marker labels of the rewrite compiler, outside the byte range: the right
// context, and the two kinds of start of a possible rewrite (taken, not
// taken).
constexpr Label kRightMarker = 0x101;
constexpr Label kTakenMarker = 0x102;
constexpr Label kSkippedMarker = 0x103;

// Any number of bytes 1 to 255 and of the `extra` labels.
Fst SigmaStar(const std::vector<Label>& extra = {}) {
  Fst result;
  const StateId state = result.AddState();
  result.SetStart(state);
  result.SetFinal(state, Weight::One());
  for (Label label = 1; label <= 255; ++label) {
    result.AddArc(state, Arc(label, label, Weight::One(), state));
  }
  for (Label label : extra) {
    result.AddArc(state, Arc(label, label, Weight::One(), state));
  }
  return result;
}

// The unweighted acceptor of the input side of `rule`, deterministic and
// minimal.
Fst Dfa(const Fst& rule) {
  Fst accep = rule;
  fst::Project(&accep, fst::ProjectType::INPUT);
  fst::ArcMap(&accep, fst::RmWeightMapper<Arc>());
  fst::RmEpsilon(&accep);
  Fst det;
  fst::Determinize(accep, &det);
  fst::Minimize(&det);
  return det;
}

Fst Reversed(const Fst& rule) {
  Fst result;
  fst::Reverse(rule, &result);
  fst::RmEpsilon(&result);
  return result;
}

// Adds a loop reading `label` and writing `output` at every state.
void AddLoops(Fst* rule, Label label, Label output) {
  for (StateId s = 0; s < rule->NumStates(); ++s) {
    rule->AddArc(s, Arc(label, output, Weight::One(), s));
  }
}

// Turns the complete DFA of "any text, then a context" into a transducer
// that writes one of `markers` after every end of the context (and nowhere
// else) and accepts everywhere.
Fst MarkAfterContext(const Fst& dfa, const std::vector<Label>& markers) {
  Fst result = dfa;
  const StateId states = result.NumStates();
  for (StateId s = 0; s < states; ++s) {
    if (result.Final(s) == Weight::Zero()) {
      result.SetFinal(s, Weight::One());
      continue;
    }
    // The context has just ended: the text goes on only past a marker.
    const StateId after = result.AddState();
    for (fst::ArcIterator<Fst> it(result, s); !it.Done(); it.Next()) {
      result.AddArc(after, it.Value());
    }
    result.DeleteArcs(s);
    result.SetFinal(after, Weight::One());
    result.SetFinal(s, Weight::Zero());
    for (Label marker : markers) {
      result.AddArc(s, Arc(0, marker, Weight::One(), after));
    }
  }
  return result;
}

// Turns the DFA of "any text, then a context" into a filter that accepts
// `marker` (deleting it) only right after the context when `after_context`
// is true, or only where the context has not just ended when it is false.
Fst CheckContext(const Fst& dfa, Label marker, bool after_context) {
  Fst result = dfa;
  for (StateId s = 0; s < result.NumStates(); ++s) {
    const bool context_ended = result.Final(s) != Weight::Zero();
    if (context_ended == after_context) {
      result.AddArc(s, Arc(marker, 0, Weight::One(), s));
    }
    result.SetFinal(s, Weight::One());
  }
  return result;
}

}  // namespace

Fst Accep(const std::string& text, float weight) {
  Fst result;
  StateId state = result.AddState();
  result.SetStart(state);
  for (char c : text) {
    const StateId next = result.AddState();
    result.AddArc(state, Arc(ByteLabel(c), ByteLabel(c), Weight::One(), next));
    state = next;
  }
  result.SetFinal(state, weight);
  return result;
}

Fst Cross(const std::string& input, const std::string& output, float weight) {
  Fst result;
  StateId state = result.AddState();
  result.SetStart(state);
  for (char c : input) {
    const StateId next = result.AddState();
    result.AddArc(state, Arc(ByteLabel(c), 0, Weight::One(), next));
    state = next;
  }
  for (char c : output) {
    const StateId next = result.AddState();
    result.AddArc(state, Arc(0, ByteLabel(c), Weight::One(), next));
    state = next;
  }
  result.SetFinal(state, weight);
  return result;
}

Fst Insert(const std::string& output, float weight) {
  return Cross("", output, weight);
}

Fst Delete(const std::string& input) { return Cross(input, ""); }

Fst DeleteFst(const Fst& rule) {
  Fst result = rule;
  fst::Project(&result, fst::ProjectType::INPUT);
  for (StateId s = 0; s < result.NumStates(); ++s) {
    for (fst::MutableArcIterator<Fst> it(&result, s); !it.Done(); it.Next()) {
      Arc arc = it.Value();
      arc.olabel = 0;
      it.SetValue(arc);
    }
  }
  return result;
}

Fst OutputSide(const Fst& rule) {
  Fst result = rule;
  fst::Project(&result, fst::ProjectType::OUTPUT);
  return result;
}

Fst InputSide(const Fst& rule) {
  Fst result = rule;
  fst::Project(&result, fst::ProjectType::INPUT);
  return result;
}

Fst Bytes(const std::string& bytes) {
  Fst result;
  result.AddState();
  result.AddState();
  result.SetStart(0);
  result.SetFinal(1, Weight::One());
  for (char c : bytes) {
    result.AddArc(0, Arc(ByteLabel(c), ByteLabel(c), Weight::One(), 1));
  }
  return result;
}

Fst ByteRange(int first, int last) {
  std::string bytes;
  for (int b = first; b <= last; ++b) bytes.push_back(static_cast<char>(b));
  return Bytes(bytes);
}

Fst AnyByte() { return ByteRange(1, 255); }

Fst AnyByteBut(const std::string& bytes) {
  std::string kept;
  for (int b = 1; b <= 255; ++b) {
    if (bytes.find(static_cast<char>(b)) == std::string::npos) {
      kept.push_back(static_cast<char>(b));
    }
  }
  return Bytes(kept);
}

Fst Union(const std::vector<Fst>& parts) {
  CHECK(!parts.empty());
  Fst result = parts[0];
  for (size_t i = 1; i < parts.size(); ++i) fst::Union(&result, parts[i]);
  return result;
}

Fst Concat(const std::vector<Fst>& parts) {
  CHECK(!parts.empty());
  Fst result = parts[0];
  for (size_t i = 1; i < parts.size(); ++i) fst::Concat(&result, parts[i]);
  return result;
}

Fst Star(Fst part) {
  fst::Closure(&part, fst::CLOSURE_STAR);
  return part;
}

Fst Plus(Fst part) {
  fst::Closure(&part, fst::CLOSURE_PLUS);
  return part;
}

Fst Ques(Fst part) { return Union({part, Accep("")}); }

Fst Repeat(const Fst& part, int min, int max) {
  Fst result = Accep("");
  for (int i = 0; i < min; ++i) result = Concat({result, part});
  Fst optional = Ques(part);
  for (int i = min; i < max; ++i) result = Concat({result, optional});
  return result;
}

Fst Weighted(Fst part, float weight) {
  return Concat({part, Accep("", weight)});
}

Fst StringMap(const std::vector<std::pair<std::string, std::string>>& pairs,
              float weight) {
  std::vector<Fst> parts;
  parts.reserve(pairs.size());
  for (const auto& pair : pairs) {
    parts.push_back(Cross(pair.first, pair.second, weight));
  }
  return Optimize(Union(parts));
}

Fst Compose(const Fst& first, const Fst& second) {
  Fst a = first;
  Fst b = second;
  fst::ArcSort(&a, fst::OLabelCompare<Arc>());
  fst::ArcSort(&b, fst::ILabelCompare<Arc>());
  Fst result;
  fst::Compose(a, b, &result);
  fst::Connect(&result);
  return result;
}

Fst Difference(const Fst& a, const Fst& b) {
  Fst first = a;
  fst::ArcMap(&first, fst::RmWeightMapper<Arc>());
  fst::RmEpsilon(&first);
  fst::ArcSort(&first, fst::OLabelCompare<Arc>());
  Fst second = Dfa(b);
  fst::ArcSort(&second, fst::ILabelCompare<Arc>());
  Fst result;
  fst::Difference(first, second, &result);
  fst::Connect(&result);
  return result;
}

Fst Optimize(Fst rule) {
  fst::RmEpsilon(&rule);
  fst::Connect(&rule);
  const uint64_t props =
      rule.Properties(fst::kAcceptor | fst::kUnweighted, true);
  if ((props & fst::kAcceptor) && (props & fst::kUnweighted)) {
    Fst det;
    fst::Determinize(rule, &det);
    fst::Minimize(&det);
    return det;
  }
  return rule;
}

Fst Compact(Fst rule) {
  fst::RmEpsilon(&rule);
  fst::Connect(&rule);
  // Each (input, output, weight) triple becomes one label of an unweighted
  // acceptor, which is made deterministic and minimal, then decoded.
  fst::EncodeMapper<Arc> encoder(fst::kEncodeLabels | fst::kEncodeWeights,
                                 fst::ENCODE);
  fst::Encode(&rule, &encoder);
  Fst det;
  fst::Determinize(rule, &det);
  fst::Minimize(&det);
  fst::Decode(&det, encoder);
  return det;
}

Fst CdRewrite(const Fst& tau, const Fst& left, const Fst& right) {
  // 1. A right marker before every place where the right context starts
  //    (marked after every end of it in the reversed text).
  const Fst right_marks = Reversed(MarkAfterContext(
      Dfa(Concat({SigmaStar(), Reversed(Dfa(right))})), {kRightMarker}));

  // 2. A start marker (taken or skipped) before every match of tau's input
  //    that is followed by a right marker; right markers inside the match
  //    are skipped over.
  Fst domain = Dfa(tau);
  AddLoops(&domain, kRightMarker, kRightMarker);
  const Fst domain_then_right = Concat({domain, Accep("")});
  Fst marked_domain = domain_then_right;
  {
    const StateId end = marked_domain.AddState();
    for (StateId s = 0; s < end; ++s) {
      if (marked_domain.Final(s) != Weight::Zero()) {
        marked_domain.AddArc(
            s, Arc(kRightMarker, kRightMarker, Weight::One(), end));
        marked_domain.SetFinal(s, Weight::Zero());
      }
    }
    marked_domain.SetFinal(end, Weight::One());
  }
  const Fst start_marks = Reversed(MarkAfterContext(
      Dfa(Concat({SigmaStar({kRightMarker}), Reversed(marked_domain)})),
      {kTakenMarker, kSkippedMarker}));

  // 3. The replacement: after a taken marker tau rewrites up to a right
  //    marker (markers inside it are dropped); elsewhere the text is
  //    copied, right markers are dropped and skipped markers kept.
  Fst replace;
  const StateId outside = replace.AddState();
  replace.SetStart(outside);
  replace.SetFinal(outside, Weight::One());
  for (Label label = 1; label <= 255; ++label) {
    replace.AddArc(outside, Arc(label, label, Weight::One(), outside));
  }
  replace.AddArc(outside, Arc(kRightMarker, 0, Weight::One(), outside));
  replace.AddArc(outside,
                 Arc(kSkippedMarker, kSkippedMarker, Weight::One(), outside));
  const StateId offset = replace.NumStates();
  for (StateId s = 0; s < tau.NumStates(); ++s) replace.AddState();
  for (StateId s = 0; s < tau.NumStates(); ++s) {
    for (fst::ArcIterator<Fst> it(tau, s); !it.Done(); it.Next()) {
      Arc arc = it.Value();
      arc.nextstate += offset;
      replace.AddArc(s + offset, arc);
    }
    for (Label marker : {kRightMarker, kTakenMarker, kSkippedMarker}) {
      replace.AddArc(s + offset, Arc(marker, 0, Weight::One(), s + offset));
    }
    if (tau.Final(s) != Weight::Zero()) {
      replace.AddArc(s + offset, Arc(kRightMarker, 0, tau.Final(s), outside));
    }
  }
  if (tau.Start() != fst::kNoStateId) {
    replace.AddArc(outside, Arc(kTakenMarker, kTakenMarker, Weight::One(),
                                tau.Start() + offset));
  }

  // 4. Taken markers only right after the left context, skipped markers
  //    only elsewhere; both are removed.
  const Fst left_dfa = Dfa(Concat({SigmaStar(), left}));
  Fst taken_check = CheckContext(left_dfa, kTakenMarker, true);
  AddLoops(&taken_check, kSkippedMarker, kSkippedMarker);
  const Fst skipped_check = CheckContext(left_dfa, kSkippedMarker, false);

  Fst result = Compose(right_marks, start_marks);
  result = Compose(result, replace);
  result = Compose(result, taken_check);
  result = Compose(result, skipped_check);
  fst::RmEpsilon(&result);
  fst::Connect(&result);
  return result;
}

bool Rewrite(const Fst& rule, const std::string& input, std::string* output) {
  Fst composed = Compose(Accep(input), rule);
  Fst best;
  fst::ShortestPath(composed, &best, 1);
  if (best.Start() == fst::kNoStateId) return false;
  output->clear();
  StateId state = best.Start();
  while (true) {
    fst::ArcIterator<Fst> it(best, state);
    if (it.Done()) break;
    const Arc& arc = it.Value();
    if (arc.olabel > 0 && arc.olabel < 256) {
      output->push_back(static_cast<char>(arc.olabel));
    }
    state = arc.nextstate;
  }
  return true;
}

}  // namespace grammars
}  // namespace voicedata
