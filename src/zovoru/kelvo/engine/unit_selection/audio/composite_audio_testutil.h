// Test helper: the bytes of a composite audio file of given recordings, in
// any of the four versions, so that tests and seed writers need not spell
// out the header, the recording table and the data area themselves.
#ifndef ZOVORU_KELVO_ENGINE_UNIT_SELECTION_AUDIO_COMPOSITE_AUDIO_TESTUTIL_H_
#define ZOVORU_KELVO_ENGINE_UNIT_SELECTION_AUDIO_COMPOSITE_AUDIO_TESTUTIL_H_

#include <string>
#include <vector>

#include "base/integral_types.h"
#include "zovoru/kelvo/engine/unit_selection/audio/composite_audio.h"

namespace zovoru {
namespace kelvo {
namespace composite_audio_testing {

// One recording of a composite file.
struct Recording {
  std::string name;
  std::vector<int16> samples;
  std::vector<int32> marks;
  std::vector<uint8> labels;
};

// Appends the `bytes` low bytes of `value`, least significant first.
inline void PutLittle(uint64 value, int bytes, std::string* out) {
  for (int i = 0; i < bytes; ++i)
    out->push_back(static_cast<char>(value >> (8 * i)));
}

// A composite file of the version holding `recordings` (PCM16), data in the
// given order of recordings.
inline std::string MakeCompositeFile(int version,
                                     const std::vector<Recording>& recordings,
                                     int rate_code = 0, int coding = 0) {
  const int record = version == 1 ? 44 : version == 2 ? 56 : 280;
  const int name_size = version <= 2 ? 32 : 256;
  const int offset_size = version == 1 ? 4 : 8;
  std::string header;
  header.push_back(0);
  header.push_back(static_cast<char>(coding));
  header.push_back(static_cast<char>(rate_code));
  header.push_back(static_cast<char>(version));
  PutLittle(CompositeAudio::kMagic, 4, &header);
  if (version == 4) PutLittle(0x12345678, 4, &header);
  PutLittle(recordings.size(), 4, &header);
  uint64 position = header.size() + recordings.size() * record;
  std::string table, data;
  for (const Recording& r : recordings) {
    std::string name = r.name;
    name.resize(name_size, '\0');
    table += name;
    const uint64 wave = position + data.size();
    for (int16 s : r.samples) PutLittle(static_cast<uint16>(s), 2, &data);
    const uint64 pm = position + data.size();
    for (int32 m : r.marks) PutLittle(static_cast<uint32>(m), 4, &data);
    const uint64 vuv = position + data.size();
    for (uint8 l : r.labels) data.push_back(static_cast<char>(l));
    PutLittle(wave, offset_size, &table);
    PutLittle(pm, offset_size, &table);
    PutLittle(vuv, offset_size, &table);
  }
  return header + table + data;
}

}  // namespace composite_audio_testing
}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_ENGINE_UNIT_SELECTION_AUDIO_COMPOSITE_AUDIO_TESTUTIL_H_
