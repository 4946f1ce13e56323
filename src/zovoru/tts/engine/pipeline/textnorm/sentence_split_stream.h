// The sentence split stage: cuts the tokens of one utterance into sentences,
// so that every stage behind it, and the synthesizer, works on one sentence
// at a time. It stands right after tokenization and classification.
//
// A sentence ends after a punctuation token that asks for a long pause (the
// full stop, question and exclamation marks, the ellipsis), or that is made
// of the sentence-final marks of any script (the ideographic full stop that
// the Japanese tokenizer gives only a phrase break, the danda, the Arabic
// question mark, ...), together with the punctuation without a pause that
// follows it (closing quotes and brackets). A run of such marks ("...",
// "?!", ". . .", "!!!") ends one sentence: its marks stay in that
// sentence, where the verbalizer merges their pauses into one, and those
// that begin the next piece of a long text, after a piece that ended on a
// sentence end, are left out (their pause was made there). Of a run of
// punctuation that says nothing (quotes, "_", "*"), only its first few
// tokens stay, however many pieces it spans, so that it costs no time. A sentence of words
// a person writes, of up to kMinPieceTokens tokens, is never cut. Only a longer
// run of tokens without such an end (a text without full stops), one dense with
// numbers and amounts (a list of ten thousand amounts), or a long run without
// blanks (a line of letters or of base64, a number of thousands of digits) is
// cut into pieces of bounded size, so that no text, however long, makes the
// stages behind it hold more than one bounded piece. Such a cut falls at the
// weakest place a reader would breathe within the piece's last tokens: after a
// punctuation mark that asks for a pause, else before a conjunction or relative
// pronoun, else before a preposition, else between two ordinary words; never
// between a modal or auxiliary, an article or a preposition and the word it
// leads to, nor inside a name or a number, unless the piece holds nothing else.
// The words it knows are English ones; in another language only the marks,
// names (a capital letter of any script) and numbers count.
//
// Each piece becomes an utterance of its own: a copy of the input utterance
// without its tokens (its markup included: the tokenize stage hands a long
// text on in pieces of bounded size, so that this is never the markup of a
// whole long text), framed by the sentence-start and sentence-end phrase
// breaks of tokenization, holding the piece's tokens unchanged but for their
// own index (their text positions still count in the whole text). Where a
// piece was cut off a longer run, the two sides of the cut are framed by
// phrase breaks that ask for a pause no longer than the gap between two
// words (kJoinPauseSeconds) instead of the pause of a sentence end, so
// that the run is read on across the cut (the verbalizer keeps that pause
// at the utterance's ends, where it gives every other one the voice's
// own). The text-normalization diagnostics go with the first piece. An
// utterance that already has words, or that has one sentence, passes
// unchanged; one whose tokens are nothing but the frames of tokenization (a
// text of characters that say nothing, or of nothing at all) is left out,
// as it would only make a pause (its diagnostics go with the next piece).
//
// A piece of a longer text that the tokenize stage marks as one the text
// goes on after (beside it, in its UtteranceMarks) keeps its last sentence,
// when the piece leaves it unfinished, until the next piece comes: the sentence
// is read on across the two, and the piece boundaries of tokenization never cut
// a sentence. Nothing else waits: every other piece is handed on as soon as its
// utterance is read. Such a sentence is spoken with the piece it ends in, whose
// allowance of speech (the bytes in its marks) counts the bytes of the
// sentence in the pieces before as well as its own.
//
// The stage needs no resources (its parameters carry an empty
// resource-reference extension).
#ifndef ZOVORU_TTS_ENGINE_PIPELINE_TEXTNORM_SENTENCE_SPLIT_STREAM_H_
#define ZOVORU_TTS_ENGINE_PIPELINE_TEXTNORM_SENTENCE_SPLIT_STREAM_H_

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "zovoru/tts/engine/pipeline/core/utterance_marks.pb.h"
#include "zovoru/tts/engine/pipeline/core/utterance_updating_stream.h"
#include "zovoru/tts/engine/utterance/diagnostics.pb.h"

namespace zovoru {
namespace tts {

class SentenceSplitStream : public UtteranceUpdatingStream {
 public:
  // The most a piece without a sentence end may weigh: each token weighs
  // the length of its text (at most kMaxTokenWeight), and classified
  // content (numbers, amounts, symbols), which reads as words longer than
  // its text, kDenseWeightFactor times that, as do the tokens of a long run
  // without blanks (a line of letters or of base64, a number of thousands
  // of digits), whose groups of 32 bytes or so each read as a long word.
  static constexpr int kMaxPieceWeight = 1000;
  static constexpr int kMaxTokenWeight = 200;
  static constexpr int kDenseWeightFactor = 4;
  // The most what is not a plain word (classified content, punctuation,
  // the tokens of a long run without blanks) may weigh in a piece: each
  // number or amount reads as several words, and a run dense with them is
  // cut much sooner than one of words; a long run without blanks is read
  // about one group of its tokenization at a time, as a line without blanks
  // was before sentences of words were spoken whole.
  static constexpr int kMaxNonWordWeight = 200;
  // The most tokens a piece may hold.
  static constexpr int kMaxPieceTokens = 160;
  // A piece cut off for its token count holds at least this many: the
  // weakest place to cut is looked for among its last tokens, from this
  // one on. A piece cut off for its weight holds at least half of what it
  // could weigh.
  static constexpr int kMinPieceTokens = 120;
  // The pause marks of a run that stay (MergePauseMarkRuns).
  static constexpr int kMaxPauseMarkRun = 4;
  // The punctuation saying nothing of a run that stays (DropQuietRuns).
  static constexpr int kMaxQuietRun = 4;
  // The pause on either side of a cut, in seconds.
  static constexpr float kJoinPauseSeconds = 0.025f;

