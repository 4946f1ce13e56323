// The stage "PronounceStream": owns a plain pronunciation algorithm (lexicon
// lookup with the generator as fallback, no grammar) and sets it up from the
// shared phonology, lexicon and, when the references name them, the
// pronunciation generator and the cross-lingual lexicons. The words that
// the generator reads are read once for each piece of text. An utterance
// pronounced into more phonemes than one synthesis should hold (words that
// a voice file's rules made past what any sentence says) is handed on in
// parts cut at words (CutForSynthesis).
#ifndef ZOVORU_TTS_ENGINE_PIPELINE_TEXTNORM_PRONOUNCE_PRONOUNCE_STREAM_H_
#define ZOVORU_TTS_ENGINE_PIPELINE_TEXTNORM_PRONOUNCE_PRONOUNCE_STREAM_H_

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "strings/strcat.h"
#include "zovoru/tts/engine/base/message_copy.h"
#include "zovoru/tts/engine/nlp/fst/text_work_budget.h"
#include "zovoru/tts/engine/phonology/lexicon/multi_lexicon.h"
#include "zovoru/tts/engine/pipeline/core/tts_error_codes.h"
#include "zovoru/tts/engine/pipeline/core/utterance_marks.h"
#include "zovoru/tts/engine/pipeline/core/utterance_updating_stream.h"
#include "zovoru/tts/engine/pipeline/resources/lexicon_resource.h"
#include "zovoru/tts/engine/pipeline/textnorm/sentence_split_stream.h"
#include "zovoru/tts/engine/textnorm/pronounce/pronounce.h"
#include "zovoru/tts/engine/utterance/playback_data_util.h"
#include "zovoru/vrella3/api/resource_manager.h"

namespace zovoru {
namespace tts {

// Joins `next`, the piece of a sentence that follows `utterance` across a
// cut of the sentence split, onto `utterance`: the frames of the cut (the
// closing token of `utterance`, the opening token of `next`, with their
// words) are taken out, and the other tokens of `next`, with their words
// and their diagnostics, go on after the tokens of `utterance`. Neither may
// have syllables yet, and the sentences they come from must have as many
// say elements. False, with `utterance` unchanged, when they cannot be
// joined.
bool JoinAcrossCut(const Utterance& next, Utterance* utterance);

// The most phonemes that one utterance handed on to the synthesizer may
// hold, a pause that a pause word asks for counted as the phonemes that
// would last as long (SynthesisPhonemes). What synthesis holds grows with
// the length of an utterance's audio (for each phoneme, the parameter
// tracks of its frames, its states' models and labels: about 60 KB with the
// English voice, so that one utterance of this many holds under 200 MB);
// the longest sentences that the sentence split hands on hold under half of
// this (1,122 phonemes in 170 letters "W"), so that only an utterance that
// a voice file's rules grew far past what a sentence says is cut.
constexpr int kMaxSynthesisPhonemes = 3000;
// How long a phoneme lasts, for the count of a pause.
constexpr float kPhonemeSeconds = 0.1f;

// The phonemes of a pronounced utterance, with, for each pause word, as
// many more as its pause (`pause_length`) lasts in kPhonemeSeconds,
// rounded up.
int64_t SynthesisPhonemes(const Utterance& utterance);

// One part of a pronounced utterance cut for synthesis, with how many words
// (pauses left out) the utterance has on the other side of the cut before
// it and of the cut after it: 0 where the part begins or ends where the
// utterance does.
struct SynthesisPart {
  std::unique_ptr<Utterance> utterance;
  uint32 words_before_cut = 0;
  uint32 words_after_cut = 0;
};

// Cuts a pronounced utterance of more than `max_phonemes` phonemes (as
// SynthesisPhonemes counts them) into parts of at most that many (unless
// one word holds more), at word
// boundaries, as the sentence split cuts a long run: each part is framed,
// on the side of each cut, by a phrase break whose pause is that of
// SentenceSplitStream::kJoinPauseSeconds, so that the utterance is read on
// across the cuts; the first part keeps the utterance's opening frame and
// its diagnostics, the last its closing one. A token whose words the cut
// parts is in both parts, with its words on each side. Empty when the
// utterance holds no more than `max_phonemes` phonemes, or when it is not
// laid out as pronunciation leaves an utterance (framed by pauses, every
// link in order), so that it goes on whole.
std::vector<SynthesisPart> CutForSynthesis(const Utterance& utterance,
                                           int max_phonemes);

template <typename A>
class DefaultPronounceStream : public UtteranceUpdatingStream {
 public:
  using UtteranceUpdatingStream::Init;
  // Phonology and lexicon are required. A named pronunciation generator
  // must exist (words outside the lexicons would otherwise become silence
  // unnoticed); an empty name means none. Cross-lingual lexicons are
  // optional: a failed lookup leaves them out.
  Res Init(const ResourceReferenceParams& refs) override {
    Res res =
        resource_manager()->GetResource(refs.phonology_ref(), &phonology_);
    if (res.code() != 0) return res;
    const LexiconResource* lexicon = nullptr;
    res = resource_manager()->GetResource(refs.lexicon_ref(), &lexicon);
    if (res.code() != 0) return res;
    const PronunciationGenerator* generator = nullptr;
    if (refs.has_pronunciation_generator_ref() &&
        !refs.pronunciation_generator_ref().empty()) {
      res = resource_manager()->GetResource(refs.pronunciation_generator_ref(),
                                            &generator);
      if (res.code() != 0) return res;
    }
    const MultiLexicon* cross_lingual = nullptr;
    if (refs.has_cross_lingual_lexicons_ref() &&
        resource_manager()
                ->GetResource(refs.cross_lingual_lexicons_ref(), &cross_lingual)
                .code() != 0) {
      cross_lingual = nullptr;
    }
    if (!algorithm_.Init(phonology_, lexicon->lexicon(), generator,
                         cross_lingual)) {
      return Res(TTS_RUNTIME_ERROR, "Failed to initialize algorithm!");
    }
    return Res();
  }

