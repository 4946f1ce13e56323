// The Japanese front end in a pipeline.
//
// Resources (builders registered as "<class>ResourceBuilder"):
//   "JapaneseTokenizerYarlo"     the tokenizer: grammar archive (`ref`'s
//                                grm_far_ref) and the analyzer's data set
//                                (`dict`), JapaneseTokenizerYarloResourceParams
//   "NumberSuffixWordModifier"   the number-suffix word modifier over the
//                                counter-suffix rules file (DataSourceParams)
//   "CRFAccentLabeler"           the CRF accent labeler over a model file
//                                (DataSourceParams)
// Stages:
//   "JapaneseTokenizerYarloStream"            japanese_tokenizer_yarlo_ref
//   "ClassifyGrmStream"                       grm_far_ref, phonology_ref,
//                                             lexicon_ref (its own algorithm)
//   "JapaneseTransliteratorStream"            grm_far_ref (its own algorithm)
//   "JapaneseNumberSuffixWordModifierStream"  japanese_number_suffix_word_
//                                             modifier_ref
//   "JapaneseAccentModifierStream"            japanese_accent_modifier_ref
#ifndef ZOVORU_TTS_ENGINE_PIPELINE_TEXTNORM_JAPANESE_JAPANESE_STAGES_H_
#define ZOVORU_TTS_ENGINE_PIPELINE_TEXTNORM_JAPANESE_JAPANESE_STAGES_H_

#include <string>
#include <vector>

#include "zovoru/tts/engine/pipeline/core/data_source_params.pb.h"
#include "zovoru/tts/engine/pipeline/resources/compound_resource.h"
#include "zovoru/tts/engine/pipeline/resources/proto_resource.h"
#include "zovoru/tts/engine/pipeline/resources/resource_builder_base.h"
#include "zovoru/tts/engine/pipeline/textnorm/japanese/japanese_tokenizer_yarlo_resource_params.pb.h"
#include "zovoru/tts/engine/pipeline/textnorm/textnorm_stage.h"
#include "zovoru/tts/engine/textnorm/japanese/accent/accent_modifier.h"
#include "zovoru/tts/engine/textnorm/japanese/accent/crf_accent_labeler.h"
#include "zovoru/tts/engine/textnorm/japanese/classify/classify_grm.h"
#include "zovoru/tts/engine/textnorm/japanese/japanese_transliterator.h"
#include "zovoru/tts/engine/textnorm/japanese/number_suffix/number_suffix_word_modifier.h"
#include "zovoru/tts/engine/textnorm/japanese/tokenizer/japanese_tokenizer_yarlo.h"

namespace zovoru {
namespace tts {

class JapaneseTokenizerYarloResourceBuilder
    : public CompoundResource<JapaneseTokenizerYarloResourceBuilder,
                              JapaneseTokenizerYarloResourceParams,
                              JapaneseTokenizerYarlo> {
 public:
  // The grammar lookup's failure unchanged; TTS_INITIALIZATION_ERROR "Failed
  // to open Yarlo data source!" or "Failed to read Yarlo dictionary!";
  // TTS_RUNTIME_ERROR "Failed to initialize algorithm!".
  Res Build(const vrella::Params& params,
            const JapaneseTokenizerYarloResourceParams& extension,
            vrella::ResourceManager* mgr, const std::string& prefix,
            JapaneseTokenizerYarlo** out) override;
};

class JapaneseTokenizerYarloStream
    : public AlgorithmStream<JapaneseTokenizerYarlo> {
 public:
  JapaneseTokenizerYarloStream()
      : AlgorithmStream(
            &ResourceReferenceParams::japanese_tokenizer_yarlo_ref) {}
};

class ClassifyGrmStream : public UtteranceUpdatingStream {
 public:
  using UtteranceUpdatingStream::Init;
  // The three lookups in order (the first failure unchanged), then
  // TTS_RUNTIME_ERROR "Failed to initialize algorithm!" without "CLASSIFY".
  Res Init(const ResourceReferenceParams& refs) override;
  bool UpdateUtterance(Utterance* utterance) override;

 private:
  ClassifyGrm algorithm_;
};

class JapaneseTransliteratorStream : public UtteranceUpdatingStream {
 public:
  using UtteranceUpdatingStream::Init;
  Res Init(const ResourceReferenceParams& refs) override;
  bool UpdateUtterance(Utterance* utterance) override;

 private:
  JapaneseTransliterator algorithm_;
};

// The temporary resource through which the rules file becomes a modifier.
class JapaneseNumberSuffixWordModifierResource
    : public ProtoResource<japanese::SuffixWordVerbalizerRules> {
 public:
  // TTS_INITIALIZATION_ERROR "Failed to initialize verbalizer!" when the
  // verbalizer refuses the rules.
  Res Initialize() override;
  std::unique_ptr<NumberSuffixWordModifier> Release() {
    return std::move(built_modifier_);
  }

  static Res LoadFromParams(const vrella::Params& params,
                            const std::vector<std::string>& prefixes,
                            NumberSuffixWordModifier** out);

 private:
  std::unique_ptr<NumberSuffixWordModifier> built_modifier_;
};

class NumberSuffixWordModifierResourceBuilder
    : public vrella::ResourceBuilderBase<NumberSuffixWordModifier> {
 public:
  NumberSuffixWordModifierResourceBuilder();
};

class JapaneseNumberSuffixWordModifierStream : public UtteranceUpdatingStream {
 public:
  using UtteranceUpdatingStream::Init;
  Res Init(const ResourceReferenceParams& refs) override;
  bool UpdateUtterance(Utterance* utterance) override;

 private:
  const NumberSuffixWordModifier* modifier_ = nullptr;  // not owned
};

class CRFAccentLabelerResourceBuilder
    : public CompoundResource<CRFAccentLabelerResourceBuilder, DataSourceParams,
                              japanese::CRFAccentLabeler> {
 public:
  // TTS_INITIALIZATION_ERROR "Cannot open "<path>" for reading" or "Failed
  // to setup Japanese accent modifier!".
  Res Build(const vrella::Params& params, const DataSourceParams& extension,
            vrella::ResourceManager* mgr, const std::string& prefix,
            japanese::CRFAccentLabeler** out) override;
};

class JapaneseAccentModifierStream : public UtteranceUpdatingStream {
 public:
  using UtteranceUpdatingStream::Init;
  Res Init(const ResourceReferenceParams& refs) override;
  bool UpdateUtterance(Utterance* utterance) override;

 private:
  japanese::AccentModifier modifier_;
};

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_PIPELINE_TEXTNORM_JAPANESE_JAPANESE_STAGES_H_
