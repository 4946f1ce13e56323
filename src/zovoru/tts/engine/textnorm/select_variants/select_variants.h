// Variant selection: after pronunciation, words whose lexicon entry has two
// or more pronunciations get the variant that a linear classification model
// scores highest in context (neighbouring pause words, phonemes, spellings,
// the word's lexical syntax and id, the next syllable's tone). The chosen
// pronunciation replaces the word's syllables and phonemes.
//
//   SelectVariants select;
//   select.Init(&lexicon, model);
//   select.Apply(&utterance, /*diagnostics=*/false);  // always true
//
// Words are visited from the end of the utterance, so features that look at
// the next word see its final pronunciation. After Init the object is only
// read.
#ifndef ZOVORU_TTS_ENGINE_TEXTNORM_SELECT_VARIANTS_SELECT_VARIANTS_H_
#define ZOVORU_TTS_ENGINE_TEXTNORM_SELECT_VARIANTS_SELECT_VARIANTS_H_

#include <map>
#include <set>
#include <string>
#include <vector>

#include "zovoru/tts/engine/phonology/base/lexical_word.h"
#include "zovoru/tts/engine/phonology/lexicon/lexicon.h"
#include "zovoru/tts/engine/textnorm/base/textnorm_algorithm.h"
#include "zovoru/tts/engine/textnorm/select_variants/variant_model.pb.h"
#include "zovoru/tts/engine/utterance/linguistic_structure_helper.h"

namespace zovoru {
namespace tts {

class SelectVariants : public TextnormAlgorithm {
 public:
  SelectVariants() : TextnormAlgorithm("select_variants") {}
  ~SelectVariants() override = default;

  // Indexes the model's weights by feature name and collects the word ids
  // it names ("wordid:<id>" and "<id>:<template>:<value>"). Always true.
  bool Init(const Lexicon* lexicon, const ClassificationModel& model);

  // Always true: words that cannot be decided are left as they are.
  bool Apply(Utterance* utterance, bool diagnostics) const;

  // The three-word rule: a function word in the middle takes its first
  // pronunciation. True when the word is settled (the general pass skips).
  bool SelectSingleWordVariant(int index, LinguisticStructureHelper* view,
                               TextnormDiagnostics* diagnostics) const;
  void SelectVariant(int index, LinguisticStructureHelper* view,
                     TextnormDiagnostics* diagnostics) const;
  std::vector<float> ComputeScores(const LinguisticStructureHelper& view,
                                   int index, const LexicalWord& word) const;
  std::vector<std::string> ExtractFeatures(
      const LinguisticStructureHelper& view, int index) const;
  bool AddFeatureWeights(const std::string& name,
                         std::vector<float>* scores) const;
  void SetPronunciation(int index, const LexicalPronunciation& pronunciation,
                        LinguisticStructureHelper* view,
                        TextnormDiagnostics* diagnostics) const;

  const std::set<std::string>& modelled_word_ids() const {
    return modelled_word_ids_;
  }

 private:
  // Whether the word's syllables and phonemes, and those of the syllables
  // around it, are linked within their streams; an ERROR record otherwise.
  bool HasUsableLinks(const LinguisticStructure& structure, int index) const;

  std::map<std::string, std::vector<float>> feature_weights_;
  std::set<std::string> modelled_word_ids_;
  const Lexicon* lexicon_ = nullptr;
};

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_TEXTNORM_SELECT_VARIANTS_SELECT_VARIANTS_H_
