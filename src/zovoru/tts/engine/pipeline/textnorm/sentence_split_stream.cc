#include "zovoru/tts/engine/pipeline/textnorm/sentence_split_stream.h"

#include <algorithm>
#include <utility>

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
                         SentenceSplitStream::kMaxPieceWeight));
  } else if (token.has_name()) {
    length = static_cast<int>(std::min<size_t>(
        token.name().size(), SentenceSplitStream::kMaxPieceWeight));
  }
  length = std::max(length, 1);
  return token.type() == Token::SEMIOTIC_CLASS ? 4 * length : length;
}

// The pieces, as ranges [first, last) of token indices within
// [begin, end).
std::vector<std::pair<int, int>> FindPieces(
    const google::protobuf::RepeatedPtrField<Token>& tokens, int begin,
    int end) {
  std::vector<std::pair<int, int>> pieces;
  int start = begin;
  int weight = 0;
  int last_pause = -1;
  // Ends the piece before token `stop` and reads on from there.
  int i = begin;
  auto close_piece = [&](int stop) {
    pieces.emplace_back(start, stop);
    start = stop;
    weight = 0;
    last_pause = -1;
    i = stop - 1;
  };
  for (; i < end; ++i) {
    const Token& token = tokens.Get(i);
    const int count = i - start + 1;
    weight += Weight(token);
    if (i > start && (weight > SentenceSplitStream::kMaxPieceWeight ||
                      count > SentenceSplitStream::kMaxPieceTokens)) {
      // Too long without a sentence end: cut after the last pause in the
      // second half of the piece, else before this token, and read on from
      // the cut.
      const int cut =
          last_pause >= start + (count - 1) / 2 ? last_pause + 1 : i;
      close_piece(cut);
      continue;
    }
    if (IsSentenceEnd(token)) {
      int stop = i + 1;
      while (stop < end && stop - i <= kMaxTrailingPunctuation &&
             IsQuietPunctuation(tokens.Get(stop))) {
        ++stop;
      }
      close_piece(stop);
      continue;
    }
    if (AsksForPause(token)) last_pause = i;
  }
  if (start < end) pieces.emplace_back(start, end);
  return pieces;
}

void AddFrame(Utterance* utterance) {
  Token* token = utterance->mutable_linguistic()->add_tokens();
  token->set_type(Token::PUNCT);
  token->set_name("");
  token->set_phrase_break(true);
}

}  // namespace

SentenceSplitStream::SentenceSplitStream() {
  processing_flags_ = kProcessAsList;
}

Res SentenceSplitStream::Init(const ResourceReferenceParams& /*refs*/) {
  return Res();
}

bool SentenceSplitStream::UpdateUtterances(
    std::vector<std::unique_ptr<Utterance>>* utterances) {
  std::vector<std::unique_ptr<Utterance>> result;
  for (std::unique_ptr<Utterance>& utterance : *utterances) {
    for (std::unique_ptr<Utterance>& piece : Split(std::move(utterance))) {
      result.push_back(std::move(piece));
    }
  }
  utterances->swap(result);
  return true;
}

std::vector<std::unique_ptr<Utterance>> SentenceSplitStream::Split(
    std::unique_ptr<Utterance> utterance) {
  std::vector<std::unique_ptr<Utterance>> result;
  const LinguisticStructure& structure = utterance->linguistic();
  const int num_tokens = structure.tokens_size();
  const int begin =
      num_tokens > 0 && IsPhraseBreakFrame(structure.tokens(0)) ? 1 : 0;
  const int end =
      num_tokens > begin && IsPhraseBreakFrame(structure.tokens(num_tokens - 1))
          ? num_tokens - 1
          : num_tokens;
  std::vector<std::pair<int, int>> pieces;
  if (structure.words_size() == 0 && structure.syllables_size() == 0 &&
      structure.phonemes_size() == 0) {
    pieces = FindPieces(structure.tokens(), begin, end);
  }
  if (pieces.size() <= 1) {
    result.push_back(std::move(utterance));
    return result;
  }

  // Take the tokens and the diagnostics out, so that what is left is the
  // part that every piece copies.
  google::protobuf::RepeatedPtrField<Token> tokens;
  tokens.Swap(utterance->mutable_linguistic()->mutable_tokens());
  std::unique_ptr<Diagnostics> diagnostics;
  if (utterance->has_diagnostics()) {
    diagnostics.reset(utterance->release_diagnostics());
  }
  for (size_t k = 0; k < pieces.size(); ++k) {
    auto piece = std::make_unique<Utterance>(*utterance);
    auto* piece_tokens = piece->mutable_linguistic()->mutable_tokens();
    if (k == 0 && begin == 1) {
      *piece_tokens->Add() = tokens.Get(0);
    } else {
      AddFrame(piece.get());
    }
    for (int t = pieces[k].first; t < pieces[k].second; ++t) {
      *piece_tokens->Add() = tokens.Get(t);
    }
    if (k + 1 == pieces.size() && end < num_tokens) {
      *piece_tokens->Add() = tokens.Get(num_tokens - 1);
    } else {
      AddFrame(piece.get());
    }
    for (int t = 0; t < piece_tokens->size(); ++t) {
      piece_tokens->Mutable(t)->mutable_links()->set_own_index(t);
    }
    if (k == 0 && diagnostics != nullptr) {
      piece->set_allocated_diagnostics(diagnostics.release());
    }
    result.push_back(std::move(piece));
  }
  return result;
}

REGISTER_CLASS(SentenceSplitStream);

}  // namespace tts
}  // namespace zovoru
