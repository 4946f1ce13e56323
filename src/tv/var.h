// A value passed between the page and the plug-in: undefined, null, a bool,
// a 32-bit integer, a double or a string. Copies are independent.
#ifndef TV_VAR_H_
#define TV_VAR_H_

#include <cstdint>
#include <string>
#include <utility>

namespace tv {

class Var {
 public:
  enum Type { kUndefined, kNull, kBool, kInt, kDouble, kString };

  Var() = default;  // undefined
  explicit Var(bool value) : type_(kBool), bool_(value) {}
  explicit Var(int32_t value) : type_(kInt), int_(value) {}
  explicit Var(double value) : type_(kDouble), double_(value) {}
  // Implicit, so that a string can be posted as it stands.
  Var(const char* value) : type_(kString), string_(value) {}  // NOLINT
  Var(const std::string& value)                               // NOLINT
      : type_(kString), string_(value) {}
  // Takes the string's bytes without copying them.
  Var(std::string&& value)  // NOLINT
      : type_(kString), string_(std::move(value)) {}
  static Var Null() {
    Var v;
    v.type_ = kNull;
    return v;
  }

  Type type() const { return type_; }
  bool is_undefined() const { return type_ == kUndefined; }
  bool is_null() const { return type_ == kNull; }
  bool is_bool() const { return type_ == kBool; }
  bool is_int() const { return type_ == kInt; }
  bool is_double() const { return type_ == kDouble; }
  bool is_number() const { return type_ == kInt || type_ == kDouble; }
  bool is_string() const { return type_ == kString; }

  // Each accessor answers the zero value of its type for a var of another
  // type (AsDouble also converts an integer, AsInt a double).
  bool AsBool() const { return type_ == kBool && bool_; }
  int32_t AsInt() const;
  double AsDouble() const;
  // The string's bytes; empty for a var of another type.
  const std::string& AsString() const { return string_; }

  // A short text for test failures and logs ("undefined", "42", "'abc'").
  std::string DebugString() const;

  bool operator==(const Var& other) const;
  bool operator!=(const Var& other) const { return !(*this == other); }

 private:
  Type type_ = kUndefined;
  bool bool_ = false;
  int32_t int_ = 0;
  double double_ = 0;
  std::string string_;
};

}  // namespace tv

#endif  // TV_VAR_H_
