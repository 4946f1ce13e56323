// A stage with two inputs that holds the first back until the second has
// ended.
//
// The first connection names the stream whose objects are passed on, the
// second the stream that must end first; every object of the second is read
// and dropped. The first Read that finds both connected drains the second
// input completely before it reads the first. Registered as "DelayStream".
#ifndef ZOVORU_VRELLA3_PIPELINE_DELAY_STREAM_H_
#define ZOVORU_VRELLA3_PIPELINE_DELAY_STREAM_H_

#include <memory>

#include "zovoru/vrella3/core/object.h"
#include "zovoru/vrella3/core/res.h"
#include "zovoru/vrella3/pipeline/stream.h"

namespace vrella {

class DelayStream : public InputStream {
 public:
  DelayStream();
  // Releases the inputs without closing or reading them.
  ~DelayStream() override;

  // INITIALIZATION_ERROR until two inputs are connected. An error from the
  // second input is returned as it is, and the next Read goes on draining
  // it; afterwards every Read is a plain read of the first input.
  Res Read(std::shared_ptr<const Object>* out) override;
  // The first call sets the first input, the second the second input; any
  // further call fails with STREAM_NOT_CONNECTABLE.
  Res Connect(const std::shared_ptr<InputStream>& input) override;

 private:
  std::shared_ptr<InputStream> first_;
  std::shared_ptr<InputStream> second_;
  bool second_exhausted_;
};

}  // namespace vrella

#endif  // ZOVORU_VRELLA3_PIPELINE_DELAY_STREAM_H_
