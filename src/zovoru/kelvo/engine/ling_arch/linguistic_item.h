// Items and streams of the Kelvo engine's linguistic utterance.
//
// A `LinguisticItem` is one unit of one level (a phrase, token, word,
// syllable, phoneme or "specification"): a feature map (it is a `TreeMap`)
// with five links. `next` and `prev` join the items of one level into a
// stream; `parent` points one level up, and `first_daughter` and
// `last_daughter` delimit the contiguous run of items one level down that
// belong to the item. Links never own.
//
// A `LinguisticStream` is a doubly linked list of items that owns them: it
// creates them in AppendItem and deletes them in Clear and its destructor.
//
// The operations keep the links only as far as each one says; no operation
// checks that the whole structure stays consistent (the utterance's
// ValidateStream does). Nothing here locks.
#ifndef ZOVORU_KELVO_ENGINE_LING_ARCH_LINGUISTIC_ITEM_H_
#define ZOVORU_KELVO_ENGINE_LING_ARCH_LINGUISTIC_ITEM_H_

#include <string>

#include "zovoru/kelvo/engine/common/core/tree_map.h"

namespace zovoru {
namespace kelvo {

class LinguisticStream;

class LinguisticItem : public TreeMap {
 public:
  // No features, no links, no stream.
  LinguisticItem() = default;
  LinguisticItem(const LinguisticItem&) = delete;
  LinguisticItem& operator=(const LinguisticItem&) = delete;

  LinguisticItem* next() const { return next_; }
  LinguisticItem* prev() const { return prev_; }
  LinguisticItem* parent() const { return parent_; }
  LinguisticItem* first_daughter() const { return first_daughter_; }
  LinguisticItem* last_daughter() const { return last_daughter_; }
  LinguisticStream* stream() const { return stream_; }

  // Set one link without writing any back link. The item itself is refused
  // with an error and leaves the link null.
  inline void next(LinguisticItem* item);
  inline void prev(LinguisticItem* item);
  // Writes the parent link as it is, unchecked (used when links are
  // rebuilt).
  void set_parent(LinguisticItem* item) { parent_ = item; }
  void set_stream(LinguisticStream* stream) { stream_ = stream; }

  // Makes `daughter` the first daughter and this item its parent; the last
  // daughter follows when it was not set. The item itself is refused (false,
  // nothing changed).
  bool first_daughter(LinguisticItem* daughter);
  // Makes `daughter` the last daughter. Every item after the first daughter
  // up to and including `daughter` gets this item as parent; without a first
  // daughter, `daughter` becomes the first one too. Refused (false, nothing
  // changed) for the item itself and for a daughter that does not follow
  // the first daughter along `next` links. Null clears the last daughter.
  bool last_daughter(LinguisticItem* daughter);

  // Links `sibling` after the last item reachable from this one along
  // `next` links. Stream ends and parents are not touched. The item itself
  // is refused (false).
  bool AppendSibling(LinguisticItem* sibling);

  // Position in the item's stream (the number of `prev` links before it);
  // -1 for null.
  static int Index(const LinguisticItem* item);

  // Removes the item and all its descendants from their streams and
  // relations; the objects stay alive and keep their features. The caller
  // owns them afterwards.
  void Detach();
  // Detach of every daughter.
  void DetachDaughters();
  // The first and last daughter lose their parent link and both daughter
  // links become null; daughters between them keep theirs.
  void ClearDaughters();

 private:
  friend class LinguisticStream;

  LinguisticItem* next_ = nullptr;
  LinguisticItem* prev_ = nullptr;
  LinguisticItem* parent_ = nullptr;
  LinguisticItem* first_daughter_ = nullptr;
  LinguisticItem* last_daughter_ = nullptr;
  LinguisticStream* stream_ = nullptr;
};

class LinguisticStream {
 public:
  LinguisticStream() = default;
  LinguisticStream(const LinguisticStream&) = delete;
  LinguisticStream& operator=(const LinguisticStream&) = delete;
  ~LinguisticStream() { Clear(); }

  LinguisticItem* head() const { return head_; }
  LinguisticItem* tail() const { return tail_; }

  // A new item without features or links, appended after the tail.
  LinguisticItem* AppendItem();
  // Nulls the item's prev, next and parent, appends it after the tail and
  // takes ownership. Returns the item.
  LinguisticItem* AppendExistingItem(LinguisticItem* item);
  // Links `item` after `position`; null means in front of the head.
  void InsertAfter(LinguisticItem* position, LinguisticItem* item);
  // Links `item` before `position`; null means before the head. On an empty
  // stream the item becomes its only item.
  void InsertBefore(LinguisticItem* position, LinguisticItem* item);
  // Index 0 or less: in front of the head; otherwise after the item at
  // index - 1, or after the tail when the stream is shorter than that.
  void InsertAt(int index, LinguisticItem* item);
  // Detaches the item when it is in this stream; the caller owns it then.
  bool RemoveItem(LinguisticItem* item);
  bool Contains(const LinguisticItem* item) const;
  // The item at a 0-based position; null when out of range.
  LinguisticItem* GetItem(int index) const;
  int size() const;
  // Deletes every item; the stream is empty afterwards.
  void Clear();
  // Each item's feature text followed by "\n".
  std::string ToString() const;
  // Appends one item per line ("\n", an optional "\r" before it dropped),
  // the last line also when no "\n" ends it, and reads the line's features
  // into it. False at the first line that does not read; its item stays.
  bool FromString(const std::string& text);

 private:
  friend class LinguisticItem;

  // Appends an item whose links are already prepared.
  void Link(LinguisticItem* item);

  LinguisticItem* head_ = nullptr;
  LinguisticItem* tail_ = nullptr;
};

}  // namespace kelvo
}  // namespace zovoru

#include "zovoru/kelvo/engine/ling_arch/linguistic_item-inl.h"

#endif  // ZOVORU_KELVO_ENGINE_LING_ARCH_LINGUISTIC_ITEM_H_
