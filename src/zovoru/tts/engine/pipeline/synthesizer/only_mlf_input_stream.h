// The entry stage of pipelines that synthesize a given sequence of model
// labels: every say element's text names the model of one synthesis unit.
// Each sentence becomes a Kelvo2 utterance with one token, word, syllable,
// phoneme and synthesis target per say element (the target's `model_name`
// is the text), and the session's id. No text analysis is done.
//
// Registered as "OnlyMlfInputStream".
#ifndef ZOVORU_TTS_ENGINE_PIPELINE_SYNTHESIZER_ONLY_MLF_INPUT_STREAM_H_
#define ZOVORU_TTS_ENGINE_PIPELINE_SYNTHESIZER_ONLY_MLF_INPUT_STREAM_H_

#include <memory>

#include "zovoru/kelvo2/arch/item.pb.h"
#include "zovoru/tts/engine/pipeline/core/proto_input_stream.h"
#include "zovoru/tts/public/tts_markup.pb.h"

namespace zovoru {
namespace tts {

class OnlyMlfInputStream
    : public ProtoInputStream<Sentence, kelvo::UtteranceP> {
 public:
  // Takes the session's id (0 without session parameters).
  Res Init(const vrella::Params& params) override;
  std::unique_ptr<kelvo::UtteranceP> ProcessProto(const Sentence& in) override;

 private:
  int64_t session_id_ = 0;
};

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_PIPELINE_SYNTHESIZER_ONLY_MLF_INPUT_STREAM_H_
