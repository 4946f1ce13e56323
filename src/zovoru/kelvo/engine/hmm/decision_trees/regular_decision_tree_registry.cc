/*
 * Moves the tree section between a voice file and memory, one tree set per model stream in the
 * order of the caller's list. Loading checks the opening tag, lets LoadRegularDecisionTreeSet read
 * the text behind it, stores the set, and after the last stream builds one query table from the
 * question names of the whole registry. Saving walks its list the same way. Sets added from code
 * need a BuildQueryData call of their own.
 */
#include "zovoru/kelvo/engine/hmm/decision_trees/regular_decision_tree_registry.h"

#include <memory>
#include <string>
#include <unordered_set>

#include "base/logging.h"
#include "zovoru/kelvo/engine/common/core/file_utils.h"
#include "zovoru/kelvo/engine/common/core/logger.h"
#include "zovoru/kelvo/engine/hmm/core/io_section_tags.h"
#include "zovoru/kelvo/engine/hmm/decision_trees/regular_decision_tree_io.h"

namespace zovoru {
namespace kelvo {
namespace hmm {
namespace {

// Succeeds only when the file took the text and its line end in full, so a short write ends the
// save.
bool WriteLine(tts::FileResource* file, const std::string& text) {
  const std::string line = text + "\n";
  return file->Write(line.data(), 1, static_cast<int64>(line.size())) ==
         static_cast<int64>(line.size());
}

}  // namespace

bool RegularDecisionTreeRegistry::Load(
    tts::FileResource* file, const std::vector<ModelType>& model_types) {
  if (ReadToken(file) != OpeningTag(kSectionTrees)) {
    KELVO_LOG_ERROR("Opening tag \"%s\" not found", kSectionTrees);
    return false;
  }
  for (ModelType type : model_types) {
    const std::string name = ModelTypeName(type);
    if (ReadToken(file) != OpeningTag(name)) {
      KELVO_LOG_ERROR("Opening tag \"%s\" not found", name.c_str());
      return false;
    }
    std::unique_ptr<RegularDecisionTreeSet> set(new RegularDecisionTreeSet);
    // The set reader uses up the closing tag as its stop token, so the next token read here is
    // already the next opening tag or the section's end.
    if (!LoadRegularDecisionTreeSet(file, ClosingTag(name), set.get())) {
      KELVO_LOG_ERROR("Failed to load regular tree \"%s\"", name.c_str());
      return false;
    }
    Insert(type, set.release());
  }
  if (ReadToken(file) != ClosingTag(kSectionTrees)) {
    KELVO_LOG_ERROR("Closing tag \"%s\" not found", kSectionTrees);
    return false;
  }
  return BuildQueryData(file->path());
}

bool RegularDecisionTreeRegistry::BuildQueryData(const std::string& path) {
  // Streams can share question names; the hash set passes each name to the table once.
  std::unordered_set<std::string> collected_questions;
  for (const auto& entry : sets_) {
    for (const QuestionBase* question :
         *entry.second->questions().questions()) {
      collected_questions.insert(question->Name());
    }
  }
  if (!query_data_.Initialize(collected_questions)) {
    KELVO_LOG_ERROR(
        "The HMM voice file \"%.200s\" is refused: the query table of its "
        "trees' questions would hold %s",
        path.c_str(), query_data_.error().c_str());
    return false;
  }
  return true;
}

bool RegularDecisionTreeRegistry::Save(
    tts::FileResource* file, const std::vector<ModelType>& model_types) const {
  if (!WriteLine(file, OpeningTag(kSectionTrees))) return false;
  for (ModelType type : model_types) {
    const std::string name = ModelTypeName(type);
    const RegularDecisionTreeSet* set = GetTreeSet(type);
    // A missing set shows up only at its turn, when the section's opening tag and the earlier
    // streams are already written.
    if (set == nullptr) {
      KELVO_LOG_ERROR("No decision trees for \"%s\"", name.c_str());
      return false;
    }
    if (!WriteLine(file, OpeningTag(name)) ||
        !SaveRegularDecisionTreeSet(file, *set) ||
        !WriteLine(file, ClosingTag(name))) {
      return false;
    }
  }
  return WriteLine(file, ClosingTag(kSectionTrees));
}

bool RegularDecisionTreeRegistry::Compile(
    const RegularDecisionTreeRegistry& /*source*/) {
  return false;
}

bool RegularDecisionTreeRegistry::CompileFrom(const void* /*source*/) {
  return false;
}

bool RegularDecisionTreeRegistry::AddTreeSet(ModelType type,
                                             RegularDecisionTreeSet* set) {
  // The set is owned from the call on, so a refused one is deleted here and the caller must not
  // touch it after false.
  if (sets_.count(type) != 0) {
    delete set;
    return false;
  }
  sets_[type] = set;
  return true;
}

}  // namespace hmm
}  // namespace kelvo
}  // namespace zovoru
