// The synthesis-target list of one synthesis kind in an utterance, and the way
// from a word, syllable or phoneme to its synthesis target and back.
//
// Each kind keeps its list in its own sub-record of the utterance, in the
// `target_spec` list of that record's `input`:
//   UNIT_SELECTION           unit_selection_data
//   PARAMETRIC_SYNTHESIS     parametric_synthesis_data
//   SUPRASEGMENTAL_SYLLABLE  suprasegmental_syllable_data
// Synthesis targets are the level below phonemes: a phoneme's `first_child`
// and `last_child` index the list, a synthesis target's `parent` is its
// phoneme.
//
//   SpecificationHelper specs(&utterance, Specification::PARAMETRIC_SYNTHESIS);
//   specs.Reserve(num_phonemes);
//   Specification* spec = specs.AppendSpecificationWithoutLinks();
//
//   SpecificationHelper reader(utterance, Specification::UNIT_SELECTION);
//   for (int i = 0; i < reader.num_specs(); ++i) Use(reader.Get(i));
//
// The helper is a view that owns nothing; the utterance must outlive it and
// the kind's sub-record must not be replaced while it is in use. Any other
// kind (NONE included) ends the process, and so does an index outside its
// list, a link that is absent where it is followed, and an editing call on a
// read-only view.
#ifndef ZOVORU_TTS_ENGINE_UTTERANCE_SPECIFICATION_HELPER_H_
#define ZOVORU_TTS_ENGINE_UTTERANCE_SPECIFICATION_HELPER_H_

#include "google/protobuf/repeated_ptr_field.h"
#include "zovoru/tts/engine/utterance/linguistic_structure_helper.h"
#include "zovoru/tts/engine/utterance/specification.pb.h"
#include "zovoru/tts/engine/utterance/utterance.pb.h"

namespace zovoru {
namespace tts {

class SpecificationHelper {
 public:
  // The read-only view; an absent sub-record or `input` reads as an empty
  // list and nothing is created.
  SpecificationHelper(const Utterance& utterance, Specification::Type type);
  // The editable view; creates the kind's sub-record and its `input` when
  // absent.
  SpecificationHelper(Utterance* utterance, Specification::Type type);

  int num_specs() const { return specs_->size(); }
  bool Empty() const { return specs_->empty(); }

  // Synthesis target i, 0 <= i < num_specs().
  const Specification& Get(int index) const;
  Specification* GetMutable(int index) const;

  // The first synthesis target of a word (through its first syllable and that
  // syllable's first phoneme), of a syllable (through its first phoneme) and
  // of a phoneme (the phoneme stored at the given phoneme's `own_index`).
  const Specification& Get(const Word& word) const;
  const Specification& Get(const Syllable& syllable) const;
  const Specification& Get(const Phoneme& phoneme) const;
  Specification* GetMutable(const Word& word) const;
  Specification* GetMutable(const Syllable& syllable) const;
  Specification* GetMutable(const Phoneme& phoneme) const;

  // The word that a synthesis target belongs to: its phoneme's syllable's word.
  const Word& GetWord(const Specification& spec) const;

  // Appends a synthesis target whose only link is its `own_index`.
  Specification* AppendSpecificationWithoutLinks();
  // The same as AppendSpecificationWithoutLinks.
  Specification* Add() { return AppendSpecificationWithoutLinks(); }
  // Reserves room for at least `count` synthesis targets.
  void Reserve(int count);

 private:
  // The synthesis-target index that a linked item's first child names.
  int SpecIndexOf(const Word& word) const;
  int SpecIndexOf(const Syllable& syllable) const;
  int SpecIndexOf(const Phoneme& phoneme) const;

  LinguisticStructureHelper linguistic_;
  const google::protobuf::RepeatedPtrField<Specification>* specs_;
  google::protobuf::RepeatedPtrField<Specification>* mutable_specs_;
};

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_UTTERANCE_SPECIFICATION_HELPER_H_
