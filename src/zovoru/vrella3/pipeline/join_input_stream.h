// A stage that reads its inputs in lock-step.
//
// Each Read takes one object from every input, in connection order, and
// delivers them together as one ObjectVector whose element i came from input
// i. A negative status from any input ends that Read with the status (the
// objects already taken in that call are dropped), so the join ends with its
// shortest input. A join without inputs has nothing to deliver and reports
// END_OF_STREAM. Registered as "JoinInputStream".
#ifndef ZOVORU_VRELLA3_PIPELINE_JOIN_INPUT_STREAM_H_
#define ZOVORU_VRELLA3_PIPELINE_JOIN_INPUT_STREAM_H_

#include <memory>
#include <vector>

#include "zovoru/vrella3/core/object.h"
#include "zovoru/vrella3/core/res.h"
#include "zovoru/vrella3/pipeline/stream.h"

namespace vrella {

class JoinInputStream : public InputStream {
 public:
  typedef Vector<std::shared_ptr<const Object>> ObjectVector;

  JoinInputStream();
  // Closes the join; a negative status is only logged ("Close error: ").
  ~JoinInputStream() override;

  Res Read(std::shared_ptr<const Object>* out) override;
  // Closes every input in order. On the first failure the remaining inputs
  // are still closed, that failure is returned and the inputs stay
  // connected; on success the inputs are released.
  Res Close() override;
  // Appends an input; success.
  Res Connect(const std::shared_ptr<InputStream>& input) override;

 private:
  std::vector<std::shared_ptr<InputStream>> inputs_;
};

}  // namespace vrella

#endif  // ZOVORU_VRELLA3_PIPELINE_JOIN_INPUT_STREAM_H_
