#include "zovoru/tts/engine/pipeline/core/text_work_marks.h"

#include <algorithm>
#include <atomic>
#include <deque>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>

#include "base/logging.h"
#include "zovoru/portable/compat/base/load_memory_meter.h"

namespace zovoru {
namespace tts {

namespace {

// What the stages have spent on each of the latest pieces, and whether its
// record was written: a stage that works on a later utterance of a piece
// sees what the stages after it spent on the earlier ones, so that a piece
// spent in any stage stops in all of them, with one record. Only the
// latest pieces are kept: those in work.
class SpentPieces {
 public:
  // Adds what a stage knows of the piece.
  void Update(uint64_t piece, int64_t spent, bool reported) {
    std::lock_guard<std::mutex> lock(mutex_);
    State& state = Find(piece);
    state.spent = std::max(state.spent, spent);
    state.reported = state.reported || reported;
  }
  // Marks the piece's record as written; true when it was not before (the
  // caller is then the one to write it).
  bool ClaimRecord(uint64_t piece) {
    std::lock_guard<std::mutex> lock(mutex_);
    State& state = Find(piece);
    const bool first = !state.reported;
    state.reported = true;
    return first;
  }
  // Adds `ms` of audio that a synthesizer is to make for the piece; the
  // audio that every synthesizer asked for before.
  int64_t ChargeAudio(uint64_t piece, int64_t ms) {
    std::lock_guard<std::mutex> lock(mutex_);
    State& state = Find(piece);
    const int64_t before = state.audio_ms;
    // Far past any allowance; keeps the sum a number.
    state.audio_ms =
        std::min<int64_t>(before + std::max<int64_t>(ms, 0), int64_t{1} << 60);
    return before;
  }
  // Raises the stretch of the piece's speech to `stretch`, when it is
  // larger; the stretch of the piece.
  double Stretch(uint64_t piece, double stretch) {
    std::lock_guard<std::mutex> lock(mutex_);
    State& state = Find(piece);
    if (stretch > state.stretch) state.stretch = stretch;
    return state.stretch;
  }
  // Whether a stage spent the piece's budget of `limit`, and whether its
  // record was written.
  void Look(uint64_t piece, int64_t limit, bool* spent, bool* reported) {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = pieces_.find(piece);
    if (found == pieces_.end()) return;
    *spent = *spent || found->second.spent > limit;
    *reported = *reported || found->second.reported;
  }

 private:
  static constexpr size_t kKept = 4096;
  struct State {
    int64_t spent = 0;
    bool reported = false;
    int64_t audio_ms = 0;
    double stretch = 1.0;
  };
  // The piece's state, added (as the latest) when it has none; with the
  // mutex held.
  State& Find(uint64_t piece) {
    auto found = pieces_.find(piece);
    if (found != pieces_.end()) return found->second;
    order_.push_back(piece);
    if (order_.size() > kKept) {
      pieces_.erase(order_.front());
      order_.pop_front();
    }
    return pieces_.emplace(piece, State()).first->second;
  }

