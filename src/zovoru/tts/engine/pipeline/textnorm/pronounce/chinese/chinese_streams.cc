/*
 * Connects the Chinese pronunciation and tone-sandhi algorithms to the pipeline. The pronunciation
 * stage resolves its resources in Init and must succeed there before UpdateUtterance can use
 * algorithm_; the sandhi stage needs no such preparation. Both pass the session's diagnostics flag
 * along and return the algorithm's own result.
 */
#include "zovoru/tts/engine/pipeline/textnorm/pronounce/chinese/chinese_streams.h"

#include "zovoru/tts/engine/pipeline/core/tts_error_codes.h"
#include "zovoru/tts/engine/pipeline/resources/homograph_definitions_resource.h"
#include "zovoru/tts/engine/pipeline/resources/lexicon_resource.h"
#include "zovoru/vrella3/core/registry.h"

namespace zovoru {
namespace tts {

Res ChinesePronounceStream::Init(const ResourceReferenceParams& refs) {
  vrella::ResourceManager* mgr = resource_manager();
  const Phonology* phonology = nullptr;
  Res res = mgr->GetResource(refs.phonology_ref(), &phonology);
  if (res.code() != 0) return res;
  const LexiconResource* lexicon = nullptr;
  res = mgr->GetResource(refs.lexicon_ref(), &lexicon);
  if (res.code() != 0) return res;
  const PronunciationGenerator* generator = nullptr;
  // An empty reference means no generator, and the algorithm receives null. A reference that is
  // set but does not resolve still fails Init.
  if (!refs.pronunciation_generator_ref().empty()) {
    res = mgr->GetResource(refs.pronunciation_generator_ref(), &generator);
    if (res.code() != 0) return res;
  }
  const HomographDefinitionsResource* homographs = nullptr;
  // Looked up unconditionally, unlike the generator, because default_wordids() is called on the
  // result below.
  res = mgr->GetResource(refs.basic_homographs_ref(), &homographs);
  if (res.code() != 0) return res;
  if (!algorithm_.Init(phonology, lexicon->lexicon(), generator,
                       homographs->default_wordids())) {
    return Res(TTS_RUNTIME_ERROR, "Failed to initialize algorithm!");
  }
  return Res();
}

bool ChinesePronounceStream::UpdateUtterance(Utterance* utterance) {
  return algorithm_.Apply(utterance, session_params_.generate_diagnostics());
}

bool ChineseSandhiStream::UpdateUtterance(Utterance* utterance) {
  return algorithm_.Apply(utterance, session_params_.generate_diagnostics());
}

REGISTER_CLASS(ChinesePronounceStream);
REGISTER_CLASS(ChineseSandhiStream);

}  // namespace tts
}  // namespace zovoru
