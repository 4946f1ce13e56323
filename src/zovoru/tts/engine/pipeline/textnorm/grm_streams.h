// The grammar-driven text-normalization stages and the builders of their
// shared algorithms:
//   tokenize-and-classify (markup to classified tokens,
//   "TOKENIZE_AND_CLASSIFY"), transliterate (out-of-lexicon words, "TRANS"),
//   verbalize (classified tokens to words, "ALL").
// Each builder makes its algorithm once per resource manager from the
// grammar archive, the engine configuration's text-normalization parameters
// and the voice's lexicon (and phonology); the stages borrow it.
#ifndef ZOVORU_TTS_ENGINE_PIPELINE_TEXTNORM_GRM_STREAMS_H_
#define ZOVORU_TTS_ENGINE_PIPELINE_TEXTNORM_GRM_STREAMS_H_

#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "zovoru/tts/engine/config/engine_config.pb.h"
#include "zovoru/tts/engine/nlp/grm/grm_manager.h"
#include "zovoru/tts/engine/phonology/base/phonology.h"
#include "zovoru/tts/engine/phonology/lexicon/lexicon.h"
#include "zovoru/tts/engine/pipeline/core/utterance_marks.pb.h"
#include "zovoru/tts/engine/pipeline/resources/compound_resource.h"
#include "zovoru/tts/engine/pipeline/resources/lexicon_resource.h"
#include "zovoru/tts/engine/pipeline/resources/utf8_utils_resource.h"
#include "zovoru/tts/engine/pipeline/textnorm/textnorm_stage.h"
#include "zovoru/tts/engine/textnorm/base/tokenize_and_classify_grm.h"
#include "zovoru/tts/engine/textnorm/base/transliterate_grm.h"
#include "zovoru/tts/engine/textnorm/base/verbalize_grm.h"
#include "zovoru/tts/engine/textnorm/utils/lexicon_word_lookup.h"

namespace zovoru {
namespace tts {

// An algorithm together with the word-lookup adapter over the voice's
// lexicon that it reads through; the adapter lives as long as the algorithm.
template <typename Algorithm>
class LexiconBackedAlgorithm : public Algorithm {
 public:
  explicit LexiconBackedAlgorithm(const Lexicon* lexicon) : lookup_(lexicon) {}
  const WordLookup* lookup() const { return &lookup_; }

