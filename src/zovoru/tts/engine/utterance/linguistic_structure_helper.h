// Reading and editing the four linked streams of an utterance's linguistic
// structure: tokens > words > syllables > phonemes.
//
// Every item carries `links`: `own_index` (its position), `parent` (position
// in the stream above) and the inclusive child range `first_child` ..
// `last_child` in the stream below. The editing operations keep these links
// consistent: inserting or removing an item renumbers every link that named a
// position at or after it.
//
//   LinguisticStructureHelper helper(&utterance);  // creates `linguistic`
//   Word* word = helper.InsertWordAfter(3);
//   if (word == nullptr) ...                       // ERROR record written
//
//   LinguisticStructureHelper reader(const_utterance);  // read-only form
//
// Link conventions: a link whose presence flag is unset reads as -1 wherever
// an operation follows it; an item has children only when both ends of its
// child range are present. Every index that an operation takes or follows is
// checked against its stream: a bad one is an ERROR record and a failure
// result (null or false), never an access outside the stream.
//
// The helper is a value object over a structure that it does not own; the
// utterance must outlive it. An item pointer obtained from it keeps pointing at
// the same item when other items are inserted; after a removal it points at
// whatever item then holds its position.
#ifndef ZOVORU_TTS_ENGINE_UTTERANCE_LINGUISTIC_STRUCTURE_HELPER_H_
#define ZOVORU_TTS_ENGINE_UTTERANCE_LINGUISTIC_STRUCTURE_HELPER_H_

#include <string>

#include "base/integral_types.h"
#include "google/protobuf/repeated_ptr_field.h"
#include "zovoru/tts/engine/utterance/linguistic_structure.pb.h"
#include "zovoru/tts/engine/utterance/utterance.pb.h"

namespace zovoru {
namespace tts {

class LinguisticStructureHelper {
 public:
  // The mutable form: the utterance's `linguistic` structure, created when
  // absent.
  explicit LinguisticStructureHelper(Utterance* utterance);
  // The read-only form: the utterance's structure, or the shared empty one
  // when the utterance has none. Operations that write fail in this form.
  explicit LinguisticStructureHelper(const Utterance& utterance);
  ~LinguisticStructureHelper() {}

  // The viewed structure, and the same structure for writing (null in the
  // read-only form).
  const LinguisticStructure& structure() const { return *structure_; }
  LinguisticStructure* mutable_structure() const { return mutable_structure_; }

  // The item at an index of the mutable structure; null (with an ERROR
  // record) for an index outside the stream or in the read-only form.
  Token* mutable_token(int32 index) const;
  Word* mutable_word(int32 index) const;
  Syllable* mutable_syllable(int32 index) const;
  Phoneme* mutable_phoneme(int32 index) const;

  // Clears all four streams (and the structure's extensions).
  void Clear();
  // True when all four streams are empty.
  bool Empty() const;

  // Append an empty item whose only link is its `own_index`; the caller sets
  // the other links. Null in the read-only form.
  Token* AppendTokenWithoutLinks();
  Word* AppendWordWithoutLinks();
  Syllable* AppendSyllableWithoutLinks();
  Phoneme* AppendPhonemeWithoutLinks();

  // Insert a token at index (Before) or index + 1 (After); the words' parent
  // links follow. The new token has no parent and no words. Null when the
  // position lies outside 0 .. token count.
  Token* InsertTokenBefore(int32 index);
  Token* InsertTokenAfter(int32 index);
  // The same as InsertTokenAfter.
  Token* InsertToken(int32 index) { return InsertTokenAfter(index); }

  // Insert a word next to word index, under the same token (which gets it in
  // its word range). The new word has no syllables.
  Word* InsertWordBefore(int32 index);
  Word* InsertWordAfter(int32 index);
  // Gives token `token_index`, which must have no words, its first word,
  // placed after the words of the nearest earlier token that has words.
  Word* InsertFirstWord(int32 token_index);

  // Insert a syllable with one new (empty) phoneme next to syllable index,
  // under the same word. The reference syllable must have phonemes.
  Syllable* InsertSyllableBefore(int32 index);
  Syllable* InsertSyllableAfter(int32 index);
  // Gives word `word_index`, which must have no syllables, its first syllable
  // with one new phoneme; the previous word (if any) must have syllables.
  Syllable* InsertFirstSyllable(int32 word_index);

  // Insert a phoneme next to phoneme index, under the same syllable.
  Phoneme* InsertPhonemeBefore(int32 index);
  Phoneme* InsertPhonemeAfter(int32 index);

