#include "zovoru/tts/engine/nlp/fst/text_work_budget.h"

#include <string>

#include "base/logging.h"

namespace zovoru {
namespace tts {

namespace {
thread_local TextWorkBudget* current_budget = nullptr;
}  // namespace

std::string TextWorkExcerpt(const std::string& text) {
  if (text.size() <= kTextWorkRecordBytes) return text;
  size_t end = kTextWorkRecordBytes;
  // Back to the first byte of a character.
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
    --end;
  }
  return text.substr(0, end) + "...";
}

bool TextWorkBudget::ReportSpent(const std::string& what,
                                 const std::string& text) {
  if (reported_) return false;
  reported_ = true;
  LOG(ERROR) << what << " stopped: the piece of text \""
             << TextWorkExcerpt(piece_.empty() ? text : piece_)
             << "\" spent its budget of " << limit_ << " units of work.";
  return true;
}

TextWorkBudget* CurrentTextWork() { return current_budget; }

TextWorkScope::TextWorkScope(int64_t limit)
    : previous_(current_budget), budget_(previous_), own_(limit) {
  if (budget_ == nullptr) {
    budget_ = &own_;
    current_budget = budget_;
  }
}

TextWorkScope::TextWorkScope(TextWorkBudget* budget)
    : previous_(current_budget), budget_(budget), own_(0) {
  current_budget = budget_;
}

TextWorkScope::~TextWorkScope() { current_budget = previous_; }

}  // namespace tts
}  // namespace zovoru
