// Part-of-speech ids of the data set's rules: one id per rule and, per
// rule, ranges of ids.
#ifndef ZARVELCLIENT_IME_YARLO_TOKENIZER_POS_MATCHER_H_
#define ZARVELCLIENT_IME_YARLO_TOKENIZER_POS_MATCHER_H_

#include <cstdint>

#include "zarvelclient/ime/yarlo/tokenizer/dataset_reader.h"

namespace yarlo {
namespace tokenizer {

class POSMatcher {
 public:
  // Both tables belong to the caller; the rule-id table ends with 0xFFFF,
  // each range list with a lower bound of 0xFFFF.
  POSMatcher(const uint16_t* rule_id_table, const POSRange* const* range_tables)
      : rule_id_table_(rule_id_table), range_tables_(range_tables) {}

  uint16_t GetRuleId(int rule) const { return rule_id_table_[rule]; }
  bool IsInRange(int rule, uint16_t id) const {
    for (const POSRange* r = range_tables_[rule]; r->lower != 0xFFFF; ++r) {
      if (r->upper == 0xFFFF) break;
      if (r->lower <= id && id <= r->upper) return true;
    }
    return false;
  }

 private:
  const uint16_t* rule_id_table_;
  const POSRange* const* range_tables_;
};

}  // namespace tokenizer
}  // namespace yarlo

#endif  // ZARVELCLIENT_IME_YARLO_TOKENIZER_POS_MATCHER_H_
