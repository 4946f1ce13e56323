#include "zovoru/tts/engine/pipeline/textnorm/sentence_split_stream.h"

#include <algorithm>
#include <string>
#include <utility>

#include "i18n/utf8/case_conversion.h"
#include "i18n/utf8/rune_properties.h"
#include "i18n/utf8/utf8.h"
#include "zovoru/tts/engine/base/message_copy.h"
#include "zovoru/tts/engine/pipeline/core/utterance_marks.h"
#include "zovoru/tts/engine/textnorm/base/tokenize_and_classify_grm.h"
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

// The marks that end a sentence in the scripts of the world, as inclusive
// code-point ranges: the Unicode sentence terminals (full stops, question
// and exclamation marks of every script, the CJK and halfwidth forms, the
// danda, the Arabic, Armenian and Ethiopic marks), and the Tibetan shad and
// the Khmer khan, which end sentences in scripts written without blanks
// between words.
constexpr struct {
  int first, last;
} kSentenceFinalMarks[] = {
    {0x21, 0x21},       {0x2E, 0x2E},       {0x3F, 0x3F},
    {0x589, 0x589},     {0x61D, 0x61F},     {0x6D4, 0x6D4},
    {0x700, 0x702},     {0x7F9, 0x7F9},     {0x837, 0x837},
    {0x839, 0x839},     {0x83D, 0x83E},     {0x964, 0x965},
    {0xF0D, 0xF0E},     {0x104A, 0x104B},   {0x1362, 0x1362},
    {0x1367, 0x1368},   {0x166E, 0x166E},   {0x1735, 0x1736},
    {0x17D4, 0x17D5},   {0x1803, 0x1803},   {0x1809, 0x1809},
    {0x1944, 0x1945},   {0x1AA8, 0x1AAB},   {0x1B5A, 0x1B5B},
    {0x1B5E, 0x1B5F},   {0x1B7D, 0x1B7E},   {0x1C3B, 0x1C3C},
    {0x1C7E, 0x1C7F},   {0x203C, 0x203D},   {0x2047, 0x2049},
    {0x2E2E, 0x2E2E},   {0x2E3C, 0x2E3C},   {0x2E53, 0x2E54},
    {0x3002, 0x3002},   {0xA4FF, 0xA4FF},   {0xA60E, 0xA60F},
    {0xA6F3, 0xA6F3},   {0xA6F7, 0xA6F7},   {0xA876, 0xA877},
    {0xA8CE, 0xA8CF},   {0xA92F, 0xA92F},   {0xA9C8, 0xA9C9},
    {0xAA5D, 0xAA5F},   {0xAAF0, 0xAAF1},   {0xABEB, 0xABEB},
    {0xFE52, 0xFE52},   {0xFE56, 0xFE57},   {0xFF01, 0xFF01},
    {0xFF0E, 0xFF0E},   {0xFF1F, 0xFF1F},   {0xFF61, 0xFF61},
    {0x10A56, 0x10A57}, {0x10F55, 0x10F59}, {0x10F86, 0x10F89},
    {0x11047, 0x11048}, {0x110BE, 0x110C1}, {0x11141, 0x11143},
    {0x111C5, 0x111C6}, {0x111CD, 0x111CD}, {0x111DE, 0x111DF},
    {0x11238, 0x11239}, {0x1123B, 0x1123C}, {0x112A9, 0x112A9},
    {0x1144B, 0x1144C}, {0x115C2, 0x115C3}, {0x115C9, 0x115D7},
    {0x11641, 0x11642}, {0x1173C, 0x1173E}, {0x11944, 0x11944},
    {0x11946, 0x11946}, {0x11A42, 0x11A43}, {0x11A9B, 0x11A9C},
    {0x11C41, 0x11C42}, {0x11EF7, 0x11EF8}, {0x16A6E, 0x16A6F},
    {0x16AF5, 0x16AF5}, {0x16B37, 0x16B38}, {0x16B44, 0x16B44},
    {0x16E98, 0x16E98}, {0x1BC9F, 0x1BC9F}, {0x1DA88, 0x1DA88},
};

