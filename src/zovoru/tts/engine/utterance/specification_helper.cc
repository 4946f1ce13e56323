/*
 * Gives access to one list of target specifications in an utterance, chosen by type, and finds the
 * way between specifications and the words, syllables and phonemes they belong to. The constructor
 * picks the list once, and later calls use the stored pointer, so the utterance has to outlive the
 * helper. Lookups from a word, syllable or phoneme follow first-child links down to an index,
 * while GetWord follows parent links up. A broken link, a bad index or a write through a read-only
 * view ends the process instead of returning an error.
 */
#include "zovoru/tts/engine/utterance/specification_helper.h"

#include "base/logging.h"
#include "zovoru/tts/engine/base/message_copy.h"
#include "zovoru/tts/engine/utterance/parametric_synthesis_data.pb.h"
#include "zovoru/tts/engine/utterance/unit_selection_data.pb.h"

namespace zovoru {
namespace tts {
namespace {

typedef google::protobuf::RepeatedPtrField<Specification> SpecList;

// Reading through the const accessors creates nothing: where the data is absent, the result is an
// empty list.
const SpecList* SpecsOf(const Utterance& utterance, Specification::Type type) {
  switch (type) {
    case Specification::UNIT_SELECTION:
      return &utterance.unit_selection_data().input().target_spec();
    case Specification::PARAMETRIC_SYNTHESIS:
      return &utterance.parametric_synthesis_data().input().target_spec();
    case Specification::SUPRASEGMENTAL_SYLLABLE:
      return &utterance.suprasegmental_syllable_data().input().target_spec();
    default:
      LOG(FATAL) << "Specification type not supported";
  }
  // Not reached, since LOG(FATAL) ends the process.
  return nullptr;
}

// The mutable accessors create missing messages on the way, so just constructing a writable helper
// can make the stage's data present in the utterance.
SpecList* MutableSpecsOf(Utterance* utterance, Specification::Type type) {
  switch (type) {
    case Specification::UNIT_SELECTION:
      return utterance->mutable_unit_selection_data()
          ->mutable_input()
          ->mutable_target_spec();
    case Specification::PARAMETRIC_SYNTHESIS:
      return utterance->mutable_parametric_synthesis_data()
          ->mutable_input()
          ->mutable_target_spec();
    case Specification::SUPRASEGMENTAL_SYLLABLE:
      return utterance->mutable_suprasegmental_syllable_data()
          ->mutable_input()
          ->mutable_target_spec();
    default:
      LOG(FATAL) << "Specification type not supported: "
                 << static_cast<int>(type);
  }
  return nullptr;
}

// A link followed to an item; an absent link reads as -1 and fails the
// check like any other index outside the list.
int32 ParentLink(const Links& links) {
  return links.has_parent() ? links.parent() : -1;
}
int32 FirstChildLink(const Links& links) {
  return links.has_first_child() ? links.first_child() : -1;
}

// Item `index` of a list; an index outside it ends the process.
template <typename T>
const T& ItemAt(const google::protobuf::RepeatedPtrField<T>& items, int index,
                const char* what) {
  // An index equal to the size fails too, so an empty list accepts no index at all.
  CHECK(index >= 0 && index < items.size())
      << "no " << what << " at index " << index << " of " << items.size();
  return items.Get(index);
}

}  // namespace

// A null mutable_specs_ is what marks the view as read-only; GetMutable, Reserve and appending
// check for it.
SpecificationHelper::SpecificationHelper(const Utterance& utterance,
                                         Specification::Type type)
    : linguistic_(utterance),
      specs_(SpecsOf(utterance, type)),
      mutable_specs_(nullptr) {}

SpecificationHelper::SpecificationHelper(Utterance* utterance,
                                         Specification::Type type)
    : linguistic_(*static_cast<const Utterance*>(utterance)),
      specs_(nullptr),
      mutable_specs_(MutableSpecsOf(utterance, type)) {
  // Both pointers name the same list, so reads through Get see specifications that were appended
  // or changed through this helper.
  specs_ = mutable_specs_;
}

const Specification& SpecificationHelper::Get(int index) const {
  return ItemAt(*specs_, index, "specification");
}

// Const covers the helper only; the specification it returns can be changed.
Specification* SpecificationHelper::GetMutable(int index) const {
  CHECK(mutable_specs_ != nullptr) << "read-only specification view";
  CHECK(index >= 0 && index < mutable_specs_->size())
      << "no specification at index " << index << " of "
      << mutable_specs_->size();
  return mutable_specs_->Mutable(index);
}

int SpecificationHelper::SpecIndexOf(const Phoneme& phoneme) const {
  // The stored phoneme, not the given object (which may be a copy).
  const int own_index =
      phoneme.links().has_own_index() ? phoneme.links().own_index() : -1;
  const Phoneme& stored =
      ItemAt(linguistic_.structure().phonemes(), own_index, "phoneme");
  // A missing link gives -1 here without an error; the Get or GetMutable that takes the index then
  // fails its check.
  return FirstChildLink(stored.links());
}

// Unlike for a phoneme, the link is read from the given syllable itself, so a copy must still
// carry the current first_child.
int SpecificationHelper::SpecIndexOf(const Syllable& syllable) const {
  const Phoneme& phoneme = ItemAt(linguistic_.structure().phonemes(),
                                  FirstChildLink(syllable.links()), "phoneme");
  return FirstChildLink(phoneme.links());
}

// Goes down one level at a time: a word with first child 2 leads to syllable 2, then to that
// syllable's first phoneme and that phoneme's first specification.
int SpecificationHelper::SpecIndexOf(const Word& word) const {
  const Syllable& syllable = ItemAt(linguistic_.structure().syllables(),
                                    FirstChildLink(word.links()), "syllable");
  return SpecIndexOf(syllable);
}

const Specification& SpecificationHelper::Get(const Word& word) const {
  return Get(SpecIndexOf(word));
}

const Specification& SpecificationHelper::Get(const Syllable& syllable) const {
  return Get(SpecIndexOf(syllable));
}

const Specification& SpecificationHelper::Get(const Phoneme& phoneme) const {
  return Get(SpecIndexOf(phoneme));
}

Specification* SpecificationHelper::GetMutable(const Word& word) const {
  return GetMutable(SpecIndexOf(word));
}

Specification* SpecificationHelper::GetMutable(const Syllable& syllable) const {
  return GetMutable(SpecIndexOf(syllable));
}

Specification* SpecificationHelper::GetMutable(const Phoneme& phoneme) const {
  return GetMutable(SpecIndexOf(phoneme));
}

// Climbs from the specification through phoneme and syllable, and each step checks its index, so a
// missing parent link ends the process at the level where it is missing.
const Word& SpecificationHelper::GetWord(const Specification& spec) const {
  const LinguisticStructure& structure = linguistic_.structure();
  const Phoneme& phoneme =
      ItemAt(structure.phonemes(), ParentLink(spec.links()), "phoneme");
  const Syllable& syllable =
      ItemAt(structure.syllables(), ParentLink(phoneme.links()), "syllable");
  return ItemAt(structure.words(), ParentLink(syllable.links()), "word");
}

Specification* SpecificationHelper::AppendSpecificationWithoutLinks() {
  CHECK(mutable_specs_ != nullptr) << "read-only specification view";
  // Added in room the list has: owned by it before it is filled.
  Specification* spec = AddOwned(mutable_specs_);
  // The list already counts the new entry, so its index is the size minus one. The other links are
  // left for the caller to set.
  spec->mutable_links()->set_own_index(mutable_specs_->size() - 1);
  return spec;
}

void SpecificationHelper::Reserve(int count) {
  CHECK(mutable_specs_ != nullptr) << "read-only specification view";
  // Reserve takes a total size, not extra room: with 10 entries in the list, a count of 5 changes
  // nothing. Zero and negative counts are ignored.
  if (count > 0) mutable_specs_->Reserve(count);
}

}  // namespace tts
}  // namespace zovoru
