#include "zovoru/kelvo/engine/text_normalizer/core/utterance_conversion.h"

#include <algorithm>

#include "base/logging.h"
#include "zovoru/kelvo/engine/common/core/logger.h"
#include "zovoru/kelvo/engine/common/core/string_utils.h"
#include "zovoru/kelvo/engine/common/core/tree_map_features.h"
#include "zovoru/kelvo/engine/text_normalizer/core/voicemod_conversion.h"

namespace zovoru {
namespace kelvo {
namespace {

constexpr char kSilence[] = "sil";

void SetString(TreeMap* item, const std::string& name,
               const std::string& value) {
  item->Set(name, new Val(Val::MakeString(value)));
}
void SetInt(TreeMap* item, const std::string& name, int64 value) {
  item->Set(name, new Val(Val::MakeInt(value)));
}
void SetFloat(TreeMap* item, const std::string& name, float value) {
  item->Set(name, new Val(Val::MakeFloat(value)));
}
void SetBool(TreeMap* item, const std::string& name, bool value) {
  item->Set(name, new Val(Val::MakeBool(value)));
}

// The inclusive daughter range of a record item, clipped to a list of
// `size` items; empty (first > last) when the item has no daughters.
template <typename T>
void DaughterRange(const T& item, int size, int* first, int* last) {
  *first = 0;
  *last = -1;
  if (!item.has_first_daughter() || !item.has_last_daughter()) return;
  if (item.first_daughter() >= static_cast<uint32>(size)) return;
  *first = static_cast<int>(item.first_daughter());
  *last = static_cast<int>(
      std::min<uint32>(item.last_daughter(), static_cast<uint32>(size - 1)));
}

// The stress written for a syllable: its stress, else its tone, else 0;
// never negative.
int SyllableStress(const Syllable& syllable) {
  int stress = 0;
  if (syllable.has_stress()) {
    stress = syllable.stress();
  } else if (syllable.has_tone()) {
    stress = syllable.tone();
  }
  return std::max(stress, 0);
}

// The name of the phoneme that target `q` belongs to, or "sil" when
// `q` or its parent link names no item.
std::string PhonemeNameOfSpecification(const UtteranceP& uttp, int q) {
  if (q < 0 || q >= uttp.specifications_size()) return kSilence;
  const Specification& specification = uttp.specifications(q);
  if (!specification.has_parent() ||
      specification.parent() >= static_cast<uint32>(uttp.phonemes_size())) {
    return kSilence;
  }
  return uttp.phonemes(specification.parent()).name();
}

std::string PronunciationText(const UtteranceP& uttp, const Word& word,
                              const tts::Phonology& phonology) {
  std::string text;
  int first_syllable, last_syllable;
  DaughterRange(word, uttp.syllables_size(), &first_syllable, &last_syllable);
  for (int s = first_syllable; s <= last_syllable; ++s) {
    const Syllable& syllable = uttp.syllables(s);
    int first_phoneme, last_phoneme;
    DaughterRange(syllable, uttp.phonemes_size(), &first_phoneme,
                  &last_phoneme);
    for (int p = first_phoneme; p <= last_phoneme; ++p) {
      const std::string& name = uttp.phonemes(p).name();
      text += name;
      if (phonology.IsVowel(name)) {
        text += std::to_string(SyllableStress(syllable));
      }
      text += " ";
    }
    if (s < last_syllable) text += ". ";
  }
  return text;
}

// Word i is a pause whose token is a phrase break (a comma, say).
bool IsPhraseBreakPause(const UtteranceP& uttp, int i) {
  const Word& word = uttp.words(i);
  return word.id() == kSilence &&
         word.parent() < static_cast<uint32>(uttp.tokens_size()) &&
         uttp.tokens(word.parent()).phrase_break();
}

bool ReportVoicemodFailure() {
  LOG(ERROR) << "Error: !(ConvertVoicemodAtWordLevel( word2, w, "
                "allow_advanced_voicemod, word))";
  ::base_logging::ConditionFailedHook();
  return false;
}

// Appends the target items of record phoneme `phoneme_index` under
// `phoneme`, each with its name, model and neighbour names.
void AppendSegmentSpecifications(const UtteranceP& uttp,
                                 const Phoneme& record_phoneme,
                                 LinguisticItem* phoneme,
                                 LinguisticUtterance* utterance) {
  int first, last;
  DaughterRange(record_phoneme, uttp.specifications_size(), &first, &last);
  // Each parent's last daughter is set once, after its daughters are
  // appended: setting it walks the daughters from the first.
  LinguisticItem* last_specification = nullptr;
  for (int q = first; q <= last; ++q) {
    const Specification& record = uttp.specifications(q);
    LinguisticItem* specification = utterance->Specification()->AppendItem();
    if (q == first) phoneme->first_daughter(specification);
    last_specification = specification;
    SetInt(specification, "phone_num", 0);
    SetString(specification, "name", record.name());
    SetString(specification, "hmm_label", record.model_name());
    AddNeighbourSegmentNames(uttp, q, EnsureFeatureSet(specification, "mf"));
  }
  if (last_specification != nullptr) {
    phoneme->last_daughter(last_specification);
  }
}

void AppendSegments(const UtteranceP& uttp, const Word& record_word,
                    LinguisticItem* word, LinguisticUtterance* utterance) {
  int first_syllable, last_syllable;
  DaughterRange(record_word, uttp.syllables_size(), &first_syllable,
                &last_syllable);
  LinguisticItem* last_syllable_item = nullptr;
  for (int s = first_syllable; s <= last_syllable; ++s) {
    LinguisticItem* syllable = utterance->Syllable()->AppendItem();
    if (s == first_syllable) word->first_daughter(syllable);
    last_syllable_item = syllable;
    int first_phoneme, last_phoneme;
    DaughterRange(uttp.syllables(s), uttp.phonemes_size(), &first_phoneme,
                  &last_phoneme);
    LinguisticItem* last_phoneme_item = nullptr;
    for (int p = first_phoneme; p <= last_phoneme; ++p) {
      LinguisticItem* phoneme = utterance->Phoneme()->AppendItem();
      if (p == first_phoneme) syllable->first_daughter(phoneme);
      last_phoneme_item = phoneme;
      AppendSegmentSpecifications(uttp, uttp.phonemes(p), phoneme, utterance);
    }
    if (last_phoneme_item != nullptr) {
      syllable->last_daughter(last_phoneme_item);
    }
  }
  if (last_syllable_item != nullptr) word->last_daughter(last_syllable_item);
}

// The count across a cut that the token at `index` frames: the first token
// frames the cut before the record, the last one the cut after it; 0 for
// every other token.
uint32_t AcrossCutAt(const UtteranceP& uttp, uint32_t index,
                     const TokensAcrossCuts& cuts) {
  const uint32_t count = static_cast<uint32_t>(uttp.tokens_size());
  if (index >= count) return 0;
  if (index == 0 && cuts.before > 0) return cuts.before;
  if (index + 1 == count) return cuts.after;
  return 0;
}

}  // namespace

void SetFloatListFeature(LinguisticItem* item, const std::string& name,
                         const std::vector<float>& values) {
  item->Set(name, new Val(Val::MakeFloatList(values)));
}

void AddNeighbourSegmentNames(const UtteranceP& uttp, int q,
                              TreeMap* features) {
  SetString(features, "right+segment+next+name",
            PhonemeNameOfSpecification(uttp, q + 1));
  // The target just before this one.
  SetString(features, "left+segment+prev+name",
            q >= 1 ? PhonemeNameOfSpecification(uttp, q - 1) : kSilence);
}

bool Convert(const UtteranceP& uttp, const tts::Phonology& phonology,
             bool sorrin_prons, bool build_segments,
             bool allow_advanced_voicemod, LinguisticUtterance* utterance) {
  const std::string variant_prefix = phonology.locale() + ".";
  if (utterance == nullptr) {
    KELVO_LOG_ERROR("Found null LinguisticUtterance object.");
    return false;
  }
  utterance->set_name(uttp.filename());
  if (sorrin_prons) SetBool(utterance->features(), "sorrin_prons", true);
  utterance->Token()->Clear();
  LinguisticItem* phrase = utterance->Phrase()->AppendItem();
  SetString(phrase, "name", "phrase");

  for (int i = 0; i < uttp.words_size(); ++i) {
    const Word& record = uttp.words(i);
    LinguisticItem* token = utterance->Token()->AppendItem();
    LinguisticItem* word = utterance->Word()->AppendItem();
    SetString(token, "name", record.spelling());
    SetString(token, "spelling", record.spelling());
    if (record.parent() < static_cast<uint32>(uttp.tokens_size())) {
      const Token& record_token = uttp.tokens(record.parent());
      SetInt(token, "start_char", record_token.start_index());
      SetInt(token, "end_char", record_token.end_index());
    } else {
      KELVO_LOG_ERROR(
          "Malformed input: word #%d (%s) has invalid parent %d (tokens size "
          "= %d)",
          i, record.spelling().c_str(), static_cast<int>(record.parent()),
          uttp.tokens_size());
    }
    if (record.type() == Word::EXL && !record.has_id()) {
      SetString(word, "name", "EXL");
      SetString(token, "type", "EXL");
    } else {
      SetString(word, "name", record.id());
      if (!record.variant().empty()) {
        SetString(word, "variant",
                  SubstringAfter(record.variant(), variant_prefix));
      }
      SetString(token, "type", "WORD");
    }
    if (record.id() == kSilence) {
      SetBool(token, "phrase_break", true);
      SetString(token, "type", "PUNCT");
      if (record.has_pause_length()) {
        SetFloat(word, "pause", record.pause_length());
      }
    } else {
      SetBool(token, "phrase_break", false);
    }
    SetBool(token, "next_space", true);
    SetString(token, "trailing_filler", " ");

    if (i == 0) {
      token->first_daughter(word);
      phrase->first_daughter(token);
    }
    // The phrase's last daughter is set once, after its tokens are
    // appended: setting it walks its tokens from the first.
    token->last_daughter(word);

    if (!ConvertVoicemodAtWordLevel(record, i, allow_advanced_voicemod, word)) {
      phrase->last_daughter(token);
      return ReportVoicemodFailure();
    }
    const std::string pron = PronunciationText(uttp, record, phonology);
    if (!pron.empty()) SetString(word, "pron", pron);
  }
  if (uttp.words_size() > 0) phrase->last_daughter(utterance->Token()->tail());

  if (uttp.words_size() > 0 && build_segments) {
    LinguisticItem* word = utterance->Word()->head();
    for (int i = 0; i < uttp.words_size() && word != nullptr;
         ++i, word = word->next()) {
      AppendSegments(uttp, uttp.words(i), word, utterance);
    }
  }
  return true;
}

bool ConvertFullUtterance(bool diphone_units, const UtteranceP& uttp,
                          bool allow_advanced_voicemod,
                          LinguisticUtterance* utterance,
                          const TokensAcrossCuts& cuts) {
  if (utterance == nullptr) {
    KELVO_LOG_ERROR("Found null LinguisticUtterance object.");
    return false;
  }
  // The phrase is named as the text conversion names it: the phrase counts
  // and positions of the HMM labels read every phrase's name, and an
  // unnamed phrase made them count no phrase at all.
  LinguisticItem* phrase = utterance->Phrase()->AppendItem();
  SetString(phrase, "name", "phrase");
  utterance->set_name(uttp.filename());
  bool phrase_is_empty = true;
  bool phrase_is_pause = false;
  // An utterance with a phrase break inside is laid out as the engine's
  // pause insertion lays out its pauses: the pause at each break, and the
  // pauses at the two ends, are phrases of their own named "sil" between the
  // spoken phrases. The phrase numbering of the HMM labels counts the
  // phrases between pause phrases (back-to-back phrases count as one), and
  // their previous and next phrase pass over a pause phrase.
  bool splits = false;
  for (int i = 1; i + 1 < uttp.words_size(); ++i) {
    splits = splits || IsPhraseBreakPause(uttp, i);
  }

  // Each phrase's last token is set once, when the phrase ends: setting it
  // walks the phrase's tokens from the first.
  LinguisticItem* phrase_last_token = nullptr;
  for (int i = 0; i < uttp.words_size(); ++i) {
    const Word& record = uttp.words(i);
    const bool is_silence = record.id() == kSilence;
    const bool own_phrase =
        splits && is_silence &&
        (i == 0 || i + 1 == uttp.words_size() || IsPhraseBreakPause(uttp, i));
    if (!phrase_is_empty && (own_phrase || phrase_is_pause)) {
      phrase->last_daughter(phrase_last_token);
      phrase = utterance->Phrase()->AppendItem();
      phrase_is_empty = true;
    }
    LinguisticItem* token = utterance->Token()->AppendItem();
    LinguisticItem* word = utterance->Word()->AppendItem();
    if (i == 0) token->first_daughter(word);
    if (phrase_is_empty) {
      SetString(phrase, "name", own_phrase ? kSilence : "phrase");
      phrase->first_daughter(token);
      phrase_is_empty = false;
      phrase_is_pause = own_phrase;
    }
    SetString(word, "name", record.id());
    SetString(token, "name", record.id());
    bool is_pause = false;
    if (is_silence) {
      SetBool(token, "phrase_break", true);
      SetString(token, "type", "PUNCT");
      if (record.has_pause_length()) {
        SetFloat(word, "pause", record.pause_length());
        is_pause = true;
      }
      // The framing pause at a cut of a longer sentence.
      if ((i == 0 || i + 1 == uttp.words_size()) && record.has_parent()) {
        const uint32_t across = AcrossCutAt(uttp, record.parent(), cuts);
        if (across > 0) SetInt(token, "tokens_across_cut", across);
      }
    } else {
      SetBool(token, "phrase_break", false);
    }

    LinguisticItem* last_syllable_item = nullptr;
    int first_syllable, last_syllable;
    DaughterRange(record, uttp.syllables_size(), &first_syllable,
                  &last_syllable);
    for (int s = first_syllable; s <= last_syllable; ++s) {
      const Syllable& record_syllable = uttp.syllables(s);
      LinguisticItem* syllable = utterance->Syllable()->AppendItem();
      if (s == first_syllable) word->first_daughter(syllable);
      last_syllable_item = syllable;
      if (record_syllable.has_supra_segmental_model_name()) {
        SetString(syllable, "supra_segmental_syllable_label",
                  record_syllable.supra_segmental_model_name());
      }
      SetString(
          syllable, "stress",
          is_silence ? kSilence : std::to_string(record_syllable.stress()));

      LinguisticItem* last_phoneme_item = nullptr;
      int first_phoneme, last_phoneme;
      DaughterRange(record_syllable, uttp.phonemes_size(), &first_phoneme,
                    &last_phoneme);
      for (int p = first_phoneme; p <= last_phoneme; ++p) {
        const Phoneme& record_phoneme = uttp.phonemes(p);
        LinguisticItem* phoneme = utterance->Phoneme()->AppendItem();
        if (p == first_phoneme) syllable->first_daughter(phoneme);
        last_phoneme_item = phoneme;
        SetString(phoneme, "name", record_phoneme.name());
        SetFloat(phoneme, "start", record_phoneme.start());
        SetFloat(phoneme, "end", record_phoneme.end());
        // A diphone voice has no unit starting at the first phonemes of the
        // utterance's first word.
        if (diphone_units && i == 0 && p == first_phoneme) continue;
        if (is_pause) {
          SetFloat(EnsureFeatureSet(phoneme, "voicemod_command"), "pause",
                   record.pause_length());
        }
        if (record_phoneme.aligner_state_boundaries_size() > 0) {
          SetFloatListFeature(
              phoneme, "aligner_state_boundaries",
              std::vector<float>(
                  record_phoneme.aligner_state_boundaries().begin(),
                  record_phoneme.aligner_state_boundaries().end()));
        }
        LinguisticItem* specification =
            utterance->Specification()->AppendItem();
        if (!phoneme->first_daughter(specification)) {
          LOG(ERROR) << "Error: !(phoneme->first_daughter(spec))";
          ::base_logging::ConditionFailedHook();
          return false;
        }
        if (!phoneme->last_daughter(specification)) {
          LOG(ERROR) << "Error: !(phoneme->last_daughter(spec))";
          ::base_logging::ConditionFailedHook();
          return false;
        }
      }
      if (last_phoneme_item != nullptr) {
        syllable->last_daughter(last_phoneme_item);
      }
    }
    if (last_syllable_item != nullptr) word->last_daughter(last_syllable_item);
    token->last_daughter(word);
    phrase_last_token = token;

    if (!ConvertVoicemodAtWordLevel(record, i, allow_advanced_voicemod, word)) {
      phrase->last_daughter(phrase_last_token);
      return ReportVoicemodFailure();
    }
  }
  if (phrase_last_token != nullptr) phrase->last_daughter(phrase_last_token);

  // The targets are walked along their stream, from its first.
  LinguisticItem* next_specification = utterance->Specification()->head();
  for (int j = 0; j < uttp.specifications_size(); ++j) {
    const Specification& record = uttp.specifications(j);
    LinguisticItem* specification = next_specification;
    if (specification == nullptr) {
      specification = utterance->Specification()->AppendItem();
    }
    next_specification = specification->next();
    SetInt(specification, "phone_num", 0);
    SetString(specification, "name", record.name());
    if (record.has_model_name()) {
      SetString(specification, "hmm_label", record.model_name());
    }
    if (record.has_supra_segmental_model_name()) {
      SetString(specification, "supra_segmental_syllable_label",
                record.supra_segmental_model_name());
    }
    if (record.has_parent() && record.has_name()) {
      TreeMap* mf = EnsureFeatureSet(specification, "mf");
      AddNeighbourSegmentNames(uttp, j, mf);
      if (record.has_model_name()) {
        SetString(mf, "hmm_label", record.model_name());
      }
    }
    if (record.has_start()) SetFloat(specification, "start", record.start());
    if (record.has_mid()) SetFloat(specification, "mid", record.mid());
    if (record.has_end()) SetFloat(specification, "end", record.end());
  }
  return true;
}

}  // namespace kelvo
}  // namespace zovoru
