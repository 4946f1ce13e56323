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

std::pair<std::string, int64_t> TextWorkBudget::TopSpender() const {
  std::pair<std::string, int64_t> top(earlier_spender_, earlier_spent_);
  if (top.first.empty()) top.second = 0;
  for (const auto& spender : spenders_) {
    if (top.first.empty() || spender.second > top.second) top = spender;
  }
  return top;
}

bool TextWorkBudget::BeginSpender(const std::string& name) {
  if (spender_ >= 0) return false;
  for (size_t i = 0; i < spenders_.size(); ++i) {
    if (spenders_[i].first == name) {
      spender_ = static_cast<int>(i);
      return true;
    }
  }
  spenders_.emplace_back(name, 0);
  spender_ = static_cast<int>(spenders_.size()) - 1;
  return true;
}

bool TextWorkBudget::Make(int64_t bytes, const std::string& what) {
  if (Spent()) return false;
  if (bytes > 0) made_ += bytes;
  const int64_t allowed = allowance();
  if (allowed < 0 || made_ <= allowed) return true;
  Exhaust();
  if (!reported_) {
    reported_ = true;
    LOG(ERROR) << what << " stopped: what it made for the piece of text \""
               << TextWorkExcerpt(piece_) << "\" (" << made_
               << " bytes) passes the allowance of its " << piece_bytes_
               << " bytes (" << allowed << " bytes).";
  }
  return false;
}

bool TextWorkBudget::ReportSpent(const std::string& what,
                                 const std::string& text) {
  if (reported_) return false;
  reported_ = true;
  const std::string top = TopSpender().first;
  LOG(ERROR) << (top.empty() ? what : top) << " stopped: the piece of text \""
             << TextWorkExcerpt(piece_.empty() ? text : piece_)
             << "\" spent its budget of " << limit_ << " units of work.";
  return true;
}

TextWorkBudget* CurrentTextWork() { return current_budget; }

bool TextWorkSpent() {
  return current_budget != nullptr && current_budget->Spent();
}

void ReportTextWorkSpent(const std::string& what, const std::string& text) {
  if (current_budget == nullptr || !current_budget->Spent()) return;
  current_budget->ReportSpent(what, text);
}

bool TextMadeWithin(int64_t bytes, const std::string& what) {
  return current_budget == nullptr || current_budget->Make(bytes, what);
}

TextWorkSpender::TextWorkSpender(const std::string& name)
    : budget_(current_budget) {
  if (budget_ != nullptr && !budget_->BeginSpender(name)) budget_ = nullptr;
}

TextWorkSpender::~TextWorkSpender() {
  if (budget_ != nullptr) budget_->EndSpender();
}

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
