/*
 * Stores a track as a matrix with one row per frame, with the time in column 0 and the channels
 * after it, plus one voicing bit per frame. Resize sets the shape, and the setters then fill
 * times, values or voicing separately, so loading values does not give the frames their times. The
 * frame searches at the end rely on times that do not decrease from frame to frame, which the time
 * setters do not check.
 */
#include "zovoru/kelvo/engine/ling_arch/track.h"

#include <cmath>
#include <cstring>

#include "zovoru/kelvo/engine/common/core/logger.h"

namespace zovoru {
namespace kelvo {

Track& Track::operator=(const Track& other) {
  if (this == &other) return *this;
  num_frames_ = other.num_frames_;
  num_channels_ = other.num_channels_;
  frame_shift_ = other.frame_shift_;
  values_ = other.values_;
  voicing_ = other.voicing_;
  voicing_enabled_ = other.voicing_enabled_;
  return *this;
}

// The `voicing_enabled_` setting survives a clear, whereas assignment copies it.
void Track::Clear() {
  num_frames_ = 0;
  num_channels_ = 0;
  frame_shift_ = 0.0f;
  values_.Clear();
  voicing_.Clear();
}

bool Track::Resize(int num_frames, int num_channels) {
  // INT32_MAX channels are refused because the time column adds one, which would overflow.
  if (num_frames < 0 || num_channels < 0 || num_channels == INT32_MAX) {
    KELVO_LOG(LogError, "Invalid track size: %d frames of %d channels",
              num_frames, num_channels);
    return false;
  }
  // The matrix takes columns before rows. The counts change only after this succeeds, so a failure
  // leaves them as they were.
  if (!values_.Resize(num_channels + 1, num_frames)) return false;
  // A change in the number of channels alone keeps the voicing bits.
  if (num_frames != num_frames_) {
    voicing_.Resize(static_cast<uint32>(num_frames), true);
  }
  num_frames_ = num_frames;
  num_channels_ = num_channels;
  return true;
}

// `frame` must be within the track: unlike SetTime, no range test is made here.
void Track::set_voiced(int frame, bool voiced) {
  if (voiced) {
    voicing_.Set(frame);
  } else {
    voicing_.Reset(frame);
  }
}

bool Track::SetTime(int frame, float seconds) {
  if (frame < 0 || frame >= num_frames_) {
    KELVO_LOG(LogError, "Frame %d is outside the track (%d frames)", frame,
              num_frames_);
    return false;
  }
  // Only frame 0 may have the time 0. The negated comparison also rejects NaN.
  if (frame > 0 && !(seconds > 0.0f)) {
    KELVO_LOG(LogError,
              "Frame %d cannot have the time %f: source lacks timing "
              "information?",
              frame, seconds);
    return false;
  }
  values_(frame, 0) = seconds;
  return true;
}

bool Track::FillTimes(float frame_shift, int first) {
  if (!(frame_shift > 0.0f)) {
    KELVO_LOG(LogError, "Cannot fill times with the frame shift %f",
              frame_shift);
    return false;
  }
  if (num_frames_ <= 0) {
    KELVO_LOG(LogError, "Cannot fill the times of a track without frames");
    return false;
  }
  frame_shift_ = frame_shift;
  for (int i = 0; i < num_frames_; ++i) {
    // Each time is a product, not a running sum, so rounding errors do not build up. With a shift
    // of 0.01 and `first` 0 the times are 0, 0.01, 0.02 and so on.
    if (!SetTime(i, static_cast<float>(first + i) * frame_shift)) return false;
  }
  return true;
}

// Also takes over the frame shift, which SetTimes leaves alone. If a time is refused, the frames
// before it keep their new times.
bool Track::CopyTimes(const Track& other_track) {
  if (num_frames_ != other_track.num_frames()) {
    KELVO_LOG(LogError, "Cannot copy the times of %d frames to %d frames",
              other_track.num_frames(), num_frames_);
    return false;
  }
  frame_shift_ = other_track.frame_shift();
  for (int i = 0; i < num_frames_; ++i) {
    if (!SetTime(i, other_track.time(i))) return false;
  }
  return true;
}

bool Track::SetTimes(const float* times, int count) {
  if (count != num_frames_) {
    KELVO_LOG(LogError,
              "Track::SetTimes: input `times` has different number of frames "
              "(%d != %d)",
              count, num_frames_);
    return false;
  }
  for (int i = 0; i < count; ++i) {
    if (!SetTime(i, times[i])) return false;
  }
  return true;
}

std::vector<float> Track::GetTimes() const {
  std::vector<float> times(num_frames_);
  for (int i = 0; i < num_frames_; ++i) times[i] = time(i);
  return times;
}

bool Track::SetVoicing(const BitVector& voicing) {
  if (voicing.size() != static_cast<uint32>(num_frames_)) {
    KELVO_LOG(LogError,
              "Track::SetVoicing: input has different number of frames "
              "(%d != %d)",
              static_cast<int>(voicing.size()), num_frames_);
    return false;
  }
  voicing_ = voicing;
  return true;
}

// Returns the channels only, so element 0 is channel 0 and not the time.
void Track::GetFrame(std::vector<float>* frame_values, int frame) const {
  frame_values->resize(num_channels_);
  for (int c = 0; c < num_channels_; ++c) (*frame_values)[c] = value(frame, c);
}

void Track::GetFrame(std::vector<double>* frame_values, int frame) const {
  frame_values->resize(num_channels_);
  for (int c = 0; c < num_channels_; ++c) (*frame_values)[c] = value(frame, c);
}

void Track::SetValue(const float& value, int frame) {
  set_value(frame, 0, value);
}

bool Track::SetData(const float* data, int frames, int channels) {
  if (!Resize(frames, channels)) return false;
  for (int f = 0; f < frames; ++f) {
    for (int c = 0; c < channels; ++c) {
      // The input is ordered frame by frame: with 3 channels, channel 1 of frame 2 is element 7.
      // The cast keeps the index from overflowing an int.
      set_value(f, c, data[static_cast<size_t>(f) * channels + c]);
    }
  }
  return true;
}

bool Track::SetMatrix(const Matrix& matrix, int frames, int channels) {
  // The extra column is the time, which the matrix must already contain.
  if (matrix.num_rows() != frames || matrix.num_cols() != channels + 1) {
    KELVO_LOG(LogError,
              "A matrix of %d rows of %d values cannot hold %d frames of %d "
              "channels",
              matrix.num_rows(), matrix.num_cols(), frames, channels);
    return false;
  }
  // Resizing first brings the counts and voicing bits in line with the matrix that is then
  // assigned.
  if (!Resize(frames, channels)) return false;
  values_ = matrix;
  return true;
}

// Uses the same layout as SetData, without the times.
std::unique_ptr<float[]> Track::ChannelArray(int* count) const {
  const size_t n = static_cast<size_t>(num_frames_) * num_channels_;
  std::unique_ptr<float[]> array(new float[n]);
  for (int f = 0; f < num_frames_; ++f) {
    for (int c = 0; c < num_channels_; ++c) {
      array[static_cast<size_t>(f) * num_channels_ + c] = value(f, c);
    }
  }
  *count = static_cast<int>(n);
  return array;
}

bool Track::CopyTo(Track* destination) const {
  if (!destination->Resize(num_frames_, num_channels_)) return false;
  for (int f = 0; f < num_frames_; ++f) {
    // The bound is inclusive because column 0 holds the time. Voicing and frame shift are not
    // copied, unlike with assignment.
    for (int c = 0; c <= num_channels_; ++c) {
      destination->values_(f, c) = values_(f, c);
    }
  }
  return true;
}

void Track::LogChannels() {
  for (int f = 0; f < num_frames_; ++f) {
    for (int c = 0; c < num_channels_; ++c) {
      const float v = value(f, c);
      // The logarithm is undefined for zero and below, so such values become a very low number.
      // Times are not touched.
      set_value(f, c, v > 0.0f ? logf(v) : -1.0e10f);
    }
  }
}

// A binary search finds the frame `i`, at least 1, whose time and predecessor enclose `t`, and the
// closer of the two wins. For 0.167 and frames of 0.01 the candidates are 16 and 17, and 17 is
// closer. A tie goes to the earlier frame, and a time before the track gives 0.
int Track::NearestFrame(float t) const {
  const int n = num_frames_;
  // Gives 0 for a single frame and -1 for an empty track.
  if (n < 2) return n - 1;
  int i;
  if (t >= time(n - 1)) {
    i = n - 1;
  } else {
    int lo = 1;
    int hi = n;
    for (;;) {
      const int mid = lo + (hi - lo) / 2;
      if (hi - lo < 2) {
        i = mid;
        break;
      }
      if (time(mid) <= t) {
        lo = mid;
      } else if (t >= time(mid - 1)) {
        i = mid;
        break;
      } else {
        hi = mid;
      }
    }
  }
  return std::fabs(t - time(i - 1)) > std::fabs(t - time(i)) ? i : i - 1;
}

// The comparison is strict: a time equal to that of frame 2 gives 1. The scan starts at frame 1,
// so a time before the track gives 0, not -1.
int Track::FrameBefore(float t) const {
  const int n = num_frames_;
  if (n < 2) return n - 1;
  for (int i = 1; i < n; ++i) {
    if (time(i) >= t) return i - 1;
  }
  return n - 1;
}

// An exact match gives that frame itself. A time past the end gives the last frame, and an empty
// track gives -1.
int Track::FrameAtOrAfter(float t) const {
  const int n = num_frames_;
  if (n <= 0) return n - 1;
  for (int i = 0; i < n; ++i) {
    if (time(i) >= t) return i;
  }
  return n - 1;
}

}  // namespace kelvo
}  // namespace zovoru
