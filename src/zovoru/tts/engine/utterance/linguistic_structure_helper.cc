/*
 * Edits and checks an utterance stored as four flat streams, tokens, words, syllables and
 * phonemes, where an item's links hold its own index, its parent's index and an inclusive range of
 * children in the next stream down. Inserting or removing shifts later indexes, so those edits
 * pair the change to a stream with renumbering of the links that point into it. Word, syllable and
 * phoneme inserts renumber existing links first and create the item last, while removals copy the
 * doomed child range out first and then cascade downward. SetWordPronunciation combines both to
 * rebuild a word, and CheckIntegrity tests the links at every level.
 */
#include "zovoru/tts/engine/utterance/linguistic_structure_helper.h"

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "base/logging.h"
#include "strings/split.h"
#include "strings/strip.h"
#include "zovoru/tts/engine/base/message_copy.h"
#include "zovoru/tts/engine/phonology/base/phonology_defs.pb.h"

// A failed condition: an ERROR record with the condition and a detail, then
// the enclosing function returns its failure value (false or null).
#define LSH_ENSURE(condition, detail)                                   \
  do {                                                                  \
    if (!(condition)) {                                                 \
      LOG(ERROR) << "Error: (!( " #condition ")). message: " << detail; \
      return {};                                                        \
    }                                                                   \
  } while (false)

