// The values of a file that no bytes back. A bit-packed region whose values
// are all alike takes no bits (see shrunk_array_fst_data.h), so the count
// that the file gives it costs the file nothing, while the reader pays for
// it in every pass over the states or arcs it counts (property checks,
// searches, copies). One budget bounds all such values of one file,
// however many FSTs the file holds:
//
//   nlp_fst::UnbackedValueBudget budget;        // one per archive
//   for (each entry) {
//     nlp_fst::UnbackedValueBudget::Scope scope(&budget);
//     ... read the entry's FST ...              // its store takes from it
//   }
//
// A reader that finds no budget open on its thread takes one of its own for
// the FST it reads, which is then a file of its own; an archive reader opens
// one for all its entries unless one is open already. So a caller may open a
// budget of its own to bound everything it reads together (the fuzz targets
// bound each input so). Budgets are not shared between threads: each scope
// names the budget of its own thread only.
#ifndef ZOVORU_PORTABLE_FST_UNBACKED_VALUE_BUDGET_H_
#define ZOVORU_PORTABLE_FST_UNBACKED_VALUE_BUDGET_H_

#include "base/integral_types.h"

namespace nlp_fst {

class UnbackedValueBudget {
 public:
  // What one file may hold: room for the FSTs of a few million states or
  // arcs that accept nothing and are stored in no bits, while the passes
  // over every state that loading them makes stay within some tens of MB.
  static constexpr uint64 kPerFile = uint64{1} << 22;

  explicit UnbackedValueBudget(uint64 limit = kPerFile) : limit_(limit) {}
  UnbackedValueBudget(const UnbackedValueBudget&) = delete;
  UnbackedValueBudget& operator=(const UnbackedValueBudget&) = delete;

  // Takes `count` values. When they do not fit what is left, takes nothing,
  // remembers the count as refused and returns false.
  bool Take(uint64 count);
  // Gives back `count` values taken before (for an FST read again), at most
  // what was taken.
  void GiveBack(uint64 count);

  uint64 limit() const { return limit_; }
  uint64 taken() const { return taken_; }
  uint64 left() const { return limit_ - taken_; }
  // The count of the last Take that did not fit, or 0.
  uint64 refused() const { return refused_; }

  // Makes `budget` the one that readers on this thread take from until the
  // scope ends; the budget open before comes back then.
  class Scope {
   public:
    explicit Scope(UnbackedValueBudget* budget);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    UnbackedValueBudget* const previous_;
  };

  // The budget of the innermost scope open on this thread, or null.
  static UnbackedValueBudget* Current();

 private:
  const uint64 limit_;
  uint64 taken_ = 0;
  uint64 refused_ = 0;
};

}  // namespace nlp_fst

#endif  // ZOVORU_PORTABLE_FST_UNBACKED_VALUE_BUDGET_H_
