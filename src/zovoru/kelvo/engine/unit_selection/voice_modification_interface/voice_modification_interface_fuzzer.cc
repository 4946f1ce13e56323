// Voice modification of a small fixed utterance under voice-modification
// settings read from arbitrary bytes (one line of the tree-map text
// format), given both as the utterance's settings and as one word's.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "zovoru/kelvo/engine/common/core/fuzz_input.h"
#include "zovoru/kelvo/engine/ling_arch/linguistic_testutil.h"
#include "zovoru/kelvo/engine/unit_selection/voice_modification_interface/voice_modification_interface.h"

namespace {

using zovoru::kelvo::AudioCollection;
using zovoru::kelvo::FileCollectionResource;
using zovoru::kelvo::LinguisticItem;
using zovoru::kelvo::LinguisticUtterance;
using zovoru::kelvo::TreeMap;
using zovoru::kelvo::UnitAudio;
using zovoru::kelvo::Val;

// Units of 50 ms + 50 ms at 16 kHz.
class FixedUnits : public FileCollectionResource {
 public:
  int GetFileId(const std::string&) const override { return 0; }
  std::string GetFileName(int) const override { return ""; }
  int NumFiles() const override { return 1; }
  int GetSampleRate() const override { return 16000; }
  // Fails without writing to the output vector. Like the other readers below that return false, it
  // leaves the unit header as the only source of geometry.
  bool ReadSamples(int, int, int, std::vector<int16>*,
                   zovoru::kelvo::WaveIO*) const override {
    return false;
  }
  bool ReadPitchmarks(int, int, int, int32*) const override { return false; }
  bool ReadVoicedUnvoicedLabels(int, int, int, uint8*) const override {
    return false;
  }
  // Ignores its arguments, so each unit looks alike. The last sample index 1599 is one below the
  // end centre 1600, so a final unit gets no tail beyond its 800-sample right half.
  bool ReadUnitAudioHeaderInfo(int, int, int, int, bool,
                               UnitAudio* unit_audio) const override {
    unit_audio->mid_frame_centre = 800;
    unit_audio->last_frame_centre = 1600;
    unit_audio->last_frame_end = 1599;
    return true;
  }
  zovoru::kelvo::Wave* GetWave(int) const override { return nullptr; }
  zovoru::kelvo::Track* GetTrack(int) const override { return nullptr; }
  int32 GetPitchmark(int, int) const override { return 0; }
  uint32 GetChecksum() const override { return 0; }
};

void SetInt(TreeMap* features, const std::string& name, int value) {
  features->Set(name, new Val(Val::MakeInt(value)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zovoru::kelvo::fuzz::QuietLogger();
  std::string line(reinterpret_cast<const char*>(data), size);
  for (char& c : line) {
    // Line breaks and NUL bytes become blanks of the same length, so the input stays one line
    // whatever bytes it holds.
    if (c == '\n' || c == '\r' || c == '\0') c = ' ';
  }
  TreeMap settings;
  if (!TreeMap::StringToTreeMap(line, &settings)) return 0;

  LinguisticUtterance utt;
  zovoru::kelvo::testutil::BuildUtterance("sil | h e1 . l ou | w er d | sil",
                                          &utt);
  // Each phoneme gets one unit, linked as both its first and its last daughter. The unit
  // description sits on the item itself, which is what the empty path name passed to Initialize
  // selects.
  for (LinguisticItem* phoneme = utt.Phoneme()->head(); phoneme != nullptr;
       phoneme = phoneme->next()) {
    LinguisticItem* spec = utt.Specification()->AppendItem();
    SetInt(spec, "filename_id", 0);
    SetInt(spec, "start_pm", 1);
    SetInt(spec, "num_pm_to_end", 2);
    // Only the mid point has an F0; the other four F0 points stay unset, so the input also covers
    // incomplete unit descriptions.
    spec->Set("val_f0_mid", new Val(Val::MakeFloat(120.0f)));
    phoneme->first_daughter(spec);
    phoneme->last_daughter(spec);
  }
  utt.features()->Set("voicemod", new Val(Val::MakeFeats()));
  utt.features()->Get("voicemod")->AsFeats()->Merge(settings);
  // Word 1 is "h e1 . l ou", the first word after the silence, with two syllables and a stress
  // mark.
  LinguisticItem* word = utt.Word()->GetItem(1);
  word->Set("voicemod", new Val(Val::MakeFeats()));
  word->Get("voicemod")->AsFeats()->Merge(settings);
  // Word variants are read from the word's own "alternative" feature, not from inside "voicemod",
  // so that set is copied up one level.
  if (settings.Contains("alternative")) {
    word->Set("alternative", new Val(*settings.Get("alternative")));
  }

  AudioCollection audio(new FixedUnits);
  // A new object per input keeps the result a function of the bytes alone. The return value is
  // dropped because refusing the settings is a valid outcome.
  zovoru::kelvo::VoiceModificationInterface vm;
  vm.Initialize(&audio, "", nullptr, &utt);
  return 0;
}
