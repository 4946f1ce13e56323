// The Kelvo engine's description of one sentence: six levels of items
// (phrase, token, word, syllable, phoneme, "specification"), each a stream,
// tied together by parent and daughter links; a stream of raw label-file
// lines outside the hierarchy; utterance-level features, a name and a
// run-time id.
//
// The utterance owns every item through its streams; deleting it clears all
// streams before any is destroyed, so no link is followed into a deleted
// item. One thread at a time; nothing locks.
#ifndef ZOVORU_KELVO_ENGINE_LING_ARCH_LINGUISTIC_UTTERANCE_H_
#define ZOVORU_KELVO_ENGINE_LING_ARCH_LINGUISTIC_UTTERANCE_H_

#include <string>
#include <unordered_map>

#include "base/integral_types.h"
#include "zovoru/kelvo/engine/common/core/tree_map.h"
#include "zovoru/kelvo/engine/ling_arch/linguistic_item.h"
#include "zovoru/tts/engine/file/file_resource.h"

namespace zovoru {
namespace kelvo {

// Entry name of a master label file to the position of its first label
// line.
typedef std::unordered_map<std::string, int32> LabelIndex;

class LinguisticUtterance {
 public:
  LinguisticUtterance() = default;
  LinguisticUtterance(const LinguisticUtterance&) = delete;
  LinguisticUtterance& operator=(const LinguisticUtterance&) = delete;
  ~LinguisticUtterance();

  LinguisticStream* Line() { return &line_stream_; }
  LinguisticStream* Token() { return &token_stream_; }
  LinguisticStream* Word() { return &word_stream_; }
  LinguisticStream* Syllable() { return &syllable_stream_; }
  LinguisticStream* Phoneme() { return &phoneme_stream_; }
  LinguisticStream* Specification() { return &specification_stream_; }
  LinguisticStream* Phrase() { return &phrase_stream_; }
  const LinguisticStream* Line() const { return &line_stream_; }
  const LinguisticStream* Token() const { return &token_stream_; }
  const LinguisticStream* Word() const { return &word_stream_; }
  const LinguisticStream* Syllable() const { return &syllable_stream_; }
  const LinguisticStream* Phoneme() const { return &phoneme_stream_; }
  const LinguisticStream* Specification() const {
    return &specification_stream_;
  }
  const LinguisticStream* Phrase() const { return &phrase_stream_; }

  TreeMap* features() { return &features_; }
  const TreeMap& features() const { return features_; }
  const std::string& name() const { return name_; }
  void set_name(const std::string& name) { name_ = name; }
  int64 runtime_id() const { return runtime_id_; }
  void set_runtime_id(int64 id) { runtime_id_ = id; }
  bool empty() const { return empty_; }
  void set_empty(bool empty) { empty_ = empty; }

  // Deletes every item of all seven streams, empties the name and sets
  // `empty`; the features and the run-time id stay.
  void Clear();
  // Replaces the features with a deep copy of `features`.
  void CopyFeatures(const TreeMap& features);

  // The levels top down, one line per phoneme; "." at the end.
  std::string ToStreamText() const;
  // Every level's header and its items, one per line.
  std::string DebugString() const;
  static std::string StreamDebugString(const LinguisticStream* stream);

  // Each phoneme with a target gets that target's "end".
  void SetPhonemeEndsFromSpecificationEnds();
  // Each phoneme gets the "mid" of the next phoneme's first target,
  // the last one its own target's "end"; a "compiled" first
  // target gives the fixed grid 0.1, 0.2, ... instead.
  void SetPhonemeEndsFromSpecificationMids();

  // Link checks of the phrase, word, syllable, phoneme and target
  // streams; false at the first inconsistency, which is logged.
  bool Validate() const;
  static bool ValidateStream(const LinguisticStream* stream);

  // A copy of `other`'s name, run-time id and six level streams with their
  // links and features, made through the message form. This utterance keeps
  // its own features and ends with an empty line stream. False when `other`
  // cannot be written (this utterance unchanged) or read back.
  bool CopyFrom(const LinguisticUtterance& other);

  // --- Label files.

  // Appends the label lines from the file's position up to the entry's "."
  // line to the line stream, one item with the string feature "line" each;
  // header lines are skipped. Sets `empty`. Always true.
  bool ReadLines(tts::FileResource* file);
  // Sets the name and reads the lines of `text`. Always true.
  bool LoadFromBuffer(const std::string& text, const std::string& name);
  // Sets the name and reads the lines of the entry `name` of an indexed
  // master label file. False (and `empty`) when the index lacks the name.
  bool LoadFromMlf(tts::FileResource* file, const LabelIndex& index,
                   const std::string& name);
  // Each line item's features followed by "\n".
  std::string LinesToString() const;

 private:
  LinguisticStream line_stream_;
  LinguisticStream token_stream_;
  LinguisticStream word_stream_;
  LinguisticStream syllable_stream_;
  LinguisticStream phoneme_stream_;
  LinguisticStream specification_stream_;
  LinguisticStream phrase_stream_;
  TreeMap features_;
  std::string name_;
  int64 runtime_id_ = 0;
  bool empty_ = true;
};

// Rewinds the file and records the position after every header line (a
// line that starts with a double quote and holds a second one) under the
// name between the quotes; the last header of a name wins.
void BuildLabelIndex(tts::FileResource* file, LabelIndex* index);
// The entry `name` as the quoted name on a first line followed by its
// non-empty label lines, each ending in "\n". False when the index lacks the
// name.
bool ReadMtlEntry(tts::FileResource* file, const LabelIndex& index,
                  const std::string& name, std::string* text);

}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_ENGINE_LING_ARCH_LINGUISTIC_UTTERANCE_H_
