/*
 * Builds a pronunciation for a Han word out of the lexicon's readings of its single characters.
 * Init has to run first, since it stores the default readings and hands the lexicon and phonology
 * to the base class. PopulateEntry then chooses between the base way and the character way,
 * collects one text per character, with PronounceHomographCharacter settling characters that have
 * several words, and passes the list to FillChineseEntry. That step joins the texts, parses the
 * result and writes both the entry and the word's id.
 */
#include "zovoru/tts/engine/textnorm/pronounce/chinese/chinese_pronounce.h"

#include "base/logging.h"
#include "zovoru/tts/engine/textnorm/base/diagnostics_log.h"

namespace zovoru {
namespace tts {

// The first pattern has a capture group because PopulateEntry takes characters off the input one
// at a time through it; the second only tests whole words. Quiet keeps RE2 from logging a bad
// pattern itself, so Init checks ok() and reports it.
ChinesePronounce::ChinesePronounce()
    : Pronounce("chinese_pronounce"),
      chinese_character_(new RE2("(\\p{Han})", RE2::Quiet)),
      chinese_word_(new RE2("\\p{Han}+", RE2::Quiet)) {}

bool ChinesePronounce::Init(
    const Phonology* phonology, const Lexicon* lexicon,
    const PronunciationGenerator* generator,
    const std::map<std::string, std::string>& default_word_ids) {
  if (!chinese_character_->ok()) {
    LOG(ERROR) << "Failed to initialize regexp for chinese_character_.";
    return false;
  }
  if (!chinese_word_->ok()) {
    LOG(ERROR) << "Failed to initialize regexp for chinese_word_.";
    return false;
  }
  // Skips the copy when the caller's map is the member itself.
  if (&default_word_ids != &default_word_ids_) {
    default_word_ids_ = default_word_ids;
  }
  // The last argument is the set of cross-lingual lexicons, which this algorithm does not use.
  Pronounce::Init(phonology, lexicon, generator, nullptr);
  return true;
}

bool ChinesePronounce::PopulateEntry(Utterance* utterance, Word* word,
                                     LexicalWord* entry,
                                     TextnormDiagnostics* diagnostics,
                                     bool use_fallback) const {
  // The id check is skipped for EXL words, so a Han word of that type is read by character even if
  // the lexicon has its id. An empty spelling fails the "+" pattern and goes the base way.
  if ((word->type() != Word::EXL && lexicon_->HasWord(word->id())) ||
      !RE2::FullMatch(word->spelling(), *chinese_word_)) {
    return Pronounce::PopulateEntry(utterance, word, entry, diagnostics,
                                    use_fallback);
  }
  std::vector<std::string> texts;
  re2::StringPiece input(word->spelling());
  std::string character;
  // Each match is removed from the front of input. The full match above guarantees that only Han
  // characters are left, so the loop ends when the whole word is used up.
  while (RE2::Consume(&input, *chinese_character_, &character)) {
    std::vector<LexicalWord> words;
    lexicon_->GetWordsFromSpelling(character, &words);
    // Every character adds exactly one text, which keeps texts in step with the word. A reading
    // missing for this variant adds an empty text, and PronounceHomographCharacter adds its own
    // when it succeeds, so "sil" is added only after it returns false.
    if (words.size() == 1) {
      const LexicalPronunciation* pronunciation =
          FindPronunciation(words[0], word->variant());
      texts.push_back(pronunciation != nullptr ? pronunciation->ToString()
                                               : "");
    } else if (words.empty() ||
               !PronounceHomographCharacter(character, words, word->variant(),
                                            &texts)) {
      texts.push_back("sil");
    }
  }
  return FillChineseEntry(texts, word, entry, diagnostics);
}

// Picks the candidate whose id is the configured default for the character. On false nothing has
// been added to texts, and the caller relies on that when it adds "sil".
bool ChinesePronounce::PronounceHomographCharacter(
    const std::string& character, const std::vector<LexicalWord>& words,
    const std::string& variant, std::vector<std::string>* texts) const {
  const auto it = default_word_ids_.find(character);
  if (it == default_word_ids_.end()) {
    LOG(ERROR) << "Chinese_pronounce missing default pronunciation "
               << "for homograph[" << character << "]";
    return false;
  }
  for (const LexicalWord& candidate : words) {
    // The search stays within the words spelled with this character, so a default id that belongs
    // to some other spelling is not accepted.
    if (candidate.id() != it->second) continue;
    const LexicalPronunciation* pronunciation =
        FindPronunciation(candidate, variant);
    texts->push_back(pronunciation != nullptr ? pronunciation->ToString() : "");
    return true;
  }
  LOG(ERROR) << "The default wordid [" << it->second << "] "
             << "in resolve_homographs_simple.pb for homograph [" << character
             << "] is missing from the lexicon";
  return false;
}

bool ChinesePronounce::FillChineseEntry(
    const std::vector<std::string>& texts, Word* word, LexicalWord* entry,
    TextnormDiagnostics* diagnostics) const {
  // The key is the language plus ".0", for example "en.0" for language "en".
  entry->set_spelling(phonology_->definitions().language() + ".0",
                      word->spelling());
  std::string joined;
  for (size_t i = 0; i < texts.size(); ++i) {
    // The dot separates syllables: "n i1" and "d a1" become "n i1 . d a1".
    if (i > 0) joined += " . ";
    joined += texts[i];
  }
  LexicalPronunciation pronunciation(phonology_->shared_legal_vowels());
  if (!pronunciation.FromString(joined)) {
    // When the joined text does not parse, the lexicon's silence word is used and the word keeps
    // its old id.
    return lexicon_->GetWord("sil", entry);
  }
  entry->set_pronunciation(locale_variant_0(), pronunciation);
  entry->set_comment("Chinese_pronounce generated");
  // Entry and word get the same id, the spelling. This comes before the diagnostics, so the logged
  // word already shows the new id.
  entry->set_id(word->spelling());
  word->set_id(word->spelling());
  if (diagnostics != nullptr) {
    DiagnosticsLog(name(), diagnostics)
        .Append("Generating lexical word [")
        .Append(entry->ToString())
        .Append("] for word [")
        .AppendWord(*word)
        .Append("].");
  }
  return true;
}

}  // namespace tts
}  // namespace zovoru
