#include "strings/double_range.h"

#include <cassert>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>

namespace {

// A read position in a text that is NUL-terminated (remaining -1) or of
// known length (remaining counts the bytes left).
class Cursor {
 public:
  Cursor(const char* text, ptrdiff_t len) : p_(text), remaining_(len) {}

  bool Exhausted() const { return remaining_ == 0 || *p_ == '\0'; }
  // The next byte; only when not exhausted.
  char Peek() const { return *p_; }
  bool At(char c) const { return !Exhausted() && *p_ == c; }
  const char* position() const { return p_; }

  void Consume() {
    ++p_;
    if (remaining_ != -1) --remaining_;
  }
  void GiveBack() {
    --p_;
    if (remaining_ != -1) ++remaining_;
  }

  // Reads the longest number strtod accepts, when one starts here with '+',
  // '-', '.' or a digit. On success stores it, moves past it and tells
  // whether its text ended in '.'.
  bool ReadNumber(double* value, bool* ends_in_dot) {
    if (Exhausted()) return false;
    const char c = *p_;
    if (c != '+' && c != '-' && c != '.' && !(c >= '0' && c <= '9')) {
      return false;
    }
    double v;
    ptrdiff_t used;
    if (remaining_ == -1) {
      char* end;
      v = strtod(p_, &end);
      used = end - p_;
    } else {
      // The text need not be terminated: convert a terminated copy.
      std::unique_ptr<char[]> copy(new char[remaining_ + 1]);
      memcpy(copy.get(), p_, remaining_);
      copy[remaining_] = '\0';
      char* end;
      v = strtod(copy.get(), &end);
      used = end - copy.get();
    }
    if (used == 0) return false;
    *value = v;
    *ends_in_dot = p_[used - 1] == '.';
    p_ += used;
    if (remaining_ != -1) remaining_ -= used;
    return true;
  }

 private:
  const char* p_;
  ptrdiff_t remaining_;
};

inline bool InSet(const char* set, char c) {
  return set != nullptr && c != '\0' && strchr(set, c) != nullptr;
}

// Whether the range may end at the cursor; sets *end.
bool EndTest(const Cursor& cursor, bool currency, bool two_bounds,
             const DoubleRangeOptions& opts, const char** end,
             bool* has_currency) {
  if (currency && has_currency != nullptr) *has_currency = true;
  *end = cursor.position();
  if (cursor.Exhausted()) return opts.end_of_text_ok;
  if (!InSet(opts.terminators, cursor.Peek())) return false;
  if (two_bounds && cursor.Peek() == '.') --*end;
  return true;
}

}  // namespace

bool ParseDoubleRange(const char* text, ptrdiff_t len, const char** end,
                      double* from, double* to, bool* has_currency,
                      const DoubleRangeOptions& opts) {
  if (!opts.keep_unbounded_values) {
    *from = -std::numeric_limits<double>::infinity();
    *to = std::numeric_limits<double>::infinity();
  }
  const double initial_from = *from;
  if (has_currency != nullptr && opts.currency_allowed) *has_currency = false;

  assert(len >= -1);
  assert(opts.separators && (*opts.separators != '\0'));
  assert(strpbrk(opts.separators, "+0123456789eE$") == nullptr);
  assert(opts.num_required_bounds <= 2);

  // A missing text reads as an empty one.
  Cursor cursor(text == nullptr ? "" : text, text == nullptr ? 0 : len);
  bool ends_in_dot = false;

  // One-sided form: "<3", "<=3", ">3", ">=3".
  if (opts.comparators_allowed && (cursor.At('<') || cursor.At('>'))) {
    double* target = cursor.Peek() == '<' ? to : from;
    cursor.Consume();
    if (cursor.At('=')) cursor.Consume();
    if (opts.currency_allowed && cursor.At('$')) {
      cursor.Consume();
      if (has_currency != nullptr) *has_currency = true;
    }
    if (cursor.Exhausted()) return false;
    if (opts.question_mark_unbounded && cursor.At('?')) {
      cursor.Consume();
    } else if (!cursor.ReadNumber(target, &ends_in_dot)) {
      return false;
    }
    return EndTest(cursor, false, false, opts, end, has_currency);
  }

  // Two-bound form.
  bool currency = false;
  if (opts.currency_allowed && cursor.At('$')) {
    cursor.Consume();
    currency = true;
  }

  bool first_present = false;
  bool leading_dash = false;
  bool trailing_dot = false;
  if (cursor.Exhausted()) {
    // absent
  } else if (opts.question_mark_unbounded && cursor.At('?')) {
    cursor.Consume();
    first_present = true;
  } else {
    const Cursor before_dash = cursor;
    if (InSet(opts.separators, '-') && !currency &&
        opts.num_required_bounds < 2 && cursor.At('-')) {
      leading_dash = true;
      cursor.Consume();
    }
    if (cursor.ReadNumber(from, &ends_in_dot)) {
      first_present = true;
      if (ends_in_dot && InSet(opts.separators, '.')) {
        cursor.GiveBack();
        trailing_dot = true;
      }
    } else {
      // A lone '-' is then read as the separator.
      cursor = before_dash;
    }
  }
  if (!first_present) {
    if (opts.num_required_bounds == 2) return false;
    if (currency) {
      cursor.GiveBack();
      currency = false;
    }
  }

  bool separator = false;
  if (!cursor.Exhausted() && InSet(opts.separators, cursor.Peek())) {
    const char c = cursor.Peek();
    cursor.Consume();
    separator = true;
    if (c == '.') {
      if (cursor.At('.')) {
        // ".." and, after a number that ended in '.', "..." separate too.
        cursor.Consume();
        if (trailing_dot && cursor.At('.')) cursor.Consume();
      } else if (!cursor.Exhausted() && InSet(opts.separators, cursor.Peek())) {
        cursor.Consume();
      } else {
        cursor.GiveBack();
        separator = false;
      }
    }
  }

  if (!separator) {
    if (trailing_dot) cursor.Consume();
    if (leading_dash && first_present) {
      // "-5": a range with only an upper bound.
      *to = *from;
      *from = initial_from;
    } else if (opts.separator_required || opts.num_required_bounds == 2 ||
               (opts.num_required_bounds == 1 && !first_present)) {
      return false;
    }
    return EndTest(cursor, currency, true, opts, end, has_currency);
  }

  if (leading_dash && first_present) *from = -*from;
  bool second_currency = false;
  if ((currency || (opts.currency_allowed && !first_present)) &&
      cursor.At('$')) {
    cursor.Consume();
    second_currency = true;
  }
  bool second_present = false;
  if (opts.question_mark_unbounded && cursor.At('?')) {
    cursor.Consume();
    second_present = true;
  } else {
    second_present = cursor.ReadNumber(to, &ends_in_dot);
  }
  const uint32 present = (first_present ? 1 : 0) + (second_present ? 1 : 0);
  if (present < opts.num_required_bounds) return false;
  if (second_currency && !second_present) {
    cursor.GiveBack();
    second_currency = false;
  }
  return EndTest(cursor, currency || second_currency, true, opts, end,
                 has_currency);
}
