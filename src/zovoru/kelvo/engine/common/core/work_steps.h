// A count of the elementary steps that the engine's linguistic structures
// take on the calling thread: each probe of a tree map (a lookup, a store or
// an erase of one name) and each step along the links of linguistic items.
// Tests read the count before and after a synthesis to assert that the work
// grows in proportion to what is synthesized; nothing else reads it.
#ifndef ZOVORU_KELVO_ENGINE_COMMON_CORE_WORK_STEPS_H_
#define ZOVORU_KELVO_ENGINE_COMMON_CORE_WORK_STEPS_H_

#include <cstdint>

namespace zovoru {
namespace kelvo {

namespace work_steps_internal {
inline thread_local uint64_t steps = 0;
}  // namespace work_steps_internal

// Adds `n` steps to the count of this thread.
inline void CountWorkSteps(uint64_t n = 1) { work_steps_internal::steps += n; }

// The steps counted on this thread so far.
inline uint64_t WorkStepsOnThisThread() { return work_steps_internal::steps; }

}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_ENGINE_COMMON_CORE_WORK_STEPS_H_
