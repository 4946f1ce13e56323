/*
 * Runs the named rules of a grammar archive over byte strings and byte FSTs and records the
 * applications in the caller's diagnostics. Strings go to the manager's own byte rewrite; FSTs go
 * through the manager's composition or, in RewriteFst, are composed with a private copy of the
 * rule under a work budget. FST applications are first turned into text by RecordFstApplication,
 * and both kinds end in LogApplication, which fills the record. A manager has to be stored through
 * Init or set_grm_manager before a rule can be applied; until then the rewrites return false.
 */
#include "zovoru/tts/engine/textnorm/base/grm_core.h"

#include <memory>

#include "base/logging.h"
#include "strings/split.h"
#include "zovoru/portable/fst/best_path.h"
#include "zovoru/portable/grm/grm_utils.h"
#include "zovoru/tts/engine/nlp/fst/compose_connected.h"
#include "zovoru/tts/engine/nlp/fst/text_work_budget.h"
#include "zovoru/tts/engine/nlp/fst/text_work_within.h"
#include "zovoru/tts/engine/textnorm/base/diagnostics_log.h"
#include "zovoru/tts/engine/textnorm/utils/fst_path_strings.h"
// OpenFst after the engine's logging.
#include <fst/compose.h>
#include <fst/project.h>
#include <fst/rmepsilon.h>
#include <fst/shortest-path.h>
#include <fst/string.h>
#include <fst/vector-fst.h>

