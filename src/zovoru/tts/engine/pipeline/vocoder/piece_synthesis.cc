#include "zovoru/tts/engine/pipeline/vocoder/piece_synthesis.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

#include "base/logging.h"
#include "zovoru/kelvo/engine/common/core/frame_allowance.h"

namespace zovoru {
namespace tts {

// Charges the frames that the synthesizer asks for to the budget of the
// piece of text that the utterance belongs to, as seconds of audio.
class PieceSynthesis::Frames : public kelvo::FrameAllowance {
 public:
  Frames(TextWorkBudget* budget, uint64_t piece, double rate_stretch,
         std::string what)
      : budget_(budget),
        piece_(piece),
        rate_stretch_(rate_stretch),
        what_(std::move(what)) {}
  bool Admit(int64_t frames, double frame_seconds,
             double voice_stretch) override {
    // The voice's own speaking-rate factor stretches the speech of the
    // rate: the allowance of the piece stretches with both.
    // One stretch for every synthesizer of the piece: the largest.
    const double stretch = SharePieceStretch(
        piece_,
        std::max(budget_->speech_stretch(),
                 voice_stretch > 1.0
                     ? rate_stretch_ * std::min(voice_stretch, kMaxVoiceStretch)
                     : 1.0));
    if (stretch > budget_->speech_stretch()) {
      budget_->set_speech_stretch(stretch);
    }
    SpeechMade audio;
    // Far past any utterance; keeps the count a number.
    const double seconds =
        std::min(static_cast<double>(frames) * frame_seconds, 1e9);
    audio.audio_ms = static_cast<int64_t>(std::ceil(seconds * 1000));
    if (budget_->SpeechPassed()) return false;
    // The synthesizers that the definition runs beside this one make audio
    // of the same piece: all of it is held to the piece's one allowance,
    // and the first of them to pass it writes the piece's one record.
    budget_->set_all_audio_ms(ChargePieceAudio(piece_, audio.audio_ms));
    if (!budget_->reported() && budget_->SpeechWouldPass(audio) &&
        !ClaimPieceRecord(piece_)) {
      budget_->MarkReported();
    }
    return budget_->Speak(audio, what_);
  }

 private:
  TextWorkBudget* budget_;
  const uint64_t piece_;
  // The stretch that the rate of the piece asks of its speech.
  const double rate_stretch_;
  std::string what_;
};

PieceSynthesis::PieceSynthesis() = default;

PieceSynthesis::~PieceSynthesis() { End(); }

void PieceSynthesis::Begin(const UtteranceMarks& marks,
                           const std::string& what) {
  End();
  what_ = what;
  const uint64_t piece = marks.text_work().piece();
  if (piece != 0) {
    budget_ = text_work_.Open(marks, "");
    // NaN and what is below 1 count as 1.
    const double marked = marks.text_work().speech_stretch();
    const double rate_stretch =
        marked > 1.0 ? std::min(marked, kMaxSpeechStretch) : 1.0;
    frames_ = std::make_unique<Frames>(budget_, piece, rate_stretch, what);
  }
  // The utterances of a piece share its account: what they hold at once
  // is held to the piece's bound.
  if (!account_ || piece == 0 || piece != account_piece_) {
    account_ = NewLoadAccount(LoadBound::Fixed(what, PieceMemoryBytes()));
    account_piece_ = piece;
    account_reported_ = false;
  }
  open_ = true;
}

bool PieceSynthesis::Run(const std::function<void()>& work) {
  std::optional<kelvo::FrameAllowanceScope> scope;
  if (frames_ != nullptr) scope.emplace(frames_.get());
  std::string refusal;
  if (RunInLoadAccount(account_, work, &refusal)) return true;
  bool report = false;
  if (budget_ != nullptr) {
    budget_->Exhaust();
    report = budget_->MarkReported();
  } else {
    report = !account_reported_;
  }
  account_reported_ = true;
  if (report) {
    LOG(ERROR) << what_ << " stopped: the piece of text \""
               << (budget_ != nullptr ? TextWorkExcerpt(budget_->piece()) : "")
               << "\" took more than the " << account_.bound_bytes()
               << " bytes of memory that a piece may hold.";
  }
  return false;
}

bool PieceSynthesis::speech_passed() {
  if (budget_ == nullptr) return false;
  if (budget_->SpeechPassed()) return true;
  const double stretch =
      SharePieceStretch(text_work_.piece(), budget_->speech_stretch());
  if (stretch > budget_->speech_stretch()) budget_->set_speech_stretch(stretch);
  budget_->set_all_audio_ms(ChargePieceAudio(text_work_.piece(), 0));
  if (!budget_->SpeechPassed()) return false;
  // The synthesizers beside this one passed the allowance as this one
  // holds it (the voices' stretches may differ) though none of them did
  // as it held it: the first to see it so writes the piece's record.
  if (!budget_->reported() && !ClaimPieceRecord(text_work_.piece())) {
    budget_->MarkReported();
  }
  budget_->ReportSpeechPassed(what_);
  return true;
}

void PieceSynthesis::End() {
  if (!open_) return;
  open_ = false;
  if (budget_ != nullptr) {
    UtteranceMarks marks;
    text_work_.Close(&marks);
  }
  budget_ = nullptr;
  frames_.reset();
}

}  // namespace tts
}  // namespace zovoru
