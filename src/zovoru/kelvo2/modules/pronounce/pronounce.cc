/*
 * Turns the words of an utterance into syllables and phonemes. For each word, Run gets a lexical
 * word from GetLexicalWord, picks the pronunciation for the word's variant or falls back to
 * silence, and passes it to AddPronunciation. GetLexicalWord tries the lexicons and leaves the
 * rest to GeneratePronunciation. AddPronunciationItems appends to the flat syllable and phoneme
 * lists and links the levels by index, so words have to be handled in order. Init must supply a
 * system lexicon before Run.
 */
#include "zovoru/kelvo2/modules/pronounce/pronounce.h"

#include <string>
#include <vector>

#include "zovoru/kelvo/engine/common/core/logger.h"

namespace zovoru {
namespace kelvo {

Pronounce::~Pronounce() {
  if (!generator_borrowed_) delete generator_;
}

bool Pronounce::Init(const tts::Phonology* phonology,
                     const tts::Lexicon* lexicon,
                     tts::PronunciationGenerator* generator, bool borrowed) {
  // An owned generator that is replaced goes, also when the new one is null.
  if (generator != generator_ && !generator_borrowed_) delete generator_;
  // Passing the generator already held keeps it and only updates the flag, so ownership can change
  // without a delete.
  phonology_ = phonology;
  lexicon_ = lexicon;
  generator_ = generator;
  generator_borrowed_ = borrowed;
  return true;
}

bool Pronounce::Run(Utterance* utterance) {
  // Items are only ever appended, so a second pass would add another set of them and move the
  // words' ranges to it.
  if (utterance->uttp_.phonemes_size() > 0) {
    KELVO_LOG(LogWarn,
              "Utterance already has phonemes, skipping pronounce module");
    return true;
  }
  if (lexicon_ == nullptr) {
    KELVO_LOG_ERROR("Pronounce module has no system lexicon");
    return false;
  }
  const int count = utterance->uttp_.words_size();
  for (int i = 0; i < count; ++i) {
    Word* word = utterance->mutable_word(i);
    tts::LexicalWord lexical;
    GetLexicalWord(utterance, word, &lexical);

    tts::LexicalWord next_lexical;
    // Looks ahead for overrides of AddPronunciation that depend on the following word. It stays
    // null for the last word, for a word the system lexicon lacks and for a missing variant, and
    // none of these stops the run.
    const tts::LexicalPronunciation* next = nullptr;
    if (i + 1 < count) {
      const Word& next_word = utterance->word(i + 1);
      if (lexicon_->GetWord(next_word.id(), &next_lexical)) {
        if (next_lexical.HasPronunciation(next_word.variant())) {
          next = next_lexical.mutable_pronunciation(next_word.variant());
        } else {
          KELVO_LOG(LogWarn, "Requested variant %s not found in word %s",
                    next_word.variant().c_str(), next_lexical.id().c_str());
        }
      }
    }

    // Points into `lexical`, which therefore has to live until the items have been added.
    const tts::LexicalPronunciation* chosen =
        lexical.HasPronunciation(word->variant())
            ? lexical.mutable_pronunciation(word->variant())
            : nullptr;
    if (chosen == nullptr) {
      // Only this word fails: it is spoken as a silence, and the words
      // after it are pronounced.
      KELVO_LOG_ERROR("Requested variant %s not found in word %s",
                      word->variant().c_str(), lexical.id().c_str());
    }
    // Declared outside the branch because `chosen` may point into it after the branch ends.
    tts::LexicalWord silence;
    if (chosen == nullptr || chosen->num_syllables() == 0) {
      // A pronunciation without syllables would leave the word with a
      // range that ends before it starts: the word is spoken as a silence.
      if (chosen != nullptr) {
        KELVO_LOG(LogWarn, "Pronunciation %s of word %s has no syllables",
                  word->variant().c_str(), lexical.id().c_str());
      }
      // The silence must itself have a syllable; otherwise the fallback would bring back the empty
      // range it is there to prevent.
      if (!lexicon_->GetWord("sil", &silence) ||
          silence.mutable_pronunciation("default") == nullptr ||
          silence.mutable_pronunciation("default")->num_syllables() == 0) {
        KELVO_LOG_ERROR("No usable pronunciation for word %s",
                        lexical.id().c_str());
        return false;
      }
      chosen = silence.mutable_pronunciation("default");
    }
    AddPronunciation(utterance, word, *chosen, next);
    // Taken from the word's own lexical data even when a silence was spoken in its place.
    word->set_lexical_syntax(
        static_cast<tts::LexiconProto::Entry::Syntax>(lexical.syntax()));
  }
  return true;
}

bool Pronounce::AddPronunciation(Utterance* utterance, Word* word,
                                 const tts::LexicalPronunciation& pronunciation,
                                 const tts::LexicalPronunciation* /*next*/) {
  AddPronunciationItems(utterance, pronunciation, word);
  return true;
}

// An EXL word skips the lookup by id and goes by its spelling. For other words the user lexicon is
// asked before the system lexicon, so a user entry overrides a system entry with the same id. The
// result is true on every path; a word that couldn't be found shows up in Run as a missing
// variant.
bool Pronounce::GetLexicalWord(Utterance* utterance, Word* word,
                               tts::LexicalWord* lexical) {
  const tts::Lexicon* user = utterance->user_lexicon();
  bool fetch = false;
  if (word->type() != Word::EXL) {
    if (word->has_id()) {
      if (user->GetWord(word->id(), lexical)) return true;
      if (lexicon_->GetWord(word->id(), lexical)) return true;
    }
    fetch = lexicon_->HasWord(word->id());
  }
  // For an EXL word `fetch` is still false here, so a user entry with its spelling is what keeps
  // it from the generator.
  if (!fetch) {
    if (!user->HasSpelling(word->spelling())) {
      GeneratePronunciation(utterance, word, lexical);
      return true;
    }
  }
  if (word->type() == Word::EXL) {
    // Several user words may share one spelling; the first one returned is used.
    std::vector<tts::LexicalWord> words;
    user->GetWordsFromSpelling(word->spelling(), &words);
    if (!words.empty()) {
      *lexical = words[0];
    } else {
      lexicon_->GetWord("sil", lexical);
    }
  } else if (user->HasWord(word->id())) {
    user->GetWord(word->id(), lexical);
  } else {
    lexicon_->GetWord(word->id(), lexical);
  }
  return true;
}

void Pronounce::GeneratePronunciation(Utterance* /*utterance*/, Word* word,
                                      tts::LexicalWord* lexical) {
  // Both fallbacks leave the word's id unchanged; it is rewritten only after the generator has
  // succeeded.
  if (generator_ == nullptr) {
    lexicon_->GetWord("sil", lexical);
    return;
  }
  if (!generator_->Generate(word->spelling(), word->spelling_with_stress(),
                            lexical)) {
    KELVO_LOG(LogWarn, "G2P failed for [%s]", word->spelling().c_str());
    lexicon_->GetWord("sil", lexical);
    return;
  }
  // Keeps a generated word apart from a lexicon word whose id equals its spelling. If the lexicon
  // has "read", the generated word gets "read_exl"; if not, it gets "read".
  word->set_id(lexicon_->HasWord(word->spelling()) ? word->spelling() + "_exl"
                                                   : word->spelling());
}

void AddPronunciationItems(Utterance* utterance,
                           const tts::LexicalPronunciation& pronunciation,
                           Word* word) {
  // The size before appending is the index of the first syllable to come. With 5 syllables present
  // and 2 added, the range is 5 to 6, both ends included.
  word->set_first_daughter(utterance->uttp_.syllables_size());
  const int word_index = utterance->WordIndex(word);
  for (int s = 0; s < pronunciation.num_syllables(); ++s) {
    const tts::LexicalSyllable& source = pronunciation.syllable(s);
    Syllable* syllable = utterance->AddSyllable();
    const int syllable_index = utterance->uttp_.syllables_size() - 1;
    syllable->set_first_daughter(utterance->uttp_.phonemes_size());
    syllable->set_parent(word_index);
    // The value -1 marks syllables of words whose id is "sil"; the others keep the stress of the
    // pronunciation.
    syllable->set_stress(word->id() == "sil" ? -1 : source.stress());
    for (const std::string& name : source.GetPhonemes()) {
      Phoneme* phoneme = utterance->AddPhoneme();
      phoneme->set_parent(syllable_index);
      phoneme->set_name(name);
      // The vowel is recognized by comparing names with the syllable's vowel, and a silence is
      // never marked as one.
      if (name != "sil" && name == source.vowel()) phoneme->set_vowel(true);
    }
    // The index of the last phoneme added, inclusive like the word's range.
    syllable->set_last_daughter(utterance->uttp_.phonemes_size() - 1);
  }
  word->set_last_daughter(utterance->uttp_.syllables_size() - 1);
}

}  // namespace kelvo
}  // namespace zovoru
