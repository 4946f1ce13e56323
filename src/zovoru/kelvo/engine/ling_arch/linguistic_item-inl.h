// Inline link setters of LinguisticItem; included by linguistic_item.h.
#ifndef ZOVORU_KELVO_ENGINE_LING_ARCH_LINGUISTIC_ITEM_INL_H_
#define ZOVORU_KELVO_ENGINE_LING_ARCH_LINGUISTIC_ITEM_INL_H_

#include "zovoru/kelvo/engine/common/core/logger.h"
#include "zovoru/kelvo/engine/ling_arch/linguistic_item.h"

namespace zovoru {
namespace kelvo {

// A self link would keep walks along next, such as the one in AppendSibling, from ending, so it is
// refused and the old link is dropped as well.
inline void LinguisticItem::next(LinguisticItem* item) {
  if (item == this) {
    KELVO_LOG(LogError, "An item's next cannot be itself");
    next_ = nullptr;
    return;
  }
  next_ = item;
}

// Index counts prev links until it meets null and would not end on a self link.
inline void LinguisticItem::prev(LinguisticItem* item) {
  if (item == this) {
    KELVO_LOG(LogError, "An item's prev cannot be itself");
    prev_ = nullptr;
    return;
  }
  prev_ = item;
}

}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_ENGINE_LING_ARCH_LINGUISTIC_ITEM_INL_H_