namespace zovoru {
namespace tts {

const bool kGrmTraceApplications = false;
const char kGrmInputPathsComponents[] = "";
const char kGrmOutputPathsComponents[] = "";

namespace {

const char kNotProduced[] = "<not produced>";

// Empty pieces stay: the empty list gives the set {""}.
std::unordered_set<std::string> ComponentSet(const std::string& list) {
  std::unordered_set<std::string> set;
  // The pieces are taken as they stand, with no trimming of spaces: "x,listed" gives {"x",
  // "listed"}, and a name listed twice is kept once.
  for (StringPiece piece : strings::Split(list, ",")) {
    set.insert(piece.ToString());
  }
  return set;
}

}  // namespace

GrmCore::GrmCore(const std::string& name)
    : GrmCore(name, kGrmInputPathsComponents, kGrmOutputPathsComponents) {}

// The lists are split once here; later applications only look up the core's own name in the two
// sets.
GrmCore::GrmCore(const std::string& name,
                 const std::string& input_paths_components,
                 const std::string& output_paths_components)
    : name_(name),
      input_path_components_(ComponentSet(input_paths_components)),
      output_path_components_(ComponentSet(output_paths_components)) {}

// Takes a null manager as well and checks no rule, so the result is always true; a missing rule
// shows up only when it is checked or applied. The manager is not owned and must outlive its use
// through this core.
bool GrmCore::set_grm_manager(const GrmManager* grm_manager) {
  grm_manager_ = grm_manager;
  return true;
}

bool GrmCore::Init(const std::string& rule, const GrmManager* grm_manager) {
  // Tested before the assignment, so a null argument leaves an earlier manager in place.
  if (grm_manager == nullptr) {
    LOG(ERROR) << "No grammar manager supplied!";
    return false;
  }
  grm_manager_ = grm_manager;
  if (grm_manager_->GetFst(rule) == nullptr) {
    LOG(ERROR) << "Grammar must contain FST \"" << rule << "\"";
    return false;
  }
  return true;
}

bool GrmCore::HasRule(const std::string& rule) const {
  // The null test comes first so that HasRule can be called before set-up, where it answers false.
  return grm_manager_ != nullptr && grm_manager_->GetFst(rule) != nullptr;
}

// A core without a manager fails here with the same message as one whose archive lacks the rule.
bool GrmCore::CheckRule(const std::string& rule) const {
  if (HasRule(rule)) return true;
  LOG(ERROR) << "Grammar doesn't contain required rule " << rule;
  return false;
}

// The empty name short-circuits, so an optional rule that was not configured neither needs a
// manager nor logs an error.
bool GrmCore::CheckRuleIfSet(const std::string& rule) const {
  return rule.empty() || CheckRule(rule);
}

bool GrmCore::Rewrite(const std::string& rule, const std::string& input,
                      const std::string& parens_rule, std::string* output,
                      TextnormDiagnostics* diagnostics) const {
  bool accepted = false;
  if (grm_manager_ == nullptr) {
    LOG(ERROR) << "No grammar manager supplied!";
  } else {
    accepted = grm_manager_->RewriteBytes(rule, input, output, parens_rule);
  }
  // Recorded even when the rewrite failed or there was no manager. *output may then still hold the
  // caller's old text, but LogApplication stores a result only for an accepted application. No
  // time is measured here, hence the 0.
  LogApplication(rule, input, *output, accepted, {}, 0, {}, diagnostics);
  return accepted;
}

bool GrmCore::Rewrite(const std::string& rule, const std::string& input,
                      std::string* output,
                      TextnormDiagnostics* diagnostics) const {
  return Rewrite(rule, input, "", output, diagnostics);
}

bool GrmCore::ApplyRule(const std::string& rule, const fst::Fst<Arc>& input,
                        const std::string& parens_rule,
                        const std::string& assignments_rule,
                        fst::MutableFst<Arc>* output,
                        TextnormDiagnostics* diagnostics) const {
  bool found = false;
  if (grm_manager_ == nullptr) {
    LOG(ERROR) << "No grammar manager supplied!";
  } else {
    found = grm_manager_->Rewrite(rule, input, output, parens_rule,
                                  assignments_rule);
  }
  // Finding the rule is not enough: a composition in which no path matches has no start state, and
  // that counts as a rejection. `found` is tested first, so the output of a failed rewrite plays
  // no part in the verdict.
  const bool accepted = found && output->Start() != fst::kNoStateId;
  RecordFstApplication(rule, input, *output, accepted, diagnostics);
  return accepted;
}

bool GrmCore::ApplyRule(const std::string& rule, const fst::Fst<Arc>& input,
                        const std::string& parens_rule,
                        fst::MutableFst<Arc>* output,
                        TextnormDiagnostics* diagnostics) const {
  return ApplyRule(rule, input, parens_rule, "", output, diagnostics);
}

bool GrmCore::ApplyRule(const std::string& rule, const fst::Fst<Arc>& input,
                        fst::MutableFst<Arc>* output,
                        TextnormDiagnostics* diagnostics) const {
  return ApplyRule(rule, input, "", "", output, diagnostics);
}

// Works in a fixed order: budget, rule copy, relabelling, composition, error check, record. A step
// that fails returns at once, so only a composition that ran to its end is recorded, whether it
// accepted the input or not.
bool GrmCore::RewriteFst(const std::string& rule, LookAheadMode mode,
                         fst::MutableFst<Arc>* input,
                         fst::MutableFst<Arc>* output,
                         TextnormDiagnostics* diagnostics) const {
  // The budget of the piece being worked on, or one of this rewrite's own.
  TextWorkScope work;
  // A piece whose budget is spent has its record: nothing more is done.
  if (work.Spent()) {
    // Emptied so that a caller who looks at the output despite the false result finds no paths of
    // an earlier rewrite.
    output->DeleteStates();
    return false;
  }
  // The pointer owns the FST it gets, so each return below releases it. A missing manager and a
  // missing rule both end as null and share one error.
  std::unique_ptr<fst::Fst<Arc>> copy(
      grm_manager_ == nullptr ? nullptr : grm_manager_->GetFstSafe(rule));
  if (copy == nullptr) {
    LOG(ERROR) << "Failed to find input FST " << rule;
    return false;
  }
  bool relabeled = false;
  if (mode != kLookAheadNone) {
    // Changes the caller's input itself. In optional mode a rule of another type leaves
    // `relabeled` false and the composition goes on; in required mode the same answer ends the
    // call. The flag is passed on because the composer must know which labels the input now
    // carries.
    relabeled = nlp_fst::grm_utils::RelabelForLookAhead(*copy, input);
    if (!relabeled && mode == kLookAheadRequired) {
      LOG(ERROR) << "Failed to relabel input FST (unknown type: "
                 << copy->Type() << ").";
      return false;
    }
  }
  // Composed and connected, bounded by the work one text may make; into a
  // vector FST with the memory that the connected states need rather than
  // all that the composition visits. A look-ahead rule is read as it means
  // (the input relabeled on a copy when the mode left it as it was).
  auto* vector_output = dynamic_cast<fst::VectorFst<Arc>*>(output);
  // Filled only when the caller's output is some other mutable FST type; a vector FST is written
  // directly, which saves the copy after the composition.
  fst::VectorFst<Arc> composed;
  std::string error;
  if (!ComposeTextWithRule(*input, *copy, ComposeFilterChoice::kAuto, relabeled,
                           vector_output != nullptr ? vector_output : &composed,
                           &error)) {
    output->DeleteStates();
    // A spent budget is reported with an excerpt of the input; for other failures the composer's
    // own reason is logged.
    if (TextWorkSpent()) {
      ReportTextWorkSpent("Rewrite with rule " + rule,
                          TextWorkFstExcerpt(*input));
    } else {
      LOG(ERROR) << "Failed to apply rule " << rule << ": " << error << ".";
    }
    return false;
  }
  if (vector_output == nullptr) *output = composed;
  // A grammar used in place whose state failed its checks when the
  // composition reached it (recorded there).
  if (output->Properties(fst::kError, false)) {
    // This check must precede the start-state test: an FST marked with kError can still have a
    // start state and would otherwise count as accepted.
    LOG(ERROR) << "Failed to apply the damaged rule " << rule;
    return false;
  }
  const bool accepted = output->Start() != fst::kNoStateId;
  RecordFstApplication(rule, *input, *output, accepted, diagnostics);
  return accepted;
}

void GrmCore::RecordFstApplication(const std::string& rule,
                                   const fst::Fst<Arc>& input,
                                   const fst::Fst<Arc>& output, bool accepted,
                                   TextnormDiagnostics* diagnostics) const {
  // Leaves before the best-path searches and path listings below, which serve only the record.
  if (diagnostics == nullptr) return;
  std::set<std::string> input_paths;
  std::set<std::string> output_paths;
  // The number of paths can multiply with every ambiguous position, so they are listed only for a
  // core whose own name is in the set.
  if (input_path_components_.count(name_) > 0) {
    GetFstPathStrings(input, /*input_side=*/true, &input_paths);
  }
  std::string input_text;
  // A failure is logged but does not drop the record, which then carries an empty input text.
  if (!FstToString(input, &input_text, /*input_side=*/true)) {
    LOG(ERROR) << "Failed to stringify input";
  }
  std::string result_text;
  // A rejected output may have no path, and printing it would only add an error to the log. The
  // placeholder is passed on instead, and LogApplication leaves it out of the record.
  if (accepted) {
    if (output_path_components_.count(name_) > 0) {
      GetFstPathStrings(output, /*input_side=*/false, &output_paths);
    }
    if (!FstToString(output, &result_text, /*input_side=*/false)) {
      LOG(ERROR) << "Failed to stringify output";
    }
  } else {
    result_text = kNotProduced;
  }
  LogApplication(rule, input_text, result_text, accepted, input_paths, 0,
                 output_paths, diagnostics);
}

bool GrmCore::StringToFst(const std::string& text, fst::MutableFst<Arc>* fst) {
  // OpenFst's compiler adds the first state before the list of states has
  // room for it, and a state whose list's growth throws (a load refused
  // past its bound) is owned by nobody: the room is made first (a list
  // that is cleared keeps it).
  fst->DeleteStates();
  // One state for each byte and one to end in: "ab" needs three.
  fst->ReserveStates(text.size() + 1);
  // In BYTE mode each byte becomes a label, so UTF-8 text is not decoded into characters.
  return fst::StringCompiler<Arc>(fst::TokenType::BYTE)(text, fst);
}

bool GrmCore::FstToString(const fst::Fst<Arc>& fst, std::string* text,
                          bool input_side) {
  std::string error;
  if (FstToString(fst, text, input_side, &error)) return true;
  // A search stopped by the piece's spent budget: the caller writes its one
  // record.
  const TextWorkBudget* work = CurrentTextWork();
  // Outside any budget scope the pointer is null, and the failure is then logged like any other.
  if (work != nullptr && work->Spent()) return false;
  LOG(ERROR) << "Failed to print FST to string.";
  if (!error.empty()) LOG(ERROR) << "The FST was not printed: " << error << ".";
  return false;
}

bool GrmCore::FstToString(const fst::Fst<Arc>& fst, std::string* text,
                          bool input_side, std::string* error) {
  fst::VectorFst<Arc> best;
  if (!nlp_fst::BestPath(fst, &best, error)) return false;
  // Projection puts the wanted side on both sides of each arc, so the printer reads the right
  // labels whichever side was asked for.
  fst::Project(&best,
               input_side ? fst::ProjectType::INPUT : fst::ProjectType::OUTPUT);
  // Rules whose sides differ in length carry epsilons: for "ab" -> "x" the path has more arcs than
  // the output has bytes. Removing them leaves only real bytes. The Zero threshold and kNoStateId
  // mean that nothing is pruned.
  fst::RmEpsilon(&best, /*connect=*/true, Arc::Weight::Zero(), fst::kNoStateId,
                 fst::kDelta);
  // Printed into a local first, so that *text keeps its old value when there is nothing to print.
  std::string printed;
  if (best.Start() == fst::kNoStateId ||
      !fst::StringPrinter<Arc>(fst::TokenType::BYTE)(best, &printed)) {
    // The empty error tells the caller that the search itself succeeded but gave no printable
    // path.
    error->clear();
    return false;
  }
  *text = printed;
  return true;
}

void GrmCore::LogApplication(const std::string& rule, const std::string& input,
                             const std::string& result, bool accepted,
                             const std::set<std::string>& input_paths,
                             double elapsed_ms,
                             const std::set<std::string>& output_paths,
                             TextnormDiagnostics* diagnostics) const {
  if (diagnostics == nullptr) return;
  // The record is filed under the core's name. Consecutive applications of one core share a
  // stream; another core in between starts a new one.
  GrmApplicationDiagnostics* record =
      DiagnosticsLog::AddOperation(name_, diagnostics)
          ->mutable_grm_application_diagnostic();
  record->set_rule(rule);
  record->set_input(input);
  // Left unset for a rejection, so has_result() tells a rejected input from one rewritten to the
  // empty string.
  if (accepted) record->set_result(result);
  record->set_accepted(accepted);
  record->set_elapsed_time_ms(elapsed_ms);
  // The sets are ordered, so paths are listed in byte order whatever order the search found them
  // in: "Ab" comes before "ab".
  for (const std::string& path : input_paths) record->add_input_paths(path);
  for (const std::string& path : output_paths) record->add_output_paths(path);
  if (kGrmTraceApplications) {
    LOG(INFO) << "rule [" << rule << "] input [" << input << "] result ["
              << (accepted ? result : std::string(kNotProduced))
              << "] accepted [" << (accepted ? "true" : "false") << "]";
  }
}

}  // namespace tts
}  // namespace zovoru
