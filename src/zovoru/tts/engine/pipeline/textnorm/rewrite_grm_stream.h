// The rewrite stage: rewrites the text of the markup's say elements with the
// voice's "REWRITE" rule before tokenization. It sets up an algorithm of its
// own from the grammar archive (`grm_far_ref`) and the engine configuration
// (`engine_config_ref`, default "engine_config").
//
// An utterance whose markup is one say element with a text longer than the
// tokenizer's piece size (a plain text of many sentences, or a hostile one)
// is rewritten and handed on piece by piece, one utterance per read, so that
// tokenization and the stages behind it start on the first piece while the
// rest of the text waits. The rule reads the text in the pieces the
// algorithm reads it in; the output is handed on in the pieces that
// tokenization cuts the whole rewritten text into
// (TokenizeAndClassifyGrm::PieceCutter), each as soon as the output
// rewritten so far settles it: a copy of the input utterance whose say text
// is the piece, marked beside it (UtteranceMarks) with the text position
// where it starts and, but for the last, as one that the text goes on
// after. The pieces joined are the text that the algorithm gives for the
// whole; a text whose output is no longer than one piece is handed on
// whole, as every other utterance is. The white space that the algorithm
// strips off the front of a text counts in the text positions: of every
// piece, and of a text handed on whole, marked then with the position where
// it now starts. An utterance marked for playback passes unchanged,
// whatever its length.
//
// A text handed on whole is rewritten within one budget of work
// (text_work_marks.h), and so is each piece that the rule reads of a long
// text. What goes on carries the budget of the piece that it came from (the
// piece read where its output starts): the pieces that the output of one
// piece is cut into, and those that tokenization cuts a text handed on
// whole into, share that budget and that piece's allowance, so that a text
// costs at most the pieces it came in as times the budget.
#ifndef ZOVORU_TTS_ENGINE_PIPELINE_TEXTNORM_REWRITE_GRM_STREAM_H_
#define ZOVORU_TTS_ENGINE_PIPELINE_TEXTNORM_REWRITE_GRM_STREAM_H_

#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "zovoru/tts/engine/pipeline/core/utterance_marks.pb.h"
#include "zovoru/tts/engine/pipeline/core/utterance_updating_stream.h"
#include "zovoru/tts/engine/textnorm/base/rewrite_grm.h"
#include "zovoru/tts/engine/textnorm/base/tokenize_and_classify_grm.h"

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
  Res Read(std::shared_ptr<const vrella::Object>* object) override;
  bool UpdateUtterance(Utterance* utterance) override;
  // A text refused by its piece's memory bound goes on as it came, its
  // piece spent: tokenization leaves it out.
  bool LeaveOutRefused(Utterance* utterance) override;

 private:
  // Whether the utterance is one text (a single say element with a text,
  // neither marked for playback nor streamed), whose tokens count their
  // positions in that text.
  static bool IsOneText(const Utterance& utterance);
  // Whether the utterance's text is rewritten piece by piece.
  static bool ReadsInPieces(const Utterance& utterance);
  // Rewrites one text that is not read in pieces into *object, handed on
  // whole with the marks of `input`; when white space was stripped off its
  // front, marked with the text position where it now starts.
  Res RewriteWhole(std::shared_ptr<const vrella::Object> input,
                   const Utterance& utterance,
                   std::shared_ptr<const vrella::Object>* object);
  // Hands on the next piece of the long text in work (or, when its output
  // is short, the whole utterance) into *object.
  Res NextPiece(std::shared_ptr<const vrella::Object>* object);
  // Rewrites the next piece of the input text and cuts the output that it
  // settles.
  void RewriteNext();
  // Writes the budget last opened into *marks, for the stages after to
  // share.
  void HandOnWork(UtteranceMarks* marks);

  RewriteGrm rewrite_;

  // The long text in work: the input utterance without its say text and the
  // marks beside it, the rule's input and its pieces, the next of them to
  // rewrite; the output so far, the cutter of its pieces and the pieces cut but
  // not handed on; whether the output is longer than one piece, and the text
  // position of the next piece.
  std::unique_ptr<Utterance> pending_;
  UtteranceMarks pending_marks_;
  // The text of the original sentence of the utterance in work, kept out of
  // the copies that its pieces are made from and given back when its output
  // goes on whole.
  std::string original_;
  std::string input_;
  std::vector<std::pair<size_t, size_t>> input_pieces_;
  size_t next_input_ = 0;
  std::string output_;
  std::unique_ptr<TokenizeAndClassifyGrm::PieceCutter> cutter_;
  std::vector<std::pair<size_t, size_t>> ready_;
  size_t next_ready_ = 0;
  bool in_pieces_ = false;
  uint32 next_position_ = 0;
  // The budget of each piece rewritten, with the offset in the output where
  // that piece's output starts, in the order of the pieces.
  std::vector<std::pair<size_t, UtteranceMarks::TextWork>> works_;
  // The budget that the output from `at` on came from, its allowance that of
  // at least `bytes`.
  UtteranceMarks::TextWork WorkAt(size_t at, size_t bytes) const;
};

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_PIPELINE_TEXTNORM_REWRITE_GRM_STREAM_H_
