// The base of the grammar-driven algorithms of the Sorrin modules, and the
// grammar operations that they and the grammar module base share.
//
// An algorithm holds a grammar manager (owned or borrowed) and the name of
// the grammar's main FST, which Init requires:
//
//   algorithm.set_fst_name("ALL");
//   algorithm.SetGrmManager(grammar, /*borrowed=*/false);
//   if (!algorithm.Init()) ...;                 // logged
//   if (!algorithm.CheckRequiredRule("REDUP")) ...;
//
// One caller at a time; the grammar is not changed after set-up.
#ifndef ZOVORU_KELVO2_MODULES_SORRIN_GRM_ALGORITHM_H_
#define ZOVORU_KELVO2_MODULES_SORRIN_GRM_ALGORITHM_H_

#include <string>

#include "google/protobuf/message.h"
#include "zovoru/kelvo2/arch/utterance.h"
#include "zovoru/tts/engine/nlp/grm/grm_manager.h"
// OpenFst after the engine's logging.
#include <fst/fst.h>
#include <fst/mutable-fst.h>

namespace zovoru {
namespace kelvo {

// The grammar operations over one grammar manager (never null here).
namespace grm_ops {

bool HasRule(const tts::GrmManager& grammar, const std::string& name);
// Logs "Grammar doesn't contain required rule %s" when missing.
bool CheckRequiredRule(const tts::GrmManager& grammar, const std::string& name);
// True for an empty name, else CheckRequiredRule.
bool CheckOptionalRule(const tts::GrmManager& grammar, const std::string& name);
bool RewriteBytes(const tts::GrmManager& grammar, const std::string& rule,
                  const std::string& input, const std::string& pdt_parens_rule,
                  std::string* output);
bool Rewrite(const tts::GrmManager& grammar, const std::string& rule,
             const fst::Fst<fst::StdArc>& input,
             fst::MutableFst<fst::StdArc>* output,
             const std::string& pdt_parens_rule);
// The output side of the FST's best path as bytes; false (logged) when that
// is not one linear path.
bool FstToString(const fst::Fst<fst::StdArc>& input, std::string* output);
// As FstToString, not logged: false with `*error` saying why the best-path
// search failed (empty when there is no path).
bool FstToString(const fst::Fst<fst::StdArc>& input, std::string* output,
                 std::string* error);
// The message's text form on one line.
std::string MessageToString(const google::protobuf::Message& message);

}  // namespace grm_ops

// The grammar operations as members, over a grammar manager that the
// deriving class sets and owns (or borrows); the algorithms and the grammar
// modules both offer them.
class GrmOperations {
 public:
  bool HasRule(const std::string& name) const;
  bool CheckRequiredRule(const std::string& name) const;
  bool CheckOptionalRule(const std::string& name) const;
  // Note the order: the parentheses rule comes before the output here.
  bool RewriteBytes(const std::string& rule, const std::string& input,
                    const std::string& pdt_parens_rule,
                    std::string* output) const;
  bool RewriteBytes(const std::string& rule, const std::string& input,
                    std::string* output) const;
  bool Rewrite(const std::string& rule, const fst::Fst<fst::StdArc>& input,
               fst::MutableFst<fst::StdArc>* output,
               const std::string& pdt_parens_rule) const;
  bool FstToString(const fst::Fst<fst::StdArc>& input,
                   std::string* output) const;
  std::string MessageToString(const google::protobuf::Message& message) const;

 protected:
  GrmOperations() = default;
  ~GrmOperations() = default;

  const tts::GrmManager* grm_manager() const { return grm_manager_; }
  // False, logged as "Grammar must contain FST [...]", when the grammar
  // lacks the main FST `name`.
  bool CheckMainFst(const std::string& name) const;

  tts::GrmManager* grm_manager_ = nullptr;
};

class GrmAlgorithm : public GrmOperations {
 public:
  GrmAlgorithm() = default;
  GrmAlgorithm(const GrmAlgorithm&) = delete;
  GrmAlgorithm& operator=(const GrmAlgorithm&) = delete;
  virtual ~GrmAlgorithm();

  // Holds `grammar`; a different grammar held and owned before is deleted.
  // The algorithm owns the grammar unless `borrowed`.
  void SetGrmManager(tts::GrmManager* grammar, bool borrowed);
  void set_fst_name(const std::string& name) { fst_name_ = name; }
  // Needs a grammar, and the main FST when a name is set.
  virtual bool Init();
  virtual bool Run(Utterance* utterance) = 0;

 protected:
  std::string fst_name_;
  bool owns_grm_manager_ = false;
};

}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO2_MODULES_SORRIN_GRM_ALGORITHM_H_
