// The abstract base of the unit-selection voices (the text voice and the
// binary voices of the two cost-function sets). It holds what every voice
// shares: the voice type of its file header, whether its units are diphones
// and the linguistic attribute tables compiled from the engine parameters.
//
// Calling order: the voice resource has the voice factory construct a voice
// and call SetParams, maps the voice file (LoadMemoryMapped) and calls
// Initialize. Per utterance the synthesizer calls ComputeFastModelFeatures
// before the target costs and ReleaseUtteranceData when it releases the
// request. A voice is built on one thread and only read afterwards.
#ifndef ZOVORU_KELVO_ENGINE_UNIT_SELECTION_CORE_UNIT_SELECTION_VOICE_H_
#define ZOVORU_KELVO_ENGINE_UNIT_SELECTION_CORE_UNIT_SELECTION_VOICE_H_

#include <string>
#include <vector>

#include "zovoru/kelvo/engine/common/core/tree_map.h"
#include "zovoru/kelvo/engine/ling_arch/linguistic_attributes.h"
#include "zovoru/kelvo/engine/ling_arch/linguistic_utterance.h"
#include "zovoru/kelvo/engine/synthesizer/voice_info.h"
#include "zovoru/tts/engine/file/file_resource.h"

namespace zovoru {
namespace kelvo {

class UnitSelectionVoice {
 public:
  // `voice_type` is the file header's type: VOICE_TYPE_ASCII for the text
  // voice, VOICE_TYPE_MEMORY_MAPPED for the binary ones.
  explicit UnitSelectionVoice(int voice_type) : voice_info_(voice_type) {}
  UnitSelectionVoice(const UnitSelectionVoice&) = delete;
  UnitSelectionVoice& operator=(const UnitSelectionVoice&) = delete;
  virtual ~UnitSelectionVoice() = default;

  // Writes the voice as a text voice file.
  virtual bool Save(tts::FileResource* file) = 0;
  // Writes the voice in its binary layout.
  virtual bool SaveMemoryMapped(tts::FileResource* file) = 0;
  // Reads a text voice file.
  virtual bool Load(tts::FileResource* file) = 0;
  // Maps a binary voice file, which must be memory-mapped.
  virtual bool LoadMemoryMapped(tts::FileResource* file) = 0;
  // Marks a diphone voice ("unit_type" "diphone"; another value or none
  // leaves the mark as it is) and compiles the linguistic attributes from
  // `params`; the compilation's result.
  virtual bool SetParams(const TreeMap& params);
  // SetParams, then the voice data's set-up and the excluded units. False,
  // with initialization_error() saying why, when the linguistic attributes
  // do not compile or the voice data's settings are incomplete: such a
  // voice must not be used.
  virtual bool Initialize(const TreeMap& params,
                          const LinguisticAttributes& attributes) = 0;
  // Makes this voice hold the records of `source`, a text voice.
  virtual bool CopyFrom(const UnitSelectionVoice& source) = 0;
  // The text form of a base type, model, unit, count or file's units.
  virtual std::string Describe(int kind, int index) = 0;
  // Gives every target item its target-feature record ("fast_mf")
  // from its "mf" features.
  virtual void ComputeFastModelFeatures(
      LinguisticUtterance* utterance,
      const LinguisticAttributes& attributes) = 0;
  // Releases and removes what unit selection left on the target
  // items.
  virtual void ReleaseUtteranceData(LinguisticUtterance* utterance) = 0;
  // The units recorded in one audio file, in recording order.
  virtual std::vector<int> GetFileUnits(int filename_id) = 0;

  const VoiceInfo& voice_info() const { return voice_info_; }
  bool is_diphone() const { return is_diphone_; }
  const LinguisticAttributes& linguistic_attributes() const {
    return linguistic_attributes_;
  }
  // Why the last Initialize failed; empty after a success.
  const std::string& initialization_error() const {
    return initialization_error_;
  }

 protected:
  VoiceInfo voice_info_;
  bool is_diphone_ = false;
  LinguisticAttributes linguistic_attributes_;
  std::string initialization_error_;
};

}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_ENGINE_UNIT_SELECTION_CORE_UNIT_SELECTION_VOICE_H_
