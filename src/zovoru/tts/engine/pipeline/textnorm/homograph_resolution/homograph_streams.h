// The homograph resolution stages and the builders of their shared
// algorithms:
//   the simple resolver (word ids of HOMOGRAPH words, after
//   verbalization), built from every definition of the homograph
//   definitions resource, the UTF-8 utilities and the engine configuration;
//   the token resolver (homograph tokens, before verbalization), built from
//   the grammar archive and the definitions of the spellings without
//   morphosyntactic features.
#ifndef ZOVORU_TTS_ENGINE_PIPELINE_TEXTNORM_HOMOGRAPH_RESOLUTION_HOMOGRAPH_STREAMS_H_
#define ZOVORU_TTS_ENGINE_PIPELINE_TEXTNORM_HOMOGRAPH_RESOLUTION_HOMOGRAPH_STREAMS_H_

#include <string>

#include "zovoru/tts/engine/pipeline/resources/compound_resource.h"
#include "zovoru/tts/engine/pipeline/textnorm/textnorm_stage.h"
#include "zovoru/tts/engine/textnorm/base/resolve_homographs_simple.h"
#include "zovoru/tts/engine/textnorm/homograph_resolution/resolve_token_homographs.h"

namespace zovoru {
namespace tts {

class ResolveHomographsSimpleResourceBuilder
    : public CompoundResource<ResolveHomographsSimpleResourceBuilder,
                              ResourceReferenceParams,
                              ResolveHomographsSimple> {
 public:
  // Resolves basic_homographs_ref, utf8_utils_ref and engine_config_ref (the
  // first failure unchanged); the set-up cannot fail.
  Res Build(const vrella::Params& params, const ResourceReferenceParams& refs,
            vrella::ResourceManager* mgr, const std::string& prefix,
            ResolveHomographsSimple** out) override;
};

class ResolveTokenHomographsResourceBuilder
    : public CompoundResource<ResolveTokenHomographsResourceBuilder,
                              ResourceReferenceParams, ResolveTokenHomographs> {
 public:
  // Resolves grm_far_ref and basic_homographs_ref (the first failure
  // unchanged); TTS_RUNTIME_ERROR "Failed to initialize algorithm!" when the
  // set-up fails.
  Res Build(const vrella::Params& params, const ResourceReferenceParams& refs,
            vrella::ResourceManager* mgr, const std::string& prefix,
            ResolveTokenHomographs** out) override;
};

class ResolveHomographsSimpleStream
    : public AlgorithmStream<ResolveHomographsSimple> {
 public:
  ResolveHomographsSimpleStream()
      : AlgorithmStream(
            &ResourceReferenceParams::resolve_homographs_simple_algo_ref) {}
};

class ResolveTokenHomographsStream
    : public AlgorithmStream<ResolveTokenHomographs> {
 public:
  ResolveTokenHomographsStream()
      : AlgorithmStream(
            &ResourceReferenceParams::resolve_token_homographs_algo_ref) {}
};

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_PIPELINE_TEXTNORM_HOMOGRAPH_RESOLUTION_HOMOGRAPH_STREAMS_H_
