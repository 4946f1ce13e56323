// A voice's linguistic attributes: the phone-class and word-type
// definitions, the symbol tables of the categorical features and the
// registry of named linguistic features, each computed for one phoneme of a
// linguistic utterance.
//
// The object is compiled once from a voice's parameter tree (its nested
// sets "phone_defs", "word_type" and "features") and only read afterwards,
// so syntheses on several threads may share it. `SetPhoneFeatures` writes
// each phoneme's phone-position code into an utterance.
//
// Every feature writes its value as text and returns true, or logs and
// returns false leaving the value as it was. Positions that cannot be found
// show as 0 or -999 instead of failing.
#ifndef ZOVORU_KELVO_ENGINE_LING_ARCH_LINGUISTIC_ATTRIBUTES_H_
#define ZOVORU_KELVO_ENGINE_LING_ARCH_LINGUISTIC_ATTRIBUTES_H_

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "zovoru/kelvo/engine/common/core/bidirectional_map-inl.h"
#include "zovoru/kelvo/engine/common/core/tree_map.h"
#include "zovoru/kelvo/engine/ling_arch/linguistic_item.h"
#include "zovoru/kelvo/engine/ling_arch/linguistic_utterance.h"

namespace zovoru {
namespace kelvo {

typedef BidirectionalMap<short> SymbolTable;  // NOLINT(runtime/int)

// Logs "<message> Item dump: <item's features>" ("NULL" without an item).
void LogItemDump(const std::string& message, const LinguisticItem* item);

// While one lives, the features computed on its thread share the walks
// that the phones of a phrase or of the whole utterance need alike:
// descendant lists with the positions in them, counts over all phrases,
// positions of words and phrases in the utterance and distances to content
// words, each walked once instead of once per phone. The phrase, token,
// word and syllable items of the utterances asked about, their links and
// the features read of them must not change while it lives (the builder
// of the unit targets only writes phonemes and targets). Every feature
// keeps the value it has without the memo. A memo made while another is
// active on the thread stays idle.
class LinguisticWalkMemo {
 public:
  LinguisticWalkMemo();
  ~LinguisticWalkMemo();
  LinguisticWalkMemo(const LinguisticWalkMemo&) = delete;
  LinguisticWalkMemo& operator=(const LinguisticWalkMemo&) = delete;

  struct Tables;

 private:
  std::unique_ptr<Tables> tables_;
};

class LinguisticAttributes {
 public:
  typedef bool (LinguisticAttributes::*FeatureFunction)(
      const LinguisticUtterance& utterance, const LinguisticItem& item,
      std::string* value) const;

  LinguisticAttributes();
  ~LinguisticAttributes();
  LinguisticAttributes(const LinguisticAttributes&) = delete;
  LinguisticAttributes& operator=(const LinguisticAttributes&) = delete;

  // Fills the registry, the definitions and the tables from `params`. Once
  // compiled, returns true at once. A missing required entry ("phone_defs"
  // with its list "all", "word_type", "features" with its list "stress") is
  // logged and gives false.
  bool Compile(const TreeMap& params);
  bool compiled() const { return compiled_; }

  // Computes the named feature of the phoneme `item` into `value`.
  bool CalculateFeature(const LinguisticUtterance& utterance,
                        const std::string& feature_name,
                        const LinguisticItem& item, std::string* value) const;
  bool HasFeature(const std::string& feature_name) const {
    return feature_functions_.count(feature_name) != 0;
  }

  // Whether the phone-class (word-type) definition exists and holds the
  // phone (word); a missing definition is logged when `log_missing`.
  bool GetFeatureDefinition(const std::string& phone,
                            const std::string& definition,
                            bool log_missing) const;
  bool GetWordTypeFeatureDefinition(const std::string& word,
                                    const std::string& definition,
                                    bool log_missing) const;
  // Drops the definitions; tables, registry and the compiled flag stay.
  void Clear();

  // Writes each phoneme's phone-position code as "phon_pos" in the nested
  // set "mf" of the phoneme, or of its first daughter when
  // `on_specification`; `diphone` stores "previous-this" pairs.
  bool SetPhoneFeatures(LinguisticUtterance* utterance, bool on_specification,
                        bool diphone) const;

