// The linguistic feature evaluator behind the per-unit feature vectors of the
// acoustic models.
//
// A voice's feature set (`FeatureSet`) names navigation features (a level of
// the utterance, a relative position and a feature name), custom features
// (named functions evaluated at the unit) and yes/no questions over
// navigation features. CalculateFeatureSet turns it into the `FeatureData`
// of one target:
//
//   LinguisticFeatures features;
//   features.Setup(phonology.definitions());
//   SpecificationHelper specs(&utterance, Specification::PARAMETRIC_SYNTHESIS);
//   features.CalculateFeatureSet(utterance, specs, specs.Get(i), feature_set,
//                                specs.GetMutable(i)->mutable_feature_data());
//
// Levels: "specification" (or ""), "phoneme", "syllable", "word" and
// "phrase". A phrase is a run of words between pause words (words whose id
// is "sil"); the counts never examine the first or last item of an
// utterance, which are expected to be pauses. An item reached outside the
// utterance is no error: each feature has a fixed value for a missing item.
// Every link is followed only when it names an item inside its list; a link
// that does not reads as a missing item.
//
// Failures are ERROR records and a false result; the evaluator is only read
// after Setup, so one object may serve several threads.
#ifndef ZOVORU_TTS_ENGINE_SPECIFICATION_LINGUISTIC_FEATURES_H_
#define ZOVORU_TTS_ENGINE_SPECIFICATION_LINGUISTIC_FEATURES_H_

#include <map>
#include <string>

#include "base/integral_types.h"
#include "zovoru/tts/engine/phonology/base/phonology.h"
#include "zovoru/tts/engine/utterance/features.pb.h"
#include "zovoru/tts/engine/utterance/specification_helper.h"
#include "zovoru/tts/engine/utterance/utterance.pb.h"
#include "zovoru/tts/public/prosody.pb.h"

namespace zovoru {
namespace tts {

// One feature value in transit: `type` selects the member that holds it.
struct LinguisticFeatureValue {
  bool bool_value = false;
  int32 int_value = 0;
  std::string string_value;
  float float_value = 0.0f;
  FloatVector float_vector_value;
  LinguisticFeatureValType type = BOOL;
};

// Appends the value to the list of its type; false (ERROR "Unsupported value
// type.") for a type outside the enumeration.
bool AppendFeatureValue(const LinguisticFeatureValue& value, FeatureData* data);

// "NON_Q" for unknown, statements and commands, "NON_F" for non-final,
// "WH_Q" for wh-questions, "OTHER_Q" for every other value.
std::string SentenceTypeFromIntonation(IntonationType type);

// The part of speech of word `word_index` from its user features (or its
// token's): the first comma-separated field, empty for "*" or an empty field
// and for a word index outside the utterance.
std::string WordPosFromUserFeatures(const Utterance& utterance, int word_index);

// Japanese pitch accent: every syllable of a non-pause word gets its mora
// counts in its pitch-accent phrase and to the phrase's accent nucleus, and
// a stress of PRIMARY (high) or UNSTRESSED (low); syllables of pause words
// and syllables without a word get UNSPECIFIED_STRESS and keep their
// features record. Does nothing unless the phonology's language is empty or
// "ja". Creates the utterance's structure when absent.
void AddJapaneseSyllableFeatures(const Phonology& phonology,
                                 Utterance* utterance);

// The syllable's Japanese features record, or null for an index outside the
// syllables or a syllable without one.
const Syllable::JapaneseSyllableLinguisticFeatures* GetJapaneseSyllableFeatures(
    const Utterance& utterance, int syllable_index);

class LinguisticFeatures {
 public:
  // A named feature function: the utterance, the target (null for a
  // position outside the utterance) and the value to fill.
  typedef bool (LinguisticFeatures::*NamedFeatureFunction)(
      const Utterance& utterance, const Specification* spec,
      LinguisticFeatureValue* value) const;

  LinguisticFeatures() = default;
  LinguisticFeatures(const LinguisticFeatures&) = delete;
  LinguisticFeatures& operator=(const LinguisticFeatures&) = delete;

  // Builds the evaluator's phonology from the definitions and registers the
  // named feature functions. False when the phonology refuses the
  // definitions. May be called again; the registry keeps one entry per name.
  bool Setup(const PhonologyDefinitions& definitions);

  const std::map<std::string, NamedFeatureFunction>& feature_functions() const {
    return feature_functions_;
  }
  const Phonology& phonology() const { return phonology_; }

  // Appends to *data the values of the feature set's navigation features,
  // then of its custom features (each to the list of its type), then one
  // bool per question. False at the first failure; values appended before
  // it stay.
  bool CalculateFeatureSet(const Utterance& utterance,
                           const SpecificationHelper& specs,
                           const Specification& spec,
                           const FeatureSet& feature_set,
                           FeatureData* data) const;

