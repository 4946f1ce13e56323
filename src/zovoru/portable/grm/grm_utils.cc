#include "zovoru/portable/grm/grm_utils.h"

#include <mutex>
#include <vector>

#include "zovoru/portable/grm/compact_grammar_types.h"

namespace nlp_fst {
namespace grm_utils {
namespace {

using internal::GetWidthCodeTypes;
using internal::LookAheadGrammarType;
using internal::WidthCodeTypes;

// The types of the five width codes, in the order 1124, 1224, 2124, 2224,
// 4424.
const std::vector<WidthCodeTypes>& AllWidthCodes() {
  static const auto* const types = new std::vector<WidthCodeTypes>{
      GetWidthCodeTypes<uint8, uint8>(), GetWidthCodeTypes<uint8, uint16>(),
      GetWidthCodeTypes<uint16, uint8>(), GetWidthCodeTypes<uint16, uint16>(),
      GetWidthCodeTypes<uint32, uint32>()};
  return *types;
}

// The look-ahead type named `name`, input side before output side within a
// width code; null when none is.
const LookAheadGrammarType* FindLookAheadType(const std::string& name) {
  for (const auto& width : AllWidthCodes()) {
    if (width.ilabel_lookahead.name == name) return &width.ilabel_lookahead;
    if (width.olabel_lookahead.name == name) return &width.olabel_lookahead;
  }
  return nullptr;
}

// Registered before any grammar can be read.
const bool registered = (RegisterCompactGrammarTypes(), true);

}  // namespace

void RegisterCompactGrammarTypes() {
  static std::once_flag once;
  std::call_once(once, [] {
    auto* reg = fst::FstRegister<fst::StdArc>::GetRegister();
    // The plain label-densifying types register themselves where they are
    // instantiated; only the look-ahead types are registered here.
    for (const auto& w : AllWidthCodes()) {
      reg->SetEntry(w.ilabel_lookahead.name, w.ilabel_lookahead.entry);
      reg->SetEntry(w.olabel_lookahead.name, w.olabel_lookahead.entry);
    }
  });
}

bool RelabelForLookAhead(const fst::Fst<fst::StdArc>& grammar,
                         fst::MutableFst<fst::StdArc>* fst) {
  const auto* type = FindLookAheadType(grammar.Type());
  return type != nullptr && type->relabel(grammar, fst);
}

LookAheadSide GetLookAheadSide(const fst::Fst<fst::StdArc>& grammar) {
  for (const auto& width : AllWidthCodes()) {
    if (width.ilabel_lookahead.name == grammar.Type()) {
      return LookAheadSide::kInput;
    }
    if (width.olabel_lookahead.name == grammar.Type()) {
      return LookAheadSide::kOutput;
    }
  }
  return LookAheadSide::kNone;
}

bool RestoreLookAheadLabels(const fst::Fst<fst::StdArc>& grammar,
                            fst::MutableFst<fst::StdArc>* fst,
                            std::string* error) {
  const auto* type = FindLookAheadType(grammar.Type());
  return type == nullptr || type->restore(grammar, fst, error);
}

fst::Fst<fst::StdArc>* ExpandLookAheadFst(
    const fst::Fst<fst::StdArc>& grammar) {
  const auto* type = FindLookAheadType(grammar.Type());
  return type == nullptr ? nullptr : type->expand(grammar);
}

}  // namespace grm_utils
}  // namespace nlp_fst
