// Audio coding types and the RIFF/WAVE container codec of the Kelvo engine.
//
// Files written here are mono WAVE files with a 44-byte header: 16-bit PCM
// (format 1) or G.711 u-law (format 7, one byte a sample), whose lengths
// describe the bytes that follow. The reader walks the chunks after the RIFF
// header (skipping "bext", "LIST" and any other chunk), takes the format
// from "fmt " and the samples from "data", and checks every length against
// the bytes present. Runs of raw samples inside larger containers are read
// with ReadSamples and ReadAudioData.
//
// u-law samples use a 14-bit scale: a sample is coded as a 14-bit linear
// value without scaling, so magnitudes from 8159 up take the largest code,
// and decoding gives the G.711 16-bit value divided by 4.
#ifndef ZOVORU_KELVO_LIBS_IO_CODEC_RIFF_H_
#define ZOVORU_KELVO_LIBS_IO_CODEC_RIFF_H_

#include <string>
#include <vector>

#include "base/integral_types.h"
#include "zovoru/tts/engine/file/file_resource.h"

namespace zovoru {
namespace kelvo {

enum CodingType {
  PCM16 = 0,
  PCM8 = 1,
  ULAW8 = 2,
  // Bit rates of a speech codec that nothing here codes: names only.
  KREL_18KBPS = 3,
  KREL_20KBPS = 4,
  KREL_22KBPS = 5,
  KREL_24KBPS = 6,
  KREL_26KBPS = 7,
  KREL_30KBPS = 8,
};

// "PCM8", "ULAW8" and the six "KREL_..kbps" names give their type; any other
// name gives PCM16.
CodingType CodingTypeFromName(const std::string& name);
// The type's name; "UNKNOWN" outside 0 to 8.
std::string CodingTypeName(int type);

class CodecRiff {
 public:
  CodecRiff() = default;

  // Stores 0, 1 or 2; any other value is refused (false, unchanged).
  bool SetCodingType(int type);
  CodingType coding_type() const { return coding_type_; }

  // Writes the 44-byte header of a mono file of num_samples samples in the
  // coding type at the file's position. PCM8 has no writer (false).
  bool WriteHeader(int32 sample_rate, int32 num_samples,
                   tts::FileResource* file);
  // Patches both lengths of a header at offset 0 for num_samples samples.
  bool UpdateHeaderWaveLength(tts::FileResource* file, int32 num_samples);
  // Parses a WAVE header at the file's position and leaves the file at the
  // first sample. *file_coding receives the samples' coding (PCM16 or
  // ULAW8). Outputs are written only on success.
  bool ReadHeader(tts::FileResource* file, int32* num_samples,
                  int32* sample_rate, CodingType* file_coding);
  bool WriteAudioData(const std::vector<int16>& samples,
                      tts::FileResource* file);
  // Skips `offset` samples, then reads `num_samples` samples into *out,
  // which is resized to num_samples.
  bool ReadSamples(int32 offset, int32 num_samples, std::vector<int16>* out,
                   tts::FileResource* file);
  // Reads the samples held in the next num_bytes bytes.
  bool ReadAudioData(int32 num_bytes, std::vector<int16>* out,
                     tts::FileResource* file);

  // Bytes one sample takes in the coding type.
  static int BytesPerSample(int type) { return type == PCM16 ? 2 : 1; }
  static uint8 LinearToUlaw(int16 sample);
  static int16 UlawToLinear(uint8 code);
  // Index of the first entry >= value; count when there is none.
  static int SearchSegment(int16 value, const int16* table, int32 count);

 private:
  CodingType coding_type_ = PCM16;
};

}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_LIBS_IO_CODEC_RIFF_H_
