// The budget of work that one piece of text may cost (a piece as
// tokenization cuts a text: at most 512 bytes), shared by every grammar and
// pronunciation operation run for the piece and for the tokens and words it
// yields: compositions, epsilon removal, reduplication, pushdown expansion,
// best-path searches, grapheme-to-phoneme decodes and the steps between
// them. Each charges the budget with the work it does, in units of one state
// or arc visited or made, or one byte that its output grew by, before it
// makes what it charges for. A piece that spends the budget fails with one
// ERROR record, and a text costs at most its number of pieces times the
// budget, whatever its rules hold: the pieces that a rewrite's output is cut
// into share the budget of the piece they came from.
//
// What a stage makes for a piece (the bytes its rules write, the markup of
// the tokens it yields, the text of the words) is held to one allowance of
// the piece's own bytes (MaxTextOutputBytes of them), whatever the number of
// its tokens or rewrites: a stage that makes more spends the piece's budget,
// with the one record naming what made it.
//
// The budget of the piece being worked on is the thread's current budget,
// opened by a scope. An operation opens a scope of its own: it joins the
// budget already current on its thread (the piece's), or, called on its
// own, works within a fresh budget for as long as it runs. A rule or model
// names the work it charges with a spender, so that the record of a spent
// budget names what spent the most of it.
//
//   TextWorkScope work;                      // the piece's or a fresh one
//   TextWorkSpender spender("Rewrite with rule NUMBERS");
//   for (...) {
//     if (!work.Charge(1)) {                 // spent
//       ReportTextWorkSpent("Rewrite with rule NUMBERS", text);
//       return false;
//     }
//   }
//
// A stage that takes a piece opens its budget for it:
//
//   TextWorkBudget budget(kTextWorkBudget);
//   budget.set_piece(piece_text);
//   budget.set_piece_bytes(piece_text.size());
//   TextWorkScope work(&budget);             // current until the scope ends
#ifndef ZOVORU_TTS_ENGINE_NLP_FST_TEXT_WORK_BUDGET_H_
#define ZOVORU_TTS_ENGINE_NLP_FST_TEXT_WORK_BUDGET_H_

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace zovoru {
namespace tts {

// The work one piece of text may cost, in states and arcs visited or made
// and bytes of output growth. The grammar operations of the shipped voice
// charge a piece of 512 bytes of digits, numbers, money or prose at most
// about 1.5 million.
constexpr int64_t kTextWorkBudget = int64_t{1} << 23;

// How far a rewrite's output may grow past its input, and what a stage may
// make for a piece of text: at most kTextGrowthFactor times its bytes plus
// kTextGrowthBytes. The voice's own rules grow a text by under ten times
// ("$1,048,577.25" becomes 90 bytes); the bytes an output grows by are
// charged to the budget as well.
constexpr int64_t kTextGrowthFactor = 32;
constexpr int64_t kTextGrowthBytes = 256;

// The most bytes that a rewrite of `input_bytes` bytes may write.
constexpr int64_t MaxTextOutputBytes(int64_t input_bytes) {
  return kTextGrowthFactor * input_bytes + kTextGrowthBytes;
}

// The speech that a piece of text may make: the phonemes of its words'
// pronunciations, wherever they come from, the seconds of the pauses that
// its words ask for, and the seconds of audio that synthesis makes of it
// (its frames, counted before they are made), each held to an allowance of
// the piece's bytes. The densest texts of the English voice (digits and
// letters read one by one, "W" after "W", numbers and amounts) make at
// most 6.5 phonemes and 0.5 seconds of audio a byte ("1234567 " over and
// over), and their punctuation asks for pauses of under 0.1 seconds a byte
// ("a, " over and over): the allowances are under 4 times that, with room
// for the pauses that open and close a sentence. A piece whose speech passes
// one of them spends its budget, with one record naming what made the speech.
constexpr int64_t kSpeechPhonemesPerByte = 24;
constexpr int64_t kSpeechPhonemesBase = 64;
constexpr int64_t kSpeechMillisecondsPerByte = 1600;
constexpr int64_t kSpeechMillisecondsBase = 4000;

// The most phonemes that the words of a piece of `bytes` bytes may have.
constexpr int64_t MaxSpeechPhonemes(int64_t bytes) {
  return kSpeechPhonemesPerByte * bytes + kSpeechPhonemesBase;
}
// The most milliseconds of pauses, and of audio, that a piece of `bytes`
// bytes may make.
constexpr int64_t MaxSpeechMilliseconds(int64_t bytes) {
  return kSpeechMillisecondsPerByte * bytes + kSpeechMillisecondsBase;
}

// What stretches the speech of a piece past what its bytes make at the
// voice's own rate: a rate below 1 makes each sound last 1/rate times as
// long, and the audio of the piece, counted as it is synthesized, with it.
// The allowance of audio is that of its bytes times the stretch, at most
// kMaxSpeechStretch (the slowest rate a page may ask for, 0.25): so the
// densest text speaks whole at every rate, while a voice whose durations
// pass the allowance at its own rate passes it at every rate.
constexpr double kMaxSpeechStretch = 4.0;

// A voice's speaking-rate factor (of HMM voices: the durations of its
// states lengthened by up to 7 times their variances) stretches its speech
// too, and the allowance with it: by how much longer than the means of its
// duration distributions the factor makes each utterance, at most
// kMaxVoiceStretch (the largest factor, 7, makes the shipped voice's speech
// about 8 times as long). The means themselves are no stretch: they are
// what the allowance holds a voice to, so that a voice whose durations are
// too long is refused at every rate and every factor.
constexpr double kMaxVoiceStretch = 12.0;

// The most milliseconds of audio that a piece of `bytes` bytes may make
// when its speech is stretched `stretch` times (the rate's stretch times
// the voice's; held to 1 to kMaxSpeechStretch * kMaxVoiceStretch).
int64_t MaxAudioMilliseconds(int64_t bytes, double stretch);

// The most phonemes that one word spelled in `bytes` bytes may be
// pronounced as. The longest words of the English lexicon have 20 phonemes
// ("deinstitutionalization"), a letter alone 7 ("w"); the G2P model reads
// a letter as at most two.
constexpr int64_t kWordPhonemesBase = 64;
constexpr int64_t kWordPhonemesPerByte = 4;
constexpr int64_t MaxWordPhonemes(int64_t bytes) {
  return kWordPhonemesPerByte * bytes + kWordPhonemesBase;
}

// The speech made for a piece so far.
struct SpeechMade {
  int64_t phonemes = 0;
  int64_t pause_ms = 0;
  int64_t audio_ms = 0;
};

// How many bytes of the piece a record of its spent budget shows.
constexpr size_t kTextWorkRecordBytes = 40;

class TextWorkBudget {
 public:
  explicit TextWorkBudget(int64_t limit = kTextWorkBudget, int64_t spent = 0,
                          bool reported = false)
      : limit_(limit), spent_(spent), reported_(reported) {}
  TextWorkBudget(const TextWorkBudget&) = delete;
  TextWorkBudget& operator=(const TextWorkBudget&) = delete;

  // Adds `units` of work (never negative), to the current spender's part
  // too; false once the work passes the limit, and from then on. A charge
  // that would pass the limit counts as reaching just past it: the
  // operations charge large amounts before they do the work, which they then
  // leave undone, so the spent work stays a count of what was done.
  bool Charge(int64_t units) {
    if (units > 0) {
      const int64_t before = spent_;
      spent_ = units > limit_ + 1 - spent_ ? std::max(spent_, limit_ + 1)
                                           : spent_ + units;
      if (spender_ >= 0) spenders_[spender_].second += spent_ - before;
    }
    if (spent_ <= limit_) return true;
    ++refused_;
    return false;
  }
  // Spends what remains of the budget (a piece that made more than its
  // allowance).
  void Exhaust() { Charge(limit_ + 1); }
  bool Spent() const { return spent_ > limit_; }
  // How many charges were refused (the one that passed the limit among
  // them): an operation that stops once the budget is spent makes one.
  int64_t refused() const { return refused_; }
  void set_refused(int64_t refused) { refused_ = refused; }
  int64_t limit() const { return limit_; }
  int64_t spent() const { return spent_; }
  int64_t remaining() const { return spent_ > limit_ ? 0 : limit_ - spent_; }

  // The text of the piece, for the record.
  void set_piece(const std::string& piece) { piece_ = piece; }
  const std::string& piece() const { return piece_; }

  // The bytes of the piece as it came in, of which what a stage makes for
  // it may grow to the allowance; negative (the default: a budget opened by
  // an operation on its own) when the budget holds no allowance.
  void set_piece_bytes(int64_t bytes) { piece_bytes_ = bytes; }
  int64_t piece_bytes() const { return piece_bytes_; }
  int64_t allowance() const {
    return piece_bytes_ < 0 ? -1 : MaxTextOutputBytes(piece_bytes_);
  }
  // What the stage working on the piece made for it so far, in bytes.
  void set_made(int64_t bytes) { made_ = bytes; }
  int64_t made() const { return made_; }
  // Adds `bytes` that `what` made for the piece. False when the budget is
  // spent, or when they take what the stage made past the allowance: the
  // budget is then spent, and its one record (unless written before) names
  // `what` and the allowance.
  bool Make(int64_t bytes, const std::string& what);

  // The speech made for the piece so far (by every stage), and adds
  // `more` that `what` made (a lexicon, a G2P model, the pauses of a rule,
  // a synthesizer). False when the speech passed before, or when it
  // passes one of the allowances of the piece's bytes: the budget is then
  // spent, and its one record (unless written before) names `what`. A
  // budget without an allowance admits any speech. Work spent otherwise
  // refuses no speech: what the piece's words made before is said.
  const SpeechMade& speech() const { return speech_; }
  void set_speech(const SpeechMade& speech) { speech_ = speech; }
  bool Speak(const SpeechMade& more, const std::string& what);
  // How many times as long as at the voice's own rate the piece's speech is
  // asked to be (MaxAudioMilliseconds); 1 unless set.
  void set_speech_stretch(double stretch) { speech_stretch_ = stretch; }
  double speech_stretch() const { return speech_stretch_; }
  // Whether the speech passed one of the piece's allowances.
  bool SpeechPassed() const;
  // When it did, spends the budget and writes the piece's one record of it
  // (unless written before), naming `what`; true when this call wrote it.
  bool ReportSpeechPassed(const std::string& what);
  // Whether adding `more` would pass one of them (or they were passed).
  bool SpeechWouldPass(const SpeechMade& more) const;
  // The audio that every synthesizer made for the piece before (this
  // one's, in speech(), among them), when more run side by side, which
  // Speak adds to: the allowance of audio holds the larger of the two.
  void set_all_audio_ms(int64_t ms) { all_audio_ms_ = ms; }

  // The work charged under each spender's name (in the order they first
  // charged), and the most that one spender of the stages before charged.
  using Spenders = std::vector<std::pair<std::string, int64_t>>;
  const Spenders& spenders() const { return spenders_; }
  void set_spenders(const Spenders& spenders) { spenders_ = spenders; }
  void set_earlier_spender(const std::string& name, int64_t units) {
    earlier_spender_ = name;
    earlier_spent_ = units;
  }
  // The name that charged the most work, of this stage's spenders and the
  // earlier one; empty when none was named.
  std::pair<std::string, int64_t> TopSpender() const;
  // Makes `name` the spender of the charges from now on, unless a spender
  // is already current (the rule that runs an operation names its work, not
  // the operation); true when it did. EndSpender undoes it.
  bool BeginSpender(const std::string& name);
  void EndSpender() { spender_ = -1; }

  // Writes the one ERROR record of the piece's spent budget, naming what
  // spent most of it (the top spender, or `what` where no spender was named:
  // "Rewrite with rule NAME", "Decoding ... with the G2P model ...") and the
  // first bytes of the piece (of `text` where the budget was opened without
  // one); later calls write nothing. True when this call wrote it.
  bool ReportSpent(const std::string& what, const std::string& text = "");
  bool reported() const { return reported_; }
  // Whether no record of `kind` (a failure that is not a spent budget, such
  // as a rewrite past the growth bound) was written for the piece before;
  // marks it written. A stage writes one record of each kind for a piece,
  // whatever the number of its tokens that fail so.
  bool FirstRecordOf(const std::string& kind) {
    return recorded_kinds_.insert(kind).second;
  }
  // Marks the piece's one record as written (by a caller that writes a
  // record of its own); true when none was before.
  bool MarkReported() {
    const bool first = !reported_;
    reported_ = true;
    return first;
  }

 private:
  const int64_t limit_;
  int64_t spent_;
  bool reported_;
  std::string piece_;
  int64_t piece_bytes_ = -1;
  int64_t made_ = 0;
  SpeechMade speech_;
  double speech_stretch_ = 1.0;
  int64_t all_audio_ms_ = 0;
  int64_t refused_ = 0;
  Spenders spenders_;
  int spender_ = -1;
  std::string earlier_spender_;
  int64_t earlier_spent_ = 0;
  std::set<std::string> recorded_kinds_;
};

// The first bytes of `text` for a record: at most kTextWorkRecordBytes,
// not cut inside a UTF-8 character, with "..." where it was cut.
std::string TextWorkExcerpt(const std::string& text);

// The budget current on this thread, or null outside every scope.
TextWorkBudget* CurrentTextWork();

// Whether the budget current on this thread is spent (false outside every
// scope). Writes nothing.
bool TextWorkSpent();

// Writes the one record of the current budget's spending (as ReportSpent,
// naming `what` where no spender was named, and the first bytes of the
// piece, else of `text`), when the budget is spent and its record was not
// written yet.
void ReportTextWorkSpent(const std::string& what, const std::string& text);

// Adds `bytes` that `what` made for the current budget's piece (Make); true
// outside every scope.
bool TextMadeWithin(int64_t bytes, const std::string& what);

// Adds the speech `more` that `what` made for the current budget's piece
// (Speak); true outside every scope.
bool SpeechMadeWithin(const SpeechMade& more, const std::string& what);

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

// Names the work charged to the current budget while it lives: `name`
// ("Verbalization by V1", "Tokenization with rule TOKENIZE") becomes the
// spender, unless one is current already. Outside every scope it does
// nothing.
class TextWorkSpender {
 public:
  explicit TextWorkSpender(const std::string& name);
  ~TextWorkSpender();
  TextWorkSpender(const TextWorkSpender&) = delete;
  TextWorkSpender& operator=(const TextWorkSpender&) = delete;

 private:
  TextWorkBudget* budget_;
};

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_NLP_FST_TEXT_WORK_BUDGET_H_
