/*
 * Collects the word ids that must stay textual and turns a combined lexicon's spellings into
 * numbered keys with encoded word ids. The set from ExtractFixedWordIds is meant as input to
 * CompileSpellings, whose two code maps come from the caller. Results gather in members that are
 * not cleared between calls, so a helper serves one build.
 */
#include "zovoru/kelvo/engine/phonology/lexicon/lexicon_compression_helper.h"

#include "zovoru/kelvo/engine/common/core/logger.h"
#include "zovoru/kelvo/engine/phonology/lexicon/params_word_id_extractor.h"

namespace zovoru {
namespace kelvo {

bool LexiconCompressionHelper::ExtractFixedWordIds(
    std::set<std::string>* fixed) const {
  if (!ParamsWordIdExtractor(params_).Extract(fixed)) {
    KELVO_LOG(LogError, "Failed to extract word IDs from the params");
    return false;
  }
  KELVO_LOG(LogInfo, "Extracting homographs ...");
  int count = 0;
  for (const auto& homograph : lexicon_->FindHomographs()) {
    fixed->insert(homograph.second.begin(), homograph.second.end());
    // Counts a word once per shared spelling, so this can exceed the number of ids added to the
    // set.
    count += static_cast<int>(homograph.second.size());
  }
  KELVO_LOG(LogInfo, "Extracted %d homographs from combined lexicon.", count);
  KELVO_LOG(LogInfo, "Will hardcode total of %d word IDs.",
            static_cast<int>(fixed->size()));
  return true;
}

bool LexiconCompressionHelper::CompileSpellings(
    const std::set<std::string>& fixed, const std::set<std::string>& pruned,
    const std::map<std::string, uint32>& word_ids,
    const std::map<std::string, uint32>& fixed_index) {
  KELVO_LOG(LogDebug, "[trie] Compiling spellings ...");
  const std::vector<std::string> spellings = lexicon_->GetAllSpellings();
  int unique = 0;
  int total = 0;
  for (const std::string& spelling : spellings) {
    const std::vector<std::string> ids =
        lexicon_->GetWordIdsFromSpelling(spelling);
    for (size_t j = 0; j < ids.size(); ++j) {
      const std::string& w = ids[j];
      // For "bee" with the ids a and b, the keys are "bee0" for a and "bee1" for b. The numbering
      // follows the sorted id list.
      const std::string key = spelling + std::to_string(j);
      const auto it = word_ids.find(w);
      if (it == word_ids.end()) {
        // Keys added before this failure stay in the maps, so the results are unusable after
        // false.
        KELVO_LOG(LogError,
                  "Failed to locate encoding offset for word ID \"%s\"",
                  w.c_str());
        return false;
      }
      // A repeated key keeps its first value and is left out of the unique count.
      if (spellings_.emplace(key, it->second).second) ++unique;
      if (fixed.count(w) != 0 && fixed_spellings_.count(key) == 0) {
        const auto f = fixed_index.find(w);
        // A fixed word without an index is skipped without a message; its key is still in the main
        // map.
        if (f != fixed_index.end()) fixed_spellings_[key] = f->second;
      }
      ++total;
    }
  }
  KELVO_LOG(LogInfo,
            "Done (%d spellings and %d unique out of total %d word IDs)",
            static_cast<int>(spellings.size()), unique, total);
  if (!pruned.empty()) {
    pruned_.insert(pruned.begin(), pruned.end());
    KELVO_LOG(LogInfo, "Added %d pruned spellings",
              static_cast<int>(pruned.size()));
  }
  return true;
}

}  // namespace kelvo
}  // namespace zovoru