  // One navigation feature at `spec`. With float_vector_index >= 0 a
  // float-vector value becomes its element at that index (a FLOAT).
  bool EvaluateNavigationFeature(
      const Utterance& utterance, const SpecificationHelper& specs,
      const Specification& spec, const std::string& stream,
      const std::string& feature, int32 position, int32 s_position,
      int32 float_vector_index, int32 dependency_parent,
      NavigationFeature::DiphoneDirection diphone_direction,
      LinguisticFeatureValue* value) const;
  bool EvaluateNavigationFeature(const Utterance& utterance,
                                 const SpecificationHelper& specs,
                                 const Specification& spec,
                                 const NavigationFeature& nf,
                                 LinguisticFeatureValue* value) const;
  // A registered named feature function at `spec`.
  bool EvaluateCustomFeature(const Utterance& utterance,
                             const std::string& feature,
                             const Specification* spec,
                             LinguisticFeatureValue* value) const;
  // Answers one question (a comparison of navigation features, or an AND or
  // OR of sub-questions).
  bool EvaluateQuestion(const Utterance& utterance,
                        const SpecificationHelper& specs,
                        const Specification& spec, const Question& question,
                        bool* answer) const;
  // Selects the item of a navigation feature and evaluates it there.
  bool GetNavigatedFeature(
      const Utterance& utterance, const SpecificationHelper& specs,
      const Specification& spec, const std::string& stream,
      const std::string& feature, int32 position, int32 s_position,
      int32 dependency_parent,
      NavigationFeature::DiphoneDirection diphone_direction,
      LinguisticFeatureValue* value) const;

  // The levels. `index` is the position the navigation reached (possibly
  // outside the utterance) and the item is null there. The phoneme level
  // also works without an utterance for the features that need none.
  static bool GetSpecificationFeature(const Specification* spec, int index,
                                      const std::string& feature,
                                      LinguisticFeatureValue* value);
  bool GetPhonemeFeature(const Utterance* utterance, int index,
                         const Phoneme* phoneme, const std::string& feature,
                         LinguisticFeatureValue* value) const;
  bool GetSyllableFeature(const Utterance& utterance, int index,
                          const Syllable* syllable, const std::string& feature,
                          LinguisticFeatureValue* value) const;
  bool GetWordFeature(const Utterance& utterance, int index, const Word* word,
                      const std::string& feature,
                      LinguisticFeatureValue* value) const;
  bool GetPhraseFeature(const LinguisticStructure& structure,
                        const Word* phrase, const std::string& feature,
                        LinguisticFeatureValue* value) const;

  // Where phoneme `index` (clamped into the phoneme list) stands in its
  // syllable and word: "sil", or "#"? + core + "#"? with the core "i" +
  // position + vowel offset before the syllable's vowel, "v" on it and "f" +
  // distance + remaining after it. False when the syllable has no vowel or
  // the links cannot be followed.
  bool ComputePhonePosition(const LinguisticStructure& structure, int index,
                            std::string* position) const;
  // "low", "medium" or "high": the syntactic boundary at the edge of the
  // target's word when the target's syllable is at that edge.
  std::string SyntacticLinkage(const LinguisticStructure& structure,
                               const Specification* spec, bool to_right) const;
  // -1, 0 or 1: the target's syllable before, on or after the accent
  // nucleus.
  int OffsetFromNucleus(const LinguisticStructure& structure,
                        const Specification* spec) const;

 private:
  // The named feature functions.
  bool Phrasing(const Utterance& utterance, const Specification* spec,
                LinguisticFeatureValue* value) const;
  bool PhonPos(const Utterance& utterance, const Specification* spec,
               LinguisticFeatureValue* value) const;
  bool PhonePosition(const Utterance& utterance, const Specification* spec,
                     LinguisticFeatureValue* value) const;
  bool SonorantPollution(const Utterance& utterance, const Specification* spec,
                         LinguisticFeatureValue* value) const;
  bool NumPhrasesInSentence(const Utterance& utterance,
                            const Specification* spec,
                            LinguisticFeatureValue* value) const;
  bool NumWordsInSentence(const Utterance& utterance, const Specification* spec,
                          LinguisticFeatureValue* value) const;
  bool NumSyllablesInSentence(const Utterance& utterance,
                              const Specification* spec,
                              LinguisticFeatureValue* value) const;
  bool SyntacticLinkageToLeft(const Utterance& utterance,
                              const Specification* spec,
                              LinguisticFeatureValue* value) const;
  bool SyntacticLinkageToRight(const Utterance& utterance,
                               const Specification* spec,
                               LinguisticFeatureValue* value) const;
  bool OffsetFromNucleusFeature(const Utterance& utterance,
                                const Specification* spec,
                                LinguisticFeatureValue* value) const;
  bool IntonationTypeFeature(const Utterance& utterance,
                             const Specification* spec,
                             LinguisticFeatureValue* value) const;
  bool RawIntonationType(const Utterance& utterance, const Specification* spec,
                         LinguisticFeatureValue* value) const;
  bool Language(const Utterance& utterance, const Specification* spec,
                LinguisticFeatureValue* value) const;
  bool Region(const Utterance& utterance, const Specification* spec,
              LinguisticFeatureValue* value) const;
  bool SpeakerName(const Utterance& utterance, const Specification* spec,
                   LinguisticFeatureValue* value) const;
  bool UtteranceEmbedding(const Utterance& utterance, const Specification* spec,
                          LinguisticFeatureValue* value) const;

  // The first word from the target's word on that carries an
  // intonation type, or null.
  const Word* IntonationWord(const LinguisticStructure& structure,
                             const Specification* spec) const;

  std::map<std::string, NamedFeatureFunction> feature_functions_;
  Phonology phonology_;
};

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_SPECIFICATION_LINGUISTIC_FEATURES_H_