  // Remove one item with everything below it and renumber all links. A
  // parent left without children loses its child range. RemoveSyllable
  // refuses the last syllable of a word.
  bool RemoveToken(int32 index);
  bool RemoveWord(int32 index);
  bool RemoveSyllable(int32 index);
  bool RemovePhoneme(int32 index);

  // Remove `count` items from `start` with everything below them. The child
  // ranges of the stream above are left to the caller.
  bool RemoveWords(int32 start, int32 count);
  bool RemoveSyllables(int32 start, int32 count);
  bool RemovePhonemes(int32 start, int32 count);

  // Replaces the syllables and phonemes of `word` (an item of the mutable
  // structure) by those of a pronunciation: syllables separated by ".",
  // phonemes by blanks, a vowel marked by a trailing stress digit, as in
  // "k a1 . t a". A word whose id is "sil" gets one syllable and one phoneme
  // named "sil". A word without syllables gets its new ones at the end of the
  // streams (words are to be handled in order). False, with an ERROR record,
  // when the word's links name no existing items or its last syllable has no
  // phonemes.
  bool SetWordPronunciation(const std::string& pronunciation, Word* word);

  // Sets `start_index` and `end_index` of every token to the byte positions
  // of its name in the names joined by single blanks.
  void ComputeTokenIndexes();
  // True when some token lacks `start_index` or `end_index`.
  bool TokenIndexesMissing() const;
  // The blank-separated parts of all token names, joined by single blanks.
  std::string JoinTokenNames() const;

  // Checks that the four streams are linked consistently, for the pairs
  // token/word, word/syllable and syllable/phoneme in turn: every parent
  // carries its own position as `own_index`; a parent's child range is given
  // by both ends or by neither; the ranges name existing children that carry
  // their own positions and point back at the parent, and they follow each
  // other without gap or overlap from child 0 to the last child, so that
  // every child has a parent. A child stream without any parent fails too.
  // False after an ERROR record naming the first broken link and a listing
  // of every link; nothing is changed.
  bool CheckIntegrity() const;

  // One-line dumps of a stream with its child indexes (absent ends read 0).
  std::string TokensDebugString() const;
  std::string WordsDebugString() const;
  std::string SyllablesDebugString() const;
  std::string PhonemesDebugString() const;

 private:
  template <typename T>
  using Items = google::protobuf::RepeatedPtrField<T>;

  // Create an item at a position whose neighbours were already renumbered.
  Word* InsertWordAt(int32 index, int32 parent);
  Syllable* InsertSyllableAt(int32 index, int32 phoneme_index, int32 parent);
  Phoneme* InsertPhonemeAt(int32 index, int32 parent);

  // The same for a syllable inserted next to `syllable` (Before or After).
  Syllable* InsertSyllableNextTo(int32 index, bool after);
  Phoneme* InsertPhonemeNextTo(int32 index, bool after);
  Word* InsertWordNextTo(int32 index, bool after);

  // Inserts an empty item at index (0 .. size) and renumbers `own_index`
  // from there on.
  template <typename T>
  bool InsertElementAt(Items<T>* items, int32 index);
  // Removes count items from start; later items move down.
  template <typename T>
  void RemoveElements(Items<T>* items, int32 start, int32 count);
  // Parent stream, from item start on: child links at or after child_index
  // grow by one.
  template <typename T>
  bool RenumberChildrenOnAdd(Items<T>* items, int32 start, int32 child_index);
  // Child stream: parent links at or after parent_index grow by one.
  template <typename T>
  bool RenumberParentsOnAdd(Items<T>* items, int32 parent_index);
  // Parent stream, from item start on, after children first_removed ..
  // first_removed + count - 1 were removed.
  template <typename T>
  bool RenumberChildrenOnRemove(Items<T>* items, int32 start,
                                int32 first_removed, int32 count);
  // Child stream, from item first_item on, after parents parent_start ..
  // parent_start + count - 1 were removed.
  template <typename T>
  bool RenumberParentsOnRemove(Items<T>* items, int32 parent_start,
                               int32 first_item, int32 count);

  // The check of one parent/child stream pair.
  template <typename P, typename C>
  static bool CheckLevelPair(const Items<P>& parents, const char* parent_name,
                             const Items<C>& children, const char* child_name);

  // True in the mutable form; otherwise an ERROR record naming `operation`.
  bool CheckMutable(const char* operation) const;

  LinguisticStructure* mutable_structure_;
  const LinguisticStructure* structure_;
};

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_UTTERANCE_LINGUISTIC_STRUCTURE_HELPER_H_