 private:
  LexiconWordLookup lookup_;
};

// The set-up of a tokenizer, TokenizeAndClassifyGrm or one derived from it:
// resolves grm_far_ref, lexicon_ref, engine_config_ref, utf8_utils_ref,
// phonology_ref and, when present, morph_feature_mapping_ref (the first
// failure returned unchanged), then makes *algorithm over them and sets it
// up, *initialized its Setup's result.
template <typename Algorithm>
Res BuildTokenizeAndClassifyGrm(
    const ResourceReferenceParams& refs, vrella::ResourceManager* mgr,
    std::unique_ptr<LexiconBackedAlgorithm<Algorithm>>* algorithm,
    bool* initialized) {
  const GrmManager* grammar = nullptr;
  Res res = mgr->GetResource(refs.grm_far_ref(), &grammar);
  if (res.code() != 0) return res;
  const LexiconResource* lexicon = nullptr;
  res = mgr->GetResource(refs.lexicon_ref(), &lexicon);
  if (res.code() != 0) return res;
  const EngineConfig* config = nullptr;
  res = mgr->GetResource(refs.engine_config_ref(), &config);
  if (res.code() != 0) return res;
  const Utf8UtilsResource* utf8 = nullptr;
  res = mgr->GetResource(refs.utf8_utils_ref(), &utf8);
  if (res.code() != 0) return res;
  const Phonology* phonology = nullptr;
  res = mgr->GetResource(refs.phonology_ref(), &phonology);
  if (res.code() != 0) return res;
  const MorphosyntacticFeatureMap* feature_map = nullptr;
  if (refs.has_morph_feature_mapping_ref()) {
    res = mgr->GetResource(refs.morph_feature_mapping_ref(), &feature_map);
    if (res.code() != 0) return res;
  }
  *algorithm =
      std::make_unique<LexiconBackedAlgorithm<Algorithm>>(lexicon->lexicon());
  *initialized =
      (*algorithm)
          ->Setup(TextnormParamsOf(*config), phonology, utf8->locale(),
                  (*algorithm)->lookup(), feature_map, grammar);
  return Res();
}

class TokenizeAndClassifyGrmResourceBuilder
    : public CompoundResource<TokenizeAndClassifyGrmResourceBuilder,
                              ResourceReferenceParams, TokenizeAndClassifyGrm> {
 public:
  // Resolves grm_far_ref, lexicon_ref, engine_config_ref, utf8_utils_ref,
  // phonology_ref and, when present, morph_feature_mapping_ref (the first
  // failure unchanged); TTS_RUNTIME_ERROR "Failed to initialize data!" when
  // the set-up fails.
  Res Build(const vrella::Params& params, const ResourceReferenceParams& refs,
            vrella::ResourceManager* mgr, const std::string& prefix,
            TokenizeAndClassifyGrm** out) override;
};

class TransliterateGrmResourceBuilder
    : public CompoundResource<TransliterateGrmResourceBuilder,
                              ResourceReferenceParams, TransliterateGrm> {
 public:
  // Resolves grm_far_ref, engine_config_ref and lexicon_ref;
  // TTS_RUNTIME_ERROR "Failed to initialize algorithm!" when the set-up
  // fails.
  Res Build(const vrella::Params& params, const ResourceReferenceParams& refs,
            vrella::ResourceManager* mgr, const std::string& prefix,
            TransliterateGrm** out) override;
};

class VerbalizeGrmResourceBuilder
    : public CompoundResource<VerbalizeGrmResourceBuilder,
                              ResourceReferenceParams, VerbalizeGrm> {
 public:
  // Resolves grm_far_ref, phonology_ref, lexicon_ref and engine_config_ref;
  // the phonology's language and region go to the algorithm.
  // TTS_RUNTIME_ERROR "Failed to initialize algorithm!" when the set-up
  // fails.
  Res Build(const vrella::Params& params, const ResourceReferenceParams& refs,
            vrella::ResourceManager* mgr, const std::string& prefix,
            VerbalizeGrm** out) override;
};

// The tokenize-and-classify stage. An utterance whose markup is one say
// element with a text longer than the algorithm's piece size (a plain text
// of many sentences, or a hostile one) is handed on piece by piece, one
// utterance per read, in the pieces of TokenizeAndClassifyGrm::TextPieces:
// each is a copy of the input utterance whose say text is the piece, with
// the piece's tokens framed by the sentence-start and sentence-end phrase
// breaks, their text positions counted in the whole text, and each but the
// last marked beside it (UtteranceMarks) as one that the text goes on after
// (where a sentence left unfinished by the piece goes on). The stages behind
// it (the sentence split first) start on the first piece while the rest of
// the text waits, so that the first audio does not wait for the whole text.
// A piece that the rewrite stage hands on (marked with its text position)
// is tokenized as the same piece of the whole text would be, its text
// positions moved by the mark's, and loses that mark (keeping whether the
// text goes on after it). Every other utterance is updated whole, one per
// read; one marked for playback passes unchanged, whatever its length.
//
// Each piece is tokenized within its budget of work (text_work_marks.h):
// a piece that the stage cuts off a text has a budget of its own, one that
// the rewrite stage handed on starts with the work spent on it there. A
// piece whose budget is spent is left out: its tokens are nothing but the
// frames, and the text goes on with the next piece.
class TokenizeAndClassifyGrmStream
    : public AlgorithmStream<TokenizeAndClassifyGrm> {
 public:
  TokenizeAndClassifyGrmStream()
      : AlgorithmStream(
            &ResourceReferenceParams::tokenize_and_classify_grm_algo_ref) {}
  using AlgorithmStream::Init;
  // The phonology must exist (its lookup's failure is returned) although
  // the stage makes no other use of it; then the algorithm's lookup.
  Res Init(const ResourceReferenceParams& refs) override;
  Res Read(std::shared_ptr<const vrella::Object>* object) override;
  // The algorithm's result; a piece that spent its budget is left out.
  bool UpdateUtterance(Utterance* utterance) override;
  // A piece refused by its memory bound is left out as one that spent its
  // budget (Frames).
  bool LeaveOutRefused(Utterance* utterance) override;

 private:
  // A piece whose budget is spent left out (Frames); false (nothing
  // changed) when the budget is not spent.
  bool LeaveOut(Utterance* utterance);
  // Makes the utterance's tokens nothing but the frames, so that the
  // sentence split has nothing to hand on for it.
  static void Frames(Utterance* utterance);
  // Whether the utterance's text is read piece by piece.
  bool ReadsInPieces(const Utterance& utterance) const;
  // Tokenizes the next piece of the long text in work into *object.
  Res NextPiece(std::shared_ptr<const vrella::Object>* object);
  // Tokenizes a piece of a long text whose tokens start at text position
  // `offset` into *object, with `marks` beside it, marked as one that the
  // text goes on after when more of it follows (`goes_on`), within the
  // piece's budget (`new_piece`: one that the stage cut off a text).
  Res TokenizePiece(std::unique_ptr<Utterance> piece, uint32 offset,
                    bool goes_on, UtteranceMarks marks, bool new_piece,
                    std::shared_ptr<const vrella::Object>* object);

  // The long text in work: the input utterance without its say text and the
  // marks beside it, the text, its pieces, the next piece and the text
  // position where it starts.
  std::unique_ptr<Utterance> pending_;
  UtteranceMarks pending_marks_;
  std::string text_;
  std::vector<std::pair<size_t, size_t>> pieces_;
  size_t next_piece_ = 0;
  uint32 next_position_ = 0;
};

class TransliterateGrmStream : public AlgorithmStream<TransliterateGrm> {
 public:
  TransliterateGrmStream()
      : AlgorithmStream(&ResourceReferenceParams::transliterate_grm_algo_ref) {}
};

class VerbalizeGrmStream : public AlgorithmStream<VerbalizeGrm> {
 public:
  VerbalizeGrmStream()
      : AlgorithmStream(&ResourceReferenceParams::verbalize_grm_algo_ref) {}
};

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_PIPELINE_TEXTNORM_GRM_STREAMS_H_
