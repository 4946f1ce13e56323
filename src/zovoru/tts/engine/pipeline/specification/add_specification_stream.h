// The stage that adds the synthesis targets of the add-specification
// resource's kind to every utterance, with their feature values (and, for
// HMM feature sets, their full-context model names).
//
// Utterances known to be in domain get no parametric targets, and those
// known to be out of domain no unit-selection targets; they pass unchanged.
// Registered as "AddSpecificationStream"; its resource references name the
// resource (`add_specification_ref`).
#ifndef ZOVORU_TTS_ENGINE_PIPELINE_SPECIFICATION_ADD_SPECIFICATION_STREAM_H_
#define ZOVORU_TTS_ENGINE_PIPELINE_SPECIFICATION_ADD_SPECIFICATION_STREAM_H_

#include "zovoru/tts/engine/pipeline/core/utterance_updating_stream.h"
#include "zovoru/tts/engine/pipeline/specification/add_specification_resource.h"

namespace zovoru {
namespace tts {

class AddSpecificationStream : public UtteranceUpdatingStream {
 public:
  using UtteranceUpdatingStream::Init;
  Res Init(const ResourceReferenceParams& refs) override;
  bool UpdateUtterance(Utterance* utterance) override;

 private:
  const AddSpecificationResource* resource_ = nullptr;
};

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_PIPELINE_SPECIFICATION_ADD_SPECIFICATION_STREAM_H_
