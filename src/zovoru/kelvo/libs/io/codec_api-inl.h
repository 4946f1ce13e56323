// Position-preserving reads of audio data over a container codec: each read
// notes the file position, lets the codec read, and seeks back, so the
// caller's position in the container stays where it was.
#ifndef ZOVORU_KELVO_LIBS_IO_CODEC_API_INL_H_
#define ZOVORU_KELVO_LIBS_IO_CODEC_API_INL_H_

#include <vector>

#include "base/integral_types.h"
#include "zovoru/kelvo/engine/common/core/logger.h"
#include "zovoru/tts/engine/file/file_resource.h"

namespace zovoru {
namespace kelvo {

template <typename Codec>
class CodecApi {
 public:
  // Skips `offset` samples from the position and reads `num_samples` into
  // *out. A null output is warned about and reads nothing (true).
  bool ReadAudioData(int32 offset, int32 num_samples, std::vector<int16>* out,
                     tts::FileResource* file) {
    if (out == nullptr) {
      KELVO_LOG(LogWarn, "CodecApi::ReadAudioData: empty pointer was given");
      return true;
    }
    const int64 position = file->Tell();
    const bool ok = codec_.ReadSamples(offset, num_samples, out, file);
    return Restore(position, file) && ok;
  }

  // Reads the samples held in the next num_bytes bytes into *out.
  bool ReadAudioData(int32 num_bytes, std::vector<int16>* out,
                     tts::FileResource* file) {
    const int64 position = file->Tell();
    const bool ok = codec_.ReadAudioData(num_bytes, out, file);
    return Restore(position, file) && ok;
  }

 protected:
  int32 num_samples_ = 0;
  int32 sample_rate_ = 0;
  Codec codec_;

 private:
  static bool Restore(int64 position, tts::FileResource* file) {
    if (!file->Seek(0, position)) {
      KELVO_LOG(LogError,
                "CodecApi::ReadAudioData: error seeking the beginning of the "
                "audio container");
      return false;
    }
    return true;
  }
};

}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_LIBS_IO_CODEC_API_INL_H_
