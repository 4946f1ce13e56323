// The external forms of a track: binary2 track files, ascii text and the
// in-memory binary2 form.
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "strings/stringprintf.h"
#include "zovoru/kelvo/engine/common/core/file_utils.h"
#include "zovoru/kelvo/engine/common/core/logger.h"
#include "zovoru/kelvo/engine/common/core/stored_form.h"
#include "zovoru/kelvo/engine/common/core/string_utils.h"
#include "zovoru/kelvo/engine/ling_arch/track.h"

namespace zovoru {
namespace kelvo {

namespace {

// Writes the four bytes as they lie in memory, so the file's little-endian layout relies on a
// little-endian host.
bool WriteFloat(tts::FileResource* file, float value) {
  if (file->Write(&value, sizeof(value), 1) != 1) {
    KELVO_LOG(LogError, "Failed to write to track file");
    return false;
  }
  return true;
}

// A whole decimal number in the int range; false otherwise.
bool ParseCount(const std::string& text, int* value) {
  // strtoll consumes nothing from an empty text and leaves end on the terminator, which would
  // otherwise pass as the number 0.
  if (text.empty()) return false;
  // strtoll sets errno on overflow but never clears it, so an old value would look like a failure.
  errno = 0;
  char* end = nullptr;
  const long long v = std::strtoll(text.c_str(), &end, 10);  // NOLINT
  // "12x" fails because end stops at the x, and 3000000000 fits long long but not int. Negative
  // numbers pass here; ParseFromString refuses them once the header is complete.
  if (errno != 0 || *end != '\0' || v < INT32_MIN || v > INT32_MAX) {
    return false;
  }
  *value = static_cast<int>(v);
  return true;
}

// Scans the in-memory form: white space is blanks, tabs and line feeds; a
// token ends at white space or NUL, and a carriage return ending it is
// dropped.
class HeaderScanner {
 public:
  // Only a reference is kept, so the string must outlive the scanner.
  explicit HeaderScanner(const std::string& data) : data_(data) {}

  // The next token; false at the end of the data.
  bool Next(std::string* token) {
    // A NUL ends a token; between tokens it is skipped like white space,
    // so the scan always moves on.
    while (pos_ < data_.size() && (IsSpace(data_[pos_]) || data_[pos_] == 0)) {
      ++pos_;
    }
    if (pos_ >= data_.size()) return false;
    const size_t start = pos_;
    // The scan stops on the byte that ends the token without consuming it; RestOfLine and SkipOne
    // both depend on that.
    while (pos_ < data_.size() && !IsSpace(data_[pos_]) && data_[pos_] != 0) {
      ++pos_;
    }
    token->assign(data_, start, pos_ - start);
    // A token made of a lone carriage return becomes empty, yet still counts as a token.
    if (!token->empty() && token->back() == '\r') token->pop_back();
    return true;
  }

  // The rest of the current line after one separating blank (possibly
  // empty); the line feed is consumed.
  std::string RestOfLine() {
    // Just one blank is dropped, so a line with nothing after its key yields an empty string
    // rather than text from the next line.
    if (pos_ < data_.size() && (data_[pos_] == ' ' || data_[pos_] == '\t')) {
      ++pos_;
    }
    const size_t start = pos_;
    while (pos_ < data_.size() && data_[pos_] != '\n') ++pos_;
    std::string line(data_, start, pos_ - start);
    if (pos_ < data_.size()) ++pos_;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
  }

  // Steps over the one byte that follows the header's last token.
  void SkipOne() {
    // Binary values start right after this byte. Skipping white space with Next instead would eat
    // value bytes that happen to be zero or look like blanks.
    if (pos_ < data_.size()) ++pos_;
  }
  size_t position() const { return pos_; }

 private:
  static bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n'; }

