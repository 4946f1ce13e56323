// The base pronunciation algorithm: gives every word of an utterance a
// pronunciation and writes it under the word as syllables and phonemes.
//
// For each word the lexicon chain runs in a fixed order: the user lexicon of
// the sentence markup (by word id, then by spelling), a cross-lingual
// lexicon forced by the markup, the voice's standard lexicon, the other
// cross-lingual lexicons, and last FallbackPopulateEntry: the pronunciation
// generator, or the silent word "sil".
//
//   Pronounce pronounce;
//   pronounce.Init(&phonology, &lexicon, generator_or_null, nullptr);
//   if (!pronounce.Apply(&utterance, /*diagnostics=*/false)) ...;
//
// After Init the algorithm is only read; Apply keeps its state in the
// utterance and in locals, so one instance may serve several threads.
//
// The generator reads each spelling once for all the words of an
// utterance that have it, and once for a whole piece of text where the
// stage keeps the words it generated for the piece (GeneratedWords): a
// word spelled again is not decoded again.
#ifndef ZOVORU_TTS_ENGINE_TEXTNORM_PRONOUNCE_PRONOUNCE_H_
#define ZOVORU_TTS_ENGINE_TEXTNORM_PRONOUNCE_PRONOUNCE_H_

#include <string>
#include <unordered_map>
#include <vector>

#include "zovoru/tts/engine/phonology/base/lexical_word.h"
#include "zovoru/tts/engine/phonology/base/phonology.h"
#include "zovoru/tts/engine/phonology/lexicon/lexicon.h"
#include "zovoru/tts/engine/phonology/lexicon/multi_lexicon.h"
#include "zovoru/tts/engine/phonology/pron_generation/pronunciation_generator.h"
#include "zovoru/tts/engine/textnorm/base/textnorm_algorithm.h"

namespace zovoru {
namespace tts {

class Pronounce : public GrmAlgorithm {
 public:
  // What the generator made of the spellings it read (with their stressed
  // spellings): the entry, or nothing when it failed.
  class GeneratedWords {
   public:
    void Clear() { words_.clear(); }
    size_t size() const { return words_.size(); }

   private:
    friend class Pronounce;
    struct Generated {
      bool generated = false;
      LexicalWord entry;
    };
    std::unordered_map<std::string, Generated> words_;
  };
  // Makes `words` (not null; it outlives the scope) the words that the
  // generator's readings on this thread are kept in and taken from while
  // the scope lives. Apply opens one of its own when none is open.
  class GeneratedWordsScope {
   public:
    explicit GeneratedWordsScope(GeneratedWords* words);
    ~GeneratedWordsScope();
    GeneratedWordsScope(const GeneratedWordsScope&) = delete;
    GeneratedWordsScope& operator=(const GeneratedWordsScope&) = delete;

   private:
    GeneratedWords* previous_;
  };

  // While it lives, the pronunciations made on this thread charge nothing
  // to the piece's speech (SpeechWithin): for words pronounced again whose
  // speech was charged when they were pronounced first (the pieces joined
  // across a cut).
  class SpeechChargedScope {
   public:
    SpeechChargedScope();
    ~SpeechChargedScope();
    SpeechChargedScope(const SpeechChargedScope&) = delete;
    SpeechChargedScope& operator=(const SpeechChargedScope&) = delete;

   private:
    bool previous_;
  };

  Pronounce() : Pronounce("pronounce") {}
  explicit Pronounce(const std::string& name) : GrmAlgorithm(name) {}
  ~Pronounce() override = default;

  using GrmAlgorithm::Init;
  // Stores the resources (not owned; generator and cross-lingual lexicons
  // may be null) and the locale variant ids locale + ".0" and ".1". True.
  bool Init(const Phonology* phonology, const Lexicon* lexicon,
            const PronunciationGenerator* generator,
            const MultiLexicon* cross_lingual_lexicons);

  // Pronounces every word unless the utterance already has phonemes. A word
  // that no lexicon has and that the generator reads nothing of (a symbol,
  // a word of another script) says nothing: it is taken out of the
  // utterance rather than becoming a pause in mid-sentence, and one ERROR
  // record per utterance names such words. (Without a generator an unknown
  // word stays the silent word.) A word whose variant names no
  // pronunciation of its entry is taken out as well, with an ERROR record
  // of its own; a pause without it takes the entry's first pronunciation
  // (and is taken out when its entry has none).
  bool Apply(Utterance* utterance, bool diagnostics) const override;

  // The words that an utterance left unspoken, for the one record about
  // them: how many (a word of nothing but U+FFFD is not counted: one record
  // about the bytes it stands for is enough), the spellings of the first
  // kNamedUnspoken, and whether the utterance's first and last words that
  // are no pause were among them (so that a run of them that goes on in
  // the next utterance gets one record).
  struct UnspokenWords {
    size_t count = 0;
    std::vector<std::string> named;
    bool at_start = false;
    bool at_end = false;
    // Adds the words of the utterance after.
    void Add(const UnspokenWords& next);
    // Writes the ERROR record when there are any, and clears them.
    void Report();
  };
  static constexpr size_t kNamedUnspoken = 10;
  // Apply, with the words left unspoken given to the caller in `unspoken`
  // instead of their record, and, when `left_out` is not null, their
  // indexes among the words as they came (ascending).
  bool Apply(Utterance* utterance, bool diagnostics, UnspokenWords* unspoken,
             std::vector<int>* left_out = nullptr) const;
  // Takes the words at the indexes `words` (ascending) out of an utterance
  // not yet pronounced as Apply takes out the words left unspoken (joining
  // two pauses that they leave side by side), together with the tokens
  // that they leave without words: Apply makes of the rest what it made of
  // the whole utterance, but for those tokens. False (after an ERROR
  // record) on an index or a link outside its list.
  static bool LeaveOutWords(const std::vector<int>& words,
                            Utterance* utterance);

