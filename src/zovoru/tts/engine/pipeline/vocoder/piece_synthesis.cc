#include "zovoru/tts/engine/pipeline/vocoder/piece_synthesis.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <new>
#include <optional>
#include <utility>

#include "base/logging.h"
#include "zovoru/kelvo/engine/common/core/frame_allowance.h"

namespace zovoru {
namespace tts {
namespace {

// Holds what a synthesizer makes of a piece to the piece's one allowance,
// which the synthesizers that one definition runs beside each other share:
// the largest stretch of theirs counts for all (`stretch` is this one's),
// their audio adds up (`audio_ms` more of this one's), and the first of
// them to find the allowance passed (`passes`, asked once the audio is
// added) writes the piece's one record, the others marking theirs as
// written. False, with nothing added, when the speech had passed the
// allowance already.
bool SharePieceAllowance(TextWorkBudget* budget, uint64_t piece, double stretch,
                         int64_t audio_ms,
                         const std::function<bool()>& passes) {
  const double shared = SharePieceStretch(piece, stretch);
  if (shared > budget->speech_stretch()) budget->set_speech_stretch(shared);
  if (budget->SpeechPassed()) return false;
  budget->set_all_audio_ms(ChargePieceAudio(piece, audio_ms));
  if (!budget->reported() && passes() && !ClaimPieceRecord(piece)) {
    budget->MarkReported();
  }
  return true;
}

}  // namespace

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
    const double stretch =
        std::max(budget_->speech_stretch(),
                 voice_stretch > 1.0
                     ? rate_stretch_ * std::min(voice_stretch, kMaxVoiceStretch)
                     : 1.0);
    SpeechMade audio;
    // Far past any utterance; keeps the count a number.
    const double seconds =
        std::min(static_cast<double>(frames) * frame_seconds, 1e9);
    audio.audio_ms = static_cast<int64_t>(std::ceil(seconds * 1000));
    if (!SharePieceAllowance(budget_, piece_, stretch, audio.audio_ms,
                             [&] { return budget_->SpeechWouldPass(audio); })) {
      return false;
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

PieceSynthesis::~PieceSynthesis() {
  // A synthesis that ends for want of memory goes without the piece's
  // account of its speech: the piece is over with it.
  try {
    End();
  } catch (const std::bad_alloc&) {
    budget_ = nullptr;
    frames_.reset();
  }
}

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
  // The synthesizers beside this one may have passed the allowance as this
  // one holds it (the voices' stretches may differ) though none of them did
  // as it held it. (The stretch only grows the allowance: the speech that
  // had not passed it has not passed it once the stretch is shared.)
  SharePieceAllowance(budget_, text_work_.piece(), budget_->speech_stretch(), 0,
                      [&] { return budget_->SpeechPassed(); });
  if (!budget_->SpeechPassed()) return false;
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
