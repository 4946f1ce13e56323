// The Kelvo2 utterance object: one Kelvo2 utterance record (`uttp_`) with
// item access by level, an optional synthesized waveform and a user lexicon
// filled from the lexicon entries of the input sentence.
//
// The record holds six levels of items, from the top: tokens, words,
// syllables, phonemes, targets and frames. Items link to the level
// above (`parent`) and to an inclusive range of the level below
// (`first_daughter` .. `last_daughter`, both present for an item with
// daughters).
//
//   Utterance utterance(record);
//   Word* word = utterance.AddWord();
//   word->set_id("hello");
//   int index = utterance.WordIndex(word);  // found by address
//
// Item accessors take an index that must lie inside the level (a fatal
// check otherwise). The object takes no locks; one caller at a time works on
// it.
#ifndef ZOVORU_KELVO2_ARCH_UTTERANCE_H_
#define ZOVORU_KELVO2_ARCH_UTTERANCE_H_

#include <string>

#include "zovoru/kelvo/engine/ling_arch/waveform.h"
#include "zovoru/kelvo2/arch/item.pb.h"
#include "zovoru/tts/engine/phonology/base/phonology.h"
#include "zovoru/tts/engine/phonology/lexicon/flexible_lexicon.h"
#include "zovoru/tts/public/tts_markup.pb.h"

namespace zovoru {
namespace kelvo {

class Utterance {
 public:
  // Empty record, no waveform, empty user lexicon.
  Utterance();
  // A copy of `record`, no waveform, empty user lexicon.
  explicit Utterance(const UtteranceP& record);
  Utterance(const Utterance&) = delete;
  Utterance& operator=(const Utterance&) = delete;
  ~Utterance();

  // Clears every field of the record and deletes the waveform; the user
  // lexicon keeps its words.
  void Clear();
  // True when all six levels are empty and the input has no say elements.
  bool IsEmpty() const;

  // The input sentence (the empty default when absent).
  const tts::Sentence& input() const { return uttp_.input(); }
  // Replaces the whole input by a copy of `sentence`.
  void SetInput(const tts::Sentence& sentence);
  // Appends one say element holding `text`.
  void AddText(const std::string& text);
  std::string speaker_name() const { return uttp_.speaker_name(); }

  Waveform* waveform() const { return waveform_; }
  // Takes ownership of `waveform`; a different waveform held before is
  // deleted.
  void set_waveform(Waveform* waveform);

  tts::FlexibleLexicon* user_lexicon() { return &user_lexicon_; }
  // Adds the input sentence's lexicon entries to the user lexicon (a word of
  // the same id is replaced). An entry that does not make a word is skipped
  // with a warning.
  void PopulateUserLexicon(const tts::Phonology& phonology);

  // Not supported: always false with an error.
  bool Load(const std::string& path);
  bool Save(const std::string& path) const;

  // The whole record, and the input, in single-line text form.
  std::string ToString() const;
  std::string InputToString() const;
  // The single-line text form of any record (repeated numbers one by one).
  static std::string ItemText(const google::protobuf::Message& message);

  // Item access per level. The index must lie inside the level.
  const Token& token(int i) const { return uttp_.tokens(i); }
  Token* mutable_token(int i) { return uttp_.mutable_tokens(i); }
  Token* AddToken() { return uttp_.add_tokens(); }
  int TokenIndex(const Token* item) const {
    return IndexOf(uttp_.tokens(), item);
  }
  std::string TokenToString(const Token& item) const { return ItemText(item); }
  std::string TokensToString() const {
    return LevelText(uttp_.tokens(), false);
  }

  const Word& word(int i) const { return uttp_.words(i); }
  Word* mutable_word(int i) { return uttp_.mutable_words(i); }
  Word* AddWord() { return uttp_.add_words(); }
  int WordIndex(const Word* item) const { return IndexOf(uttp_.words(), item); }
  std::string WordToString(const Word& item) const {
    return "[" + ItemText(item) + "]";
  }
  std::string WordsToString() const { return LevelText(uttp_.words(), true); }

  const Syllable& syllable(int i) const { return uttp_.syllables(i); }
  Syllable* mutable_syllable(int i) { return uttp_.mutable_syllables(i); }
  Syllable* AddSyllable() { return uttp_.add_syllables(); }
  int SyllableIndex(const Syllable* item) const {
    return IndexOf(uttp_.syllables(), item);
  }
  std::string SyllableToString(const Syllable& item) const {
    return ItemText(item);
  }
  std::string SyllablesToString() const {
    return LevelText(uttp_.syllables(), false);
  }

