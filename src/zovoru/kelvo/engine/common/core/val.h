// The one value type of the Kelvo engine's configuration trees.
//
// Every leaf of a `TreeMap` is a `Val`; a nested feature set is a `Val` of
// type FEATS that holds another tree map. A value reads itself from the text
// of one value in the tree-map text format (`Parse`) and writes itself back
// (`ToString`):
//
//   42  -1.5  true  "text"  { 1 2 }  { 1.5 2 }  { "a" "b" }  ()
//
// The fields are public: engine components test `type` and take the matching
// member of `payload` (or use the As* accessors, which assert the type).
// Texts, lists and feature sets live on the heap and are released by an
// owning value; a VOID value points at an object owned elsewhere and never
// releases it.
#ifndef ZOVORU_KELVO_ENGINE_COMMON_CORE_VAL_H_
#define ZOVORU_KELVO_ENGINE_COMMON_CORE_VAL_H_

#include <cassert>
#include <string>
#include <vector>

#include "base/integral_types.h"

namespace zovoru {
namespace kelvo {

class TreeMap;

class Val {
 public:
  // Type numbers are fixed: engine components compare `type` with them.
  enum Type {
    UNSET = 0,
    INT = 1,          // payload.int_value; Parse keeps it in 32-bit range
    FLOAT = 2,        // payload.float_value
    STRING = 3,       // payload.pointer: std::string*
    VAL_LIST = 4,     // payload.pointer: std::vector<Val>*
    STRING_LIST = 5,  // payload.pointer: std::vector<std::string>*
    FLOAT_LIST = 6,   // payload.pointer: std::vector<float>*
    INT_LIST = 7,     // payload.pointer: std::vector<int32>*
    VOID = 8,         // payload.pointer: an object owned elsewhere
    FEATS = 9,        // payload.pointer: TreeMap*
    BOOL = 10,        // payload.bool_value, 0 or 1
    PARSE_ERROR = 12,
  };

  union Payload {
    int64 int_value;
    float float_value;
    char bool_value;
    void* pointer;
  };

  // An UNSET value.
  Val() { payload.int_value = 0; }
  // A value of `type` holding `pointer`, owned. Used for VOID values (never
  // released, whatever the flag says) and for FEATS values holding a fresh
  // tree map that the value takes over; other pointer types take over the
  // heap object of the type listed above.
  Val(int type, void* pointer);
  // Deep copy: texts, lists and feature sets are copied and the copy owns
  // them; a VOID copy points at the same object and owns nothing.
  Val(const Val& other);
  // Takes the payload and ownership over; `other` is left UNSET.
  Val(Val&& other) noexcept;
  // Clears this value, then copies as the copy constructor does.
  Val& operator=(const Val& other);
  Val& operator=(Val&& other) noexcept;
  ~Val() { Clear(); }

  // Values built directly by engine code; heap payloads are owned.
  static Val MakeInt(int64 value);
  static Val MakeFloat(float value);
  static Val MakeBool(bool value);
  static Val MakeString(const std::string& value);
  static Val MakeValList(const std::vector<Val>& values);
  static Val MakeStringList(const std::vector<std::string>& values);
  static Val MakeFloatList(const std::vector<float>& values);
  static Val MakeIntList(const std::vector<int32>& values);
  // A FEATS value holding a new, empty, owned tree map.
  static Val MakeFeats();

  // Releases an owned heap payload, then makes the value UNSET and unowned.
  void Clear();

  // The value stored under the dot-free `name` in this FEATS value's tree map
  // (TreeMap::Get: a missing name ends the process).
  Val* GetFeature(const std::string& name);
  const Val* GetFeature(const std::string& name) const;

  // Reads the text of one value (surrounding white space already removed).
  // The result, owned by the caller, has type PARSE_ERROR when the text is
  // not a value; only malformed lists are reported.
  static Val* Parse(const std::string& text);

  // The value in the text format. UNSET, VOID and FEATS values are written
  // as markers ("[UNSET] ", "[VOID] ", "[FEATS] ") with a warning: the
  // reader does not accept them back.
  static std::string ToString(const Val& value);

  // Typed access; the type must match.
  int64 AsInt() const {
    assert(type == INT);
    return payload.int_value;
  }
  float AsFloat() const {
    assert(type == FLOAT);
    return payload.float_value;
  }
  bool AsBool() const {
    assert(type == BOOL);
    return payload.bool_value != 0;
  }
  const std::string& AsString() const {
    assert(type == STRING && payload.pointer != nullptr);
    return *static_cast<const std::string*>(payload.pointer);
  }
  const std::vector<Val>& AsValList() const {
    assert(type == VAL_LIST && payload.pointer != nullptr);
    return *static_cast<const std::vector<Val>*>(payload.pointer);
  }
  const std::vector<std::string>& AsStringList() const {
    assert(type == STRING_LIST && payload.pointer != nullptr);
    return *static_cast<const std::vector<std::string>*>(payload.pointer);
  }
  const std::vector<float>& AsFloatList() const {
    assert(type == FLOAT_LIST && payload.pointer != nullptr);
    return *static_cast<const std::vector<float>*>(payload.pointer);
  }
  const std::vector<int32>& AsIntList() const {
    assert(type == INT_LIST && payload.pointer != nullptr);
    return *static_cast<const std::vector<int32>*>(payload.pointer);
  }
  // The nested tree map of a FEATS value (null only for a FEATS value built
  // from a null pointer).
  TreeMap* AsFeats() const {
    assert(type == FEATS);
    return static_cast<TreeMap*>(payload.pointer);
  }

  Payload payload;
  int32 type = UNSET;
  bool owned = false;

 private:
  void CopyFrom(const Val& other);
};

}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_ENGINE_COMMON_CORE_VAL_H_
