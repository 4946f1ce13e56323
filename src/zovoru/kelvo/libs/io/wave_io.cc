/*
 * Puts a check of the held coding type in front of a RIFF/WAVE codec and remembers the count, rate
 * and coding of the last header. File operations pass CheckCodingType, directly or through
 * WriteHeader or ReadHeader, before codec_ or the CodecApi base does the work. The type is held
 * twice: coding_type_ takes whatever value is given, while codec_ takes only 0 to 2. After a bad
 * value codec_ therefore still holds its earlier type, and the check is what keeps it from being
 * used.
 */
#include "zovoru/kelvo/libs/io/wave_io.h"

#include "zovoru/kelvo/engine/common/core/logger.h"

namespace zovoru {
namespace kelvo {

WaveIO::WaveIO(int coding_type) : coding_type_(coding_type) {
  if (coding_type > ULAW8 || coding_type < PCM16) {
    LogError("WaveIO:WaveIO: unknown coding type %d", coding_type);
    return;
  }
  codec_.SetCodingType(coding_type);
}

bool WaveIO::SetCodingType(int coding_type) {
  // Stored before the range check, so a refused value also blocks later calls: after
  // SetCodingType(3) on a PCM16 object, ReadHeader fails instead of carrying on as PCM16.
  coding_type_ = coding_type;
  if (coding_type > ULAW8 || coding_type < PCM16) {
    LogError("WaveIO:WaveIO: unknown coding type %d", coding_type);
    return false;
  }
  return codec_.SetCodingType(coding_type);
}

bool WaveIO::CheckCodingType(const char* operation, bool prefixed) const {
  if (coding_type_ >= PCM16 && coding_type_ <= ULAW8) return true;
  if (prefixed) {
    KELVO_LOG(LogError, "WaveIO:%s: unknown coding type %d", operation,
              coding_type_);
  } else {
    LogError("WaveIO:%s: unknown coding type %d", operation, coding_type_);
  }
  return false;
}

bool WaveIO::WriteHeader(int32 sample_rate, int32 num_samples,
                         tts::FileResource* file) {
  if (!CheckCodingType("WriteHeader", true)) return false;
  num_samples_ = num_samples;
  sample_rate_ = sample_rate;
  return codec_.WriteHeader(sample_rate, num_samples, file);
}

bool WaveIO::WriteAudioData(const std::vector<int16>& samples,
                            tts::FileResource* file) {
  if (!CheckCodingType("WriteAudioData", true)) return false;
  return codec_.WriteAudioData(samples, file);
}

bool WaveIO::Write(const std::vector<int16>& samples, int32 sample_rate,
                   tts::FileResource* file) {
  // The header count is an int32, so a larger size would not survive the cast below.
  if (samples.size() > static_cast<size_t>(INT32_MAX)) return false;
  if (!WriteHeader(sample_rate, static_cast<int32>(samples.size()), file)) {
    return false;
  }
  return WriteAudioData(samples, file);
}

bool WaveIO::UpdateHeaderWaveLength(tts::FileResource* file,
                                    int32 num_samples) {
  if (!CheckCodingType("UpdateHeaderWaveLength", true)) return false;
  num_samples_ = num_samples;
  return codec_.UpdateHeaderWaveLength(file, num_samples);
}

bool WaveIO::ReadHeader(tts::FileResource* file, int32* num_samples,
                        int32* sample_rate) {
  if (!CheckCodingType("ReadHeader", true)) return false;
  // Locals take the results, so a failed parse changes neither the caller's outputs nor the
  // remembered header.
  int32 count;
  int32 rate;
  CodingType coding;
  if (!codec_.ReadHeader(file, &count, &rate, &coding)) return false;
  num_samples_ = count;
  sample_rate_ = rate;
  file_coding_ = coding;
  *num_samples = count;
  *sample_rate = rate;
  return true;
}

bool WaveIO::ReadAudioData(int32 offset, int32 num_samples,
                           std::vector<int16>* out, tts::FileResource* file) {
  if (!CheckCodingType("ReadAudioData", true)) return false;
  // The base must be named: an unqualified call would pick this same overload and recurse without
  // end.
  return CodecApi<CodecRiff>::ReadAudioData(offset, num_samples, out, file);
}

bool WaveIO::ReadAudioData(int32 num_bytes, std::vector<int16>* out,
                           tts::FileResource* file) {
  if (!CheckCodingType("ReadAudioData", false)) return false;
  return CodecApi<CodecRiff>::ReadAudioData(num_bytes, out, file);
}

bool WaveIO::Read(tts::FileResource* file, std::vector<int16>* samples,
                  int32* sample_rate) {
  int32 count;
  if (!ReadHeader(file, &count, sample_rate)) return false;
  samples->resize(count);
  // The samples are in the file's own coding, whatever this WaveIO writes.
  CodecRiff reader;
  // ReadHeader has just set file_coding_ to PCM16 or ULAW8, both of which the setter accepts.
  reader.SetCodingType(file_coding_);
  const int64 position = file->Tell();
  std::vector<int16> read;
  const bool ok = reader.ReadSamples(0, count, &read, file);
  // Runs before ok is looked at, so the file is back at the first sample after a failed read too.
  file->Seek(0, position);
  if (ok) samples->swap(read);
  return ok;
}

}  // namespace kelvo
}  // namespace zovoru
