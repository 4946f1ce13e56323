// A stage's part in the budgets of work of the pieces of text that it works
// on (text_work_budget.h). The budget of a piece travels with the
// utterances of the piece in their marks (UtteranceMarks::TextWork), since
// the stages may run on different threads: each stage opens a budget over
// what the marks say was spent on the piece, works within it and writes the
// work spent back into the marks of what it hands on.
//
//   PieceTextWork work_;  // one per stage
//   ...
//   TextWorkBudget* budget = work_.Open(MarksOf(input.get()), text);
//   {
//     TextWorkScope scope(budget);
//     ...  // every operation charges the piece's budget
//   }
//   UtteranceMarks next = MarksOf(input.get());
//   work_.Close(&next);
//
// A piece may reach a stage as several utterances (the sentences of a
// piece, one per read, or the pieces that a rewrite's output is cut into):
// the stage keeps what it spent and made on the earlier ones of the piece,
// so that the work of every stage on every utterance of a piece adds up in
// one budget, and what the stage makes for all of them in one allowance of
// the piece's bytes. What every stage makes for a piece, its bytes and its
// speech, adds up in the piece's one allowance: the marks carry what the
// stages before made, and each stage adds its own.
#ifndef ZOVORU_TTS_ENGINE_PIPELINE_CORE_TEXT_WORK_MARKS_H_
#define ZOVORU_TTS_ENGINE_PIPELINE_CORE_TEXT_WORK_MARKS_H_

#include <cstdint>
#include <memory>
#include <string>

#include "zovoru/tts/engine/nlp/fst/text_work_budget.h"
#include "zovoru/tts/engine/pipeline/core/utterance_marks.pb.h"
#include "zovoru/tts/engine/utterance/utterance.pb.h"

namespace zovoru {
namespace tts {

// A number not given to any piece before, in this process.
uint64_t NewTextPieceNumber();

// The bytes of one piece of text (as tokenization cuts a text).
constexpr size_t kTextWorkPieceBytes = 512;

// The budget of an utterance that no stage before cut into pieces: one
// piece's for every kTextWorkPieceBytes (or part of them) of the texts of
// its say elements, at least one piece's.
int64_t TextWorkLimitOf(const Utterance& utterance);
// The bytes of the texts of its say elements.
int64_t TextBytesOf(const Utterance& utterance);

// The text of the utterance's first say element (empty when none), for a
// record.
const std::string& FirstSayText(const Utterance& utterance);

class PieceTextWork {
 public:
  PieceTextWork() = default;
  PieceTextWork(const PieceTextWork&) = delete;
  PieceTextWork& operator=(const PieceTextWork&) = delete;

  // Opens the budget of the piece that the marks name: what the stages
  // before spent on it (the marks) and what this stage spent and made on its
  // earlier utterances. Marks that name no piece begin a new one, of `limit`
  // units with `text` for its record and an allowance of `bytes` (those of
  // `text` when negative), which starts with the work that the marks carry
  // (that of a stage before that worked on the text without numbering it).
  // Valid until the next Open.
  TextWorkBudget* Open(const UtteranceMarks& marks, const std::string& text,
                       int64_t limit = kTextWorkBudget, int64_t bytes = -1);
  // The same, always for a new piece (one that this stage cuts off a text).
  TextWorkBudget* OpenNew(const UtteranceMarks& marks, const std::string& text,
                          int64_t limit = kTextWorkBudget, int64_t bytes = -1);

  // Adds the work done since Open to this stage's part of the piece and
  // writes the piece's budget into `marks`.
  void Close(UtteranceMarks* marks);

  TextWorkBudget* budget() const { return budget_.get(); }
  // The number of the piece last opened (0: none yet).
  uint64_t piece() const { return piece_; }
  // What the stages before made for the piece, as the marks of the last
  // Open said.
  int64_t earlier_made() const { return earlier_made_; }

 private:
  TextWorkBudget* Begin(uint64_t piece, const UtteranceMarks::TextWork& work,
                        const std::string& text, int64_t limit, int64_t bytes);
  // Forgets what this stage did for the piece before.
  void StartPiece();

  std::unique_ptr<TextWorkBudget> budget_;
  int64_t opened_at_ = 0;
  int64_t refused_at_ = 0;
  std::string text_;
  // The piece last worked on, the work this stage did on it (and under
  // which names), the bytes it made for it and whether this stage wrote its
  // record.
  uint64_t piece_ = 0;
  int64_t own_ = 0;
  TextWorkBudget::Spenders own_spenders_;
  int64_t own_made_ = 0;
  SpeechMade own_speech_;
  // What the budget opened with: the stages' before and this stage's on
  // the piece's earlier utterances.
  int64_t made_at_open_ = 0;
  int64_t earlier_made_ = 0;
  SpeechMade speech_at_open_;
  int64_t own_refused_ = 0;
  bool own_reported_ = false;
  // The spender of the stages before that the marks named.
  std::string earlier_spender_;
  int64_t earlier_spent_ = 0;
};

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_PIPELINE_CORE_TEXT_WORK_MARKS_H_
