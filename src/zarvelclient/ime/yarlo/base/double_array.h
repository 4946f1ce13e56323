// Longest-match rewrite tables: a double-array trie over the UTF-8 bytes of
// the rule keys and an output table holding, per rule, the replacement text,
// its NUL and a count of key bytes to give back to the next match.
#ifndef ZARVELCLIENT_IME_YARLO_BASE_DOUBLE_ARRAY_H_
#define ZARVELCLIENT_IME_YARLO_BASE_DOUBLE_ARRAY_H_

#include <cstddef>
#include <string>
#include <vector>

#include "base/integral_types.h"

namespace yarlo {

// One unit of a double-array trie. From a node with base b the byte c leads
// to unit b + c + 1 when that unit's check is b; the node ends a key when
// unit b has check b and a negative base, whose value -base - 1 is the byte
// offset of the key's entry in the output table.
struct DoubleArrayUnit {
  int32 base;
  uint32 check;
};

// One rewrite rule: a non-empty key, its output and the number of the key's
// trailing bytes that are read again by the next match (less than the key's
// length).
struct ConversionRule {
  const char* key;
  const char* output;
  int give_back;
};

// A built rewrite table.
class ConversionTable {
 public:
  // Builds the trie and the output table of the rules; a duplicate key, an
  // empty key or a give-back count that is not below the key's length ends
  // the process.
  explicit ConversionTable(const std::vector<ConversionRule>& rules);
  ConversionTable(const ConversionRule* rules, size_t count)
      : ConversionTable(std::vector<ConversionRule>(rules, rules + count)) {}

  const DoubleArrayUnit* units() const { return units_.data(); }
  const char* outputs() const { return outputs_.data(); }

 private:
  std::vector<DoubleArrayUnit> units_;
  std::string outputs_;
};

}  // namespace yarlo

#endif  // ZARVELCLIENT_IME_YARLO_BASE_DOUBLE_ARRAY_H_