  SentenceSplitStream();
  ~SentenceSplitStream() override;

  using UtteranceUpdatingStream::Init;
  Res Init(const ResourceReferenceParams& refs) override;
  // The next piece; reads on upstream until one is ready.
  Res Read(std::shared_ptr<const vrella::Object>* object) override;

 private:
  // A piece ready to be handed on, with the marks that go beside it.
  struct Ready {
    std::unique_ptr<Utterance> utterance;
    UtteranceMarks marks;
  };

  // Cuts one utterance (with `marks` beside it), after the sentence held
  // from the piece of text before it, into its pieces, in order (the
  // utterance itself, when it passes unchanged), and holds back a sentence
  // that goes on in the next piece of the text.
  void Split(std::unique_ptr<Utterance> utterance, const UtteranceMarks& marks);
  // Hands on the held sentence as it is.
  void FlushHeld();
  // Takes the sentence ends and the punctuation without a pause off the
  // start of the utterance's tokens (after its opening frame).
  static void DropLeadingSentenceEnds(Utterance* utterance);
  // Leaves out the pause marks (commas, semicolons, colons, dashes,
  // brackets that ask for a pause; no sentence end) of a run of them, with
  // only punctuation without a pause among them, past its first
  // kMaxPauseMarkRun, whose pauses the verbalizer joins into one, and the
  // punctuation without a pause after those: so a run pauses as one
  // however long it is, whatever punctuation without a pause stands among
  // its marks ("Hello,-,-,-…"), and however many pieces of the text it
  // spans (the last mark kept in the utterance takes the longest pause and
  // the phrase break of those left out). `marks_before`: the marks of
  // the run that ended the piece of text before. Returns those of the run
  // that ends the utterance (`marks_before` when it holds nothing else).
  static int MergePauseMarkRuns(int marks_before, Utterance* utterance);
  // Leaves out the punctuation that says nothing (quotes, brackets without
  // a pause, "_", "*", control characters: no sound, no pause) of a run of
  // it past its first kMaxQuietRun, however many pieces of the text it
  // spans, so that no run of tokens grows with it and no piece of nothing
  // but such tokens makes a pause. `quiet_before`: the run that ended the
  // piece of text before. Returns the run that ends the utterance.
  static int DropQuietRuns(int quiet_before, Utterance* utterance);

  // The marks of an utterance of the piece they name, with the piece's
  // allowance widened by the sentences read on into it.
  UtteranceMarks Widened(UtteranceMarks marks) const;
  // The bytes of the text that `held` (the tokens of a sentence held, its
  // opening frame first) spans, at most `bound` (every byte of the pieces
  // they came from), or `bound` where the tokens' places say nothing.
  static int64_t HeldBytes(const Utterance& held, int64_t bound);

  // Pieces ready to be handed on.
  std::deque<Ready> ready_;
  // The sentence that a piece of text left unfinished: its utterance with
  // its opening frame and tokens, no closing frame (at most one bounded
  // piece), and its marks.
  std::unique_ptr<Utterance> held_;
  UtteranceMarks held_marks_;
  // The piece of text that the held sentence was held in, the bytes of the
  // text it spans, and the bytes of the pieces it came from.
  uint64_t held_piece_ = 0;
  int64_t held_bytes_ = 0;
  int64_t held_bound_ = 0;
  // The piece of text that a sentence begun in the pieces before was read
  // on into, and the bytes of that sentence in them: what the sentence
  // makes is charged to this piece, whose allowance (the bytes in its
  // marks) counts those bytes as well as its own.
  uint64_t widened_piece_ = 0;
  int64_t widened_bytes_ = 0;
  // Whether the piece of text before ended on a sentence end, which the
  // sentence ends that the next piece begins with go on.
  bool after_sentence_end_ = false;
  // The pause marks of the run that the piece of text before ended on,
  // which the pause marks that the next piece begins with go on.
  int pause_marks_before_ = 0;
  // The punctuation saying nothing that the piece of text before ended on.
  int quiet_before_ = 0;
  // The text-normalization diagnostics of an utterance left out, for the
  // next piece handed on.
  std::unique_ptr<Diagnostics> left_out_diagnostics_;
};

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_PIPELINE_TEXTNORM_SENTENCE_SPLIT_STREAM_H_
