/*
 * Turns text descriptions of speech into a linked utterance of phrases, tokens, words, syllables
 * and phonemes, and fills the target units that synthesis works from. Word lines go through
 * ReadWordIdFile and then need FetchPronunciations to grow syllables and phonemes; stream text
 * brings its own phonemes, one per line, with optional times. Both paths meet in
 * MakeSpecification, which follows the nested "specification" plan of the parameters and stores
 * the requested features as strings in a unit's "mf" set. Units have to hang on their phonemes
 * before that step, and the stress and phone features are computed before the units are filled.
 */
#include "zovoru/kelvo/engine/ling_arch/linguistic_builder.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "zovoru/kelvo/engine/common/core/logger.h"
#include "zovoru/kelvo/engine/common/core/string_utils.h"
#include "zovoru/kelvo/engine/common/core/val.h"
#include "zovoru/tts/engine/specification/diphone_boundary_calculator.h"

namespace zovoru {
namespace kelvo {

namespace {

// ReadWordIdFile compares the first two lines with these constants exactly and WriteWordIdFile
// emits them, so changing either makes text written earlier unreadable wherever a header is
// expected.
const char kWordIdHeader[] = "DrennickCorvFile WordID";
const char kWordIdVersion[] = "Version 01";

// Start of `keyword`'s first occurrence outside double-quoted text (a
// backslash escapes the next character inside quotes); npos when absent.
size_t FindUnquoted(const std::string& line, const std::string& keyword,
                    size_t from) {
  // The scan takes `from` to lie outside quotes; started inside a quoted text, it would mistake
  // the closing quote for an opening one. The keyword is matched as a plain substring, so it is
  // also found inside a longer unquoted word.
  bool quoted = false;
  for (size_t i = from; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted) {
      if (c == '\\') {
        // Steps over the escaped character, so that \" does not end the quoted text. A backslash
        // at the very end moves `i` past the size and simply ends the loop.
        ++i;
      } else if (c == '"') {
        quoted = false;
      }
      continue;
    }
    if (c == '"') {
      quoted = true;
      continue;
    }
    if (line.compare(i, keyword.size(), keyword) == 0) return i;
  }
  return std::string::npos;
}

// Returns false for a null map, an absent name or a value that is no string, and leaves *text as
// it was. Several callers ignore the result and count on this: a string that was empty before the
// call stays empty.
bool TextOf(const TreeMap* map, const char* name, std::string* text) {
  if (map == nullptr || !map->Contains(name)) return false;
  const Val* value = map->Get(name);
  if (value->type != Val::STRING) return false;
  *text = value->AsString();
  return true;
}

void SetString(TreeMap* map, const std::string& name,
               const std::string& value) {
  map->Set(name, new Val(Val::MakeString(value)));
}

// The nested set "mf" of an item, created when absent (a value of another
// kind is replaced).
TreeMap* MfSet(LinguisticItem* item) {
  // The wrong kind has to go before AddFeatureSet, since the AsFeats call at the end needs a value
  // of kind FEATS under "mf".
  if (item->Contains("mf") && item->Get("mf")->type != Val::FEATS) {
    item->Erase("mf");
  }
  item->AddFeatureSet("mf");
  return item->Get("mf")->AsFeats();
}

// The nested set at `name` of `map`; null when absent or of another kind.
const TreeMap* NestedSet(const TreeMap* map, const std::string& name) {
  if (map == nullptr || !map->Contains(name)) return nullptr;
  const Val* value = map->Get(name);
  return value->type == Val::FEATS ? value->AsFeats() : nullptr;
}

// A lenient read for optional numbers: a null item, an absent entry and a value that is no number
// all give 0. A float loses its fraction, so 2.9 gives 2.
int IntOf(const LinguisticItem* item, const char* name) {
  if (item == nullptr || !item->Contains(name)) return 0;
  const Val* value = item->Get(name);
  if (value->type == Val::INT) return static_cast<int>(value->AsInt());
  if (value->type == Val::FLOAT) return static_cast<int>(value->AsFloat());
  return 0;
}

// Reads the time `name` of an item: a float, or an integer converted to
// float. A value of another kind is refused with an error rather than read
// as garbage.
bool TimeOf(const LinguisticItem* item, const char* name, float* time) {
  // The entry must exist, because the value is used without a null test; callers ask Contains
  // first. When false is returned, *time is unchanged.
  const Val* value = item->Get(name);
  if (value->type == Val::FLOAT) {
    *time = value->AsFloat();
  } else if (value->type == Val::INT) {
    *time = static_cast<float>(value->AsInt());
  } else {
    KELVO_LOG_ERROR("Item time '%s' is not a number: %s", name,
                    item->ToString().c_str());
    return false;
  }
  return true;
}

// The entry must exist here too, but any kind other than float, an integer included, reads as 0.0.
// It fits values that SetFloat has just stored, not times that come from input.
float FloatOf(const LinguisticItem* item, const char* name) {
  const Val* value = item->Get(name);
  return value->type == Val::FLOAT ? value->AsFloat() : 0.0f;
}

void SetFloat(LinguisticItem* item, const char* name, float value) {
  item->Set(name, new Val(Val::MakeFloat(value)));
}

// A piece cut off a longer sentence is spoken as part of it: the phrase
// that the cut ends goes on with the tokens after the cut, the phrase that
// it starts has those before the cut in front of it, and the utterance
// holds both. The framing pauses at a cut tell how many tokens the sentence
// has on the cut's other side (each counts as one word of one syllable, the
// least it can be); an ordinary sentence has no such pause and keeps the
// counts of its own.
struct SentenceAcrossCuts {
  // Once FindCuts has returned, a phrase is null exactly when its count is 0. Both pointers may
  // name the same phrase, namely when one phrase is cut at both ends.
  const LinguisticItem* first_phrase = nullptr;  // that a cut starts
  int before = 0;
  const LinguisticItem* last_phrase = nullptr;  // that a cut ends
  int after = 0;
};

// Null when the phoneme is not linked through all four levels, for example when it belongs to no
// syllable.
const LinguisticItem* PhraseOf(const LinguisticItem* phoneme) {
  const LinguisticItem* item = phoneme;
  // phoneme < syllable < word < token < phrase
  for (int i = 0; i < 4 && item != nullptr; ++i) item = item->parent();
  return item;
}

// Silence is told by the name alone, so an item without a string name counts as spoken.
bool IsNamedSil(const LinguisticItem* item) {
  std::string name;
  return TextOf(item, "name", &name) && name == "sil";
}

// The counts come from the outermost tokens and the phrases from the outermost spoken phonemes, so
// the phonemes must already be linked up to their phrases when this runs.
SentenceAcrossCuts FindCuts(const LinguisticUtterance& utterance) {
  SentenceAcrossCuts cuts;
  const LinguisticItem* first_token = utterance.Token()->head();
  const LinguisticItem* last_token = utterance.Token()->tail();
  // A count far past what any question of a voice asks is cut down, so
  // that the sums stay small.
  constexpr int kMostAcross = 10000;
  // An absent count, or no token at all, gives 0 through IntOf. A negative count is raised to 0,
  // and 25000 would become 10000.
  cuts.before =
      std::clamp(IntOf(first_token, "tokens_across_cut"), 0, kMostAcross);
  // With a single token, head and tail are the same item. Its count is taken as the one before the
  // speech; reading it again here would add the same tokens twice.
  cuts.after =
      last_token == first_token
          ? 0
          : std::clamp(IntOf(last_token, "tokens_across_cut"), 0, kMostAcross);
  // The spoken phrases next to the framing pauses.
  if (cuts.before > 0) {
    // Walks inward past the silences. For the phonemes sil, sil, h, e the loop stops at h and
    // takes the phrase above it, not the phrase that holds the pause.
    for (const LinguisticItem* p = utterance.Phoneme()->head(); p != nullptr;
         p = p->next()) {
      if (!IsNamedSil(p)) {
        cuts.first_phrase = PhraseOf(p);
        break;
      }
    }
  }
  if (cuts.after > 0) {
    for (const LinguisticItem* p = utterance.Phoneme()->tail(); p != nullptr;
         p = p->prev()) {
      if (!IsNamedSil(p)) {
        cuts.last_phrase = PhraseOf(p);
        break;
      }
    }
  }
  // Without a spoken phrase to attach it to, the count is dropped, which also keeps it out of the
  // utterance totals.
  if (cuts.first_phrase == nullptr) cuts.before = 0;
  if (cuts.last_phrase == nullptr) cuts.after = 0;
  return cuts;
}

// Moves the count or position `feature` of `context` (a segment) by the
// sentence's tokens across the cuts; other features and values that are no
// number stay.
void AddAcrossCuts(const SentenceAcrossCuts& cuts,
                   const LinguisticItem* context, const std::string& feature,
                   std::string* value) {
  if (cuts.before == 0 && cuts.after == 0) return;
  const bool counts_phrase =
      feature == "num_syllables_in_phrase" || feature == "num_words_in_phrase";
  const bool counts_utterance = feature == "num_syllables_in_utterance" ||
                                feature == "num_words_in_utterance";
  const bool forward = feature == "forward_position_of_syllable_in_phrase" ||
                       feature == "forward_position_of_word_in_phrase";
  const bool backward = feature == "backward_position_of_syllable_in_phrase" ||
                        feature == "backward_position_of_word_in_phrase";
  if (!counts_phrase && !counts_utterance && !forward && !backward) return;
  // Only plain digits are accepted, so symbolic or negative values pass through unchanged. Nine
  // digits at most keep std::stoi and the sum within a 32-bit int: 999999999 plus twice 10000 is
  // 1000019999, below the limit of 2147483647.
  if (value->empty() || value->size() > 9 ||
      value->find_first_not_of("0123456789") != std::string::npos) {
    return;
  }
  int add = 0;
  // The utterance totals grow on both sides at once: with 3 tokens before and 4 after, a value of
  // "6" becomes "13".
  if (counts_utterance) {
    add = cuts.before + cuts.after;
  } else {
    // This is the phrase of the context segment, not of the phoneme whose unit is being filled. A
    // count asked about a neighbouring phrase is therefore moved by the cut of that phrase alone.
    const LinguisticItem* phrase = PhraseOf(context);
    if (phrase == nullptr) return;
    // A forward position counts from the start of the phrase, so only tokens before the cut shift
    // it; a backward position is shifted only by those after. With 3 before, forward position "2"
    // becomes "5" while the backward one stays. The size of a phrase cut at both ends takes both
    // additions.
    if (phrase == cuts.first_phrase && (counts_phrase || forward)) {
      add += cuts.before;
    }
    if (phrase == cuts.last_phrase && (counts_phrase || backward)) {
      add += cuts.after;
    }
  }
  if (add > 0) *value = kelvo::ToString(std::stoi(*value) + add);
}

// Only a bool entry holding true switches silence trimming on.
bool SilenceNormalisation(const TreeMap* params) {
  // `params` must not be null here; MakeSpecification has refused a null one before either caller
  // runs.
  if (!params->Contains("silence_normalisation")) return false;
  const Val* value = params->Get("silence_normalisation");
  return value->type == Val::BOOL && value->AsBool();
}

bool NamedSil(const LinguisticItem* item) {
  std::string name;
  return TextOf(item, "name", &name) && name == "sil";
}

// The diphone boundary inside a phoneme that has "start": its middle, or the
// middle of its central aligner state.
bool PhonemeBoundary(const LinguisticItem* phoneme, bool use_state_boundaries,
                     bool consult_states, float* start, float* boundary) {
  // The phoneme's start is handed out next to the boundary, because the diphone path records it as
  // the point inside the unit where one phone gives way to the next.
  float end = 0.0f;
  if (!TimeOf(phoneme, "start", start)) return false;
  if (!phoneme->Contains("end")) {
    KELVO_LOG_ERROR("Item does not contain end: %s",
                    phoneme->ToString().c_str());
    return false;
  }
  if (!TimeOf(phoneme, "end", &end)) return false;
  // Stays empty when the states are not to be consulted or the phoneme has none; the calculator is
  // then called with an empty list.
  std::vector<float> states;
  if (consult_states && phoneme->Contains("aligner_state_boundaries")) {
    const Val* value = phoneme->Get("aligner_state_boundaries");
    // An entry of the wrong kind fails the call instead of quietly falling back to a boundary
    // without states.
    if (value->type != Val::FLOAT_LIST) {
      KELVO_LOG_ERROR("Aligner state boundaries are not a list of floats: %s",
                      phoneme->ToString().c_str());
      return false;
    }
    states = value->AsFloatList();
  }
  return zovoru::tts::DiphoneBoundaryCalculator(use_state_boundaries, states,
                                                *start, end, boundary);
}

}  // namespace

// Quoted text does not count, so a word whose name is "PHRASE" does not open a phrase.
bool LinguisticBuilder::HasStreamSection(const std::string& keyword,
                                         const std::string& line) {
  return FindUnquoted(line, keyword, 0) != std::string::npos;
}

// The section reaches from the space after the keyword to the next unquoted "/ ", or to the end of
// the line. In `/ WORDID name "a" ; / PHRASE name "b" ;` the keyword WORDID yields ` name "a" ; `,
// which is then parsed into the features of `item`.
bool LinguisticBuilder::ParseStreamSection(const std::string& keyword,
                                           const std::string& line,
                                           LinguisticItem* item) {
  const size_t at = FindUnquoted(line, keyword, 0);
  if (at == std::string::npos) {
    KELVO_LOG_ERROR("Stream name \"%s\" missing in line!", keyword.c_str());
    return false;
  }
  const size_t start = line.find(' ', at);
  // A keyword with no space after it has no section. Nothing is logged at this point, so the
  // message comes from the caller.
  if (start == std::string::npos) return false;
  // The search begins behind the keyword and respects quotes, so a "/ " within a quoted value does
  // not cut the section short.
  const size_t end = FindUnquoted(line, "/ ", start);
  const std::string section = line.substr(
      start, end == std::string::npos ? std::string::npos : end - start);
  return TreeMap::StringToTreeMap(section, item);
}

// Builds phrases, tokens and words only; syllables and phonemes come later from
// FetchPronunciations. Lines that are just "." are skipped. The caller owns the returned
// utterance, and null means that the text was refused.
LinguisticUtterance* LinguisticBuilder::ReadWordIdFile(const std::string& text,
                                                       bool with_header) const {
  const std::vector<std::string> lines = Split(text, "\r\n");
  size_t first = 0;
  if (with_header) {
    // A header and at least one word line.
    if (lines.size() < 3) {
      KELVO_LOG_ERROR("Empty WordID file definition");
      return nullptr;
    }
    if (lines[0] != kWordIdHeader) {
      KELVO_LOG_ERROR(
          "WordID file definition must start with\"DrennickCorvFile WordID\" "
          "identifier");
      return nullptr;
    }
    if (lines[1] != kWordIdVersion) {
      KELVO_LOG_ERROR(
          "WordID file definition must have \"Version 01\" on second line");
      return nullptr;
    }
    first = 2;
  }
  while (first < lines.size() && lines[first] == ".") ++first;
  // The first word line has to open a phrase, because later lines without a PHRASE section carry
  // on with the last one. This check is what keeps `phrase` from being null in the loop below.
  if (first >= lines.size() || !HasStreamSection("PHRASE", lines[first])) {
    KELVO_LOG_ERROR(
        "WordID file definition must contain PHRASE definitionon first "
        "item\n");
    return nullptr;
  }
  // Holds the half-built utterance so that each early return frees it; release() hands it to the
  // caller only on success.
  std::unique_ptr<LinguisticUtterance> utterance(new LinguisticUtterance);
  for (size_t i = first; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (line == ".") continue;
    LinguisticItem* word = utterance->Word()->AppendItem();
    if (!ParseStreamSection("WORDID", line, word)) {
      KELVO_LOG_ERROR("Failed to parse WORDID stream in \"%s\"", line.c_str());
      return nullptr;
    }
    // A line without its own PHRASE section continues the phrase opened last.
    LinguisticItem* phrase = utterance->Phrase()->tail();
    if (HasStreamSection("PHRASE", line)) {
      phrase = utterance->Phrase()->AppendItem();
      if (!ParseStreamSection("PHRASE", line, phrase)) {
        KELVO_LOG_ERROR("Failed to parse PHRASE stream in \"%s\"",
                        line.c_str());
        return nullptr;
      }
    }
    // Each word gets exactly one token. Without a TOKEN section the token borrows the word's name,
    // which is why the word has to be parsed first and must have a name in that case.
    LinguisticItem* token = utterance->Token()->AppendItem();
    if (HasStreamSection("TOKEN", line)) {
      if (!ParseStreamSection("TOKEN", line, token)) {
        KELVO_LOG_ERROR("Failed to parse TOKEN stream in \"%s\"", line.c_str());
        return nullptr;
      }
    } else {
      std::string name;
      if (!TextOf(word, "name", &name)) {
        KELVO_LOG_ERROR("Word without name in \"%s\"", line.c_str());
        return nullptr;
      }
      SetString(token, "name", name);
    }
    // The first daughter is set once, while the last one moves along with each token. For the
    // words a, b and c in one phrase, the first daughter stays the token of a and the last ends as
    // the token of c.
    if (phrase->first_daughter() == nullptr) phrase->first_daughter(token);
    phrase->last_daughter(token);
    token->first_daughter(word);
    token->last_daughter(word);
  }
  return utterance.release();
}

// The first line is the utterance's name and each further line, except ".", is one phoneme. A
// phrase, word or syllable is described only on the line of its first phoneme; the lines after it
// continue the items at the tail of each stream. The caller owns the result, and null means
// failure.
LinguisticUtterance* LinguisticBuilder::ReadStreamText(
    const std::string& text, bool make_specification,
    bool use_state_boundaries) const {
  std::string unit_type;
  // TextOf accepts null parameters, so text can be read without them as long as no specification
  // is requested.
  const bool diphone =
      TextOf(params_, "unit_type", &unit_type) && unit_type == "diphone";
  const std::vector<std::string> lines = Split(text, '\n');
  if (lines.empty()) {
    KELVO_LOG_ERROR("Stream text without a name line");
    return nullptr;
  }
  std::unique_ptr<LinguisticUtterance> utterance(new LinguisticUtterance);
  std::string name = lines[0];
  StripQuotes(&name);
  utterance->set_name(name);
  for (size_t i = 1; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (line == ".") continue;
    // The phoneme is appended even when the line has no PHONEME section; it then carries no
    // features from the text.
    LinguisticItem* phoneme = utterance->Phoneme()->AppendItem();
    if (HasStreamSection("PHONEME", line) &&
        !ParseStreamSection("PHONEME", line, phoneme)) {
      KELVO_LOG_ERROR("Failed to parse PHONEME stream in \"%s\"", line.c_str());
      return nullptr;
    }
    // The text gives only end times, and a start is the end of the phoneme before. Ends of 0.1 and
    // 0.25 give the starts 0.0 and 0.1. Any "start" in the line is overwritten, and a phoneme
    // without an end gets no start here.
    if (phoneme->Contains("end")) {
      float start = 0.0f;
      const LinguisticItem* previous = phoneme->prev();
      if (previous != nullptr) {
        const Val* end =
            previous->Contains("end") ? previous->Get("end") : nullptr;
        if (end != nullptr && end->type == Val::FLOAT) {
          start = end->AsFloat();
        } else if (end != nullptr && end->type == Val::INT) {
          start = static_cast<float>(end->AsInt());
        } else {
          // A timed phoneme after one without a usable end has no known start, so the whole text
          // is refused rather than given a made-up time.
          KELVO_LOG_ERROR("Phoneme before \"%s\" has no end", line.c_str());
          return nullptr;
        }
      }
      phoneme->Set("start", new Val(Val::MakeFloat(start)));
    }
    LinguisticItem* phrase = utterance->Phrase()->tail();
    if (HasStreamSection("PHRASE", line)) {
      phrase = utterance->Phrase()->AppendItem();
      if (!ParseStreamSection("PHRASE", line, phrase)) {
        KELVO_LOG_ERROR("Failed to parse PHRASE stream in \"%s\"",
                        line.c_str());
        return nullptr;
      }
    }
    // The first phoneme line has to open a phrase, and by the later check a word as well;
    // otherwise there is no item for it to continue.
    if (phrase == nullptr) {
      KELVO_LOG_ERROR("No phrase for \"%s\"", line.c_str());
      return nullptr;
    }
    LinguisticItem* token = utterance->Token()->tail();
    LinguisticItem* word = utterance->Word()->tail();
    if (HasStreamSection("WORDID", line)) {
      token = utterance->Token()->AppendItem();
      phrase->last_daughter(token);
      word = utterance->Word()->AppendItem();
      token->last_daughter(word);
      if (!ParseStreamSection("WORDID", line, word)) {
        KELVO_LOG_ERROR("Failed to parse WORDID stream in \"%s\"",
                        line.c_str());
        return nullptr;
      }
      // The token has no section of its own in this format, so it takes the word's name, which
      // makes the name mandatory.
      std::string word_name;
      if (!TextOf(word, "name", &word_name)) {
        KELVO_LOG_ERROR("Word without name in \"%s\"", line.c_str());
        return nullptr;
      }
      SetString(token, "name", word_name);
    }
    if (token == nullptr || word == nullptr) {
      KELVO_LOG_ERROR("No word for \"%s\"", line.c_str());
      return nullptr;
    }
    phrase->last_daughter(token);
    token->last_daughter(word);
    LinguisticItem* syllable = utterance->Syllable()->tail();
    if (HasStreamSection("SYLLABLE", line)) {
      syllable = utterance->Syllable()->AppendItem();
      syllable->first_daughter(phoneme);
      word->last_daughter(syllable);
      if (!ParseStreamSection("SYLLABLE", line, syllable)) {
        KELVO_LOG_ERROR("Failed to parse SYLLABLE stream in \"%s\"",
                        line.c_str());
        return nullptr;
      }
    }
    // Syllables are optional: before the first SYLLABLE section there is none, and such a phoneme
    // is linked to no parent.
    if (syllable != nullptr) {
      word->last_daughter(syllable);
      syllable->last_daughter(phoneme);
    }
    // A diphone spans two neighbouring phonemes and hangs on the right one, so the first phoneme
    // gets no unit: four phonemes make three units. MakeDiphoneSpecification starts its loop at
    // the second phoneme to match.
    if (make_specification &&
        !(diphone && phoneme == utterance->Phoneme()->head())) {
      LinguisticItem* spec = utterance->Specification()->AppendItem();
      phoneme->first_daughter(spec);
      phoneme->last_daughter(spec);
      if (HasStreamSection("SPECIFICATION", line) &&
          !ParseStreamSection("SPECIFICATION", line, spec)) {
        KELVO_LOG_ERROR("Failed to parse SPECIFICATION stream in \"%s\"",
                        line.c_str());
        return nullptr;
      }
    }
  }
  // This waits until all lines are read, since the features of a phoneme may depend on phonemes,
  // words and phrases that come after it.
  if (make_specification &&
      !MakeSpecification(utterance.get(), true, use_state_boundaries)) {
    KELVO_LOG_ERROR("Failed to create specification");
    return nullptr;
  }
  return utterance.release();
}

// Writes one line per word in the form that ReadWordIdFile reads with a header. An empty result
// means failure, because a successful one contains at least the two header lines.
std::string LinguisticBuilder::WriteWordIdFile(
    const LinguisticUtterance& utterance,
    const std::string& kept_features) const {
  // The pieces are taken in pairs, first the kind of item and then the feature to keep, so an odd
  // number is an error. Pairs whose kind is neither "word" nor "phrase" have no effect.
  const std::vector<std::string> pieces = Split(kept_features, ",:");
  if (pieces.size() % 2 != 0) {
    KELVO_LOG_ERROR("incorrect `kept_features`: `%s`", kept_features.c_str());
    return std::string();
  }
  std::string text = std::string(kWordIdHeader) + "\n" + kWordIdVersion + "\n";
  const LinguisticItem* previous_phrase = nullptr;
  for (const LinguisticItem* word = utterance.Word()->head(); word != nullptr;
       word = word->next()) {
    // The parent of a word is its token, and the parent of that is the phrase.
    const LinguisticItem* phrase =
        word->parent() == nullptr ? nullptr : word->parent()->parent();
    std::string name, variant;
    if (phrase == nullptr || !TextOf(word, "name", &name) ||
        !TextOf(word, "variant", &variant)) {
      KELVO_LOG_ERROR("Word without name, variant, token or phrase: %s",
                      word->ToString().c_str());
      return std::string();
    }
    // No TOKEN section is written, so reading the text back names each token after its word.
    text += "/ WORDID name " + Val::ToString(Val::MakeString(name)) +
            " ; variant " + Val::ToString(Val::MakeString(variant)) + " ; ";
    for (size_t i = 0; i + 1 < pieces.size(); i += 2) {
      if (pieces[i] != "word") continue;
      // A kept feature must be present on every word, and likewise on every phrase; a single gap
      // drops the whole text.
      if (!word->Contains(pieces[i + 1])) {
        KELVO_LOG_ERROR("Word lacks kept feature %s", pieces[i + 1].c_str());
        return std::string();
      }
      text += pieces[i + 1] + " " + Val::ToString(*word->Get(pieces[i + 1])) +
              " ; ";
    }
    // Phrases are compared by item and not by name, so two neighbouring phrases with equal names
    // still get a section each. The first word always gets one, as the reader demands.
    if (phrase != previous_phrase) {
      std::string phrase_name;
      if (!TextOf(phrase, "name", &phrase_name)) {
        KELVO_LOG_ERROR("Phrase without name: %s", phrase->ToString().c_str());
        return std::string();
      }
      text += "/ PHRASE name " + Val::ToString(Val::MakeString(phrase_name)) +
              " ; ";
      for (size_t i = 0; i + 1 < pieces.size(); i += 2) {
        if (pieces[i] != "phrase") continue;
        if (!phrase->Contains(pieces[i + 1])) {
          KELVO_LOG_ERROR("Phrase lacks kept feature %s",
                          pieces[i + 1].c_str());
          return std::string();
        }
        text += pieces[i + 1] + " " +
                Val::ToString(*phrase->Get(pieces[i + 1])) + " ; ";
      }
      previous_phrase = phrase;
    }
    text += "\n";
  }
  return text;
}

// --- Pronunciations.

std::string LinguisticBuilder::StripStress(const std::string& phone,
                                           LinguisticItem* syllable) const {
  // The pause is settled before the table is consulted, so it keeps its full name even if a stress
  // symbol occurs in it, and it works without attributes.
  if (phone == "sil") {
    SetString(syllable, "stress", "sil");
    return phone;
  }
  const LinguisticAttributes* attributes = Attributes();
  if (attributes == nullptr) return phone;
  const SymbolTable& stress = attributes->stress();
  std::string result = phone;
  // Each symbol is looked up in the original phone, and the last one in table order that matches
  // decides both the stress and the cut. With "1" in the table, "aa1" gives "aa" and the syllable
  // gets the stress "1". A phone without a symbol comes back whole and leaves the syllable's
  // stress alone.
  for (int i = 0; i < stress.Size(); ++i) {
    const std::string& symbol =
        stress.GetSymbol(static_cast<short>(i));  // NOLINT(runtime/int)
    // An empty symbol would match every phone and empty it.
    if (symbol.empty()) continue;
    const size_t at = phone.find(symbol);
    if (at == std::string::npos) continue;
    SetString(syllable, "stress", symbol);
    result = phone.substr(0, at);
  }
  return result;
}

// Appends the syllables and phonemes of one word at the tails of their streams, so words must be
// handled in order and once each. The pronunciation is the word's own "pron" if present, otherwise
// a lexicon entry; if the utterance has the feature "sorrin_prons", no lexicon is asked.
bool LinguisticBuilder::AddPronunciations(LinguisticUtterance* utterance,
                                          LinguisticItem* word) const {
  std::string word_id;
  if (!TextOf(word, "name", &word_id)) {
    KELVO_LOG_ERROR("Word without name: %s", word->ToString().c_str());
    return false;
  }
  std::string pron;
  std::string key;
  if (word->Contains("pron")) {
    if (!TextOf(word, "pron", &pron)) {
      KELVO_LOG_ERROR("Pronunciation of \"%s\" is not a string",
                      word_id.c_str());
      return false;
    }
  } else if (!utterance->features()->Contains("sorrin_prons")) {
    std::string variant;
    if (!TextOf(word, "variant", &variant)) {
      KELVO_LOG_ERROR("Wordid \"%s\" does not have a variant set!",
                      word_id.c_str());
      return false;
    }
    // The main lexicon is needed even for a word that the utterance's own lexicon has, because its
    // format decides how the key is built.
    if (lexicon_ == nullptr) {
      KELVO_LOG_ERROR("No lexicon to pronounce \"%s\"", word_id.c_str());
      return false;
    }
    key = variant;
    if (lexicon_->format() == 0) {
      std::string language;
      if (!TextOf(params_, "language", &language)) {
        KELVO_LOG_ERROR("Missing language in params");
        return false;
      }
      // With format 0 the key carries the language in front: language "xx" and variant "v" give
      // "xx.v". A variant that already contains "xx." is used as it is, so the prefix is not
      // doubled.
      const std::string prefix = language + ".";
      if (variant.find(prefix) == std::string::npos) key = prefix + variant;
    }
    // The utterance's own lexicon takes precedence for the words it has. If it has the word but
    // not this variant, the main lexicon is not tried.
    if (utterance_lexicon_ != nullptr && utterance_lexicon_->HasWord(word_id)) {
      pron = utterance_lexicon_->GetPronunciationById(word_id, key);
    } else {
      pron = lexicon_->GetPronunciationById(word_id, key);
    }
  }
  const std::vector<std::string> tokens = Split(pron, ' ');
  if (tokens.empty()) {
    KELVO_LOG_ERROR("Didn't find wordid \"%s\" variant \"%s\" in lexicon ",
                    word_id.c_str(), key.c_str());
    return false;
  }
  // Both are optional and stay empty when absent, which the loop below takes as nothing to copy.
  std::string voicing_type, duration_factor;
  TextOf(word, "voicing_type", &voicing_type);
  TextOf(word, "duration_factor", &duration_factor);
  bool pause = false;
  float pause_value = 0.0f;
  // A pause length counts only on the word "sil"; on any other word the entry is ignored, whatever
  // its kind.
  if (word_id == "sil" && word->Contains("pause")) {
    const Val* value = word->Get("pause");
    if (value->type == Val::INT) {
      pause = true;
      pause_value = static_cast<float>(value->AsInt());
    } else if (value->type == Val::FLOAT) {
      pause = true;
      pause_value = value->AsFloat();
    } else {
      KELVO_LOG_ERROR("Pause of \"%s\" is not a number", word_id.c_str());
      return false;
    }
  }
  LinguisticItem* syllable = utterance->Syllable()->AppendItem();
  if (word->first_daughter() == nullptr) word->first_daughter(syllable);
  word->last_daughter(syllable);
  for (size_t i = 0; i < tokens.size(); ++i) {
    // A "." closes the current syllable and makes no phoneme. The pronunciation "b aa . t ah"
    // gives two syllables with two phonemes each.
    if (tokens[i] == ".") {
      syllable = utterance->Syllable()->AppendItem();
      word->last_daughter(syllable);
      continue;
    }
    LinguisticItem* phoneme = utterance->Phoneme()->AppendItem();
    if (syllable->first_daughter() == nullptr) {
      syllable->first_daughter(phoneme);
    }
    syllable->last_daughter(phoneme);
    const std::string name = StripStress(tokens[i], syllable);
    SetString(phoneme, "name", name);
    if (!voicing_type.empty()) {
      SetString(phoneme, "voicing_type", voicing_type);
      if (voicing_type == "stress") {
        // The word edges are marked by position in the token list, where "." is counted too.
        if (i == 0) phoneme->Set("start_word", new Val(Val::MakeBool(true)));
        if (i + 1 == tokens.size()) {
          phoneme->Set("end_word", new Val(Val::MakeBool(true)));
        }
        // StripStress changes only phones that carry a stress symbol, so a name that differs from
        // its token marks a vowel. A vowel written without such a symbol gets false.
        phoneme->Set("vowel", new Val(Val::MakeBool(name != tokens[i])));
      }
    }
    if (!duration_factor.empty()) {
      SetString(phoneme, "duration_factor", duration_factor);
    }
    if (pause) {
      phoneme->AddFeatureSet("voicemod_command");
      phoneme->Get("voicemod_command")
          ->AsFeats()
          ->Set("pause", new Val(Val::MakeFloat(pause_value)));
    }
  }
  return true;
}

// Pronounces the words in order, attaches an empty unit to each new phoneme and then fills the
// units, without times. On failure the utterance keeps whatever was added so far.
bool LinguisticBuilder::FetchPronunciations(
    LinguisticUtterance* utterance) const {
  std::string unit_type;
  if (params_ == nullptr || !params_->Contains("unit_type")) {
    KELVO_LOG_ERROR("Missing unit_type in params");
    return false;
  }
  TextOf(params_, "unit_type", &unit_type);
  const bool diphone = unit_type == "diphone";
  for (LinguisticItem* word = utterance->Word()->head(); word != nullptr;
       word = word->next()) {
    if (!AddPronunciations(utterance, word)) {
      std::string name;
      TextOf(word, "name", &name);
      KELVO_LOG_ERROR("Failed to fetch pronunciation for \"%s\" from lexicon",
                      name.c_str());
      return false;
    }
    LinguisticItem* first = word->first_daughter() == nullptr
                                ? nullptr
                                : word->first_daughter()->first_daughter();
    // The walk follows the whole phoneme stream, not just the word. It stops at this word's last
    // phoneme only because later words have no phonemes yet, so it has to stay in the same loop as
    // AddPronunciations.
    for (LinguisticItem* phoneme = first; phoneme != nullptr;
         phoneme = phoneme->next()) {
      // The very first phoneme ends no pair, so it gets no diphone unit.
      if (diphone && phoneme->prev() == nullptr) continue;
      LinguisticItem* unit = utterance->Specification()->AppendItem();
      phoneme->first_daughter(unit);
      phoneme->last_daughter(unit);
    }
  }
  if (!MakeSpecification(utterance, false, false)) {
    KELVO_LOG_ERROR("Failed to make specification");
    return false;
  }
  return true;
}

// --- Synthesis targets.

const LinguisticAttributes* LinguisticBuilder::Attributes() const {
  // The message is logged here once for all callers; they still have to test for null.
  if (linguistic_attributes_ == nullptr) {
    KELVO_LOG_ERROR("Linguistic attributes are NULL");
  }
  return linguistic_attributes_;
}

// Each phoneme must already have its unit as first daughter, apart from the first phoneme in
// diphone mode. A null `params_` is refused here, and the helpers further down rely on that.
bool LinguisticBuilder::MakeSpecification(LinguisticUtterance* utterance,
                                          bool with_timing,
                                          bool use_state_boundaries) const {
  std::string unit_type;
  if (params_ == nullptr || !params_->Contains("unit_type")) {
    KELVO_LOG_ERROR("No unit_type in params");
    return false;
  }
  TextOf(params_, "unit_type", &unit_type);
  // Any other unit type, even one that is not a string, is built as single phones. State
  // boundaries play no part there, so that flag is dropped.
  if (unit_type == "diphone") {
    return MakeDiphoneSpecification(utterance, with_timing,
                                    use_state_boundaries);
  }
  return MakePhoneSpecification(utterance, with_timing);
}

// Climbs from the segment to the item of the wanted relation, steps sideways and comes back down
// to a single segment. The relation "syllable" at "next" goes up one level, one step right, and
// down to the first phoneme of the next syllable. Null is returned only for an unknown relation or
// position, which callers treat as failure.
const LinguisticItem* LinguisticBuilder::FindContextSegment(
    const LinguisticItem* segment, const std::string& relation,
    const std::string& position) const {
  static const char* const kRelations[] = {"segment", "syllable", "word",
                                           "token", "phrase"};
  int depth = -1;
  for (int i = 0; i < 5; ++i) {
    if (relation == kRelations[i]) depth = i;
  }
  if (relation == "utterance") {
    if (position == "this") return segment;
    KELVO_LOG_ERROR(
        "Relation name 'utterance' only supports position type 'this'");
    return nullptr;
  }
  if (depth < 0) {
    KELVO_LOG_ERROR("Unknown type of relation name for context features: %s",
                    relation.c_str());
    return nullptr;
  }
  const bool backward = position == "prev" || position == "prev_prev";
  const bool forward = position == "next" || position == "next_next";
  if (!backward && !forward && position != "this") {
    KELVO_LOG_ERROR("Unknown type of position for context features: %s",
                    position.c_str());
    return nullptr;
  }
  const LinguisticItem* item = segment;
  for (int i = 0; i < depth && item != nullptr; ++i) item = item->parent();
  // Where the chain of parents or the neighbours run out, the segment itself stands in, so
  // features at the edges of an utterance are its own and not an error.
  if (item == nullptr) return segment;
  const int steps = (position == "this")                         ? 0
                    : (position == "prev" || position == "next") ? 1
                                                                 : 2;
  for (int i = 0; i < steps && item != nullptr; ++i) {
    item = backward ? item->prev() : item->next();
  }
  if (item == nullptr) return segment;
  // A pause can be a phrase of its own. When looking at a neighbouring phrase it is passed over if
  // another one lies beyond, so that the context is a spoken phrase; at the edge the pause is
  // kept. At most one pause is skipped.
  if (depth == 4 && steps > 0) {
    std::string name;
    if (TextOf(item, "name", &name) && name == "sil") {
      const LinguisticItem* beyond = backward ? item->prev() : item->next();
      if (beyond != nullptr) item = beyond;
    }
  }
  // Going backward takes the last daughters and otherwise the first, so the result is the end of a
  // neighbour nearest to the segment. For "this" it is the first phoneme of the item: "word" at
  // "this" gives the word's first phoneme.
  for (int i = 0; i < depth && item != nullptr; ++i) {
    item = backward ? item->last_daughter() : item->first_daughter();
  }
  return item == nullptr ? segment : item;
}

// Runs only when the parameters have a "stress" entry, whatever its value. The result is stored
// twice, on the phoneme and in its own "mf" set, which is distinct from the unit's set.
bool LinguisticBuilder::StressPass(LinguisticUtterance* utterance) const {
  if (!params_->Contains("stress")) return true;
  const LinguisticAttributes* attributes = Attributes();
  if (attributes == nullptr) return false;
  for (LinguisticItem* phoneme = utterance->Phoneme()->head();
       phoneme != nullptr; phoneme = phoneme->next()) {
    std::string value;
    if (!attributes->CalculateFeature(*utterance, "stress", *phoneme, &value)) {
      KELVO_LOG_ERROR("Failed to get 'stress' feature");
      return false;
    }
    SetString(phoneme, "stress", value);
    SetString(MfSet(phoneme), "stress", value);
  }
  return true;
}

// Shared preparation of both unit types: returns the plan and sets *attributes, or returns null
// after an error. The steps write to the utterance, so a failure partway leaves some features set.
const TreeMap* LinguisticBuilder::SpecificationPlan(
    LinguisticUtterance* utterance, bool diphone, const char* missing_plan,
    const LinguisticAttributes** attributes) const {
  const TreeMap* plan = NestedSet(params_, "specification");
  if (plan == nullptr) {
    KELVO_LOG_ERROR("%s", missing_plan);
    return nullptr;
  }
  if (utterance->Specification()->head() == nullptr) {
    KELVO_LOG_ERROR("Utterance does not contain specification");
    return nullptr;
  }
  *attributes = Attributes();
  if (*attributes == nullptr || !StressPass(utterance)) return nullptr;
  // This has to come before the unit loops, which read "phone_num" and "phon_pos" as stored values
  // and do not compute them.
  if (!(*attributes)->SetPhoneFeatures(utterance, true, diphone)) {
    KELVO_LOG_ERROR("Failed to set phone positions!");
    return nullptr;
  }
  return plan;
}

// Each unit joins the phoneme it hangs on with the one before it. The plan has one level more than
// for phones: part, relation, position and then a list of features. With times, a unit runs from
// the boundary inside the left phoneme to the one inside the right phoneme.
bool LinguisticBuilder::MakeDiphoneSpecification(
    LinguisticUtterance* utterance, bool with_timing,
    bool use_state_boundaries) const {
  const LinguisticAttributes* attributes = nullptr;
  const TreeMap* plan = SpecificationPlan(
      utterance, true,
      "Couldn't find 'specification' definition in params file. ", &attributes);
  if (plan == nullptr) return false;
  // From here on only the phonemes' targets change: the phones share the
  // walks over their phrases and the utterance.
  const LinguisticWalkMemo memo;
  const LinguisticItem* head = utterance->Phoneme()->head();
  // Running boundary: each unit starts where the previous one ends, the
  // first one in the middle of the first phoneme.
  float boundary = 0.0f;
  // Without times on the first phoneme the running boundary stays 0.
  if (with_timing && head != nullptr && head->Contains("start") &&
      head->Contains("end")) {
    float start = 0.0f;
    // The first phoneme is placed without its aligner states, even if it has some; the others
    // below do consult theirs.
    if (!PhonemeBoundary(head, use_state_boundaries, false, &start,
                         &boundary)) {
      return false;
    }
  }
  if (head == nullptr || head->next() == nullptr) return true;
  const bool trim = with_timing && SilenceNormalisation(params_);
  // With phonemes a, b and c this makes the units "a-b" and "b-c", stored on b and c.
  for (LinguisticItem* phoneme = head->next(); phoneme != nullptr;
       phoneme = phoneme->next()) {
    const LinguisticItem* left = phoneme->prev();
    LinguisticItem* unit = phoneme->first_daughter();
    if (unit == nullptr) {
      KELVO_LOG_ERROR("Phoneme does not have specification %s",
                      phoneme->ToString().c_str());
      return false;
    }
    TreeMap* mf = MfSet(unit);
    std::string name, left_name;
    if (!TextOf(phoneme, "name", &name)) {
      KELVO_LOG_ERROR("Item does not contain name: %s",
                      phoneme->ToString().c_str());
      return false;
    }
    if (!TextOf(left, "name", &left_name)) {
      KELVO_LOG_ERROR("Previous item does not contain name: %s",
                      phoneme->ToString().c_str());
      return false;
    }
    const std::string unit_name = left_name + "-" + name;
    SetString(unit, "name", unit_name);
    unit->Set("phone_num", new Val(Val::MakeInt(IntOf(phoneme, "phone_num"))));
    SetString(mf, "name", unit_name);
    for (const auto& part : plan->map()) {
      const TreeMap* relations = NestedSet(plan, part.first);
      if (relations == nullptr) continue;
      // Only the part "left" looks from the left phoneme; every other part name looks from the
      // right one.
      const LinguisticItem* source = part.first == "left" ? left : phoneme;
      for (const auto& relation : relations->map()) {
        const TreeMap* positions = NestedSet(relations, relation.first);
        if (positions == nullptr) continue;
        for (const auto& position : positions->map()) {
          const LinguisticItem* context =
              FindContextSegment(source, relation.first, position.first);
          if (context == nullptr) return false;
          if (position.second->type != Val::STRING_LIST) continue;
          for (const std::string& feature : position.second->AsStringList()) {
            // The key repeats the path through the plan, for example "left+syllable+next+stress",
            // so one feature can be stored for several contexts without a clash.
            const std::string key = part.first + "+" + relation.first + "+" +
                                    position.first + "+" + feature;
            // Here the stored code of the context's unit is used alone and is not paired with a
            // left value. A unit without a code yields an empty string, and the key is still set.
            if (part.first == "joint" && feature == "phon_pos") {
              std::string code;
              const LinguisticItem* spec = context->first_daughter();
              if (spec == nullptr) {
                KELVO_LOG_ERROR("Phoneme does not have specification %s",
                                context->ToString().c_str());
                return false;
              }
              TextOf(NestedSet(spec, "mf"), "phon_pos", &code);
              SetString(mf, key, code);
            } else if (part.first == "joint") {
              // A joint value pairs the context with its own predecessor, which need not be the
              // unit's left phoneme. If the feature is "x" there and "y" here, the result is
              // "x-y".
              std::string left_value, right_value;
              // The first phoneme has no left neighbour: the pause stands in.
              if (context->prev() == nullptr) {
                left_value = "sil";
              } else if (!attributes->CalculateFeature(*utterance, feature,
                                                       *context->prev(),
                                                       &left_value)) {
                KELVO_LOG_ERROR("Failed to get '%s' previous feature",
                                feature.c_str());
                return false;
              }
              if (!attributes->CalculateFeature(*utterance, feature, *context,
                                                &right_value)) {
                KELVO_LOG_ERROR("Failed to get '%s' feature", feature.c_str());
                return false;
              }
              SetString(mf, key, left_value + "-" + right_value);
            } else {
              std::string value;
              if (!attributes->CalculateFeature(*utterance, feature, *context,
                                                &value)) {
                KELVO_LOG_ERROR("Failed to get '%s' feature", feature.c_str());
                return false;
              }
              SetString(mf, key, value);
            }
          }
        }
      }
    }
    if (!with_timing) continue;
    SetString(unit, "filename", utterance->name());
    SetFloat(unit, "start", boundary);
    float phone_boundary = 0.0f;
    float end = 0.0f;
    // Phonemes without a start keep 0 for both values, and the running boundary then falls back to
    // 0 as well. When midpoints are used, phonemes from 0.0 to 0.2 and from 0.2 to 0.4 give a unit
    // with start 0.1, phone boundary 0.2 and end 0.3.
    if (phoneme->Contains("start") &&
        !PhonemeBoundary(phoneme, use_state_boundaries, true, &phone_boundary,
                         &end)) {
      return false;
    }
    SetFloat(unit, "mid", phone_boundary);
    SetFloat(unit, "phone_boundary", phone_boundary);
    SetFloat(unit, "end", end);
    // Taken before any trimming, so the chain of boundaries does not depend on shortened pauses.
    boundary = end;
    if (!trim) continue;
    // Keep only a short lead-in of an opening pause and a short tail of a
    // closing one.
    const float start = FloatOf(unit, "start");
    // An opening pause is cut from the front: with start 0.25 and phone boundary 0.5 the start
    // moves to 0.49. In an utterance of just two phonemes that begins with a pause, this branch is
    // the one taken and the end stays untouched.
    if (left == head && NamedSil(left)) {
      if (phone_boundary - start > 0.01f) {
        SetFloat(unit, "start", phone_boundary - 0.01f);
      }
    } else if (phoneme->next() == nullptr && NamedSil(phoneme) &&
               end - phone_boundary > 0.1f) {
      // With phone boundary 2.0 and end 2.25 the end moves back to 2.1; the phone boundary itself
      // does not move.
      SetFloat(unit, "end", phone_boundary + 0.1f);
    }
  }
  return true;
}

// One unit per phoneme, under the phoneme's own name and times. The plan is one level flatter than
// for diphones: relation, position and then the features.
bool LinguisticBuilder::MakePhoneSpecification(LinguisticUtterance* utterance,
                                               bool with_timing) const {
  const LinguisticAttributes* attributes = nullptr;
  const TreeMap* plan = SpecificationPlan(
      utterance, false,
      "Couldn't find 'specification' definition in params file", &attributes);
  if (plan == nullptr) return false;
  // From here on only the phonemes' targets change: the phones share the
  // walks over their phrases and the utterance.
  const LinguisticWalkMemo memo;
  const bool trim = with_timing && SilenceNormalisation(params_);
  // Worked out once, as it holds for the whole utterance; AddAcrossCuts then applies it to each
  // value.
  const SentenceAcrossCuts cuts = FindCuts(*utterance);
  for (LinguisticItem* phoneme = utterance->Phoneme()->head();
       phoneme != nullptr; phoneme = phoneme->next()) {
    LinguisticItem* unit = phoneme->first_daughter();
    if (unit == nullptr) {
      KELVO_LOG_ERROR("Phoneme does not have specification %s",
                      phoneme->ToString().c_str());
      return false;
    }
    // Unlike the diphone path, which creates the set when needed, this one requires that the unit
    // already has it.
    if (!unit->Contains("mf") || unit->Get("mf")->type != Val::FEATS) {
      KELVO_LOG_ERROR("Specification item without mf: %s",
                      unit->ToString().c_str());
      return false;
    }
    TreeMap* mf = unit->Get("mf")->AsFeats();
    std::string name;
    if (!TextOf(phoneme, "name", &name)) {
      KELVO_LOG_ERROR("Item does not contain name: %s",
                      phoneme->ToString().c_str());
      return false;
    }
    SetString(unit, "name", name);
    unit->Set("phone_num", new Val(Val::MakeInt(IntOf(phoneme, "phone_num"))));
    SetString(mf, "name", name);
    for (const auto& relation : plan->map()) {
      const TreeMap* positions = NestedSet(plan, relation.first);
      if (positions == nullptr) continue;
      for (const auto& position : positions->map()) {
        const LinguisticItem* context =
            FindContextSegment(phoneme, relation.first, position.first);
        if (context == nullptr) return false;
        if (position.second->type != Val::STRING_LIST) continue;
        for (const std::string& feature : position.second->AsStringList()) {
          const std::string key =
              relation.first + "+" + position.first + "+" + feature;
          std::string value;
          // A position code is read from the context's unit and is left out of the correction for
          // cuts. If the code is missing, an empty string is stored.
          if (feature == "phon_pos") {
            const LinguisticItem* spec = context->first_daughter();
            if (spec == nullptr) {
              KELVO_LOG_ERROR("Phoneme does not have specification %s",
                              context->ToString().c_str());
              return false;
            }
            TextOf(NestedSet(spec, "mf"), "phon_pos", &value);
          } else if (!attributes->CalculateFeature(*utterance, feature,
                                                   *context, &value)) {
            KELVO_LOG_ERROR("Failed to calculate linguistic feature");
            return false;
          } else {
            AddAcrossCuts(cuts, context, feature, &value);
          }
          SetString(mf, key, value);
        }
      }
    }
    if (!with_timing) continue;
    SetString(unit, "filename", utterance->name());
    float start = 0.0f;
    float end = 0.0f;
    // Times are optional, and both stay 0 without a start. A start without an end is an error,
    // because the unit would have no length.
    if (phoneme->Contains("start")) {
      if (!TimeOf(phoneme, "start", &start)) return false;
      if (!phoneme->Contains("end")) {
        KELVO_LOG_ERROR("Item does not contain end: %s",
                        phoneme->ToString().c_str());
        return false;
      }
      if (!TimeOf(phoneme, "end", &end)) return false;
    }
    SetFloat(unit, "start", start);
    SetFloat(unit, "end", end);
    // Keep only a short piece of an opening or closing pause.
    if (trim && NamedSil(phoneme) && end - start > 0.01f) {
      // The head is tested first, so a lone pause is cut from the front only. An opening pause
      // from 0.0 to 0.3 becomes 0.29 to 0.3, the part next to the speech.
      if (phoneme == utterance->Phoneme()->head()) {
        SetFloat(unit, "start", end - 0.01f);
      } else if (phoneme->next() == nullptr) {
        // A closing pause keeps its beginning instead: 2.0 to 2.5 becomes 2.0 to 2.01. Pauses
        // inside the utterance match neither branch and keep their full length.
        SetFloat(unit, "end", start + 0.01f);
      }
    }
  }
  return true;
}

}  // namespace kelvo
}  // namespace zovoru