  const Phoneme& phoneme(int i) const { return uttp_.phonemes(i); }
  Phoneme* mutable_phoneme(int i) { return uttp_.mutable_phonemes(i); }
  Phoneme* AddPhoneme() { return uttp_.add_phonemes(); }
  int PhonemeIndex(const Phoneme* item) const {
    return IndexOf(uttp_.phonemes(), item);
  }
  std::string PhonemeToString(const Phoneme& item) const {
    return ItemText(item);
  }
  std::string PhonemesToString() const {
    return LevelText(uttp_.phonemes(), false);
  }

  const Specification& specification(int i) const {
    return uttp_.specifications(i);
  }
  Specification* mutable_specification(int i) {
    return uttp_.mutable_specifications(i);
  }
  Specification* AddSpecification() { return uttp_.add_specifications(); }
  int SpecificationIndex(const Specification* item) const {
    return IndexOf(uttp_.specifications(), item);
  }
  std::string SpecificationToString(const Specification& item) const {
    return ItemText(item);
  }
  std::string SpecificationsToString() const {
    return LevelText(uttp_.specifications(), false);
  }

  const Frame& frame(int i) const { return uttp_.frames(i); }
  Frame* mutable_frame(int i) { return uttp_.mutable_frames(i); }
  Frame* AddFrame() { return uttp_.add_frames(); }
  int FrameIndex(const Frame* item) const {
    return IndexOf(uttp_.frames(), item);
  }
  std::string FrameToString(const Frame& item) const { return ItemText(item); }
  std::string FramesToString() const {
    return LevelText(uttp_.frames(), false);
  }

  // Checks the links between consecutive levels (tokens down to frames):
  // every daughter range lies inside the level below, names daughters whose
  // parent is the ranging item, and the ranges of consecutive parents follow
  // each other from 0 to the last item. Logs each broken link and warns about
  // two "sil" phonemes in a row; true when consistent. Changes nothing.
  bool CheckIntegrity() const;

  // Edits that keep the links consistent. Each one checks the whole edit
  // before changing anything: a refused edit (logged, false or null) leaves
  // the utterance as it was. Utterances that already have specifications or
  // frames are refused, since their links to phonemes are not kept.
  //
  // Removes the token, its words and their syllables and phonemes.
  bool RemoveToken(int index);
  // Removes the word with its syllables and phonemes; a token left without
  // words loses its daughter range.
  bool RemoveWord(int index);
  // Removes the syllable with its phonemes; a word's only syllable is kept
  // (silently refused).
  bool RemoveSyllable(int index);
  // Removes the phoneme; a syllable left without phonemes loses its range.
  bool RemovePhoneme(int index);
  // Remove `count` items from `first` with their descendants; every later
  // item of the level gets its parent lowered by `parent_shift`.
  bool RemoveWords(int first, int count, int parent_shift);
  bool RemoveSyllables(int first, int count, int parent_shift);
  bool RemovePhonemes(int first, int count, int parent_shift);
  // A new token without links at `index` (0 to the token count); the later
  // tokens and their words' parents move up by one.
  Token* InsertToken(int index);
  Token* InsertTokenBefore(int index) { return InsertToken(index); }
  Token* InsertTokenAfter(int index) { return InsertToken(index + 1); }
  // A new syllable with one new phoneme at `index`, taking the parent of the
  // syllable there; shared step of the two syllable insertions.
  Syllable* InsertSyllable(int index, bool shift_parents);
  // A new syllable (with one phoneme) in the word of syllable `index`, in
  // front of it or after it.
  Syllable* InsertSyllableBefore(int index);
  Syllable* InsertSyllableAfter(int index);
  // A new phoneme at `index` (0 to the phoneme count) with the former parent
  // of the phoneme there; shared step of InsertPhonemeAfter.
  Phoneme* InsertPhoneme(int index, bool shift_parents);
  // A new phoneme in the syllable of phoneme `index`, after it.
  Phoneme* InsertPhonemeAfter(int index);

  // The record.
  UtteranceP uttp_;

 private:

  template <typename T>
  static int IndexOf(const google::protobuf::RepeatedPtrField<T>& level,
                     const T* item) {
    for (int i = 0; i < level.size(); ++i) {
      if (&level.Get(i) == item) return i;
    }
    return -1;
  }

  template <typename T>
  static std::string LevelText(
      const google::protobuf::RepeatedPtrField<T>& level, bool bracketed) {
    std::string text;
    for (int i = 0; i < level.size(); ++i) {
      const std::string item = ItemText(level.Get(i));
      text += std::to_string(i) + ": " + (bracketed ? "[" + item + "]" : item) +
              "\n";
    }
    return text;
  }

  // Whether edits are allowed (no specifications or frames); logs when not.
  bool CanEdit() const;

  // Owned; null until set.
  Waveform* waveform_ = nullptr;
  tts::FlexibleLexicon user_lexicon_;
};

}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO2_ARCH_UTTERANCE_H_