  // Writes the pronunciation under the word; the next word's pronunciation
  // (may be null) serves overrides that look at the right neighbour.
  virtual bool AddPronunciation(Utterance* utterance, Word* word,
                                const LexicalPronunciation& pronunciation,
                                const LexicalPronunciation* next) const;
  // Fills the entry from the lexicon chain; with use_fallback, from
  // FallbackPopulateEntry when no lexicon has the word (then always true).
  virtual bool PopulateEntry(Utterance* utterance, Word* word,
                             LexicalWord* entry,
                             TextnormDiagnostics* diagnostics,
                             bool use_fallback) const;
  // The generator's entry (the word's id becomes its spelling, "_exl" added
  // when the standard lexicon has that id), else the silent entry; when the
  // generator failed, that entry is marked for Apply to take the word out.
  virtual void FallbackPopulateEntry(Utterance* utterance, Word* word,
                                     LexicalWord* entry,
                                     TextnormDiagnostics* diagnostics) const;

  // Sets the variant of a function word (unless the variant is forced).
  void ChooseVariant(const LexicalWord& entry, Word* word) const;

  // Appends the pronunciation's syllables and phonemes under the word.
  // Stresses outside the Stress values are left unset with an ERROR record.
  static bool AddSyllablesAndPhonemes(Utterance* utterance,
                                      const LexicalPronunciation& pronunciation,
                                      Word* word);
  // The entry's pronunciation for the word's variant, written under it.
  bool AddEntryPronunciation(Utterance* utterance, const LexicalWord& entry,
                             Word* word) const;

  bool GetUserLexiconWord(const Utterance& utterance, const std::string& id,
                          LexicalWord* entry) const;
  bool GetUserLexiconWordsFromSpelling(const Utterance& utterance,
                                       const std::string& spelling,
                                       std::vector<LexicalWord>* entries) const;
  bool GetCrossLingualWord(const Word& word,
                           const std::vector<std::string>& hints,
                           LexicalWord* entry) const;
  // The standard lexicon's "sil" word; a built-in silent word (one syllable
  // whose vowel is "sil") when the lexicon has none.
  void GetSilenceEntry(LexicalWord* entry) const;

  // The entry's pronunciation with that id ("default" or an empty id: the
  // first); null when there is none.
  static const LexicalPronunciation* FindPronunciation(
      const LexicalWord& entry, const std::string& variant);

  const Phonology* phonology() const { return phonology_; }
  const Lexicon* lexicon() const { return lexicon_; }
  const PronunciationGenerator* pronunciation_generator() const {
    return pronunciation_generator_;
  }
  const MultiLexicon* cross_lingual_lexicons() const {
    return cross_lingual_lexicons_;
  }
  const std::string& locale_variant_0() const { return locale_variant_0_; }
  const std::string& locale_variant_1() const { return locale_variant_1_; }

 protected:
  // Charges the speech of the word with its entry (the phonemes of its
  // pronunciation, or the pause it asks for) to the piece of text being
  // worked on (text_work_budget.h). False, when the word is to be left
  // out: its pronunciation alone passes what a word of its spelling may
  // need (MaxWordPhonemes; `*past_word` then names the word, its source and
  // its phonemes, for the utterance's one record of such words), or the
  // piece's speech passed its allowance (the piece's one record). A pause
  // past the allowance is kept at the synthesizer's own length.
  // The records name the entry's `source` (SourceOf).
  static bool SpeechWithin(const LexicalWord& entry, const std::string& source,
                           Word* word, std::string* past_word);
  // Where the entry that PopulateEntry last gave on this thread came from,
  // for the records of its speech: the user lexicon of the text, the
  // standard lexicon's file, the cross-lingual lexicons, or the G2P
  // model's file.
  std::string SourceOf(const LexicalWord& entry) const;
  // Takes the words at the indexes `all` (ascending) out of the utterance
  // together with their entries, joins two pauses that a removed word
  // leaves side by side, and adds those of them at the indexes `unspoken`
  // (ascending, among `all`) to `words`.
  static void RemoveUnspokenWords(const std::vector<int>& all,
                                  const std::vector<int>& unspoken,
                                  Utterance* utterance,
                                  std::vector<LexicalWord>* entries,
                                  UnspokenWords* words);
  // Takes the words at the indexes `words` (ascending) out of the
  // utterance, and their entries when `entries` is not null, and joins two
  // pauses that a removed word leaves side by side. False on a bad index.
  static bool RemoveWordsJoiningPauses(const std::vector<int>& words,
                                       Utterance* utterance,
                                       std::vector<LexicalWord>* entries);
  // An empty entry parsing against the phonology's legal vowels.
  LexicalWord NewEntry() const;
  // The cross-lingual markup of the word's say element, or null. Link
  // indexes outside their lists are an ERROR record and count as no markup.
  const CrossLingual* FindCrossLingual(const Utterance& utterance,
                                       const Word& word) const;

  const Phonology* phonology_ = nullptr;
  const Lexicon* lexicon_ = nullptr;
  const MultiLexicon* cross_lingual_lexicons_ = nullptr;
  const PronunciationGenerator* pronunciation_generator_ = nullptr;
  std::string locale_variant_0_;
  std::string locale_variant_1_;
  // The standard lexicon and the G2P model as the records name them (with
  // their files).
  std::string lexicon_source_;
  std::string generator_source_;
};

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_TEXTNORM_PRONOUNCE_PRONOUNCE_H_
