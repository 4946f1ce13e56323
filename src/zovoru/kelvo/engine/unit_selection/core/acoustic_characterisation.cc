/*
 * Turns one tagged value into a header, text, file output or a tree map entry, and releases its
 * payload. The methods choose their branch by the type field and then read the union member that
 * belongs to it, so type and payload must be set to match before a call. The kind is a plain
 * int32, so values outside the enum reach the default branches.
 */
#include "zovoru/kelvo/engine/unit_selection/core/acoustic_characterisation.h"

#include "strings/stringprintf.h"
#include "zovoru/kelvo/engine/common/core/val.h"
#include "zovoru/kelvo/engine/ling_arch/track.h"
#include "zovoru/kelvo/engine/ling_arch/waveform.h"

namespace zovoru {
namespace kelvo {

void AcousticCharacterisation::Free() {
  switch (type) {
    case WAVE:
      delete wave();
      break;
    case TRACK:
      delete track();
      break;
    case FRAME:
      delete frame();
      break;
    case PROTO:
      delete proto();
      break;
    default:
      return;
  }
  // The null lets a second Free run without deleting the payload twice. The value kinds return
  // before this line because the union shares its storage: clearing the pointer would overwrite
  // the bytes of an index such as -3.
  payload.pointer = nullptr;
}

std::string AcousticCharacterisation::GetHeader(const std::string& name) const {
  if (type == FRAME) {
    // A null frame counts as 0 elements, so the header still carries a number.
    const size_t n = frame() == nullptr ? 0 : frame()->size();
    return StringPrintf("%s %u", name.c_str(), static_cast<unsigned>(n));
  }
  if (type == PROTO) {
    const size_t n = proto() == nullptr ? 0 : proto()->size();
    return StringPrintf("%s %u", name.c_str(), static_cast<unsigned>(n));
  }
  return name;
}

std::string AcousticCharacterisation::ToString() const {
  switch (type) {
    case WAVE:
      return "Unsupported WAVE";
    case TRACK:
      return track() == nullptr ? std::string() : track()->ToAsciiString(6);
    case FRAME: {
      std::string text;
      if (frame() != nullptr) {
        // A blank follows each number, the last one too: {1.5, 2} gives "1.500000 2.000000 ".
        for (float v : *frame()) text += StringPrintf("%.6f ", v);
      }
      return text;
    }
    case VAL:
      return StringPrintf("%.6f", payload.float_value);
    case INDEX:
      return StringPrintf("%d", payload.int_value);
    case PROTO:
      return proto() == nullptr ? std::string() : *proto();
    default:
      return "Unsupported Type";
  }
}

bool AcousticCharacterisation::Write(tts::FileResource* file) const {
  switch (type) {
    case WAVE:
      file->Printf("Unsupported WAVE");
      return false;
    case TRACK:
      // A null track is a failure here, while a null frame or message writes nothing and succeeds.
      return track() != nullptr && track()->SaveBinary(file);
    case FRAME:
      if (frame() != nullptr) {
        for (float v : *frame()) file->Printf("%.6f ", v);
      }
      return true;
    case VAL:
      file->Printf("%.6f", payload.float_value);
      return true;
    case INDEX:
      file->Printf("%d", payload.int_value);
      return true;
    case PROTO: {
      if (proto() == nullptr || proto()->empty()) return true;
      const int64 size = static_cast<int64>(proto()->size());
      // With an element size of 1 the result counts bytes, so a short write shows up as a smaller
      // number.
      return file->Write(proto()->data(), 1, size) == size;
    }
    default:
      file->Printf("Unsupported type");
      return false;
  }
}

void AcousticCharacterisation::AddToTreeMap(const std::string& name,
                                            TreeMap* map) const {
  Val value;
  switch (type) {
    case WAVE:
      value = Val::MakeString("Unsupported WAVE");
      break;
    case TRACK:
      value = Val::MakeString("Unsupported TRACK");
      break;
    case FRAME:
      value = Val::MakeString(ToString());
      break;
    case VAL:
      value = Val::MakeFloat(payload.float_value);
      break;
    case INDEX:
      value = Val::MakeInt(payload.int_value);
      break;
    case PROTO:
      value = Val::MakeString(proto() == nullptr ? std::string() : *proto());
      break;
    default:
      // An unknown kind leaves the map as it was, including an entry already stored under the
      // name.
      return;
  }
  map->Set(name, new Val(std::move(value)));
}

int AcousticCharacterisation::TypeFromName(const std::string& name) {
  // Markers match anywhere in the name and the first test that hits wins: "my_index_3" is an
  // INDEX, but "val_index_x" is a VAL. PROTO has no marker, so its kind must be set by the caller.
  if (name.find("val_") != std::string::npos) return VAL;
  if (name.find("index_") != std::string::npos) return INDEX;
  if (name.find("frame_") != std::string::npos) return FRAME;
  if (name.find("wave_") != std::string::npos) return WAVE;
  if (name.find("track_") != std::string::npos) return TRACK;
  return NONE;
}

}  // namespace kelvo
}  // namespace zovoru
