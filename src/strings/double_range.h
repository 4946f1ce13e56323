// Reading a number or a range of two numbers from text: "5-10", "-5" (up to
// 5), "5-" (from 5), "<=3", "$5-$10", "1..5", "?-5" and the like.
#ifndef STRINGS_DOUBLE_RANGE_H_
#define STRINGS_DOUBLE_RANGE_H_

#include <cstddef>

#include "base/integral_types.h"

struct DoubleRangeOptions {
  // The characters that may stand between two bounds. Must not be empty and
  // must not hold any of "+0123456789eE$".
  const char* separators = nullptr;
  // A single value without a separator fails.
  bool separator_required = false;
  // The characters that may follow the range (null: none).
  const char* terminators = nullptr;
  // The range may end at the end of the text.
  bool end_of_text_ok = false;
  // '?' stands for a bound that counts as present but leaves its output
  // unchanged.
  bool question_mark_unbounded = false;
  // How many bounds must be present: 0, 1 or 2.
  uint32 num_required_bounds = 0;
  // When false, *from and *to are first set to -infinity and +infinity.
  bool keep_unbounded_values = false;
  // A '$' may stand before a bound.
  bool currency_allowed = false;
  // A leading '<' or '>' (optionally followed by '=') makes a one-sided
  // range: "<3" sets only *to, ">3" only *from.
  bool comparators_allowed = false;
};

// Parses a range from text (len bytes, or up to its NUL when len is -1).
// A leading '-' is a minus sign when a second bound follows a separator, and
// otherwise (when '-' is a separator and fewer than two bounds are required)
// an open lower end: "-5" gives (-inf, 5]. With '.' among the separators,
// ".." and "..." separate too. On success *end points past the range and
// *has_currency (when not null and currency is allowed) tells whether a '$'
// was read. On failure *from and *to may hold the bounds read so far; *end
// is written only once the range itself parsed. Broken options and a len
// below -1 are fatal assertions.
bool ParseDoubleRange(const char* text, ptrdiff_t len, const char** end,
                      double* from, double* to, bool* has_currency,
                      const DoubleRangeOptions& opts);

#endif  // STRINGS_DOUBLE_RANGE_H_
