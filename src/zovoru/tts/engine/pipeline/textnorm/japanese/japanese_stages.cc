/*
 * Connects the Japanese text normalization algorithms to the pipeline. Heavy data, namely the
 * tokenizer's dictionary, the counter rules and the accent model, is loaded once by a resource
 * builder and then shared by the stages that refer to it. The classifier and the transliterator
 * are instead set up inside their own stage from looked-up resources. In every stage defined here
 * Init must succeed before UpdateUtterance runs, and UpdateUtterance passes the algorithm's own
 * result on as the stage's result.
 */
#include "zovoru/tts/engine/pipeline/textnorm/japanese/japanese_stages.h"

#include <memory>

#include "zovoru/tts/engine/phonology/base/phonology.h"
#include "zovoru/tts/engine/pipeline/core/data_source.h"
#include "zovoru/tts/engine/pipeline/core/tts_error_codes.h"
#include "zovoru/tts/engine/pipeline/resources/lexicon_resource.h"
#include "zovoru/vrella3/core/registry.h"

namespace zovoru {
namespace tts {

Res JapaneseTokenizerYarloResourceBuilder::Build(
    const vrella::Params& /*params*/,
    const JapaneseTokenizerYarloResourceParams& extension,
    vrella::ResourceManager* mgr, const std::string& prefix,
    JapaneseTokenizerYarlo** out) {
  // The grammar is looked up before the dictionary is opened, so a bad grammar reference is
  // reported even when the dictionary is missing too.
  const GrmManager* grammar = nullptr;
  Res res = mgr->GetResource(extension.ref().grm_far_ref(), &grammar);
  if (res.code() != 0) return res;
  std::unique_ptr<FileResource> file(OpenDataSource(prefix, extension.dict()));
  if (file == nullptr) {
    return Res(TTS_INITIALIZATION_ERROR, "Failed to open Yarlo data source!");
  }
  const int64 size = file->Size();
  // A negative size would turn into a huge value in the cast to size_t below, and the upper limit
  // is the largest signed 32-bit number, 2147483647.
  if (size < 0 || size > 0x7FFFFFFF) {
    return Res(TTS_INITIALIZATION_ERROR, "Failed to read Yarlo dictionary!");
  }
  std::vector<char> bytes(static_cast<size_t>(size));
  // A short read counts as a failure. An empty file skips the read and goes on to Init with an
  // empty vector, so it is Init that judges it.
  if (size > 0 && file->read(bytes.data(), 1, size) != size) {
    return Res(TTS_INITIALIZATION_ERROR, "Failed to read Yarlo dictionary!");
  }
  std::unique_ptr<JapaneseTokenizerYarlo> tokenizer(new JapaneseTokenizerYarlo);
  const bool initialized = tokenizer->Init(grammar, bytes);
  return FinishAlgorithm<JapaneseTokenizerYarlo>(
      std::move(tokenizer), initialized, "Failed to initialize algorithm!",
      out);
}

Res ClassifyGrmStream::Init(const ResourceReferenceParams& refs) {
  const GrmManager* grammar = nullptr;
  Res res = resource_manager()->GetResource(refs.grm_far_ref(), &grammar);
  if (res.code() != 0) return res;
  const Phonology* phonology = nullptr;
  res = resource_manager()->GetResource(refs.phonology_ref(), &phonology);
  if (res.code() != 0) return res;
  const LexiconResource* lexicon = nullptr;
  res = resource_manager()->GetResource(refs.lexicon_ref(), &lexicon);
  if (res.code() != 0) return res;
  // The algorithm gets the lexicon held inside the LexiconResource, not the resource itself.
  if (!algorithm_.Setup(grammar, phonology, lexicon->lexicon())) {
    return Res(TTS_RUNTIME_ERROR, "Failed to initialize algorithm!");
  }
  return Res();
}

bool ClassifyGrmStream::UpdateUtterance(Utterance* utterance) {
  // The diagnostics flag is read on each call, so it follows the session parameters in force for
  // the utterance at hand.
  return algorithm_.Apply(utterance, session_params_.generate_diagnostics());
}

Res JapaneseTransliteratorStream::Init(const ResourceReferenceParams& refs) {
  const GrmManager* grammar = nullptr;
  Res res = resource_manager()->GetResource(refs.grm_far_ref(), &grammar);
  if (res.code() != 0) return res;
  if (!algorithm_.Init(grammar)) {
    return Res(TTS_RUNTIME_ERROR, "Failed to initialize algorithm!");
  }
  return Res();
}

bool JapaneseTransliteratorStream::UpdateUtterance(Utterance* utterance) {
  return algorithm_.Apply(utterance, session_params_.generate_diagnostics());
}

// Turns the parsed rules message into a modifier. built_modifier_ is set only after the verbalizer
// has accepted the rules, so after a failed first call Release() gives back null.
Res JapaneseNumberSuffixWordModifierResource::Initialize() {
  std::unique_ptr<japanese::SuffixWordVerbalizer> verbalizer(
      new japanese::SuffixWordVerbalizer);
  // The null test has to stay in front, because the second operand dereferences the message.
  if (message() == nullptr || !verbalizer->Init(*message())) {
    return Res(TTS_INITIALIZATION_ERROR, "Failed to initialize verbalizer!");
  }
  built_modifier_.reset(new NumberSuffixWordModifier);
  // release() lets go of the verbalizer so that it is not destroyed when this function returns
  // while the modifier still uses it.
  built_modifier_->Init(verbalizer.release());
  return Res();
}

// Static, so that its address can be given to the builder below as the loading function.
Res JapaneseNumberSuffixWordModifierResource::LoadFromParams(
    const vrella::Params& params, const std::vector<std::string>& prefixes,
    NumberSuffixWordModifier** out) {
  return LoadMessageFileResource<JapaneseNumberSuffixWordModifierResource>(
      params, prefixes, out);
}

NumberSuffixWordModifierResourceBuilder::
    NumberSuffixWordModifierResourceBuilder()
    : ResourceBuilderBase(
          "NumberSuffixWordModifier",
          &JapaneseNumberSuffixWordModifierResource::LoadFromParams) {}

Res JapaneseNumberSuffixWordModifierStream::Init(
    const ResourceReferenceParams& refs) {
  return resource_manager()->GetResource(
      refs.japanese_number_suffix_word_modifier_ref(), &modifier_);
}

// modifier_ is null until Init has found the resource, and it is used here without a test, so a
// stage whose Init failed must not be run.
bool JapaneseNumberSuffixWordModifierStream::UpdateUtterance(
    Utterance* utterance) {
  return modifier_->Modify(utterance);
}

Res CRFAccentLabelerResourceBuilder::Build(const vrella::Params& /*params*/,
                                           const DataSourceParams& extension,
                                           vrella::ResourceManager* /*mgr*/,
                                           const std::string& prefix,
                                           japanese::CRFAccentLabeler** out) {
  std::unique_ptr<FileResource> file(OpenDataSource(prefix, extension));
  if (file == nullptr) {
    return Res(TTS_INITIALIZATION_ERROR,
               "Cannot open \"" + extension.path() + "\" for reading");
  }
  std::unique_ptr<japanese::CRFAccentLabeler> labeler(
      new japanese::CRFAccentLabeler);
  // The file remains owned by this function and is released when Build returns, on success as well
  // as on failure.
  if (!labeler->Init(/*use_yarlo_features=*/true, file.get())) {
    return Res(TTS_INITIALIZATION_ERROR,
               "Failed to setup Japanese accent modifier!");
  }
  // The old object is deleted only once the new labeler is ready, so a failed build leaves *out as
  // it was. The caller must therefore pass a pointer that is either null or owned.
  delete *out;
  *out = labeler.release();
  return Res();
}

Res JapaneseAccentModifierStream::Init(const ResourceReferenceParams& refs) {
  // The lookup goes through a local pointer, so modifier_ receives a labeler only when the lookup
  // has succeeded.
  const japanese::CRFAccentLabeler* labeler = nullptr;
  Res res = resource_manager()->GetResource(refs.japanese_accent_modifier_ref(),
                                            &labeler);
  if (res.code() != 0) return res;
  modifier_.set_labeler(labeler);
  return Res();
}

bool JapaneseAccentModifierStream::UpdateUtterance(Utterance* utterance) {
  return modifier_.Modify(utterance);
}

REGISTER_CLASS(JapaneseTokenizerYarloResourceBuilder);
REGISTER_CLASS(JapaneseTokenizerYarloStream);
REGISTER_CLASS(ClassifyGrmStream);
REGISTER_CLASS(JapaneseTransliteratorStream);
REGISTER_CLASS(NumberSuffixWordModifierResourceBuilder);
REGISTER_CLASS(JapaneseNumberSuffixWordModifierStream);
REGISTER_CLASS(CRFAccentLabelerResourceBuilder);
REGISTER_CLASS(JapaneseAccentModifierStream);

}  // namespace tts
}  // namespace zovoru
