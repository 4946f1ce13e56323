// Reads arbitrary bytes as a speech-morphing palette (binary message, else
// text), selects each of its speakers on a vocoder and vocodes a few frames
// with the selected morphing.
#include <google/protobuf/text_format.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "zovoru/kelvo/engine/vocoder/harlune.h"

namespace {

// Built on the first call and kept for the life of the process, so the warping table is computed
// once and not for every input. Callers share it read-only.
const zovoru::kelvo::HarlunePrerequisiteData<float>& Data() {
  static auto* data = [] {
    auto* d = new zovoru::kelvo::HarlunePrerequisiteData<float>;
    d->Initialize(16000, 25);
    return d;
  }();
  return *data;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using zovoru::kelvo::Harlune;
  using zovoru::kelvo::
      SpectralSamplerForMcepWithBandAperiodicitiesAndPostFilter;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  zovoru::kelvo::ZovoruMorphingTransformPalette palette;
  // Text parsing clears the message first, so fields left by a failed binary parse do not mix with
  // the text's.
  if (!palette.ParseFromString(bytes) &&
      !google::protobuf::TextFormat::ParseFromString(bytes, &palette)) {
    return 0;
  }
  Harlune<SpectralSamplerForMcepWithBandAperiodicitiesAndPostFilter> harlune;
  if (!zovoru::kelvo::HarluneCreator<float>(Data(), 80, 16000.0f, &harlune) ||
      !harlune.SetParams(zovoru::kelvo::HarluneParams())) {
    return 0;
  }
  harlune.SetMorphing(palette);
  std::vector<std::string> names = {""};
  // The cap of 8 bounds the work per input: at most 9 names with 4 frames each, 36 frames.
  for (int i = 0; i < palette.speaker_size() && i < 8; ++i) {
    names.push_back(palette.speaker(i).speaker_id());
  }
  const std::vector<float> mcep = {4.0f, 0.3f, -0.2f, 0.1f};
  const std::vector<float> band_ap = {-40, -30, -20, -10, -5};
  std::vector<float> block;
  for (size_t n = 0; n < names.size(); ++n) {
    harlune.SetMorphing(names[n]);
    for (int t = 0; t < 4; ++t) {
      // The last argument is 0 at t = 0 and 3 and 180 at t = 1 and 2, so each name goes from
      // unvoiced to voiced and back.
      if (!harlune.PushFrameParameters(mcep, {}, band_ap,
                                       t % 3 == 0 ? 0.0f : 180.0f)) {
        return 0;
      }
      if (!harlune.PullFrameWaveform(&block)) return 0;
    }
  }
  harlune.Flush(&block);
  return 0;
}
