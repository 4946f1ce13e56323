// Bounded link following for the feature code: every lookup of an item by a
// link gives null unless the index lies inside its list, and an absent link
// reads as -1.
#ifndef ZOVORU_TTS_ENGINE_SPECIFICATION_LINGUISTIC_FEATURES_LINKS_H_
#define ZOVORU_TTS_ENGINE_SPECIFICATION_LINGUISTIC_FEATURES_LINKS_H_

#include "base/integral_types.h"
#include "google/protobuf/repeated_ptr_field.h"
#include "zovoru/tts/engine/utterance/linguistic_structure.pb.h"

namespace zovoru {
namespace tts {
namespace features_internal {

constexpr char kPause[] = "sil";

inline int32 OwnIndex(const Links& links) {
  return links.has_own_index() ? links.own_index() : -1;
}
inline int32 Parent(const Links& links) {
  return links.has_parent() ? links.parent() : -1;
}
inline int32 FirstChild(const Links& links) {
  return links.has_first_child() ? links.first_child() : -1;
}
inline int32 LastChild(const Links& links) {
  return links.has_last_child() ? links.last_child() : -1;
}

template <typename T>
const T* At(const google::protobuf::RepeatedPtrField<T>& items, int64 index) {
  return index >= 0 && index < items.size() ? &items.Get(index) : nullptr;
}

// The parent of an item, bounded.
inline const Syllable* SyllableOf(const LinguisticStructure& s,
                                  const Phoneme* phoneme) {
  return phoneme == nullptr ? nullptr
                            : At(s.syllables(), Parent(phoneme->links()));
}
inline const Word* WordOf(const LinguisticStructure& s,
                          const Syllable* syllable) {
  return syllable == nullptr ? nullptr
                             : At(s.words(), Parent(syllable->links()));
}

inline bool IsPauseWord(const Word* word) {
  return word != nullptr && word->id() == kPause;
}

}  // namespace features_internal
}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_SPECIFICATION_LINGUISTIC_FEATURES_LINKS_H_
