// Sequence analyzers: one analysis per word of a sentence, decided word by
// word, left to right. The language's creator supplies each word's candidate
// analyses from the pack's lexicon; the features maker describes every word
// by feature strings over the whole sentence; the pack's models (one per
// attribute, named after it, plus "POS" and the "PRE_"/"SUF_" affix models)
// choose among the candidates or predict an analysis of their own.
#ifndef ZOVORU_TTS_ENGINE_NLP_MORPHOLOGY_SEQUENCE_ANALYZER_SEQUENCE_ANALYZER_H_
#define ZOVORU_TTS_ENGINE_NLP_MORPHOLOGY_SEQUENCE_ANALYZER_SEQUENCE_ANALYZER_H_

#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "nlp/morphology/feature_attribute_creator.h"
#include "nlp/morphology/languages/pl/polish_feature_attribute_creator.h"
#include "nlp/morphology/languages/ru/russian_feature_attribute_creator.h"
#include "zovoru/tts/engine/learning/grad_boost/model.h"
#include "zovoru/tts/engine/nlp/morphology/morphology_pack.h"

namespace zovoru {
namespace tts {
namespace nlp {
namespace morphology {

using ::nlp::morphology::AttributeMap;
using ::nlp::morphology::FeatureAttributeCreator;
using ::nlp::morphology::FeatureSet;

// The creators of the engine: the language's creator over a pack's lexicon.
class PolishFeatureAttributeCreator
    : public ::nlp::morphology::PolishFeatureAttributeCreator {
 public:
  explicit PolishFeatureAttributeCreator(const ::nlp::morphology::Lexicon* l) {
    set_lexicon(l);
  }
};
class RussianFeatureAttributeCreator
    : public ::nlp::morphology::RussianFeatureAttributeCreator {
 public:
  explicit RussianFeatureAttributeCreator(const ::nlp::morphology::Lexicon* l) {
    set_lexicon(l);
  }
};

class BaseSequenceAnalyzer {
 public:
  virtual ~BaseSequenceAnalyzer() = default;
  // Replaces *analyses by one analysis per token; false when a word has no
  // candidate. `extra` is not read.
  virtual bool Analyze(const std::vector<std::string>& tokens,
                       std::vector<AttributeMap>* analyses,
                       const void* extra) const = 0;
  bool Analyze(const std::vector<std::string>& tokens,
               std::vector<AttributeMap>* analyses) const {
    return Analyze(tokens, analyses, nullptr);
  }
};

class SequenceAnalyzer : public BaseSequenceAnalyzer {
 public:
  SequenceAnalyzer() = default;
  SequenceAnalyzer(const SequenceAnalyzer&) = delete;
  SequenceAnalyzer& operator=(const SequenceAnalyzer&) = delete;

  // Takes the creator and the pack's configuration, features and models.
  // False (ERROR record) for a pack the analysis cannot run on: one without
  // a "POS" model, with an attribute of some part of speech that has no
  // model, or with a "POS" label that the configuration does not declare.
  bool Init(FeatureAttributeCreator* creator, const MorphologyPack& pack);

  using BaseSequenceAnalyzer::Analyze;
  bool Analyze(const std::vector<std::string>& tokens,
               std::vector<AttributeMap>* analyses,
               const void* extra) const override;
  virtual void PostProcess(const std::vector<std::string>& /*tokens*/,
                           std::vector<AttributeMap>* /*analyses*/) const {}

  // The steps of the analysis, open to tests.
  grad_boost::FeatureVector ToFeatureIds(const FeatureSet& features) const;
  size_t ChooseLexiconAnalysis(const std::vector<AttributeMap>& candidates,
                               const grad_boost::FeatureVector& features) const;
  bool NeedsModelAnalysis(const std::vector<AttributeMap>& candidates,
                          const grad_boost::FeatureVector& features,
                          size_t best) const;
  AttributeMap PredictAnalysis(const grad_boost::FeatureVector& features,
                               const std::string& token) const;
  AttributeMap RefineAnalysis(const AttributeMap& candidate,
                              const grad_boost::FeatureVector& features) const;
  std::string PredictAttributeValue(const std::string& name,
                                    const grad_boost::FeatureVector& features,
                                    const std::string& preferred,
                                    double ratio_limit) const;

 private:
  // The top label of a model ("" when the pack has no such model), with
  // every label's probability when `probabilities` is given.
  std::string Predict(const std::string& model,
                      const grad_boost::FeatureVector& features,
                      std::map<std::string, double>* probabilities) const;
  const AttributeMap& AttributesOf(const std::string& pos) const;

  std::unique_ptr<FeatureAttributeCreator> creator_;
  std::unique_ptr<::nlp::morphology::FeaturesMaker> features_maker_;
  std::map<std::string, const grad_boost::Model*> models_;
  const Config* config_ = nullptr;
  const kelvo::MarisaDictionary* feature_ids_ = nullptr;
  double attribute_ratio_limit_ = 1.0;
  double pos_ratio_limit_ = 1.0;
};

// Among `labels` (ascending), the first with the highest positive
// probability and that probability; ("", 0) when none is positive.
std::pair<std::string, double> BestLabelScore(
    const std::map<std::string, double>& probabilities,
    const std::set<std::string>& labels);

// The token without the values of its "PRE_" attributes that it begins
// with, longest first; .second is true when every value was used.
std::pair<std::string, bool> StripPrefixes(const std::string& token,
                                           const AttributeMap& analysis);

// Russian: a token "-" is analysed as "--", and the Russian grammar rules
// run over the chosen analyses.
class RussianSequenceAnalyzerImpl : public SequenceAnalyzer {
 public:
  bool Init(const MorphologyPack& pack);
  using SequenceAnalyzer::Analyze;
  bool Analyze(const std::vector<std::string>& tokens,
               std::vector<AttributeMap>* analyses,
               const void* extra) const override;
  void PostProcess(const std::vector<std::string>& tokens,
                   std::vector<AttributeMap>* analyses) const override;
};

class RussianSequenceAnalyzer : public BaseSequenceAnalyzer {
 public:
  bool Init(RussianSequenceAnalyzerImpl* impl);
  using BaseSequenceAnalyzer::Analyze;
  bool Analyze(const std::vector<std::string>& tokens,
               std::vector<AttributeMap>* analyses,
               const void* extra) const override;

 private:
  std::unique_ptr<RussianSequenceAnalyzerImpl> impl_;
};

}  // namespace morphology
}  // namespace nlp
}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_NLP_MORPHOLOGY_SEQUENCE_ANALYZER_SEQUENCE_ANALYZER_H_
