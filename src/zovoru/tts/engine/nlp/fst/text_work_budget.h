// The budget of work that one piece of text may cost (a piece as
// tokenization cuts a text: at most 512 bytes), shared by every grammar and
// pronunciation operation run for the piece and for the tokens and words it
// yields: compositions, epsilon removal, reduplication, pushdown expansion,
// best-path searches, grapheme-to-phoneme decodes and the steps between
// them. Each charges the budget with the work it does, in units of one state
// or arc visited or made, or one byte that its output grew by. A piece that
// spends the budget fails with one ERROR record, and a text costs at most
// its number of pieces times the budget, whatever its rules hold.
//
// The budget of the piece being worked on is the thread's current budget,
// opened by a scope. An operation opens a scope of its own: it joins the
// budget already current on its thread (the piece's), or, called on its
// own, works within a fresh budget for as long as it runs.
//
//   TextWorkScope work;                      // the piece's or a fresh one
//   for (...) {
//     if (!work.Charge(1)) {                 // spent
//       work.budget()->ReportSpent("Rewrite with rule NUMBERS", text);
//       return false;
//     }
//   }
//
// A stage that takes a piece opens its budget for it:
//
//   TextWorkBudget budget(kTextWorkBudget);
//   budget.set_piece(piece_text);
//   TextWorkScope work(&budget);             // current until the scope ends
#ifndef ZOVORU_TTS_ENGINE_NLP_FST_TEXT_WORK_BUDGET_H_
#define ZOVORU_TTS_ENGINE_NLP_FST_TEXT_WORK_BUDGET_H_

#include <algorithm>
#include <cstdint>
#include <string>

namespace zovoru {
namespace tts {

// The work one piece of text may cost, in states and arcs visited or made
// and bytes of output growth. The grammar operations of the shipped voice
// charge a piece of 512 bytes of digits, numbers, money or prose at most
// about 1.5 million.
constexpr int64_t kTextWorkBudget = int64_t{1} << 23;

// How far a rewrite's output may grow past its input: at most
// kTextGrowthFactor times its bytes plus kTextGrowthBytes. The voice's own
// rules grow a text by under ten times ("$1,048,577.25" becomes 90 bytes);
// the bytes an output grows by are charged to the budget as well.
constexpr int64_t kTextGrowthFactor = 32;
constexpr int64_t kTextGrowthBytes = 256;

// The most bytes that a rewrite of `input_bytes` bytes may write.
constexpr int64_t MaxTextOutputBytes(int64_t input_bytes) {
  return kTextGrowthFactor * input_bytes + kTextGrowthBytes;
}

// How many bytes of the piece a record of its spent budget shows.
constexpr size_t kTextWorkRecordBytes = 40;

class TextWorkBudget {
 public:
  explicit TextWorkBudget(int64_t limit = kTextWorkBudget, int64_t spent = 0,
                          bool reported = false)
      : limit_(limit), spent_(spent), reported_(reported) {}
  TextWorkBudget(const TextWorkBudget&) = delete;
  TextWorkBudget& operator=(const TextWorkBudget&) = delete;

  // Adds `units` of work (never negative); false once the work passes the
  // limit, and from then on. A charge that would pass the limit counts as
  // reaching just past it: the operations charge large amounts before they
  // do the work, which they then leave undone, so the spent work stays a
  // count of what was done.
  bool Charge(int64_t units) {
    if (units > 0) {
      spent_ = units > limit_ + 1 - spent_ ? std::max(spent_, limit_ + 1)
                                           : spent_ + units;
    }
    return spent_ <= limit_;
  }
  bool Spent() const { return spent_ > limit_; }
  int64_t limit() const { return limit_; }
  int64_t spent() const { return spent_; }
  int64_t remaining() const { return spent_ > limit_ ? 0 : limit_ - spent_; }

  // The text of the piece, for the record.
  void set_piece(const std::string& piece) { piece_ = piece; }
  const std::string& piece() const { return piece_; }

  // Writes the one ERROR record of the piece's spent budget, naming what
  // spent it (`what`: "Rewrite with rule NAME", "The G2P model ...") and the
  // first bytes of the piece (of `text` where the budget was opened without
  // one); later calls write nothing. True when this call wrote it.
  bool ReportSpent(const std::string& what, const std::string& text = "");
  bool reported() const { return reported_; }

 private:
  const int64_t limit_;
  int64_t spent_;
  bool reported_;
  std::string piece_;
};

// The first bytes of `text` for a record: at most kTextWorkRecordBytes,
// not cut inside a UTF-8 character, with "..." where it was cut.
std::string TextWorkExcerpt(const std::string& text);

// The budget current on this thread, or null outside every scope.
TextWorkBudget* CurrentTextWork();

// Makes a budget current on this thread while it lives.
class TextWorkScope {
 public:
  // Joins the budget current on this thread, or, if there is none, opens a
  // fresh one of `limit` units for the scope's life.
  explicit TextWorkScope(int64_t limit = kTextWorkBudget);
  // Makes `budget` (not null; it outlives the scope) current for the scope.
  explicit TextWorkScope(TextWorkBudget* budget);
  ~TextWorkScope();
  TextWorkScope(const TextWorkScope&) = delete;
  TextWorkScope& operator=(const TextWorkScope&) = delete;

  TextWorkBudget* budget() const { return budget_; }
  bool Charge(int64_t units) { return budget_->Charge(units); }
  bool Spent() const { return budget_->Spent(); }

 private:
  TextWorkBudget* previous_;
  TextWorkBudget* budget_;
  TextWorkBudget own_;
};

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_NLP_FST_TEXT_WORK_BUDGET_H_
