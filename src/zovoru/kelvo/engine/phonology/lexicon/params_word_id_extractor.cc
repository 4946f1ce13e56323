/*
 * Builds a set of word ids by following dotted paths through the parameter tree. Extract validates
 * the configuration and gathers the exclusions, ExtractFromPaths runs the paths in order, and
 * ExtractFromPath walks one path down to its value. The two Collect methods then flatten that
 * value, and the strings they find pass through Add, which trims and filters. Results go straight
 * into the caller's set, so ids gathered before a failing path stay there when false is returned.
 */
#include "zovoru/kelvo/engine/phonology/lexicon/params_word_id_extractor.h"

#include "zovoru/kelvo/engine/common/core/logger.h"
#include "zovoru/kelvo/engine/common/core/string_utils.h"

namespace zovoru {
namespace kelvo {

namespace {

const char kAllExplicit[] = "all_explicit_wordids";

// Takes the id by value because trimming changes it. Trimming comes before the exclusion test, so
// " foo " is dropped when the exclusions hold "foo"; the exclusion entries themselves are compared
// exactly as configured.
void Add(std::string word_id, const std::set<std::string>& exclude,
         std::set<std::string>* word_ids) {
  StripWhitespace(&word_id);
  if (word_id.empty()) return;
  if (exclude.empty() || exclude.count(word_id) == 0) word_ids->insert(word_id);
}

// Folds "no value", "not a feature set" and "null feature set" into one nullptr result, so callers
// need a single check before descending.
const TreeMap* FeatureSetOf(const Val* value) {
  return value != nullptr && value->type == Val::FEATS ? value->AsFeats()
                                                       : nullptr;
}

}  // namespace

bool ParamsWordIdExtractor::Extract(std::set<std::string>* word_ids) const {
  const TreeMap* text_norm = params_->Contains("text_norm")
                                 ? FeatureSetOf(params_->Get("text_norm"))
                                 : nullptr;
  if (text_norm == nullptr) {
    KELVO_LOG(LogError, "Text normalization configuration not loaded!");
    return false;
  }
  if (!text_norm->Contains(kAllExplicit) ||
      text_norm->Get(kAllExplicit)->type != Val::STRING_LIST) {
    KELVO_LOG(LogError, "Explicit word ID list \"text_norm.%s\" not defined!",
              kAllExplicit);
    return false;
  }
  // Exclusions are optional: when the entry is absent or not a string list, the set stays empty
  // and nothing is filtered.
  std::set<std::string> exclude;
  if (text_norm->Contains("exclude_wordids") &&
      text_norm->Get("exclude_wordids")->type == Val::STRING_LIST) {
    const std::vector<std::string>& list =
        text_norm->Get("exclude_wordids")->AsStringList();
    exclude.insert(list.begin(), list.end());
  }
  return ExtractFromPaths(text_norm->Get(kAllExplicit)->AsStringList(), exclude,
                          word_ids);
}

bool ParamsWordIdExtractor::ExtractFromPaths(
    const std::vector<std::string>& paths, const std::set<std::string>& exclude,
    std::set<std::string>* word_ids) const {
  for (const std::string& path : paths) {
    KELVO_LOG(LogInfo, "Extracting word IDs from \"%s\" ...", path.c_str());
    if (!ExtractFromPath(*params_, path, exclude, word_ids)) {
      KELVO_LOG(LogError, "Failed to extract word IDs from \"%s\"!",
                path.c_str());
      return false;
    }
  }
  // Inserted directly rather than through Add, so an exclusion entry cannot remove it. It is
  // reached only after every path has succeeded; an empty path list therefore yields just this id.
  word_ids->insert("sil");
  KELVO_LOG(LogInfo, "Extracted %d word IDs",
            static_cast<int>(word_ids->size()));
  return true;
}

bool ParamsWordIdExtractor::ExtractFromPath(
    const TreeMap& features, const std::string& path,
    const std::set<std::string>& exclude,
    std::set<std::string>* word_ids) const {
  // Each round consumes one prefix and moves one level down. For "a.b.c" the loop enters "a", then
  // "b", and leaves "c" in rest for the final lookup. Every prefix must name a feature set, while
  // the last name may hold a value of another type.
  const TreeMap* tree = &features;
  std::string rest = path;
  for (;;) {
    const size_t dot = rest.find('.');
    if (dot == std::string::npos) break;
    const std::string prefix = rest.substr(0, dot);
    if (!tree->Contains(prefix)) {
      KELVO_LOG(LogError, "Prefix \"%s\" not found in the params",
                prefix.c_str());
      return false;
    }
    const TreeMap* nested = FeatureSetOf(tree->Get(prefix));
    if (nested == nullptr) {
      KELVO_LOG(LogError, "Can't access atomic value \"%s\" as a feature",
                prefix.c_str());
      return false;
    }
    tree = nested;
    rest = rest.substr(dot + 1);
  }
  if (!tree->Contains(rest)) {
    KELVO_LOG(LogError, "Feature \"%s\" is not in the params", rest.c_str());
    return false;
  }
  const Val* value = tree->Get(rest);
  // A value that is neither a feature set nor a string list adds nothing and still counts as
  // success, so a path to a plain string is accepted without effect.
  if (value->type == Val::FEATS && value->AsFeats() != nullptr) {
    CollectFromFeatures(*value->AsFeats(), exclude, word_ids);
  } else if (value->type == Val::STRING_LIST) {
    CollectFromList(value->AsStringList(), exclude, word_ids);
  }
  return true;
}

void ParamsWordIdExtractor::CollectFromFeatures(
    const TreeMap& features, const std::set<std::string>& exclude,
    std::set<std::string>* word_ids) {
  if (features.size() == 0) return;
  for (const auto& entry : features.map()) {
    const Val* value = entry.second;
    // A string is added whole, inner blanks included, whereas list elements are split at blanks.
    // "a b" gives one id here but two through CollectFromList.
    if (value->type == Val::STRING) {
      Add(value->AsString(), exclude, word_ids);
    } else if (value->type == Val::FEATS && value->AsFeats() != nullptr) {
      CollectFromFeatures(*value->AsFeats(), exclude, word_ids);
    } else if (value->type == Val::STRING_LIST) {
      CollectFromList(value->AsStringList(), exclude, word_ids);
    }
  }
}

void ParamsWordIdExtractor::CollectFromList(
    const std::vector<std::string>& list, const std::set<std::string>& exclude,
    std::set<std::string>* word_ids) {
  for (const std::string& element : list) {
    if (element.empty()) continue;
    for (const std::string& piece : Split(element, ' ')) {
      Add(piece, exclude, word_ids);
    }
  }
}

}  // namespace kelvo
}  // namespace zovoru
