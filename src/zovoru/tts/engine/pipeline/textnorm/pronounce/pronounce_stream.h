// The stage "PronounceStream": owns a plain pronunciation algorithm (lexicon
// lookup with the generator as fallback, no grammar) and sets it up from the
// shared phonology, lexicon and, when the references name them, the
// pronunciation generator and the cross-lingual lexicons. The words that
// the generator reads are read once for each piece of text.
#ifndef ZOVORU_TTS_ENGINE_PIPELINE_TEXTNORM_PRONOUNCE_PRONOUNCE_STREAM_H_
#define ZOVORU_TTS_ENGINE_PIPELINE_TEXTNORM_PRONOUNCE_PRONOUNCE_STREAM_H_

#include <cstdint>

#include "zovoru/tts/engine/phonology/lexicon/multi_lexicon.h"
#include "zovoru/tts/engine/pipeline/core/tts_error_codes.h"
#include "zovoru/tts/engine/pipeline/core/utterance_updating_stream.h"
#include "zovoru/tts/engine/pipeline/resources/lexicon_resource.h"
#include "zovoru/tts/engine/textnorm/pronounce/pronounce.h"
#include "zovoru/vrella3/api/resource_manager.h"

namespace zovoru {
namespace tts {

template <typename A>
class DefaultPronounceStream : public UtteranceUpdatingStream {
 public:
  using UtteranceUpdatingStream::Init;
  // Phonology and lexicon are required. A named pronunciation generator
  // must exist (words outside the lexicons would otherwise become silence
  // unnoticed); an empty name means none. Cross-lingual lexicons are
  // optional: a failed lookup leaves them out.
  Res Init(const ResourceReferenceParams& refs) override {
    Res res =
        resource_manager()->GetResource(refs.phonology_ref(), &phonology_);
    if (res.code() != 0) return res;
    const LexiconResource* lexicon = nullptr;
    res = resource_manager()->GetResource(refs.lexicon_ref(), &lexicon);
    if (res.code() != 0) return res;
    const PronunciationGenerator* generator = nullptr;
    if (refs.has_pronunciation_generator_ref() &&
        !refs.pronunciation_generator_ref().empty()) {
      res = resource_manager()->GetResource(refs.pronunciation_generator_ref(),
                                            &generator);
      if (res.code() != 0) return res;
    }
    const MultiLexicon* cross_lingual = nullptr;
    if (refs.has_cross_lingual_lexicons_ref() &&
        resource_manager()
                ->GetResource(refs.cross_lingual_lexicons_ref(), &cross_lingual)
                .code() != 0) {
      cross_lingual = nullptr;
    }
    if (!algorithm_.Init(phonology_, lexicon->lexicon(), generator,
                         cross_lingual)) {
      return Res(TTS_RUNTIME_ERROR, "Failed to initialize algorithm!");
    }
    return Res();
  }

  // The next utterance that has something to say: one whose every word
  // but its pauses was left unspoken (a sentence of another script, the
  // pieces of a long run of characters that the voice cannot say) is left
  // out, so that it makes no sound and no pause. The words left unspoken
  // get one ERROR record for each run of them, however many utterances
  // it spans: the record waits until the run ends (at a word that is said,
  // or at the end of the stream).
  Res Read(std::shared_ptr<const vrella::Object>* object) override {
    for (;;) {
      left_out_ = false;
      const Res res = UtteranceUpdatingStream::Read(object);
      if (res.code() < 0) {
        unspoken_.Report();
        return res;
      }
      if (!left_out_) return res;
    }
  }

  // The words that the generator read for a piece of text serve all the
  // piece's sentences: a word spelled again in the piece is not decoded
  // again.
  bool UpdateUtterance(Utterance* utterance) override {
    if (text_work_.piece() != generated_piece_) {
      generated_.Clear();
      generated_piece_ = text_work_.piece();
    }
    Pronounce::GeneratedWordsScope scope(&generated_);
    const int words = SpokenWords(*utterance);
    Pronounce::UnspokenWords unspoken;
    if (!algorithm_.Apply(utterance, session_params_.generate_diagnostics(),
                          &unspoken)) {
      return false;
    }
    // A run of such words that the utterance before ended on ends here
    // unless this one begins with such words.
    if (unspoken_.count > 0 && (unspoken.count == 0 || !unspoken.at_start)) {
      unspoken_.Report();
    }
    unspoken_.Add(unspoken);
    if (unspoken_.count > 0 && !unspoken_.at_end) unspoken_.Report();
    left_out_ = words > 0 && SpokenWords(*utterance) == 0;
    return true;
  }

  const A& algorithm() const { return algorithm_; }

 private:
  // The words of the utterance that are no pause.
  static int SpokenWords(const Utterance& utterance) {
    int words = 0;
    for (const Word& word : utterance.linguistic().words()) {
      if (word.id() != "sil") ++words;
    }
    return words;
  }

  const Phonology* phonology_ = nullptr;  // not owned
  A algorithm_;
  // The words generated for the piece last pronounced.
  Pronounce::GeneratedWords generated_;
  uint64_t generated_piece_ = 0;
  // The words left unspoken of a run that may go on in the next utterance.
  Pronounce::UnspokenWords unspoken_;
  // Whether the utterance just updated was left with nothing to say.
  bool left_out_ = false;
};

typedef DefaultPronounceStream<Pronounce> PronounceStream;

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_PIPELINE_TEXTNORM_PRONOUNCE_PRONOUNCE_STREAM_H_
