// The rewrite stage: rewrites the text of the markup's say elements with the
// voice's "REWRITE" rule before tokenization. It sets up an algorithm of its
// own from the grammar archive (`grm_far_ref`) and the engine configuration
// (`engine_config_ref`, default "engine_config").
#ifndef ZOVORU_TTS_ENGINE_PIPELINE_TEXTNORM_REWRITE_GRM_STREAM_H_
#define ZOVORU_TTS_ENGINE_PIPELINE_TEXTNORM_REWRITE_GRM_STREAM_H_

#include "zovoru/tts/engine/pipeline/core/utterance_updating_stream.h"
#include "zovoru/tts/engine/textnorm/base/rewrite_grm.h"

namespace zovoru {
namespace tts {

class RewriteGrmStream : public UtteranceUpdatingStream {
 public:
  RewriteGrmStream() = default;
  ~RewriteGrmStream() override = default;

  using UtteranceUpdatingStream::Init;
  // The lookups' failures unchanged; TTS_INITIALIZATION_ERROR "Failed to
  // initialize rewrite!" when the algorithm's set-up fails.
  Res Init(const ResourceReferenceParams& refs) override;
  bool UpdateUtterance(Utterance* utterance) override;

 private:
  RewriteGrm rewrite_;
};

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_PIPELINE_TEXTNORM_REWRITE_GRM_STREAM_H_
