/*
 * Writes and reads mono WAV headers and samples as 16-bit PCM or 8-bit mu-law. To write, select
 * the coding, write a header, append samples, and patch the two length fields once the count is
 * known. To read, parse the header, which stops at the data chunk, then select the coding it
 * reported, since parsing does not store it, and read samples from there. The coding held by the
 * object decides how bytes become samples in both directions.
 */
#include "zovoru/kelvo/libs/io/codec_riff.h"

#include <cstring>
#include <limits>

#include "zovoru/kelvo/engine/common/core/logger.h"
#include "zovoru/tts/engine/file/riff_chunks.h"

namespace zovoru {
namespace kelvo {

namespace {

// Indexed by the numeric coding type, so the order must follow the CodingType values.
const char* const kNames[] = {"PCM16",       "PCM8",        "ULAW8",
                              "KREL_18kbs",  "KREL_20kbps", "KREL_22kbps",
                              "KREL_24kbps", "KREL_26kbps", "KREL_30kbps"};

// Upper ends of the eight mu-law segments, for magnitudes that already carry the 0x21 offset. They
// must stay ascending, because the search takes the first end that is large enough.
const int16 kSegmentEnds[8] = {0x3F,  0x7F,  0xFF,  0x1FF,
                               0x3FF, 0x7FF, 0xFFF, 0x1FFF};

void PutLe16(uint16 v, unsigned char* p) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
}

// Goes byte by byte from the low end, so the result does not depend on the machine's byte order:
// 236 becomes EC 00 00 00.
void PutLe32(uint32 v, unsigned char* p) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

bool WriteLe32At(tts::FileResource* file, int64 offset, uint32 value) {
  unsigned char bytes[4];
  PutLe32(value, bytes);
  return file->Seek(0, offset) && file->Write(bytes, 4, 1) == 1;
}

// Data bytes of n samples; false when they do not fit a RIFF length.
bool DataBytes(int type, int32 num_samples, uint32* bytes) {
  if (num_samples < 0) return false;
  const uint64 n =
      static_cast<uint64>(num_samples) * CodecRiff::BytesPerSample(type);
  // Leaves room for the 36 header bytes that the RIFF length counts besides the data, so that 36 +
  // data_bytes cannot wrap in uint32.
  if (n > std::numeric_limits<uint32>::max() - 36) return false;
  *bytes = static_cast<uint32>(n);
  return true;
}

}  // namespace

CodingType CodingTypeFromName(const std::string& name) {
  static const char* const kReadNames[] = {
      "PCM8",        "ULAW8",       "KREL_18kbps", "KREL_20kbps",
      "KREL_22kbps", "KREL_24kbps", "KREL_26kbps", "KREL_30kbps"};
  // Index i stands for type i + 1 because type 0, PCM16, is not listed. It is the fallback, so an
  // unknown name also comes back as PCM16, without an error.
  for (int i = 0; i < 8; ++i) {
    if (name == kReadNames[i]) return static_cast<CodingType>(i + 1);
  }
  return PCM16;
}

std::string CodingTypeName(int type) {
  if (type < 0 || type > 8) return "UNKNOWN";
  return kNames[type];
}

bool CodecRiff::SetCodingType(int type) {
  // PCM8 can be selected, but WriteHeader, WriteAudioData and ReadSamples refuse it. A rejected
  // type leaves the current coding as it was.
  if (type < PCM16 || type > ULAW8) return false;
  coding_type_ = static_cast<CodingType>(type);
  return true;
}

bool CodecRiff::WriteHeader(int32 sample_rate, int32 num_samples,
                            tts::FileResource* file) {
  if (coding_type_ == PCM8) {
    KELVO_LOG(LogError, "WaveIO::WriteHeader: Unsupported coding type");
    return false;
  }
  uint32 data_bytes;
  if (sample_rate <= 0 || !DataBytes(coding_type_, num_samples, &data_bytes)) {
    KELVO_LOG(LogError,
              "WaveIO::WriteHeader: cannot describe %d samples at %d Hz",
              num_samples, sample_rate);
    return false;
  }
  const bool ulaw = coding_type_ == ULAW8;
  const uint16 block_align = ulaw ? 1 : 2;
  unsigned char header[44];
  std::memcpy(header, "RIFF", 4);
  // The RIFF length excludes the 8 bytes of its own tag and length field: 44 - 8 = 36 plus the
  // data, so 200 data bytes give 236.
  PutLe32(36 + data_bytes, header + 4);
  std::memcpy(header + 8, "WAVEfmt ", 8);
  PutLe32(16, header + 16);
  PutLe16(ulaw ? tts::WaveFormat::kMuLaw : tts::WaveFormat::kPcm, header + 20);
  PutLe16(1, header + 22);
  PutLe32(static_cast<uint32>(sample_rate), header + 24);
  PutLe32(static_cast<uint32>(sample_rate) * block_align, header + 28);
  PutLe16(block_align, header + 32);
  PutLe16(ulaw ? 8 : 16, header + 34);
  std::memcpy(header + 36, "data", 4);
  PutLe32(data_bytes, header + 40);
  return file->Write(header, 1, sizeof(header)) ==
         static_cast<int64>(sizeof(header));
}

bool CodecRiff::UpdateHeaderWaveLength(tts::FileResource* file,
                                       int32 num_samples) {
  uint32 data_bytes;
  if (!DataBytes(coding_type_, num_samples, &data_bytes)) {
    KELVO_LOG(LogError, "WaveIO::UpdateHeaderWaveLength: %d samples",
              num_samples);
    return false;
  }
  // Offsets 4 and 40 are the length fields of the 44-byte header from WriteHeader, which must sit
  // at the start of the file. The position ends at byte 44, so seek before appending more samples.
  if (!WriteLe32At(file, 4, 36 + data_bytes)) return false;
  return WriteLe32At(file, 40, data_bytes);
}

bool CodecRiff::ReadHeader(tts::FileResource* file, int32* num_samples,
                           int32* sample_rate, CodingType* file_coding) {
  unsigned char tag[4];
  if (file->read(tag, 1, 4) != 4 || std::memcmp(tag, "RIFF", 4) != 0) {
    KELVO_LOG(LogError, "Invalid file: Expected \"RIFF\" in header");
    return false;
  }
  uint32 riff_length;
  // Read to move past the field; the value is not used, and the chunk walk finds the end by
  // itself.
  if (file->SafeRead(&riff_length, 1) != 1) {
    KELVO_LOG(LogError, "Failed to read file length");
    return false;
  }
  if (file->read(tag, 1, 4) != 4 || std::memcmp(tag, "WAVE", 4) != 0) {
    KELVO_LOG(LogError, "Invalid file: Expected \"WAVE\" in header");
    return false;
  }
  tts::RiffChunkWalker walker(file);
  tts::RiffChunk chunk;
  tts::WaveFormat format;
  bool have_format = false;
  // Walks the chunks in file order up to the data chunk and skips unknown ones. The fmt chunk must
  // come before the data, because the samples cannot be interpreted without it.
  for (;;) {
    const tts::RiffChunkWalker::Status status = walker.Next(&chunk);
    if (status == tts::RiffChunkWalker::kEnd) {
      KELVO_LOG(LogError, "Unexpected end of file: no data");
      return false;
    }
    if (status == tts::RiffChunkWalker::kTruncated) {
      KELVO_LOG(LogError,
                "Invalid file: chunk \"%s\" of %u bytes runs past the end of "
                "the file",
                chunk.Id().c_str(), chunk.size);
      return false;
    }
    if (chunk.Is("fmt ")) {
      if (chunk.size < 16) {
        KELVO_LOG(LogError, "Invalid of the wave format buffer");
        return false;
      }
      if (!walker.ReadFormat(chunk, &format)) {
        KELVO_LOG(LogError, "Failed to read the wave format");
        return false;
      }
      if (format.channels != 1) {
        KELVO_LOG(LogError, "Attempt to load multi channel audio");
        return false;
      }
      const bool pcm16 = format.format_tag == tts::WaveFormat::kPcm &&
                         format.bits_per_sample == 16;
      const bool ulaw = format.format_tag == tts::WaveFormat::kMuLaw &&
                        format.bits_per_sample == 8;
      if (!pcm16 && !ulaw) {
        KELVO_LOG(LogError,
                  "Unsupported wave format %d with %d bits per sample",
                  format.format_tag, format.bits_per_sample);
        return false;
      }
      if (format.sample_rate == 0 ||
          format.sample_rate >
              static_cast<uint32>(std::numeric_limits<int32>::max())) {
        KELVO_LOG(LogError, "Invalid sample rate %u", format.sample_rate);
        return false;
      }
      have_format = true;
      continue;
    }
    if (chunk.Is("data")) break;
    if (!walker.Skip(chunk)) {
      KELVO_LOG(LogError, "Failed to skip chunk \"%s\"", chunk.Id().c_str());
      return false;
    }
  }
  if (!have_format) {
    KELVO_LOG(LogError, "Invalid file: no fmt chunk before the data");
    return false;
  }
  const bool ulaw = format.format_tag == tts::WaveFormat::kMuLaw;
  // An odd last byte of 16-bit data is dropped: 7 bytes hold 3 samples. Halving brings any uint32
  // size within int32, so the check below can fail for mu-law alone.
  const uint32 count = ulaw ? chunk.size : chunk.size / 2;
  if (count > static_cast<uint32>(std::numeric_limits<int32>::max())) {
    KELVO_LOG(LogError, "Invalid file: %u bytes of samples", chunk.size);
    return false;
  }
  *num_samples = static_cast<int32>(count);
  *sample_rate = static_cast<int32>(format.sample_rate);
  *file_coding = ulaw ? ULAW8 : PCM16;
  return true;
}

bool CodecRiff::WriteAudioData(const std::vector<int16>& samples,
                               tts::FileResource* file) {
  if (samples.empty()) return true;
  const int64 n = static_cast<int64>(samples.size());
  if (coding_type_ == PCM16) {
    const int64 written = file->Write(samples.data(), 2, n);
    if (written != n) {
      KELVO_LOG(LogError,
                "WaveIO::WriteAudioData: Failed to write audio data: Expected "
                "to write %d samples, only managed %d",
                static_cast<int>(n), static_cast<int>(written));
      return false;
    }
    return true;
  }
  if (coding_type_ == ULAW8) {
    std::vector<uint8> codes(samples.size());
    for (size_t i = 0; i < samples.size(); ++i) {
      codes[i] = LinearToUlaw(samples[i]);
    }
    const int64 written = file->Write(codes.data(), 1, n);
    if (written != n) {
      KELVO_LOG(LogError,
                "WaveIO::WriteAudioData: Failed to write ulaw8 audio data: "
                "wrote %d samples, expected %d",
                static_cast<int>(written), static_cast<int>(n));
      return false;
    }
    return true;
  }
  KELVO_LOG(LogError, "WaveIO::WriteAudioData: Unsupported coding type");
  return false;
}

bool CodecRiff::ReadSamples(int32 offset, int32 num_samples,
                            std::vector<int16>* out, tts::FileResource* file) {
  if (coding_type_ != PCM16 && coding_type_ != ULAW8) {
    KELVO_LOG(LogError, "WaveIO::ReadSamples: Unsupported coding type (%d)",
              coding_type_);
    return false;
  }
  if (offset < 0 || num_samples < 0) {
    KELVO_LOG(LogError, "WaveIO::ReadSamples: invalid run %d + %d", offset,
              num_samples);
    return false;
  }
  const int width = BytesPerSample(coding_type_);
  const int64 left = tts::RiffBytesLeft(file);
  // Computed in 64 bits so that offset times width cannot overflow. With width 2, 20 bytes left
  // and offset 4, the skip is 8 bytes and 6 samples are available, so a request for 7 fails before
  // *out is resized.
  const int64 skip = static_cast<int64>(offset) * width;
  // Sized by the bytes present, never by the count alone.
  const int64 available = left < skip ? 0 : (left - skip) / width;
  if (available < num_samples) {
    KELVO_LOG(LogError, "WaveIO::ReadSamples: only %d out of %d values read",
              static_cast<int>(available), num_samples);
    return false;
  }
  out->resize(num_samples);
  // An empty run still moves past the offset, as a longer one would.
  if (num_samples == 0) return skip == 0 || file->Seek(1, skip);
  if (skip != 0 && !file->Seek(1, skip)) return false;
  int64 read;
  if (coding_type_ == PCM16) {
    read = file->SafeRead(out->data(), num_samples);
  } else {
    std::vector<uint8> codes(num_samples);
    read = file->SafeRead(codes.data(), num_samples);
    for (int64 i = 0; i < read; ++i) (*out)[i] = UlawToLinear(codes[i]);
  }
  if (read != num_samples) {
    KELVO_LOG(LogError, "WaveIO::ReadSamples: only %d out of %d values read",
              static_cast<int>(read), num_samples);
    return false;
  }
  return true;
}

bool CodecRiff::ReadAudioData(int32 num_bytes, std::vector<int16>* out,
                              tts::FileResource* file) {
  int32 count;
  if (coding_type_ == PCM16) {
    count = num_bytes / 2;
  } else if (coding_type_ == PCM8 || coding_type_ == ULAW8) {
    count = num_bytes;
  } else {
    return false;
  }
  return ReadSamples(0, count, out, file);
}

int CodecRiff::SearchSegment(int16 value, const int16* table, int32 count) {
  for (int32 i = 0; i < count; ++i) {
    if (table[i] >= value) return i;
  }
  return count;
}

// Clips, adds 0x21, then packs the segment number and the four bits below the leading one,
// inverted by the mask. For 100: 133 lies in segment 2, (133 >> 3) & 15 is 0, and 0x20 ^ 0xFF
// gives 0xDF, which UlawToLinear turns back into 99.
uint8 CodecRiff::LinearToUlaw(int16 sample) {
  const int mask = sample < 0 ? 0x7F : 0xFF;
  // Negated as int because -32768 has no positive int16 counterpart.
  int magnitude = sample < 0 ? -static_cast<int>(sample) : sample;
  if (magnitude > 8159) magnitude = 8159;
  magnitude += 0x21;
  const int segment =
      SearchSegment(static_cast<int16>(magnitude), kSegmentEnds, 8);
  // The clipped maximum becomes 8192, just past the last end, and gets the code of the largest
  // magnitude: 0x80 for positive and 0x00 for negative samples.
  if (segment >= 8) return static_cast<uint8>(mask & 0x80);
  return static_cast<uint8>(
      ((segment << 4) | ((magnitude >> (segment + 1)) & 0x0F)) ^ mask);
}

// Undoes the inversion, rebuilds the magnitude with the offset 0x84, four times 0x21, and divides
// by 4 to return to the encoder's scale. For 0xDF: c is 0x20, t is 132 << 2 = 528, and (528 - 132)
// / 4 = 99.
int16 CodecRiff::UlawToLinear(uint8 code) {
  const int c = ~code & 0xFF;
  int t = ((c & 0x0F) << 3) + 0x84;
  t = static_cast<int16>(t << ((c >> 4) & 7));
  const int value = (c & 0x80) ? 0x84 - t : t - 0x84;
  return static_cast<int16>(value / 4);
}

}  // namespace kelvo
}  // namespace zovoru
