/*
 * Implements the grammar operations once as free functions over a given grammar manager, and again
 * as members that forward to them with the manager held by the object. GrmAlgorithm adds ownership
 * of that manager and the check for a main FST. The members dereference the manager without a
 * test, so a grammar has to be set before they are called; Init is the one place that reports its
 * absence.
 */
#include "zovoru/kelvo2/modules/sorrin/grm_algorithm.h"

#include "zovoru/kelvo/engine/common/core/logger.h"
#include "zovoru/portable/fst/best_path.h"
// OpenFst after the engine's logging.
#include <fst/project.h>
#include <fst/rmepsilon.h>
#include <fst/shortest-path.h>
#include <fst/string.h>
#include <fst/vector-fst.h>

namespace zovoru {
namespace kelvo {

namespace grm_ops {

bool HasRule(const tts::GrmManager& grammar, const std::string& name) {
  return grammar.GetFst(name) != nullptr;
}

bool CheckRequiredRule(const tts::GrmManager& grammar,
                       const std::string& name) {
  if (HasRule(grammar, name)) return true;
  KELVO_LOG_ERROR("Grammar doesn't contain required rule %s", name.c_str());
  return false;
}

bool CheckOptionalRule(const tts::GrmManager& grammar,
                       const std::string& name) {
  return name.empty() || CheckRequiredRule(grammar, name);
}

bool RewriteBytes(const tts::GrmManager& grammar, const std::string& rule,
                  const std::string& input, const std::string& pdt_parens_rule,
                  std::string* output) {
  // The parentheses rule moves behind the output here, since the manager takes its arguments in
  // another order; both are strings, though only the output is a pointer.
  return grammar.RewriteBytes(rule, input, output, pdt_parens_rule);
}

bool Rewrite(const tts::GrmManager& grammar, const std::string& rule,
             const fst::Fst<fst::StdArc>& input,
             fst::MutableFst<fst::StdArc>* output,
             const std::string& pdt_parens_rule) {
  return grammar.Rewrite(rule, input, output, pdt_parens_rule);
}

bool FstToString(const fst::Fst<fst::StdArc>& input, std::string* output) {
  std::string error;
  // The overload with `error` does the work; the second record is written only when the best-path
  // search gave a reason.
  if (FstToString(input, output, &error)) return true;
  KELVO_LOG_ERROR("Failed to print FST to string.");
  if (!error.empty()) {
    KELVO_LOG_ERROR("The FST was not printed: %s.", error.c_str());
  }
  return false;
}

bool FstToString(const fst::Fst<fst::StdArc>& input, std::string* output,
                 std::string* error) {
  output->clear();
  fst::StdVectorFst best;
  if (!nlp_fst::BestPath(input, &best, error)) return false;
  // Copies the output labels to the input side. Epsilon removal drops only arcs that are epsilon
  // on both sides, so an arc reading "x" and writing nothing would otherwise survive and add an
  // empty step to the string.
  fst::Project(&best, fst::ProjectType::OUTPUT);
  fst::RmEpsilon(&best, /*connect=*/true, fst::StdArc::Weight::Zero(),
                 fst::kNoStateId, 1.0 / 1024);
  // No start state means that no path is left. The printer refuses anything but a single linear
  // path, and whatever it wrote before failing is cleared.
  if (best.Start() == fst::kNoStateId ||
      !fst::StringPrinter<fst::StdArc>(fst::TokenType::BYTE)(best, output)) {
    output->clear();
    error->clear();
    return false;
  }
  return true;
}

std::string MessageToString(const google::protobuf::Message& message) {
  return Utterance::ItemText(message);
}

}  // namespace grm_ops

GrmAlgorithm::~GrmAlgorithm() {
  // A borrowed manager stays with its owner.
  if (owns_grm_manager_) delete grm_manager_;
}

// Setting the same grammar again changes only who owns it. For a different one, the old ownership
// flag must be read before it is overwritten, as it decides whether the previous grammar is
// deleted.
void GrmAlgorithm::SetGrmManager(tts::GrmManager* grammar, bool borrowed) {
  if (grammar != grm_manager_) {
    if (owns_grm_manager_) delete grm_manager_;
    grm_manager_ = grammar;
  }
  owns_grm_manager_ = !borrowed;
}

bool GrmAlgorithm::Init() {
  if (grm_manager_ == nullptr) {
    KELVO_LOG_ERROR("No grammar manager supplied!");
    return false;
  }
  // Without a main FST name any grammar will do, even one with no rules.
  if (fst_name_.empty()) return true;
  return CheckMainFst(fst_name_);
}

bool GrmOperations::CheckMainFst(const std::string& name) const {
  if (!grm_ops::HasRule(*grm_manager_, name)) {
    KELVO_LOG_ERROR("Grammar must contain FST [%s]", name.c_str());
    return false;
  }
  return true;
}

bool GrmOperations::HasRule(const std::string& name) const {
  return grm_ops::HasRule(*grm_manager_, name);
}

bool GrmOperations::CheckRequiredRule(const std::string& name) const {
  return grm_ops::CheckRequiredRule(*grm_manager_, name);
}

bool GrmOperations::CheckOptionalRule(const std::string& name) const {
  return grm_ops::CheckOptionalRule(*grm_manager_, name);
}

bool GrmOperations::RewriteBytes(const std::string& rule,
                                 const std::string& input,
                                 const std::string& pdt_parens_rule,
                                 std::string* output) const {
  return grm_ops::RewriteBytes(*grm_manager_, rule, input, pdt_parens_rule,
                               output);
}

bool GrmOperations::RewriteBytes(const std::string& rule,
                                 const std::string& input,
                                 std::string* output) const {
  // The empty name stands for "no parentheses rule".
  return grm_ops::RewriteBytes(*grm_manager_, rule, input, "", output);
}

bool GrmOperations::Rewrite(const std::string& rule,
                            const fst::Fst<fst::StdArc>& input,
                            fst::MutableFst<fst::StdArc>* output,
                            const std::string& pdt_parens_rule) const {
  return grm_ops::Rewrite(*grm_manager_, rule, input, output, pdt_parens_rule);
}

bool GrmOperations::FstToString(const fst::Fst<fst::StdArc>& input,
                                std::string* output) const {
  return grm_ops::FstToString(input, output);
}

std::string GrmOperations::MessageToString(
    const google::protobuf::Message& message) const {
  return grm_ops::MessageToString(message);
}

}  // namespace kelvo
}  // namespace zovoru