  // The next utterance that has something to say: one whose every word
  // but its pauses was left unspoken (a sentence of another script, the
  // pieces of a long run of characters that the voice cannot say) is left
  // out, so that it makes no sound and no pause. Where what is left out
  // lay beside a cut of the sentence split (a run of such characters too
  // long for one piece), the pieces on either side of it are joined into
  // one utterance without the cut's frames, so that the words around it
  // are read on as if it had never been there (up to kMaxJoinedTokens
  // tokens: past that the cut stays, with its short pauses). So a piece
  // that ends at a cut waits until the next piece comes. The words left
  // unspoken get one ERROR record for each run of them, however many
  // utterances it spans: the record waits until the run ends (at a word
  // that is said, or at the end of the stream). An utterance of more than
  // kMaxSynthesisPhonemes phonemes goes on in the parts that
  // CutForSynthesis cuts it into, each with the utterance's marks and, as
  // the counts across its cuts, the words of the utterance across each cut
  // with the counts across the utterance's own cuts added.
  Res Read(std::shared_ptr<const vrella::Object>* object) override {
    while (ready_.empty()) {
      std::shared_ptr<const vrella::Object> input;
      const Utterance* in = nullptr;
      const Res res = ReadInputProto(&input, &in);
      if (res.code() < 0) {
        unspoken_.Report();
        if (res.code() != vrella::END_OF_STREAM) return res;
        Release();
        if (ready_.empty()) return res;
        break;
      }
      const Res taken = Take(std::move(input), *in);
      if (taken.code() < 0) return taken;
    }
    *object = std::move(ready_.front());
    ready_.pop_front();
    return Res();
  }

  // The pronunciation of one utterance, for the base's own road of updates
  // (this stage's Read pronounces each utterance through PronounceBeside).
  bool UpdateUtterance(Utterance* utterance) override {
    return PronounceUtterance(utterance).pronounced;
  }

  const A& algorithm() const { return algorithm_; }

  // The most tokens an utterance joined across cuts may hold, once the
  // words left unspoken are out: as many as a piece of the sentence split
  // holds, with its two frames, so that a join holds no more than a piece
  // of words without such characters would (and, where the words on the
  // two sides would make more, they are cut there, as those words would
  // be).
  static constexpr int kMaxJoinedTokens =
      SentenceSplitStream::kMaxPieceTokens + 2;

 private:
  // What the pronunciation of an utterance made of it.
  struct Pronounced {
    // False when it failed (after its ERROR record).
    bool pronounced = false;
    // Whether it had words to say and was left with none.
    bool left_out = false;
    // Whether its piece was refused by its memory bound: it says nothing,
    // and is joined to no other.
    bool refused = false;
    // Whether the words beside its opening and its closing frames were
    // left unspoken.
    bool unspoken_at_start = false;
    bool unspoken_at_end = false;
  };

