// The grammar core of the normalization steps: rule checks, rewrites of texts
// and FSTs through the named rules of a grammar archive, conversions between
// texts and byte FSTs, and a record of every rule application in the
// caller's diagnostics (when the caller passes a record).
//
// FSTs are over the standard arc; a text becomes a linear acceptor with one
// arc per byte (label = the byte's unsigned value) and is read back one byte
// per label. A rule that rejects its input is no error: the rewrite returns
// false and, with a record, records `accepted` false.
//
// After set-up the core is only read; it holds no lock. Compositions of its
// own run on a private copy of the rule FST.
#ifndef ZOVORU_TTS_ENGINE_TEXTNORM_BASE_GRM_CORE_H_
#define ZOVORU_TTS_ENGINE_TEXTNORM_BASE_GRM_CORE_H_

#include <set>
#include <string>
#include <unordered_set>

#include "zovoru/tts/engine/nlp/grm/grm_manager.h"
#include "zovoru/tts/engine/textnorm/textnorm_diagnostics.pb.h"
// OpenFst after the engine's logging.
#include <fst/fst.h>
#include <fst/mutable-fst.h>

namespace zovoru {
namespace tts {

// Process-wide debug settings of the grammar core, fixed for the process.
// When true, every recorded application also writes an INFO line.
extern const bool kGrmTraceApplications;
// Comma-separated component names whose input (output) FSTs get all their
// paths listed in the application records.
extern const char kGrmInputPathsComponents[];
extern const char kGrmOutputPathsComponents[];

class GrmCore {
 public:
  using Arc = fst::StdArc;

  enum LookAheadMode {
    kLookAheadNone = 0,      // compose the input unchanged
    kLookAheadOptional = 1,  // relabel when the rule is a look-ahead FST
    kLookAheadRequired = 2,  // relabel, failing for any other rule type
  };

  explicit GrmCore(const std::string& name);
  // Path components from explicit lists (comma-separated, as the settings).
  GrmCore(const std::string& name, const std::string& input_paths_components,
          const std::string& output_paths_components);

  bool set_grm_manager(const GrmManager* grm_manager);
  // Stores the manager and requires `rule` in it. ERROR "No grammar manager
  // supplied!" (manager unchanged) or "Grammar must contain FST "<rule>"" (the
  // manager stays stored), false.
  bool Init(const std::string& rule, const GrmManager* grm_manager);
  bool IsInitialized() const { return grm_manager_ != nullptr; }

  bool HasRule(const std::string& rule) const;
  // HasRule, with an ERROR record when the rule is missing.
  bool CheckRule(const std::string& rule) const;
  // True for an empty name, otherwise CheckRule.
  bool CheckRuleIfSet(const std::string& rule) const;

  // The best output of the rule for the input bytes into *output (left as it
  // was when the rule rejects the input or is missing).
  bool Rewrite(const std::string& rule, const std::string& input,
               const std::string& parens_rule, std::string* output,
               TextnormDiagnostics* diagnostics) const;
  bool Rewrite(const std::string& rule, const std::string& input,
               std::string* output, TextnormDiagnostics* diagnostics) const;

  // The whole composition of input with the rule (PDT or MPDT composition
  // when parentheses rules are named) into *output; true when the rules were
  // found and the output has a start state.
  bool ApplyRule(const std::string& rule, const fst::Fst<Arc>& input,
                 const std::string& parens_rule,
                 const std::string& assignments_rule,
                 fst::MutableFst<Arc>* output,
                 TextnormDiagnostics* diagnostics) const;
  bool ApplyRule(const std::string& rule, const fst::Fst<Arc>& input,
                 const std::string& parens_rule, fst::MutableFst<Arc>* output,
                 TextnormDiagnostics* diagnostics) const;
  bool ApplyRule(const std::string& rule, const fst::Fst<Arc>& input,
                 fst::MutableFst<Arc>* output,
                 TextnormDiagnostics* diagnostics) const;

  // Composes the input (relabelled in place for look-ahead composition as
  // `mode` asks) with a private copy of the rule into *output, keeping every
  // path, as ComposeTextWithRule does: a look-ahead rule read as the rule it
  // was made from, and an ERROR record naming the rule and false past the
  // bound of one text's work.
  bool RewriteFst(const std::string& rule, LookAheadMode mode,
                  fst::MutableFst<Arc>* input, fst::MutableFst<Arc>* output,
                  TextnormDiagnostics* diagnostics) const;

  // The text as a byte acceptor (an empty text: one final start state).
  static bool StringToFst(const std::string& text, fst::MutableFst<Arc>* fst);
  // The bytes of the best path's input or output side. ERROR "Failed to print
  // FST to string." and false (text unchanged) when the FST has no path.
  static bool FstToString(const fst::Fst<Arc>& fst, std::string* text,
                          bool input_side);
  // As FstToString, without the record: false with `*error` saying why the
  // best-path search failed (empty when the FST has no path).
  static bool FstToString(const fst::Fst<Arc>& fst, std::string* text,
                          bool input_side, std::string* error);
  static bool FstToString(const fst::Fst<Arc>& fst, std::string* text) {
    return FstToString(fst, text, /*input_side=*/false);
  }

  // Records one application under the core's name (nothing for a null
  // record).
  void LogApplication(const std::string& rule, const std::string& input,
                      const std::string& result, bool accepted,
                      const std::set<std::string>& input_paths,
                      double elapsed_ms,
                      const std::set<std::string>& output_paths,
                      TextnormDiagnostics* diagnostics) const;

  const std::string& name() const { return name_; }

 private:
  // Steps shared by ApplyRule and RewriteFst: the texts and paths of an
  // application, then its record.
  void RecordFstApplication(const std::string& rule, const fst::Fst<Arc>& input,
                            const fst::Fst<Arc>& output, bool accepted,
                            TextnormDiagnostics* diagnostics) const;

  const GrmManager* grm_manager_ = nullptr;  // not owned
  const std::string name_;
  std::unordered_set<std::string> input_path_components_;
  std::unordered_set<std::string> output_path_components_;
};

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_TEXTNORM_BASE_GRM_CORE_H_