// Whether the text is one or more sentence-final marks and nothing else.
bool IsSentenceFinalText(const std::string& text) {
  if (text.empty()) return false;
  const char* p = text.data();
  int left = static_cast<int>(text.size());
  while (left > 0) {
    int rune = 0;
    int consumed = 0;
    if (!DecodeRuneStrict(p, left, &rune, &consumed) || consumed <= 0) {
      return false;
    }
    bool final_mark = false;
    for (const auto& range : kSentenceFinalMarks) {
      if (rune >= range.first && rune <= range.last) {
        final_mark = true;
        break;
      }
    }
    if (!final_mark) return false;
    p += consumed;
    left -= consumed;
  }
  return true;
}

// A punctuation token that asks for a long pause, or one made of the
// sentence-final marks of any script: tokenizers that give their marks only
// a phrase break (the Japanese tokenizer's "。", say) end sentences too.
bool IsSentenceEnd(const Token& token) {
  if (token.type() != Token::PUNCT) return false;
  if (token.has_pause_length() && token.pause_length() == Token::PAUSE_LONG) {
    return true;
  }
  return IsSentenceFinalText(token.name());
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

// The length of a token in the text; a punctuation mark's is that of what
// is read of it, so that a run of hyphens read as one dash ("----") weighs
// as the dash.
uint32 TextLength(const Token& token) {
  if (token.type() == Token::PUNCT && token.has_name() &&
      !token.name().empty()) {
    return static_cast<uint32>(token.name().size());
  }
  if (token.has_start_index() && token.has_end_index() &&
      token.end_index() >= token.start_index()) {
    return token.end_index() - token.start_index() + 1;
  }
  return 1;
}

// The weight of a token; `in_long_run`: it lies in a long run of the text
// without blanks (InLongRuns).
int Weight(const Token& token, bool in_long_run) {
  int length = 1;
  if (token.type() == Token::PUNCT && token.has_name() &&
      !token.name().empty()) {
    length = static_cast<int>(std::min<uint32>(
        TextLength(token), SentenceSplitStream::kMaxTokenWeight));
  } else if (token.has_start_index() && token.has_end_index() &&
             token.end_index() >= token.start_index()) {
    length = static_cast<int>(
        std::min<uint32>(token.end_index() - token.start_index() + 1,
                         SentenceSplitStream::kMaxTokenWeight));
  } else if (token.has_name()) {
    length = static_cast<int>(std::min<size_t>(
        token.name().size(), SentenceSplitStream::kMaxTokenWeight));
  }
  length = std::max(length, 1);
  return token.type() == Token::SEMIOTIC_CLASS || in_long_run
             ? SentenceSplitStream::kDenseWeightFactor * length
             : length;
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
  return Utf8ToLower(LanguageLocale(), text);
}

// Whether the token's first character is an upper or title case letter, in
// any script ("Zola", "Émile", "Łukasz", "Лев").
bool IsCapitalized(const Token& token) {
  const std::string& name = token.name();
  if (name.empty()) return false;
  int rune = 0;
  int consumed = 0;
  if (!DecodeRuneStrict(name.data(), static_cast<int>(name.size()), &rune,
                        &consumed)) {
    return false;
  }
  return IsUpperRune(rune) || IsTitleRune(rune);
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

// Whether token `next` follows token `previous` in the text with no blank
// between them.
bool Adjoins(const Token& previous, const Token& next) {
  return previous.has_end_index() && next.has_start_index() &&
         next.start_index() == previous.end_index() + 1;
}

// For each of the tokens [begin, end) (indexed from `begin`), whether it
// lies in a run of the text without blanks that tokenization cuts into
// groups (one longer than its kMaxRunBytes): a line of letters, a base64
// line, a number of thousands of digits. Such groups are no words a person
// writes: they weigh as classified content, and as what is not a plain
// word.
std::vector<bool> InLongRuns(
    const google::protobuf::RepeatedPtrField<Token>& tokens, int begin,
    int end) {
  std::vector<bool> in_run(end - begin, false);
  for (int first = begin; first < end;) {
    int last = first;
    while (last + 1 < end && Adjoins(tokens.Get(last), tokens.Get(last + 1))) {
      ++last;
    }
    uint32 length = 0;
    for (int t = first; t <= last; ++t) length += TextLength(tokens.Get(t));
    if (last > first && length > TokenizeAndClassifyGrm::kMaxRunBytes) {
      std::fill(in_run.begin() + (first - begin),
                in_run.begin() + (last - begin) + 1, true);
    }
    first = last + 1;
  }
  return in_run;
}

// The pieces of the tokens [begin, end).
std::vector<Piece> FindPieces(
    const google::protobuf::RepeatedPtrField<Token>& tokens, int begin,
    int end) {
  std::vector<Piece> pieces;
  const std::vector<bool> in_long_run = InLongRuns(tokens, begin, end);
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
    const bool dense = in_long_run[i - begin];
    const int token_weight = Weight(token, dense);
    weight += token_weight;
    if (!IsWord(token) || dense) non_word += token_weight;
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
      // A run of sentence ends ("...", "?!", ". . .") ends one sentence,
      // with the punctuation without a pause among and after them.
      int stop = i + 1;
      int quiet = 0;
      while (stop < end) {
        const Token& next = tokens.Get(stop);
        if (IsSentenceEnd(next)) {
          quiet = 0;
        } else if (!IsQuietPunctuation(next) ||
                   ++quiet > kMaxTrailingPunctuation) {
          break;
        }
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
    Split(OwningCopy(*utterance), MarksOf(input.get()));
  }
  *object = UtteranceObjectWithMarks(std::move(ready_.front().utterance),
                                     ready_.front().marks);
  ready_.pop_front();
  return Res();
}

void SentenceSplitStream::DropLeadingSentenceEnds(Utterance* utterance) {
  auto* tokens = utterance->mutable_linguistic()->mutable_tokens();
  const int begin =
      !tokens->empty() && IsPhraseBreakFrame(tokens->Get(0)) ? 1 : 0;
  int end = begin;
  while (end < tokens->size() && !IsPhraseBreakFrame(tokens->Get(end)) &&
         (IsSentenceEnd(tokens->Get(end)) ||
          IsQuietPunctuation(tokens->Get(end)))) {
    ++end;
  }
  if (end == begin) return;
  tokens->DeleteSubrange(begin, end - begin);
  NumberTokens(utterance);
}

namespace {

// A punctuation mark that asks for a pause and ends no sentence; a pause
// that the markup asks for (with its duration) is none.
bool IsPauseMark(const Token& token) {
  return AsksForPause(token) && !IsSentenceEnd(token) &&
         !IsPhraseBreakFrame(token) && !token.has_pause_duration();
}

}  // namespace

int SentenceSplitStream::MergePauseMarkRuns(int marks_before,
                                            Utterance* utterance) {
  auto* tokens = utterance->mutable_linguistic()->mutable_tokens();
  // The marks of the run so far, and the last one kept in this utterance
  // (-1: none).
  int marks = marks_before;
  int last_kept = -1;
  int kept = 0;
  bool dropped = false;
  for (int t = 0; t < tokens->size(); ++t) {
    const Token& token = tokens->Get(t);
    if (IsPauseMark(token)) {
      if (++marks > kMaxPauseMarkRun) {
        if (last_kept >= 0) {
          Token* last = tokens->Mutable(last_kept);
          if (token.has_pause_length() &&
              (!last->has_pause_length() ||
               token.pause_length() > last->pause_length())) {
            last->set_pause_length(token.pause_length());
          }
          if (token.phrase_break()) last->set_phrase_break(true);
        }
        dropped = true;
        continue;
      }
      last_kept = kept;
    } else if (IsQuietPunctuation(token)) {
      // The punctuation without a pause among the marks left out (the
      // hyphens of ",-,-,-") says nothing and goes with them, so that no
      // run of tokens is left that grows with the run.
      if (marks > kMaxPauseMarkRun) {
        dropped = true;
        continue;
      }
    } else if (!IsPhraseBreakFrame(token)) {
      marks = 0;
      last_kept = -1;
    }
    if (kept != t) tokens->SwapElements(kept, t);
    ++kept;
  }
  if (dropped) {
    tokens->DeleteSubrange(kept, tokens->size() - kept);
    NumberTokens(utterance);
  }
  return marks;
}

UtteranceMarks SentenceSplitStream::Widened(UtteranceMarks marks) const {
  const uint64_t piece = marks.text_work().piece();
  if (piece == 0 || piece != widened_piece_ || widened_bytes_ <= 0) {
    return marks;
  }
  UtteranceMarks::TextWork* work = marks.mutable_text_work();
  work->set_bytes(std::max<int64_t>(work->bytes(), 0) + widened_bytes_);
  return marks;
}

int64_t SentenceSplitStream::HeldBytes(const Utterance& held, int64_t bound) {
  const auto& tokens = held.linguistic().tokens();
  int first = 0;
  while (first < tokens.size() && !tokens.Get(first).has_start_index()) {
    ++first;
  }
  int last = tokens.size() - 1;
  while (last >= first && !tokens.Get(last).has_end_index()) --last;
  if (first >= tokens.size() || last < first) return bound;
  const int64_t span = static_cast<int64_t>(tokens.Get(last).end_index()) -
                       static_cast<int64_t>(tokens.Get(first).start_index()) +
                       1;
  return span > 0 && span < bound ? span : bound;
}

namespace {

// Punctuation that the voice passes over without a sound or a pause (a
// quote, a bracket that asks for none, "_", "*", a control character).
bool SaysNothing(const Token& token) {
  return token.type() == Token::PUNCT && !token.phrase_break() &&
         !token.has_pause_duration() &&
         (!token.has_pause_length() ||
          token.pause_length() == Token::PAUSE_NONE) &&
         token.has_name() && !token.name().empty() && !IsSentenceEnd(token);
}

}  // namespace

int SentenceSplitStream::DropQuietRuns(int quiet_before, Utterance* utterance) {
  auto* tokens = utterance->mutable_linguistic()->mutable_tokens();
  int quiet = quiet_before;
  int kept = 0;
  bool dropped = false;
  for (int t = 0; t < tokens->size(); ++t) {
    const Token& token = tokens->Get(t);
    if (SaysNothing(token)) {
      if (++quiet > kMaxQuietRun) {
        dropped = true;
        continue;
      }
    } else if (!IsPhraseBreakFrame(token)) {
      quiet = 0;
    }
    if (kept != t) tokens->SwapElements(kept, t);
    ++kept;
  }
  if (dropped) {
    tokens->DeleteSubrange(kept, tokens->size() - kept);
    NumberTokens(utterance);
  }
  return quiet;
}

void SentenceSplitStream::FlushHeld() {
  if (held_ == nullptr) return;
  AddFrame(held_.get(), /*at_cut=*/false, 0);
  NumberTokens(held_.get());
  ready_.push_back({std::move(held_), held_marks_});
  held_marks_.Clear();
  held_piece_ = 0;
  held_bytes_ = 0;
  held_bound_ = 0;
}

void SentenceSplitStream::Split(std::unique_ptr<Utterance> utterance,
                                const UtteranceMarks& marks) {
  const LinguisticStructure& structure = utterance->linguistic();
  if (structure.words_size() > 0 || structure.syllables_size() > 0 ||
      structure.phonemes_size() > 0 || HasStreamingState(*utterance) ||
      IsMarkedForPlayback(*utterance)) {
    // Already past the split, or audio to play as it is: passed on whole.
    FlushHeld();
    after_sentence_end_ = false;
    pause_marks_before_ = 0;
    quiet_before_ = 0;
    ready_.push_back({std::move(utterance), Widened(marks)});
    return;
  }
  const bool goes_on = marks.text_goes_on();
  // A sentence held from the pieces of text before is read on into this
  // one and spoken with it: what it makes is charged to this piece, whose
  // allowance counts the bytes of the sentence in those pieces as well as
  // its own, so that a sentence, however long and wherever the text was cut,
  // is held to an allowance of all of its bytes.
  const uint64_t piece_number = marks.text_work().piece();
  const int64_t piece_bytes = std::max<int64_t>(marks.text_work().bytes(), 0);
  if (held_ != nullptr && piece_number != 0 && piece_number != held_piece_ &&
      held_bytes_ > 0) {
    if (widened_piece_ != piece_number) {
      widened_piece_ = piece_number;
      widened_bytes_ = 0;
    }
    widened_bytes_ += held_bytes_;
  }
  // The bytes of the pieces that the sentence held so far came from, which
  // the part of it that this piece holds on adds to.
  const int64_t held_bound = held_ == nullptr ? 0 : held_bound_;
  const uint64_t held_piece = held_ == nullptr ? 0 : held_piece_;
  held_piece_ = 0;
  held_bytes_ = 0;
  held_bound_ = 0;
  UtteranceMarks rest = Widened(marks);
  rest.clear_text_goes_on();
  const bool after_sentence_end = after_sentence_end_;
  after_sentence_end_ = false;
  if (after_sentence_end && held_ == nullptr) {
    DropLeadingSentenceEnds(utterance.get());
  }
  // A run of pause marks pauses as one, however long it is and however
  // many pieces of the text it spans.
  const int run_marks =
      MergePauseMarkRuns(pause_marks_before_, utterance.get());
  pause_marks_before_ = goes_on ? run_marks : 0;
  // A run of punctuation that says nothing costs nothing, however long.
  const int quiet = DropQuietRuns(quiet_before_, utterance.get());
  quiet_before_ = goes_on ? quiet : 0;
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
  std::unique_ptr<Diagnostics> diagnostics = std::move(left_out_diagnostics_);
  if (utterance->has_diagnostics()) {
    std::unique_ptr<Diagnostics> own(utterance->release_diagnostics());
    if (diagnostics == nullptr) {
      diagnostics = std::move(own);
    } else {
      MergeOwningEachPart(*own, diagnostics.get());
    }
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
      if (diagnostics != nullptr)
        MergeOwningEachPart(*diagnostics, earlier.get());
      diagnostics = std::move(earlier);
    }
    held_.reset();
  } else if (begin == 1) {
    CopyOwningEachPart(tokens.Get(0), run.Add());
  }
  const bool joined = run.size() > (opened ? 1 : 0);
  // The tokens of the run that came from the sentence held.
  const int joined_tokens = run.size();
  for (int t = begin; t < end; ++t)
    CopyOwningEachPart(tokens.Get(t), run.Add());
  const int run_begin = opened ? 1 : 0;
  const int run_end = run.size();
  const std::vector<Piece> pieces = FindPieces(run, run_begin, run_end);
  const bool hold = goes_on && !pieces.empty() && pieces.back().open;
  // The next piece of the text goes on after a sentence end: the sentence
  // ends that it begins with belong to that one.
  after_sentence_end_ =
      goes_on && !hold &&
      (pieces.empty() ? after_sentence_end
                      : !pieces.back().open && !pieces.back().cut);
  if (pieces.empty() && !joined && begin == 1) {
    // Nothing but its frames (a text of characters that say nothing, the
    // sentence ends that went on from the piece before): nothing to say,
    // not even a pause. Its diagnostics go with the next piece.
    left_out_diagnostics_ = std::move(diagnostics);
    return;
  }
  if (pieces.size() <= 1 && !joined && !hold) {
    // One sentence: the utterance passes as it came.
    utterance->mutable_linguistic()->mutable_tokens()->Swap(&tokens);
    if (diagnostics != nullptr) {
      utterance->set_allocated_diagnostics(diagnostics.release());
    }
    ready_.push_back({std::move(utterance), rest});
    return;
  }

  for (size_t k = 0; k < pieces.size(); ++k) {
    std::unique_ptr<Utterance> piece = OwningCopy(*utterance);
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
      // The sentence begun in this utterance spans its bytes at most; one
      // begun before, those of the pieces it came from as well.
      const bool begun_before = joined && pieces[k].first < joined_tokens;
      held_bound_ =
          piece_bytes +
          (begun_before && held_piece != piece_number ? held_bound : 0);
      if (begun_before && held_piece == piece_number) {
        held_bound_ = std::max(held_bound, piece_bytes);
      }
      held_piece_ = piece_number;
      held_bytes_ = HeldBytes(*piece, held_bound_);
      held_ = std::move(piece);
      held_marks_ = WithCuts(rest, before, 0);
      return;
    }
    uint32 after = 0;
    if (k + 1 == pieces.size() && end < num_tokens) {
      CopyOwningEachPart(tokens.Get(num_tokens - 1), piece_tokens->Add());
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
