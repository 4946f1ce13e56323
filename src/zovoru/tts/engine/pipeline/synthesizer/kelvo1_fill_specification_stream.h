// The bridge into the first-generation (Kelvo) synthesizers for pipelines
// whose front end ends in controller events: each pronunciations-ready
// event's utterance is converted into a linguistic utterance (diphone units
// when the voice configuration's "unit_type" is "diphone"), its target
// stream is built by the Kelvo linguistic builder, the words' exclusion and
// inclusion features are copied to their phonemes, and the result travels
// on as a bridge event with a copy of the controller event. Other events
// fail the read: the stage must sit where only those events arrive.
//
// Registered as "Kelvo1FillSpecificationStream"; `Init` needs the voice
// configuration named by `treemap_config_ref` with a text "unit_type".
#ifndef ZOVORU_TTS_ENGINE_PIPELINE_SYNTHESIZER_KELVO1_FILL_SPECIFICATION_STREAM_H_
#define ZOVORU_TTS_ENGINE_PIPELINE_SYNTHESIZER_KELVO1_FILL_SPECIFICATION_STREAM_H_

#include <memory>

#include "zovoru/kelvo/engine/ling_arch/linguistic_builder.h"
#include "zovoru/tts/engine/controller/api/tts_controller_event.pb.h"
#include "zovoru/tts/engine/pipeline/core/proto_input_stream.h"
#include "zovoru/tts/engine/pipeline/resources/treemap_config_resource.h"
#include "zovoru/tts/engine/pipeline/synthesizer/kelvo1_controller_event.h"

namespace zovoru {
namespace tts {

class Kelvo1FillSpecificationStream
    : public ProtoInputStream<TtsControllerEvent, Kelvo1ControllerEvent> {
 public:
  Kelvo1FillSpecificationStream();
  ~Kelvo1FillSpecificationStream() override;

  Res Init(const vrella::Params& params) override;
  std::unique_ptr<Kelvo1ControllerEvent> ProcessProto(
      const TtsControllerEvent& in) override;

 private:
  const TreeMapConfigResource* treemap_config_ = nullptr;
  std::unique_ptr<kelvo::LinguisticBuilder> builder_;
  bool diphone_units_ = false;
};

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_PIPELINE_SYNTHESIZER_KELVO1_FILL_SPECIFICATION_STREAM_H_
