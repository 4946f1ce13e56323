// The dynamic windows of one model stream: short coefficient vectors centred
// on the current frame, with their text form in the voice file.
#ifndef ZOVORU_KELVO_ENGINE_HMM_CORE_DYNAMIC_WINDOW_H_
#define ZOVORU_KELVO_ENGINE_HMM_CORE_DYNAMIC_WINDOW_H_

#include <string>
#include <vector>

#include "base/integral_types.h"
#include "zovoru/tts/engine/file/file_resource.h"

namespace zovoru {
namespace kelvo {
namespace hmm {

struct DynamicWindow {
  DynamicWindow() = default;
  // The centre pointers point into `storage`: no copies.
  DynamicWindow(const DynamicWindow&) = delete;
  DynamicWindow& operator=(const DynamicWindow&) = delete;

  // Number of windows in the set.
  int32 count = 0;
  // count rows by 2 columns, column by column: widths[i] is the left width
  // (never positive) of window i, widths[count + i] its right width.
  std::vector<int32> widths;
  // coefficients[i] points at the centre coefficient of window i:
  // coefficients[i][k] for k from the left to the right width.
  std::vector<float*> coefficients;
  int32 smallest_left_width = 0;
  int32 largest_right_width = 0;
  int32 maximum_width = 0;

  int32 left_width(int32 i) const { return widths[i]; }
  int32 right_width(int32 i) const { return widths[count + i]; }
  float coefficient(int32 i, int32 k) const { return coefficients[i][k]; }

  // The coefficient storage of each window, first coefficient first.
  std::vector<std::vector<float>> storage;
};

// The widest window and the most windows of one stream that a voice may
// have. The parameter generation solves a band system per stream whose
// cost grows with the number of windows and the square of the widest
// one's width, for every frame of every sentence: what a voice file admits
// here it costs on every later sentence. Voices use 3 windows (static,
// delta, acceleration) of 3 coefficients, some regression windows of 5 or
// 7; 15 coefficients (7 frames either side) and 8 windows leave room for
// those while keeping a sentence's generation within 25 and 3 times that
// of such a voice.
constexpr int32 kMaxDynamicWindowWidth = 15;
constexpr int32 kMaxDynamicWindows = 8;
// The largest coefficient (in size) of a window: voices' windows hold
// coefficients of at most 2; the generation squares them into each frame's
// precisions.
constexpr float kMaxDynamicWindowCoefficient = 100.0f;

// Parses the text form (one line per window: the count, then the
// coefficients) into `window`; false on a line whose count is not positive
// or whose number of coefficients differs from its count, on a
// coefficient that is not a number or is larger in size than
// kMaxDynamicWindowCoefficient, and on a set of
// more than kMaxDynamicWindows windows or a window wider than
// kMaxDynamicWindowWidth. On failure *error (when not null) says why, in a
// few words ("window 2 is 60001 coefficients wide, more than 15"), and
// *past_bounds (when not null) whether it failed only on those two bounds
// (a text of the form that is too large for this engine) rather than on
// its form.
bool ParseDynamicWindow(DynamicWindow* window, const std::string& text,
                        std::string* error = nullptr,
                        bool* past_bounds = nullptr);

// A new window owned by the caller, or null when the text is invalid (the
// reason in *error and whether it is one of the bounds in *past_bounds,
// when they are not null).
DynamicWindow* NewDynamicWindow(const std::string& text,
                                std::string* error = nullptr,
                                bool* past_bounds = nullptr);

// Writes the text form ("%d " count, "%f " per coefficient, line feed);
// always true.
bool WriteDynamicWindow(const DynamicWindow& window, tts::FileResource* file);

// True when both sets have the same shape and their coefficients differ by
// no more than `tolerance`.
bool DynamicWindowsEqual(const DynamicWindow& a, const DynamicWindow& b,
                         float tolerance);

}  // namespace hmm
}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_ENGINE_HMM_CORE_DYNAMIC_WINDOW_H_
