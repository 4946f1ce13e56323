#include "zovoru/tts/engine/pipeline/core/text_work_marks.h"

#include <atomic>

namespace zovoru {
namespace tts {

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

const std::string& FirstSayText(const Utterance& utterance) {
  for (const Say& say : utterance.sentence().say()) {
    if (say.has_text()) return say.text();
  }
  static const std::string* const kEmpty = new std::string;
  return *kEmpty;
}

TextWorkBudget* PieceTextWork::Open(const UtteranceMarks& marks,
                                    const std::string& text, int64_t limit) {
  const UtteranceMarks::TextWork& work = marks.text_work();
  if (!work.has_piece() || work.piece() == 0) {
    return OpenNew(marks, text, limit);
  }
  if (work.piece() != piece_) {
    own_ = 0;
    own_reported_ = false;
  }
  return Begin(
      work.piece(), work,
      work.has_text() ? work.text() : text.substr(0, kTextWorkRecordBytes + 1),
      work.has_limit() ? work.limit() : limit);
}

TextWorkBudget* PieceTextWork::OpenNew(const UtteranceMarks& marks,
                                       const std::string& text, int64_t limit) {
  own_ = 0;
  own_reported_ = false;
  return Begin(NewTextPieceNumber(), marks.text_work(),
               text.substr(0, kTextWorkRecordBytes + 1), limit);
}

TextWorkBudget* PieceTextWork::Begin(uint64_t piece,
                                     const UtteranceMarks::TextWork& work,
                                     const std::string& text, int64_t limit) {
  piece_ = piece;
  text_ = text;
  const int64_t before = work.spent() > 0 ? work.spent() : 0;
  budget_ = std::make_unique<TextWorkBudget>(limit, before + own_,
                                             work.reported() || own_reported_);
  budget_->set_piece(text_);
  opened_at_ = budget_->spent();
  return budget_.get();
}

void PieceTextWork::Close(UtteranceMarks* marks) {
  if (budget_ == nullptr) return;
  own_ += budget_->spent() - opened_at_;
  own_reported_ = own_reported_ || budget_->reported();
  UtteranceMarks::TextWork* work = marks->mutable_text_work();
  work->set_piece(piece_);
  work->set_limit(budget_->limit());
  work->set_spent(budget_->spent());
  work->set_reported(budget_->reported());
  work->set_text(text_);
  budget_.reset();
}

}  // namespace tts
}  // namespace zovoru
