// Feature strings of the words of a sentence for the morphology models:
// each word's own analysis and surface features, those of its neighbours
// marked with their relative position (":-1", ":0", ":1"), and its distance
// from the sentence edges ("Offset:a,b"). The texts are the models'
// vocabulary.
#ifndef NLP_MORPHOLOGY_SEQUENCE_ANALYZER_FEATURES_MAKER_H_
#define NLP_MORPHOLOGY_SEQUENCE_ANALYZER_FEATURES_MAKER_H_

#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "base/integral_types.h"
#include "nlp/morphology/morphology.h"

namespace nlp {
namespace morphology {

typedef std::set<std::string> FeatureSet;
typedef std::vector<AttributeMap> WordCandidates;

class FeaturesMaker {
 public:
  FeaturesMaker() : FeaturesMaker(1, 1, 5) {}
  FeaturesMaker(int32 left_context, int32 right_context, int32 max_offset)
      : left_context_(left_context),
        right_context_(right_context),
        max_offset_(max_offset) {}
  FeaturesMaker(const FeaturesMaker&) = delete;
  FeaturesMaker& operator=(const FeaturesMaker&) = delete;
  virtual ~FeaturesMaker() = default;

  virtual void ComputeFeatures(const std::vector<WordCandidates>& candidates,
                               const std::vector<std::string>& surface_forms,
                               const void* context,
                               std::vector<FeatureSet>* output) const;
  virtual void ComputeFeatures(const void* extra,
                               const std::vector<WordCandidates>& candidates,
                               const std::vector<std::string>& surface_forms,
                               const void* context,
                               std::vector<FeatureSet>* output) const;
  virtual double GetValue() const { return 0.0; }
  // Sentence hook, run after the neighbour combination.
  virtual void AddSentenceFeatures(
      const std::vector<WordCandidates>& /*candidates*/,
      const std::vector<std::string>& /*surface_forms*/,
      const void* /*context*/, std::vector<FeatureSet>* /*features*/) const {}
  virtual void AddWordFeatures(const WordCandidates& candidates,
                               const std::string& surface_form,
                               FeatureSet* features) const;
  virtual void AddAnalysisFeatures(const WordCandidates& candidates,
                                   FeatureSet* features) const;
  virtual void AddSurfaceFeatures(const std::string& surface_form,
                                  FeatureSet* features) const;

  // The entry point: one feature set per word. The candidates and surface
  // forms must be of one length (checked).
  void MakeFeatures(const std::vector<WordCandidates>& candidates,
                    const std::vector<std::string>& surface_forms,
                    const void* context, std::vector<FeatureSet>* output) const;

  void SetPrefixes(const std::vector<std::string>& prefixes);
  void SetSuffixes(const std::vector<std::string>& suffixes);
  void AddIgnoredAttribute(const std::string& name);
  bool IsIgnoredAttribute(const std::string& name) const;

 private:
  std::unordered_set<std::string> prefixes_;
  uint32 longest_prefix_ = 0;
  std::unordered_set<std::string> suffixes_;
  uint32 longest_suffix_ = 0;
  int32 left_context_;
  int32 right_context_;
  int32 max_offset_;
  std::unordered_set<std::string> ignored_attributes_;
};

}  // namespace morphology
}  // namespace nlp

#endif  // NLP_MORPHOLOGY_SEQUENCE_ANALYZER_FEATURES_MAKER_H_
