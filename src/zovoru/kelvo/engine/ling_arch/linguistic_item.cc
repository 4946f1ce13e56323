/*
 * Joins linguistic items into doubly linked streams and ties the items of neighbouring levels
 * together through parent and daughter links. A parent stores just the two ends of its run; the
 * daughters between are found along next, and that chain goes on into the next parent's daughters,
 * so walks over a run must stop at the last daughter. A stream owns the items reachable from its
 * head and deletes them in Clear, while detached items pass to the caller. Appending records the
 * stream in the item, but the insert methods do not.
 */
#include "zovoru/kelvo/engine/ling_arch/linguistic_item.h"

#include "zovoru/kelvo/engine/common/core/logger.h"
#include "zovoru/kelvo/engine/common/core/work_steps.h"

namespace zovoru {
namespace kelvo {

bool LinguisticItem::first_daughter(LinguisticItem* daughter) {
  if (daughter == this) {
    KELVO_LOG(LogError, "Cannot be your own daughter");
    return false;
  }
  if (daughter != nullptr) daughter->parent_ = this;
  first_daughter_ = daughter;
  // A last daughter that is already set stays, so the start of a run can move to an earlier item
  // without losing its end.
  if (last_daughter_ == nullptr) last_daughter_ = daughter;
  return true;
}

bool LinguisticItem::last_daughter(LinguisticItem* daughter) {
  if (daughter == this) {
    KELVO_LOG(LogError, "Cannot be your own daughter");
    return false;
  }
  if (daughter != nullptr) {
    if (first_daughter_ == nullptr) {
      first_daughter_ = daughter;
      daughter->parent_ = this;
    } else {
      // The daughter must follow the first daughter; otherwise the walk
      // would re-parent items up to the end of the lower stream.
      const LinguisticItem* item = first_daughter_;
      while (item != nullptr && item != daughter) {
        CountWorkSteps();
        item = item->next_;
      }
      if (item == nullptr) {
        KELVO_LOG(LogError,
                  "The last daughter does not follow the first daughter");
        return false;
      }
      // Steps before it assigns, so the first daughter is skipped: its parent was written when it
      // became first. With d0 as first, asking for d2 re-parents d1 and d2.
      for (LinguisticItem* d = first_daughter_; d != daughter;) {
        CountWorkSteps();
        d = d->next_;
        d->parent_ = this;
      }
    }
  }
  last_daughter_ = daughter;
  return true;
}

bool LinguisticItem::AppendSibling(LinguisticItem* sibling) {
  if (sibling == this) {
    LogError("Cannot be your own sibling");
    return false;
  }
  LinguisticItem* last = this;
  while (last->next_ != nullptr) {
    CountWorkSteps();
    last = last->next_;
  }
  // Exactly one item is linked; whatever followed it before is cut off from it. When Link calls
  // this on the stream's last item, the walk above takes no steps.
  sibling->next_ = nullptr;
  sibling->prev_ = last;
  last->next_ = sibling;
  return true;
}

int LinguisticItem::Index(const LinguisticItem* item) {
  if (item == nullptr) return -1;
  int index = 0;
  for (const LinguisticItem* p = item->prev_; p != nullptr; p = p->prev_) {
    ++index;
  }
  return index;
}

void LinguisticItem::Detach() {
  // Daughters first, depth first.
  for (LinguisticItem* d = first_daughter_; d != nullptr;) {
    // Both are read before the call, because it nulls d's next and, through the parent repair
    // further down, changes this item's daughter links.
    LinguisticItem* following = d->next_;
    const LinguisticItem* last = last_daughter_;
    d->Detach();
    // The next item may already belong to another parent and must stay.
    if (d == last) break;
    d = following;
  }
  // An item that does not name its stream skips this repair of the ends, which is why RemoveItem
  // sets the stream first.
  if (stream_ != nullptr) {
    if (stream_->head_ == this) stream_->head_ = next_;
    if (stream_->tail_ == this) stream_->tail_ = prev_;
  }
  if (prev_ != nullptr) prev_->next_ = next_;
  if (next_ != nullptr) next_->prev_ = prev_;
  if (parent_ != nullptr) {
    if (parent_->first_daughter_ == this) {
      if (parent_->last_daughter_ == this) {
        parent_->first_daughter_ = nullptr;
        parent_->last_daughter_ = nullptr;
      } else {
        // The run shrinks from the front: with daughters w0 and w1, detaching w0 leaves w1 as both
        // first and last.
        parent_->first_daughter_ = next_;
      }
    } else if (parent_->last_daughter_ == this) {
      parent_->last_daughter_ = prev_;
    }
  }
  next_ = prev_ = parent_ = first_daughter_ = last_daughter_ = nullptr;
  stream_ = nullptr;
}

void LinguisticItem::DetachDaughters() {
  for (LinguisticItem* d = first_daughter_; d != nullptr;) {
    LinguisticItem* following = d->next_;
    const LinguisticItem* last = last_daughter_;
    d->Detach();
    if (d == last) break;
    d = following;
  }
}

void LinguisticItem::ClearDaughters() {
  if (first_daughter_ != nullptr) first_daughter_->parent_ = nullptr;
  if (last_daughter_ != nullptr) last_daughter_->parent_ = nullptr;
  first_daughter_ = nullptr;
  last_daughter_ = nullptr;
}

// ---------------------------------------------------------------------------

void LinguisticStream::Link(LinguisticItem* item) {
  if (head_ != nullptr) {
    tail_->AppendSibling(item);
  } else {
    // The item's own links are not written here, so they must be null already.
    head_ = item;
  }
  tail_ = item;
}

LinguisticItem* LinguisticStream::AppendItem() {
  LinguisticItem* item = new LinguisticItem;
  item->stream_ = this;
  Link(item);
  return item;
}

// The item keeps its daughters. Former neighbours and an old stream's ends are not updated, so it
// should be detached from there first.
LinguisticItem* LinguisticStream::AppendExistingItem(LinguisticItem* item) {
  item->prev_ = item->next_ = item->parent_ = nullptr;
  item->stream_ = this;
  Link(item);
  return item;
}

void LinguisticStream::InsertAfter(LinguisticItem* position,
                                   LinguisticItem* item) {
  if (position == nullptr) {
    item->prev_ = nullptr;
    item->next_ = head_;
    if (head_ != nullptr) head_->prev_ = item;
    head_ = item;
    if (tail_ == nullptr) tail_ = item;
    return;
  }
  if (position == tail_) tail_ = item;
  item->prev_ = position;
  // When the item already follows the position, copying the position's next would make the item
  // its own next.
  if (position->next_ != item) {
    item->next_ = position->next_;
    if (item->next_ != nullptr) item->next_->prev_ = item;
  }
  position->next_ = item;
}

void LinguisticStream::InsertBefore(LinguisticItem* position,
                                    LinguisticItem* item) {
  if (position == nullptr) position = head_;
  if (position == nullptr) {
    // Empty stream: the item is all there is.
    item->prev_ = item->next_ = nullptr;
    head_ = tail_ = item;
    return;
  }
  if (position == head_) head_ = item;
  item->next_ = position;
  // Copied before the position's prev is overwritten below; it is null when the position is the
  // head.
  item->prev_ = position->prev_;
  if (item->prev_ != nullptr) item->prev_->next_ = item;
  position->prev_ = item;
}

void LinguisticStream::InsertAt(int index, LinguisticItem* item) {
  if (index <= 0) {
    InsertAfter(nullptr, item);
    return;
  }
  LinguisticItem* position = head_;
  // Takes index - 1 steps from the head, so that the new item ends up at index: for 2, one step
  // leads to item 1 and the new one goes behind it. On an empty stream both position and tail are
  // null, which InsertAfter takes as the front.
  for (int i = 1; i < index && position != nullptr; ++i) {
    CountWorkSteps();
    position = position->next_;
  }
  // Past the end: append.
  InsertAfter(position != nullptr ? position : tail_, item);
}

bool LinguisticStream::RemoveItem(LinguisticItem* item) {
  if (!Contains(item)) return false;
  // Inserted items may not name their stream; the ends must be repaired
  // all the same.
  item->stream_ = this;
  // Descendants leave their own streams too, so the caller takes those over as well.
  item->Detach();
  return true;
}

bool LinguisticStream::Contains(const LinguisticItem* item) const {
  if (item == nullptr) return false;
  for (const LinguisticItem* p = head_; p != nullptr; p = p->next_) {
    CountWorkSteps();
    if (p == item) return true;
  }
  return false;
}

LinguisticItem* LinguisticStream::GetItem(int index) const {
  if (index < 0) return nullptr;
  LinguisticItem* item = head_;
  for (int i = 0; i < index && item != nullptr; ++i) {
    CountWorkSteps();
    item = item->next_;
  }
  return item;
}

int LinguisticStream::size() const {
  int n = 0;
  for (const LinguisticItem* p = head_; p != nullptr; p = p->next_) ++n;
  CountWorkSteps(n);
  return n;
}

void LinguisticStream::Clear() {
  for (LinguisticItem* item = head_; item != nullptr;) {
    // Read before the item is deleted. Items of other streams keep their links to the deleted
    // ones, so those links must not be followed afterwards.
    LinguisticItem* following = item->next_;
    item->next_ = item->prev_ = item->parent_ = nullptr;
    item->first_daughter_ = item->last_daughter_ = nullptr;
    item->stream_ = nullptr;
    delete item;
    item = following;
  }
  head_ = tail_ = nullptr;
}

std::string LinguisticStream::ToString() const {
  std::string text;
  for (const LinguisticItem* p = head_; p != nullptr; p = p->next_) {
    text += p->TreeMap::ToString();
    text += "\n";
  }
  return text;
}

bool LinguisticStream::FromString(const std::string& text) {
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    // A "\r" at the very end of the text, with no "\n" behind it, stays part of the line.
    if (end < text.size() && !line.empty() && line.back() == '\r') {
      line.pop_back();
    }
    LinguisticItem* item = AppendItem();
    if (!TreeMap::StringToTreeMap(line, item)) return false;
    // Steps over the newline. Text that ends in one leaves start equal to the size, so no extra
    // item is added; without one, start passes the size and the loop ends too.
    start = end + 1;
  }
  return true;
}

}  // namespace kelvo
}  // namespace zovoru
