// The word segmenter stages and the builders of their shared segmenters,
// made from the segmenter settings of the engine configuration
// (engine_config_ref; the defaults when it has none) and the lexicon
// (lexicon_ref):
//   MaximumMatchingSegmenterStream (maximum_matching_segmenter_algo_ref),
//   WordUnigramSegmenterStream (word_unigram_segmenter_algo_ref).
#ifndef ZOVORU_TTS_ENGINE_PIPELINE_TEXTNORM_SEGMENTERS_SEGMENTER_STREAMS_H_
#define ZOVORU_TTS_ENGINE_PIPELINE_TEXTNORM_SEGMENTERS_SEGMENTER_STREAMS_H_

#include <memory>
#include <string>

#include "zovoru/tts/engine/config/engine_config.pb.h"
#include "zovoru/tts/engine/nlp/grm/grm_manager.h"
#include "zovoru/tts/engine/pipeline/core/utterance_updating_stream.h"
#include "zovoru/tts/engine/pipeline/resources/compound_resource.h"
#include "zovoru/tts/engine/pipeline/resources/lexicon_resource.h"
#include "zovoru/tts/engine/pipeline/textnorm/textnorm_stage.h"
#include "zovoru/tts/engine/textnorm/segmenters/maximum_matching_segmenter.h"
#include "zovoru/tts/engine/textnorm/segmenters/word_unigram_segmenter.h"

namespace zovoru {
namespace tts {

// The builder of segmenter S: resolves engine_config_ref, then lexicon_ref
// (the first failure unchanged); TTS_RUNTIME_ERROR "Failed to initialize
// algorithm!" when the segmenter's Init fails.
template <typename Builder, typename S>
class SegmenterResourceBuilder
    : public CompoundResource<Builder, ResourceReferenceParams, S> {
 public:
  Res Build(const vrella::Params& /*params*/,
            const ResourceReferenceParams& refs, vrella::ResourceManager* mgr,
            const std::string& /*prefix*/, S** out) override {
    const EngineConfig* config = nullptr;
    Res res = mgr->GetResource(refs.engine_config_ref(), &config);
    if (res.code() != 0) return res;
    const LexiconResource* lexicon = nullptr;
    res = mgr->GetResource(refs.lexicon_ref(), &lexicon);
    if (res.code() != 0) return res;
    auto segmenter = std::make_unique<S>();
    const bool initialized =
        segmenter->Init(config->textnorm().segmenter(), lexicon->lexicon());
    return FinishAlgorithm<S>(std::move(segmenter), initialized,
                              "Failed to initialize algorithm!", out);
  }
};

class MaximumMatchingSegmenterResourceBuilder
    : public SegmenterResourceBuilder<MaximumMatchingSegmenterResourceBuilder,
                                      MaximumMatchingSegmenter> {};
class WordUnigramSegmenterResourceBuilder
    : public SegmenterResourceBuilder<WordUnigramSegmenterResourceBuilder,
                                      WordUnigramSegmenter> {};

// A stage that segments every utterance with the shared segmenter S; the
// segmenter's false fails the utterance.
template <typename S>
class SegmenterStream : public UtteranceUpdatingStream {
 public:
  explicit SegmenterStream(ReferenceField segmenter_ref)
      : segmenter_ref_(segmenter_ref) {}

  using UtteranceUpdatingStream::Init;
  Res Init(const ResourceReferenceParams& refs) override {
    return resource_manager()->GetResource((refs.*segmenter_ref_)(),
                                           &segmenter_);
  }
  bool UpdateUtterance(Utterance* utterance) override {
    return segmenter_->Apply(utterance);
  }

 private:
  const ReferenceField segmenter_ref_;
  const S* segmenter_ = nullptr;  // not owned
};

class MaximumMatchingSegmenterStream
    : public SegmenterStream<MaximumMatchingSegmenter> {
 public:
  MaximumMatchingSegmenterStream()
      : SegmenterStream(
            &ResourceReferenceParams::maximum_matching_segmenter_algo_ref) {}
};

class WordUnigramSegmenterStream
    : public SegmenterStream<WordUnigramSegmenter> {
 public:
  WordUnigramSegmenterStream()
      : SegmenterStream(
            &ResourceReferenceParams::word_unigram_segmenter_algo_ref) {}
};

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_PIPELINE_TEXTNORM_SEGMENTERS_SEGMENTER_STREAMS_H_
