#include "voicedata/hts/hts_question_map.h"

#include <algorithm>
#include <set>
#include <sstream>

#include "zovoru/kelvo/engine/hmm/labels/hmm_labels.h"

namespace voicedata {
namespace hts {
namespace {

using zovoru::kelvo::hmm::ContextCode;
using zovoru::kelvo::hmm::EscapeLabelValue;
using zovoru::kelvo::hmm::LevelLetter;

enum class ValueKind {
  kPhone,     // a phone slot of the phone part
  kNumber,    // a count or position
  kStress,    // 0 or 1
  kWordType,  // festival's word class
  kVowel,     // the vowel of a syllable
  kEndTone,   // a ToBI end tone
};

// Every way in which a field of the HTS label is mapped to an engine
// feature that is not quite the same. The fields below name these, and the
// conversion report lists this table, so that the two cannot drift apart.
enum Approximation {
  kExact = -1,
  kAccent,
  kAccentedCount,
  kAccentDistance,
  kStressedCount,
  kWordClass,
  kEndTone,
  kNoWord,
  kNoNeighbour,
  kUtteranceCounts,
  kPhraseCounts,
  kPhraseNumbers,
  kNotApplicable,
  kNumApproximations,
};

struct ApproximationKind {
  Approximation id;
  const char* key;   // the name in the report
  const char* note;  // what the HTS label holds and what the engine gives
};

constexpr ApproximationKind kApproximations[] = {
    {kAccent, "accent",
     "a2/b2/c2 (pitch accent of the previous/current/next syllable): the "
     "engine computes no accent; mapped to the syllable's stress "
     "(stress 1 and 2 as accented)"},
    {kAccentedCount, "accented_count",
     "b10/b11 (accented syllables before/after the current one in the "
     "phrase): mapped to num_stressed_syllables_before/after_this_in_phrase"},
    {kAccentDistance, "accent_distance",
     "b14/b15 (syllables from the previous/to the next accented syllable): "
     "mapped to num_syllables_to_previous/next_stressed_syllable"},
    {kStressedCount, "stressed_count",
     "b8 (stressed syllables before the current one): the engine's "
     "num_stressed_syllables_before_this_in_phrase also counts the current "
     "syllable when it is stressed"},
    {kWordClass, "word_class",
     "d1/e1/f1 (festival's part-of-speech class of the previous/current/"
     "next word): the engine's word_type names the function word itself; "
     "each class is mapped to the words that festival, labelling the "
     "lexicon, puts in it (the word-class file)"},
    {kEndTone, "end_tone",
     "h5 (ToBI end tone of the phrase): the engine's tobi_end_tone is "
     "always L; L-L% is mapped to L, every other tone never matches"},
    {kNoWord, "no_word",
     "d1/f1 value 0 (no previous/next word): mapped to the pause word "
     "type sil"},
    {kNoNeighbour, "no_neighbour",
     "value 0 of the stress or a count of the previous/next syllable or "
     "word (HTS: no such neighbour): also matches a pause neighbour "
     "(stress or word type sil)"},
    {kUtteranceCounts, "utterance_counts",
     "j1/j2 (syllables and words of the utterance): the engine's counts "
     "include the pauses; mapped to the HTS count plus one pause before "
     "each phrase and one after the last, for utterances of up to 10 "
     "phrases"},
    {kPhraseCounts, "phrase_counts",
     "h1/h2 (syllables and words of the phrase), b6/b7/e3/e4 (positions "
     "of the syllable and word in the phrase) and g1/g2/i1/i2 (syllables "
     "and words of the previous/next phrase): the engine's phrase of an "
     "unbroken utterance holds its opening and closing pause (the HTS "
     "count plus 2, the HTS position plus 1); in an utterance with phrase "
     "breaks the pauses are phrases of their own and the spoken phrases "
     "match HTS's; the layout is read off the stress of the phrase's first "
     "syllable"},
    {kPhraseNumbers, "phrase_numbers",
     "h3/h4 (position of the phrase in the utterance): the engine numbers "
     "the spoken phrases as HTS does; HTS gives every pause the first "
     "phrase's forward position 1 and the number of phrases as backward "
     "position, which the mapping answers for every pause"},
    {kNotApplicable, "not_applicable",
     "value x (field does not apply, HTS writes it for pauses): mapped to "
     "the current phone being the pause sil"},
};

constexpr bool ApproximationsInOrder() {
  for (int i = 0; i < kNumApproximations; ++i) {
    if (kApproximations[i].id != i) return false;
  }
  return sizeof(kApproximations) / sizeof(kApproximations[0]) ==
         kNumApproximations;
}
static_assert(ApproximationsInOrder(),
              "kApproximations lists every approximation in enum order");

const char* Key(Approximation approximation) {
  return kApproximations[approximation].key;
}

// One field of the HTS label.
struct Field {
  const char* name;   // "p1" ... "j3"
  const char* left;   // delimiter before the value ("" at the label start)
  const char* right;  // delimiter after the value ("" at the label end)
  ValueKind kind;
  int slot;  // phone slot: 0 LL, 1 L, 2 C, 3 R, 4 RR
  // The engine feature that gives the value, and where it is computed.
  const char* level;
  const char* context;
  const char* feature;
  // The approximation the field needs (kExact when the feature matches).
  Approximation approximation;
};

const Field kFields[] = {
    {"p1", "", "^", ValueKind::kPhone, 0, "", "", "", kExact},
    {"p2", "^", "-", ValueKind::kPhone, 1, "", "", "", kExact},
    {"p3", "-", "+", ValueKind::kPhone, 2, "", "", "", kExact},
    {"p4", "+", "=", ValueKind::kPhone, 3, "", "", "", kExact},
    {"p5", "=", "@", ValueKind::kPhone, 4, "", "", "", kExact},
    {"p6", "@", "_", ValueKind::kNumber, 0, "segment", "this",
     "forward_position_of_phoneme_in_syllable", kExact},
    {"p7", "_", "/A:", ValueKind::kNumber, 0, "segment", "this",
     "backward_position_of_phoneme_in_syllable", kExact},
    {"a1", "/A:", "_", ValueKind::kStress, 0, "syllable", "prev", "stress",
     kExact},
    {"a2", "_", "_", ValueKind::kStress, 0, "syllable", "prev", "stress",
     kAccent},
    {"a3", "_", "/B:", ValueKind::kNumber, 0, "syllable", "prev",
     "num_phonemes_in_syllable", kExact},
    {"b1", "/B:", "-", ValueKind::kStress, 0, "syllable", "this", "stress",
     kExact},
    {"b2", "-", "-", ValueKind::kStress, 0, "syllable", "this", "stress",
     kAccent},
    {"b3", "-", "@", ValueKind::kNumber, 0, "syllable", "this",
     "num_phonemes_in_syllable", kExact},
    {"b4", "@", "-", ValueKind::kNumber, 0, "syllable", "this",
     "forward_position_of_syllable_in_word", kExact},
    {"b5", "-", "&", ValueKind::kNumber, 0, "syllable", "this",
     "backward_position_of_syllable_in_word", kExact},
    {"b6", "&", "-", ValueKind::kNumber, 0, "syllable", "this",
     "forward_position_of_syllable_in_phrase", kPhraseCounts},
    {"b7", "-", "#", ValueKind::kNumber, 0, "syllable", "this",
     "backward_position_of_syllable_in_phrase", kPhraseCounts},
    {"b8", "#", "-", ValueKind::kNumber, 0, "syllable", "this",
     "num_stressed_syllables_before_this_in_phrase", kStressedCount},
    {"b9", "-", "$", ValueKind::kNumber, 0, "syllable", "this",
     "num_stressed_syllables_after_this_in_phrase", kExact},
    {"b10", "$", "-", ValueKind::kNumber, 0, "syllable", "this",
     "num_stressed_syllables_before_this_in_phrase", kAccentedCount},
    {"b11", "-", "!", ValueKind::kNumber, 0, "syllable", "this",
     "num_stressed_syllables_after_this_in_phrase", kAccentedCount},
    {"b12", "!", "-", ValueKind::kNumber, 0, "syllable", "this",
     "num_syllables_to_previous_stressed_syllable", kExact},
    {"b13", "-", ";", ValueKind::kNumber, 0, "syllable", "this",
     "num_syllables_to_next_stressed_syllable", kExact},
    {"b14", ";", "-", ValueKind::kNumber, 0, "syllable", "this",
     "num_syllables_to_previous_stressed_syllable", kAccentDistance},
    {"b15", "-", "|", ValueKind::kNumber, 0, "syllable", "this",
     "num_syllables_to_next_stressed_syllable", kAccentDistance},
    {"b16", "|", "/C:", ValueKind::kVowel, 0, "syllable", "this",
     "syllable_vowel_name", kExact},
    {"c1", "/C:", "+", ValueKind::kStress, 0, "syllable", "next", "stress",
     kExact},
    {"c2", "+", "+", ValueKind::kStress, 0, "syllable", "next", "stress",
     kAccent},
    {"c3", "+", "/D:", ValueKind::kNumber, 0, "syllable", "next",
     "num_phonemes_in_syllable", kExact},
    {"d1", "/D:", "_", ValueKind::kWordType, 0, "word", "prev", "word_type",
     kWordClass},
    {"d2", "_", "/E:", ValueKind::kNumber, 0, "word", "prev",
     "num_syllables_in_word", kExact},
    {"e1", "/E:", "+", ValueKind::kWordType, 0, "word", "this", "word_type",
     kWordClass},
    {"e2", "+", "@", ValueKind::kNumber, 0, "word", "this",
     "num_syllables_in_word", kExact},
    {"e3", "@", "+", ValueKind::kNumber, 0, "word", "this",
     "forward_position_of_word_in_phrase", kPhraseCounts},
    {"e4", "+", "&", ValueKind::kNumber, 0, "word", "this",
     "backward_position_of_word_in_phrase", kPhraseCounts},
    {"e5", "&", "+", ValueKind::kNumber, 0, "word", "this",
     "num_content_words_before_this_in_phrase", kExact},
    {"e6", "+", "#", ValueKind::kNumber, 0, "word", "this",
     "num_content_words_after_this_in_phrase", kExact},
    {"e7", "#", "+", ValueKind::kNumber, 0, "word", "this",
     "num_words_to_previous_content_word", kExact},
    {"e8", "+", "/F:", ValueKind::kNumber, 0, "word", "this",
     "num_words_to_next_content_word", kExact},
    {"f1", "/F:", "_", ValueKind::kWordType, 0, "word", "next", "word_type",
     kWordClass},
    {"f2", "_", "/G:", ValueKind::kNumber, 0, "word", "next",
     "num_syllables_in_word", kExact},
    {"g1", "/G:", "_", ValueKind::kNumber, 0, "phrase", "prev",
     "num_syllables_in_phrase", kPhraseCounts},
    {"g2", "_", "/H:", ValueKind::kNumber, 0, "phrase", "prev",
     "num_words_in_phrase", kPhraseCounts},
    {"h1", "/H:", "=", ValueKind::kNumber, 0, "phrase", "this",
     "num_syllables_in_phrase", kPhraseCounts},
    {"h2", "=", "@", ValueKind::kNumber, 0, "phrase", "this",
     "num_words_in_phrase", kPhraseCounts},
    {"h3", "@", "=", ValueKind::kNumber, 0, "phrase", "this",
     "forward_position_of_phrase_in_utterance", kPhraseNumbers},
    {"h4", "=", "|", ValueKind::kNumber, 0, "phrase", "this",
     "backward_position_of_phrase_in_utterance", kPhraseNumbers},
    {"h5", "|", "/I:", ValueKind::kEndTone, 0, "phrase", "this",
     "tobi_end_tone", kEndTone},
    {"i1", "/I:", "=", ValueKind::kNumber, 0, "phrase", "next",
     "num_syllables_in_phrase", kPhraseCounts},
    {"i2", "=", "/J:", ValueKind::kNumber, 0, "phrase", "next",
     "num_words_in_phrase", kPhraseCounts},
    {"j1", "/J:", "+", ValueKind::kNumber, 0, "utterance", "this",
     "num_syllables_in_utterance", kUtteranceCounts},
    {"j2", "+", "-", ValueKind::kNumber, 0, "utterance", "this",
     "num_words_in_utterance", kUtteranceCounts},
    {"j3", "-", "", ValueKind::kNumber, 0, "utterance", "this",
     "num_phrases_in_utterance", kExact},
};

// The code of each engine feature in "hts_features" (upper case, so that a
// tag never reads as a context code or level letter of another).
const std::pair<const char*, const char*> kFeatureCodes[] = {
    {"forward_position_of_phoneme_in_syllable", "PF"},
    {"backward_position_of_phoneme_in_syllable", "PB"},
    {"stress", "S"},
    {"num_phonemes_in_syllable", "NP"},
    {"forward_position_of_syllable_in_word", "SWF"},
    {"backward_position_of_syllable_in_word", "SWB"},
    {"forward_position_of_syllable_in_phrase", "SPF"},
    {"backward_position_of_syllable_in_phrase", "SPB"},
    {"num_stressed_syllables_before_this_in_phrase", "SSB"},
    {"num_stressed_syllables_after_this_in_phrase", "SSA"},
    {"num_syllables_to_previous_stressed_syllable", "DSP"},
    {"num_syllables_to_next_stressed_syllable", "DSN"},
    {"syllable_vowel_name", "V"},
    {"word_type", "T"},
    {"num_syllables_in_word", "NS"},
    {"forward_position_of_word_in_phrase", "WPF"},
    {"backward_position_of_word_in_phrase", "WPB"},
    {"num_content_words_before_this_in_phrase", "CB"},
    {"num_content_words_after_this_in_phrase", "CA"},
    {"num_words_to_previous_content_word", "DCP"},
    {"num_words_to_next_content_word", "DCN"},
    {"num_syllables_in_phrase", "NSP"},
    {"num_words_in_phrase", "NWP"},
    {"forward_position_of_phrase_in_utterance", "PUF"},
    {"backward_position_of_phrase_in_utterance", "PUB"},
    {"tobi_end_tone", "E"},
    {"num_syllables_in_utterance", "NSU"},
    {"num_words_in_utterance", "NWU"},
    {"num_phrases_in_utterance", "NPU"},
};

std::string FeatureCode(const std::string& feature) {
  for (const auto& entry : kFeatureCodes) {
    if (feature == entry.first) return entry.second;
  }
  return std::string();
}

std::string Tag(const std::string& level, const std::string& context,
                const std::string& feature) {
  return ContextCode(context) + LevelLetter(level) + FeatureCode(feature);
}

std::string Tag(const Field& field) {
  return Tag(field.level, field.context, field.feature);
}

std::string FieldPattern(const Field& field, const std::string& value) {
  return "*/" + Tag(field) + ":" + EscapeLabelValue(value) + ":*";
}

// The pattern of the engine's phone part that names `phone` in `slot`.
std::string PhonePattern(int slot, const std::string& phone) {
  switch (slot) {
    case 0:
      return "<" + phone + "^*";
    case 1:
      return "*^" + phone + "-*";
    case 2:
      return "*-" + phone + "+*";
    case 3:
      return "*+" + phone + "=*";
    default:
      return "*=" + phone + ">*";
  }
}

// HTS writes "x" where a field does not apply, which is where the current
// phone is a pause.
const char kPausePattern[] = "*-sil+*";

bool IsNumber(const std::string& value) {
  if (value.empty()) return false;
  for (char c : value) {
    if ((c < '0' || c > '9') && c != '?') return false;
  }
  return true;
}

bool IsPhoneLike(const std::string& value) {
  if (value.empty() || IsNumber(value)) return false;
  for (char c : value) {
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '#' ||
          (c >= '0' && c <= '9') || c == '_')) {
      return false;
    }
  }
  return true;
}

// Numbers with '?' stand for every digit in its place.
std::vector<std::string> ExpandDigits(const std::string& value) {
  std::vector<std::string> out(1, std::string());
  for (char c : value) {
    std::vector<std::string> next;
    for (const std::string& prefix : out) {
      if (c == '?') {
        for (char d = '0'; d <= '9'; ++d) next.push_back(prefix + d);
      } else {
        next.push_back(prefix + c);
      }
    }
    out.swap(next);
  }
  return out;
}

bool ValueFits(const Field& field, const std::string& value) {
  if (value == "x") return true;
  switch (field.kind) {
    case ValueKind::kPhone:
    case ValueKind::kVowel:
      return IsPhoneLike(value);
    case ValueKind::kNumber:
      return IsNumber(value) && value.size() <= 6 &&
             std::count(value.begin(), value.end(), '?') <= 2;
    case ValueKind::kStress:
      return value == "0" || value == "1";
    case ValueKind::kWordType: {
      const std::vector<std::string>& names = FunctionWordClassNames();
      return value == "0" || value == "content" ||
             std::find(names.begin(), names.end(), value) != names.end();
    }
    case ValueKind::kEndTone:
      return !value.empty() && value.find('?') == std::string::npos;
  }
  return false;
}

// The fields that a pattern can name, with the value it asks for.
std::vector<std::pair<const Field*, std::string>> Candidates(
    const std::string& pattern) {
  std::vector<std::pair<const Field*, std::string>> out;
  const bool open_start = !pattern.empty() && pattern.front() == '*';
  const bool open_end = pattern.size() > 1 && pattern.back() == '*';
  const std::string core =
      pattern.substr(open_start ? 1 : 0, pattern.size() - (open_start ? 1 : 0) -
                                             (open_end ? 1 : 0));
  for (const Field& field : kFields) {
    const std::string left = field.left;
    const std::string right = field.right;
    // The first field is anchored at the label start, the last at its end.
    if (left.empty() == open_start) continue;
    if (right.empty() == open_end) continue;
    if (core.size() <= left.size() + right.size()) continue;
    if (core.compare(0, left.size(), left) != 0) continue;
    if (core.compare(core.size() - right.size(), right.size(), right) != 0) {
      continue;
    }
    const std::string value =
        core.substr(left.size(), core.size() - left.size() - right.size());
    if (value.find('*') != std::string::npos) continue;
    if (!ValueFits(field, value)) continue;
    out.push_back({&field, value});
  }
  return out;
}

// HTS writes 0 for the counts and stress of a neighbouring syllable or word
// that does not exist; the engine's neighbour is then a pause (syllable
// stress and word type "sil"). Missing phrases are read by
// PhraseCondition.
const char* AbsentNeighbourPattern(const Field& field) {
  static const std::pair<const char*, const char*> kPatterns[] = {
      {"a1", "*/p1sS:sil:*"}, {"a2", "*/p1sS:sil:*"}, {"a3", "*/p1sS:sil:*"},
      {"c1", "*/n1sS:sil:*"}, {"c2", "*/n1sS:sil:*"}, {"c3", "*/n1sS:sil:*"},
      {"d2", "*/p1wT:sil:*"}, {"f2", "*/n1wT:sil:*"},
  };
  for (const auto& entry : kPatterns) {
    if (std::string(field.name) == entry.first) return entry.second;
  }
  return nullptr;
}

void AddUnique(const std::string& pattern, std::vector<std::string>* out) {
  if (std::find(out->begin(), out->end(), pattern) == out->end()) {
    out->push_back(pattern);
  }
}

// Phrase and utterance fields. The engine lays out the phrases of an
// utterance in one of two ways:
//
// - an utterance without a phrase break inside is one phrase that holds its
//   opening and closing pause;
// - in an utterance with phrase breaks, the pause at each break and the
//   pauses at the two ends are phrases of their own named "sil" between the
//   spoken phrases, which then hold what HTS's phrases hold.
//
// The stress of the first syllable of the phone's phrase tells the two
// apart: "sil" for the one phrase of an unbroken utterance (it begins with
// the opening pause) and for a pause phrase, a digit for a spoken phrase. The
// previous and next phrase pass over a pause phrase to the last and the first
// phone of the spoken phrase beyond; where there is none, they stay at the
// pause phrase, or, without one, at the phone itself. The engine numbers the
// phrases between pause phrases 1, 2, ... as HTS does.

// An engine label field and the value asked for.
struct Term {
  std::string level;
  std::string context;
  std::string feature;
  std::string value;
};

// Fields asked for together; `pause`: the phone is a pause as well.
struct Conjunction {
  bool pause = false;
  std::vector<Term> terms;
};

// Holds when any one of its conjunctions holds.
using Condition = std::vector<Conjunction>;

const char kPhrase[] = "phrase";

// Utterances with more phrases than this answer no utterance count.
constexpr int kMaxPhrases = 10;

Condition Is(const std::string& level, const std::string& context,
             const std::string& feature, const std::string& value) {
  Conjunction conjunction;
  conjunction.terms.push_back({level, context, feature, value});
  return {conjunction};
}

Condition Is(const std::string& level, const std::string& context,
             const std::string& feature, int value) {
  return Is(level, context, feature, std::to_string(value));
}

Condition Is(const Field& field, int value) {
  return Is(field.level, field.context, field.feature, value);
}

Condition PausePhone() {
  Conjunction conjunction;
  conjunction.pause = true;
  return {conjunction};
}

Condition Or(std::initializer_list<Condition> conditions) {
  Condition out;
  for (const Condition& condition : conditions) {
    out.insert(out.end(), condition.begin(), condition.end());
  }
  return out;
}

Condition And(std::initializer_list<Condition> conditions) {
  Condition out(1);
  for (const Condition& condition : conditions) {
    Condition next;
    for (const Conjunction& left : out) {
      for (const Conjunction& right : condition) {
        Conjunction both = left;
        both.pause = left.pause || right.pause;
        both.terms.insert(both.terms.end(), right.terms.begin(),
                          right.terms.end());
        next.push_back(both);
      }
    }
    out.swap(next);
  }
  return out;
}

// The syllable of the phone that `context` finds is spoken (its stress is a
// digit) or a pause (its stress is "sil").
Condition Spoken(const std::string& level, const std::string& context) {
  return Or({Is(level, context, "stress", "0"),
             Is(level, context, "stress", "1"),
             Is(level, context, "stress", "2")});
}

Condition Silent(const std::string& level, const std::string& context) {
  return Is(level, context, "stress", "sil");
}

// One pattern for all the fields of a conjunction, in the order the engine
// writes them: sorted by "<level>+<context>+<feature>".
std::string PatternOf(const Conjunction& conjunction) {
  std::vector<Term> terms = conjunction.terms;
  const auto key = [](const Term& term) {
    return term.level + "+" + term.context + "+" + term.feature;
  };
  std::sort(terms.begin(), terms.end(),
            [&key](const Term& a, const Term& b) { return key(a) < key(b); });
  std::string out = conjunction.pause ? kPausePattern : "*";
  for (const Term& term : terms) {
    out += "/" + Tag(term.level, term.context, term.feature) + ":" +
           EscapeLabelValue(term.value) + ":*";
  }
  return out;
}

// The engine's answer to the HTS phrase or utterance field `field` holding
// `value` (the field table names the approximation); false for the other
// fields.
bool PhraseCondition(const Field& field, int value, Condition* condition) {
  const std::string name = field.name;
  const Condition spoken = Spoken("syllable", "this");
  // A spoken phone of an unbroken utterance, and one of an utterance with
  // phrase breaks.
  const Condition whole = And({Silent(kPhrase, "this"), spoken});
  const Condition split = Spoken(kPhrase, "this");
  const Condition one_phrase =
      Is("utterance", "this", "num_phrases_in_utterance", 1);
  if (name == "b6" || name == "b7" || name == "e3" || name == "e4" ||
      name == "h1" || name == "h2") {
    // The phrase of an unbroken utterance holds a pause before its first
    // syllable and word and one after its last.
    const int pauses = (name == "h1" || name == "h2") ? 2 : 1;
    *condition = Or({And({whole, Is(field, value + pauses)}),
                     And({split, Is(field, value)})});
    return true;
  }
  if (name == "g1" || name == "g2" || name == "i1" || name == "i2") {
    // HTS gives a pause the phrase before it (g) and after it (i); 0 where
    // there is none.
    const bool before = name[0] == 'g';
    const std::string side = field.context;
    // The context reaches the last word of the phrase before (g) or the
    // first word of the phrase after (i); `end` places the pause at this end
    // of the utterance (the opening pause for g, the closing one for i) in
    // its phrase.
    const char* reached = before ? "backward_position_of_word_in_phrase"
                                 : "forward_position_of_word_in_phrase";
    const char* end = before ? "forward_position_of_word_in_phrase"
                             : "backward_position_of_word_in_phrase";
    if (value == 0) {
      // No phrase on this side: the spoken phones of an unbroken utterance,
      // those of the spoken phrase next to the pause phrase at this end, and
      // the pause at this end.
      *condition = Or({whole, And({Silent(kPhrase, side), split}),
                       And({PausePhone(), Silent(kPhrase, side),
                            Is("word", "this", end, 1)})});
    } else {
      // The spoken phrase beyond; in an unbroken utterance, the pause at the
      // other end has the whole phrase on this side.
      *condition =
          Or({And({Spoken(kPhrase, side), Is(kPhrase, side, reached, 1),
                   Is(field, value)}),
              And({PausePhone(), one_phrase, Is("word", "this", reached, 1),
                   Is(kPhrase, "this", field.feature, value + 2)})});
    }
    return true;
  }
  if (name == "h3") {
    // HTS places every pause in the first phrase.
    *condition = value == 1 ? Or({Is(field, 1), PausePhone()})
                            : And({split, Is(field, value)});
    return true;
  }
  if (name == "h4") {
    // HTS places every pause in the first phrase, counted from the end.
    *condition =
        Or({And({spoken, Is(field, value)}),
            And({PausePhone(),
                 Is("utterance", "this", "num_phrases_in_utterance", value)})});
    return true;
  }
  if (name == "j1" || name == "j2") {
    // The engine counts the pauses too: one before each phrase and one after
    // the last.
    Condition any;
    for (int phrases = 1; phrases <= kMaxPhrases; ++phrases) {
      any =
          Or({any,
              And({Is("utterance", "this", "num_phrases_in_utterance", phrases),
                   Is(field, value + phrases + 1)})});
    }
    *condition = any;
    return true;
  }
  return false;
}

}  // namespace

