/*
 * Turns the text form of a window set into centred coefficient arrays, and writes and compares
 * such sets. ParseDynamicWindow fills the storage of a window, points its centre pointer into that
 * storage, and at the end works out the extents over the whole set. NewDynamicWindow wraps it for
 * a heap object, and WriteDynamicWindow emits the same line layout.
 */
#include "zovoru/kelvo/engine/hmm/core/dynamic_window.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "zovoru/kelvo/engine/common/core/string_utils.h"

namespace zovoru {
namespace kelvo {
namespace hmm {

bool ParseDynamicWindow(DynamicWindow* window, const std::string& text,
                        std::string* error, bool* past_bounds) {
  // Local fallbacks let the code below write through both pointers without null checks.
  std::string ignored;
  if (error == nullptr) error = &ignored;
  error->clear();
  bool ignored_bounds = false;
  if (past_bounds == nullptr) past_bounds = &ignored_bounds;
  *past_bounds = false;
  std::vector<std::string> lines;
  for (const std::string& line : Split(text, '\n')) {
    if (!line.empty()) lines.push_back(line);
  }
  if (lines.size() > static_cast<size_t>(kMaxDynamicWindows)) {
    *error = std::to_string(lines.size()) + " windows, more than " +
             std::to_string(kMaxDynamicWindows);
    *past_bounds = true;
    return false;
  }
  // The window is changed from here on, so a failure further down leaves it partly filled. The
  // first bad line decides the error and past_bounds.
  const int32 count = static_cast<int32>(lines.size());
  window->count = count;
  window->widths.assign(2 * static_cast<size_t>(count), 0);
  window->coefficients.assign(count, nullptr);
  window->storage.assign(count, std::vector<float>());
  for (int32 i = 0; i < count; ++i) {
    const double leading = StringToDouble(lines[i]);
    // A count that is not a positive number of coefficients (or that cannot
    // be a size at all) makes the text invalid.
    if (!(leading >= 1.0) || leading > 2147483647.0) {
      // A line of only tabs or carriage returns has no first character to find. The clamp to its
      // size keeps substr in range and gives an empty word.
      const size_t from =
          std::min(lines[i].find_first_not_of(" \t\r"), lines[i].size());
      const std::string first =
          lines[i].substr(from, lines[i].find_first_of(" \t\r", from) - from);
      *error = "window " + std::to_string(i + 1) + " starts with \"" +
               first.substr(0, 20) +
               "\", not its number of coefficients (1 or more)";
      return false;
    }
    // A count of 60001 ends here as a size bound, while 1e30 was already refused above as bad
    // form.
    if (leading > kMaxDynamicWindowWidth) {
      *error = "window " + std::to_string(i + 1) + " is " +
               std::to_string(static_cast<int64>(leading)) +
               " coefficients wide, more than " +
               std::to_string(kMaxDynamicWindowWidth);
      *past_bounds = true;
      return false;
    }
    // Truncates, so a count of 3.9 is read as 3.
    const int32 n = static_cast<int32>(leading);
    std::vector<std::string> pieces;
    // Only spaces separate pieces. Repeated spaces leave empty pieces, which are dropped, but a
    // tab does not split: a 1, a tab and 1.0 make one piece instead of two, and the line is
    // refused.
    for (const std::string& piece : Split(lines[i], ' ')) {
      if (!piece.empty()) pieces.push_back(piece);
    }
    if (static_cast<int64>(pieces.size()) != static_cast<int64>(n) + 1) {
      *error = "window " + std::to_string(i + 1) + " has " +
               std::to_string(pieces.size() - 1) + " coefficients, not " +
               std::to_string(n);
      return false;
    }
    std::vector<float>& storage = window->storage[i];
    storage.assign(n, 0.0f);
    for (int32 j = 1; j <= n; ++j) {
      const float c = StringToFloat(pieces[j]);
      // Every frame's precisions are the squares of the coefficients times
      // the PDFs' precisions: a coefficient that is no number, or one that
      // makes them pass the range of a float, makes every frame's values no
      // number.
      if (!(std::fabs(c) <= kMaxDynamicWindowCoefficient)) {
        *error =
            "window " + std::to_string(i + 1) + " has the coefficient " +
            pieces[j].substr(0, 20) + ", and its coefficients may be from " +
            std::to_string(-static_cast<int>(kMaxDynamicWindowCoefficient)) +
            " to " +
            std::to_string(static_cast<int>(kMaxDynamicWindowCoefficient));
        // An oversized coefficient counts as bad form, so past_bounds stays false.
        return false;
      }
      storage[j - 1] = c;
    }
    const int32 h = n / 2;
    // The pointer stays valid because neither the outer vector nor this row is resized afterwards.
    // For n = 3, h is 1 and k runs from -1 to 1; for n = 2, h is also 1 and k runs from -1 to 0.
    window->coefficients[i] = storage.data() + h;
    window->widths[i] = -h;
    window->widths[count + i] = n % 2 == 1 ? h : h - 1;
  }
  // Starting from 0 gives an empty set zero extents.
  int32 smallest = 0;
  int32 largest = 0;
  for (int32 i = 0; i < count; ++i) {
    smallest = std::min(smallest, window->widths[i]);
    largest = std::max(largest, window->widths[count + i]);
  }
  window->smallest_left_width = smallest;
  window->largest_right_width = largest;
  window->maximum_width = std::max(smallest, largest);
  return true;
}

DynamicWindow* NewDynamicWindow(const std::string& text, std::string* error,
                                bool* past_bounds) {
  std::unique_ptr<DynamicWindow> window(new DynamicWindow);
  if (!ParseDynamicWindow(window.get(), text, error, past_bounds)) {
    return nullptr;
  }
  return window.release();
}

bool WriteDynamicWindow(const DynamicWindow& window, tts::FileResource* file) {
  for (int32 i = 0; i < window.count; ++i) {
    const int32 left = window.left_width(i);
    const int32 right = window.right_width(i);
    // The count is rebuilt from the extents: -1 to 1 gives 3.
    std::string line = std::to_string(right - left + 1) + " ";
    for (int32 k = left; k <= right; ++k) {
      line += ToString(window.coefficient(i, k)) + " ";
    }
    line += "\n";
    file->Printf("%s", line.c_str());
  }
  return true;
}

bool DynamicWindowsEqual(const DynamicWindow& a, const DynamicWindow& b,
                         float tolerance) {
  if (a.count != b.count) return false;
  for (int32 i = 0; i < a.count; ++i) {
    // The widths must match before the loop below, which indexes both sets with the extents of a.
    if (a.left_width(i) != b.left_width(i) ||
        a.right_width(i) != b.right_width(i)) {
      return false;
    }
    for (int32 k = a.left_width(i); k <= a.right_width(i); ++k) {
      // A difference equal to the tolerance still counts as equal.
      if (std::fabs(a.coefficient(i, k) - b.coefficient(i, k)) > tolerance) {
        return false;
      }
    }
  }
  return a.maximum_width == b.maximum_width &&
         a.largest_right_width == b.largest_right_width &&
         a.smallest_left_width == b.smallest_left_width;
}

}  // namespace hmm
}  // namespace kelvo
}  // namespace zovoru