  std::mutex mutex_;
  std::unordered_map<uint64_t, State> pieces_;
  std::deque<uint64_t> order_;
};

SpentPieces& Pieces() {
  static SpentPieces* const pieces = new SpentPieces;
  return *pieces;
}

}  // namespace

int64_t ChargePieceAudio(uint64_t piece, int64_t ms) {
  return Pieces().ChargeAudio(piece, ms);
}

bool ClaimPieceRecord(uint64_t piece) { return Pieces().ClaimRecord(piece); }

double SharePieceStretch(uint64_t piece, double stretch) {
  return Pieces().Stretch(piece, stretch);
}

uint64_t NewTextPieceNumber() {
  static std::atomic<uint64_t> next{1};
  return next.fetch_add(1, std::memory_order_relaxed);
}

int64_t TextWorkLimitOf(const Utterance& utterance) {
  size_t bytes = 0;
  for (const Say& say : utterance.sentence().say()) bytes += say.text().size();
  const int64_t pieces = static_cast<int64_t>(
      (bytes + kTextWorkPieceBytes - 1) / kTextWorkPieceBytes);
  return (pieces > 1 ? pieces : 1) * kTextWorkBudget;
}

int64_t TextBytesOf(const Utterance& utterance) {
  int64_t bytes = 0;
  for (const Say& say : utterance.sentence().say()) {
    bytes += static_cast<int64_t>(say.text().size());
  }
  return bytes;
}

double SpeechStretchOf(const Utterance& utterance) {
  double stretch = 1.0;
  for (const Say& say : utterance.sentence().say()) {
    if (!say.has_voicemod() || !say.voicemod().has_dur_scale()) continue;
    const double scale = say.voicemod().dur_scale();
    // NaN counts as no stretch.
    if (scale > stretch) stretch = std::min(scale, kMaxSpeechStretch);
  }
  return stretch;
}

void PieceTextWork::NoteSpeechStretch(const Utterance& utterance) {
  if (budget_ == nullptr) return;
  const double stretch = SpeechStretchOf(utterance);
  if (stretch > budget_->speech_stretch()) budget_->set_speech_stretch(stretch);
}

const std::string& FirstSayText(const Utterance& utterance) {
  for (const Say& say : utterance.sentence().say()) {
    if (say.has_text()) return say.text();
  }
  static const std::string* const kEmpty = new std::string;
  return *kEmpty;
}

void PieceTextWork::StartPiece() {
  own_ = 0;
  own_spenders_.clear();
  own_made_ = 0;
  own_speech_ = SpeechMade();
  own_stretch_ = 1.0;
  own_refused_ = 0;
  own_reported_ = false;
}

TextWorkBudget* PieceTextWork::Open(const UtteranceMarks& marks,
                                    const std::string& text, int64_t limit,
                                    int64_t bytes) {
  const UtteranceMarks::TextWork& work = marks.text_work();
  if (!work.has_piece() || work.piece() == 0) {
    return OpenNew(marks, text, limit, bytes);
  }
  if (work.piece() != piece_) StartPiece();
  return Begin(
      work.piece(), work,
      work.has_text() ? work.text() : text.substr(0, kTextWorkRecordBytes + 1),
      work.has_limit() ? work.limit() : limit,
      work.has_bytes()
          ? work.bytes()
          : (bytes >= 0 ? bytes : static_cast<int64_t>(text.size())));
}

TextWorkBudget* PieceTextWork::OpenNew(const UtteranceMarks& marks,
                                       const std::string& text, int64_t limit,
                                       int64_t bytes) {
  StartPiece();
  return Begin(NewTextPieceNumber(), marks.text_work(),
               text.substr(0, kTextWorkRecordBytes + 1), limit,
               bytes >= 0 ? bytes : static_cast<int64_t>(text.size()));
}

TextWorkBudget* PieceTextWork::Begin(uint64_t piece,
                                     const UtteranceMarks::TextWork& work,
                                     const std::string& text, int64_t limit,
                                     int64_t bytes) {
  piece_ = piece;
  text_ = text;
  const int64_t before = work.spent() > 0 ? work.spent() : 0;
  // Past the limit counts as just past it, however many stages spent it.
  int64_t spent = std::min(before + own_, limit + 1);
  bool reported = work.reported() || own_reported_;
  // A stage after this one may have spent it on an earlier utterance of the
  // piece.
  bool spent_after = false;
  Pieces().Look(piece, limit, &spent_after, &reported);
  if (spent_after) spent = limit + 1;
  budget_ = std::make_unique<TextWorkBudget>(limit, spent, reported);
  budget_->set_piece(text_);
  budget_->set_piece_bytes(bytes > 0 ? bytes : 0);
  // What the stages before made for the piece and what this stage made for
  // its earlier utterances: one allowance for all of them.
  earlier_made_ = std::max<int64_t>(work.made(), 0);
  made_at_open_ = earlier_made_ + own_made_;
  budget_->set_made(made_at_open_);
  speech_at_open_.phonemes =
      std::max<int64_t>(work.phonemes(), 0) + own_speech_.phonemes;
  speech_at_open_.pause_ms =
      std::max<int64_t>(work.pause_ms(), 0) + own_speech_.pause_ms;
  speech_at_open_.audio_ms =
      std::max<int64_t>(work.audio_ms(), 0) + own_speech_.audio_ms;
  budget_->set_speech(speech_at_open_);
  budget_->set_speech_stretch(
      std::max(own_stretch_, work.speech_stretch() > 1.0f
                                 ? static_cast<double>(work.speech_stretch())
                                 : 1.0));
  budget_->set_refused(work.refused() + own_refused_);
  refused_at_ = budget_->refused();
  budget_->set_spenders(own_spenders_);
  earlier_spender_ = work.top_spender();
  earlier_spent_ = work.top_spent();
  budget_->set_earlier_spender(earlier_spender_, earlier_spent_);
  // What the stages before spent on this utterance of the piece and what
  // this stage spent on its earlier ones may pass the budget together
  // though neither did alone: the piece is spent here, and no operation
  // after would write its record (each finds the budget spent and stops).
  // (A stage on another thread that opens the piece so too leaves the
  // record to the first.)
  if (budget_->Spent() && !budget_->reported()) {
    if (Pieces().ClaimRecord(piece)) {
      budget_->ReportSpent("Work on the piece", text_);
    } else {
      budget_->MarkReported();
    }
  }
  opened_at_ = budget_->spent();
  return budget_.get();
}

void PieceTextWork::Close(UtteranceMarks* marks) {
  if (budget_ == nullptr) return;
  own_ += budget_->spent() - opened_at_;
  Pieces().Update(piece_, budget_->spent(), budget_->reported());
  own_spenders_ = budget_->spenders();
  own_made_ += budget_->made() - made_at_open_;
  const SpeechMade& speech = budget_->speech();
  own_speech_.phonemes += speech.phonemes - speech_at_open_.phonemes;
  own_speech_.pause_ms += speech.pause_ms - speech_at_open_.pause_ms;
  own_speech_.audio_ms += speech.audio_ms - speech_at_open_.audio_ms;
  own_refused_ += budget_->refused() - refused_at_;
  own_stretch_ = std::max(own_stretch_, budget_->speech_stretch());
  own_reported_ = own_reported_ || budget_->reported();
  UtteranceMarks::TextWork* work = marks->mutable_text_work();
  work->set_piece(piece_);
  work->set_limit(budget_->limit());
  work->set_spent(budget_->spent());
  work->set_reported(budget_->reported());
  work->set_text(text_);
  work->set_bytes(budget_->piece_bytes());
  work->set_refused(budget_->refused());
  if (budget_->made() > 0) work->set_made(budget_->made());
  if (speech.phonemes > 0) work->set_phonemes(speech.phonemes);
  if (speech.pause_ms > 0) work->set_pause_ms(speech.pause_ms);
  if (speech.audio_ms > 0) work->set_audio_ms(speech.audio_ms);
  if (budget_->speech_stretch() > 1.0) {
    work->set_speech_stretch(static_cast<float>(budget_->speech_stretch()));
  }
  const std::pair<std::string, int64_t> top = budget_->TopSpender();
  if (!top.first.empty()) {
    work->set_top_spender(top.first);
    work->set_top_spent(top.second);
  }
  budget_.reset();
}

namespace {
std::atomic<int64_t> piece_memory_bytes{kPieceMemoryBytes};
}  // namespace

int64_t PieceMemoryBytes() { return piece_memory_bytes.load(); }

ScopedPieceMemoryBoundForTesting::ScopedPieceMemoryBoundForTesting(
    int64_t bytes)
    : previous_(piece_memory_bytes.exchange(bytes)) {}

ScopedPieceMemoryBoundForTesting::~ScopedPieceMemoryBoundForTesting() {
  piece_memory_bytes.store(previous_);
}

bool RunWithinPieceMemory(const std::string& what, TextWorkBudget* budget,
                          const std::function<void()>& work) {
  std::string refusal;
  const int64_t bound = PieceMemoryBytes();
  if (RunWithinLoadBound(LoadBound::Fixed(what, bound), work, &refusal)) {
    return true;
  }
  budget->Exhaust();
  if (budget->MarkReported()) {
    LOG(ERROR) << what << " stopped: the piece of text \""
               << TextWorkExcerpt(budget->piece()) << "\" took more than the "
               << bound << " bytes of memory that a piece may hold.";
  }
  return false;
}

void TakeOriginalText(Utterance* whole) {
  if (whole->original_sentence().say_size() != 1) return;
  std::string().swap(
      *whole->mutable_original_sentence()->mutable_say(0)->mutable_text());
}

void SetOriginalText(const std::string& text, Utterance* piece) {
  if (piece->original_sentence().say_size() != 1) return;
  piece->mutable_original_sentence()->mutable_say(0)->set_text(text);
}

}  // namespace tts
}  // namespace zovoru
