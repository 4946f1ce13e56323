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
#include <functional>
#include <memory>
#include <string>

#include "zovoru/tts/engine/nlp/fst/text_work_budget.h"
#include "zovoru/tts/engine/pipeline/core/utterance_marks.pb.h"
#include "zovoru/tts/engine/utterance/utterance.pb.h"

namespace zovoru {
namespace tts {

// A number not given to any piece before, in this process.
uint64_t NewTextPieceNumber();

// Adds `ms` of audio that a synthesizer stage is to make for the piece
// numbered `piece` to what every synthesizer stage of the process asked
// for it; returns what they asked for before. The synthesizers that one
// definition runs side by side (behind a fan-out of its streams) each see
// the piece's marks as the stages before left them, not the audio of the
// others: this sum holds them all to the piece's one allowance.
int64_t ChargePieceAudio(uint64_t piece, int64_t ms);

// Raises the stretch of the speech of the piece numbered `piece` (the rate's
// times the voice's, MaxAudioMilliseconds) that the synthesizer stages of
// the process hold it to, to `stretch` when that is larger; returns the
// piece's stretch. The synthesizers beside each other, whose voices may
// stretch its speech differently, so hold it to one allowance.
double SharePieceStretch(uint64_t piece, double stretch);

// Marks the record of the piece numbered `piece` as written, by whichever
// stage: true when none was before (the caller is then the one to write it).
bool ClaimPieceRecord(uint64_t piece);

// The bytes of one piece of text (as tokenization cuts a text).
constexpr size_t kTextWorkPieceBytes = 512;

// The budget of an utterance that no stage before cut into pieces: one
// piece's for every kTextWorkPieceBytes (or part of them) of the texts of
// its say elements, at least one piece's.
int64_t TextWorkLimitOf(const Utterance& utterance);
// The bytes of the texts of its say elements.
int64_t TextBytesOf(const Utterance& utterance);

// How many times as long as at the voice's own rate the utterance's speech
// is asked to be: the most that the voice modification of its say elements
// stretches the durations of its sounds (`dur_scale`, the page's rate
// turned into a factor), at least 1 and at most kMaxSpeechStretch.
double SpeechStretchOf(const Utterance& utterance);

// The text of the utterance's first say element (empty when none), for a
// record.
const std::string& FirstSayText(const Utterance& utterance);

// The most memory that a stage's work on one piece of text may take (what
// it holds at once of what it allocated for the piece: its rules' machines,
// the piece's tokens and words, their pronunciations). The stages of the
// shipped voice take a few megabytes for the densest pieces of 512 bytes.
constexpr int64_t kPieceMemoryBytes = int64_t{300} << 20;

// The bound in force: kPieceMemoryBytes, or the one a test set.
int64_t PieceMemoryBytes();

// While one exists, the pieces of every thread are held to `bytes` in place
// of kPieceMemoryBytes, so that a test shows the bound at work on small
// pieces.
class ScopedPieceMemoryBoundForTesting {
 public:
  explicit ScopedPieceMemoryBoundForTesting(int64_t bytes);
  ScopedPieceMemoryBoundForTesting(const ScopedPieceMemoryBoundForTesting&) =
      delete;
  ScopedPieceMemoryBoundForTesting& operator=(
      const ScopedPieceMemoryBoundForTesting&) = delete;
  ~ScopedPieceMemoryBoundForTesting();

 private:
  const int64_t previous_;
};

// Runs `work`, a stage's work on the piece whose budget is `budget`, within
// PieceMemoryBytes(), counted by the allocation functions where the memory
// is taken (load_memory_meter.h). True when it ran within the bound. When an
// allocation would pass it, the work stops (the allocation throws, and what
// the work took is freed on the way out), the piece's budget is spent and its
// one record, naming `what` (the stage) and the piece, is written unless the
// piece had one; false.
bool RunWithinPieceMemory(const std::string& what, TextWorkBudget* budget,
                          const std::function<void()>& work);

// The stages that cut a long text of one say into pieces hand each piece on
// in a copy of the text's utterance: the copy carries the piece's own text,
// in its sentence and in its original sentence, never the whole text, so
// that what a piece holds (and its sentences, each a copy again) does not
// grow with the text. TakeOriginalText empties the say of the original
// sentence of the utterance that the pieces are copied from;
// SetOriginalText gives a piece's original sentence the piece's text. Each
// does nothing to an original sentence of other than one say.
void TakeOriginalText(Utterance* whole);
void SetOriginalText(const std::string& text, Utterance* piece);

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

  // Counts the stretch that the rate of `utterance`, an utterance of the
  // piece last opened, asks of the piece's speech (SpeechStretchOf) in the
  // piece's allowance of audio, which the marks then carry on.
  void NoteSpeechStretch(const Utterance& utterance);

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
  double own_stretch_ = 1.0;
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
