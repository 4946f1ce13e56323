// WaveIO: the Kelvo engine's front for WAVE files and raw sample runs.
//
// It holds a coding type (PCM16 by default) and refuses every operation
// while that type is not one of PCM16, PCM8 and ULAW8 ("unknown coding
// type"). Calling orders:
//  * whole file out: Write; whole file in: Read (whatever coding the file
//    declares: 16-bit PCM or u-law);
//  * streaming out: WriteHeader with any count, WriteAudioData, then
//    UpdateHeaderWaveLength with the final count;
//  * runs of samples inside a container: ReadAudioData, which leaves the
//    file position where it was.
// One thread at a time; the caller opens, positions and closes the file.
#ifndef ZOVORU_KELVO_LIBS_IO_WAVE_IO_H_
#define ZOVORU_KELVO_LIBS_IO_WAVE_IO_H_

#include <vector>

#include "base/integral_types.h"
#include "zovoru/kelvo/libs/io/codec_api-inl.h"
#include "zovoru/kelvo/libs/io/codec_riff.h"
#include "zovoru/tts/engine/file/file_resource.h"

namespace zovoru {
namespace kelvo {

class WaveIO : public CodecApi<CodecRiff> {
 public:
  WaveIO() = default;
  // A type above ULAW8 is reported; every later operation then refuses.
  explicit WaveIO(int coding_type);

  // Stores the type; a type above ULAW8 is reported and refused (false).
  bool SetCodingType(int coding_type);
  int coding_type() const { return coding_type_; }
  int32 num_samples() const { return num_samples_; }
  int32 sample_rate() const { return sample_rate_; }

  bool WriteHeader(int32 sample_rate, int32 num_samples,
                   tts::FileResource* file);
  bool WriteAudioData(const std::vector<int16>& samples,
                      tts::FileResource* file);
  // The header and the samples of a whole mono file.
  bool Write(const std::vector<int16>& samples, int32 sample_rate,
             tts::FileResource* file);
  bool UpdateHeaderWaveLength(tts::FileResource* file, int32 num_samples);
  // Parses a header and leaves the file at the first sample; the outputs
  // are written only on success.
  bool ReadHeader(tts::FileResource* file, int32* num_samples,
                  int32* sample_rate);
  bool ReadAudioData(int32 offset, int32 num_samples, std::vector<int16>* out,
                     tts::FileResource* file);
  bool ReadAudioData(int32 num_bytes, std::vector<int16>* out,
                     tts::FileResource* file);
  // Reads a whole file: the header, then its samples in the coding the file
  // declares. A header that cannot be read leaves *samples untouched; after
  // that *samples holds the header's count of samples (zeros where reading
  // failed) and *sample_rate the header's rate. The file ends up at the
  // first sample.
  bool Read(tts::FileResource* file, std::vector<int16>* samples,
            int32* sample_rate);

 private:
  // False (reported for `operation`) while the held type is unknown.
  bool CheckCodingType(const char* operation, bool prefixed) const;

  int coding_type_ = PCM16;
  // The coding of the samples of the last header read.
  CodingType file_coding_ = PCM16;
};

}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_LIBS_IO_WAVE_IO_H_