namespace zovoru {
namespace tts {
namespace {

// Link readers: an absent link reads as -1.
int32 OwnIndexOf(const Links& links) {
  // No stream has a position -1, so a missing link fails IsIndex and cannot equal an index that
  // passed it. The insert methods rely on this when they compare a parent's boundary child with
  // the given index.
  return links.has_own_index() ? links.own_index() : -1;
}
int32 ParentOf(const Links& links) {
  return links.has_parent() ? links.parent() : -1;
}
int32 FirstChildOf(const Links& links) {
  return links.has_first_child() ? links.first_child() : -1;
}
int32 LastChildOf(const Links& links) {
  return links.has_last_child() ? links.last_child() : -1;
}

// The number of children: counted only when both ends of the range are
// present. Wide, so that damaged ranges cannot overflow a sum.
int64 NumChildren(const Links& links) {
  // Both ends belong to the range, so 3..5 counts as 3 children. A reversed range such as 5..3
  // gives -1, which is why callers that sum these counts also test the total for being negative.
  if (!links.has_first_child() || !links.has_last_child()) return 0;
  return int64{links.last_child()} - links.first_child() + 1;
}

// True when [start, start + count) lies within a stream of `size` items.
bool IsRun(int64 start, int64 count, int64 size) {
  // The sum is done in 64 bits, so two large int32 arguments cannot wrap round and pass. An empty
  // run is accepted even at start == size, just past the last item.
  return start >= 0 && count >= 0 && start + count <= size;
}

bool IsIndex(int64 index, int64 size) { return index >= 0 && index < size; }

}  // namespace

// Both pointers refer to the same message inside the utterance, so a change made through
// mutable_structure_ is seen at once through structure_. structure_ is initialised from
// mutable_structure_, so the class has to declare mutable_structure_ first. The helper owns
// neither, and the utterance must outlive it.
LinguisticStructureHelper::LinguisticStructureHelper(Utterance* utterance)
    : mutable_structure_(utterance->mutable_linguistic()),
      structure_(mutable_structure_) {}

// The null mutable_structure_ is what marks a helper as read-only. The editing methods test it
// through CheckMutable, while queries, debug strings and CheckIntegrity go through structure_ and
// work for both kinds of helper.
LinguisticStructureHelper::LinguisticStructureHelper(const Utterance& utterance)
    : mutable_structure_(nullptr), structure_(&utterance.linguistic()) {}

// Has to run before mutable_structure_ is dereferenced, so public editing methods call it first.
// The operation name goes into the log record to show which call was refused.
bool LinguisticStructureHelper::CheckMutable(const char* operation) const {
  LSH_ENSURE(mutable_structure_ != nullptr,
             operation << " needs a mutable linguistic structure");
  return true;
}

// The pointer keeps naming the same item across inserts, which reorder pointers. After a removal
// it may show another item's contents, because RemoveElements swaps contents between item objects.
// Look the item up again after removing anything from this stream.
Token* LinguisticStructureHelper::mutable_token(int32 index) const {
  if (!CheckMutable("mutable_token")) return nullptr;
  LSH_ENSURE(IsIndex(index, mutable_structure_->tokens_size()),
             "No token at index " << index);
  return mutable_structure_->mutable_tokens(index);
}

Word* LinguisticStructureHelper::mutable_word(int32 index) const {
  if (!CheckMutable("mutable_word")) return nullptr;
  LSH_ENSURE(IsIndex(index, mutable_structure_->words_size()),
             "No word at index " << index);
  return mutable_structure_->mutable_words(index);
}

Syllable* LinguisticStructureHelper::mutable_syllable(int32 index) const {
  if (!CheckMutable("mutable_syllable")) return nullptr;
  LSH_ENSURE(IsIndex(index, mutable_structure_->syllables_size()),
             "No syllable at index " << index);
  return mutable_structure_->mutable_syllables(index);
}

Phoneme* LinguisticStructureHelper::mutable_phoneme(int32 index) const {
  if (!CheckMutable("mutable_phoneme")) return nullptr;
  LSH_ENSURE(IsIndex(index, mutable_structure_->phonemes_size()),
             "No phoneme at index " << index);
  return mutable_structure_->mutable_phonemes(index);
}

void LinguisticStructureHelper::Clear() {
  if (!CheckMutable("Clear")) return;
  mutable_structure_->Clear();
}

bool LinguisticStructureHelper::Empty() const {
  return structure_->tokens_size() == 0 && structure_->words_size() == 0 &&
         structure_->syllables_size() == 0 && structure_->phonemes_size() == 0;
}

// Appending.

Token* LinguisticStructureHelper::AppendTokenWithoutLinks() {
  // The size is read after the item was added, so size - 1 is its position. Only the own index is
  // set: the caller must still link the item to its parent and children, or CheckIntegrity may
  // reject the structure.
  if (!CheckMutable("AppendTokenWithoutLinks")) return nullptr;
  Token* token = AddOwned(mutable_structure_->mutable_tokens());
  token->mutable_links()->set_own_index(structure_->tokens_size() - 1);
  return token;
}

Word* LinguisticStructureHelper::AppendWordWithoutLinks() {
  if (!CheckMutable("AppendWordWithoutLinks")) return nullptr;
  Word* word = AddOwned(mutable_structure_->mutable_words());
  word->mutable_links()->set_own_index(structure_->words_size() - 1);
  return word;
}

Syllable* LinguisticStructureHelper::AppendSyllableWithoutLinks() {
  if (!CheckMutable("AppendSyllableWithoutLinks")) return nullptr;
  Syllable* syllable = AddOwned(mutable_structure_->mutable_syllables());
  syllable->mutable_links()->set_own_index(structure_->syllables_size() - 1);
  return syllable;
}

Phoneme* LinguisticStructureHelper::AppendPhonemeWithoutLinks() {
  if (!CheckMutable("AppendPhonemeWithoutLinks")) return nullptr;
  Phoneme* phoneme = AddOwned(mutable_structure_->mutable_phonemes());
  phoneme->mutable_links()->set_own_index(structure_->phonemes_size() - 1);
  return phoneme;
}

// Element templates.

template <typename T>
bool LinguisticStructureHelper::InsertElementAt(Items<T>* items, int32 index) {
  // The new item is appended and then swapped down to its place: inserting at 1 into [a b c] gives
  // [a b c n], [a b n c], [a n b c]. An index equal to the size appends. Only own indexes in this
  // stream are corrected, so the caller must renumber the parent links one level below and the
  // child ranges one level above.
  LSH_ENSURE(index >= 0 && index <= items->size(),
             "Cannot insert at " << index << " into a stream of "
                                 << items->size() << " items");
  AddOwned(items);
  // Moving the pointers keeps every item object the same.
  for (int32 i = items->size() - 1; i > index; --i) {
    items->SwapElements(i, i - 1);
  }
  for (int32 i = index; i < items->size(); ++i) {
    items->Mutable(i)->mutable_links()->set_own_index(i);
  }
  return true;
}

// Swaps each later item's contents down by `count`, then drops the tail: removing 2 items from
// position 1 of [a b c d e] gives [a d e b c] and then [a d e]. The range isn't checked here, so
// callers must have validated it. Own indexes are rewritten, but links between levels are left for
// the renumbering methods.
template <typename T>
void LinguisticStructureHelper::RemoveElements(Items<T>* items, int32 start,
                                               int32 count) {
  const int32 size = items->size();
  for (int32 i = start; i < size - count; ++i) {
    items->Mutable(i)->Swap(items->Mutable(i + count));
    items->Mutable(i)->mutable_links()->set_own_index(i);
  }
  for (int32 i = 0; i < count; ++i) items->RemoveLast();
}

// Makes room for one new child at child_index in the ranges of the items from `start` on. With
// child_index 4, range 6..8 becomes 7..9, 3..5 grows to 3..6, and 1..3 stays. A child added at the
// edge of a range isn't included by this: 4..5 becomes 5..6 and 2..3 stays 2..3, so the caller
// must pull that end back to the new child.
template <typename T>
bool LinguisticStructureHelper::RenumberChildrenOnAdd(Items<T>* items,
                                                      int32 start,
                                                      int32 child_index) {
  if (items == nullptr || start < 0 || child_index < 0) {
    LOG(ERROR) << "Invalid parameter in RenumberChildrenOnAdd";
    return false;
  }
  for (int32 i = start; i < items->size(); ++i) {
    const Links& links = items->Get(i).links();
    const bool has_first = links.has_first_child();
    const bool has_last = links.has_last_child();
    if (!has_first && !has_last) continue;
    Links* mutable_links = items->Mutable(i)->mutable_links();
    // A range with one end can't be shifted sensibly, so both ends are cleared and the walk goes
    // on. This is logged but doesn't turn the result into false, which is kept for bad arguments.
    if (!has_first || !has_last) {
      mutable_links->clear_first_child();
      mutable_links->clear_last_child();
      LOG(ERROR) << "Missing child in RenumberChildrenOnAdd";
      continue;
    }
    if (mutable_links->first_child() >= child_index) {
      mutable_links->set_first_child(mutable_links->first_child() + 1);
    }
    if (mutable_links->last_child() >= child_index) {
      mutable_links->set_last_child(mutable_links->last_child() + 1);
    }
  }
  return true;
}

// Scans the whole stream, since this test doesn't depend on the children's order. With
// parent_index 2, parents 2 and 3 become 3 and 4 while 1 stays. A new child whose parent is
// already given in the new numbering must be added after this call, or its parent would be raised
// once too often.
template <typename T>
bool LinguisticStructureHelper::RenumberParentsOnAdd(Items<T>* items,
                                                     int32 parent_index) {
  if (items == nullptr || parent_index < 0) {
    LOG(ERROR) << "Invalid parameter in RenumberParentsOnAdd";
    return false;
  }
  for (int32 i = 0; i < items->size(); ++i) {
    const Links& links = items->Get(i).links();
    if (links.has_parent() && links.parent() >= parent_index) {
      items->Mutable(i)->mutable_links()->set_parent(links.parent() + 1);
    }
  }
  return true;
}

// Closes the gap left by children first_removed to end - 1. Removing 4 and 5 turns 3..7 into 3..5,
// 6..8 into 4..6, and clears 4..5. The arithmetic relies on the removed run lying inside one range
// or covering whole ranges, as removing complete parents or a single child ensures.
template <typename T>
bool LinguisticStructureHelper::RenumberChildrenOnRemove(Items<T>* items,
                                                         int32 start,
                                                         int32 first_removed,
                                                         int32 count) {
  if (items == nullptr || start < 0 || first_removed < 0 || count < 0) {
    LOG(ERROR) << "Invalid parameter in RenumberChildrenOnRemove";
    return false;
  }
  if (count == 0) return true;
  const int64 end = int64{first_removed} + count;
  for (int32 i = start; i < items->size(); ++i) {
    const Links& links = items->Get(i).links();
    const bool has_first = links.has_first_child();
    const bool has_last = links.has_last_child();
    if (!has_first && !has_last) continue;
    Links* mutable_links = items->Mutable(i)->mutable_links();
    if (!has_first || !has_last) {
      mutable_links->clear_first_child();
      mutable_links->clear_last_child();
      LOG(ERROR) << "Missing child in RenumberChildrenOnRemove";
      continue;
    }
    const int32 first = mutable_links->first_child();
    const int32 last = mutable_links->last_child();
    // This case comes before the shifts because they would leave a reversed range: for 4..5 with
    // both removed, last would drop to 3 while first stayed at 4. Clearing both ends is how an
    // item without children is represented.
    if (first >= first_removed && last < end) {
      // Every child of the item was removed.
      mutable_links->clear_first_child();
      mutable_links->clear_last_child();
      continue;
    }
    // The first end moves only when it lies beyond the removed run. If the run starts at the first
    // child, the next surviving child slides into that very position, so first is already right.
    if (last >= first_removed) mutable_links->set_last_child(last - count);
    if (first >= end) mutable_links->set_first_child(first - count);
  }
  return true;
}

// Adjusts children after `count` parents from parent_start have gone. With parents 2 and 3
// removed, parent 5 becomes 3, parent 1 stays, and a child of 2 or 3 loses its parent link. Items
// before first_item aren't examined, so they must not refer to removed or later parents.
template <typename T>
bool LinguisticStructureHelper::RenumberParentsOnRemove(Items<T>* items,
                                                        int32 parent_start,
                                                        int32 first_item,
                                                        int32 count) {
  if (items == nullptr || parent_start < 0 || first_item < 0 || count < 0) {
    LOG(ERROR) << "Invalid parameter in RenumberParentsOnRemove";
    return false;
  }
  if (count == 0) return true;
  const int64 end = int64{parent_start} + count;
  for (int32 i = first_item; i < items->size(); ++i) {
    const Links& links = items->Get(i).links();
    if (!links.has_parent()) continue;
    const int32 parent = links.parent();
    if (parent >= parent_start && parent < end) {
      items->Mutable(i)->mutable_links()->clear_parent();
    } else if (parent >= end) {
      items->Mutable(i)->mutable_links()->set_parent(parent - count);
    }
  }
  return true;
}

// Creating items at prepared positions.

Word* LinguisticStructureHelper::InsertWordAt(int32 index, int32 parent) {
  // Last step of the word inserts: the token ranges and the syllables' parent links must already
  // allow for the new word. It gets an own index and a parent but no syllables. The structure must
  // be known to be mutable here.
  Items<Word>* words = mutable_structure_->mutable_words();
  if (!InsertElementAt(words, index)) return nullptr;
  Word* word = words->Mutable(index);
  word->mutable_links()->set_parent(parent);
  return word;
}

Phoneme* LinguisticStructureHelper::InsertPhonemeAt(int32 index, int32 parent) {
  Items<Phoneme>* phonemes = mutable_structure_->mutable_phonemes();
  if (!InsertElementAt(phonemes, index)) return nullptr;
  Phoneme* phoneme = phonemes->Mutable(index);
  phoneme->mutable_links()->set_parent(parent);
  return phoneme;
}

Syllable* LinguisticStructureHelper::InsertSyllableAt(int32 index,
                                                      int32 phoneme_index,
                                                      int32 parent) {
  // Creates a syllable together with a phoneme of its own, so its range is
  // phoneme_index..phoneme_index. All renumbering for both streams must be finished before the
  // call, otherwise it would shift the links set here, which are already in the new numbering.
  Items<Syllable>* syllables = mutable_structure_->mutable_syllables();
  if (!InsertElementAt(syllables, index)) return nullptr;
  Syllable* syllable = syllables->Mutable(index);
  Links* links = syllable->mutable_links();
  links->set_first_child(phoneme_index);
  links->set_last_child(phoneme_index);
  links->set_parent(parent);
  // The phoneme's parent is `index`, the new syllable's final position.
  if (InsertPhonemeAt(phoneme_index, index) == nullptr) return nullptr;
  return syllable;
}

// Inserting tokens.

Token* LinguisticStructureHelper::InsertTokenBefore(int32 index) {
  if (!CheckMutable("InsertTokenBefore")) return nullptr;
  Items<Token>* tokens = mutable_structure_->mutable_tokens();
  if (!InsertElementAt(tokens, index)) return nullptr;
  // Words keep their tokens: those whose token moved up by one follow it. The new token has no
  // words, so no word can be confused with its child and renumbering after the insertion is fine
  // here. An index equal to the token count appends.
  RenumberParentsOnAdd(mutable_structure_->mutable_words(), index);
  return tokens->Mutable(index);
}

Token* LinguisticStructureHelper::InsertTokenAfter(int32 index) {
  if (!CheckMutable("InsertTokenAfter")) return nullptr;
  // Protects index + 1 from overflowing. An index of -1 passes and gives position 0, which puts
  // the token at the front.
  LSH_ENSURE(index < std::numeric_limits<int32>::max(),
             "Cannot insert after token " << index);
  Items<Token>* tokens = mutable_structure_->mutable_tokens();
  const int32 position = index + 1;
  if (!InsertElementAt(tokens, position)) return nullptr;
  RenumberParentsOnAdd(mutable_structure_->mutable_words(), position);
  return tokens->Mutable(position);
}

// Inserting words.

Word* LinguisticStructureHelper::InsertWordNextTo(int32 index, bool after) {
  // Shared by both directions: "before" puts the new word at `index` and pushes the old one up,
  // "after" puts it at index + 1. Either way it joins the token of the existing word.
  if (!CheckMutable(after ? "InsertWordAfter" : "InsertWordBefore")) {
    return nullptr;
  }
  Items<Token>* tokens = mutable_structure_->mutable_tokens();
  Items<Word>* words = mutable_structure_->mutable_words();
  LSH_ENSURE(IsIndex(index, words->size()), "No word at index " << index);
  const int32 parent = ParentOf(words->Get(index).links());
  LSH_ENSURE(IsIndex(parent, tokens->size()),
             "Word " << index << " has no parent token");
  const Links& parent_links = tokens->Get(parent).links();
  const int32 position = after ? index + 1 : index;
  // Read before the renumbering, which may move this end of the token's range and so spoil the
  // comparison with `index` below.
  const int32 boundary =
      after ? LastChildOf(parent_links) : FirstChildOf(parent_links);
  // Earlier tokens own words before `position`, so the walk can start at the parent. Syllable
  // parents are raised next, while the new word doesn't exist yet.
  if (!RenumberChildrenOnAdd(tokens, parent, position)) return nullptr;
  if (!RenumberParentsOnAdd(mutable_structure_->mutable_syllables(),
                            position)) {
    return nullptr;
  }
  // Corrects the range when the new word lies at its edge. For words 4..6, inserting before 4 has
  // just shifted the range to 5..7, so first goes back to 4. Inserting after 6 left it at 4..6, so
  // last becomes 7. An insertion in the middle has already grown the range to 4..7 and needs
  // nothing more.
  if (boundary == index) {
    Links* links = tokens->Mutable(parent)->mutable_links();
    if (after) {
      links->set_last_child(position);
    } else {
      links->set_first_child(index);
    }
  }
  return InsertWordAt(position, parent);
}

Word* LinguisticStructureHelper::InsertWordBefore(int32 index) {
  return InsertWordNextTo(index, /*after=*/false);
}

Word* LinguisticStructureHelper::InsertWordAfter(int32 index) {
  return InsertWordNextTo(index, /*after=*/true);
}

Word* LinguisticStructureHelper::InsertFirstWord(int32 token_index) {
  if (!CheckMutable("InsertFirstWord")) return nullptr;
  Items<Token>* tokens = mutable_structure_->mutable_tokens();
  Items<Word>* words = mutable_structure_->mutable_words();
  LSH_ENSURE(IsIndex(token_index, tokens->size()),
             "No token at index " << token_index);
  const Links& links = tokens->Get(token_index).links();
  // A link that is present but negative counts as having no child, just like an absent one.
  if ((links.has_first_child() && links.first_child() >= 0) ||
      (links.has_last_child() && links.last_child() >= 0)) {
    LOG(ERROR) << "Parent token at " << token_index << " in token stream has "
               << "children. Use InsertWordAfter or InsertWordBefore instead "
               << "of InsertFirstWord to add a new word to the word stream.";
    return nullptr;
  }
  // After the words of the nearest earlier token that has words.
  int64 position = 0;
  // Tokens without words are passed over. If token 0 has words 0..2 and token 1 has none, the
  // first word of token 2 goes to position 3. If no earlier token has words, the position stays 0.
  for (int32 i = token_index - 1; i >= 0; --i) {
    const Links& earlier = tokens->Get(i).links();
    if (earlier.has_last_child() && earlier.last_child() >= 0) {
      position = int64{earlier.last_child()} + 1;
      break;
    }
  }
  // Checked while still 64-bit, so the largest last_child cannot wrap, and once it holds the value
  // fits int32. A position equal to the word count is valid and appends.
  LSH_ENSURE(position <= words->size(),
             "Token before " << token_index << " names word " << position - 1
                             << " beyond the " << words->size() << " words");
  const int32 p = static_cast<int32>(position);
  if (!RenumberChildrenOnAdd(tokens, token_index, p)) return nullptr;
  if (!RenumberParentsOnAdd(mutable_structure_->mutable_syllables(), p)) {
    return nullptr;
  }
  // Set only after the renumbering: had the range been p..p already, RenumberChildrenOnAdd would
  // have moved it to p + 1.
  Links* token_links = tokens->Mutable(token_index)->mutable_links();
  token_links->set_first_child(p);
  token_links->set_last_child(p);
  return InsertWordAt(p, token_index);
}

// Inserting syllables.

Syllable* LinguisticStructureHelper::InsertSyllableNextTo(int32 index,
                                                          bool after) {
  // A new syllable always brings one phoneme, so two streams change at once: `position` is the
  // place among the syllables and q the place among the phonemes.
  if (!CheckMutable(after ? "InsertSyllableAfter" : "InsertSyllableBefore")) {
    return nullptr;
  }
  Items<Word>* words = mutable_structure_->mutable_words();
  Items<Syllable>* syllables = mutable_structure_->mutable_syllables();
  const int32 num_phonemes = structure_->phonemes_size();
  LSH_ENSURE(IsIndex(index, syllables->size()),
             "No syllable at index " << index);
  const Links& links = syllables->Get(index).links();
  const int32 parent = ParentOf(links);
  LSH_ENSURE(IsIndex(parent, words->size()),
             "Syllable " << index << " has no parent word");
  // The new phoneme goes before the syllable's first phoneme or after its
  // last one; a syllable without phonemes gives no place for it.
  const bool has_place =
      after ? links.has_last_child() : links.has_first_child();
  // For a syllable 2 with phonemes 5..7, "after" gives phoneme place 8 and syllable position 3,
  // while "before" gives 5 and 2.
  const int64 phoneme_index =
      after ? int64{LastChildOf(links)} + 1 : FirstChildOf(links);
  // The index test alone isn't enough: an absent last child reads as -1, and adding 1 would make
  // it look like the valid phoneme place 0. has_place rules that out.
  LSH_ENSURE(has_place && phoneme_index >= 0 && phoneme_index <= num_phonemes,
             "Syllable " << index << " has no phoneme to insert next to");
  const int32 q = static_cast<int32>(phoneme_index);
  const Links& parent_links = words->Get(parent).links();
  const int32 position = after ? index + 1 : index;
  const int32 boundary =
      after ? LastChildOf(parent_links) : FirstChildOf(parent_links);
  // Starting at `position` covers just the syllables that move. For "before" this includes the
  // given syllable, whose phonemes 5..7 become 6..8. For "after" it is left out, as its last
  // phoneme lies before q and its range stays the same.
  if (!RenumberChildrenOnAdd(syllables, position, q)) return nullptr;
  if (!RenumberChildrenOnAdd(words, parent, position)) return nullptr;
  // Must precede InsertSyllableAt: the new phoneme's parent is `position`, so it would be raised
  // to position + 1 if it were already in the stream.
  if (!RenumberParentsOnAdd(mutable_structure_->mutable_phonemes(), position)) {
    return nullptr;
  }
  // Same edge rule as for words: the word's range takes in the new syllable explicitly only when
  // it was added before the first or after the last one.
  if (boundary == index) {
    Links* word_links = words->Mutable(parent)->mutable_links();
    if (after) {
      word_links->set_last_child(position);
    } else {
      word_links->set_first_child(index);
    }
  }
  return InsertSyllableAt(position, q, parent);
}

Syllable* LinguisticStructureHelper::InsertSyllableBefore(int32 index) {
  return InsertSyllableNextTo(index, /*after=*/false);
}

Syllable* LinguisticStructureHelper::InsertSyllableAfter(int32 index) {
  return InsertSyllableNextTo(index, /*after=*/true);
}

Syllable* LinguisticStructureHelper::InsertFirstSyllable(int32 word_index) {
  // Gives a word without syllables its first syllable and phoneme. It is stricter than
  // InsertFirstWord: only the word directly before is consulted, and if that one has no syllables
  // the call fails instead of searching further back.
  if (!CheckMutable("InsertFirstSyllable")) return nullptr;
  Items<Word>* words = mutable_structure_->mutable_words();
  Items<Syllable>* syllables = mutable_structure_->mutable_syllables();
  const int32 num_phonemes = structure_->phonemes_size();
  LSH_ENSURE(IsIndex(word_index, words->size()),
             "No word at index " << word_index);
  const Links& links = words->Get(word_index).links();
  if ((links.has_first_child() && links.first_child() >= 0) ||
      (links.has_last_child() && links.last_child() >= 0)) {
    LOG(ERROR) << "Parent word at " << word_index << " in word stream has "
               << "children. Use InsertSyllableAfter or InsertSyllableBefore "
               << "instead of InsertFirstSyllable to add a new word to the word"
               << " stream.";
    return nullptr;
  }
  int32 position = 0;
  int32 phoneme_index = 0;
  // The first word starts both streams, so positions 0 and 0 stand. Otherwise the places follow
  // the previous word: if its last syllable is 3 and that syllable's last phoneme is 8, the new
  // syllable goes to 4 and the new phoneme to 9.
  if (word_index > 0) {
    const Links& previous = words->Get(word_index - 1).links();
    if (!previous.has_last_child() || previous.last_child() < 0) {
      LOG(ERROR) << "Previous word at index " << word_index - 1
                 << "has no last syllable set.";
      return nullptr;
    }
    const int32 last_syllable = previous.last_child();
    LSH_ENSURE(IsIndex(last_syllable, syllables->size()),
               "Word " << word_index - 1 << " names syllable " << last_syllable
                       << " beyond the " << syllables->size() << " syllables");
    const Links& syllable_links = syllables->Get(last_syllable).links();
    // The new phoneme follows the last phoneme of that syllable.
    LSH_ENSURE(
        syllable_links.has_last_child() &&
            IsRun(syllable_links.last_child(), 1, num_phonemes),
        "Syllable " << last_syllable << " has no phoneme to insert after");
    position = last_syllable + 1;
    phoneme_index = syllable_links.last_child() + 1;
  }
  // All three renumberings come before the word's own range is written, since that range and the
  // links made in InsertSyllableAt already use the new numbering.
  if (!RenumberChildrenOnAdd(syllables, position, phoneme_index)) {
    return nullptr;
  }
  if (!RenumberChildrenOnAdd(words, word_index, position)) return nullptr;
  if (!RenumberParentsOnAdd(mutable_structure_->mutable_phonemes(), position)) {
    return nullptr;
  }
  Links* word_links = words->Mutable(word_index)->mutable_links();
  word_links->set_first_child(position);
  word_links->set_last_child(position);
  return InsertSyllableAt(position, phoneme_index, word_index);
}

// Inserting phonemes.

Phoneme* LinguisticStructureHelper::InsertPhonemeNextTo(int32 index,
                                                        bool after) {
  if (!CheckMutable(after ? "InsertPhonemeAfter" : "InsertPhonemeBefore")) {
    return nullptr;
  }
  Items<Syllable>* syllables = mutable_structure_->mutable_syllables();
  Items<Phoneme>* phonemes = mutable_structure_->mutable_phonemes();
  LSH_ENSURE(IsIndex(index, phonemes->size()), "No phoneme at index " << index);
  const int32 parent = ParentOf(phonemes->Get(index).links());
  LSH_ENSURE(IsIndex(parent, syllables->size()),
             "Phoneme " << index << " has no parent syllable");
  const Links& parent_links = syllables->Get(parent).links();
  const int32 position = after ? index + 1 : index;
  const int32 boundary =
      after ? LastChildOf(parent_links) : FirstChildOf(parent_links);
  // Phonemes are the lowest level, so nothing points to them as a parent and only syllable ranges
  // need renumbering. The edge correction below then works as it does for words.
  if (!RenumberChildrenOnAdd(syllables, parent, position)) return nullptr;
  if (boundary == index) {
    Links* links = syllables->Mutable(parent)->mutable_links();
    if (after) {
      links->set_last_child(position);
    } else {
      links->set_first_child(index);
    }
  }
  return InsertPhonemeAt(position, parent);
}

Phoneme* LinguisticStructureHelper::InsertPhonemeBefore(int32 index) {
  return InsertPhonemeNextTo(index, /*after=*/false);
}

Phoneme* LinguisticStructureHelper::InsertPhonemeAfter(int32 index) {
  return InsertPhonemeNextTo(index, /*after=*/true);
}

// Removing runs of items.

bool LinguisticStructureHelper::RemovePhonemes(int32 start, int32 count) {
  // Removes items from the phoneme stream only. The syllables that owned them keep their old
  // ranges, so the caller must renumber those.
  if (!CheckMutable("RemovePhonemes")) return false;
  Items<Phoneme>* phonemes = mutable_structure_->mutable_phonemes();
  LSH_ENSURE(IsRun(start, count, phonemes->size()),
             "Cannot remove " << count << " phonemes from " << start << " of "
                              << phonemes->size());
  RemoveElements(phonemes, start, count);
  return true;
}

// Removes complete syllables with their phonemes and repairs the links between these two streams.
// The words' ranges are left to the caller, who knows which word is affected.
bool LinguisticStructureHelper::RemoveSyllables(int32 start, int32 count) {
  if (!CheckMutable("RemoveSyllables")) return false;
  Items<Syllable>* syllables = mutable_structure_->mutable_syllables();
  LSH_ENSURE(IsRun(start, count, syllables->size()),
             "Cannot remove " << count << " syllables from " << start << " of "
                              << syllables->size());
  if (count == 0) return true;
  int64 num_phonemes = 0;
  for (int32 i = start; i < start + count; ++i) {
    num_phonemes += NumChildren(syllables->Get(i).links());
  }
  // Rejects a negative or oversized total before anything is changed.
  LSH_ENSURE(
      num_phonemes >= 0 && num_phonemes <= std::numeric_limits<int32>::max(),
      "Syllables from " << start << " have damaged phoneme ranges");
  const int32 n = static_cast<int32>(num_phonemes);
  // Must be read now, because RemoveElements swaps other contents into this slot. The phonemes of
  // neighbouring syllables are taken to be adjacent, so this first child and the total n describe
  // them as a single run.
  const int32 first = syllables->Get(start).links().first_child();
  RemoveElements(syllables, start, count);
  // After the removal, the syllables from `start` on are the ones that followed the run, and their
  // phoneme ranges move down by n.
  RenumberChildrenOnRemove(syllables, start, first, n);
  // Phonemes from `first` on are now those behind the removed run, and their syllables moved down
  // by `count`. Removing syllables 2 and 3 with phonemes 5..8 makes the old phoneme 9 phoneme 5,
  // and its parent 4 becomes 2.
  if (RemovePhonemes(first, n)) {
    RenumberParentsOnRemove(mutable_structure_->mutable_phonemes(), start,
                            first, count);
  }
  return true;
}

// Works one level above RemoveSyllables, which it calls so that phonemes disappear too. With words
// owning syllables 0..1, 2..3 and 4..4, removing word 1 leaves 0..1 and 2..2, and the last
// syllable's parent changes from 2 to 1. The tokens' ranges remain the caller's task.
bool LinguisticStructureHelper::RemoveWords(int32 start, int32 count) {
  if (!CheckMutable("RemoveWords")) return false;
  Items<Word>* words = mutable_structure_->mutable_words();
  LSH_ENSURE(IsRun(start, count, words->size()),
             "Cannot remove " << count << " words from " << start << " of "
                              << words->size());
  if (count == 0) return true;
  int64 num_syllables = 0;
  for (int32 i = start; i < start + count; ++i) {
    num_syllables += NumChildren(words->Get(i).links());
  }
  LSH_ENSURE(
      num_syllables >= 0 && num_syllables <= std::numeric_limits<int32>::max(),
      "Words from " << start << " have damaged syllable ranges");
  const int32 n = static_cast<int32>(num_syllables);
  const int32 first = words->Get(start).links().first_child();
  RemoveElements(words, start, count);
  RenumberChildrenOnRemove(words, start, first, n);
  if (RemoveSyllables(first, n)) {
    RenumberParentsOnRemove(mutable_structure_->mutable_syllables(), start,
                            first, count);
  }
  return true;
}

// Removing single items.

bool LinguisticStructureHelper::RemoveToken(int32 index) {
  if (!CheckMutable("RemoveToken")) return false;
  Items<Token>* tokens = mutable_structure_->mutable_tokens();
  LSH_ENSURE(IsIndex(index, tokens->size()), "No token at index " << index);
  const Links& links = tokens->Get(index).links();
  const int64 num_words = NumChildren(links);
  LSH_ENSURE(num_words >= 0 && num_words <= std::numeric_limits<int32>::max(),
             "Token " << index << " has a damaged word range");
  // The count and first word are copied out before the token goes, because `links` refers to a
  // slot whose contents RemoveElements replaces.
  const int32 n = static_cast<int32>(num_words);
  const int32 first = links.first_child();
  RemoveElements(tokens, index, 1);
  // Tokens have no level above them, so this completes the token stream. RemoveWords handles the
  // levels below, and the words behind the run then have their token number lowered by one.
  RenumberChildrenOnRemove(tokens, index, first, n);
  RemoveWords(first, n);
  RenumberParentsOnRemove(mutable_structure_->mutable_words(), index, first, 1);
  return true;
}

bool LinguisticStructureHelper::RemoveWord(int32 index) {
  if (!CheckMutable("RemoveWord")) return false;
  LSH_ENSURE(IsIndex(index, structure_->words_size()),
             "No word at index " << index);
  // Read before the removal, after which the slot at `index` may hold the next word.
  const int32 token = structure_->words(index).links().parent();
  RemoveWords(index, 1);
  // RemoveWords doesn't touch tokens, so the owner's range shrinks here and later tokens shift. A
  // token may lose its only word: a range 2..2 with word 2 removed is cleared.
  RenumberChildrenOnRemove(mutable_structure_->mutable_tokens(), token, index,
                           1);
  return true;
}

bool LinguisticStructureHelper::RemoveSyllable(int32 index) {
  if (!CheckMutable("RemoveSyllable")) return false;
  LSH_ENSURE(IsIndex(index, structure_->syllables_size()),
             "No syllable at index " << index);
  const int32 word = structure_->syllables(index).links().parent();
  LSH_ENSURE(IsIndex(word, structure_->words_size()),
             "Syllable " << index << " names no existing word");
  // A word never loses its last syllable.
  const Links& word_links = structure_->words(word).links();
  if (!word_links.has_first_child() || !word_links.has_last_child() ||
      NumChildren(word_links) < 2) {
    // Refusing is an ordinary outcome here, so it returns false without a log record, unlike the
    // checks above.
    return false;
  }
  RemoveSyllables(index, 1);
  // Shrinks the owner and shifts later words: a word with syllables 3..5 that loses 4 ends up with
  // 3..4.
  RenumberChildrenOnRemove(mutable_structure_->mutable_words(), word, index, 1);
  return true;
}

bool LinguisticStructureHelper::RemovePhoneme(int32 index) {
  if (!CheckMutable("RemovePhoneme")) return false;
  LSH_ENSURE(IsIndex(index, structure_->phonemes_size()),
             "No phoneme at index " << index);
  // Taken before the removal, as the next phoneme may move into this slot.
  const int32 syllable = structure_->phonemes(index).links().parent();
  RemovePhonemes(index, 1);
  // Unlike a word with its last syllable, a syllable may lose its only phoneme, and its range is
  // then cleared. Such a syllable can't serve as a neighbour for InsertSyllableBefore or
  // InsertSyllableAfter, which need one of its phonemes as a reference.
  RenumberChildrenOnRemove(mutable_structure_->mutable_syllables(), syllable,
                           index, 1);
  return true;
}

// Pronunciations.

bool LinguisticStructureHelper::SetWordPronunciation(
    const std::string& pronunciation, Word* word) {
  // Rebuilds a word from text in which dots separate syllables and blanks separate phonemes. "h
  // ah0 . l ow1" gives a syllable named "h ah0" with phonemes h and ah, and one named "l ow1" with
  // l and ow. The word is first brought down to one syllable with one phoneme, which the first
  // piece reuses, and the rest is inserted after it.
  if (!CheckMutable("SetWordPronunciation")) return false;
  Items<Word>* words = mutable_structure_->mutable_words();
  Items<Syllable>* syllables = mutable_structure_->mutable_syllables();
  Items<Phoneme>* phonemes = mutable_structure_->mutable_phonemes();
  LSH_ENSURE(word != nullptr, "No word");
  const int32 word_index = OwnIndexOf(word->links());
  // The address is compared as well as the index, so a copy of a word or one from another
  // structure is refused. Later steps reach the same word both through the pointer and through
  // word_index and need both to agree. No step adds or removes words, so the pointer stays good
  // throughout.
  LSH_ENSURE(
      IsIndex(word_index, words->size()) && &words->Get(word_index) == word,
      "The word is not the item at its own index " << word_index);

  // The current syllable and phoneme, by position.
  int32 syllable_index;
  int32 phoneme_index;
  const int32 first_syllable = FirstChildOf(word->links());
  if (first_syllable != -1) {
    // Reduce the word's syllables to its last one, holding one phoneme.
    const int32 last_syllable = LastChildOf(word->links());
    LSH_ENSURE(first_syllable >= 0 && last_syllable >= first_syllable &&
                   last_syllable < syllables->size(),
               "Word " << word_index << " has a damaged syllable range");
    {
      // The last syllable is the one that survives, so its phonemes are checked before anything is
      // removed. A failure here leaves the structure unchanged.
      const Links& kept = syllables->Get(last_syllable).links();
      LSH_ENSURE(kept.has_first_child() && kept.has_last_child() &&
                     kept.first_child() >= 0 &&
                     kept.last_child() >= kept.first_child() &&
                     kept.last_child() < phonemes->size(),
                 "Syllable " << last_syllable << " has no phonemes");
    }
    const int32 removed = last_syllable - first_syllable;
    if (removed > 0) {
      // For syllables 3..5, `removed` is 2 and the word's range becomes 3..3. RemoveSyllables
      // doesn't update words, so this call does it for this word and the later ones.
      RenumberChildrenOnRemove(words, word_index, first_syllable, removed);
      RemoveSyllables(first_syllable, removed);
    }
    // The surviving syllable has moved down and now stands at first_syllable.
    Syllable* syllable = syllables->Mutable(first_syllable);
    syllable->set_stress(UNSPECIFIED_STRESS);
    syllable->set_name("");
    Links* links = syllable->mutable_links();
    // Tested again because RemoveSyllables has moved this range and removed phonemes since the
    // first test.
    LSH_ENSURE(links->has_first_child() && links->has_last_child() &&
                   links->first_child() >= 0 &&
                   links->last_child() >= links->first_child() &&
                   links->last_child() < phonemes->size(),
               "Syllable " << first_syllable << " has no phonemes");
    // The difference of the ends is one less than the number of phonemes, so exactly one remains.
    // For 7..9 it is 2: phonemes 7 and 8 go, and the old 9 becomes 7.
    const int32 extra_phonemes = links->last_child() - links->first_child();
    if (extra_phonemes > 0) {
      // The first child stays the same in this call, because it lies inside the removed run, so
      // the removal below can still use it as the start.
      RenumberChildrenOnRemove(syllables, first_syllable, links->first_child(),
                               extra_phonemes);
      RemoveElements(phonemes, links->first_child(), extra_phonemes);
    }
    links->set_last_child(links->first_child());
    syllable_index = first_syllable;
    phoneme_index = links->first_child();
  } else {
    // A word without syllables gets its first one (with one phoneme) where
    // the word stands: after the syllables of the nearest earlier word that
    // has any, so that later words keep theirs in order.
    int32 position = 0;
    // Stays 0 together with `position` when no earlier word has syllables, which puts the new pair
    // at the front of both streams.
    int32 phoneme_position = 0;
    for (int32 k = word_index - 1; k >= 0; --k) {
      const Links& earlier = words->Get(k).links();
      if (!earlier.has_last_child() || earlier.last_child() < 0) continue;
      // These checks come before any renumbering, so a broken link in an earlier word is reported
      // with the structure still as it was.
      LSH_ENSURE(IsIndex(earlier.last_child(), syllables->size()),
                 "Word " << k << " names syllable " << earlier.last_child()
                         << " beyond the " << syllables->size()
                         << " syllables");
      const Links& syllable_links =
          syllables->Get(earlier.last_child()).links();
      LSH_ENSURE(syllable_links.has_last_child() &&
                     IsIndex(syllable_links.last_child(), phonemes->size()),
                 "Syllable " << earlier.last_child() << " has no phonemes");
      position = earlier.last_child() + 1;
      phoneme_position = syllable_links.last_child() + 1;
      break;
    }
    if (!RenumberChildrenOnAdd(syllables, position, phoneme_position) ||
        !RenumberChildrenOnAdd(words, word_index, position) ||
        !RenumberParentsOnAdd(phonemes, position)) {
      return false;
    }
    // Written after the renumbering so that the word's new range isn't shifted along with the
    // others.
    word->mutable_links()->set_first_child(position);
    word->mutable_links()->set_last_child(position);
    if (InsertSyllableAt(position, phoneme_position, word_index) == nullptr) {
      return false;
    }
    syllable_index = position;
    phoneme_index = phoneme_position;
  }

  // A word with this id ignores the pronunciation text: it keeps one syllable and one phoneme,
  // both named "sil".
  if (word->id() == "sil") {
    Syllable* syllable = syllables->Mutable(syllable_index);
    syllable->set_stress(UNSPECIFIED_STRESS);
    syllable->set_name("sil");
    phonemes->Mutable(phoneme_index)->set_name("sil");
    return true;
  }

  // Empty pieces aren't skipped, so two dots in a row still produce a syllable. It has its one
  // phoneme, but no part is left to name it.
  const std::vector<std::string> pieces = strings::Split(pronunciation, ".");
  for (size_t piece_index = 0; piece_index < pieces.size(); ++piece_index) {
    std::string piece = pieces[piece_index];
    StripWhiteSpace(&piece);
    if (piece_index > 0) {
      // A new syllable with its own new phoneme after the current one.
      Syllable* next = InsertSyllableAfter(syllable_index);
      if (next == nullptr) return false;
      const int32 next_index = syllable_index + 1;
      // The new phoneme stands directly behind the current syllable's last one. If the current
      // syllable holds 4..6, this is 7, and 7 - 1 is again the end of the current syllable.
      phoneme_index = next->links().first_child();
      word->mutable_links()->set_last_child(next_index);
      syllables->Mutable(syllable_index)
          ->mutable_links()
          ->set_last_child(phoneme_index - 1);
      phonemes->Mutable(phoneme_index)->mutable_links()->set_parent(next_index);
      next->mutable_links()->set_first_child(phoneme_index);
      syllable_index = next_index;
    }
    Syllable* syllable = syllables->Mutable(syllable_index);
    // The syllable's name is the trimmed piece with its stress digits, while the phoneme names
    // below lose them.
    syllable->set_name(piece);
    // Remains in force if no part ends in a digit that is a valid stress.
    syllable->set_stress(UNSPECIFIED_STRESS);

    const std::vector<std::string> parts =
        strings::Split(piece, " ", strings::SkipEmpty());
    for (size_t part_index = 0; part_index < parts.size(); ++part_index) {
      const std::string& part = parts[part_index];
      if (part_index > 0) {
        // The first part uses the phoneme that came with the syllable, so only later parts insert
        // one. InsertPhonemeAfter also extends the syllable's range, because the current phoneme
        // is its last.
        if (InsertPhonemeAfter(phoneme_index) == nullptr) return false;
        ++phoneme_index;
      }
      Phoneme* phoneme = phonemes->Mutable(phoneme_index);
      // back() needs a non-empty string, which SkipEmpty ensures. A final digit is what marks a
      // vowel: "ae1" gives the name "ae", vowel true and stress 1, while "k" is stored whole with
      // vowel false.
      const char last = part.back();
      const bool vowel = last >= '0' && last <= '9';
      phoneme->set_vowel(vowel);
      if (vowel) {
        const int stress = last - '0';
        // If several parts of a syllable end in valid digits, the last one decides the stress. A
        // digit outside the enum leaves the stress alone, but the phoneme still counts as a vowel
        // and loses the digit.
        if (Stress_IsValid(stress)) {
          syllable->set_stress(static_cast<Stress>(stress));
        } else {
          LOG(ERROR) << "Stress digit " << stress << " of syllable \"" << piece
                     << "\" names no stress; the syllable keeps its stress";
        }
        phoneme->set_name(part.substr(0, part.size() - 1));
      } else {
        phoneme->set_name(part);
      }
    }
  }
  return true;
}

// Token indexes and names.

void LinguisticStructureHelper::ComputeTokenIndexes() {
  if (!CheckMutable("ComputeTokenIndexes")) return;
  // Lays the names out with one separator between them and inclusive end positions, counted in
  // bytes. "the", "" and "cat" get 0..2, 4..4 and 4..6. The result fits the text from
  // JoinTokenNames as long as no name has leading, trailing or repeated blanks.
  uint32 offset = 0;
  for (Token& token : *mutable_structure_->mutable_tokens()) {
    token.set_start_index(offset);
    const uint32 length = static_cast<uint32>(token.name().size());
    if (length == 0) {
      // An empty name takes no room, not even a separator, so it shares its start with the next
      // token. Handling it apart also keeps offset + length - 1 from pointing before the start.
      token.set_end_index(offset);
    } else {
      token.set_end_index(offset + length - 1);
      // The extra 1 stands for the separator.
      offset += length + 1;
    }
  }
}

bool LinguisticStructureHelper::TokenIndexesMissing() const {
  for (const Token& token : structure_->tokens()) {
    // One token lacking either position is enough. A structure without tokens has nothing missing
    // and gives false.
    if (!token.has_start_index() || !token.has_end_index()) return true;
  }
  return false;
}

std::string LinguisticStructureHelper::JoinTokenNames() const {
  std::string joined;
  for (const Token& token : structure_->tokens()) {
    if (!token.has_name()) continue;
    // Splitting inside names as well reduces runs of blanks to one: "a  b" followed by "c" gives
    // "a b c". A name made up of blanks adds nothing.
    for (StringPiece part :
         strings::Split(token.name(), " ", strings::SkipEmpty())) {
      if (!joined.empty()) joined += ' ';
      joined.append(part.data(), part.size());
    }
  }
  return joined;
}

// Debug strings.

namespace {

// Every index of the raw child range, each followed by a blank.
void AppendChildIndexes(const Links& links, std::string* out) {
  // The 64-bit counter lets the loop end even when last_child is the largest int32. Presence isn't
  // tested, so an item without children prints whatever range the field defaults describe.
  for (int64 i = links.first_child(); i <= links.last_child(); ++i) {
    *out += std::to_string(i);
    *out += ' ';
  }
}

}  // namespace

// The integrity check.

namespace {

// One level's listing: index(own):[parent:first,last] per item.
template <typename T>
std::string LinkListing(const char* label,
                        const google::protobuf::RepeatedPtrField<T>& items) {
  std::string out = label;
  for (int i = 0; i < items.size(); ++i) {
    const Links& links = items.Get(i).links();
    // Item 1 with parent 0 and children 2..3 appears as "1(1):[0:2,3] ". The links are read
    // without presence tests, so in this listing an absent link shows as its default value.
    out += std::to_string(i) + "(" + std::to_string(links.own_index()) + "):[" +
           std::to_string(links.parent()) + ":" +
           std::to_string(links.first_child()) + "," +
           std::to_string(links.last_child()) + "] ";
  }
  return out;
}

}  // namespace

// Checks that the parents' ranges, taken in order, cover the children 0 to m - 1 without gap or
// overlap, and that each child points back to the parent that lists it. It stops at the first
// violation. Parents without children are allowed.
template <typename P, typename C>
bool LinguisticStructureHelper::CheckLevelPair(const Items<P>& parents,
                                               const char* parent_name,
                                               const Items<C>& children,
                                               const char* child_name) {
  const int32 n = parents.size();
  const int32 m = children.size();
  if (n == 0) {
    // Children that no parent claims are unlinked.
    if (m == 0) return true;
    LOG(ERROR) << "Corrupt utterance: " << child_name << " 0"
               << " has no " << parent_name << " to belong to.";
    return false;
  }
  // End of the children covered so far. Starting at -1 makes the first range begin at 0.
  int64 previous_last = -1;
  for (int32 i = 0; i < n; ++i) {
    const Links& links = parents.Get(i).links();
    if (!links.has_own_index()) {
      LOG(ERROR) << "Corrupt utterance: " << parent_name << " " << i
                 << " own index is missing.";
      return false;
    }
    if (links.own_index() != i) {
      LOG(ERROR) << "Corrupt utterance: " << parent_name << " " << i
                 << " own index is " << links.own_index() << ".";
      return false;
    }
    if (links.has_first_child() != links.has_last_child()) {
      // Half a range cannot be followed: the children it should hold are
      // unaccounted for.
      LOG(ERROR) << "Corrupt utterance: " << parent_name << " " << i
                 << (links.has_first_child()
                         ? " has first_child but not last_child."
                         : " has last_child but not first_child.");
      return false;
    }
    // The test above showed that both ends are present or both absent, so looking at one is
    // enough. A childless parent leaves previous_last alone, and the next range must continue from
    // there.
    if (!links.has_first_child()) continue;
    // A 64-bit counter, because an int32 one would overflow if last_child were the largest int32.
    // The range is tested for each child before Get is called.
    for (int64 c = links.first_child(); c <= links.last_child(); ++c) {
      if (c < 0 || c >= m) {
        LOG(ERROR) << "Corrupt utterance: " << parent_name << " " << i
                   << " has child outside range of " << child_name;
        return false;
      }
      const Links& child = children.Get(static_cast<int>(c)).links();
      if (!child.has_own_index()) {
        LOG(ERROR) << "Corrupt utterance: " << child_name << " " << c
                   << " own index missing";
        return false;
      }
      if (child.own_index() != c) {
        LOG(ERROR) << "Corrupt utterance: " << child_name << " " << c
                   << " own index is " << child.own_index();
        return false;
      }
      if (!child.has_parent()) {
        LOG(ERROR) << "Corrupt utterance: " << child_name << " " << c
                   << " is a child but its parent is not set";
        return false;
      }
      if (child.parent() != i) {
        LOG(ERROR) << "Corrupt utterance: " << child_name << " " << c
                   << " is not the child of its parent (" << parent_name << " "
                   << i << ")";
        return false;
      }
    }
    // After a range 0..2 the next one must start at 3: a start at 4 would leave child 3 without a
    // parent.
    if (links.first_child() != previous_last + 1) {
      LOG(ERROR) << "Corrupt utterance: " << parent_name << " " << i
                 << " has first_child that is not adjacent"
                 << " to its predecessor's last_child.";
      return false;
    }
    previous_last = links.last_child();
  }
  const Links& first = parents.Get(0).links();
  if (first.first_child() != 0 && first.has_first_child()) {
    LOG(ERROR) << "Corrupt utterance: Initial " << parent_name
               << " has first child of " << first.first_child()
               << " should have 0.";
    return false;
  }
  const Links& last = parents.Get(n - 1).links();
  if (last.has_last_child() && last.last_child() != m - 1) {
    LOG(ERROR) << "Corrupt utterance: Final " << parent_name
               << " has last child of " << last.last_child() << "; should have "
               << m - 1 << ".";
    return false;
  }
  // Needed because trailing parents may have no children, which the test on the final parent
  // passes over. With ranges 0..2 and none and five children, previous_last + 1 is 3, so child 3
  // is the first one unclaimed.
  if (previous_last + 1 != m) {
    // The ranges end early: the children after them belong to no parent.
    LOG(ERROR) << "Corrupt utterance: " << child_name << " "
               << previous_last + 1 << " is not the child of any "
               << parent_name << ".";
    return false;
  }
  return true;
}

bool LinguisticStructureHelper::CheckIntegrity() const {
  const LinguisticStructure& s = *structure_;
  // The pairs are tested from the top down and the first failure ends the test. Words and
  // syllables are examined twice, once as children and once as parents. All four streams are then
  // logged, because the cause of a mismatch may lie in a level other than the one reported. An
  // entirely empty structure passes.
  if (CheckLevelPair(s.tokens(), "token", s.words(), "word") &&
      CheckLevelPair(s.words(), "word", s.syllables(), "syllable") &&
      CheckLevelPair(s.syllables(), "syllable", s.phonemes(), "phoneme")) {
    return true;
  }
  LOG(ERROR) << "Broken utterance";
  LOG(ERROR) << LinkListing("Tokens ", s.tokens());
  LOG(ERROR) << LinkListing("Words ", s.words());
  LOG(ERROR) << LinkListing("Syllables ", s.syllables());
  LOG(ERROR) << LinkListing("Phonemes ", s.phonemes());
  return false;
}

// A token "cat" with words 1 and 2 is written as "cat[1 2 ] ". The numbers are positions in the
// word stream and not names, so this reads best next to WordsDebugString.
std::string LinguisticStructureHelper::TokensDebugString() const {
  std::string out;
  for (const Token& token : structure_->tokens()) {
    out += token.name();
    out += '[';
    AppendChildIndexes(token.links(), &out);
    out += "] ";
  }
  return out;
}

std::string LinguisticStructureHelper::WordsDebugString() const {
  std::string out;
  for (const Word& word : structure_->words()) {
    out += word.id();
    out += '[';
    AppendChildIndexes(word.links(), &out);
    out += "] ";
  }
  return out;
}

// Syllables are shown by their phoneme positions alone, so an entry is identified by its order in
// the output.
std::string LinguisticStructureHelper::SyllablesDebugString() const {
  std::string out;
  for (const Syllable& syllable : structure_->syllables()) {
    out += '[';
    AppendChildIndexes(syllable.links(), &out);
    out += "] ";
  }
  return out;
}

std::string LinguisticStructureHelper::PhonemesDebugString() const {
  std::string out;
  for (const Phoneme& phoneme : structure_->phonemes()) {
    out += phoneme.name();
    out += ' ';
  }
  return out;
}

}  // namespace tts
}  // namespace zovoru
