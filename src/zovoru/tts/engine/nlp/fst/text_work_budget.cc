/*
 * Holds the work, output bytes and speech of one piece of text to their limits, through a budget
 * that a thread-local pointer makes reachable without passing it along. Scopes set and restore
 * that pointer, spenders tag the charges made while they live, and the free functions forward to
 * the current budget or let everything through when there is none. Passing the output or speech
 * allowance exhausts the work budget too, so later charges are refused. One reported flag is
 * shared by the three reporting paths, which keeps a piece to a single record.
 */
#include "zovoru/tts/engine/nlp/fst/text_work_budget.h"

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>

#include "base/logging.h"

namespace zovoru {
namespace tts {

namespace {
// Scopes nest by each saving the value it found here, so they must end in reverse order on the
// thread that opened them.
thread_local TextWorkBudget* current_budget = nullptr;
}  // namespace

std::string TextWorkExcerpt(const std::string& text) {
  if (text.size() <= kTextWorkRecordBytes) return text;
  size_t end = kTextWorkRecordBytes;
  // Back to the first byte of a character.
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
    // With a three-byte character at offsets 39 to 41, text[40] is a continuation byte, so end
    // drops to 39 and the whole character is left out.
    --end;
  }
  return text.substr(0, end) + "...";
}

std::pair<std::string, int64_t> TextWorkBudget::TopSpender() const {
  std::pair<std::string, int64_t> top(earlier_spender_, earlier_spent_);
  if (top.first.empty()) top.second = 0;
  for (const auto& spender : spenders_) {
    // The strict comparison keeps the earlier entry on a tie, while the empty-name test lets a
    // first spender win even with 0 units.
    if (top.first.empty() || spender.second > top.second) top = spender;
  }
  return top;
}

bool TextWorkBudget::BeginSpender(const std::string& name) {
  // A caller that gets false must not call EndSpender, which would clear the outer spender.
  if (spender_ >= 0) return false;
  for (size_t i = 0; i < spenders_.size(); ++i) {
    if (spenders_[i].first == name) {
      spender_ = static_cast<int>(i);
      return true;
    }
  }
  spenders_.emplace_back(name, 0);
  // Kept as an index because a later emplace_back may move the vector's elements. A name seen
  // before reuses its entry, so its charges add up.
  spender_ = static_cast<int>(spenders_.size()) - 1;
  return true;
}

bool TextWorkBudget::Make(int64_t bytes, const std::string& what) {
  if (Spent()) return false;
  if (bytes > 0) made_ += bytes;
  const int64_t allowed = allowance();
  // A 10-byte piece is allowed 32 * 10 + 256 = 576 bytes: a total of 576 is accepted, 577 exhausts
  // the budget.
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

bool TextWorkBudget::Speak(const SpeechMade& more, const std::string& what) {
  // Tests the speech allowances rather than Spent(), so a budget used up by other work still
  // admits speech.
  if (SpeechPassed()) return false;
  speech_.phonemes += std::max<int64_t>(more.phonemes, 0);
  speech_.pause_ms += std::max<int64_t>(more.pause_ms, 0);
  speech_.audio_ms += std::max<int64_t>(more.audio_ms, 0);
  // Zero means no shared total was set. Otherwise it already includes this budget's audio and has
  // to grow in step with it.
  if (all_audio_ms_ > 0) all_audio_ms_ += std::max<int64_t>(more.audio_ms, 0);
  if (piece_bytes_ < 0) return true;
  if (!SpeechPassed()) return true;
  ReportSpeechPassed(what);
  return false;
}

bool TextWorkBudget::ReportSpeechPassed(const std::string& what) {
  if (!SpeechPassed()) return false;
  const int64_t phonemes = MaxSpeechPhonemes(piece_bytes_);
  const int64_t ms = MaxSpeechMilliseconds(piece_bytes_);
  const int64_t audio_ms = MaxAudioMilliseconds(piece_bytes_, speech_stretch_);
  Exhaust();
  if (!reported_) {
    reported_ = true;
    std::ostringstream passed;
    // The tests run in a fixed order and only the first allowance passed is named; since
    // SpeechPassed() held, the last branch can only be audio.
    if (speech_.phonemes > phonemes) {
      passed << speech_.phonemes << " phonemes, of " << phonemes;
    } else if (speech_.pause_ms > ms) {
      passed << speech_.pause_ms / 1000.0 << " seconds of pauses, of "
             << ms / 1000.0;
    } else {
      passed << std::max(speech_.audio_ms, all_audio_ms_) / 1000.0
             << " seconds of audio, of " << audio_ms / 1000.0;
    }
    LOG(ERROR) << what << " stopped: the speech of the piece of text \""
               << TextWorkExcerpt(piece_) << "\" passes the allowance of its "
               << piece_bytes_ << " bytes (" << passed.str() << ").";
    return true;
  }
  return false;
}

bool TextWorkBudget::SpeechPassed() const {
  if (piece_bytes_ < 0) return false;
  const int64_t ms = MaxSpeechMilliseconds(piece_bytes_);
  return speech_.phonemes > MaxSpeechPhonemes(piece_bytes_) ||
         speech_.pause_ms > ms ||
         std::max(speech_.audio_ms, all_audio_ms_) >
             MaxAudioMilliseconds(piece_bytes_, speech_stretch_);
}

bool TextWorkBudget::SpeechWouldPass(const SpeechMade& more) const {
  if (piece_bytes_ < 0) return false;
  if (SpeechPassed()) return true;
  const int64_t ms = MaxSpeechMilliseconds(piece_bytes_);
  // Clamps negatives and adds to the larger audio total just as Speak would, but changes nothing,
  // so the answer matches what Speak would then find.
  return speech_.phonemes + std::max<int64_t>(more.phonemes, 0) >
             MaxSpeechPhonemes(piece_bytes_) ||
         speech_.pause_ms + std::max<int64_t>(more.pause_ms, 0) > ms ||
         std::max(speech_.audio_ms, all_audio_ms_) +
                 std::max<int64_t>(more.audio_ms, 0) >
             MaxAudioMilliseconds(piece_bytes_, speech_stretch_);
}

int64_t MaxAudioMilliseconds(int64_t bytes, double stretch) {
  // NaN and what is below 1 count as 1.
  const double held =
      stretch > 1.0 ? std::min(stretch, kMaxSpeechStretch * kMaxVoiceStretch)
                    : 1.0;
  // Rounds up so that a fraction never lowers the allowance: 1 byte at stretch 1.0001 gives
  // 5600.56, hence 5601 ms.
  return static_cast<int64_t>(
      std::ceil(held * static_cast<double>(MaxSpeechMilliseconds(bytes))));
}

bool TextWorkBudget::ReportSpent(const std::string& what,
                                 const std::string& text) {
  // Does not check that the budget is spent; ReportTextWorkSpent does so before calling.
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

bool SpeechMadeWithin(const SpeechMade& more, const std::string& what) {
  return current_budget == nullptr || current_budget->Speak(more, what);
}

TextWorkSpender::TextWorkSpender(const std::string& name)
    : budget_(current_budget) {
  // Dropping the pointer when another spender is current keeps this destructor from ending the
  // outer one.
  if (budget_ != nullptr && !budget_->BeginSpender(name)) budget_ = nullptr;
}

TextWorkSpender::~TextWorkSpender() {
  if (budget_ != nullptr) budget_->EndSpender();
}

TextWorkScope::TextWorkScope(int64_t limit)
    : previous_(current_budget), budget_(previous_), own_(limit) {
  // When a budget is already current, `limit` has no effect and own_ stays unused.
  if (budget_ == nullptr) {
    budget_ = &own_;
    current_budget = budget_;
  }
}

TextWorkScope::TextWorkScope(TextWorkBudget* budget)
    : previous_(current_budget), budget_(budget), own_(0) {
  // Replaces the current budget instead of joining it; the outer one receives no charges through
  // the thread's pointer until this scope ends.
  current_budget = budget_;
}

TextWorkScope::~TextWorkScope() { current_budget = previous_; }

}  // namespace tts
}  // namespace zovoru