  // The manner ladder for a bare phone name.
  bool GetManner(const std::string& phone, std::string* value) const;
  std::string Manner(const std::string& phone) const;
  bool IsVowel(const std::string& phone) const;

  // Counting operations (positions are 1-based; failures give 0 at the
  // parent level, -999 above it).
  int ForwardPositionInParent(const LinguisticItem* item) const;
  int ForwardPositionInGrandparent(const LinguisticItem* item) const;
  int ForwardPositionInGreatGrandparent(const LinguisticItem* item) const;
  int BackwardPositionInParent(const LinguisticItem* item) const;
  int BackwardPositionInGrandparent(const LinguisticItem* item) const;
  int BackwardPositionInGreatGrandparent(const LinguisticItem* item) const;
  int NumPhrases(const LinguisticUtterance& utterance) const;
  int ForwardPositionOfPhrase(const LinguisticUtterance& utterance,
                              const LinguisticItem* phoneme) const;
  int BackwardPositionOfPhrase(const LinguisticUtterance& utterance,
                               const LinguisticItem* phoneme) const;
  int NumDescendants(const LinguisticItem* item, int depth) const;
  int NumOnesUnderAncestor(const LinguisticItem* item,
                           const std::string& feature, int depth) const;
  int NumOnesUpToItem(const LinguisticItem* item, const std::string& feature,
                      int depth) const;
  int NumOnesPastItem(const LinguisticItem* item, const std::string& feature,
                      int depth) const;
  // "#i12"-style code of the phoneme within its syllable ("sil" for the
  // pause phone, empty after a logged error).
  std::string SyllablePositionCode(const LinguisticItem* phoneme) const;

