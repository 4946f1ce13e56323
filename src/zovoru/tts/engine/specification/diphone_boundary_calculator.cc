/*
 * Finds the point where a phoneme is cut into two diphone halves. The overloads for vectors and
 * repeated fields hand their data to the pointer form, which first has CheckStateBoundaries
 * confirm that all times rise strictly and only then computes a midpoint. Broken orders are
 * logged, and the caller's output is left untouched.
 */
#include "zovoru/tts/engine/specification/diphone_boundary_calculator.h"

#include <cstdio>
#include <string>

#include "base/logging.h"

namespace zovoru {
namespace tts {
namespace {

// The arguments must match the format's conversions, as they go straight to snprintf. Text beyond
// 255 characters would be cut off.
template <typename... Args>
std::string Format(const char* format, Args... args) {
  char buffer[256];
  std::snprintf(buffer, sizeof(buffer), format, args...);
  return buffer;
}

}  // namespace

bool CheckStateBoundaries(const float* sb, int n, float phoneme_start,
                          float phoneme_end) {
  // Each relation is tested as !(a < b) so that a NaN on either side counts
  // as out of order rather than slipping through.
  bool ok = true;
  // Without boundaries sb is never read, so it may be null here.
  if (n <= 0) {
    if (!(phoneme_start < phoneme_end)) {
      LOG(ERROR) << Format("phoneme_end <= phoneme_start (%f <= %f)",
                           static_cast<double>(phoneme_end),
                           static_cast<double>(phoneme_start));
      ok = false;
    }
    return ok;
  }
  if (!(phoneme_start < sb[0])) {
    LOG(ERROR) << Format("state_boundaries[0] <= phoneme_start (%f <= %f)",
                         static_cast<double>(sb[0]),
                         static_cast<double>(phoneme_start));
    ok = false;
  }
  // The checks go on after a failure, so one call reports all broken relations.
  for (int i = 1; i < n; ++i) {
    if (!(sb[i - 1] < sb[i])) {
      LOG(ERROR) << Format(
          "state_boundaries[%d] <= state_boundaries[%d] (%f <= %f)", i, i - 1,
          static_cast<double>(sb[i]), static_cast<double>(sb[i - 1]));
      ok = false;
    }
  }
  if (!(sb[n - 1] < phoneme_end)) {
    LOG(ERROR) << Format("phoneme_end <= state_boundaries[%d] (%f <= %f)",
                         n - 1, static_cast<double>(phoneme_end),
                         static_cast<double>(sb[n - 1]));
    ok = false;
  }
  return ok;
}

bool DiphoneBoundaryCalculator(bool use_central_state_mid, const float* sb,
                               int n, float phoneme_start, float phoneme_end,
                               float* boundary) {
  // A negative count must become 0 here: with -1 the last branch below would compute k = 0 and
  // read sb[-1].
  if (n < 0) n = 0;
  if (!CheckStateBoundaries(sb, n, phoneme_start, phoneme_end)) return false;
  // n boundaries split the phoneme into n + 1 states. Four boundaries make five states, and k = 2
  // picks the third, between sb[1] and sb[2]. With an even number of states the earlier of the two
  // central ones is used: one boundary gives the state from phoneme_start to sb[0].
  if (n == 0 || !use_central_state_mid) {
    *boundary = (phoneme_start + phoneme_end) * 0.5f;
  } else if (n == 1) {
    *boundary = (phoneme_start + sb[0]) * 0.5f;
  } else {
    const int k = n / 2;
    *boundary = (sb[k - 1] + sb[k]) * 0.5f;
  }
  return true;
}

bool DiphoneBoundaryCalculator(bool use_central_state_mid,
                               const std::vector<float>& state_boundaries,
                               float phoneme_start, float phoneme_end,
                               float* boundary) {
  return DiphoneBoundaryCalculator(use_central_state_mid,
                                   state_boundaries.data(),
                                   static_cast<int>(state_boundaries.size()),
                                   phoneme_start, phoneme_end, boundary);
}

bool DiphoneBoundaryCalculator(
    bool use_central_state_mid,
    const google::protobuf::RepeatedField<float>& state_boundaries,
    float phoneme_start, float phoneme_end, float* boundary) {
  return DiphoneBoundaryCalculator(
      use_central_state_mid, state_boundaries.data(), state_boundaries.size(),
      phoneme_start, phoneme_end, boundary);
}

}  // namespace tts
}  // namespace zovoru
