// The bases of the text-normalization steps.
//
// TextnormAlgorithm gives a step its fixed name (the component name of its
// diagnostics records) and access to the utterance's diagnostics.
// GrmAlgorithm adds the grammar archive of the voice, the rule the step
// requires and the grammar core through which every rule application goes.
//
// Set-up, once, by the step's own set-up operation or by the builder that
// makes it:
//   algorithm.set_grm_manager(grammar);  // any order, both before Init
//   algorithm.set_rule("REWRITE");
//   if (!algorithm.Init()) ...;          // ERROR record written
// then any number of Apply calls, one per utterance. After set-up the object
// is only read, so one algorithm serves every pipeline that shares it.
#ifndef ZOVORU_TTS_ENGINE_TEXTNORM_BASE_TEXTNORM_ALGORITHM_H_
#define ZOVORU_TTS_ENGINE_TEXTNORM_BASE_TEXTNORM_ALGORITHM_H_

#include <google/protobuf/message.h>

#include <string>

#include "zovoru/tts/engine/nlp/grm/grm_manager.h"
#include "zovoru/tts/engine/textnorm/base/grm_core.h"
#include "zovoru/tts/engine/textnorm/textnorm_diagnostics.pb.h"
#include "zovoru/tts/engine/utterance/utterance.pb.h"

namespace zovoru {
namespace tts {

class TextnormAlgorithm {
 public:
  explicit TextnormAlgorithm(const std::string& name) : name_(name) {}
  virtual ~TextnormAlgorithm() = default;

  const std::string& name() const { return name_; }

  // Null when `enabled` is false (the utterance is not touched); otherwise
  // the utterance's text-normalization diagnostics, created when absent.
  static TextnormDiagnostics* GetTextnormDiagnostics(Utterance* utterance,
                                                     bool enabled);

  // A new operation of this step in `diagnostics` (not null).
  TextnormOperation* AddOperation(TextnormDiagnostics* diagnostics) const;

  // The message on one line in the text format.
  static std::string DebugString(const google::protobuf::Message& message);

 private:
  const std::string name_;
};

class GrmAlgorithm : public TextnormAlgorithm {
 public:
  using Arc = GrmCore::Arc;

  explicit GrmAlgorithm(const std::string& name)
      : TextnormAlgorithm(name), core_(name) {}
  ~GrmAlgorithm() override = default;

  // Not owned; the grammar must outlive the algorithm. Null is stored too.
  void set_grm_manager(const GrmManager* grm_manager);
  void set_rule(const std::string& rule) { rule_ = rule; }

  // With a rule: the core's Init (ERROR "No grammar manager supplied!" or
  // "Grammar must contain FST "<rule>"", false). Without: hands the manager
  // to the core and returns true.
  virtual bool Init();
  // Runs the step on one utterance, in place; false when it failed for it.
  virtual bool Apply(Utterance* utterance, bool diagnostics) const = 0;
  // True when the core holds a grammar manager.
  virtual bool IsInitialized() const { return core_.IsInitialized(); }

  const GrmManager* grm_manager() const { return grm_manager_; }
  const std::string& rule() const { return rule_; }

  // The core's operations (grm_core.h).
  bool Rewrite(const std::string& rule, const std::string& input,
               const std::string& parens_rule, std::string* output,
               TextnormDiagnostics* diagnostics) const {
    return core_.Rewrite(rule, input, parens_rule, output, diagnostics);
  }
  bool Rewrite(const std::string& rule, const std::string& input,
               std::string* output, TextnormDiagnostics* diagnostics) const {
    return core_.Rewrite(rule, input, output, diagnostics);
  }
  bool ApplyRule(const std::string& rule, const fst::Fst<Arc>& input,
                 const std::string& parens_rule,
                 const std::string& assignments_rule,
                 fst::MutableFst<Arc>* output,
                 TextnormDiagnostics* diagnostics) const {
    return core_.ApplyRule(rule, input, parens_rule, assignments_rule, output,
                           diagnostics);
  }
  bool ApplyRule(const std::string& rule, const fst::Fst<Arc>& input,
                 const std::string& parens_rule, fst::MutableFst<Arc>* output,
                 TextnormDiagnostics* diagnostics) const {
    return core_.ApplyRule(rule, input, parens_rule, output, diagnostics);
  }
  bool ApplyRule(const std::string& rule, const fst::Fst<Arc>& input,
                 fst::MutableFst<Arc>* output,
                 TextnormDiagnostics* diagnostics) const {
    return core_.ApplyRule(rule, input, output, diagnostics);
  }
  bool RewriteFst(const std::string& rule, GrmCore::LookAheadMode mode,
                  fst::MutableFst<Arc>* input, fst::MutableFst<Arc>* output,
                  TextnormDiagnostics* diagnostics) const {
    return core_.RewriteFst(rule, mode, input, output, diagnostics);
  }
  bool HasRule(const std::string& rule) const { return core_.HasRule(rule); }
  bool CheckRule(const std::string& rule) const {
    return core_.CheckRule(rule);
  }
  bool CheckRuleIfSet(const std::string& rule) const {
    return core_.CheckRuleIfSet(rule);
  }
  static bool StringToFst(const std::string& text, fst::MutableFst<Arc>* fst) {
    return GrmCore::StringToFst(text, fst);
  }
  static bool FstToString(const fst::Fst<Arc>& fst, std::string* text) {
    return GrmCore::FstToString(fst, text);
  }
  static bool FstToString(const fst::Fst<Arc>& fst, std::string* text,
                          bool input_side) {
    return GrmCore::FstToString(fst, text, input_side);
  }
  static bool FstToString(const fst::Fst<Arc>& fst, std::string* text,
                          bool input_side, std::string* error) {
    return GrmCore::FstToString(fst, text, input_side, error);
  }

 protected:
  const GrmCore& core() const { return core_; }

 private:
  std::string rule_;
  const GrmManager* grm_manager_ = nullptr;  // not owned
  GrmCore core_;
};

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_TEXTNORM_BASE_TEXTNORM_ALGORITHM_H_
