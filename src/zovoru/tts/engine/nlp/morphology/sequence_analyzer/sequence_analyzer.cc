/*
 * Gives each token of a sentence one set of morphological attributes by weighing lexicon
 * candidates against model predictions. Init binds the analyzer to a loaded pack and checks that
 * the parts fit together; it keeps plain pointers into the pack, which must outlive it. Analyze
 * first collects candidates for all tokens and builds features from them, then picks the best
 * candidate per token and either refines it or replaces it with a purely predicted analysis. A
 * post-processing step ends the run. The Russian variant rewrites dashes beforehand and applies
 * its language rules in that last step.
 */
#include "zovoru/tts/engine/nlp/morphology/sequence_analyzer/sequence_analyzer.h"

#include "base/logging.h"
#include "nlp/morphology/languages/ru/russian_lexicon_utils.h"

namespace zovoru {
namespace tts {
namespace nlp {
namespace morphology {

namespace {

// Stands both for an attribute a candidate lacks and for a model label meaning no value, so the
// two can be compared directly.
const char kNone[] = "NONE";
const char kPos[] = "POS";

bool StartsWith(const std::string& s, const std::string& prefix) {
  // compare() clamps the length, so a string shorter than the prefix is simply unequal. An empty
  // prefix matches every string.
  return s.compare(0, prefix.size(), prefix) == 0;
}

bool IsAffixName(const std::string& name) {
  return StartsWith(name, "PRE_") || StartsWith(name, "SUF_");
}

// The value of a key, or "NONE".
std::string ValueOrNone(const AttributeMap& analysis, const std::string& key) {
  const auto it = analysis.find(key);
  return it == analysis.end() ? kNone : it->second;
}

std::string ValueOrEmpty(const AttributeMap& analysis, const std::string& key) {
  const auto it = analysis.find(key);
  return it == analysis.end() ? std::string() : it->second;
}

bool IsAsciiPunctuation(char c) {
  // The ranges leave out space, digits and letters. Bytes of multi-byte UTF-8 characters fall
  // outside them whether char is signed or not.
  return (c >= 0x21 && c <= 0x2F) || (c >= 0x3A && c <= 0x40) ||
         (c >= 0x5B && c <= 0x60) || (c >= 0x7B && c <= 0x7E);
}

}  // namespace

std::pair<std::string, double> BestLabelScore(
    const std::map<std::string, double>& probabilities,
    const std::set<std::string>& labels) {
  std::pair<std::string, double> best("", 0.0);
  for (const std::string& label : labels) {
    const auto it = probabilities.find(label);
    const double p = it == probabilities.end() ? 0.0 : it->second;
    // The strict comparison starting from 0.0 means that ties go to the first label in set order,
    // and that the result is {"", 0.0} when no label has a positive probability.
    if (p > best.second) best = {label, p};
  }
  return best;
}

// Takes the PRE_ values off the front of the token, the longest match first, until none fits. The
// flag tells whether every prefix was used: "nabrat" with "n" and "na" gives "brat" and false,
// because "n" is left over.
std::pair<std::string, bool> StripPrefixes(const std::string& token,
                                           const AttributeMap& analysis) {
  std::vector<std::string> prefixes;
  for (const auto& entry : analysis) {
    if (StartsWith(entry.first, "PRE_")) prefixes.push_back(entry.second);
  }
  std::string s = token;
  while (true) {
    int best = -1;
    for (size_t i = 0; i < prefixes.size(); ++i) {
      if (!StartsWith(s, prefixes[i])) continue;
      if (best < 0 || prefixes[i].size() > prefixes[best].size()) {
        best = static_cast<int>(i);
      }
    }
    if (best < 0) break;
    s.erase(0, prefixes[best].size());
    // Each prefix is used at most once. Overwriting it with the last one and shrinking the list
    // also guarantees that the loop ends, even for empty prefixes.
    prefixes[best] = prefixes.back();
    prefixes.pop_back();
  }
  return {s, prefixes.empty()};
}

bool SequenceAnalyzer::Init(FeatureAttributeCreator* creator,
                            const MorphologyPack& pack) {
  // At 1.0 a candidate's own value is kept only if it is at least as probable as the model's top
  // label.
  attribute_ratio_limit_ = 1.0;
  pos_ratio_limit_ = 1.0;
  // Takes ownership before any check, so the caller must not delete the creator on failure. The
  // members are also set step by step: after a false return the object must not be used for
  // analysis.
  creator_.reset(creator);
  features_maker_.reset(creator_->CreateFeaturesMaker());
  config_ = pack.config();
  models_.clear();
  feature_ids_ = nullptr;
  if (config_ == nullptr || pack.models() == nullptr) {
    LOG(ERROR) << "The morphology pack is not loaded";
    return false;
  }
  feature_ids_ = &pack.models()->feature_ids();
  for (const auto& model : pack.models()->models()) {
    models_[model.first] = model.second.get();
  }
  // What the analysis looks up by name must be there.
  const auto pos_model = models_.find(kPos);
  if (pos_model == models_.end()) {
    LOG(ERROR) << "The morphology pack has no POS model";
    return false;
  }
  for (int i = 0; i < pos_model->second->NumLabels(); ++i) {
    const std::string label = pos_model->second->LabelName(i);
    // A predicted part of speech later selects which attributes to fill in, so each label the
    // model can give must be declared.
    if (config_->FindPOSAttributes(label) == nullptr) {
      LOG(ERROR) << "The POS model's label " << label
                 << " is not a declared part of speech";
      return false;
    }
  }
  std::vector<std::string> names;
  config_->GetAttributeNames(&names);
  for (const std::string& name : names) {
    // Affix models are optional because the analysis walks through the models that exist. Other
    // attributes are looked up by name and need one each.
    if (name == kPos || IsAffixName(name)) continue;
    if (models_.count(name) == 0) {
      LOG(ERROR) << "The morphology pack has no model for attribute " << name;
      return false;
    }
  }
  return true;
}

const AttributeMap& SequenceAnalyzer::AttributesOf(
    const std::string& pos) const {
  // A part of speech the configuration does not declare carries no
  // attributes.
  return config_->GetPOSAttributes(pos);
}

std::string SequenceAnalyzer::Predict(
    const std::string& model, const grad_boost::FeatureVector& features,
    std::map<std::string, double>* probabilities) const {
  const auto it = models_.find(model);
  if (it == models_.end()) {
    LOG(ERROR) << "No model for " << model;
    return "";
  }
  return it->second->Predict(features, probabilities);
}

grad_boost::FeatureVector SequenceAnalyzer::ToFeatureIds(
    const FeatureSet& features) const {
  grad_boost::FeatureVector ids;
  ids.reserve(features.size());
  for (const std::string& feature : features) {
    uint32 id;
    // Features the models were not built with have no id and are dropped. The rest are present
    // with weight 1.
    if (feature_ids_->Find(feature, &id)) {
      ids.emplace_back(static_cast<int32>(id), 1.0f);
    }
  }
  return ids;
}

// Multiplies, per candidate, the probability each model gives to its value, and returns the index
// of the highest product. For "доме" after "в" both candidates are nouns, so only the case model
// counts, and it favours prepositional over dative. An empty list also gives 0, so the caller must
// check for that first.
size_t SequenceAnalyzer::ChooseLexiconAnalysis(
    const std::vector<AttributeMap>& candidates,
    const grad_boost::FeatureVector& features) const {
  if (candidates.size() <= 1) return 0;
  std::vector<double> scores(candidates.size(), 1.0);
  for (const auto& model : models_) {
    std::vector<std::string> values;
    for (const AttributeMap& c : candidates) {
      values.push_back(ValueOrNone(c, model.first));
    }
    bool all_same = true;
    for (const std::string& v : values) all_same = all_same && v == values[0];
    // A model on which all candidates agree cannot change their order, so its prediction is
    // skipped.
    if (all_same) continue;
    std::map<std::string, double> probabilities;
    model.second->Predict(features, &probabilities);
    std::vector<double> m(candidates.size(), 0.0);
    bool any = false;
    for (size_t c = 0; c < candidates.size(); ++c) {
      std::set<std::string> labels;
      creator_->GetMatchingLabels(model.first, values[c], &labels);
      for (const std::string& label : labels) {
        const auto it = probabilities.find(label);
        // One lexicon value may match several model labels; the most probable of them counts.
        if (it != probabilities.end() && it->second > m[c]) m[c] = it->second;
      }
      any = any || m[c] > 0.0;
    }
    // Without this check, a model that matches no candidate would turn every score into 0 and wipe
    // out the ranking made by the others.
    if (!any) continue;
    for (size_t c = 0; c < candidates.size(); ++c) scores[c] *= m[c];
  }
  size_t best = 0;
  for (size_t c = 1; c < scores.size(); ++c) {
    // On a tie the earlier candidate stays, so the lexicon's order matters.
    if (scores[c] > scores[best]) best = c;
  }
  return best;
}

// Decides whether the lexicon's answer is dropped in favour of a predicted one. That happens when
// a prefix model disagrees with the chosen candidate or when no candidate has the predicted part
// of speech.
bool SequenceAnalyzer::NeedsModelAnalysis(
    const std::vector<AttributeMap>& candidates,
    const grad_boost::FeatureVector& features, size_t best) const {
  const AttributeMap& chosen = candidates[best];
  // Where the creator uses analysis ids, a candidate without one is settled here: it is kept for
  // PNCT and NUM and otherwise left to the models.
  if (creator_->UsesAnalysisIds() && ValueOrEmpty(chosen, "id").empty()) {
    const std::string pos = ValueOrEmpty(chosen, kPos);
    return !(pos == "PNCT" || pos == "NUM");
  }
  for (const auto& model : models_) {
    if (!StartsWith(model.first, "PRE_")) continue;
    if (model.second->Predict(features, nullptr) !=
        ValueOrNone(chosen, model.first)) {
      return true;
    }
  }
  const std::string predicted = Predict(kPos, features, nullptr);
  // All candidates are tested, not just the chosen one: a single match is enough to stay with the
  // lexicon, and RefineAnalysis may then still change the part of speech.
  for (const AttributeMap& c : candidates) {
    std::set<std::string> labels;
    creator_->GetMatchingLabels(kPos, ValueOrNone(c, kPos), &labels);
    if (labels.count(predicted) != 0) return false;
  }
  return true;
}

// Builds an analysis from the models alone. Prefixes are settled before the base form, which is
// the token with them stripped; suffix labels are recorded but do not shorten it.
AttributeMap SequenceAnalyzer::PredictAnalysis(
    const grad_boost::FeatureVector& features, const std::string& token) const {
  AttributeMap analysis;
  analysis[kPos] = Predict(kPos, features, nullptr);
  for (const auto& model : models_) {
    if (!IsAffixName(model.first)) continue;
    const std::string label = model.second->Predict(features, nullptr);
    if (label == kNone) continue;
    analysis[model.first] = label;
    // A prefix that would use up the whole token is taken back, so "na" with the prefix "na" keeps
    // its text as base form.
    if (StripPrefixes(token, analysis).first.empty()) {
      analysis.erase(model.first);
    }
  }
  // Prefixes are kept all or none. If one does not fit the token, every PRE_ entry goes and the
  // base form is the full token.
  if (!StripPrefixes(token, analysis).second) {
    for (const auto& model : models_) {
      if (StartsWith(model.first, "PRE_")) analysis.erase(model.first);
    }
  }
  const AttributeMap attributes = AttributesOf(analysis[kPos]);
  for (const auto& attribute : attributes) {
    if (attribute.first == kPos || IsAffixName(attribute.first)) continue;
    // There is no candidate value to prefer, so this takes the most probable label other than
    // "NONE".
    analysis[attribute.first] =
        PredictAttributeValue(attribute.first, features, kNone, 1.0);
  }
  analysis[::nlp::morphology::kBaseFormKey] =
      StripPrefixes(token, analysis).first;
  return analysis;
}

// Keeps the candidate's affixes, base form and id, but lets the models confirm or overrule its
// part of speech and attributes.
AttributeMap SequenceAnalyzer::RefineAnalysis(
    const AttributeMap& candidate,
    const grad_boost::FeatureVector& features) const {
  AttributeMap analysis;
  // Must come first, as the resulting part of speech decides which attributes are filled in below.
  // Attributes of the candidate that do not belong to it are lost.
  analysis[kPos] = PredictAttributeValue(
      kPos, features, ValueOrNone(candidate, kPos), pos_ratio_limit_);
  for (const auto& entry : candidate) {
    if (IsAffixName(entry.first)) analysis.insert(entry);
  }
  const AttributeMap attributes = AttributesOf(analysis[kPos]);
  for (const auto& attribute : attributes) {
    if (attribute.first == kPos || IsAffixName(attribute.first)) continue;
    analysis[attribute.first] = PredictAttributeValue(
        attribute.first, features, ValueOrNone(candidate, attribute.first),
        attribute_ratio_limit_);
  }
  const std::string base =
      ValueOrEmpty(candidate, ::nlp::morphology::kBaseFormKey);
  analysis[::nlp::morphology::kBaseFormKey] = base;
  const std::string id = ValueOrEmpty(candidate, "id");
  if (!id.empty()) analysis["id"] = id;
  const std::string alt = ValueOrEmpty(candidate, "ALT_BASE_FORM");
  if (!alt.empty() && alt != base) analysis["ALT_BASE_FORM"] = alt;
  return analysis;
}

std::string SequenceAnalyzer::PredictAttributeValue(
    const std::string& name, const grad_boost::FeatureVector& features,
    const std::string& preferred, double ratio_limit) const {
  std::set<std::string> labels;
  if (preferred != kNone) {
    creator_->GetMatchingLabels(name, preferred, &labels);
  }
  std::map<std::string, double> probabilities;
  const std::string top = Predict(name, features, &probabilities);
  if (!labels.empty()) {
    const auto best = BestLabelScore(probabilities, labels);
    const auto top_it = probabilities.find(top);
    const double top_p = top_it == probabilities.end() ? 0.0 : top_it->second;
    // The zero test has to precede the division.
    if (!best.first.empty() && best.second != 0.0 &&
        top_p / best.second <= ratio_limit) {
      return best.first;
    }
  }
  // "NONE" is left out, so with "NONE" at 0.6 and "nominative" at 0.3 the result is "nominative".
  // The string is empty if no other label has a positive probability.
  std::set<std::string> all;
  for (const auto& entry : probabilities) {
    if (entry.first != kNone) all.insert(entry.first);
  }
  return BestLabelScore(probabilities, all).first;
}

bool SequenceAnalyzer::Analyze(const std::vector<std::string>& tokens,
                               std::vector<AttributeMap>* analyses,
                               const void* /*extra*/) const {
  analyses->clear();
  if (tokens.empty()) return true;
  const size_t n = tokens.size();
  std::vector<std::vector<AttributeMap>> candidates(n);
  for (size_t i = 0; i < n; ++i) {
    // The second token also counts as sentence-initial when the first starts with ASCII
    // punctuation, such as an opening quote or bracket.
    const bool initial = i == 0 || (i == 1 && !tokens[0].empty() &&
                                    IsAsciiPunctuation(tokens[0][0]));
    creator_->GetLexiconAnalyses(initial, tokens[i], &candidates[i]);
  }
  std::vector<FeatureSet> features;
  // Features are made from the candidates of the whole sentence, which is why all lookups are
  // finished before any token is decided.
  features_maker_->MakeFeatures(candidates, tokens, nullptr, &features);
  analyses->resize(n);
  for (size_t i = 0; i < n; ++i) {
    const grad_boost::FeatureVector ids = ToFeatureIds(features[i]);
    // Ends the whole call: earlier tokens keep their analyses, this and later ones stay empty, and
    // PostProcess does not run.
    if (candidates[i].empty()) {
      std::string sentence;
      for (size_t k = 0; k < n; ++k) {
        if (k > 0) sentence += " ";
        sentence += tokens[k];
      }
      LOG(ERROR) << "No analyses for word: " << tokens[i]
                 << " as part of sentence: " << sentence;
      return false;
    }
    const size_t best = ChooseLexiconAnalysis(candidates[i], ids);
    (*analyses)[i] = NeedsModelAnalysis(candidates[i], ids, best)
                         ? PredictAnalysis(ids, tokens[i])
                         : RefineAnalysis(candidates[i][best], ids);
  }
  PostProcess(tokens, analyses);
  return true;
}

bool RussianSequenceAnalyzerImpl::Init(const MorphologyPack& pack) {
  ::nlp::morphology::InitRussianLexiconTables();
  return SequenceAnalyzer::Init(
      new RussianFeatureAttributeCreator(pack.lexicon()), pack);
}

bool RussianSequenceAnalyzerImpl::Analyze(
    const std::vector<std::string>& tokens, std::vector<AttributeMap>* analyses,
    const void* extra) const {
  // Works on a copy, so the caller's tokens stay as they are while lookup, features and
  // post-processing all see "--".
  std::vector<std::string> rewritten = tokens;
  for (std::string& token : rewritten) {
    if (token == "-") token = "--";
  }
  return SequenceAnalyzer::Analyze(rewritten, analyses, extra);
}

// Adds the per-word attributes for every token first, then runs the rules that look at the whole
// sentence. In "в 5 домах" the number gets its prepositional case here from the word after it.
void RussianSequenceAnalyzerImpl::PostProcess(
    const std::vector<std::string>& tokens,
    std::vector<AttributeMap>* analyses) const {
  for (size_t i = 0; i < tokens.size() && i < analyses->size(); ++i) {
    ::nlp::morphology::AddTenseAttribute(tokens[i], &(*analyses)[i]);
    ::nlp::morphology::AddSuppletiveAttribute(tokens[i], &(*analyses)[i]);
  }
  ::nlp::morphology::ApplyObliqueCaseToNumbers(tokens, analyses);
  ::nlp::morphology::ApplyNominativeAfterAddressWords(tokens, analyses);
  ::nlp::morphology::ApplyAnimateAccusative(tokens, analyses);
}

// Takes ownership of an implementation that is already initialized. It returns true even for null,
// which Analyze then reports.
bool RussianSequenceAnalyzer::Init(RussianSequenceAnalyzerImpl* impl) {
  impl_.reset(impl);
  return true;
}

bool RussianSequenceAnalyzer::Analyze(const std::vector<std::string>& tokens,
                                      std::vector<AttributeMap>* analyses,
                                      const void* extra) const {
  if (impl_ == nullptr) {
    LOG(ERROR) << "The analyzer is not initialized";
    return false;
  }
  return impl_->Analyze(tokens, analyses, extra);
}

}  // namespace morphology
}  // namespace nlp
}  // namespace tts
}  // namespace zovoru