const std::map<std::string, std::string>& ApproximationNotes() {
  static const auto* notes = [] {
    auto* map = new std::map<std::string, std::string>;
    for (const ApproximationKind& kind : kApproximations) {
      (*map)[kind.key] = kind.note;
    }
    return map;
  }();
  return *notes;
}

std::string EnginePhone(const std::string& festival_phone) {
  if (festival_phone == "pau" || festival_phone == "h#" ||
      festival_phone == "brth" || festival_phone == "x") {
    return "sil";
  }
  return festival_phone;
}

const std::vector<std::string>& EnginePhones() {
  static const auto* phones = new std::vector<std::string>{
      "aa", "ae", "ah", "ao", "aw", "ax", "axr", "ay", "b",  "ch",
      "d",  "dh", "dx", "eh", "el", "em", "en",  "er", "ey", "f",
      "g",  "hh", "hv", "ih", "ix", "iy", "jh",  "k",  "l",  "m",
      "n",  "ng", "nx", "ow", "oy", "p",  "r",   "s",  "sh", "t",
      "th", "uh", "uw", "v",  "w",  "y",  "z",   "zh", "sil"};
  return *phones;
}

bool RewriteQuestion(const HtsQuestion& question,
                     const WordClasses& word_classes, RewrittenQuestion* result,
                     std::string* error) {
  *result = RewrittenQuestion();
  result->name = question.name;
  for (const std::string& pattern : question.patterns) {
    auto candidates = Candidates(pattern);
    if (candidates.size() > 1) {
      // Only p5 (a phone) and h2 (a count) share their delimiters; a value
      // that fits both ("x") is decided by the question's name.
      const bool phrase = question.name.find("Phrase") != std::string::npos ||
                          question.name.find("Word") != std::string::npos;
      candidates.erase(
          std::remove_if(candidates.begin(), candidates.end(),
                         [&](const std::pair<const Field*, std::string>& c) {
                           return (c.first->kind == ValueKind::kPhone) ==
                                  phrase;
                         }),
          candidates.end());
    }
    if (candidates.size() != 1) {
      *error = "question " + question.name + ": the pattern \"" + pattern +
               "\" names " +
               (candidates.empty() ? std::string("no field")
                                   : std::string("more than one field")) +
               " of the HTS full-context label that this converter can map";
      return false;
    }
    const Field& field = *candidates[0].first;
    const std::string& value = candidates[0].second;
    // The values x (no field) and, for a word class, 0 (no word) take the
    // pause mapping instead of the field's.
    const bool pause_value =
        value == "x" || (field.kind == ValueKind::kWordType && value == "0");
    if (field.approximation != kExact && !pause_value) {
      result->approximations.insert(Key(field.approximation));
    }
    if (field.kind == ValueKind::kPhone) {
      AddUnique(PhonePattern(field.slot, EnginePhone(value)),
                &result->patterns);
      continue;
    }
    const char* absent = AbsentNeighbourPattern(field);
    if (absent != nullptr && value == "0") {
      result->approximations.insert(Key(kNoNeighbour));
      AddUnique(absent, &result->patterns);
    }
    if (value == "x") {
      result->approximations.insert(Key(kNotApplicable));
      AddUnique(kPausePattern, &result->patterns);
      continue;
    }
    switch (field.kind) {
      case ValueKind::kNumber: {
        for (const std::string& number : ExpandDigits(value)) {
          Condition condition;
          if (PhraseCondition(field, std::stoi(number), &condition)) {
            for (const Conjunction& conjunction : condition) {
              AddUnique(PatternOf(conjunction), &result->patterns);
            }
          } else {
            AddUnique(FieldPattern(field, std::to_string(std::stoi(number))),
                      &result->patterns);
          }
        }
        break;
      }
      case ValueKind::kStress:
        // Lexicons mark secondary stress 2; festival's syllables say 1.
        AddUnique(FieldPattern(field, value), &result->patterns);
        if (value == "1")
          AddUnique(FieldPattern(field, "2"), &result->patterns);
        break;
      case ValueKind::kVowel:
        AddUnique(FieldPattern(field,
                               value == "novowel" ? "sil" : EnginePhone(value)),
                  &result->patterns);
        break;
      case ValueKind::kWordType:
        if (value == "0") {
          result->approximations.insert(Key(kNoWord));
          AddUnique(FieldPattern(field, "sil"), &result->patterns);
        } else if (value == "content") {
          AddUnique(FieldPattern(field, "content"), &result->patterns);
        } else {
          const auto words = word_classes.find(value);
          if (words == word_classes.end() || words->second.empty()) {
            *error = "question " + question.name + ": the pattern \"" +
                     pattern + "\" asks for the word class \"" + value +
                     "\", of which the word classes name no word";
            return false;
          }
          for (const std::string& word : words->second) {
            AddUnique(FieldPattern(field, word), &result->patterns);
          }
        }
        break;
      case ValueKind::kEndTone:
        AddUnique(FieldPattern(field, value == "L-L%" ? "L" : value),
                  &result->patterns);
        break;
      case ValueKind::kPhone:
        break;
    }
  }
  if (result->patterns.empty()) {
    *error = "question " + question.name + " has no pattern";
    return false;
  }
  return true;
}

