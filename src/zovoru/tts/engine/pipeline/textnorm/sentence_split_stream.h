// The sentence split stage: cuts the tokens of one utterance into sentences,
// so that every stage behind it, and the synthesizer, works on one sentence
// at a time. It stands right after tokenization and classification.
//
// A sentence ends after a punctuation token that asks for a long pause (the
// full stop, question and exclamation marks, the ellipsis), together with
// the punctuation without a pause that follows it (closing quotes and
// brackets). A run of tokens without such an end is cut into pieces of
// bounded size, at the last token before the limit that asks for a pause
// when there is one in the second half of the piece, else at the limit, so
// that no text, however long, makes the stages behind it hold more than one
// bounded piece.
//
// Each piece becomes an utterance of its own: a copy of the input utterance
// without its tokens (its markup included: the tokenize stage hands a long
// text on in pieces of bounded size, so that this is never the markup of a
// whole long text), framed by the sentence-start and sentence-end phrase
// breaks of tokenization, holding the piece's tokens unchanged but for their
// own index (their text positions still count in the whole text). The
// text-normalization diagnostics go with the first piece. An utterance that
// already has words, or that has no sentence to cut, passes unchanged.
//
// The stage works in the list mode of the utterance updating stream, one
// utterance per refill, and needs no resources (its parameters carry an
// empty resource-reference extension).
#ifndef ZOVORU_TTS_ENGINE_PIPELINE_TEXTNORM_SENTENCE_SPLIT_STREAM_H_
#define ZOVORU_TTS_ENGINE_PIPELINE_TEXTNORM_SENTENCE_SPLIT_STREAM_H_

#include <memory>
#include <vector>

#include "zovoru/tts/engine/pipeline/core/utterance_updating_stream.h"

namespace zovoru {
namespace tts {

class SentenceSplitStream : public UtteranceUpdatingStream {
 public:
  // The most a piece without a sentence end may weigh: each token weighs
  // the length of its text, and classified content (numbers, amounts,
  // symbols), which reads as words longer than its text, four times that.
  static constexpr int kMaxPieceWeight = 200;
  // The most tokens a piece may hold.
  static constexpr int kMaxPieceTokens = 32;

  SentenceSplitStream();
  ~SentenceSplitStream() override = default;

  using UtteranceUpdatingStream::Init;
  Res Init(const ResourceReferenceParams& refs) override;
  bool UpdateUtterances(
      std::vector<std::unique_ptr<Utterance>>* utterances) override;

  // Cuts one utterance into its pieces, in order (the utterance itself, when
  // it passes unchanged).
  static std::vector<std::unique_ptr<Utterance>> Split(
      std::unique_ptr<Utterance> utterance);
};

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_PIPELINE_TEXTNORM_SENTENCE_SPLIT_STREAM_H_
