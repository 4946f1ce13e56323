// The part of the trie lexicon's build that decides which word ids stay
// textual (fixed word ids: those the parameters name and those of homograph
// spellings) and turns the spellings of a combined lexicon into the maps
// from which the spelling tries are built. A spelling key is the spelling
// followed by the decimal position of a word id in the spelling's list.
#ifndef ZOVORU_KELVO_ENGINE_PHONOLOGY_LEXICON_LEXICON_COMPRESSION_HELPER_H_
#define ZOVORU_KELVO_ENGINE_PHONOLOGY_LEXICON_LEXICON_COMPRESSION_HELPER_H_

#include <map>
#include <set>
#include <string>

#include "base/integral_types.h"
#include "zovoru/kelvo/engine/common/core/tree_map.h"
#include "zovoru/kelvo/engine/phonology/lexicon/combined_lexicon.h"

namespace zovoru {
namespace kelvo {

class LexiconCompressionHelper {
 public:
  // Both are borrowed for the helper's lifetime.
  LexiconCompressionHelper(const TreeMap* params,
                           const CombinedLexicon* lexicon)
      : params_(params), lexicon_(lexicon) {}

  bool ExtractFixedWordIds(std::set<std::string>* fixed) const;
  // Fills the spelling map, the fixed spelling map and the pruned set. With
  // no pruned spellings the pruned set stays empty.
  bool CompileSpellings(const std::set<std::string>& fixed,
                        const std::set<std::string>& pruned,
                        const std::map<std::string, uint32>& word_ids,
                        const std::map<std::string, uint32>& fixed_index);

  const std::map<std::string, uint32>& spellings() const { return spellings_; }
  const std::map<std::string, uint32>& fixed_spellings() const {
    return fixed_spellings_;
  }
  const std::set<std::string>& pruned() const { return pruned_; }

 private:
  const TreeMap* params_;
  const CombinedLexicon* lexicon_;
  std::map<std::string, uint32> spellings_;
  std::map<std::string, uint32> fixed_spellings_;
  std::set<std::string> pruned_;
};

}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_ENGINE_PHONOLOGY_LEXICON_LEXICON_COMPRESSION_HELPER_H_
