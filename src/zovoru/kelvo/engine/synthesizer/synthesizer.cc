#include "zovoru/kelvo/engine/synthesizer/synthesizer.h"

#include "zovoru/kelvo/engine/common/core/logger.h"
#include "zovoru/kelvo/engine/common/core/val.h"
#include "zovoru/kelvo/engine/hmm/labels/hmm_labels.h"
#include "zovoru/kelvo/engine/ling_arch/linguistic_utterance_utils.h"

namespace zovoru {
namespace kelvo {
namespace {

// The string value of `name`, or "" when absent or not a string.
std::string StringSetting(const TreeMap* params, const std::string& name) {
  if (params == nullptr || !params->Contains(name)) return "";
  const Val* value = params->Get(name);
  return value->type == Val::STRING ? value->AsString() : "";
}

}  // namespace

Synthesizer::~Synthesizer() { delete linguistic_attributes_; }

bool Synthesizer::HasNonSilenceWords(const UtteranceData* request) const {
  if (request == nullptr || request->linguistic_utterance == nullptr) {
    return false;
  }
  for (const LinguisticItem* word =
           request->linguistic_utterance->Word()->head();
       word != nullptr; word = word->next()) {
    if (word->Contains("name") && word->Get("name")->type == Val::STRING &&
        word->Get("name")->AsString() != "sil") {
      return true;
    }
  }
  return false;
}

bool Synthesizer::FetchPronunciations(const LinguisticBuilder& builder,
                                      UtteranceData* request) const {
  if (params_ == nullptr || !params_->Contains("unit_type")) {
    KELVO_LOG_ERROR("Parameters without \"unit_type\"");
    return false;
  }
  if (request == nullptr || request->linguistic_utterance == nullptr) {
    KELVO_LOG_ERROR("Request without a linguistic utterance");
    return false;
  }
  const bool diphone = StringSetting(params_, "unit_type") == "diphone";
  LinguisticUtterance* utterance = request->linguistic_utterance;
  for (LinguisticItem* word = utterance->Word()->head(); word != nullptr;
       word = word->next()) {
    if (!builder.AddPronunciations(utterance, word)) {
      if (!word->Contains("name") || word->Get("name")->type != Val::STRING) {
        KELVO_LOG_ERROR(
            "Failed to fetch pronunciation for a word without "
            "a name from lexicon");
      } else {
        KELVO_LOG_ERROR("Failed to fetch pronunciation for \"%s\" from lexicon",
                        word->Get("name")->AsString().c_str());
      }
      return false;
    }
    const LinguisticItem* syllable = word->first_daughter();
    LinguisticItem* phoneme =
        syllable == nullptr ? nullptr : syllable->first_daughter();
    for (; phoneme != nullptr; phoneme = phoneme->next()) {
      if (diphone && phoneme->prev() == nullptr) continue;
      LinguisticItem* spec = utterance->Specification()->AppendItem();
      phoneme->ClearDaughters();
      phoneme->first_daughter(spec);
      phoneme->last_daughter(spec);
    }
  }
  return true;
}

bool Synthesizer::PrepareSpecification(UtteranceData* request) {
  if (request == nullptr) {
    KELVO_LOG_ERROR("No request");
    return false;
  }
  const LinguisticBuilder builder(params_, lexicon_, &request->request_lexicon,
                                  linguistic_attributes_);
  if (!FetchPronunciations(builder, request)) return false;
  return AddSpecification(builder, request);
}

bool Synthesizer::AddSpecification(const LinguisticBuilder& builder,
                                   UtteranceData* request) const {
  if (request == nullptr || request->linguistic_utterance == nullptr) {
    KELVO_LOG_ERROR("Request without a linguistic utterance");
    return false;
  }
  LinguisticUtterance* utterance = request->linguistic_utterance;
  if (!builder.MakeSpecification(utterance, false, false)) {
    KELVO_LOG_ERROR("Failed to make specification");
    return false;
  }
  PropagateWordFeaturesToSpecifications(
      "unit_exclude,model_exclude,unit_include", utterance);
  const std::string target_cost = StringSetting(params_, "target_cost_method");
  const std::string synthesis = StringSetting(params_, "synthesis_method");
  const std::string prosody = StringSetting(params_, "prosody_method");
  const bool needs_hmm_features = synthesis == "hmm" || synthesis == "vinsak" ||
                                  synthesis == "embedded_hmm" ||
                                  target_cost == "tamblor" || prosody == "hmm";
  if (needs_hmm_features) {
    if (params_ == nullptr || !hmm::AddHmmLabels(*params_, utterance)) {
      KELVO_LOG_ERROR("Failed to add HMM features to utterance");
      return false;
    }
  }
  return true;
}

bool Synthesizer::CompileLinguisticAttributes() {
  if (params_ == nullptr) {
    KELVO_LOG_ERROR("Failed to compile linguistic attributes. Params not set.");
    return false;
  }
  if (linguistic_attributes_ != nullptr) return true;
  linguistic_attributes_ = new LinguisticAttributes;
  if (!linguistic_attributes_->Compile(*params_)) {
    KELVO_LOG_ERROR("Failed to load linguistic attributes");
    return false;
  }
  return true;
}

UtteranceData* Synthesizer::CreateUtteranceData(
    const std::string& word_id_text) {
  auto* request = new UtteranceData;
  LinguisticBuilder builder;
  request->linguistic_utterance = builder.ReadWordIdFile(word_id_text, true);
  return request;
}

}  // namespace kelvo
}  // namespace zovoru
