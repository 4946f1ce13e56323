// Reads arbitrary bytes as an utterance (binary message) with parametric
// synthesis targets and evaluates every feature of every level at every
// target, over links that may point anywhere: no lookup may leave its list.
// Then runs the Japanese pitch-accent step and the string utilities.
#include <cstddef>
#include <cstdint>
#include <string>

#include "google/protobuf/text_format.h"
#include "zovoru/tts/engine/specification/linguistic_features.h"
#include "zovoru/tts/engine/utterance/linguistic_structure_helper.h"
#include "zovoru/tts/engine/utterance/utterance_string_util.h"

namespace {

// Feeds parsed utterances through the feature evaluation, then through the string and Japanese
// helpers. An input that parses and stays within the size caps passes the integrity check, gets a
// SpecificationHelper, and is swept over streams, feature names and positions for its first few
// specs. The LinguisticFeatures and Phonology objects are built once and shared by later inputs,
// while the Utterance belongs to a single call. The Japanese step comes last and works on a copy,
// because it writes to its argument.
const char* const kFeatures[] = {
    // Named features and target features.
    "phrasing", "phon_pos", "phone_position", "sonorant_pollution",
    "num_phrases_in_sentence", "num_words_in_sentence",
    "num_syllables_in_sentence", "syntactic_linkage_to_left",
    "syntactic_linkage_to_right", "offset_from_nucleus", "intonation_type",
    "raw_intonation_type", "tessal_utterance_embedding", "name", "index",
    // Phoneme level.
    "index_from_end_of_sentence", "poa", "vowel", "voiced",
    "num_preceding_phonemes_in_syllable", "num_succeeding_phonemes_in_syllable",
    "num_preceding_phonemes_in_word", "num_succeeding_phonemes_in_word",
    "onset",
    // Syllable level.
    "stress", "num_phonemes", "vowel_of_syllable",
    "num_syllables_to_previous_stressed_syllable_in_phrase",
    "num_syllables_to_next_accented_syllable_in_phrase",
    "is_even_distance_before_accent", "neighboring_accented_syllables",
    "num_preceding_syllables_in_word", "num_succeeding_syllables_in_phrase",
    "num_preceding_accented_syllables_in_phrase",
    "num_syllables_to_previous_left_foot_boundary",
    "num_syllables_to_next_left_foot_boundary",
    "num_syllables_to_previous_right_foot_boundary",
    "num_syllables_to_next_right_foot_boundary", "syllable_prominence_level",
    "num_preceding_morae_in_pitch_accent_phrase",
    // Word and phrase levels.
    "id", "num_syllables", "num_words", "word_type",
    "num_words_to_previous_content_word_in_phrase",
    "num_succeeding_category_content_words_in_phrase",
    "num_preceding_words_in_phrase", "num_preceding_silences_in_sentence",
    "num_succeeding_silences_in_sentence", "dependency_depth",
    "word_lm_score_unigram", "word_pos_from_user_features",
    "morvay_word_embedding"};

// A small phonology: vowels a, o, r (syllabic), consonants t, n, l.
zovoru::tts::PhonologyDefinitions Definitions(const char* language) {
  zovoru::tts::PhonologyDefinitions defs;
  google::protobuf::TextFormat::ParseFromString(
      R"(
wordid_definition: "[a-z_0-9]+"
spelling_definition: "[a-zA-Z']+"
legalizing_vowel: "a"
phoneme_def { name: "a" vowel: true }
phoneme_def { name: "o" vowel: true rounded: true }
phoneme_def { name: "r" vowel: true syllabic_consonant: true }
phoneme_def { name: "t" manner: STOP }
phoneme_def { name: "n" manner: NASAL voiced: true }
phoneme_def { name: "l" manner: LATERAL voiced: true }
stress_def { stress: 0 vowels: "a o r" }
stress_def { stress: 1 vowels: "a o r" }
primary_stress: PRIMARY
)",
      &defs);
  // Set after the parse, because ParseFromString clears the message before filling it and would
  // drop a language set earlier.
  defs.set_language(language);
  return defs;
}

// Crossed with the whole of kFeatures, so names are also asked for at levels that do not define
// them.
const char* const kStreams[] = {"", "phoneme", "syllable", "word", "phrase"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zovoru::tts;  // NOLINT
  // Built on the first call and kept for the life of the process, so the setup cost is not paid
  // again for later inputs.
  static LinguisticFeatures* features = [] {
    auto* f = new LinguisticFeatures;
    f->Setup(Definitions("xx"));
    return f;
  }();
  if (size > 4096) return 0;
  Utterance utterance;
  if (!utterance.ParseFromArray(data, static_cast<int>(size))) return 0;
  const LinguisticStructure& s = utterance.linguistic();
  // Bounds the work: the counting functions walk these lists again for a single feature. The links
  // inside the messages are not limited here and may hold any number.
  if (s.phonemes_size() > 64 || s.syllables_size() > 64 ||
      s.words_size() > 64 || s.tokens_size() > 64) {
    return 0;
  }
  // The outcome does not gate the sweep, so utterances with inconsistent links still reach the
  // evaluation below.
  LinguisticStructureHelper(static_cast<const Utterance&>(utterance))
      .CheckIntegrity();
  const SpecificationHelper specs(utterance,
                                  Specification::PARAMETRIC_SYNTHESIS);
  // One spec costs 5 streams x 53 features x 3 positions x 5 syllable positions = 3975
  // evaluations, so eight specs already make 31800.
  const int num_specs = specs.num_specs() < 8 ? specs.num_specs() : 8;
  for (int i = 0; i < num_specs; ++i) {
    for (const char* stream : kStreams) {
      for (const char* feature : kFeatures) {
        for (int position = -1; position <= 1; ++position) {
          for (int s_position = -2; s_position <= 2; ++s_position) {
            LinguisticFeatureValue value;
            features->EvaluateNavigationFeature(
                utterance, specs, specs.Get(i), stream, feature, position,
                s_position, -1, 2, NavigationFeature::DIPHONE_LEFT, &value);
          }
        }
      }
    }
  }
  GetSyllabifiedPhonemes(utterance);
  GetWordsText(utterance);
  for (const Word& word : s.words()) GetSyllabifiedPhonemes(utterance, word);
  // A copy, since the Japanese step overwrites stress values and syllable features, while s still
  // refers to the parsed utterance.
  Utterance japanese = utterance;
  static Phonology* phonology = [] {
    auto* p = new Phonology;
    p->Init(Definitions("ja"));
    return p;
  }();
  // Needs the phonology built with "ja": for another non-empty language, such as the "xx" used
  // above, the function returns at once.
  AddJapaneseSyllableFeatures(*phonology, &japanese);
  return 0;
}
