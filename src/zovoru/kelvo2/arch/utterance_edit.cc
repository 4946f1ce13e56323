// Link-keeping insertion and removal of items of the Kelvo2 utterance
// object.
//
// Removal moves the contents of the later items down, so the item objects
// keep their positions; the insertion of syllables and phonemes moves
// contents up the same way, while the insertion of a token moves the token
// objects themselves. Every edit is checked whole before anything changes.
#include <cstdint>

#include "zovoru/kelvo/engine/common/core/logger.h"
#include "zovoru/kelvo2/arch/utterance.h"

namespace zovoru {
namespace kelvo {

namespace {

using google::protobuf::RepeatedPtrField;

// The levels that edits touch, from words (1) down to phonemes (3).
template <int L>
struct Level;
template <>
struct Level<1> {
  using Item = Word;
  static constexpr const char* kName = "word";
  static RepeatedPtrField<Item>* Get(UtteranceP* u) {
    return u->mutable_words();
  }
};
template <>
struct Level<2> {
  using Item = Syllable;
  static constexpr const char* kName = "syllable";
  static RepeatedPtrField<Item>* Get(UtteranceP* u) {
    return u->mutable_syllables();
  }
};
template <>
struct Level<3> {
  using Item = Phoneme;
  static constexpr const char* kName = "phoneme";
  static RepeatedPtrField<Item>* Get(UtteranceP* u) {
    return u->mutable_phonemes();
  }
};

template <typename T>
bool HasRange(const T& item) {
  return item.has_first_daughter() && item.has_last_daughter();
}

// Lowers (negative `delta`: raises) both ends of an item's daughter range.
template <typename T>
void ShiftRange(T* item, int64_t delta) {
  item->set_first_daughter(
      static_cast<uint32_t>(item->first_daughter() - delta));
  item->set_last_daughter(static_cast<uint32_t>(item->last_daughter() - delta));
}

// Lowers the present daughter fields of an item, each on its own.
template <typename T>
void LowerPresentDaughters(T* item, int64_t delta) {
  if (item->has_first_daughter()) {
    item->set_first_daughter(
        static_cast<uint32_t>(item->first_daughter() - delta));
  }
  if (item->has_last_daughter()) {
    item->set_last_daughter(
        static_cast<uint32_t>(item->last_daughter() - delta));
  }
}

// Removes the contents at `index` by moving the later contents down one
// position; the item objects stay where they are.
template <typename T>
void EraseContents(RepeatedPtrField<T>* items, int index, int count) {
  for (int i = index; i + count < items->size(); ++i) {
    items->Mutable(i)->Swap(items->Mutable(i + count));
  }
  for (int i = 0; i < count; ++i) items->RemoveLast();
}

// Makes room at `index` by moving the contents from there up one position;
// the item at `index` is left empty.
template <typename T>
T* InsertContents(RepeatedPtrField<T>* items, int index) {
  items->Add();
  for (int i = items->size() - 1; i > index; --i) {
    items->Mutable(i)->Swap(items->Mutable(i - 1));
  }
  T* item = items->Mutable(index);
  item->Clear();
  return item;
}

// Lowers (negative `delta`: raises) the daughter ranges of the items from
// `from` on.
template <typename T>
void ShiftRangesFrom(RepeatedPtrField<T>* items, int from, int64_t delta) {
  for (int i = from; i < items->size(); ++i) {
    T* item = items->Mutable(i);
    if (HasRange(*item)) ShiftRange(item, delta);
  }
}

// Gives the parent at `index` one more daughter at the end of its range;
// the ranges of the later parents move up one.
template <typename T>
void ExtendRange(RepeatedPtrField<T>* parents, int index) {
  T* parent = parents->Mutable(index);
  parent->set_last_daughter(parent->last_daughter() + 1);
  ShiftRangesFrom(parents, index + 1, -1);
}

// Lowers by `delta` (negative: raises) the parent links that point at
// `from` or later.
template <typename T>
void LowerParentsFrom(RepeatedPtrField<T>* items, int64_t from, int64_t delta) {
  for (T& item : *items) {
    if (item.has_parent() && static_cast<int64_t>(item.parent()) >= from) {
      item.set_parent(static_cast<uint32_t>(item.parent() - delta));
    }
  }
}

// The daughters of the run [first, first + count) of level L: where they
// start and how many there are. False when the ranges of the run do not
// follow each other or lie outside the level below.
template <int L>
bool RunDaughters(const UtteranceP& u, int first, int count, int64_t* start,
                  int64_t* total) {
  auto* items = Level<L>::Get(const_cast<UtteranceP*>(&u));
  *start = -1;
  *total = 0;
  int64_t next = -1;
  for (int i = first; i < first + count; ++i) {
    const auto& item = items->Get(i);
    if (!HasRange(item)) continue;
    const int64_t a = item.first_daughter();
    const int64_t b = item.last_daughter();
    if (b + 1 < a || (next >= 0 && a != next)) {
      KELVO_LOG_ERROR("Corrupt daughter range of %s %d", Level<L>::kName, i);
      return false;
    }
    if (*start < 0) *start = a;
    next = b + 1;
  }
  if (*start >= 0) *total = next - *start;
  return true;
}

template <int L>
bool CanRemoveRun(const UtteranceP& u, int64_t first, int64_t count) {
  const int size = Level<L>::Get(const_cast<UtteranceP*>(&u))->size();
  if (first < 0 || first >= size || count < 0 || first + count > size) {
    KELVO_LOG_ERROR("Can't remove %s index %d in stream with %d %ss",
                    Level<L>::kName, static_cast<int>(first + count), size,
                    Level<L>::kName);
    return false;
  }
  if constexpr (L < 3) {
    int64_t start, total;
    if (!RunDaughters<L>(u, static_cast<int>(first), static_cast<int>(count),
                         &start, &total)) {
      return false;
    }
    if (total > 0) return CanRemoveRun<L + 1>(u, start, total);
  }
  return true;
}

// The run removal proper; CanRemoveRun has accepted it.
template <int L>
void RemoveRun(UtteranceP* u, int first, int count, int parent_shift) {
  auto* items = Level<L>::Get(u);
  int64_t total = 0;
  if constexpr (L < 3) {
    int64_t start;
    RunDaughters<L>(*u, first, count, &start, &total);
    if (total > 0) {
      RemoveRun<L + 1>(u, static_cast<int>(start), static_cast<int>(total),
                       count);
    } else {
      LowerParentsFrom(Level<L + 1>::Get(u), first + count, count);
    }
  }
  EraseContents(items, first, count);
  for (int i = first; i < items->size(); ++i) {
    auto* item = items->Mutable(i);
    if (L < 3 && HasRange(*item)) ShiftRange(item, total);
    if (parent_shift != 0 && item->has_parent()) {
      item->set_parent(item->parent() - parent_shift);
    }
  }
}

// Removes the daughters (of level L) of `item`, which stands at `index` one
// level up and is about to go, and sets `*count` to their number. Without
// daughters the parent links past `index` are lowered instead. False, with
// nothing changed, for a corrupt range or daughters that cannot go.
template <int L, typename T>
bool RemoveDaughtersOf(UtteranceP* u, const T& item, int index,
                       const char* name, int64_t* count) {
  int64_t n = 0;
  if (HasRange(item)) {
    const int64_t a = item.first_daughter();
    n = static_cast<int64_t>(item.last_daughter()) - a + 1;
    if (n < 0) {
      KELVO_LOG_ERROR("Corrupt daughter range of %s %d", name, index);
      return false;
    }
    if (n > 0 && !CanRemoveRun<L>(*u, a, n)) return false;
    if (n > 0) RemoveRun<L>(u, static_cast<int>(a), static_cast<int>(n), 1);
  }
  if (n == 0) LowerParentsFrom(Level<L>::Get(u), int64_t{index} + 1, 1);
  *count = n;
  return true;
}

}  // namespace

bool Utterance::CanEdit() const {
  if (uttp_.specifications_size() > 0 || uttp_.frames_size() > 0) {
    KELVO_LOG_ERROR(
        "Can't edit an utterance that has specifications or frames");
    return false;
  }
  return true;
}

bool Utterance::RemoveWords(int first, int count, int parent_shift) {
  if (!CanEdit() || !CanRemoveRun<1>(uttp_, first, count)) return false;
  RemoveRun<1>(&uttp_, first, count, parent_shift);
  return true;
}

bool Utterance::RemoveSyllables(int first, int count, int parent_shift) {
  if (!CanEdit() || !CanRemoveRun<2>(uttp_, first, count)) return false;
  RemoveRun<2>(&uttp_, first, count, parent_shift);
  return true;
}

bool Utterance::RemovePhonemes(int first, int count, int parent_shift) {
  if (!CanEdit() || !CanRemoveRun<3>(uttp_, first, count)) return false;
  RemoveRun<3>(&uttp_, first, count, parent_shift);
  return true;
}

bool Utterance::RemoveToken(int index) {
  if (!CanEdit()) return false;
  if (index < 0 || index >= uttp_.tokens_size()) {
    KELVO_LOG_ERROR("Can't remove token index %d in stream with %d tokens",
                    index, uttp_.tokens_size());
    return false;
  }
  // The words go first; a token whose words cannot go stays too.
  int64_t n = 0;
  if (!RemoveDaughtersOf<1>(&uttp_, uttp_.tokens(index), index, "token", &n)) {
    return false;
  }
  EraseContents(uttp_.mutable_tokens(), index, 1);
  for (int i = index; i < uttp_.tokens_size(); ++i) {
    LowerPresentDaughters(uttp_.mutable_tokens(i), n);
  }
  return true;
}

bool Utterance::RemoveWord(int index) {
  if (!CanEdit()) return false;
  if (index < 0 || index >= uttp_.words_size()) {
    KELVO_LOG_ERROR("Can't remove word index %d in stream with %d words", index,
                    uttp_.words_size());
    return false;
  }
  const Word& word = uttp_.words(index);
  const bool has_parent = word.has_parent();
  const uint32_t p = word.parent();
  if (has_parent && p >= static_cast<uint32_t>(uttp_.tokens_size())) {
    KELVO_LOG_ERROR("Word %d has parent %u outside the token stream", index, p);
    return false;
  }
  int64_t n = 0;
  if (!RemoveDaughtersOf<2>(&uttp_, word, index, "word", &n)) return false;
  EraseContents(uttp_.mutable_words(), index, 1);
  ShiftRangesFrom(uttp_.mutable_words(), index, n);
  if (has_parent) {
    Token* token = uttp_.mutable_tokens(static_cast<int>(p));
    if (token->first_daughter() == token->last_daughter()) {
      token->clear_first_daughter();
      token->clear_last_daughter();
    } else {
      token->set_last_daughter(token->last_daughter() - 1);
    }
    for (int i = static_cast<int>(p) + 1; i < uttp_.tokens_size(); ++i) {
      LowerPresentDaughters(uttp_.mutable_tokens(i), 1);
    }
  }
  return true;
}

bool Utterance::RemoveSyllable(int index) {
  if (index < 0 || index >= uttp_.syllables_size()) return false;
  const Syllable& syllable = uttp_.syllables(index);
  if (!syllable.has_parent() ||
      syllable.parent() >= static_cast<uint32_t>(uttp_.words_size())) {
    return false;
  }
  const int p = static_cast<int>(syllable.parent());
  const Word& word = uttp_.words(p);
  if (word.first_daughter() == word.last_daughter()) return false;
  if (!CanEdit() || !CanRemoveRun<2>(uttp_, index, 1)) return false;
  RemoveRun<2>(&uttp_, index, 1, 0);
  Word* parent = uttp_.mutable_words(p);
  parent->set_last_daughter(parent->last_daughter() - 1);
  ShiftRangesFrom(uttp_.mutable_words(), p + 1, 1);
  return true;
}

bool Utterance::RemovePhoneme(int index) {
  if (!CanEdit() || !CanRemoveRun<3>(uttp_, index, 1)) return false;
  const Phoneme& phoneme = uttp_.phonemes(index);
  if (!phoneme.has_parent() ||
      phoneme.parent() >= static_cast<uint32_t>(uttp_.syllables_size())) {
    KELVO_LOG_ERROR("Phoneme %d has no parent in the syllable stream", index);
    return false;
  }
  const int p = static_cast<int>(phoneme.parent());
  RemoveRun<3>(&uttp_, index, 1, 0);
  Syllable* syllable = uttp_.mutable_syllables(p);
  if (HasRange(*syllable) &&
      syllable->first_daughter() == syllable->last_daughter()) {
    // Its only phoneme went: the syllable has no daughters any more.
    syllable->clear_first_daughter();
    syllable->clear_last_daughter();
  } else if (syllable->last_daughter() != 0) {
    syllable->set_last_daughter(syllable->last_daughter() - 1);
  }
  ShiftRangesFrom(uttp_.mutable_syllables(), p + 1, 1);
  return true;
}

Token* Utterance::InsertToken(int index) {
  if (!CanEdit() || index < 0 || index > uttp_.tokens_size()) return nullptr;
  auto* tokens = uttp_.mutable_tokens();
  tokens->Add();
  for (int i = tokens->size() - 1; i > index; --i) {
    tokens->SwapElements(i, i - 1);
  }
  LowerParentsFrom(uttp_.mutable_words(), index, -1);
  return tokens->Mutable(index);
}

Phoneme* Utterance::InsertPhoneme(int index, bool shift_parents) {
  if (!CanEdit() || index < 0 || index > uttp_.phonemes_size()) return nullptr;
  const uint32_t former_parent =
      index < uttp_.phonemes_size() ? uttp_.phonemes(index).parent() : 0;
  auto* phonemes = uttp_.mutable_phonemes();
  Phoneme* phoneme = InsertContents(phonemes, index);
  if (shift_parents) {
    for (int i = index + 1; i < phonemes->size(); ++i) {
      Phoneme* moved = phonemes->Mutable(i);
      if (moved->has_parent()) moved->set_parent(moved->parent() + 1);
    }
  }
  phoneme->set_parent(former_parent);
  return phoneme;
}

Syllable* Utterance::InsertSyllable(int index, bool shift_parents) {
  if (!CanEdit() || index < 0 || index >= uttp_.syllables_size()) {
    return nullptr;
  }
  const uint32_t k = uttp_.syllables(index).first_daughter();
  const uint32_t p = uttp_.syllables(index).parent();
  if (k > static_cast<uint32_t>(uttp_.phonemes_size())) return nullptr;
  auto* syllables = uttp_.mutable_syllables();
  Syllable* syllable = InsertContents(syllables, index);
  for (int i = index + 1; i < syllables->size(); ++i) {
    Syllable* moved = syllables->Mutable(i);
    if (HasRange(*moved)) ShiftRange(moved, -1);
    if (shift_parents && moved->has_parent()) {
      moved->set_parent(moved->parent() + 1);
    }
  }
  syllable->set_parent(p);
  syllable->set_first_daughter(k);
  syllable->set_last_daughter(k);
  Phoneme* phoneme = InsertPhoneme(static_cast<int>(k), true);
  phoneme->set_parent(static_cast<uint32_t>(index));
  return syllable;
}

Syllable* Utterance::InsertSyllableBefore(int index) {
  if (index < 0 || index >= uttp_.syllables_size()) return nullptr;
  const uint32_t p = uttp_.syllables(index).parent();
  if (p >= static_cast<uint32_t>(uttp_.words_size())) return nullptr;
  Syllable* syllable = InsertSyllable(index, false);
  if (syllable == nullptr) return nullptr;
  ExtendRange(uttp_.mutable_words(), static_cast<int>(p));
  return syllable;
}

Syllable* Utterance::InsertSyllableAfter(int index) {
  if (index < 0 || index >= uttp_.syllables_size()) return nullptr;
  if (index == uttp_.syllables_size() - 1) {
    if (!CanEdit() || uttp_.words_size() == 0) return nullptr;
    const int last_word = uttp_.words_size() - 1;
    const int position = uttp_.syllables_size();
    const uint32_t c = uttp_.phonemes_size();
    uttp_.mutable_words(last_word)->set_last_daughter(position);
    Syllable* syllable = uttp_.add_syllables();
    syllable->set_parent(last_word);
    syllable->set_first_daughter(c);
    syllable->set_last_daughter(c);
    uttp_.add_phonemes()->set_parent(position);
    return syllable;
  }
  const uint32_t p = uttp_.syllables(index).parent();
  if (p >= static_cast<uint32_t>(uttp_.words_size())) return nullptr;
  Syllable* syllable = InsertSyllable(index + 1, false);
  if (syllable == nullptr) return nullptr;
  syllable->set_parent(p);
  ExtendRange(uttp_.mutable_words(), static_cast<int>(p));
  return syllable;
}

Phoneme* Utterance::InsertPhonemeAfter(int index) {
  if (index < 0 || index >= uttp_.phonemes_size()) return nullptr;
  const uint32_t p = uttp_.phonemes(index).parent();
  if (p >= static_cast<uint32_t>(uttp_.syllables_size())) return nullptr;
  Phoneme* phoneme = InsertPhoneme(index + 1, false);
  if (phoneme == nullptr) return nullptr;
  phoneme->set_parent(p);
  ExtendRange(uttp_.mutable_syllables(), static_cast<int>(p));
  return phoneme;
}

}  // namespace kelvo
}  // namespace zovoru