namespace {

std::string List(const std::vector<std::string>& items) {
  std::string out = "{";
  for (const std::string& item : items) out += " \"" + item + "\"";
  return out + " }";
}

bool IsVowelPhone(const std::string& phone) {
  static const char* const kVowels[] = {
      "aa", "ae", "ah", "ao", "aw", "ax", "axr", "ay", "eh", "el", "em",
      "en", "er", "ey", "ih", "ix", "iy", "ow",  "oy", "uh", "uw"};
  for (const char* vowel : kVowels) {
    if (phone == vowel) return true;
  }
  return false;
}

}  // namespace

std::string ParameterFileText(const std::string& voice_file_name, bool use_gv,
                              const WordClasses& word_classes) {
  std::ostringstream out;
  out << "# English (US) HMM voice converted from festival's "
         "cmu_us_slt_arctic_hts voice.\n";
  out << "# The voice file: " << voice_file_name << "\n";
  out << "language \"en-US\" ;\n";
  out << "unit_type \"phone\" ;\n";
  out << "synthesis_method \"hmm\" ;\n";
  out << "hmm_quinphone_context true ;\n";

  std::vector<std::string> vowels;
  std::vector<std::string> consonants;
  for (const std::string& phone : EnginePhones()) {
    if (phone == "sil") continue;
    (IsVowelPhone(phone) ? vowels : consonants).push_back(phone);
  }
  out << "phone_defs.all " << List(EnginePhones()) << " ;\n";
  out << "phone_defs.vowel " << List(vowels) << " ;\n";
  out << "phone_defs.consonant " << List(consonants) << " ;\n";
  // The word-type feature names a function word itself; all others are
  // "content".
  std::vector<std::string> function_words;
  for (const auto& entry : word_classes) {
    function_words.insert(function_words.end(), entry.second.begin(),
                          entry.second.end());
  }
  std::sort(function_words.begin(), function_words.end());
  out << "phone_defs.word_type " << List(function_words) << " ;\n";
  std::vector<std::string> groups;
  for (const auto& entry : word_classes) {
    out << "word_type." << entry.first << " " << List(entry.second) << " ;\n";
    out << "features." << entry.first << " " << List(entry.second) << " ;\n";
    groups.push_back(entry.first);
  }
  out << "features.word_type_groups " << List(groups) << " ;\n";
  std::vector<std::string> word_types = function_words;
  word_types.push_back("sil");
  out << "features.word_type " << List(word_types) << " ;\n";
  out << "features.stress { \"0\" \"1\" \"2\" } ;\n";
  out << "features.description { \"vowel\" \"consonant\" } ;\n";
  out << "features.tobi_end_tone { \"L\" } ;\n";
  std::vector<std::string> vowel_names = vowels;
  vowel_names.push_back("sil");
  out << "features.syllable_vowel_name " << List(vowel_names) << " ;\n";
  // Numeric features have an empty value list.
  std::set<std::string> numeric;
  for (const Field& field : kFields) {
    if (field.kind == ValueKind::kNumber) numeric.insert(field.feature);
  }
  for (const std::string& feature : numeric) {
    out << "features." << feature << " { } ;\n";
  }

  // hts_features: one code per feature the labels carry; "name" is the
  // phone part.
  out << "hts_features.name \"phone_defs\" ;\n";
  for (const auto& entry : kFeatureCodes) {
    out << "hts_features." << entry.first << " \"" << entry.second << "\" ;\n";
  }
  // The per-unit feature plan, keyed <level>.<context>: the features each
  // label carries, in the order of the HTS label.
  std::map<std::string, std::vector<std::string>> plan;
  std::vector<std::string> order;
  for (const Field& field : kFields) {
    if (field.kind == ValueKind::kPhone) continue;
    const std::string key = std::string(field.level) + "." + field.context;
    if (plan.count(key) == 0) order.push_back(key);
    std::vector<std::string>& features = plan[key];
    if (std::find(features.begin(), features.end(), field.feature) ==
        features.end()) {
      features.push_back(field.feature);
    }
  }
  // The features the phrase patterns read to tell the layouts of phrases
  // apart (PhraseCondition).
  const char* const kLayoutFeatures[][3] = {
      {"phrase", "prev", "stress"},
      {"phrase", "prev", "backward_position_of_word_in_phrase"},
      {"phrase", "this", "stress"},
      {"phrase", "next", "stress"},
      {"phrase", "next", "forward_position_of_word_in_phrase"},
  };
  for (const auto& layout : kLayoutFeatures) {
    const std::string key = std::string(layout[0]) + "." + layout[1];
    if (plan.count(key) == 0) order.push_back(key);
    plan[key].push_back(layout[2]);
  }
  for (const std::string& key : order) {
    out << "specification." << key << " " << List(plan[key]) << " ;\n";
  }

  // The output compressor: samples past half scale are bent onto the
  // piecewise-linear curve that keeps them within full scale, where the
  // refinement of the global variance lifts the peaks of some sentences and
  // of short, fast phrases past it (without it they would be cut off); the
  // samples below half scale are left as they are.
  out << "dynamic_range_compression_type \"linear\" ;\n";
  // HMM settings: the HTS engine's defaults for this voice.
  out << "hmms.use_gv " << (use_gv ? "true" : "false") << " ;\n";
  out << "hmms.mcep_gvweight 1.0 ;\n";
  out << "hmms.lf0_gvweight 1.0 ;\n";
  out << "hmms.uv_threshold 0.5 ;\n";
  out << "hmms.postfilter_coef 0.0 ;\n";
  return out.str();
}

}  // namespace hts
}  // namespace voicedata
