#include "zovoru/tts/engine/pipeline/textnorm/sentence_split_stream.h"

#include <algorithm>
#include <string>
#include <utility>

#include "zovoru/tts/engine/pipeline/core/utterance_marks.h"
#include "zovoru/tts/engine/utterance/playback_data_util.h"
#include "zovoru/vrella3/core/registry.h"

namespace zovoru {
namespace tts {
namespace {

// Punctuation without a pause that may follow a sentence end and still
// belong to it (a closing quote and bracket, say), at most this many.
constexpr int kMaxTrailingPunctuation = 4;

// The frame that tokenization puts around a sentence's tokens.
bool IsPhraseBreakFrame(const Token& token) {
  return token.type() == Token::PUNCT && token.phrase_break() &&
         token.has_name() && token.name().empty() &&
         !token.links().has_parent();
}

bool IsSentenceEnd(const Token& token) {
  return token.type() == Token::PUNCT && token.has_pause_length() &&
         token.pause_length() == Token::PAUSE_LONG;
}

bool IsQuietPunctuation(const Token& token) {
  return token.type() == Token::PUNCT && !token.phrase_break() &&
         !token.has_pause_duration() && token.has_pause_length() &&
         token.pause_length() == Token::PAUSE_NONE;
}

bool AsksForPause(const Token& token) {
  return token.type() == Token::PUNCT &&
         (token.phrase_break() || token.has_pause_duration() ||
          (token.has_pause_length() &&
           token.pause_length() != Token::PAUSE_NONE));
}

int Weight(const Token& token) {
  int length = 1;
  if (token.has_start_index() && token.has_end_index() &&
      token.end_index() >= token.start_index()) {
    length = static_cast<int>(
        std::min<uint32>(token.end_index() - token.start_index() + 1,
                         SentenceSplitStream::kMaxTokenWeight));
  } else if (token.has_name()) {
    length = static_cast<int>(std::min<size_t>(
        token.name().size(), SentenceSplitStream::kMaxTokenWeight));
  }
  length = std::max(length, 1);
  return token.type() == Token::SEMIOTIC_CLASS ? 4 * length : length;
}

// Words that lead on to the word after them: a cut after one of them
// would part them from it (an article from its noun, a modal from its
// verb, a preposition from its object).
constexpr const char* kLeadingWords[] = {
    "a",       "about", "across", "after",   "against", "along",   "am",
    "among",   "an",    "and",    "any",     "are",     "around",  "as",
    "at",      "be",    "been",   "before",  "behind",  "being",   "between",
    "beyond",  "both",  "but",    "by",      "can",     "could",   "did",
    "do",      "does",  "during", "each",    "either",  "every",   "for",
    "from",    "had",   "has",    "have",    "he",      "her",     "his",
    "i",       "if",    "in",     "into",    "is",      "it",      "its",
    "may",     "might", "must",   "my",      "near",    "neither", "no",
    "nor",     "not",   "of",     "on",      "onto",    "or",      "our",
    "over",    "shall", "she",    "should",  "so",      "some",    "than",
    "that",    "the",   "their",  "these",   "they",    "this",    "those",
    "through", "to",    "toward", "towards", "under",   "upon",    "very",
    "was",     "we",    "were",   "what",    "when",    "where",   "which",
    "while",   "who",   "whom",   "whose",   "will",    "with",    "within",
    "without", "would", "yet",    "you",     "your",
};

// Conjunctions and relative pronouns: a clause begins at each of them.
constexpr const char* kClauseWords[] = {
    "although", "and",   "because", "but",      "if",      "nor",   "or",
    "since",    "so",    "that",    "though",   "unless",  "until", "when",
    "whenever", "where", "whereas", "wherever", "whether", "which", "while",
    "who",      "whom",  "whose",   "yet",
};

// Prepositions that begin a phrase of their own ("of" and "to" bind too
// closely to the word before them).
constexpr const char* kPhraseWords[] = {
    "about",   "across", "after",  "against", "along",   "among",
    "around",  "at",     "before", "behind",  "beyond",  "between",
    "by",      "during", "for",    "from",    "in",      "into",
    "near",    "on",     "onto",   "over",    "through", "toward",
    "towards", "under",  "upon",   "with",    "within",  "without",
};

template <size_t N>
bool IsOneOf(const std::string& word, const char* const (&words)[N]) {
  for (const char* candidate : words) {
    if (word == candidate) return true;
  }
  return false;
}

std::string Lowered(const std::string& text) {
  std::string lowered = text;
  for (char& c : lowered) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lowered;
}

bool IsCapitalized(const Token& token) {
  return !token.name().empty() && token.name()[0] >= 'A' &&
         token.name()[0] <= 'Z';
}

bool IsWord(const Token& token) {
  return token.type() != Token::PUNCT && token.type() != Token::SEMIOTIC_CLASS;
}

// How weak a place the gap before token `next` (and after `previous`) is to
// cut a run at, as a reader would breathe there: 5 after a mark that asks
// for a pause, 4 before a conjunction or relative pronoun, 3 before a
// preposition, 2 between other words, 1 beside quiet punctuation or
// classified content, 0 where a cut parts what belongs together (a
// leading word from what it leads to, the words of a name, the parts of a
// number or of a mark).
int CutStrength(const Token& previous, const Token& next) {
  if (next.type() == Token::PUNCT) return 0;
  if (AsksForPause(previous)) return 5;
  if (previous.type() == Token::PUNCT) return 1;
  if (previous.type() == Token::SEMIOTIC_CLASS &&
      next.type() == Token::SEMIOTIC_CLASS) {
    return 0;
  }
  if (!IsWord(previous) || !IsWord(next)) return 1;
  if (IsOneOf(Lowered(previous.name()), kLeadingWords)) return 0;
  if (IsCapitalized(previous) && IsCapitalized(next)) return 0;
  const std::string word = Lowered(next.name());
  if (IsOneOf(word, kClauseWords)) return 4;
  if (IsOneOf(word, kPhraseWords)) return 3;
  return 2;
}

// A range [first, last) of token indices; whether it was cut off the run
// before it (`continues`), whether the run goes on after it past a cut
// (`cut`), and whether it is the last piece with no sentence end after it
// (`open`).
struct Piece {
  int first;
  int last;
  bool continues;
  bool cut;
  bool open;
};

// The pieces of the tokens [begin, end).
std::vector<Piece> FindPieces(
    const google::protobuf::RepeatedPtrField<Token>& tokens, int begin,
    int end) {
  std::vector<Piece> pieces;
  int start = begin;
  int weight = 0;
  int non_word = 0;  // the weight of what is not a plain word
  bool continues = false;
  // Ends the piece before token `stop` and reads on from there.
  int i = begin;
  auto close_piece = [&](int stop, bool cut) {
    pieces.push_back({start, stop, continues, cut, false});
    continues = cut;
    start = stop;
    weight = 0;
    non_word = 0;
    i = stop - 1;
  };
  for (; i < end; ++i) {
    const Token& token = tokens.Get(i);
    const int count = i - start + 1;
    const int token_weight = Weight(token);
    weight += token_weight;
    if (!IsWord(token)) non_word += token_weight;
    if (i > start && (weight > SentenceSplitStream::kMaxPieceWeight ||
                      non_word > SentenceSplitStream::kMaxNonWordWeight ||
                      count > SentenceSplitStream::kMaxPieceTokens)) {
      // Too long without a sentence end: cut at the weakest place among
      // the piece's last tokens (the latest of equally weak ones), and
      // read on from the cut. The piece keeps at least kMinPieceTokens
      // tokens, or half of them when its weight ends it sooner.
      const int least = std::max(
          1, std::min(SentenceSplitStream::kMinPieceTokens, count / 2));
      int cut = i;
      int strength = -1;
      for (int c = i; c >= start + least; --c) {
        const int s = CutStrength(tokens.Get(c - 1), tokens.Get(c));
        if (s > strength) {
          strength = s;
          cut = c;
        }
      }
      close_piece(cut, /*cut=*/true);
      continue;
    }
    if (IsSentenceEnd(token)) {
      int stop = i + 1;
      while (stop < end && stop - i <= kMaxTrailingPunctuation &&
             IsQuietPunctuation(tokens.Get(stop))) {
        ++stop;
      }
      close_piece(stop, /*cut=*/false);
      continue;
    }
  }
  if (start < end) pieces.push_back({start, end, continues, false, true});
  return pieces;
}

// A phrase break that frames a piece: that of a sentence's start or end,
// or, on either side of a cut, one whose pause is no longer than the gap
// between two words. At a cut it returns how many tokens the sentence has
// on the cut's other side (`across`, at least 1), which the piece's marks
// carry so that it is spoken as going on across the cut; else 0.
uint32 AddFrame(Utterance* utterance, bool at_cut, int across) {
  Token* token = utterance->mutable_linguistic()->add_tokens();
  token->set_type(Token::PUNCT);
  token->set_name("");
  token->set_phrase_break(true);
  if (!at_cut) return 0;
  token->set_pause_duration(SentenceSplitStream::kJoinPauseSeconds);
  return std::max(across, 1);
}

// Marks whose counts across cuts are `before` and `after` (0: none).
UtteranceMarks WithCuts(UtteranceMarks marks, uint32 before, uint32 after) {
  marks.clear_tokens_before_cut();
  marks.clear_tokens_after_cut();
  if (before > 0) marks.set_tokens_before_cut(before);
  if (after > 0) marks.set_tokens_after_cut(after);
  return marks;
}

void NumberTokens(Utterance* utterance) {
  auto* tokens = utterance->mutable_linguistic()->mutable_tokens();
  for (int t = 0; t < tokens->size(); ++t) {
    tokens->Mutable(t)->mutable_links()->set_own_index(t);
  }
}

}  // namespace

SentenceSplitStream::SentenceSplitStream() = default;
SentenceSplitStream::~SentenceSplitStream() = default;

Res SentenceSplitStream::Init(const ResourceReferenceParams& /*refs*/) {
  return Res();
}

Res SentenceSplitStream::Read(std::shared_ptr<const vrella::Object>* object) {
  while (ready_.empty()) {
    std::shared_ptr<const vrella::Object> input;
    const Utterance* utterance = nullptr;
    const Res res = ReadInputProto(&input, &utterance);
    if (res.code() == vrella::END_OF_STREAM && held_ != nullptr) {
      // The text ended in a piece that said it would go on.
      FlushHeld();
      break;
    }
    if (res.code() < 0) return res;
    Split(std::make_unique<Utterance>(*utterance), MarksOf(input.get()));
  }
  *object = UtteranceObjectWithMarks(std::move(ready_.front().utterance),
                                     ready_.front().marks);
  ready_.pop_front();
  return Res();
}

void SentenceSplitStream::FlushHeld() {
  if (held_ == nullptr) return;
  AddFrame(held_.get(), /*at_cut=*/false, 0);
  NumberTokens(held_.get());
  ready_.push_back({std::move(held_), held_marks_});
  held_marks_.Clear();
}

void SentenceSplitStream::Split(std::unique_ptr<Utterance> utterance,
                                const UtteranceMarks& marks) {
  const LinguisticStructure& structure = utterance->linguistic();
  if (structure.words_size() > 0 || structure.syllables_size() > 0 ||
      structure.phonemes_size() > 0 || HasStreamingState(*utterance) ||
      IsMarkedForPlayback(*utterance)) {
    // Already past the split, or audio to play as it is: passed on whole.
    FlushHeld();
    ready_.push_back({std::move(utterance), marks});
    return;
  }
  const bool goes_on = marks.text_goes_on();
  UtteranceMarks rest = marks;
  rest.clear_text_goes_on();
  const int num_tokens = structure.tokens_size();
  const int begin =
      num_tokens > 0 && IsPhraseBreakFrame(structure.tokens(0)) ? 1 : 0;
  const int end =
      num_tokens > begin && IsPhraseBreakFrame(structure.tokens(num_tokens - 1))
          ? num_tokens - 1
          : num_tokens;

  // The run to cut: the sentence left unfinished by the piece before, if
  // any, and this utterance's tokens, between the opening frame (the held
  // run's or this utterance's) and this utterance's closing one.
  google::protobuf::RepeatedPtrField<Token> tokens;
  tokens.Swap(utterance->mutable_linguistic()->mutable_tokens());
  std::unique_ptr<Diagnostics> diagnostics;
  if (utterance->has_diagnostics()) {
    diagnostics.reset(utterance->release_diagnostics());
  }
  google::protobuf::RepeatedPtrField<Token> run;
  const bool opened = held_ != nullptr || begin == 1;
  // The count across a cut before the opening frame (the held run's, or
  // this utterance's own) and after this utterance's closing frame.
  const uint32 before_opening = held_ != nullptr
                                    ? held_marks_.tokens_before_cut()
                                    : marks.tokens_before_cut();
  held_marks_.Clear();
  if (held_ != nullptr) {
    run.Swap(held_->mutable_linguistic()->mutable_tokens());
    if (held_->has_diagnostics()) {
      std::unique_ptr<Diagnostics> earlier(held_->release_diagnostics());
      if (diagnostics != nullptr) earlier->MergeFrom(*diagnostics);
      diagnostics = std::move(earlier);
    }
    held_.reset();
  } else if (begin == 1) {
    *run.Add() = tokens.Get(0);
  }
  const bool joined = run.size() > (opened ? 1 : 0);
  for (int t = begin; t < end; ++t) *run.Add() = tokens.Get(t);
  const int run_begin = opened ? 1 : 0;
  const int run_end = run.size();
  const std::vector<Piece> pieces = FindPieces(run, run_begin, run_end);
  const bool hold = goes_on && !pieces.empty() && pieces.back().open;
  if (pieces.size() <= 1 && !joined && !hold) {
    // One sentence, or none: the utterance passes as it came.
    utterance->mutable_linguistic()->mutable_tokens()->Swap(&tokens);
    if (diagnostics != nullptr) {
      utterance->set_allocated_diagnostics(diagnostics.release());
    }
    ready_.push_back({std::move(utterance), rest});
    return;
  }

  for (size_t k = 0; k < pieces.size(); ++k) {
    auto piece = std::make_unique<Utterance>(*utterance);
    auto* piece_tokens = piece->mutable_linguistic()->mutable_tokens();
    uint32 before = 0;
    if (k == 0 && opened) {
      *piece_tokens->Add() = std::move(*run.Mutable(0));
      before = before_opening;
    } else {
      before = AddFrame(piece.get(), pieces[k].continues,
                        k > 0 ? pieces[k - 1].last - pieces[k - 1].first : 0);
    }
    for (int t = pieces[k].first; t < pieces[k].last; ++t) {
      *piece_tokens->Add() = std::move(*run.Mutable(t));
    }
    if (k == 0 && diagnostics != nullptr) {
      piece->set_allocated_diagnostics(diagnostics.release());
    }
    if (k + 1 == pieces.size() && hold) {
      // The sentence goes on in the next piece of the text: kept, without
      // its closing frame, until that piece comes.
      held_ = std::move(piece);
      held_marks_ = WithCuts(rest, before, 0);
      return;
    }
    uint32 after = 0;
    if (k + 1 == pieces.size() && end < num_tokens) {
      *piece_tokens->Add() = tokens.Get(num_tokens - 1);
      after = marks.tokens_after_cut();
    } else {
      after = AddFrame(
          piece.get(), pieces[k].cut,
          k + 1 < pieces.size() ? pieces[k + 1].last - pieces[k + 1].first : 0);
    }
    NumberTokens(piece.get());
    ready_.push_back({std::move(piece), WithCuts(rest, before, after)});
  }
}

REGISTER_CLASS(SentenceSplitStream);

}  // namespace tts
}  // namespace zovoru