  const std::string& data_;
  size_t pos_ = 0;
};

}  // namespace

// Writes the data as three blocks: all times, then the voicing bytes if enabled, then the channel
// values frame by frame. Two voiced frames of three channels take 8 + 2 + 24 = 34 bytes after the
// header.
bool Track::SaveBinary(tts::FileResource* file) const {
  file->Printf("EST_File Track\n");
  file->Printf("DataType binary2\n");
  file->Printf("NumFrames %d\n", num_frames_);
  file->Printf("NumChannels %d\n", num_channels_);
  file->Printf("FrameShift %.9f\n", static_cast<double>(frame_shift_));
  file->Printf("VoicingEnabled %s\n", voicing_enabled_ ? "true" : "false");
  file->Printf("EST_Header_End\n");
  for (int f = 0; f < num_frames_; ++f) {
    if (!WriteFloat(file, time(f))) return false;
  }
  if (voicing_enabled_) {
    for (int f = 0; f < num_frames_; ++f) {
      const char byte = voicing_.Get(f) ? 1 : 0;
      if (file->Write(&byte, 1, 1) != 1) {
        KELVO_LOG(LogError, "Failed to write to track file");
        return false;
      }
    }
  }
  for (int f = 0; f < num_frames_; ++f) {
    for (int c = 0; c < num_channels_; ++c) {
      if (!WriteFloat(file, value(f, c))) return false;
    }
  }
  return true;
}

// Header keys may come in any order, unknown tokens are skipped and a repeated key overrides the
// earlier one. Header errors return before Resize and leave all but the name unchanged; a failed
// block read comes later, when the track already has its new size.
bool Track::Load(tts::FileResource* file) {
  name_ = file->path();
  std::string data_type;
  // -1 marks a count the header did not give, so a missing key gets its own message while other
  // negative counts reach the size check below.
  int frames = -1;
  int channels = -1;
  bool voicing = false;
  float shift = 0.0f;
  bool header_end = false;
  while (!file->Eof()) {
    const std::string token = ReadToken(file);
    // An empty token is not an error; the loop goes back to its end-of-file test.
    if (token.empty()) continue;
    if (token == "EST_Header_End") {
      header_end = true;
      break;
    }
    if (token == "EST_File") {
      // The word after EST_File is consumed and not checked, so "EST_File Other" is accepted.
      ReadToken(file);
    } else if (token == "DataType") {
      data_type = ReadToken(file);
    } else if (token == "NumFrames") {
      frames = StringToInt(ReadToken(file));
    } else if (token == "NumChannels") {
      channels = StringToInt(ReadToken(file));
    } else if (token == "VoicingEnabled") {
      voicing = ReadToken(file) == "true";
    } else if (token == "FrameShift") {
      shift = StringToFloat(ReadToken(file));
    }
  }
  if (!header_end) {
    KELVO_LOG(LogError, "Unexpected end of file while loading track");
    return false;
  }
  if (frames == -1) {
    KELVO_LOG(LogError, "NumFrames was not found in the track header");
    return false;
  }
  if (channels == -1) {
    KELVO_LOG(LogError, "NumChannels was not found in the track header");
    return false;
  }
  if (data_type != "binary2") {
    KELVO_LOG(LogError, "Track is not binary2 format data");
    return false;
  }
  // NaN compares false with everything, so the sign test alone would let it through.
  if (shift < 0.0f || std::isnan(shift)) {
    KELVO_LOG(LogError, "Invalid frame shift: %f", static_cast<double>(shift));
    return false;
  }
  if (frames < 0 || channels < 0) {
    KELVO_LOG(LogError, "Invalid track size: %d frames of %d channels", frames,
              channels);
    return false;
  }
  // The blocks the header announces must be in the file before anything is
  // sized by them.
  const uint64 needed =
      static_cast<uint64>(frames) *
      (4 + (voicing ? 1 : 0) + 4 * static_cast<uint64>(channels));
  // Two unvoiced frames of one channel need 2 x (4 + 4) = 16 bytes, so 11 left means refusal. The
  // product cannot wrap: even with both counts at INT32_MAX and voicing on it stays below 2^64.
  const int64 left = stored_form::BytesLeft(file);
  if (left < 0 || needed > static_cast<uint64>(left)) {
    if (file->Eof() || left == 0) {
      KELVO_LOG(LogError, "Unexpected end of file while loading track");
    } else {
      KELVO_LOG(LogError,
                "Track of %d frames and %d channels needs %llu bytes, the "
                "file holds %lld",
                frames, channels,
                static_cast<unsigned long long>(needed),  // NOLINT
                static_cast<long long>(left));            // NOLINT
    }
    return false;
  }
  if (!Resize(frames, channels)) return false;
  voicing_enabled_ = voicing;
  frame_shift_ = shift;

  std::vector<float> block(frames);
  if (file->SafeRead(block.data(), frames) != frames) {
    KELVO_LOG(LogError, "Failed to read frames from track");
    return false;
  }
  // Times bypass SetTime, so a file whose times are all zero still loads.
  for (int f = 0; f < frames; ++f) values_(f, 0) = block[f];
  if (voicing) {
    std::vector<uint8> bytes(frames);
    if (file->SafeRead(bytes.data(), frames) != frames) {
      KELVO_LOG(LogError, "Failed to read (voicing) frames from track");
      return false;
    }
    // Any nonzero byte counts as voiced, though SaveBinary writes only 0 and 1.
    for (int f = 0; f < frames; ++f) set_voiced(f, bytes[f] != 0);
  } else {
    // Resize leaves the bits alone when the frame count is unchanged, so a reused track would keep
    // its old unvoiced frames without this reset.
    voicing_.Clear();
    voicing_.Resize(static_cast<uint32>(frames), true);
  }
  // A frame's values are read one frame at a time; without frames the
  // channel count sizes nothing (the bytes checked above hold none).
  if (frames > 0) block.resize(channels);
  for (int f = 0; f < frames; ++f) {
    if (file->SafeRead(block.data(), channels) != channels) {
      KELVO_LOG(LogError, "Failed to read frames from track");
      return false;
    }
    for (int c = 0; c < channels; ++c) set_value(f, c, block[c]);
  }
  return true;
}

std::string Track::AsciiHeader() const {
  return "EST_File Track\nDataType ascii\nNumFrames " +
         std::to_string(num_frames_) + "\nNumChannels " +
         std::to_string(num_channels_) + "\nFrameShift " +
         kelvo::ToString(frame_shift_, 9) + "\nVoicingEnabled " +
         (voicing_enabled_ ? "true\n" : "false\n") + "EST_Header_End\n";
}

std::string Track::ToAsciiString(int decimals) const {
  std::string text = AsciiHeader();
  for (int f = 0; f < num_frames_; ++f) {
    // Times always get nine decimals; the decimals argument applies to the channel values alone.
    text += StringPrintf("%.9f %d", static_cast<double>(time(f)),
                         voicing_.Get(f) ? 1 : 0);
    for (int c = 0; c < num_channels_; ++c) {
      text += StringPrintf(" %.*f", decimals, static_cast<double>(value(f, c)));
    }
    text += "\n";
  }
  return text;
}

void Track::SerializeToString(std::string* output) const {
  std::string bits;
  // One character per frame, whatever the voicing flag says; the flag itself is not stored.
  for (int f = 0; f < num_frames_; ++f) bits += voicing_.Get(f) ? '1' : '0';
  *output += "EST_File Track\nDataType binary2\nNumFrames " +
             std::to_string(num_frames_) + "\nNumChannels " +
             std::to_string(num_channels_) + "\nFrameShift " +
             kelvo::ToString(frame_shift_, 5) + "\nVoicing " + bits +
             "\nEST_Header_End\n";
  // The matrix is appended in one piece with its time column, hence num_channels_ + 1: three
  // frames of two channels take 36 bytes.
  const size_t bytes =
      static_cast<size_t>(num_frames_) * (num_channels_ + 1) * sizeof(float);
  if (bytes > 0) {
    output->append(reinterpret_cast<const char*>(values_.data()), bytes);
  }
}

// Reads the header token by token, then checks counts, voicing length and data size before
// touching the track, so those refusals leave it unchanged. Bytes after the last row are ignored.
bool Track::ParseFromString(const std::string& data) {
  if (data.empty()) {
    KELVO_LOG(LogError, "Track: data is emtpy");
    return false;
  }
  HeaderScanner scanner(data);
  std::string token;
  if (!scanner.Next(&token) || token != "EST_File") {
    KELVO_LOG(LogError, "This is not EST_File");
    return false;
  }
  if (!scanner.Next(&token) || token != "Track") {
    KELVO_LOG(LogError, "This is not Track data");
    return false;
  }
  // Unlike in Load, a missing count simply means 0.
  int frames = 0;
  int channels = 0;
  float shift = 0.0f;
  bool has_voicing = false;
  std::string bits;
  bool header_end = false;
  while (scanner.Next(&token)) {
    if (token == "EST_Header_End") {
      header_end = true;
      break;
    }
    std::string value;
    if (token == "Voicing") {
      // One character a frame; a track without frames has none.
      bits = scanner.RestOfLine();
      has_voicing = true;
      continue;
    }
    if (token != "DataType" && token != "NumFrames" && token != "NumChannels" &&
        token != "FrameShift") {
      // Only the unknown key is dropped here; its value comes up as the next token and is dropped
      // the same way.
      continue;
    }
    // Leaving the loop with header_end still false reports the missing value as data that ends too
    // early.
    if (!scanner.Next(&value)) break;
    if (token == "DataType") {
      if (value != "binary2") {
        KELVO_LOG(LogError, "Expected binary2 data, found %s", value.c_str());
        return false;
      }
    } else if (token == "FrameShift") {
      shift = static_cast<float>(std::strtod(value.c_str(), nullptr));
    } else if (!ParseCount(value, token == "NumFrames" ? &frames : &channels)) {
      KELVO_LOG(LogError, "Track: invalid %s \"%s\"", token.c_str(),
                value.c_str());
      return false;
    }
  }
  if (!header_end) {
    KELVO_LOG(LogError, "Track: the data ends before EST_Header_End");
    return false;
  }
  // A row holds the time as well, so INT32_MAX channels would push the column count past int.
  if (frames < 0 || channels < 0 || channels == INT32_MAX) {
    KELVO_LOG(LogError, "Track: invalid size of %d frames of %d channels",
              frames, channels);
    return false;
  }
  BitVector voicing(bits);
  // has_voicing tells an absent line, which is accepted, from an empty one, which fits only zero
  // frames.
  if (has_voicing && voicing.size() != static_cast<uint32>(frames)) {
    KELVO_LOG(LogError, "Track: %d voicing flags for %d frames",
              static_cast<int>(voicing.size()), frames);
    return false;
  }
  scanner.SkipOne();
  const size_t start = scanner.position();
  const uint64 needed =
      static_cast<uint64>(frames) * (static_cast<uint64>(channels) + 1) * 4;
  // SkipOne never moves past the end, so start is at most data.size() and the subtraction cannot
  // wrap.
  if (needed > data.size() - start) {
    KELVO_LOG(LogError, "Track: %llu bytes of values expected, %zu present",
              static_cast<unsigned long long>(needed),  // NOLINT
              data.size() - start);
    return false;
  }
  if (!Resize(frames, channels)) return false;
  frame_shift_ = shift;
  if (has_voicing) {
    voicing_ = voicing;
    voicing_enabled_ = true;
  }
  // Resize has given the matrix rows of channels + 1 floats, the same layout SerializeToString
  // appended, so one copy fills times and values together.
  if (needed > 0) std::memcpy(values_.data(), data.data() + start, needed);
  return true;
}

}  // namespace kelvo
}  // namespace zovoru