  // Boundary tests and marks (no attributes needed).
  static bool IsFirstPhonemeOfWord(const LinguisticItem* phoneme);
  static bool IsLastPhonemeOfWord(const LinguisticItem* phoneme);
  static bool IsLastPhonemeOfSyllable(const LinguisticItem* phoneme);
  static std::string WordStartMark(const LinguisticItem* phoneme);
  static std::string WordEndMark(const LinguisticItem* phoneme);
  static std::string SyllableStartMark(const LinguisticItem* phoneme);
  static std::string SyllableEndMark(const LinguisticItem* phoneme);
  static std::string BoundaryMark(const LinguisticItem* phoneme);

#define KELVO_TABLE_ACCESSORS(field)                    \
  const SymbolTable& field() const { return field##_; } \
  SymbolTable* mutable_##field() { return &field##_; }
  const PhoneMapping& phone_mapping() const { return phone_mapping_; }
  PhoneMapping* mutable_phone_mapping() { return &phone_mapping_; }
  KELVO_TABLE_ACCESSORS(stress)
  KELVO_TABLE_ACCESSORS(emphasis)
  KELVO_TABLE_ACCESSORS(phrasing)
  KELVO_TABLE_ACCESSORS(wordtype)
  KELVO_TABLE_ACCESSORS(sonorant_pollution)
  KELVO_TABLE_ACCESSORS(height)
  KELVO_TABLE_ACCESSORS(vpos)
  KELVO_TABLE_ACCESSORS(rounding)
  KELVO_TABLE_ACCESSORS(voicing)
  KELVO_TABLE_ACCESSORS(poa)
  KELVO_TABLE_ACCESSORS(manner)
  KELVO_TABLE_ACCESSORS(vowel)
  KELVO_TABLE_ACCESSORS(diphthong)
  KELVO_TABLE_ACCESSORS(diphthong_tar_height)
  KELVO_TABLE_ACCESSORS(quantity)
  KELVO_TABLE_ACCESSORS(manner_group)
  KELVO_TABLE_ACCESSORS(onset_consonant)
  KELVO_TABLE_ACCESSORS(coda_consonant)
  KELVO_TABLE_ACCESSORS(schwa_vowels)
  KELVO_TABLE_ACCESSORS(full_vowels)
  KELVO_TABLE_ACCESSORS(open_syllable_vowel)
  KELVO_TABLE_ACCESSORS(closed_syllable_vowel)
  KELVO_TABLE_ACCESSORS(one_initial)
  KELVO_TABLE_ACCESSORS(three_initial)
  KELVO_TABLE_ACCESSORS(one_final)
  KELVO_TABLE_ACCESSORS(continuant)
  KELVO_TABLE_ACCESSORS(retroflex)
  KELVO_TABLE_ACCESSORS(strident)
  KELVO_TABLE_ACCESSORS(high_vowel)
  KELVO_TABLE_ACCESSORS(low_vowel)
  KELVO_TABLE_ACCESSORS(coronal)
  KELVO_TABLE_ACCESSORS(semi_vowel)
  KELVO_TABLE_ACCESSORS(lax)
  KELVO_TABLE_ACCESSORS(liquid)
#undef KELVO_TABLE_ACCESSORS

  // Feature operations (the registry reaches them by name).
  bool Name(const LinguisticUtterance&, const LinguisticItem& item,
            std::string* value) const;
  bool Description(const LinguisticUtterance&, const LinguisticItem& item,
                   std::string* value) const;
  bool Height(const LinguisticUtterance&, const LinguisticItem& item,
              std::string* value) const;
  bool Vpos(const LinguisticUtterance&, const LinguisticItem& item,
            std::string* value) const;
  bool Poa(const LinguisticUtterance&, const LinguisticItem& item,
           std::string* value) const;
  bool MannerFeature(const LinguisticUtterance&, const LinguisticItem& item,
                     std::string* value) const;
  bool Voicing(const LinguisticUtterance&, const LinguisticItem& item,
               std::string* value) const;
  bool Rounding(const LinguisticUtterance&, const LinguisticItem& item,
                std::string* value) const;
  bool Quantity(const LinguisticUtterance&, const LinguisticItem& item,
                std::string* value) const;
  bool MannerGroup(const LinguisticUtterance&, const LinguisticItem& item,
                   std::string* value) const;
  bool Diphthong(const LinguisticUtterance&, const LinguisticItem& item,
                 std::string* value) const;
  bool VoicingType(const LinguisticUtterance&, const LinguisticItem& item,
                   std::string* value) const;
  bool TarHeight(const LinguisticUtterance&, const LinguisticItem& item,
                 std::string* value) const;
  bool TarVpos(const LinguisticUtterance&, const LinguisticItem& item,
               std::string* value) const;
  bool TarRounding(const LinguisticUtterance&, const LinguisticItem& item,
                   std::string* value) const;
  bool PhoneClass(const LinguisticUtterance&, const LinguisticItem& item,
                  std::string* value) const;
  bool LeftStress(const LinguisticUtterance&, const LinguisticItem& item,
                  std::string* value) const;
  bool Stress(const LinguisticUtterance&, const LinguisticItem& item,
              std::string* value) const;
  bool Emphasis(const LinguisticUtterance&, const LinguisticItem& item,
                std::string* value) const;
  bool Phrasing(const LinguisticUtterance&, const LinguisticItem& item,
                std::string* value) const;
  bool WordType(const LinguisticUtterance&, const LinguisticItem& item,
                std::string* value) const;
  bool SonorantPollution(const LinguisticUtterance&, const LinguisticItem& item,
                         std::string* value) const;
  bool SyllableVowelName(const LinguisticUtterance&, const LinguisticItem& item,
                         std::string* value) const;
  bool WordPos(const LinguisticUtterance&, const LinguisticItem& item,
               std::string* value) const;
  bool TobiEndTone(const LinguisticUtterance&, const LinguisticItem& item,
                   std::string* value) const;
  bool ForwardPositionOfPhonemeInSyllable(const LinguisticUtterance&,
                                          const LinguisticItem& item,
                                          std::string* value) const;
  bool BackwardPositionOfPhonemeInSyllable(const LinguisticUtterance&,
                                           const LinguisticItem& item,
                                           std::string* value) const;
  bool ForwardPositionOfSyllableInWord(const LinguisticUtterance&,
                                       const LinguisticItem& item,
                                       std::string* value) const;
  bool BackwardPositionOfSyllableInWord(const LinguisticUtterance&,
                                        const LinguisticItem& item,
                                        std::string* value) const;
  bool ForwardPositionOfWordInPhrase(const LinguisticUtterance&,
                                     const LinguisticItem& item,
                                     std::string* value) const;
  bool BackwardPositionOfWordInPhrase(const LinguisticUtterance&,
                                      const LinguisticItem& item,
                                      std::string* value) const;
  bool ForwardPositionOfSyllableInPhrase(const LinguisticUtterance&,
                                         const LinguisticItem& item,
                                         std::string* value) const;
  bool BackwardPositionOfSyllableInPhrase(const LinguisticUtterance&,
                                          const LinguisticItem& item,
                                          std::string* value) const;
  bool ForwardPositionOfTokenInPhrase(const LinguisticUtterance&,
                                      const LinguisticItem& item,
                                      std::string* value) const;
  bool BackwardPositionOfTokenInPhrase(const LinguisticUtterance&,
                                       const LinguisticItem& item,
                                       std::string* value) const;
  bool ForwardPositionOfSyllableInToken(const LinguisticUtterance&,
                                        const LinguisticItem& item,
                                        std::string* value) const;
  bool BackwardPositionOfSyllableInToken(const LinguisticUtterance&,
                                         const LinguisticItem& item,
                                         std::string* value) const;
  bool ForwardPositionOfPhraseInUtterance(const LinguisticUtterance& utt,
                                          const LinguisticItem& item,
                                          std::string* value) const;
  bool BackwardPositionOfPhraseInUtterance(const LinguisticUtterance& utt,
                                           const LinguisticItem& item,
                                           std::string* value) const;
  bool NumPhrasesInUtterance(const LinguisticUtterance& utt,
                             const LinguisticItem& item,
                             std::string* value) const;
  bool NumWordsToPreviousContentWord(const LinguisticUtterance&,
                                     const LinguisticItem& item,
                                     std::string* value) const;
  bool NumWordsToNextContentWord(const LinguisticUtterance&,
                                 const LinguisticItem& item,
                                 std::string* value) const;
  bool NumContentWordsBeforeThisInPhrase(const LinguisticUtterance&,
                                         const LinguisticItem& item,
                                         std::string* value) const;
  bool NumContentWordsAfterThisInPhrase(const LinguisticUtterance&,
                                        const LinguisticItem& item,
                                        std::string* value) const;
  bool NumSyllablesToPreviousStressedSyl(const LinguisticUtterance&,
                                         const LinguisticItem& item,
                                         std::string* value) const;
  bool NumSyllablesToNextStressedSyl(const LinguisticUtterance&,
                                     const LinguisticItem& item,
                                     std::string* value) const;
  bool NumStressedSylBeforeThisInPhrase(const LinguisticUtterance&,
                                        const LinguisticItem& item,
                                        std::string* value) const;
  bool NumStressedSylAfterThisInPhrase(const LinguisticUtterance&,
                                       const LinguisticItem& item,
                                       std::string* value) const;
  bool ForwardPositionOfWordInUtterance(const LinguisticUtterance&,
                                        const LinguisticItem& item,
                                        std::string* value) const;
  bool NumPhonemesInSyllable(const LinguisticUtterance&,
                             const LinguisticItem& item,
                             std::string* value) const;
  bool NumSyllablesInWord(const LinguisticUtterance&,
                          const LinguisticItem& item, std::string* value) const;
  bool NumSyllablesInToken(const LinguisticUtterance&,
                           const LinguisticItem& item,
                           std::string* value) const;
  bool NumSyllablesInPhrase(const LinguisticUtterance&,
                            const LinguisticItem& item,
                            std::string* value) const;
  bool NumSyllablesInUtterance(const LinguisticUtterance&,
                               const LinguisticItem& item,
                               std::string* value) const;
  bool NumWordsInPhrase(const LinguisticUtterance&, const LinguisticItem& item,
                        std::string* value) const;
  bool NumWordsInUtterance(const LinguisticUtterance&,
                           const LinguisticItem& item,
                           std::string* value) const;
  bool NumTokensInPhrase(const LinguisticUtterance&, const LinguisticItem& item,
                         std::string* value) const;
  bool NumTokensInUtterance(const LinguisticUtterance&,
                            const LinguisticItem& item,
                            std::string* value) const;

 private:
  typedef std::unordered_map<std::string, int> SymbolSet;
  typedef std::unordered_map<std::string, SymbolSet> Definitions;

  void RegisterFeatures();
  // The ladder shared by the class-list features: the first set of
  // `sets` holding `phone` gives its name.
  bool FirstSetHolding(const std::string& phone,
                       const std::vector<const char*>& sets,
                       std::string* value) const;
  // The vowel class of the phoneme: the first of `sets` holding it, "sil"
  // for a pause, "none" for a consonant; `what` names the class in the
  // error when no set holds the vowel.
  bool VowelClass(const LinguisticItem& item,
                  const std::vector<const char*>& sets, const char* what,
                  std::string* value) const;
  // For a diphthong, the first of `sets` named by a "target_" feature; any
  // other phoneme takes the value of `plain`. `missing` begins the error
  // when no target is described.
  bool DiphthongTarget(const LinguisticUtterance& utterance,
                       const LinguisticItem& item, FeatureFunction plain,
                       const std::vector<const char*>& sets,
                       const char* missing, std::string* value) const;
  bool ContentWalk(const LinguisticItem& item, bool forward, bool count_content,
                   const char* missing_parent, std::string* value) const;
  bool StressedDistance(const LinguisticItem& item, bool forward,
                        const char* missing_parent, std::string* value) const;
  // Sum over the phrases of the utterance (from the phoneme's phrase back to
  // the first) of the number of descendants `depth` levels below.
  int CountOverPhrases(const LinguisticItem& item, int depth) const;

  std::unordered_map<std::string, FeatureFunction> feature_functions_;
  Definitions phone_def_;
  Definitions word_type_;
  PhoneMapping phone_mapping_{"phone_mapping"};
  SymbolTable stress_{"stress"};
  SymbolTable emphasis_{"emphasis"};
  SymbolTable phrasing_{"phrasing"};
  SymbolTable wordtype_{"wordtype"};
  SymbolTable sonorant_pollution_{"sonorant_pollution"};
  SymbolTable height_{"height"};
  SymbolTable vpos_{"vpos"};
  SymbolTable rounding_{"rounding"};
  SymbolTable voicing_{"voicing"};
  SymbolTable poa_{"poa"};
  SymbolTable manner_{"manner"};
  SymbolTable vowel_{"vowel"};
  SymbolTable diphthong_{"diphthong"};
  SymbolTable diphthong_tar_height_{"diphthong_tar_height"};
  SymbolTable diphthong_tar_vpos_{"diphthong_tar_vpos"};
  SymbolTable diphthong_tar_rounding_{"diphthong_tar_rounding"};
  SymbolTable quantity_{"quantity"};
  SymbolTable manner_group_{"manner_group"};
  SymbolTable onset_consonant_{"onset_consonant"};
  SymbolTable coda_consonant_{"coda_consonant"};
  SymbolTable schwa_vowels_{"schwa_vowels"};
  SymbolTable full_vowels_{"full_vowels"};
  SymbolTable open_syllable_vowel_{"open_syllable_vowel"};
  SymbolTable closed_syllable_vowel_{"closed_syllable_vowel"};
  SymbolTable one_initial_{"one_initial"};
  SymbolTable three_initial_{"three_initial"};
  SymbolTable one_final_{"one_final"};
  SymbolTable continuant_{"continuant"};
  SymbolTable retroflex_{"retroflex"};
  SymbolTable strident_{"strident"};
  SymbolTable high_vowel_{"high_vowel"};
  SymbolTable low_vowel_{"low_vowel"};
  SymbolTable coronal_{"coronal"};
  SymbolTable semi_vowel_{"semi_vowel"};
  SymbolTable lax_{"lax"};
  SymbolTable liquid_{"liquid"};
  bool compiled_ = false;
};

// Cost of putting value `b` of a categorical feature in place of `a`, from
// the feature's cost parameters (their nested set "sub"). A missing "sub"
// or "default" is logged and costs 0 here rather than ending the process.
float SubstitutionCost(const std::string& feature_name, const std::string& a,
                       const std::string& b, const TreeMap& parameters);
float TableSubstitutionCost(const std::string& a, const std::string& b,
                            const TreeMap& parameters);
float PhonPosSubstitutionCost(const std::string& a, const std::string& b,
                              const TreeMap& parameters);
float PhonPosMatchCost(const std::string& code, const std::string& pattern);
void SplitPhonPos(const std::string& code, std::string* boundary_before,
                  std::string* type, std::string* pos_number,
                  std::string* boundary_after);

}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_ENGINE_LING_ARCH_LINGUISTIC_ATTRIBUTES_H_
