// Bases of the stages that change Kelvo2 records.
//
// Kelvo2UtteranceUpdatingStream hands each record, inside a temporary Kelvo2
// utterance object built around a copy, to the subclass's UpdateUtterance
// and passes a copy of the changed record on; a waveform or user lexicon
// attached to the temporary object does not travel on.
//
// Kelvo2UtteranceResourceReferenceStream is the base of such stages that
// need resources: its Init demands the ResourceReferenceParams extension,
// keeps the session parameters and hands the references to the subclass.
#ifndef ZOVORU_TTS_ENGINE_PIPELINE_CORE_KELVO2_UTTERANCE_UPDATING_STREAM_H_
#define ZOVORU_TTS_ENGINE_PIPELINE_CORE_KELVO2_UTTERANCE_UPDATING_STREAM_H_

#include <memory>

#include "zovoru/kelvo2/arch/item.pb.h"
#include "zovoru/kelvo2/arch/utterance.h"
#include "zovoru/tts/engine/controller/api/session_params.pb.h"
#include "zovoru/tts/engine/pipeline/core/proto_input_stream.h"
#include "zovoru/tts/engine/pipeline/resources/resource_reference_params.pb.h"
#include "zovoru/vrella3/core/params.pb.h"

namespace zovoru {
namespace tts {

class Kelvo2UtteranceUpdatingStream
    : public ProtoInputStream<kelvo::UtteranceP, kelvo::UtteranceP> {
 public:
  // The changed copy of `in`; null when UpdateUtterance fails.
  std::unique_ptr<kelvo::UtteranceP> ProcessProto(
      const kelvo::UtteranceP& in) override;

  // Changes the utterance in place; false on failure.
  virtual bool UpdateUtterance(kelvo::Utterance* utterance) = 0;
};

class Kelvo2UtteranceResourceReferenceStream
    : public Kelvo2UtteranceUpdatingStream {
 public:
  // TTS_RUNTIME_ERROR without ResourceReferenceParams (nothing changes
  // then); otherwise keeps the SessionParams (defaults when absent) and
  // returns the status of the subclass's Init with the references.
  Res Init(const vrella::Params& params) override;

  // The stage's set-up from its resource references.
  virtual Res Init(const ResourceReferenceParams& refs) = 0;

 protected:
  SessionParams session_params_;
};

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_PIPELINE_CORE_KELVO2_UTTERANCE_UPDATING_STREAM_H_
