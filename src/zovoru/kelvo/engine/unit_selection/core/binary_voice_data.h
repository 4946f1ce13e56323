// The stored voice data of the binary voices, after their three
// containers: nothing for the D layout; for the DI layout the square-root
// table of its join cost,
//   int32 32768, then 32769 bytes: entry i = round(0.5 * sqrt(i))
// (halves away from zero). Both refuse the text form. The cost-function
// settings that the voices' cost functions read are not stored.
#ifndef ZOVORU_KELVO_ENGINE_UNIT_SELECTION_CORE_BINARY_VOICE_DATA_H_
#define ZOVORU_KELVO_ENGINE_UNIT_SELECTION_CORE_BINARY_VOICE_DATA_H_

#include <memory>

#include "base/integral_types.h"
#include "zovoru/kelvo/engine/unit_selection/core/build_time_voice_data.h"

namespace zovoru {
namespace kelvo {

class BinaryVoiceDataD : public VoiceDataInterface {
 public:
  bool Initialize(const TreeMap&,
                  const LinguisticAttributes* attributes) override {
    attributes_ = attributes;
    return true;
  }
  // No text form.
  bool Save(tts::FileResource*) override { return true; }
  bool Load(tts::FileResource*) override { return false; }
  bool LoadMemoryMapped(tts::FileResource*) override { return true; }
  bool SaveMemoryMapped(tts::FileResource*) override { return true; }
  void PrepareDerivedData(const UnitSelectionVoice&,
                          const VoiceDataInterface&) override {}
  const LinguisticAttributes* attributes() const { return attributes_; }

 private:
  const LinguisticAttributes* attributes_ = nullptr;
};

class BinaryVoiceDataDI : public BinaryVoiceDataD {
 public:
  static constexpr int32 kMaxSquare = 32768;

  // Reads the square-root block; false (with an error) for a wrong count or
  // a short block.
  bool LoadMemoryMapped(tts::FileResource* file) override;
  // Writes the block when there is a table.
  bool SaveMemoryMapped(tts::FileResource* file) override;
  // Builds the table.
  void PrepareDerivedData(const UnitSelectionVoice&,
                          const VoiceDataInterface&) override;
  const uint8* sqrt_table() const { return sqrt_table_.get(); }

 private:
  std::unique_ptr<uint8[]> sqrt_table_;
};

}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_ENGINE_UNIT_SELECTION_CORE_BINARY_VOICE_DATA_H_
