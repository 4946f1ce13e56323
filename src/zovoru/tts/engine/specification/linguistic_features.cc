/*
 * Computes the linguistic feature values of a synthesis target by walking from the target to its
 * phoneme, syllable, word and phrase. Setup must succeed first: it loads the phonology and fills
 * the table that maps feature names to member functions. CalculateFeatureSet then takes navigation
 * features, custom features and questions in that order, evaluates each into a
 * LinguisticFeatureValue and appends the result to the FeatureData. Navigation features move to a
 * neighbouring target or item before reading a value, and questions compare such values with
 * constants or with each other. Errors are reported by a false return that passes up through the
 * callers.
 */
#include "zovoru/tts/engine/specification/linguistic_features.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "base/logging.h"
#include "strings/split.h"
#include "zovoru/tts/engine/specification/linguistic_features_links.h"
#include "zovoru/tts/engine/utterance/syntax_util.h"

namespace zovoru {
namespace tts {

using features_internal::At;
using features_internal::FirstChild;
using features_internal::IsPauseWord;
using features_internal::kPause;
using features_internal::LastChild;
using features_internal::OwnIndex;
using features_internal::Parent;
using features_internal::SetInt;
using features_internal::SetString;
using features_internal::SyllableOf;
using features_internal::WordOf;

namespace {

// The phoneme that a target belongs to, or null.
const Phoneme* PhonemeOf(const LinguisticStructure& s,
                         const Specification* spec) {
  return spec == nullptr ? nullptr : At(s.phonemes(), Parent(spec->links()));
}

// Float comparison within 32 float epsilons, relative for large values.
bool AlmostEqual(float x, float y) {
  // This test comes first so that two equal infinities match; the next one then rejects what is
  // left of infinities and NaN.
  if (x == y) return true;
  if (std::isinf(x) || std::isinf(y) || std::isnan(x) || std::isnan(y)) {
    return false;
  }
  const float e = 32 * std::numeric_limits<float>::epsilon();
  const float ax = std::fabs(x);
  const float ay = std::fabs(y);
  if (ax <= e && ay <= e) return true;
  // The tolerance is about 3.8e-6 for magnitudes up to 1 and grows in proportion above that:
  // around 1000 it is about 0.0038.
  return std::fabs(x - y) <= std::max(e, e * std::max(ax, ay));
}

const char* TypeName(LinguisticFeatureValType type) {
  switch (type) {
    case BOOL:
      return "BOOL";
    case INT:
      return "INT";
    case STRING:
      return "STRING";
    case FLOAT:
      return "FLOAT";
    case FLOAT_VECTOR:
      return "FLOAT_VECTOR";
  }
  // Reached only for a value outside the enum; the switch has no default on purpose of covering
  // each type by name.
  return "";
}

}  // namespace

// Each type goes to its own repeated field, so FeatureData keeps the order of values only within
// one type. A reader has to count positions per type: INT, STRING, INT fills int_features 0 and 1
// and string_features 0.
bool AppendFeatureValue(const LinguisticFeatureValue& value,
                        FeatureData* data) {
  switch (value.type) {
    case BOOL:
      data->add_bool_features(value.bool_value);
      return true;
    case INT:
      data->add_int_features(value.int_value);
      return true;
    case STRING:
      data->add_string_features(value.string_value);
      return true;
    case FLOAT:
      data->add_float_features(value.float_value);
      return true;
    case FLOAT_VECTOR:
      *data->add_float_vector_features() = value.float_vector_value;
      return true;
  }
  LOG(ERROR) << "Unsupported value type.";
  return false;
}

// Plain statements, commands and an unknown type all count as "NON_Q". The default takes the
// remaining types, so a newly added intonation type would be reported as "OTHER_Q" until it gets a
// case here.
std::string SentenceTypeFromIntonation(IntonationType type) {
  switch (type) {
    case UNKNOWN:
    case FULL_STATEMENT:
    case ELLIPTICAL_STATEMENT:
    case COMMAND:
      return "NON_Q";
    case NON_FINAL:
      return "NON_F";
    case WH_QUESTION:
      return "WH_Q";
    default:
      return "OTHER_Q";
  }
}

std::string WordPosFromUserFeatures(const Utterance& utterance,
                                    int word_index) {
  const LinguisticStructure& s = utterance.linguistic();
  const Word* word = At(s.words(), word_index);
  if (word == nullptr) return "";
  std::string text;
  // The word's own field wins as soon as it is set, even to an empty string; the token is asked
  // only when the word has none.
  if (word->has_user_features()) {
    text = word->user_features();
  } else if (const Token* token = At(s.tokens(), Parent(word->links()))) {
    text = token->user_features();
  }
  if (text.empty()) return "";
  const std::vector<std::string> fields = strings::Split(text, ",");
  // The tag is the first comma-separated field, and "*" stands for no tag: "NN,x" gives "NN",
  // while "*,x" gives an empty string.
  if (fields.empty() || fields[0] == "*") return "";
  return fields[0];
}

// Set-up.

bool LinguisticFeatures::Setup(const PhonologyDefinitions& definitions) {
  // Clearing first keeps definitions of an earlier Setup from mixing with the new ones.
  phonology_.Clear();
  if (!phonology_.Init(definitions)) {
    LOG(ERROR) << "Error: !(phonology_.Init(definitions))";
    return false;
  }
  // The names are the keys used in feature sets, so renaming one breaks the sets that ask for it.
  // Two names, phon_pos and diphone_position, share one function.
  const std::pair<const char*, NamedFeatureFunction> functions[] = {
      {"phrasing", &LinguisticFeatures::Phrasing},
      {"phon_pos", &LinguisticFeatures::PhonPos},
      {"diphone_position", &LinguisticFeatures::PhonPos},
      {"phone_position", &LinguisticFeatures::PhonePosition},
      {"sonorant_pollution", &LinguisticFeatures::SonorantPollution},
      {"num_phrases_in_sentence", &LinguisticFeatures::NumPhrasesInSentence},
      {"num_words_in_sentence", &LinguisticFeatures::NumWordsInSentence},
      {"num_syllables_in_sentence",
       &LinguisticFeatures::NumSyllablesInSentence},
      {"syntactic_linkage_to_left",
       &LinguisticFeatures::SyntacticLinkageToLeft},
      {"syntactic_linkage_to_right",
       &LinguisticFeatures::SyntacticLinkageToRight},
      {"offset_from_nucleus", &LinguisticFeatures::OffsetFromNucleusFeature},
      {"intonation_type", &LinguisticFeatures::IntonationTypeFeature},
      {"raw_intonation_type", &LinguisticFeatures::RawIntonationType},
      {"language", &LinguisticFeatures::Language},
      {"region", &LinguisticFeatures::Region},
      {"speaker_name", &LinguisticFeatures::SpeakerName},
      {"tessal_utterance_embedding", &LinguisticFeatures::UtteranceEmbedding},
  };
  // Assignment by key makes a repeated Setup overwrite the entries instead of duplicating them. A
  // failed phonology set-up returns before this point.
  for (const auto& entry : functions) {
    feature_functions_[entry.first] = entry.second;
  }
  return true;
}

// Named feature functions.

bool LinguisticFeatures::Phrasing(const Utterance& utterance,
                                  const Specification* spec,
                                  LinguisticFeatureValue* value) const {
  const LinguisticStructure& s = utterance.linguistic();
  const Phoneme* phoneme = PhonemeOf(s, spec);
  const int n = s.syllables_size();
  const int syllable = phoneme == nullptr ? -1 : Parent(phoneme->links());
  // The order of these tests matters. The last two syllables are decided by position alone, before
  // any stress is read, and since n - 1 is handled here, syllable + 1 below stays in range. With
  // syllables sil, A, B, sil, where A and B carry a stress value, A gives "mid", B gives "s-final"
  // and the last gives "sil".
  if (syllable < 0 || syllable >= n) {
    SetString("sil", value);
  } else if (syllable == n - 2) {
    SetString("s-final", value);
  } else if (syllable == n - 1) {
    SetString("sil", value);
  } else if (s.syllables(syllable).stress() == UNSPECIFIED_STRESS) {
    SetString("sil", value);
  } else if (s.syllables(syllable + 1).stress() == UNSPECIFIED_STRESS) {
    SetString("p-final", value);
  } else {
    SetString("mid", value);
  }
  return true;
}

// Describes a phoneme's place in its syllable and word as a short label, written to *position only
// on success. "#" marks a word edge, "i" a phoneme before the vowel, "f" one after it and "v" the
// vowel itself. In a one-syllable word k a t the labels are "#i11", "v" and "f11#"; a word made of
// a single vowel gives "#v#".
bool LinguisticFeatures::ComputePhonePosition(const LinguisticStructure& s,
                                              int index,
                                              std::string* position) const {
  const int n = s.phonemes_size();
  if (n == 0) {
    LOG(ERROR) << "No phoneme to compute a phone position for";
    return false;
  }
  // Clamping lets PhonPos ask for the phoneme before the first one: index -1 is answered with
  // phoneme 0.
  const int i = std::min(std::max(index, 0), n - 1);
  const Phoneme& phoneme = s.phonemes(i);
  if (phoneme.name() == kPause) {
    *position = "sil";
    return true;
  }
  const Syllable* syllable = SyllableOf(s, &phoneme);
  const Word* word = WordOf(s, syllable);
  if (syllable == nullptr || word == nullptr) {
    LOG(ERROR) << "Phoneme " << i << " is not linked to a syllable and word";
    return false;
  }
  const int first = FirstChild(syllable->links());
  const int last = LastChild(syllable->links());
  int vowel = -1;
  // The loop does not stop at the first hit, so the last vowel of the syllable becomes the
  // reference. The bounds guard against child links that point outside the phoneme list.
  for (int k = std::max(first, 0); k <= last && k < n; ++k) {
    if (phonology_.IsVowel(s.phonemes(k).name())) vowel = k;
  }
  if (vowel < 0) {
    LOG(ERROR) << "Couldn't find vowel in phon_pos for word: "
               << word->DebugString() << "\n"
               << "Probable cause is an illegal or corrupt"
               << " pronunciation for this word";
    return false;
  }
  // The word edges are found through the word's first and last syllable, so "#" appears at the
  // edges of the word and not at every syllable.
  const Syllable* first_syllable = At(s.syllables(), FirstChild(word->links()));
  const Syllable* last_syllable = At(s.syllables(), LastChild(word->links()));
  std::string result;
  if (first_syllable != nullptr && FirstChild(first_syllable->links()) == i) {
    result += "#";
  }
  // The first number counts from the syllable start and from 1, the second is the size of the
  // group before the vowel. In a syllable from 4 to 8 with its vowel at 6, phoneme 5 gives "i22";
  // after the vowel, phoneme 7 gives "f12", the first of two.
  if (i < vowel) {
    result +=
        "i" + std::to_string(i - first + 1) + std::to_string(vowel - first);
  } else if (i > vowel) {
    result += "f" + std::to_string(i - vowel) + std::to_string(last - vowel);
  } else {
    result += "v";
  }
  if (last_syllable != nullptr && LastChild(last_syllable->links()) == i) {
    result += "#";
  }
  *position = result;
  return true;
}

bool LinguisticFeatures::PhonPos(const Utterance& utterance,
                                 const Specification* spec,
                                 LinguisticFeatureValue* value) const {
  if (spec == nullptr) {
    SetString("", value);
    return true;
  }
  const LinguisticStructure& s = utterance.linguistic();
  const int p = Parent(spec->links());
  std::string left;
  std::string right;
  // The label joins the left neighbour and the phoneme itself. For the a in sil, k a, sil it is
  // "#i11-v#". The first phoneme is paired with itself through the clamping, so a leading pause
  // gives "sil-sil".
  if (!ComputePhonePosition(s, p - 1, &left) ||
      !ComputePhonePosition(s, p, &right)) {
    return false;
  }
  SetString(left + "-" + right, value);
  return true;
}

bool LinguisticFeatures::PhonePosition(const Utterance& utterance,
                                       const Specification* spec,
                                       LinguisticFeatureValue* value) const {
  if (spec == nullptr) {
    SetString("", value);
    return true;
  }
  std::string position;
  if (!ComputePhonePosition(utterance.linguistic(), Parent(spec->links()),
                            &position)) {
    return false;
  }
  SetString(position, value);
  return true;
}

bool LinguisticFeatures::SonorantPollution(
    const Utterance& utterance, const Specification* spec,
    LinguisticFeatureValue* value) const {
  const LinguisticStructure& s = utterance.linguistic();
  // The last target of the last phoneme has nothing to its right, so it gets "0" without asking
  // the phonology. The size test must come before the access to the last phoneme.
  if (spec == nullptr || s.phonemes_size() == 0 ||
      OwnIndex(spec->links()) ==
          LastChild(s.phonemes(s.phonemes_size() - 1).links())) {
    SetString("0", value);
    return true;
  }
  const int p = Parent(spec->links());
  const Phoneme* current = At(s.phonemes(), p);
  // The sum is widened to 64 bits so that it cannot overflow before At checks it. A missing
  // phoneme is passed on as an empty name.
  const Phoneme* next = At(s.phonemes(), int64{p} + 1);
  SetString(
      phonology_.GetFollowingSonorant(current == nullptr ? "" : current->name(),
                                      next == nullptr ? "" : next->name()),
      value);
  return true;
}

bool LinguisticFeatures::NumPhrasesInSentence(
    const Utterance& utterance, const Specification*,
    LinguisticFeatureValue* value) const {
  const LinguisticStructure& s = utterance.linguistic();
  // Counting starts at one phrase, and each pause between the first and last phoneme adds another:
  // sil k a sil t a sil gives 2. An empty utterance gives 1.
  int count = 1;
  for (int k = 1; k < s.phonemes_size() - 1; ++k) {
    if (s.phonemes(k).name() == kPause) ++count;
  }
  SetInt(count, value);
  return true;
}

bool LinguisticFeatures::NumWordsInSentence(
    const Utterance& utterance, const Specification*,
    LinguisticFeatureValue* value) const {
  const LinguisticStructure& s = utterance.linguistic();
  int count = 0;
  // The first and last word are left out whatever they are; pauses in between are skipped by their
  // id.
  for (int k = 1; k < s.words_size() - 1; ++k) {
    if (s.words(k).id() != kPause) ++count;
  }
  SetInt(count, value);
  return true;
}

bool LinguisticFeatures::NumSyllablesInSentence(
    const Utterance& utterance, const Specification*,
    LinguisticFeatureValue* value) const {
  const LinguisticStructure& s = utterance.linguistic();
  int count = 0;
  for (int k = 1; k < s.syllables_size() - 1; ++k) {
    // A pause syllable is recognised by its first phoneme. A syllable with no reachable first
    // phoneme is still counted.
    const Phoneme* first = At(s.phonemes(), FirstChild(s.syllables(k).links()));
    if (first == nullptr || first->name() != kPause) ++count;
  }
  SetInt(count, value);
  return true;
}

// Tells how closely a syllable is tied to the next word on one side. The answer is "high" inside a
// word, next to a pause, beside the first or last word of the utterance and for a target that has
// no word. Only a syllable at the word edge facing that side gets a value from the syntax.
std::string LinguisticFeatures::SyntacticLinkage(const LinguisticStructure& s,
                                                 const Specification* spec,
                                                 bool to_right) const {
  const Syllable* syllable = SyllableOf(s, PhonemeOf(s, spec));
  const Word* word = WordOf(s, syllable);
  // This check also covers the syllable, which is dereferenced next: WordOf has to give null for a
  // null syllable.
  if (word == nullptr) return "high";
  const int w = Parent(syllable->links());
  const int m = to_right ? w + 1 : w - 1;
  if (m < 1 || m > s.words_size() - 2) return "high";
  const int own = OwnIndex(syllable->links());
  if (to_right ? own != LastChild(word->links())
               : own != FirstChild(word->links())) {
    return "high";
  }
  const Word& neighbour = s.words(m);
  if (IsPauseWord(word) || IsPauseWord(&neighbour)) return "high";
  // The value of a word boundary is read from the word to its left. Asking to the right from one
  // word and to the left from the next therefore gives the same answer.
  return ::zovoru::tts::SyntacticLinkage(to_right ? word : &neighbour);
}

bool LinguisticFeatures::SyntacticLinkageToLeft(
    const Utterance& utterance, const Specification* spec,
    LinguisticFeatureValue* value) const {
  SetString(SyntacticLinkage(utterance.linguistic(), spec, false), value);
  return true;
}

bool LinguisticFeatures::SyntacticLinkageToRight(
    const Utterance& utterance, const Specification* spec,
    LinguisticFeatureValue* value) const {
  SetString(SyntacticLinkage(utterance.linguistic(), spec, true), value);
  return true;
}

// Gives 0 for the nucleus syllable, 1 for a syllable after it and -1 for one before it. -1 is also
// the result when no word is found or when the search ahead meets neither a nucleus nor a pause.
int LinguisticFeatures::OffsetFromNucleus(const LinguisticStructure& s,
                                          const Specification* spec) const {
  const Syllable* syllable = SyllableOf(s, PhonemeOf(s, spec));
  const Word* word = WordOf(s, syllable);
  if (word == nullptr) return -1;
  const int own = OwnIndex(syllable->links());
  if (word->syntax().contains_nucleus()) {
    const int first = FirstChild(word->links());
    const int last = LastChild(word->links());
    // The first syllable with primary stress is taken as the nucleus of the word. If none has it,
    // control falls through to the search in the following words.
    for (int c = std::max(first, 0); c <= last && c < s.syllables_size(); ++c) {
      if (phonology_.IsPrimaryStress(s.syllables(c).stress())) {
        return own > c ? 1 : (own == c ? 0 : -1);
      }
    }
  }
  // Looking ahead settles the side: a nucleus in a later word means it is still to come, while a
  // pause met first means the phrase ends without another one. The nucleus is tested before the
  // pause, and the last word is not visited.
  for (int m = Parent(syllable->links()) + 1; m < s.words_size() - 1; ++m) {
    const Word& next = s.words(m);
    if (next.syntax().contains_nucleus()) return -1;
    if (next.id() == kPause) return 1;
    // A pause may be recorded only on the token, either as its name or as a pause length, so the
    // word id alone is not enough.
    if (s.tokens_size() > 0) {
      const Token* token = At(s.tokens(), Parent(next.links()));
      if (token != nullptr &&
          (token->name() == kPause || token->has_pause_length())) {
        return 1;
      }
    }
  }
  return -1;
}

bool LinguisticFeatures::OffsetFromNucleusFeature(
    const Utterance& utterance, const Specification* spec,
    LinguisticFeatureValue* value) const {
  SetInt(OffsetFromNucleus(utterance.linguistic(), spec), value);
  return true;
}

const Word* LinguisticFeatures::IntonationWord(
    const LinguisticStructure& s, const Specification* spec) const {
  const Syllable* syllable = SyllableOf(s, PhonemeOf(s, spec));
  if (WordOf(s, syllable) == nullptr) return nullptr;
  // The intonation type is taken from the nearest word at or after the target's own that has one,
  // so a type set on the last word of a phrase also serves the words before it. The search does
  // not stop at pauses.
  for (int w = Parent(syllable->links()); w < s.words_size(); ++w) {
    if (s.words(w).has_intonation_type()) return &s.words(w);
  }
  return nullptr;
}

bool LinguisticFeatures::IntonationTypeFeature(
    const Utterance& utterance, const Specification* spec,
    LinguisticFeatureValue* value) const {
  const Word* word = IntonationWord(utterance.linguistic(), spec);
  // Without a typed word the result is the same as for UNKNOWN, which SentenceTypeFromIntonation
  // also maps to "NON_Q".
  SetString(word == nullptr
                ? "NON_Q"
                : SentenceTypeFromIntonation(word->intonation_type()),
            value);
  return true;
}

bool LinguisticFeatures::RawIntonationType(
    const Utterance& utterance, const Specification* spec,
    LinguisticFeatureValue* value) const {
  const Word* word = IntonationWord(utterance.linguistic(), spec);
  SetString(
      IntonationType_Name(word == nullptr ? UNKNOWN : word->intonation_type()),
      value);
  return true;
}

bool LinguisticFeatures::Language(const Utterance&, const Specification*,
                                  LinguisticFeatureValue* value) const {
  SetString(phonology_.language(), value);
  return true;
}

bool LinguisticFeatures::Region(const Utterance&, const Specification*,
                                LinguisticFeatureValue* value) const {
  SetString(phonology_.region(), value);
  return true;
}

bool LinguisticFeatures::SpeakerName(const Utterance& utterance,
                                     const Specification*,
                                     LinguisticFeatureValue* value) const {
  SetString(utterance.voice_params().speaker(), value);
  return true;
}

bool LinguisticFeatures::UtteranceEmbedding(
    const Utterance& utterance, const Specification*,
    LinguisticFeatureValue* value) const {
  // The value is the whole vector. As a navigation feature it can be narrowed to one element by
  // float_vector_index; as a custom feature it is appended whole.
  value->type = FLOAT_VECTOR;
  value->float_vector_value =
      utterance.external_utterance_vectors().kiv_utterance_embedding();
  return true;
}

// Feature-set calculation.

bool LinguisticFeatures::CalculateFeatureSet(const Utterance& utterance,
                                             const SpecificationHelper& specs,
                                             const Specification& spec,
                                             const FeatureSet& feature_set,
                                             FeatureData* data) const {
  // One record is reused for all features, so each evaluation has to set both the type and the
  // matching member. A failure returns at once and leaves the values appended so far in *data.
  LinguisticFeatureValue value;
  for (const NavigationFeature& nf : feature_set.nf()) {
    if (!EvaluateNavigationFeature(utterance, specs, spec, nf, &value) ||
        !AppendFeatureValue(value, data)) {
      return false;
    }
  }
  for (const CustomFeature& custom : feature_set.custom()) {
    if (!EvaluateCustomFeature(utterance, custom.feature(), &spec, &value) ||
        !AppendFeatureValue(value, data)) {
      return false;
    }
  }
  for (const Question& question : feature_set.question()) {
    bool answer = false;
    if (!EvaluateQuestion(utterance, specs, spec, question, &answer)) {
      return false;
    }
    // Answers share the bool field with BOOL values of the two loops above and come after them, so
    // changing the order of the loops would shift the positions a reader relies on.
    data->add_bool_features(answer);
  }
  return true;
}

bool LinguisticFeatures::EvaluateNavigationFeature(
    const Utterance& utterance, const SpecificationHelper& specs,
    const Specification& spec, const NavigationFeature& nf,
    LinguisticFeatureValue* value) const {
  return EvaluateNavigationFeature(
      utterance, specs, spec, nf.stream(), nf.feature(), nf.position(),
      nf.s_position(), nf.float_vector_index(), nf.dependency_parent(),
      nf.diphone_direction(), value);
}

bool LinguisticFeatures::EvaluateNavigationFeature(
    const Utterance& utterance, const SpecificationHelper& specs,
    const Specification& spec, const std::string& stream,
    const std::string& feature, int32 position, int32 s_position,
    int32 float_vector_index, int32 dependency_parent,
    NavigationFeature::DiphoneDirection diphone_direction,
    LinguisticFeatureValue* value) const {
  // A failed level evaluation fails the feature: its value record would
  // still hold the previous feature's value.
  if (!GetNavigatedFeature(utterance, specs, spec, stream, feature, position,
                           s_position, dependency_parent, diphone_direction,
                           value)) {
    return false;
  }
  // A negative index keeps the whole vector, and any other index turns the value into a single
  // FLOAT. For three elements, index 2 gives the last one, 3 is an error and -1 gives all three.
  if (value->type == FLOAT_VECTOR) {
    const int size = value->float_vector_value.value_size();
    if (float_vector_index >= size) {
      LOG(ERROR) << "Float vector index " << float_vector_index
                 << " out of bounds for vector of size " << size;
      return false;
    }
    if (float_vector_index >= 0) {
      const float element = value->float_vector_value.value(float_vector_index);
      value->float_vector_value.Clear();
      value->float_value = element;
      value->type = FLOAT;
    }
  }
  return true;
}

bool LinguisticFeatures::EvaluateCustomFeature(
    const Utterance& utterance, const std::string& feature,
    const Specification* spec, LinguisticFeatureValue* value) const {
  // The names come from the feature set, so an unknown one is an ordinary failure. The table is
  // filled by Setup; before that no name is found here.
  const auto it = feature_functions_.find(feature);
  if (it == feature_functions_.end()) {
    LOG(ERROR) << "Couldn't find definition for string feature: '" << feature
               << "'";
    return false;
  }
  return (this->*(it->second))(utterance, spec, value);
}

// Reads one feature of an item reached from the target. position first moves along the target
// list, then s_position moves within the chosen stream, counted from the phoneme of the target
// reached. Names in the function table work only for the specification stream.
bool LinguisticFeatures::GetNavigatedFeature(
    const Utterance& utterance, const SpecificationHelper& specs,
    const Specification& spec, const std::string& stream,
    const std::string& feature, int32 position, int32 s_position,
    int32 dependency_parent,
    NavigationFeature::DiphoneDirection diphone_direction,
    LinguisticFeatureValue* value) const {
  const LinguisticStructure& s = utterance.linguistic();
  int64 t = int64{OwnIndex(spec.links())} + position;
  // Any target outside the list becomes -1, which the code below takes as no target, so nearby
  // features at the utterance edges get a value for a missing item instead of failing.
  if (t < 0 || t > specs.num_specs() - 1) t = -1;
  int64 p = -1;
  int64 spec_index = -1;
  if (t >= 0) {
    p = Parent(specs.Get(static_cast<int>(t)).links());
    spec_index = t;
    // A diphone target hangs on its right-hand phoneme, so the left half is the phoneme before it,
    // and the matching target is one earlier too. Target 0 of sil-k has p = 1: the left side gives
    // phoneme 0 and no target.
    if (diphone_direction == NavigationFeature::DIPHONE_LEFT) {
      if (p > 0) p = p - 1;
      spec_index = t > 0 ? t - 1 : -1;
    }
  }

  if (stream.empty() || stream == "specification") {
    const Specification* item =
        spec_index >= 0 ? &specs.Get(static_cast<int>(spec_index)) : nullptr;
    // The table is searched before the plain fields, so a named function called "name" or "index"
    // would hide the field of that name. A function gets a null item when there is no target.
    const auto it = feature_functions_.find(feature);
    if (it != feature_functions_.end()) {
      return (this->*(it->second))(utterance, item, value);
    }
    return GetSpecificationFeature(item, static_cast<int>(spec_index), feature,
                                   value);
  }
  // The anchor phoneme, or null when the target lies outside.
  const Phoneme* anchor = At(s.phonemes(), p);
  if (stream == "phoneme") {
    const int64 i = p + s_position;
    return GetPhonemeFeature(&utterance, static_cast<int>(i),
                             At(s.phonemes(), i), feature, value);
  }
  if (stream == "syllable") {
    if (anchor == nullptr) {
      return GetSyllableFeature(utterance, -1, nullptr, feature, value);
    }
    // s_position counts syllables across the whole utterance, so it can lead into a neighbouring
    // word.
    const int64 i = int64{Parent(anchor->links())} + s_position;
    return GetSyllableFeature(utterance, static_cast<int>(i),
                              At(s.syllables(), i), feature, value);
  }
  if (stream == "word") {
    if (anchor == nullptr) {
      return GetWordFeature(utterance, -1, nullptr, feature, value);
    }
    const Syllable* syllable = SyllableOf(s, anchor);
    int64 w = int64{syllable == nullptr ? -1 : Parent(syllable->links())} +
              s_position;
    const Word* word = At(s.words(), w);
    if (word != nullptr) {
      // Climbs the dependency tree one head per step and stays on the word reached when there is
      // no further head. The step count bounds the loop even if the heads form a circle.
      for (int step = 0; step < dependency_parent; ++step) {
        if (!word->has_syntax() || !word->syntax().has_dependency_data() ||
            !word->syntax().dependency_data().has_head()) {
          break;
        }
        const uint32 head = word->syntax().dependency_data().head();
        // Head 0 ends the climb, so word 0 is never reached this way; other heads are used
        // directly as word indices.
        if (head == 0) break;
        if (head >= static_cast<uint32>(s.words_size())) {
          LOG(ERROR) << "Focused word position " << head
                     << " is out of bounds.";
          return false;
        }
        w = head;
        word = &s.words(static_cast<int>(w));
      }
    }
    return GetWordFeature(utterance, static_cast<int>(w), word, feature, value);
  }
  // A phrase is represented by its first word, the one right after a pause. The result stays null
  // when there are not enough pauses on the way, and GetPhraseFeature is called with that null.
  if (stream == "phrase") {
    const Word* phrase = nullptr;
    const Word* current = WordOf(s, SyllableOf(s, anchor));
    if (current != nullptr) {
      const int c = Parent(SyllableOf(s, anchor)->links());
      const int n = s.words_size();
      if (s_position == 0 && IsPauseWord(current)) {
        phrase = current;
      } else if (s_position <= 0) {
        // Walking left, the first pause opens the current phrase, so 1 - s_position pauses are
        // needed. In the words sil a b sil c sil, starting at c (4), position 0 stops at pause 3
        // and gives word 4; position -1 goes on to pause 0 and gives word 1.
        int64 count = 0;
        for (int k = c; k >= 0; --k) {
          if (s.words(k).id() == kPause) ++count;
          if (count == 1 - int64{s_position}) {
            phrase = At(s.words(), k + 1);
            break;
          }
        }
      } else if (c < n - 1) {
        int64 count = 0;
        for (int k = c; k <= n - 2; ++k) {
          if (s.words(k).id() == kPause) ++count;
          if (count == s_position) {
            phrase = At(s.words(), k + 1);
            break;
          }
        }
      }
    }
    return GetPhraseFeature(s, phrase, feature, value);
  }
  LOG(ERROR) << "No such stream: " << stream;
  return false;
}

bool LinguisticFeatures::GetSpecificationFeature(
    const Specification* spec, int index, const std::string& feature,
    LinguisticFeatureValue* value) {
  // A missing target answers with an empty name or index -1 and still succeeds; only an unknown
  // feature name is an error.
  if (feature == "name") {
    SetString(spec == nullptr ? "" : spec->name(), value);
    return true;
  }
  if (feature == "index") {
    SetInt(spec == nullptr ? -1 : index, value);
    return true;
  }
  LOG(ERROR) << "Specification does not have a feature called: " << feature;
  return false;
}

// Questions.

bool LinguisticFeatures::EvaluateQuestion(const Utterance& utterance,
                                          const SpecificationHelper& specs,
                                          const Specification& spec,
                                          const Question& question,
                                          bool* answer) const {
  // A question is either a group of sub-questions, evaluated by recursion, or a single comparison
  // with nf on its left side. The two forms must not be mixed.
  if (!question.has_nf()) {
    if (question.q_size() == 0) {
      LOG(ERROR) << "Neither nf nor q is specified in the question.";
      return false;
    }
    // The answer starts as true for AND and false for OR, the values that leave the first
    // sub-answer unchanged. All sub-questions are evaluated even when the result is already
    // settled, so an error in a later one still fails the whole group.
    const Question::Conjunction conj = question.conj();
    *answer = conj == Question::AND;
    for (const Question& sub : question.q()) {
      bool sub_answer = false;
      if (!EvaluateQuestion(utterance, specs, spec, sub, &sub_answer)) {
        return false;
      }
      if (conj == Question::OR) {
        *answer = *answer || sub_answer;
      } else if (conj == Question::AND) {
        *answer = *answer && sub_answer;
      } else {
        LOG(ERROR) << "Unsupported question conjunction type.";
        return false;
      }
    }
    return true;
  }
  const Question::Comparison comp = question.comp();
  if (comp != Question::EQ && comp != Question::LT) {
    LOG(ERROR) << "Unsupported question operator type";
    return false;
  }
  if (question.q_size() > 0) {
    LOG(ERROR) << "nf and q in Question are exclusive.";
    return false;
  }
  LinguisticFeatureValue left;
  if (!EvaluateNavigationFeature(utterance, specs, spec, question.nf(),
                                 &left)) {
    LOG(ERROR) << "Question missing required LHS: "
               << question.ShortDebugString();
    return false;
  }
  const bool less = comp == Question::LT;
  // Without a right-hand feature the type of the left value picks the constant: ival, sval or
  // fval. A BOOL value is itself the answer, whatever the comparison says.
  if (!question.has_rhs()) {
    switch (left.type) {
      case BOOL:
        *answer = left.bool_value;
        return true;
      case INT:
        *answer = less ? left.int_value < question.ival()
                       : left.int_value == question.ival();
        return true;
      case STRING:
        if (less) {
          LOG(ERROR) << "Only EQ comparison is supported for string type.";
          return false;
        }
        *answer = left.string_value == question.sval();
        return true;
      // LT compares exactly while EQ allows a tolerance, so 0.999999 against 1 answers true to
      // both.
      case FLOAT:
        *answer = less ? left.float_value < question.fval()
                       : AlmostEqual(left.float_value, question.fval());
        return true;
      default:
        LOG(ERROR) << "Navigation type " << TypeName(left.type)
                   << " is not supported in questions.";
        return false;
    }
  }
  LinguisticFeatureValue right;
  if (!EvaluateNavigationFeature(utterance, specs, spec, question.rhs(),
                                 &right)) {
    return false;
  }
  // Types are not converted, so comparing an INT with a FLOAT is an error even when the numbers
  // agree.
  if (left.type != right.type) {
    LOG(ERROR) << "Types of features specified in nf lhs ("
               << TypeName(left.type) << ") "
               << "and rhs (" << TypeName(right.type) << ") are different.";
    return false;
  }
  switch (left.type) {
    // Two BOOL values are compared for equality under LT as well as under EQ.
    case BOOL:
      *answer = left.bool_value == right.bool_value;
      return true;
    case INT:
      *answer = less ? left.int_value < right.int_value
                     : left.int_value == right.int_value;
      return true;
    case STRING:
      if (less) {
        LOG(ERROR) << "Only EQ comparison is supported for string type.";
        return false;
      }
      *answer = left.string_value == right.string_value;
      return true;
    case FLOAT:
      *answer = less ? left.float_value < right.float_value
                     : AlmostEqual(left.float_value, right.float_value);
      return true;
    // A FLOAT_VECTOR ends here unless float_vector_index has already reduced it to one element.
    default:
      LOG(ERROR) << "Navigation type " << TypeName(left.type)
                 << " is not supported in questions.";
      return false;
  }
}

}  // namespace tts
}  // namespace zovoru
