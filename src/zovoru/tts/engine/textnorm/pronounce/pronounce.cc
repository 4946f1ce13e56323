/*
 * Gives each word of an utterance a lexical entry and writes its syllables and phonemes. Apply()
 * first collects an entry for every word through PopulateEntry() and ChooseVariant(), then takes
 * out the words that cannot or may not be said, and finally writes the pronunciations of the rest.
 * The list of entries runs parallel to the words, so a removal must shorten both. Thread-local
 * variables carry the store of generated words, the charged flag and the source of the latest
 * entry, so SourceOf() has to be asked right after the lookup on the same thread.
 */
#include "zovoru/tts/engine/textnorm/pronounce/pronounce.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "base/logging.h"
#include "zovoru/tts/engine/nlp/fst/text_work_budget.h"
#include "zovoru/tts/engine/textnorm/base/diagnostics_log.h"
#include "zovoru/tts/engine/utterance/linguistic_structure_helper.h"

namespace zovoru {
namespace tts {

namespace {

// The comment of the silent entry given to a word that the generator read
// nothing of: such a word is taken out of the utterance.
constexpr char kNothingToSay[] = "no pronunciation: nothing to say";

// The lowest and highest values of the syllable stress enumeration.
constexpr int kLowestStress = -1;
constexpr int kHighestStress = 8;

// Whether `spelling` is nothing but U+FFFD: what the reading of the text
// put in place of bytes that were not UTF-8, which it has reported already.
bool OnlyReplacementCharacters(const std::string& spelling) {
  // The character is three bytes in UTF-8, so a six-byte spelling is compared at offsets 0 and 3.
  // An empty spelling does not qualify, which keeps it in the count of unspoken words.
  static constexpr char kReplacement[] = "\xEF\xBF\xBD";
  if (spelling.empty() || spelling.size() % 3 != 0) return false;
  for (size_t i = 0; i < spelling.size(); i += 3) {
    if (spelling.compare(i, 3, kReplacement) != 0) return false;
  }
  return true;
}

// The generated words current on this thread (GeneratedWordsScope).
thread_local Pronounce::GeneratedWords* current_generated = nullptr;
// Whether the speech of the words pronounced now was charged before.
thread_local bool speech_charged = false;

// Where the entry that PopulateEntry last gave on this thread came from.
enum class EntrySource {
  kUnknown,
  kUser,
  kStandard,
  kCrossLingual,
  kGenerator
};
// Apply() sets this back to kUnknown before each lookup, so a lookup that records no source cannot
// inherit that of the word before.
thread_local EntrySource entry_source = EntrySource::kUnknown;

// "the KIND \"PATH\"", or the kind alone without a path.
std::string Named(const std::string& kind, const std::string& path) {
  return path.empty() ? kind : kind + " \"" + path + "\"";
}

}  // namespace

// While such a scope lives, SpeechWithin() charges nothing to the allowance but still holds each
// word to its own phoneme limit. The destructor puts back the earlier value rather than false, so
// that scopes can nest.
Pronounce::SpeechChargedScope::SpeechChargedScope()
    : previous_(speech_charged) {
  speech_charged = true;
}

Pronounce::SpeechChargedScope::~SpeechChargedScope() {
  speech_charged = previous_;
}

// Only the pointer is kept, so the store must outlive the scope. Scopes nest, because the
// destructor restores the store that was current before.
Pronounce::GeneratedWordsScope::GeneratedWordsScope(GeneratedWords* words)
    : previous_(current_generated) {
  current_generated = words;
}

Pronounce::GeneratedWordsScope::~GeneratedWordsScope() {
  current_generated = previous_;
}

// The pointers are kept as given, and each may be null; the lookups test for that. The two variant
// names come from the locale: "en-US" gives "en-US.0" and "en-US.1", and no phonology gives ".0"
// and ".1". The source names are built once here for use in log records.
bool Pronounce::Init(const Phonology* phonology, const Lexicon* lexicon,
                     const PronunciationGenerator* generator,
                     const MultiLexicon* cross_lingual_lexicons) {
  phonology_ = phonology;
  lexicon_ = lexicon;
  pronunciation_generator_ = generator;
  cross_lingual_lexicons_ = cross_lingual_lexicons;
  const std::string locale = phonology != nullptr ? phonology->locale() : "";
  locale_variant_0_ = locale + ".0";
  locale_variant_1_ = locale + ".1";
  lexicon_source_ =
      Named("the lexicon", lexicon != nullptr ? lexicon->path() : "");
  generator_source_ = Named(
      "the G2P model", generator != nullptr ? generator->model_path() : "");
  return true;
}

LexicalWord Pronounce::NewEntry() const {
  return phonology_ != nullptr ? LexicalWord(phonology_->shared_legal_vowels())
                               : LexicalWord();
}

// An empty variant or "default" means the first pronunciation in the container's order; other
// names must match exactly. Null means that the entry has no such pronunciation. The result points
// into the entry, so it must not be used after the entry is changed or destroyed.
const LexicalPronunciation* Pronounce::FindPronunciation(
    const LexicalWord& entry, const std::string& variant) {
  const auto& pronunciations = entry.pronunciations();
  if (variant.empty() || variant == "default") {
    return pronunciations.empty() ? nullptr : &pronunciations.begin()->second;
  }
  auto it = pronunciations.find(variant);
  return it == pronunciations.end() ? nullptr : &it->second;
}

// Appends the record of a stretch of text that follows this one. The start flag comes from the
// first stretch with a counted word and the end flag from the latest one. The count keeps growing
// after the list of names is full, and a stretch with nothing counted changes nothing.
void Pronounce::UnspokenWords::Add(const UnspokenWords& next) {
  if (next.count == 0) return;
  if (count == 0) at_start = next.at_start;
  count += next.count;
  for (const std::string& spelling : next.named) {
    if (named.size() < kNamedUnspoken) named.push_back(spelling);
  }
  at_end = next.at_end;
}

// Writes a single record for everything gathered and then empties the object, so a second call
// logs nothing. With 7 words counted and 5 of them named, the record ends in "and 2 more".
void Pronounce::UnspokenWords::Report() {
  if (count > 0) {
    std::string spellings;
    for (const std::string& spelling : named) {
      spellings += " [" + spelling + "]";
    }
    if (count > named.size()) {
      spellings += " and " + std::to_string(count - named.size()) + " more";
    }
    LOG(ERROR) << "No pronunciation for " << count
               << (count == 1 ? " word" : " words")
               << "; left unspoken:" << spellings;
  }
  *this = UnspokenWords();
}

// For a caller with a single stretch of text: the unspoken words are logged at once. The longer
// overload leaves the logging to its caller, who can join several stretches into one record.
bool Pronounce::Apply(Utterance* utterance, bool diagnostics_enabled) const {
  UnspokenWords unspoken;
  const bool applied = Apply(utterance, diagnostics_enabled, &unspoken);
  unspoken.Report();
  return applied;
}

// The indices put in left_out count the words as they stood before the removal. Existing phonemes
// mean that the utterance was pronounced already, so a repeated call succeeds without adding
// anything. Words that are left out do not make the call fail.
bool Pronounce::Apply(Utterance* utterance, bool diagnostics_enabled,
                      UnspokenWords* unspoken_words,
                      std::vector<int>* left_out) const {
  if (left_out != nullptr) left_out->clear();
  LinguisticStructure* linguistic = utterance->mutable_linguistic();
  if (linguistic->phonemes_size() > 0) return true;
  // The words generated for this utterance, unless the caller keeps those
  // of a longer stretch of text.
  GeneratedWords own;
  // The scope is declared after the local store and so is destroyed before it; the thread's
  // pointer does not outlast what it points to.
  GeneratedWordsScope generated(current_generated != nullptr ? current_generated
                                                             : &own);
  TextnormDiagnostics* diagnostics =
      GetTextnormDiagnostics(utterance, diagnostics_enabled);
  // First every word's entry, then the words that nothing could pronounce
  // are taken out, and only then are the pronunciations written.
  std::vector<LexicalWord> entries;
  entries.reserve(linguistic->words_size());
  std::vector<int> unspoken;
  // The words that would pass what a word or the piece of text may say,
  // and those of them whose pronunciation alone passes what a word may.
  std::vector<int> refused;
  std::vector<std::string> past_words;
  size_t past_count = 0;
  // The words without their variant, each named once.
  std::set<std::pair<std::string, std::string>> missing_variants;
  for (int i = 0; i < linguistic->words_size(); ++i) {
    Word* word = linguistic->mutable_words(i);
    LexicalWord entry = NewEntry();
    entry_source = EntrySource::kUnknown;
    PopulateEntry(utterance, word, &entry, diagnostics, /*use_fallback=*/true);
    // The variant depends on the entry's syntax, so it is chosen after the lookup, and the checks
    // below search by it, so it must be settled before them.
    ChooseVariant(entry, word);
    // This test comes first because such an entry does hold a pronunciation, that of silence, and
    // would otherwise pass as a word that can be said.
    if (entry.comment() == kNothingToSay) {
      unspoken.push_back(i);
    } else if (FindPronunciation(entry, word->variant()) == nullptr &&
               !(word->id() == "sil" &&
                 FindPronunciation(entry, "default") != nullptr)) {
      // The entry lacks the pronunciation that the word asks for: the word
      // is left out, with a record for each such word of the utterance, and
      // the rest of the text is said. (A pause is made with the entry's
      // first pronunciation.)
      if (missing_variants.emplace(word->variant(), entry.id()).second) {
        LOG(ERROR) << "Requested variant " << word->variant()
                   << " not found in word " << entry.id();
      }
      refused.push_back(i);
    } else {
      std::string past_word;
      // A refusal has two forms. If past_word is filled, the word alone is too long for its
      // spelling and is named in the record below; if it stays empty, the allowance for the speech
      // made did not suffice.
      if (!SpeechWithin(entry, SourceOf(entry), word, &past_word)) {
        refused.push_back(i);
      }
      if (!past_word.empty()) {
        if (past_words.size() < kNamedUnspoken) past_words.push_back(past_word);
        ++past_count;
      }
    }
    entries.push_back(std::move(entry));
  }
  if (past_count > 0) {
    std::string named;
    for (const std::string& word : past_words) {
      named += (named.empty() ? "" : ", ") + word;
    }
    LOG(ERROR) << past_count << (past_count == 1 ? " word" : " words")
               << " left out, each pronounced as more phonemes than its "
                  "spelling may say: "
               << named << (past_count > past_words.size() ? ", ..." : "");
  }
  if (!unspoken.empty() || !refused.empty()) {
    std::vector<int> removed;
    // Both lists were filled in word order and no index is in both, so the merge gives the
    // ascending list without duplicates that the removal relies on: {2, 7} and {4} become {2, 4,
    // 7}.
    std::merge(unspoken.begin(), unspoken.end(), refused.begin(), refused.end(),
               std::back_inserter(removed));
    RemoveUnspokenWords(removed, unspoken, utterance, &entries, unspoken_words);
    if (left_out != nullptr) *left_out = removed;
  }

  // The word count is read anew, since the removal may have lowered it. The entries were erased
  // along with the words, so entries[i] still belongs to word i.
  for (int i = 0; i < linguistic->words_size(); ++i) {
    Word* word = linguistic->mutable_words(i);
    const LexicalWord& entry = entries[i];
    LexicalWord next_entry = NewEntry();
    const LexicalPronunciation* next = nullptr;
    // The following word's pronunciation is looked up in the standard lexicon alone, by its id and
    // variant. It stays null for the last word and for a word that the lexicon lacks, so
    // AddPronunciation() has to accept null.
    if (i + 1 < linguistic->words_size()) {
      const Word& next_word = linguistic->words(i + 1);
      if (lexicon_ != nullptr &&
          lexicon_->GetWord(next_word.id(), &next_entry) &&
          next_entry.HasPronunciation(next_word.variant())) {
        next = &next_entry.pronunciations().at(next_word.variant());
      }
    }
    const LexicalPronunciation* pronunciation =
        FindPronunciation(entry, word->variant());
    // Only a pause is left that lacks its variant.
    if (pronunciation == nullptr) {
      pronunciation = FindPronunciation(entry, "default");
    }
    if (pronunciation == nullptr) {
      LOG(ERROR) << "Requested variant " << word->variant()
                 << " not found in word " << entry.id();
      return false;
    }
    AddPronunciation(utterance, word, *pronunciation, next);
    word->set_lexical_syntax(
        static_cast<LexiconProto::Entry::Syntax>(entry.syntax()));
  }
  return true;
}

// The answer rests on the thread's record of the latest lookup. The entry itself is examined only
// if that lookup recorded no source.
std::string Pronounce::SourceOf(const LexicalWord& entry) const {
  switch (entry_source) {
    case EntrySource::kUser:
      return "the user lexicon of the text";
    case EntrySource::kStandard:
      return lexicon_source_;
    case EntrySource::kCrossLingual:
      return "the cross-lingual lexicons";
    case EntrySource::kGenerator:
      return generator_source_;
    case EntrySource::kUnknown:
      break;
  }
  // An entry that a subclass's own lookup gave.
  return entry.comment() == "G2P generated" ? generator_source_
                                            : lexicon_source_;
}

// Says whether a word may be spoken, and charges its speech to the allowance unless that was done
// before. A pause is never refused; at worst it loses its requested length.
bool Pronounce::SpeechWithin(const LexicalWord& entry,
                             const std::string& source, Word* word,
                             std::string* past_word) {
  if (word->id() == "sil") {
    if (speech_charged) return true;
    // Written as a negation so that a length that is not a number also counts as nothing to
    // charge, like zero or a negative length.
    if (!(word->pause_length() > 0)) return true;
    // Far past any pause a synthesizer makes; keeps the count a number.
    const float seconds = std::min(word->pause_length(), 1e6f);
    SpeechMade pause;
    // Rounding up makes even the shortest pause cost something: 0.0004 seconds counts as 1 ms. The
    // cap of a million seconds gives 1,000,000,000 ms, well within 64 bits.
    pause.pause_ms = static_cast<int64_t>(std::ceil(seconds * 1000));
    // A pause past the allowance shrinks to the synthesizer's own.
    if (!SpeechMadeWithin(pause, "The pauses that the text's rules ask for")) {
      word->clear_pause_length();
    }
    return true;
  }
  const LexicalPronunciation* pronunciation =
      FindPronunciation(entry, word->variant());
  // A missing variant is not this method's concern: Apply() checks for it before calling.
  if (pronunciation == nullptr) return true;
  SpeechMade speech;
  for (int s = 0; s < pronunciation->num_syllables(); ++s) {
    const LexicalSyllable& syllable = pronunciation->syllable(s);
    // A syllable with two onset phonemes, a vowel and one coda phoneme counts as 4. An empty vowel
    // adds nothing.
    speech.phonemes +=
        static_cast<int64_t>(syllable.onset().size() + syllable.coda().size()) +
        (syllable.vowel().empty() ? 0 : 1);
  }
  // The limit goes by the bytes of the spelling, not its characters: two kana of three bytes each
  // count as 6. The id stands in for an empty spelling.
  const std::string& spelling =
      word->spelling().empty() ? word->id() : word->spelling();
  const int64_t most = MaxWordPhonemes(static_cast<int64_t>(spelling.size()));
  if (speech.phonemes > most) {
    std::ostringstream named;
    named << "\"" << TextWorkExcerpt(spelling) << "\" by " << source << " ("
          << speech.phonemes << " phonemes, of " << most << ")";
    *past_word = named.str();
    return false;
  }
  // This comes after the limit on the single word, which therefore holds even where the speech was
  // charged earlier.
  if (speech_charged) return true;
  return SpeechMadeWithin(speech, "Pronunciation of the word \"" +
                                      TextWorkExcerpt(spelling) + "\" by " +
                                      source);
}

// Takes out the words listed in all; unspoken is the part of them to be reported. Both lists must
// ascend and use the numbering before the removal, so the spellings and the start and end flags
// are gathered before the first word goes.
void Pronounce::RemoveUnspokenWords(const std::vector<int>& all,
                                    const std::vector<int>& unspoken,
                                    Utterance* utterance,
                                    std::vector<LexicalWord>* entries,
                                    UnspokenWords* words) {
  LinguisticStructureHelper helper(utterance);
  LinguisticStructure* linguistic = helper.mutable_structure();
  // The words named; a word of nothing but U+FFFD is not named (one record
  // about the bytes it stands for is enough).
  UnspokenWords removed;
  int first_spoken = -1, last_spoken = -1;
  // Finds the first and last words that are not pauses, counting those about to be removed. For
  // the words sil, A, B, sil with A unspoken the bounds are 1 and 2, so the start flag is set and
  // the end flag is not.
  for (int i = 0; i < linguistic->words_size(); ++i) {
    if (linguistic->words(i).id() == "sil") continue;
    if (first_spoken < 0) first_spoken = i;
    last_spoken = i;
  }
  for (const int i : unspoken) {
    const std::string& spelling = linguistic->words(i).spelling();
    if (OnlyReplacementCharacters(spelling)) continue;
    if (removed.named.size() < kNamedUnspoken)
      removed.named.push_back(spelling);
    ++removed.count;
  }
  if (!unspoken.empty()) {
    // The front and back of the ascending list are its lowest and highest indices, so comparing
    // these two is enough.
    removed.at_start = unspoken.front() == first_spoken;
    removed.at_end = unspoken.back() == last_spoken;
  }
  // If the removal fails, nothing is added to the caller's record.
  if (!RemoveWordsJoiningPauses(all, utterance, entries)) return;
  if (!unspoken.empty()) words->Add(removed);
}

// Removes the words from the back, so that the lower indices still to come stay valid; the list
// must ascend and hold no index twice. For the words sil 0.2, X, sil 0.5, Y, sil and the list {1},
// X goes, the first two pauses meet, and sil 0.5, Y, sil remain. A null entries means that the
// caller keeps no parallel list.
bool Pronounce::RemoveWordsJoiningPauses(const std::vector<int>& words,
                                         Utterance* utterance,
                                         std::vector<LexicalWord>* entries) {
  LinguisticStructureHelper helper(utterance);
  LinguisticStructure* linguistic = helper.mutable_structure();
  for (auto it = words.rbegin(); it != words.rend(); ++it) {
    const int i = *it;
    if (!helper.RemoveWord(i)) return false;
    if (entries != nullptr) entries->erase(entries->begin() + i);
    // A word between two pauses leaves them side by side: they become one,
    // of the longer length, as the verbalization joins pauses. The words
    // begin and end with a pause, so at least two stay.
    if (i == 0 || i >= linguistic->words_size() ||
        linguistic->words_size() <= 2) {
      continue;
    }
    Word* before = linguistic->mutable_words(i - 1);
    const Word& after = linguistic->words(i);
    if (before->id() != "sil" || after.id() != "sil") continue;
    // The earlier pause stays and the later one goes, so a longer length has to be carried over
    // first. A pause without a length takes the other's.
    if (after.has_pause_length() &&
        (!before->has_pause_length() ||
         after.pause_length() > before->pause_length())) {
      before->set_pause_length(after.pause_length());
    }
    if (!helper.RemoveWord(i)) return false;
    if (entries != nullptr) entries->erase(entries->begin() + i);
  }
  return true;
}

// Removes words together with the tokens they leave empty. Every index is checked before the first
// removal, so a bad one leaves the utterance unchanged. The list must ascend without duplicates,
// as RemoveWordsJoiningPauses() requires.
bool Pronounce::LeaveOutWords(const std::vector<int>& words,
                              Utterance* utterance) {
  const LinguisticStructure& linguistic = utterance->linguistic();
  std::vector<int> tokens;
  for (const int i : words) {
    if (i < 0 || i >= linguistic.words_size()) {
      LOG(ERROR) << "No word at index " << i << " to leave out";
      return false;
    }
    const Links& links = linguistic.words(i).links();
    // The parents are noted now because the words, and their links with them, are gone after the
    // removal.
    if (links.has_parent()) tokens.push_back(links.parent());
  }
  if (!RemoveWordsJoiningPauses(words, utterance, nullptr)) return false;
  // The tokens that no word is left under, last first.
  std::sort(tokens.begin(), tokens.end());
  // Several words can share a token, and removing the same index twice would hit a different
  // token. Parents 3, 1, 3 become {1, 3}; token 3 is then handled first, so index 1 still fits.
  tokens.erase(std::unique(tokens.begin(), tokens.end()), tokens.end());
  LinguisticStructureHelper helper(utterance);
  for (auto it = tokens.rbegin(); it != tokens.rend(); ++it) {
    if (*it < 0 || *it >= linguistic.tokens_size()) continue;
    // A token that still has a word under it stays.
    if (linguistic.tokens(*it).links().has_first_child()) continue;
    if (!helper.RemoveToken(*it)) return false;
  }
  return true;
}

bool Pronounce::AddPronunciation(Utterance* utterance, Word* word,
                                 const LexicalPronunciation& pronunciation,
                                 const LexicalPronunciation* /*next*/) const {
  return AddSyllablesAndPhonemes(utterance, pronunciation, word);
}

// Climbs from the word to its token and on to the say element by their parent links. A missing
// link, or a parent of -1, ends the search quietly; an index out of range is logged, and both give
// null. The result points into the utterance's sentence, so it holds only while that is unchanged.
const CrossLingual* Pronounce::FindCrossLingual(const Utterance& utterance,
                                                const Word& word) const {
  const int token_index =
      word.links().has_parent() ? word.links().parent() : -1;
  if (token_index == -1) return nullptr;
  const LinguisticStructure& linguistic = utterance.linguistic();
  if (token_index < 0 || token_index >= linguistic.tokens_size()) {
    LOG(ERROR) << "Word " << word.id() << " names token " << token_index
               << " outside the utterance's " << linguistic.tokens_size()
               << " tokens";
    return nullptr;
  }
  const Token& token = linguistic.tokens(token_index);
  const int say_index =
      token.links().has_parent() ? token.links().parent() : -1;
  if (say_index == -1) return nullptr;
  if (say_index < 0 || say_index >= utterance.sentence().say_size()) {
    LOG(ERROR) << "Token " << token_index << " names say element " << say_index
               << " outside the sentence's " << utterance.sentence().say_size()
               << " say elements";
    return nullptr;
  }
  const Say& say = utterance.sentence().say(say_index);
  return say.has_cross_lingual() ? &say.cross_lingual() : nullptr;
}

// Tries the sources in a fixed order and stops at the first hit, recording in entry_source where
// it came from. A word of type EXL skips the standard lexicon even if its id is listed there. The
// result is false only when no source has the word and use_fallback is off; with the fallback on,
// a word that nobody can read still gets a silent entry.
bool Pronounce::PopulateEntry(Utterance* utterance, Word* word,
                              LexicalWord* entry,
                              TextnormDiagnostics* diagnostics,
                              bool use_fallback) const {
  // Prints the entry as well as the word, so it must be called after the entry is filled. Without
  // diagnostics it does nothing.
  const auto trace_found = [&](const char* before, const char* middle) {
    if (diagnostics == nullptr) return;
    DiagnosticsLog(name(), diagnostics)
        .Append(before)
        .AppendWord(*word)
        .Append(middle)
        .Append(entry->ToString())
        .Append("].");
  };
  // 1. The user lexicon by id.
  if (word->has_id() && GetUserLexiconWord(*utterance, word->id(), entry)) {
    entry_source = EntrySource::kUser;
    trace_found("Found [", "] in user lexicon: [");
    return true;
  }
  // 2. The user lexicon by spelling.
  std::vector<LexicalWord> entries;
  // Several user entries can match the spelling; the first in the sentence's order is taken. The
  // word's id is left as it was.
  if (GetUserLexiconWordsFromSpelling(*utterance, word->spelling(), &entries)) {
    *entry = entries.front();
    entry_source = EntrySource::kUser;
    trace_found("Found EXL [", "] in user lexicon: [");
    return true;
  }
  // 3. The word's cross-lingual markup.
  const CrossLingual* cross_lingual = FindCrossLingual(*utterance, *word);
  std::vector<std::string> hints;
  if (cross_lingual != nullptr) {
    hints.assign(cross_lingual->foreign_language_hint().begin(),
                 cross_lingual->foreign_language_hint().end());
  }
  // Gives an id to a word that has none. If the standard lexicon knows the spelling, "_cl" is
  // added, so "chat" becomes "chat_cl" and a later lookup by id, such as the one for the following
  // word in Apply(), does not confuse it with the native word.
  const auto name_cross_lingual_word = [&]() {
    if (word->has_id()) return;
    std::string id = word->spelling();
    if (lexicon_ != nullptr && lexicon_->HasSpelling(word->spelling())) {
      id += "_cl";
    }
    word->set_id(id);
  };
  // 4. A forced cross-lingual lexicon.
  if (cross_lingual != nullptr && cross_lingual->foreign_language_override() &&
      GetCrossLingualWord(*word, hints, entry)) {
    name_cross_lingual_word();
    entry_source = EntrySource::kCrossLingual;
    trace_found("Found [", "] in forced cross-lingual lexicon [");
    return true;
  }
  // 5. The standard lexicon.
  if (word->type() != Word::EXL && word->has_id() && lexicon_ != nullptr &&
      lexicon_->GetWord(word->id(), entry)) {
    entry_source = EntrySource::kStandard;
    trace_found("Found [", "] in standard lexicon [");
    return true;
  }
  // 6. The other cross-lingual lexicons.
  if (cross_lingual != nullptr && !cross_lingual->foreign_language_override() &&
      GetCrossLingualWord(*word, hints, entry)) {
    name_cross_lingual_word();
    entry_source = EntrySource::kCrossLingual;
    trace_found("Found [", "] in cross-lingual lexicon [");
    return true;
  }
  if (!use_fallback) return false;
  if (diagnostics != nullptr) {
    DiagnosticsLog(name(), diagnostics)
        .Append("Using FallbackPopulateEntry() to pronounce [")
        .AppendWord(*word)
        .Append("]");
  }
  FallbackPopulateEntry(utterance, word, entry, diagnostics);
  return true;
}

void Pronounce::FallbackPopulateEntry(Utterance* /*utterance*/, Word* word,
                                      LexicalWord* entry,
                                      TextnormDiagnostics* diagnostics) const {
  // This silent entry is not given the nothing-to-say comment. Without a generator the word
  // therefore stays in the utterance as silence and is not counted as unspoken.
  if (pronunciation_generator_ == nullptr) {
    GetSilenceEntry(entry);
    if (diagnostics != nullptr) {
      DiagnosticsLog(name(), diagnostics)
          .Append("Pronouncation failed for word [")
          .AppendWord(*word)
          .Append(
              "], since no G2pFst is present, thus creating "
              "silent entry [sil].");
    }
    return;
  }
  const std::string stressed =
      word->has_spelling_with_stress() ? word->spelling_with_stress() : "";
  // A spelling that the generator read before (for this utterance, or for
  // the piece of text where the stage keeps its words) is not read again.
  bool generated = false;
  GeneratedWords* words = current_generated;
  // The stressed spelling is part of the key, since the same letters with another stress can be
  // read differently. The line break keeps the two parts apart.
  const std::string key = word->spelling() + '\n' + stressed;
  const GeneratedWords::Generated* known = nullptr;
  if (words != nullptr) {
    const auto found = words->words_.find(key);
    if (found != words->words_.end()) known = &found->second;
  }
  if (known != nullptr) {
    generated = known->generated;
    if (generated) *entry = known->entry;
  } else {
    generated =
        pronunciation_generator_->Generate(word->spelling(), stressed, entry);
    if (words != nullptr) {
      // Failures are kept too, so a spelling that the generator could not read is not tried again
      // on its next occurrence.
      GeneratedWords::Generated& kept = words->words_[key];
      kept.generated = generated;
      if (generated) kept.entry = *entry;
    }
  }
  if (generated) {
    entry_source = EntrySource::kGenerator;
    std::string id = word->spelling();
    // The plain spelling would name the standard lexicon's own word, whose pronunciation may
    // differ. With "read" in the lexicon, the generated word becomes "read_exl". Unlike a
    // cross-lingual word, it has its id replaced even if it had one.
    if (lexicon_ != nullptr && lexicon_->HasWord(id)) id += "_exl";
    if (diagnostics != nullptr) {
      DiagnosticsLog(name(), diagnostics)
          .Append("Lexical word [")
          .Append(entry->ToString())
          .Append("] via G2P for  word [")
          .AppendWord(*word)
          .Append("].");
    }
    word->set_id(id);
    return;
  }
  GetSilenceEntry(entry);
  // Set after GetSilenceEntry(), which overwrites the entry. Apply() compares against this exact
  // text to find the words to take out.
  entry->set_comment(kNothingToSay);
  if (diagnostics != nullptr) {
    DiagnosticsLog(name(), diagnostics)
        .Append("G2P failed for word [")
        .AppendWord(*word)
        .Append("], thus creating silent entry [")
        .Append(entry->ToString())
        .Append("].");
  }
}

void Pronounce::GetSilenceEntry(LexicalWord* entry) const {
  if (lexicon_ != nullptr && lexicon_->GetWord("sil", entry)) return;
  // A voice lexicon without "sil" would otherwise leave the entry without a
  // pronunciation and fail the whole utterance.
  *entry = NewEntry();
  entry->set_id("sil");
  entry->set_syntax(LexiconProto::Entry::SILENCE);
  // The silence is one syllable with the vowel "sil" and no consonants. Being the entry's sole
  // pronunciation, it is also the one found for "default" or an empty variant.
  LexicalPronunciation silence(entry->shared_legal_vowels());
  silence.add_syllable()->set_vowel("sil");
  entry->set_pronunciation(locale_variant_0_, silence);
}

// Changes the variant for three kinds of syntax only; other words, and words with a forced
// variant, keep what they have. The first two kinds prefer the ".1" form and otherwise get ".0"
// without a check that it exists, in which case Apply() may find nothing and leave the word out.
// The third takes ".0" only if present, and otherwise logs and keeps its variant.
void Pronounce::ChooseVariant(const LexicalWord& entry, Word* word) const {
  if (word->variant_forced()) return;
  switch (entry.syntax()) {
    case LexiconProto::Entry::FUNCTION_AR:
    case LexiconProto::Entry::FOREIGN_FUNCTION_AR:
      word->set_variant(entry.HasPronunciation(locale_variant_1_)
                            ? locale_variant_1_
                            : locale_variant_0_);
      break;
    case LexiconProto::Entry::FUNCTION_NR:
      if (entry.HasPronunciation(locale_variant_0_)) {
        word->set_variant(locale_variant_0_);
      } else {
        LOG(ERROR) << "No " << locale_variant_0_
                   << " pronunciation for LexicalWord " << entry.ToString();
      }
      break;
    default:
      break;
  }
}

// Appends the syllables and phonemes at the end of the utterance's lists and sets the links
// between the levels itself. Words must be handled in order, since their positions follow from the
// order of the calls. Child ranges include both ends: with 4 syllables present and 2 added, the
// word gets 4 to 5. A pronunciation without syllables gives 4 to 3, an empty range.
bool Pronounce::AddSyllablesAndPhonemes(
    Utterance* utterance, const LexicalPronunciation& pronunciation,
    Word* word) {
  LinguisticStructureHelper helper(utterance);
  LinguisticStructure* linguistic = helper.mutable_structure();
  word->mutable_links()->set_first_child(linguistic->syllables_size());
  // A word without an index of its own gives its syllables the parent -1.
  const int word_index =
      word->links().has_own_index() ? word->links().own_index() : -1;
  const bool silent = word->id() == "sil";
  for (int s = 0; s < pronunciation.num_syllables(); ++s) {
    const LexicalSyllable& lexical = pronunciation.syllable(s);
    const int syllable_index = linguistic->syllables_size();
    Syllable* syllable = helper.AppendSyllableWithoutLinks();
    syllable->mutable_links()->set_first_child(linguistic->phonemes_size());
    syllable->mutable_links()->set_parent(word_index);
    // The number is checked before it is cast to the enumeration. One that is no valid stress
    // costs the syllable its stress, but the word is still said.
    const int stress = lexical.stress();
    if (silent) {
      syllable->set_stress(UNSPECIFIED_STRESS);
    } else if (stress < kLowestStress || stress > kHighestStress ||
               !Stress_IsValid(stress)) {
      LOG(ERROR) << "Stress " << stress << " of word " << word->id()
                 << " is no stress value; left unspecified";
      syllable->set_stress(UNSPECIFIED_STRESS);
    } else {
      syllable->set_stress(static_cast<Stress>(stress));
    }
    for (const std::string& name : lexical.GetPhonemes()) {
      Phoneme* phoneme = helper.AppendPhonemeWithoutLinks();
      phoneme->mutable_links()->set_parent(syllable_index);
      phoneme->set_name(name);
      // The vowel is recognized by its name. Other phonemes leave the flag unset rather than
      // setting it to false.
      if (name == lexical.vowel()) phoneme->set_vowel(true);
    }
    syllable->mutable_links()->set_last_child(linguistic->phonemes_size() - 1);
  }
  word->mutable_links()->set_last_child(linguistic->syllables_size() - 1);
  return true;
}

// Unlike Apply(), this does not fail on a missing variant: an empty pronunciation is written, so
// the word ends up with an empty syllable range and the result is still true.
bool Pronounce::AddEntryPronunciation(Utterance* utterance,
                                      const LexicalWord& entry,
                                      Word* word) const {
  const LexicalPronunciation* pronunciation =
      FindPronunciation(entry, word->variant());
  return AddSyllablesAndPhonemes(
      utterance,
      pronunciation != nullptr ? *pronunciation : LexicalPronunciation(), word);
}

// A record with the right id that cannot be converted is passed over, and a later one with the
// same id may still serve. Each attempt starts from a new entry, and the caller's entry is written
// only on success.
bool Pronounce::GetUserLexiconWord(const Utterance& utterance,
                                   const std::string& id,
                                   LexicalWord* entry) const {
  for (const LexiconProto::Entry& record : utterance.sentence().entry()) {
    if (record.id() != id) continue;
    LexicalWord word = NewEntry();
    if (word.FromProto(record)) {
      *entry = word;
      return true;
    }
  }
  return false;
}

// Gathers every user entry that lists the spelling, in the sentence's order. A record may list
// several spellings; the search stops at the first match, so it is added at most once. Records
// that cannot be converted are dropped, and the result is false if none is left.
bool Pronounce::GetUserLexiconWordsFromSpelling(
    const Utterance& utterance, const std::string& spelling,
    std::vector<LexicalWord>* entries) const {
  entries->clear();
  for (const LexiconProto::Entry& record : utterance.sentence().entry()) {
    bool matches = false;
    for (const auto& s : record.s()) {
      if (s.v() == spelling) {
        matches = true;
        break;
      }
    }
    if (!matches) continue;
    LexicalWord word = NewEntry();
    if (word.FromProto(record)) entries->push_back(word);
  }
  return !entries->empty();
}

// Looks the spelling up in one language after another and takes the first word found. A detected
// language other than the voice's own goes first, then the hints in their given order: detected
// "fr" with hints "de" and "it" is tried as fr, de, it.
bool Pronounce::GetCrossLingualWord(const Word& word,
                                    const std::vector<std::string>& hints,
                                    LexicalWord* entry) const {
  if (cross_lingual_lexicons_ == nullptr) return false;
  const std::string language =
      phonology_ != nullptr ? phonology_->language() : "";
  // Without a phonology the voice's language is empty, so a non-empty detected language counts as
  // foreign.
  if (word.has_detected_language() && word.detected_language() != language) {
    auto words = cross_lingual_lexicons_->GetWordsFromSpelling(
        word.spelling(), word.detected_language());
    if (words != nullptr && !words->empty()) {
      *entry = words->front();
      return true;
    }
  }
  // The hints are not compared with the voice's own language, so a hint naming it is looked up
  // like the others.
  for (const std::string& hint : hints) {
    auto words =
        cross_lingual_lexicons_->GetWordsFromSpelling(word.spelling(), hint);
    if (words != nullptr && !words->empty()) {
      *entry = words->front();
      return true;
    }
  }
  return false;
}

}  // namespace tts
}  // namespace zovoru
