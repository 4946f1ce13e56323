// What a synthesizer stage makes for the utterances of a piece of text,
// counted against that piece: the frames (or samples) that the synthesizer
// asks for before it makes them (kelvo::AdmitFrames) are charged to the
// piece's allowance of speech as seconds of audio, and the memory that the
// work takes is held to the piece's bound (PieceMemoryBytes), in one
// account for all the work on the piece's utterances, however many reads
// it is spread over (the chunks of a buffered utterance).
//
//   PieceSynthesis piece_;  // one per stage
//   piece_.Begin(MarksOf(beside), "Synthesis with the voice of \"v\"");
//   if (!piece_.Run([&] { ...synthesis... })) {
//     ...  // refused by the memory bound: the utterance says nothing
//   }
//   ...  // later reads of the same utterance: piece_.Run(...) again
//   piece_.End();
//
// The stage makes what it hands on (the audio of its events) and what it
// keeps from piece to piece (its own buffers) outside Run, so that neither
// is counted against a piece once it has left it.
#ifndef ZOVORU_TTS_ENGINE_PIPELINE_VOCODER_PIECE_SYNTHESIS_H_
#define ZOVORU_TTS_ENGINE_PIPELINE_VOCODER_PIECE_SYNTHESIS_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "zovoru/portable/compat/base/load_memory_meter.h"
#include "zovoru/tts/engine/pipeline/core/text_work_marks.h"
#include "zovoru/tts/engine/pipeline/core/utterance_marks.pb.h"

namespace zovoru {
namespace tts {

class PieceSynthesis {
 public:
  PieceSynthesis();
  ~PieceSynthesis();
  PieceSynthesis(const PieceSynthesis&) = delete;
  PieceSynthesis& operator=(const PieceSynthesis&) = delete;

  // Begins an utterance that came with `marks` (ending the one before):
  // the piece they name (an utterance that no stage numbered is a piece of
  // its own, whose frames are held to what one utterance may last).
  // `what` names the stage and its voice in the records.
  void Begin(const UtteranceMarks& marks, const std::string& what);

  // Runs `work`, a part of the utterance's synthesis, with the piece's
  // allowance of frames in place and within the piece's memory bound. True
  // when it ran within the bound. When an allocation would pass it, the
  // work stops (the allocation throws and what the work took is freed on
  // the way out), the piece's budget is spent and its one record, naming
  // the stage and the piece, is written unless the piece had one; false.
  bool Run(const std::function<void()>& work);

  // Whether the budget of the open utterance's piece was spent, here or by
  // a stage before (whose record said so).
  bool spent() const { return budget_ != nullptr && budget_->Spent(); }

  // Whether the speech of the open utterance's piece passed its allowance
  // already (here, in a stage before, or in a synthesizer beside this one):
  // its frames would be refused, so the utterance says nothing. The first
  // to find it so writes the piece's one record when none was written.
  bool speech_passed();

  // Ends the utterance: the speech it made is added to the stage's part of
  // the piece. Does nothing when no utterance is open.
  void End();

 private:
  class Frames;

  PieceTextWork text_work_;
  std::unique_ptr<Frames> frames_;
  // The budget of the open utterance's piece; null for an utterance of no
  // piece.
  TextWorkBudget* budget_ = nullptr;
  std::string what_;
  bool open_ = false;
  // The memory account of the piece last begun, and whether the refusal of
  // an account of no piece was reported.
  uint64_t account_piece_ = 0;
  LoadAccount account_;
  bool account_reported_ = false;
};

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_PIPELINE_VOCODER_PIECE_SYNTHESIS_H_
