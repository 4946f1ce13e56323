// A frame-based parameter stream: a sequence of frames, each with a time in
// seconds, a voicing bit and a fixed number of float channel values.
//
// The values are one matrix row per frame: column 0 is the frame's time,
// columns 1 .. num_channels() the channel values. The voicing bit vector has
// one bit per frame (set = voiced). Every operation that changes the counts
// keeps both in step.
//
// External forms:
//  * the binary2 track file (SaveBinary / Load): seven header lines
//    ("EST_File Track", "DataType binary2", "NumFrames", "NumChannels",
//    "FrameShift", "VoicingEnabled", "EST_Header_End"), then the times, the
//    voicing bytes when voicing is enabled, and the channel values, all
//    little-endian 32-bit floats (voicing one byte a frame). The reader
//    starts at the resource's position and stops after the track's last
//    byte, so a track can sit inside a larger file;
//  * the ascii text (ToAsciiString), which nothing reads back;
//  * the in-memory binary2 form (SerializeToString / ParseFromString) with a
//    "Voicing" line of '0'/'1' characters and whole rows, times included.
//
// Failures are logged through the Kelvo logger and returned as false or
// null. One thread at a time.
#ifndef ZOVORU_KELVO_ENGINE_LING_ARCH_TRACK_H_
#define ZOVORU_KELVO_ENGINE_LING_ARCH_TRACK_H_

#include <memory>
#include <string>
#include <vector>

#include "base/integral_types.h"
#include "zovoru/kelvo/engine/common/core/basic_types.h"
#include "zovoru/kelvo/engine/common/core/bit_vector.h"
#include "zovoru/tts/engine/file/file_resource.h"

namespace zovoru {
namespace kelvo {

class Track {
 public:
  Track() = default;
  // Copies everything but the name, as operator= does.
  Track(const Track& other) { *this = other; }
  // Copies the counts, the frame shift, every row, the voicing bits and the
  // voicing flag; the name stays.
  Track& operator=(const Track& other);

  // No frames, no channels, frame shift 0; the voicing flag and the name
  // stay.
  void Clear();
  // Keeps the times and values of the frames and channels both sizes share
  // and zeroes the rest; new frames are voiced. A changed frame count
  // resizes the voicing bits, an unchanged one leaves them alone. Negative
  // or unallocatable sizes are refused (false, track unchanged).
  bool Resize(int num_frames, int num_channels);

  int num_frames() const { return num_frames_; }
  int num_channels() const { return num_channels_; }
  float frame_shift() const { return frame_shift_; }
  void set_frame_shift(float frame_shift) { frame_shift_ = frame_shift; }
  std::string name() const { return name_; }
  void set_name(const std::string& name) { name_ = name; }
  bool voicing_enabled() const { return voicing_enabled_; }
  void set_voicing_enabled(bool enabled) { voicing_enabled_ = enabled; }
  const BitVector& voicing() const { return voicing_; }
  bool voiced(int frame) const { return voicing_.Get(frame); }
  void set_voiced(int frame, bool voiced);
  const Matrix& values() const { return values_; }

  // --- Times.

  float time(int frame) const { return values_(frame, 0); }
  // Stores one frame's time. A frame after the first needs a positive time
  // (a zero time means the source had none); refused with an error and
  // false, as is a frame outside the track.
  bool SetTime(int frame, float seconds);
  // Stores the frame shift and gives frame i the time (first + i) x shift.
  // False for a shift that is not positive or a track without frames.
  bool FillTimes(float frame_shift, int first);
  // Takes the other track's frame shift and times; false when the frame
  // counts differ or a time is refused.
  bool CopyTimes(const Track& other_track);
  // Stores count times; false when count is not the frame count.
  bool SetTimes(const float* times, int count);
  std::vector<float> GetTimes() const;

  // --- Voicing and values.

  float value(int frame, int channel) const {
    return values_(frame, channel + 1);
  }
  void set_value(int frame, int channel, float value) {
    values_(frame, channel + 1) = value;
  }
  // Copies the bits when there is one per frame; the voicing flag stays.
  bool SetVoicing(const BitVector& voicing);
  // The frame's channel values (not its time).
  void GetFrame(std::vector<float>* frame_values, int frame) const;
  void GetFrame(std::vector<double>* frame_values, int frame) const;
  // Writes channel 0 of the frame.
  void SetValue(const float& value, int frame);
  // Resizes, then copies frame-major channel values (no times).
  bool SetData(const float* data, int frames, int channels);
  // Resizes, then copies the whole matrix (times included); it must hold
  // frames rows of channels + 1 values.
  bool SetMatrix(const Matrix& matrix, int frames, int channels);
  // Every frame's channel values, frame after frame; *count receives their
  // number.
  std::unique_ptr<float[]> ChannelArray(int* count) const;
  // Resizes the destination to this track's counts and copies every row;
  // its frame shift, voicing flag, kept voicing bits and name stay.
  bool CopyTo(Track* destination) const;
  // Natural logarithm of every positive channel value; -1e10 for the rest.
  void LogChannels();

  // --- Searches by time (times ascending).

  // The frame whose time is nearest to t (a tie goes to the earlier frame);
  // -1 without frames.
  int NearestFrame(float t) const;
  int FrameBefore(float t) const;
  int FrameAtOrAfter(float t) const;

  // --- External forms.

  bool SaveBinary(tts::FileResource* file) const;
  // Reads a binary2 track at the file's position. Every count is checked
  // against the bytes left before anything is sized. The name becomes the
  // file's path in any case.
  bool Load(tts::FileResource* file);
  std::string AsciiHeader() const;
  std::string ToAsciiString(int decimals = 6) const;
  // Appends the in-memory binary2 form.
  void SerializeToString(std::string* output) const;
  bool ParseFromString(const std::string& data);

  // --- Editing and comparison.

  // Frames f0..f1 and channels c0..c1 (inclusive) as a new track with
  // voicing enabled and this frame shift; null for bad bounds.
  std::unique_ptr<Track> SubTrack(int first_frame, int last_frame,
                                  int first_channel, int last_channel) const;
  // The frames from the last one at or before `start` to the first one
  // after `end` as a new track of `end_channel` channels whose channels
  // first_channel .. end_channel - 1 are copied; (-1, -1) copies all
  // channels. Null for bad channel bounds or a track without frames.
  std::unique_ptr<Track> SubTrackByTime(float start, float end,
                                        int first_channel,
                                        int end_channel) const;
  // This track becomes a's channels followed by b's, with a's times and
  // frame shift; a frame is voiced when it is voiced in both. False when the
  // frame counts differ (this track unchanged).
  bool Combine(const Track& a, const Track& b);
  bool Combine(const Track& a, const Track& b, const Track& c);
  // Appends num_pads copies of the last frame (values and voicing), timed
  // on after it by the frame shift; existing times and the frame shift stay.
  bool Pad(int num_pads);
  bool PadToCommonLength(Track* track);
  bool PadToCommonLength(Track* track_a, Track* track_b);
  // Same counts, and times, voicing bits and values within the tolerance.
  bool Equals(const Track& other, float tolerance) const;

 private:
  int num_frames_ = 0;
  int num_channels_ = 0;
  Matrix values_;
  BitVector voicing_;
  bool voicing_enabled_ = false;
  float frame_shift_ = 0.0f;
  std::string name_;
};

}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_ENGINE_LING_ARCH_TRACK_H_