  // Pronounces the utterance in place within the budget current on the
  // thread, and counts the words it left unspoken into the run they
  // belong to. The words that the generator read for a piece of text serve
  // all the piece's sentences: a word spelled again in the piece is not
  // decoded again.
  Pronounced PronounceUtterance(Utterance* utterance) {
    Pronounce::GeneratedWordsScope scope(GeneratedWordsOfPiece());
    const int words = SpokenWords(*utterance);
    Pronounce::UnspokenWords unspoken;
    Pronounced result;
    if (!algorithm_.Apply(utterance, session_params_.generate_diagnostics(),
                          &unspoken)) {
      return result;
    }
    // Once the piece has spent its budget (here, in a stage before or after
    // this one, the synthesizer among them), what its words leave unsaid
    // is the piece's stop, which its one record names: they get none of
    // their own.
    if (TextWorkSpent()) unspoken = Pronounce::UnspokenWords();
    // A run of such words that the utterance before ended on ends here
    // unless this one begins with such words.
    if (unspoken_.count > 0 && (unspoken.count == 0 || !unspoken.at_start)) {
      unspoken_.Report();
    }
    result.pronounced = true;
    result.unspoken_at_start = unspoken.at_start;
    result.unspoken_at_end = unspoken.at_end;
    unspoken_.Add(unspoken);
    if (unspoken_.count > 0 && !unspoken_.at_end) unspoken_.Report();
    result.left_out = words > 0 && SpokenWords(*utterance) == 0;
    return result;
  }

  // A copy of `in` pronounced within the budget of the piece of text that
  // the marks in `*beside` name, and what the pronunciation made of it;
  // `*beside` becomes the marks to hand on with it, the piece's budget as
  // the pronunciation left it. A pronunciation that fails once the piece
  // has spent its budget (its one record written) leaves the utterance as
  // it came; one whose piece was refused by its memory bound, on this
  // utterance or an earlier one, leaves it out (`refused`). Null
  // (`pronounced` false) when the pronunciation failed.
  std::unique_ptr<Utterance> PronounceBeside(
      const Utterance& in,
      std::shared_ptr<const google::protobuf::Message>* beside,
      Pronounced* result) {
    UtteranceMarks marks = MarksOf(beside->get());
    std::unique_ptr<Utterance> out = OwningCopy(in);
    TextWorkBudget* budget =
        text_work_.Open(marks, FirstSayText(in), TextWorkLimitOf(in));
    // The later utterances of a piece refused here say nothing either.
    bool refused = text_work_.piece() == refused_piece_;
    if (!refused) {
      TextWorkScope scope(budget);
      // What the pronunciation takes for the piece is held to its bound.
      refused = !RunWithinPieceMemory(
          StrCat("The stage \"", name(), "\""), budget,
          [&] { *result = PronounceUtterance(out.get()); });
    }
    if (refused) {
      refused_piece_ = text_work_.piece();
      // The piece refused (its one record written) says nothing: it is
      // left out as one whose every word was left unspoken.
      *result = Pronounced();
      result->pronounced = true;
      result->left_out = true;
      result->refused = true;
      CopyOwningEachPart(in, out.get());
    } else if (!result->pronounced && text_work_.budget()->Spent()) {
      result->pronounced = true;
      CopyOwningEachPart(in, out.get());
    }
    text_work_.Close(&marks);
    // Something else beside the record goes on as it came.
    if (*beside == nullptr ||
        dynamic_cast<const UtteranceMarks*>(beside->get()) != nullptr) {
      *beside = std::make_shared<const UtteranceMarks>(std::move(marks));
    }
    if (!result->pronounced) return nullptr;
    return out;
  }

  // An utterance read, before and after its pronunciation.
  struct Piece {
    // As it came (or as joined), without pronunciations.
    std::shared_ptr<const Utterance> raw;
    // Pronounced; null when it was left out.
    std::unique_ptr<Utterance> out;
    // What goes on beside it (its marks).
    std::shared_ptr<const google::protobuf::Message> beside;
    // Whether the words beside its opening and its closing frames were
    // left unspoken.
    bool unspoken_at_start = false;
    bool unspoken_at_end = false;
    // Whether it ends at a cut, and whether pieces left out followed it.
    bool ends_at_cut = false;
    bool gap = false;
  };

  // The words of the utterance that are no pause.
  // The bytes of the spellings of the utterance's words: what a join makes
  // for the piece, against its allowance.
  static int64_t SpellingBytes(const Utterance& utterance) {
    int64_t bytes = 0;
    for (const Word& word : utterance.linguistic().words()) {
      bytes += static_cast<int64_t>(word.spelling().size());
    }
    return bytes;
  }

