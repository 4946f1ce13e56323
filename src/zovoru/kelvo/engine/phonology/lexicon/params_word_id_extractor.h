// Collects the word ids that the text-normalization parameters name, so that
// a trie lexicon build keeps exactly these ids as text.
//
// `text_norm.all_explicit_wordids` lists dotted paths (from the root of the
// parameter tree) to values that hold word ids: a string list contributes
// every blank-separated piece of every element; a feature set contributes
// every string inside it (whole) and every string list inside it, at any
// depth. `text_norm.exclude_wordids` lists ids never collected. "sil" is
// always collected.
#ifndef ZOVORU_KELVO_ENGINE_PHONOLOGY_LEXICON_PARAMS_WORD_ID_EXTRACTOR_H_
#define ZOVORU_KELVO_ENGINE_PHONOLOGY_LEXICON_PARAMS_WORD_ID_EXTRACTOR_H_

#include <set>
#include <string>
#include <vector>

#include "zovoru/kelvo/engine/common/core/tree_map.h"

namespace zovoru {
namespace kelvo {

class ParamsWordIdExtractor {
 public:
  explicit ParamsWordIdExtractor(const TreeMap* params) : params_(params) {}

  bool Extract(std::set<std::string>* word_ids) const;
  bool ExtractFromPaths(const std::vector<std::string>& paths,
                        const std::set<std::string>& exclude,
                        std::set<std::string>* word_ids) const;
  bool ExtractFromPath(const TreeMap& features, const std::string& path,
                       const std::set<std::string>& exclude,
                       std::set<std::string>* word_ids) const;
  static void CollectFromFeatures(const TreeMap& features,
                                  const std::set<std::string>& exclude,
                                  std::set<std::string>* word_ids);
  static void CollectFromList(const std::vector<std::string>& list,
                              const std::set<std::string>& exclude,
                              std::set<std::string>* word_ids);

 private:
  const TreeMap* params_;
};

}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_ENGINE_PHONOLOGY_LEXICON_PARAMS_WORD_ID_EXTRACTOR_H_
