// Whole-track operations: sub-tracks, combination, padding, comparison.
#include <algorithm>
#include <cmath>

#include "base/logging.h"
#include "zovoru/kelvo/engine/common/core/logger.h"
#include "zovoru/kelvo/engine/ling_arch/track.h"

namespace zovoru {
namespace kelvo {

// Bounds are inclusive and checked before anything is allocated, so SubTrack(1, 2, 1, 1) yields
// two frames of one channel. Both indices are rebased: the new track's frame 0 is first_frame and
// its channel 0 is first_channel. Times are copied as they are, not shifted to start at zero.
std::unique_ptr<Track> Track::SubTrack(int first_frame, int last_frame,
                                       int first_channel,
                                       int last_channel) const {
  if (first_frame < 0 || first_frame > last_frame ||
      last_frame >= num_frames_) {
    KELVO_LOG(LogError, "Incorrect frame indices for sub-track 0<%d<=%d<%d\n",
              first_frame, last_frame, num_frames_);
    return nullptr;
  }
  if (first_channel < 0 || first_channel > last_channel ||
      last_channel >= num_channels_) {
    KELVO_LOG(LogError, "Incorrect channel indices for sub-track 0<%d<=%d<%d\n",
              first_channel, last_channel, num_channels_);
    return nullptr;
  }
  std::unique_ptr<Track> sub(new Track);
  const int frames = last_frame - first_frame + 1;
  const int channels = last_channel - first_channel + 1;
  if (!sub->Resize(frames, channels)) return nullptr;
  for (int k = 0; k < frames; ++k) {
    // The time goes straight into column 0, bypassing SetTime, which refuses a zero time after the
    // first frame.
    sub->values_(k, 0) = time(first_frame + k);
    for (int c = 0; c < channels; ++c) {
      sub->set_value(k, c, value(first_frame + k, first_channel + c));
    }
    // Resize marks new frames voiced, so unvoiced frames need their bit copied explicitly.
    sub->set_voiced(k, voiced(first_frame + k));
  }
  sub->voicing_enabled_ = true;
  sub->frame_shift_ = frame_shift_;
  return sub;
}

// Picks the frames with one pass over the times, then copies the rows s .. e - 1. Unlike SubTrack,
// channels keep their numbers: those below first_channel exist in the result but stay at the zero
// Resize gave them.
std::unique_ptr<Track> Track::SubTrackByTime(float start, float end,
                                             int first_channel,
                                             int end_channel) const {
  const int n = num_frames_;
  if (n <= 0) {
    KELVO_LOG(LogError, "Cannot cut a sub track from a track without frames");
    return nullptr;
  }
  if (first_channel == -1 && end_channel == -1) {
    first_channel = 0;
    end_channel = num_channels_;
  } else if (end_channel > num_channels_ || first_channel < 0 ||
             first_channel > end_channel) {
    KELVO_LOG(LogError, "Incorrect number of channels for sub track");
    return nullptr;
  }
  int s = -1;
  int e = -1;
  for (int i = 0; i < n; ++i) {
    // s is the frame before the first later frame whose time exceeds start. The scan for it begins
    // at 1, so a start ahead of every time still gives s = 0, not -1.
    if (s < 0 && i >= 1 && time(i) > start) s = i - 1;
    if (e < 0 && time(i) > end) e = i;
  }
  // No time beyond start or end selects the last frame. With times 0.01 .. 0.04, start 0.02 and
  // end 0.035 give s = 1 and e = 3, hence two frames.
  if (s < 0) s = n - 1;
  if (e < 0) e = n - 1;
  // Never past the last frame, however the times run.
  const int frames = std::min(std::max(1, e - s), n - s);
  std::unique_ptr<Track> sub(new Track);
  if (!sub->Resize(frames, end_channel)) return nullptr;
  for (int k = 0; k < frames; ++k) {
    sub->values_(k, 0) = time(s + k);
    for (int j = first_channel; j < end_channel; ++j) {
      sub->set_value(k, j, value(s + k, j));
    }
  }
  return sub;
}

// Channels of a keep their numbers and those of b follow, so channel c of b becomes
// a.num_channels() + c. The result always has voicing enabled, whatever the flags of a and b, and
// this track's name stays.
bool Track::Combine(const Track& a, const Track& b) {
  if (a.num_frames() != b.num_frames()) {
    KELVO_LOG(LogError, "Mismatching number of frames: %d vs. %d",
              a.num_frames(), b.num_frames());
    return false;
  }
  // Built aside: a or b may be this track.
  Track combined;
  const int n = a.num_frames();
  if (!combined.Resize(n, a.num_channels() + b.num_channels())) return false;
  for (int f = 0; f < n; ++f) {
    combined.values_(f, 0) = a.time(f);
    for (int c = 0; c < a.num_channels(); ++c) {
      combined.set_value(f, c, a.value(f, c));
    }
    for (int c = 0; c < b.num_channels(); ++c) {
      combined.set_value(f, a.num_channels() + c, b.value(f, c));
    }
    combined.set_voiced(f, a.voiced(f) && b.voiced(f));
  }
  // Members are taken over one by one only after the last read of a and b. The frame shift can
  // still be read from a here, because even if a is this track its shift has not been touched.
  num_frames_ = combined.num_frames_;
  num_channels_ = combined.num_channels_;
  values_ = combined.values_;
  voicing_ = combined.voicing_;
  voicing_enabled_ = true;
  frame_shift_ = a.frame_shift();
  return true;
}

bool Track::Combine(const Track& a, const Track& b, const Track& c) {
  // The intermediate lives in a local, so any argument may be this track, and a mismatch between a
  // and b or with c leaves this track as it was.
  Track ab;
  if (!ab.Combine(a, b)) return false;
  return Combine(ab, c);
}

bool Track::Pad(int num_pads) {
  // Padding by nothing succeeds even on an empty track, and leaves the voicing flag alone. Any
  // other count needs a last frame to copy.
  if (num_pads == 0) return true;
  ENSURE_GT(num_pads, 0);
  ENSURE_GT(num_frames_, 0);
  const int n = num_frames_;
  // Compared by subtraction because n + num_pads itself could overflow int.
  if (num_pads > INT32_MAX - n) {
    KELVO_LOG(LogError, "Cannot pad %d frames by %d", n, num_pads);
    return false;
  }
  if (!Resize(n + num_pads, num_channels_)) return false;
  // Read after Resize, which keeps the existing frames; n - 1 is still the old last frame.
  const float last_time = time(n - 1);
  const bool last_voiced = voiced(n - 1);
  for (int k = 0; k < num_pads; ++k) {
    const int f = n + k;
    // Each time is computed from last_time, so rounding does not build up from pad to pad. A last
    // time of 0.03 with shift 0.01 gives 0.04 and 0.05; without a positive shift the last time is
    // repeated.
    values_(f, 0) = frame_shift_ > 0.0f
                        ? last_time + static_cast<float>(k + 1) * frame_shift_
                        : last_time;
    for (int c = 0; c < num_channels_; ++c) set_value(f, c, value(n - 1, c));
    set_voiced(f, last_voiced);
  }
  voicing_enabled_ = true;
  return true;
}

bool Track::PadToCommonLength(Track* track) {
  // Checked before either track is padded, so an empty partner is refused while both are
  // unchanged.
  ENSURE_GT(track->num_frames(), 0);
  // The target length is fixed up front, since each Pad changes a frame count; the longest track
  // is padded by 0.
  const int max_frames = std::max(num_frames_, track->num_frames());
  ENSURE(Pad(max_frames - num_frames()));
  ENSURE(track->Pad(max_frames - track->num_frames()));
  return true;
}

bool Track::PadToCommonLength(Track* track_a, Track* track_b) {
  ENSURE_GT(track_a->num_frames(), 0);
  ENSURE_GT(track_b->num_frames(), 0);
  const int max_frames =
      std::max({num_frames_, track_a->num_frames(), track_b->num_frames()});
  ENSURE(Pad(max_frames - num_frames()));
  ENSURE(track_a->Pad(max_frames - track_a->num_frames()));
  ENSURE(track_b->Pad(max_frames - track_b->num_frames()));
  return true;
}

// Frames are compared in order, and within a frame the time, then the voicing bit, then the
// channels. The first difference is logged and ends the comparison; differing counts return false
// without a log. Frame shift, voicing flag and name play no part.
bool Track::Equals(const Track& other, float tolerance) const {
  if (num_frames_ != other.num_frames() ||
      num_channels_ != other.num_channels()) {
    return false;
  }
  for (int f = 0; f < num_frames_; ++f) {
    const float dt = std::fabs(other.time(f) - time(f));
    if (dt > tolerance) {
      KELVO_LOG(LogWarn, "time error(%d)=%f", f, static_cast<double>(dt));
      return false;
    }
    if (other.voiced(f) != voiced(f)) {
      KELVO_LOG(LogWarn, "voicing error(frame %d): other=%d, this=%d", f,
                other.voiced(f) ? 1 : 0, voiced(f) ? 1 : 0);
      return false;
    }
    for (int c = 0; c < num_channels_; ++c) {
      const float d = std::fabs(other.value(f, c) - value(f, c));
      if (d > tolerance) {
        KELVO_LOG(LogWarn, "error(%d, %d)=%f, [%f,%f]", f, c,
                  static_cast<double>(d),
                  static_cast<double>(other.value(f, c)),
                  static_cast<double>(value(f, c)));
        return false;
      }
    }
  }
  return true;
}

}  // namespace kelvo
}  // namespace zovoru
