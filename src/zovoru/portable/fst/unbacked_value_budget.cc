/*
 * Counts values against a fixed limit and tracks, per thread, which budget is in force. Each scope
 * saves the pointer it replaces, so nested scopes must end in reverse order of opening.
 */
#include "zovoru/portable/fst/unbacked_value_budget.h"

#include <algorithm>

namespace nlp_fst {
namespace {

thread_local UnbackedValueBudget* current_budget = nullptr;

}  // namespace

bool UnbackedValueBudget::Take(uint64 count) {
  // Comparing with left() avoids the overflow that taken_ + count could have.
  if (count > left()) {
    refused_ = count;
    return false;
  }
  taken_ += count;
  return true;
}

void UnbackedValueBudget::GiveBack(uint64 count) {
  taken_ -= std::min(count, taken_);
}

UnbackedValueBudget::Scope::Scope(UnbackedValueBudget* budget)
    : previous_(current_budget) {
  current_budget = budget;
}

UnbackedValueBudget::Scope::~Scope() { current_budget = previous_; }

UnbackedValueBudget* UnbackedValueBudget::Current() { return current_budget; }

}  // namespace nlp_fst
