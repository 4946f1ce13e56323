// A named acoustic characterisation of a base type, model or unit of a text
// voice: one typed value (a waveform, a track, a frame of floats, a float,
// an index or a serialized message). The value owns the payload of the
// pointer kinds but never frees it by itself: its owner calls Free before
// dropping it.
//
// Names suggest the kind: "val_" a float, "index_" an index, "frame_" a
// frame, "wave_" a waveform, "track_" a track (TypeFromName).
#ifndef ZOVORU_KELVO_ENGINE_UNIT_SELECTION_CORE_ACOUSTIC_CHARACTERISATION_H_
#define ZOVORU_KELVO_ENGINE_UNIT_SELECTION_CORE_ACOUSTIC_CHARACTERISATION_H_

#include <string>
#include <vector>

#include "base/integral_types.h"
#include "zovoru/kelvo/engine/common/core/tree_map.h"
#include "zovoru/tts/engine/file/file_resource.h"

namespace zovoru {
namespace kelvo {

class Track;
class Waveform;

class AcousticCharacterisation {
 public:
  enum Kind {
    WAVE = 0,
    TRACK = 1,
    FRAME = 2,
    VAL = 3,
    INDEX = 4,
    PROTO = 5,
    NONE = 6,
  };

  AcousticCharacterisation() { payload.pointer = nullptr; }

  void SetType(int kind) { type = kind; }
  // Deletes the payload of the pointer kinds and leaves a null payload; the
  // kind stays. The value kinds are left as they are.
  void Free();

  // The text that introduces the value in a text voice file: the name, and
  // for a frame or a message a blank and its element or byte count.
  std::string GetHeader(const std::string& name) const;
  // The value as text (floats with 6 decimals).
  std::string ToString() const;
  // Writes the value as text (a track in its binary track form, a message
  // as its bytes); false for a kind that has no file form or a short write
  // of a message.
  bool Write(tts::FileResource* file) const;
  // Stores the value under `name`, replacing what was there.
  void AddToTreeMap(const std::string& name, TreeMap* map) const;
  // The kind a characterisation name suggests; NONE without a marker.
  static int TypeFromName(const std::string& name);

  // Typed access to the payload.
  Waveform* wave() const { return static_cast<Waveform*>(payload.pointer); }
  Track* track() const { return static_cast<Track*>(payload.pointer); }
  std::vector<float>* frame() const {
    return static_cast<std::vector<float>*>(payload.pointer);
  }
  std::string* proto() const {
    return static_cast<std::string*>(payload.pointer);
  }

  union {
    void* pointer;
    float float_value;
    int32 int_value;
  } payload;
  int32 type = NONE;
};

}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_ENGINE_UNIT_SELECTION_CORE_ACOUSTIC_CHARACTERISATION_H_
