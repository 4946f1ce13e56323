// The grammar manager: loads a grammar archive (named FSTs over the standard
// tropical arc) from a file resource, hands the FSTs out by rule name and
// rewrites strings or FSTs through named rules.
//
//   GrmManager grammars;
//   if (!grammars.LoadArchive(resource)) ...;
//   std::string output;
//   if (grammars.RewriteBytes("VERBALIZE", input, &output, "")) ...;
//
// Loading happens during set-up, before any rewrite; rewrites only read the
// map and work on thread-safe copies of the stored FSTs, so several threads
// may rewrite at once. The manager has no lock.
#ifndef ZOVORU_TTS_ENGINE_NLP_GRM_GRM_MANAGER_H_
#define ZOVORU_TTS_ENGINE_NLP_GRM_GRM_MANAGER_H_

#include <string>

#include "base/logging.h"
#include "nlp/grm/language/abstract_grm_manager.h"
#include "zovoru/tts/engine/file/file_resource.h"
// OpenFst after the engine's logging.
#include <fst/arc.h>
#include <fst/fst.h>
#include <fst/mutable-fst.h>

namespace zovoru {
namespace tts {

class GrmManagerSpec
    : public nlp_grm_language::AbstractGrmManager<fst::StdArc> {};

class GrmManager : public GrmManagerSpec {
 public:
  using Arc = fst::StdArc;

  GrmManager() = default;
  ~GrmManager() override = default;

  // Writes nothing: logs an ERROR record.
  void ExportFar(const std::string& filename) const override;

  // Reads the archive that the opened resource holds (the caller keeps and
  // closes it). When the archive cannot be opened, logs "Failed to open FAR
  // from "<path>"!" and returns false; when a later entry cannot be read (or
  // its rule is refused, see STTableStreamReader), logs which entry and
  // returns false. The map is untouched then. Otherwise the map is replaced
  // by the archive's entries (a key stored twice keeps the later FST) and
  // every FST that is not sorted by input label (as its properties say or,
  // where they do not know, as a scan of its arcs finds) is replaced by a
  // sorted vector copy (a look-ahead rule's with its renumbered labels taken
  // back; a label outside its relabeling map fails the loading). Returns
  // true then.
  virtual bool LoadArchive(FileResource* resource);

  // Stores `fst` under `name`, taking ownership; an FST stored there before
  // is deleted.
  virtual void SetFst(const std::string& name, const fst::Fst<Arc>* fst);

  // The best output of the rule for the input bytes, one byte per label.
  // False (output unchanged) when the rule is missing or rejects the input,
  // when the budget of the text's work is spent (its one record), or, with
  // an ERROR record, when the output grows past the input by more than a
  // rewrite may (MaxTextOutputBytes; the bytes it grew by are charged), or
  // when it takes what the stage wrote for the piece past the piece's
  // allowance (text_work_budget.h; the one record).
  virtual bool RewriteBytes(const std::string& rule, const std::string& input,
                            std::string* output,
                            const std::string& pdt_parens_rule) const;
  virtual bool RewriteBytes(const std::string& rule, const fst::Fst<Arc>& input,
                            std::string* output,
                            const std::string& pdt_parens_rule) const;
  // The whole composition with the rule. True when the rules were found,
  // also when the output is empty because the rule rejected the input.
  virtual bool Rewrite(const std::string& rule, const std::string& input,
                       fst::MutableFst<Arc>* output,
                       const std::string& pdt_parens_rule) const;
  virtual bool Rewrite(const std::string& rule, const fst::Fst<Arc>& input,
                       fst::MutableFst<Arc>* output,
                       const std::string& pdt_parens_rule) const;
  virtual bool Rewrite(const std::string& rule, const fst::Fst<Arc>& input,
                       fst::MutableFst<Arc>* output,
                       const std::string& pdt_parens_rule,
                       const std::string& mpdt_assignments_rule) const;

  // Replaces every stored FST of a compact input-label look-ahead type by its
  // look-ahead expansion and returns how many were replaced. Runs once per
  // loaded archive (later calls replace nothing), while the manager is being
  // built: the FSTs it replaces must not be in use.
  int ExpandLookAheadFsts();

  // The stored FST (owned by the manager; valid until the next LoadArchive,
  // a SetFst of that name or the manager's end), or null.
  virtual const fst::Fst<Arc>* GetFst(const std::string& name) const;
  // A new thread-safe copy of the stored FST, owned by the caller, or null.
  virtual fst::Fst<Arc>* GetFstSafe(const std::string& name) const;

 private:
  // Whether the FSTs of the loaded archive have been expanded.
  bool lookahead_expanded_ = false;
};

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_NLP_GRM_GRM_MANAGER_H_