  static int SpokenWords(const Utterance& utterance) {
    int words = 0;
    for (const Word& word : utterance.linguistic().words()) {
      if (word.id() != "sil") ++words;
    }
    return words;
  }

  // Pronounces the utterance of `input` and hands it on, holds it, joins it
  // to the piece held, or leaves it out.
  Res Take(std::shared_ptr<const vrella::Object> input, const Utterance& in) {
    if (IsMarkedForPlayback(in) || HasStreamingState(in)) {
      // Passed on as it is, in its place.
      Release();
      const Res res = Publish(in, &input);
      if (res.code() < 0) return res;
      ready_.push_back(std::move(input));
      return Res();
    }
    std::shared_ptr<const google::protobuf::Message> beside =
        vrella::BesideOf(input.get());
    Pronounced pronounced;
    std::unique_ptr<Utterance> out = PronounceBeside(in, &beside, &pronounced);
    if (out == nullptr) {
      return Res(TTS_RUNTIME_ERROR,
                 StrCat(name(), ": Failed to process proto!"));
    }
    if (pronounced.refused) {
      // Nothing of it is said: the piece held goes on alone.
      Release();
      return Res();
    }
    Piece piece;
    piece.beside = std::move(beside);
    piece.ends_at_cut = MarksOf(piece.beside.get()).tokens_after_cut() > 0;
    piece.raw = std::shared_ptr<const Utterance>(std::move(input), &in);
    if (!pronounced.left_out) piece.out = std::move(out);
    piece.unspoken_at_start =
        pronounced.unspoken_at_start || pronounced.left_out;
    piece.unspoken_at_end = pronounced.unspoken_at_end || pronounced.left_out;
    if (held_ != nullptr) {
      if (piece.out == nullptr && piece.ends_at_cut) {
        // Left out between two cuts: the piece held may be joined to the
        // one after.
        held_->gap = true;
        return Res();
      }
      std::unique_ptr<Piece> joined;
      if (held_->out == nullptr || held_->unspoken_at_end || held_->gap ||
          piece.unspoken_at_start) {
        joined = Join(*held_, piece);
      }
      if (joined != nullptr) {
        held_.reset();
        piece = std::move(*joined);
      } else {
        Release();
      }
    }
    if (piece.ends_at_cut) {
      held_ = std::make_unique<Piece>(std::move(piece));
    } else if (piece.out != nullptr) {
      HandOn(std::move(piece.out), std::move(piece.beside));
    }
    return Res();
  }

  // Hands on a pronounced utterance, in parts of at most
  // kMaxSynthesisPhonemes phonemes where it holds more (CutForSynthesis),
  // each with the marks of the utterance and the counts across its cuts.
  void HandOn(std::unique_ptr<Utterance> out,
              std::shared_ptr<const google::protobuf::Message> beside) {
    std::vector<SynthesisPart> parts;
    if (beside == nullptr ||
        dynamic_cast<const UtteranceMarks*>(beside.get()) != nullptr) {
      parts = CutForSynthesis(*out, kMaxSynthesisPhonemes);
    }
    if (parts.empty()) {
      ready_.push_back(std::make_shared<const vrella::MessageObject<Utterance>>(
          std::move(out), std::move(beside)));
      return;
    }
    const UtteranceMarks& marks = MarksOf(beside.get());
    for (size_t k = 0; k < parts.size(); ++k) {
      UtteranceMarks part_marks = marks;
      // The sentence goes on past the utterance's own cuts (the sentence
      // split's): what lies beyond them counts too.
      if (k > 0) {
        part_marks.set_tokens_before_cut(parts[k].words_before_cut +
                                         marks.tokens_before_cut());
      }
      if (k + 1 < parts.size()) {
        part_marks.set_tokens_after_cut(parts[k].words_after_cut +
                                        marks.tokens_after_cut());
      }
      ready_.push_back(std::make_shared<const vrella::MessageObject<Utterance>>(
          std::move(parts[k].utterance),
          std::make_shared<const UtteranceMarks>(std::move(part_marks))));
    }
  }

  // The words generated for the piece of text last opened.
  Pronounce::GeneratedWords* GeneratedWordsOfPiece() {
    if (text_work_.piece() != generated_piece_) {
      generated_.Clear();
      generated_piece_ = text_work_.piece();
    }
    return &generated_;
  }

