#include "zovoru/tts/engine/nlp/grm/grm_manager.h"

#include <algorithm>
#include <cstdint>
#include <istream>
#include <memory>

#include "base/logging.h"
#include "zovoru/portable/fst/best_path.h"
#include "zovoru/portable/grm/grm_utils.h"
#include "zovoru/tts/engine/file/resource_stream_buffer.h"
#include "zovoru/tts/engine/nlp/fst/text_work_budget.h"
#include "zovoru/tts/engine/nlp/fst/text_work_within.h"
#include "zovoru/tts/engine/nlp/grm/sttable_far_stream_reader.h"
#include "zovoru/tts/platforms/brisel_vesk/vesk_memory_file_resource.h"
// OpenFst after the engine's logging.
#include <fst/arcsort.h>
#include <fst/project.h>
#include <fst/rmepsilon.h>
#include <fst/shortest-path.h>
#include <fst/string.h>
#include <fst/vector-fst.h>

namespace zovoru {
namespace tts {

void GrmManager::ExportFar(const std::string& /*filename*/) const {
  LOG(ERROR) << "We don't export FARs through this interface!";
}

bool GrmManager::LoadArchive(FileResource* resource) {
  const std::string path = resource->path();
  // The host's in-memory file table keeps its bytes for the whole process:
  // the archive's const FSTs are used where they lie there.
  const char* bytes = nullptr;
  VeskMemoryFileResource* in_table =
      dynamic_cast<VeskMemoryFileResource*>(resource);
  if (in_table != nullptr && resource->Data() != nullptr) {
    bytes = resource->Data() - resource->Tell();
  }
  ResourceStreamBuffer buffer(resource);
  std::istream stream(&buffer);
  STTableFarStreamReader reader(&stream, bytes);
  if (reader.Error()) {
    LOG(ERROR) << "Failed to open FAR from \"" << path << "\"!";
    return false;
  }
  // Read whole before anything is replaced: a damaged entry fails the
  // loading and leaves the rules that were there.
  // Whatever is left in it goes when the loading ends, also when an
  // allocation throws on the way (a load bound's refusal).
  FstMap loaded;
  struct Owner {
    ~Owner() {
      for (auto& entry : *fsts) delete entry.second;
    }
    FstMap* fsts;
  } owner{&loaded};
  // A new reader already holds its first entry: no Reset, which would read
  // that entry a second time.
  for (; !reader.Done(); reader.Next()) {
    const fst::Fst<Arc>*& stored = loaded[reader.GetKey()];
    delete stored;
    stored = reader.ReleaseFst();
  }
  if (reader.Error()) {
    LOG(ERROR) << "Failed to read entry " << reader.ErrorEntry() << " (rule \""
               << reader.GetKey() << "\") of FAR \"" << path << "\"!";
    return false;
  }
  for (auto& entry : loaded) {
    const fst::Fst<Arc>* rule = entry.second;
    // Where the properties do not know the order, a scan of the arcs finds
    // it: a rule of one arc repeated, or of empty states, is sorted, and a
    // sorted copy of it would cost memory for values that its few bytes do
    // not hold.
    if (rule == nullptr || rule->Properties(fst::kILabelSorted, true)) {
      continue;
    }
    // A look-ahead rule (an output-side one is sorted by its output labels)
    // becomes a plain copy with its own labels: the renumbering that its
    // look-ahead side holds does not survive the copy.
    std::unique_ptr<fst::VectorFst<Arc>> sorted(new fst::VectorFst<Arc>(*rule));
    std::string error;
    if (!nlp_fst::grm_utils::RestoreLookAheadLabels(*rule, sorted.get(),
                                                    &error)) {
      LOG(ERROR) << "Failed to read rule \"" << entry.first << "\" of FAR \""
                 << path << "\": " << error << "!";
      return false;
    }
    fst::ArcSort(sorted.get(), fst::ILabelCompare<Arc>());
    entry.second = sorted.release();
    delete rule;
  }
  ClearFsts();
  fsts_.swap(loaded);
  lookahead_expanded_ = false;
  // The checks at load have read every rule through; of a file's pages only
  // those that rewrites reach from now on need be resident.
  if (bytes != nullptr) in_table->ReleaseResidentPages();
  return true;
}

int GrmManager::ExpandLookAheadFsts() {
  if (lookahead_expanded_) return 0;
  lookahead_expanded_ = true;
  int expanded = 0;
  for (auto& entry : fsts_) {
    const fst::Fst<Arc>* rule = entry.second;
    if (rule == nullptr ||
        rule->Type().find("ilabel_lookahead") == std::string::npos) {
      continue;
    }
    const fst::Fst<Arc>* expansion =
        nlp_fst::grm_utils::ExpandLookAheadFst(*rule);
    if (expansion == nullptr) continue;
    entry.second = expansion;
    delete rule;
    ++expanded;
  }
  return expanded;
}

void GrmManager::SetFst(const std::string& name, const fst::Fst<Arc>* fst) {
  const fst::Fst<Arc>*& stored = fsts_[name];
  if (stored != fst) delete stored;
  stored = fst;
}

bool GrmManager::RewriteBytes(const std::string& rule, const std::string& input,
                              std::string* output,
                              const std::string& pdt_parens_rule) const {
  fst::VectorFst<Arc> input_fst;
  if (!fst::StringCompiler<Arc>(fst::TokenType::BYTE)(input, &input_fst)) {
    return false;
  }
  return RewriteBytes(rule, input_fst, output, pdt_parens_rule);
}

bool GrmManager::RewriteBytes(const std::string& rule,
                              const fst::Fst<Arc>& input, std::string* output,
                              const std::string& pdt_parens_rule) const {
  // The budget of the piece being worked on, or one of this rewrite's own.
  TextWorkScope work;
  const std::string what = "Rewrite with rule " + rule;
  TextWorkSpender spender(what);
  // A piece whose budget is spent has its record: nothing more is done.
  if (work.Spent()) return false;
  fst::VectorFst<Arc> result;
  if (!Rewrite(rule, input, &result, pdt_parens_rule)) return false;
  fst::VectorFst<Arc> best;
  std::string error;
  if (!nlp_fst::BestPath(result, &best, &error)) {
    if (TextWorkSpent()) {
      ReportTextWorkSpent(what, TextWorkFstExcerpt(input));
    } else {
      LOG(ERROR) << what << " failed: " << error << ".";
    }
    return false;
  }
  // No path: the rule rejected the input. Nothing to report.
  if (best.Start() == fst::kNoStateId) return false;
  // The best path is a chain: the bytes it writes, against the bytes of
  // the input (a string's states but the last).
  int64_t written = 0;
  for (fst::StateIterator<fst::VectorFst<Arc>> it(best); !it.Done();
       it.Next()) {
    for (fst::ArcIterator<fst::VectorFst<Arc>> arcs(best, it.Value());
         !arcs.Done(); arcs.Next()) {
      written += arcs.Value().olabel != 0;
    }
  }
  const int64_t read =
      std::max<int64_t>(0, static_cast<int64_t>(fst::CountStates(input)) - 1);
  if (!TextGrowthWithin(read, written, &error)) {
    if (TextWorkSpent()) {
      ReportTextWorkSpent(what, TextWorkFstExcerpt(input));
    } else {
      LOG(ERROR) << what << " stopped: " << error << ".";
    }
    return false;
  }
  // What the stage's rewrites wrote for the piece, against its allowance.
  if (!TextMadeWithin(written, what)) return false;
  fst::Project(&best, fst::ProjectType::OUTPUT);
  fst::RmEpsilon(&best, /*connect=*/true, Arc::Weight::Zero(), fst::kNoStateId,
                 fst::kDelta);
  if (best.Start() == fst::kNoStateId) return false;
  return fst::StringPrinter<Arc>(fst::TokenType::BYTE)(best, output);
}

bool GrmManager::Rewrite(const std::string& rule, const std::string& input,
                         fst::MutableFst<Arc>* output,
                         const std::string& pdt_parens_rule) const {
  fst::VectorFst<Arc> input_fst;
  if (!fst::StringCompiler<Arc>(fst::TokenType::BYTE)(input, &input_fst)) {
    return false;
  }
  return Rewrite(rule, input_fst, output, pdt_parens_rule);
}

bool GrmManager::Rewrite(const std::string& rule, const fst::Fst<Arc>& input,
                         fst::MutableFst<Arc>* output,
                         const std::string& pdt_parens_rule) const {
  return AbstractGrmManager::Rewrite(rule, input, output, pdt_parens_rule, "");
}

bool GrmManager::Rewrite(const std::string& rule, const fst::Fst<Arc>& input,
                         fst::MutableFst<Arc>* output,
                         const std::string& pdt_parens_rule,
                         const std::string& mpdt_assignments_rule) const {
  return AbstractGrmManager::Rewrite(rule, input, output, pdt_parens_rule,
                                     mpdt_assignments_rule);
}

const fst::Fst<GrmManager::Arc>* GrmManager::GetFst(
    const std::string& name) const {
  const auto it = fsts_.find(name);
  return it == fsts_.end() ? nullptr : it->second;
}

fst::Fst<GrmManager::Arc>* GrmManager::GetFstSafe(
    const std::string& name) const {
  return CopyFst(name);
}

}  // namespace tts
}  // namespace zovoru