  // The pieces `before` and `after`, on the two sides of a cut, joined
  // into one without the cut's frames and pronounced; null when they
  // cannot be joined, or when what the joined piece says would take more
  // than kMaxJoinedTokens tokens. Its form without pronunciations is kept
  // without the words left unspoken, so that a run of joins holds no more
  // than what is said. The joined piece is pronounced within the budget of
  // the piece of text that `after` belongs to, with the words already
  // generated for it.
  std::unique_ptr<Piece> Join(const Piece& before, const Piece& after) {
    std::unique_ptr<Utterance> raw = OwningCopy(*before.raw);
    if (!JoinAcrossCut(*after.raw, raw.get())) return nullptr;
    std::unique_ptr<Utterance> out = OwningCopy(*raw);
    const int words = SpokenWords(*out);
    // Their words left unspoken were counted for the record as the pieces
    // came.
    Pronounce::UnspokenWords counted;
    std::vector<int> left_out;
    UtteranceMarks after_marks = MarksOf(after.beside.get());
    bool applied = false;
    {
      TextWorkBudget* budget = text_work_.Open(after_marks, FirstSayText(*out),
                                               TextWorkLimitOf(*out));
      // The words were made for the piece by the stages before (and
      // charged there): what the joins make counts against this stage's
      // own part of the allowance.
      const int64_t earlier = text_work_.earlier_made();
      budget->set_made(budget->made() - earlier);
      TextWorkScope scope(budget);
      Pronounce::GeneratedWordsScope words(GeneratedWordsOfPiece());
      // Their speech was charged as the two pieces came.
      Pronounce::SpeechChargedScope charged;
      RunWithinPieceMemory(StrCat("The stage \"", name(), "\""), budget, [&] {
        applied =
            algorithm_.Apply(out.get(), session_params_.generate_diagnostics(),
                             &counted, &left_out) &&
            TextMadeWithin(SpellingBytes(*out),
                           "Pronunciation of the words joined across a cut");
      });
      budget->set_made(budget->made() + earlier);
    }
    text_work_.Close(&after_marks);
    if (!applied || !Pronounce::LeaveOutWords(left_out, raw.get()) ||
        raw->linguistic().tokens_size() > kMaxJoinedTokens) {
      return nullptr;
    }
    auto joined = std::make_unique<Piece>();
    UtteranceMarks marks = MarksOf(before.beside.get());
    marks.clear_tokens_after_cut();
    const uint32 after_cut = MarksOf(after.beside.get()).tokens_after_cut();
    if (after_cut > 0) marks.set_tokens_after_cut(after_cut);
    *marks.mutable_text_work() = after_marks.text_work();
    // The joined words are those of both pieces: the speech that the
    // stages after make of them may take the allowance of both.
    const UtteranceMarks::TextWork& before_work =
        MarksOf(before.beside.get()).text_work();
    if (before_work.piece() != after_marks.text_work().piece() &&
        before_work.bytes() > 0) {
      marks.mutable_text_work()->set_bytes(after_marks.text_work().bytes() +
                                           before_work.bytes());
    }
    if (marks.ByteSizeLong() > 0) {
      joined->beside = std::make_shared<const UtteranceMarks>(marks);
    }
    if (words == 0 || SpokenWords(*out) > 0) joined->out = std::move(out);
    joined->raw = std::move(raw);
    joined->unspoken_at_start = before.unspoken_at_start;
    joined->unspoken_at_end = after.unspoken_at_end;
    joined->ends_at_cut = after.ends_at_cut;
    return joined;
  }

  // Hands on the piece held, unless it was left out.
  void Release() {
    if (held_ == nullptr) return;
    if (held_->out != nullptr) {
      HandOn(std::move(held_->out), std::move(held_->beside));
    }
    held_.reset();
  }

  const Phonology* phonology_ = nullptr;  // not owned
  A algorithm_;
  // The words generated for the piece last pronounced.
  Pronounce::GeneratedWords generated_;
  uint64_t generated_piece_ = 0;
  // The number of the piece last refused by its memory bound here (0:
  // none), whose later utterances are left out as well.
  uint64_t refused_piece_ = 0;
  // The words left unspoken of a run that may go on in the next utterance.
  Pronounce::UnspokenWords unspoken_;
  // The piece that ends at a cut, until the next one comes.
  std::unique_ptr<Piece> held_;
  // Utterances ready to be handed on.
  std::deque<std::shared_ptr<const vrella::Object>> ready_;
};

typedef DefaultPronounceStream<Pronounce> PronounceStream;

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_PIPELINE_TEXTNORM_PRONOUNCE_PRONOUNCE_STREAM_H_
