/*
 * Builds the grammar algorithms that the stages borrow and runs tokenization, cutting a long text
 * into pieces. A builder looks up its resources, makes the algorithm around the voice's lexicon,
 * sets it up and hands it to FinishAlgorithm. In the tokenize stage, Read either continues the
 * long text held in pending_, tokenizes a piece that an earlier stage marked, passes an utterance
 * whole to Publish, or starts a new long text. Both piece paths meet in TokenizePiece, which opens
 * the work budget, updates the utterance and moves token positions to those of the whole text. The
 * pending_ fields carry a long text from one Read to the next, so successive calls depend on each
 * other.
 */
#include "zovoru/tts/engine/pipeline/textnorm/grm_streams.h"

#include <memory>
#include <string>
#include <utility>

#include "strings/strcat.h"
#include "zovoru/tts/engine/base/message_copy.h"
#include "zovoru/tts/engine/config/engine_config.pb.h"
#include "zovoru/tts/engine/nlp/fst/text_work_budget.h"
#include "zovoru/tts/engine/nlp/grm/grm_manager.h"
#include "zovoru/tts/engine/phonology/base/phonology.h"
#include "zovoru/tts/engine/pipeline/core/text_work_marks.h"
#include "zovoru/tts/engine/pipeline/core/tts_error_codes.h"
#include "zovoru/tts/engine/pipeline/core/utterance_marks.h"
#include "zovoru/tts/engine/pipeline/resources/lexicon_resource.h"
#include "zovoru/tts/engine/pipeline/resources/utf8_utils_resource.h"
#include "zovoru/tts/engine/utterance/linguistic_structure_helper.h"
#include "zovoru/tts/engine/utterance/playback_data_util.h"
#include "zovoru/tts/engine/utterance/token_util.h"
#include "zovoru/vrella3/api/resource_manager.h"
#include "zovoru/vrella3/core/registry.h"
#include "zovoru/vrella3/pipeline/message_object.h"

namespace zovoru {
namespace tts {

Res TokenizeAndClassifyGrmResourceBuilder::Build(
    const vrella::Params& /*params*/, const ResourceReferenceParams& refs,
    vrella::ResourceManager* mgr, const std::string& /*prefix*/,
    TokenizeAndClassifyGrm** out) {
  std::unique_ptr<LexiconBackedAlgorithm<TokenizeAndClassifyGrm>> algorithm;
  bool initialized = false;
  // Two outcomes come back: `res` tells of a failed lookup, `initialized` of a failed Setup, which
  // FinishAlgorithm is given together with its message.
  const Res res =
      BuildTokenizeAndClassifyGrm(refs, mgr, &algorithm, &initialized);
  if (res.code() != 0) return res;
  return FinishAlgorithm<TokenizeAndClassifyGrm>(
      std::move(algorithm), initialized, "Failed to initialize data!", out);
}

Res TransliterateGrmResourceBuilder::Build(const vrella::Params& /*params*/,
                                           const ResourceReferenceParams& refs,
                                           vrella::ResourceManager* mgr,
                                           const std::string& /*prefix*/,
                                           TransliterateGrm** out) {
  const GrmManager* grammar = nullptr;
  Res res = mgr->GetResource(refs.grm_far_ref(), &grammar);
  if (res.code() != 0) return res;
  const EngineConfig* config = nullptr;
  res = mgr->GetResource(refs.engine_config_ref(), &config);
  if (res.code() != 0) return res;
  const LexiconResource* lexicon = nullptr;
  res = mgr->GetResource(refs.lexicon_ref(), &lexicon);
  if (res.code() != 0) return res;
  auto algorithm = std::make_unique<LexiconBackedAlgorithm<TransliterateGrm>>(
      lexicon->lexicon());
  // lookup() points into the algorithm itself, so the algorithm has to exist before Setup; moving
  // the unique_ptr afterwards leaves that address unchanged.
  const bool initialized =
      algorithm->Setup(TextnormParamsOf(*config), algorithm->lookup(), grammar);
  return FinishAlgorithm<TransliterateGrm>(std::move(algorithm), initialized,
                                           "Failed to initialize algorithm!",
                                           out);
}

Res VerbalizeGrmResourceBuilder::Build(const vrella::Params& /*params*/,
                                       const ResourceReferenceParams& refs,
                                       vrella::ResourceManager* mgr,
                                       const std::string& /*prefix*/,
                                       VerbalizeGrm** out) {
  const GrmManager* grammar = nullptr;
  Res res = mgr->GetResource(refs.grm_far_ref(), &grammar);
  if (res.code() != 0) return res;
  const Phonology* phonology = nullptr;
  res = mgr->GetResource(refs.phonology_ref(), &phonology);
  if (res.code() != 0) return res;
  const LexiconResource* lexicon = nullptr;
  res = mgr->GetResource(refs.lexicon_ref(), &lexicon);
  if (res.code() != 0) return res;
  const EngineConfig* config = nullptr;
  res = mgr->GetResource(refs.engine_config_ref(), &config);
  if (res.code() != 0) return res;
  auto algorithm = std::make_unique<LexiconBackedAlgorithm<VerbalizeGrm>>(
      lexicon->lexicon());
  const bool initialized = algorithm->Setup(
      grammar, TextnormParamsOf(*config), phonology->language(),
      phonology->region(), algorithm->lookup());
  return FinishAlgorithm<VerbalizeGrm>(std::move(algorithm), initialized,
                                       "Failed to initialize algorithm!", out);
}

Res TokenizeAndClassifyGrmStream::Init(const ResourceReferenceParams& refs) {
  const Phonology* phonology = nullptr;
  Res res = resource_manager()->GetResource(refs.phonology_ref(), &phonology);
  if (res.code() != 0) return res;
  return AlgorithmStream::Init(refs);
}

bool TokenizeAndClassifyGrmStream::ReadsInPieces(
    const Utterance& utterance) const {
  // The null test comes first because the size comparison below dereferences the algorithm. That
  // comparison is strict: a text of exactly max_piece_bytes() is still read whole.
  if (algorithm() == nullptr || IsMarkedForPlayback(utterance) ||
      HasStreamingState(utterance) || utterance.sentence().say_size() != 1) {
    return false;
  }
  const Say& say = utterance.sentence().say(0);
  return say.has_text() && say.text().size() > algorithm()->max_piece_bytes();
}

Res TokenizeAndClassifyGrmStream::Read(
    std::shared_ptr<const vrella::Object>* object) {
  // A long text in work is finished before any new input is read, which keeps the pieces of one
  // utterance together and in order.
  if (pending_ != nullptr) return NextPiece(object);
  std::shared_ptr<const vrella::Object> input;
  const Utterance* utterance = nullptr;
  Res res = ReadInputProto(&input, &utterance);
  if (res.code() < 0) return res;
  const UtteranceMarks& marks = MarksOf(input.get());
  if (marks.has_text_piece() && !IsMarkedForPlayback(*utterance)) {
    // A piece of a long text that the rewrite stage handed on.
    UtteranceMarks next = marks;
    // The position is used up here as the offset of the tokens. The mark is cleared in a copy,
    // since `marks` still refers to the input object.
    next.clear_text_piece();
    return TokenizePiece(
        OwningCopy(*utterance), marks.text_piece().text_position(),
        marks.text_goes_on(), next, /*new_piece=*/false, object);
  }
  if (!ReadsInPieces(*utterance)) {
    // Utterances to be played back pass the base's update step unchanged.
    *object = std::move(input);
    return Publish(*utterance, object);
  }
  pending_ = OwningCopy(*utterance);
  pending_marks_ = marks;
  // Swapping moves the text out of pending_, so that the copy made for each piece does not carry
  // the whole text along.
  text_.swap(*pending_->mutable_sentence()->mutable_say(0)->mutable_text());
  TakeOriginalText(pending_.get());
  // NextPiece indexes pieces_ without a check, so at least one range is needed here. The ranges
  // are byte offsets into text_, begin included and end excluded.
  pieces_ = TokenizeAndClassifyGrm::TextPieces(
      text_, algorithm()->max_piece_bytes(), algorithm()->spoken_symbols());
  next_piece_ = 0;
  next_position_ = 0;
  return NextPiece(object);
}

Res TokenizeAndClassifyGrmStream::NextPiece(
    std::shared_ptr<const vrella::Object>* object) {
  std::unique_ptr<Utterance> piece = OwningCopy(*pending_);
  const std::pair<size_t, size_t> range = pieces_[next_piece_];
  std::string* text = piece->mutable_sentence()->mutable_say(0)->mutable_text();
  text->assign(text_, range.first, range.second - range.first);
  SetOriginalText(*text, piece.get());
  // The offset is taken before the position advances, and it counts in units of
  // TextPositionLength, not in bytes. Pieces of lengths 900, 850 and 400 start at 0, 900 and 1750.
  const uint32 offset = next_position_;
  next_position_ += TextPositionLength(*text);
  // The index advances before the comparison: of three pieces, the first two give true and the
  // third gives false.
  const bool goes_on = ++next_piece_ < pieces_.size();
  // A copy, because pending_marks_ is cleared below on the last piece while the marks are still
  // needed.
  const UtteranceMarks marks = pending_marks_;
  // The state is dropped before the last piece is tokenized, so the next Read takes new input even
  // if this piece fails. Swapping with an empty string also gives up the text's buffer.
  if (!goes_on) {
    pending_.reset();
    pending_marks_.Clear();
    std::string().swap(text_);
    pieces_.clear();
  }
  // A text that names its piece (the output of a rewrite of one piece) is
  // cut into pieces that share that piece's budget; others begin a piece
  // each.
  const bool new_piece = marks.text_work().piece() == 0;
  return TokenizePiece(std::move(piece), offset, goes_on, marks, new_piece,
                       object);
}

bool TokenizeAndClassifyGrmStream::UpdateUtterance(Utterance* utterance) {
  // A failed update becomes a success only when the budget is spent; with no budget, or one not
  // spent, the failure stands and TokenizePiece returns an error.
  if (AlgorithmStream::UpdateUtterance(utterance)) return true;
  return LeaveOut(utterance);
}

bool TokenizeAndClassifyGrmStream::LeaveOut(Utterance* utterance) {
  const TextWorkBudget* budget = CurrentTextWork();
  if (budget == nullptr || !budget->Spent()) return false;
  // The piece spent its budget (its record is written): it is left out.
  Frames(utterance);
  return true;
}

bool TokenizeAndClassifyGrmStream::LeaveOutRefused(Utterance* utterance) {
  Frames(utterance);
  return true;
}

void TokenizeAndClassifyGrmStream::Frames(Utterance* utterance) {
  // Tokens of an interrupted update are removed first, so that the two breaks, sentence start and
  // sentence end, are all that remains.
  utterance->mutable_linguistic()->clear_tokens();
  LinguisticStructureHelper helper(utterance);
  TokenizeAndClassifyGrm::AddPhraseBreakToken(&helper);
  TokenizeAndClassifyGrm::AddPhraseBreakToken(&helper);
}

Res TokenizeAndClassifyGrmStream::TokenizePiece(
    std::unique_ptr<Utterance> piece, uint32 offset, bool goes_on,
    UtteranceMarks marks, bool new_piece,
    std::shared_ptr<const vrella::Object>* object) {
  const std::string& text = FirstSayText(*piece);
  TextWorkBudget* budget = new_piece ? text_work_.OpenNew(marks, text)
                                     : text_work_.Open(marks, text);
  text_work_.NoteSpeechStretch(*piece);
  bool updated = false;
  {
    // The scope makes this budget the one that LeaveOut finds through CurrentTextWork, so the
    // update has to run inside it.
    TextWorkScope scope(budget);
    // What tokenization takes for the piece is held to the piece's bound; a
    // piece refused is left out, as one that spent its budget.
    if (!RunWithinPieceMemory(
            StrCat("The stage \"", name(), "\""), budget,
            [&] { updated = UpdateUtterance(piece.get()); })) {
      updated = LeaveOutRefused(piece.get());
    }
  }
  // Close comes before the failure test, so a failed piece is closed too, and before the marks are
  // handed on, since it is given them to change.
  text_work_.Close(&marks);
  if (!updated) {
    return Res(TTS_RUNTIME_ERROR, StrCat(name(), ": Failed to process proto!"));
  }
  // Tokenization counts from the start of the piece: with offset 900, a token at 5 to 9 becomes
  // 905 to 909. An index that is not set stays unset.
  for (Token& token : *piece->mutable_linguistic()->mutable_tokens()) {
    if (token.has_start_index()) {
      token.set_start_index(token.start_index() + offset);
    }
    if (token.has_end_index()) token.set_end_index(token.end_index() + offset);
  }
  // The marks come from the input and may already hold this flag, so the last piece clears it
  // explicitly.
  if (goes_on) {
    marks.set_text_goes_on(true);
  } else {
    marks.clear_text_goes_on();
  }
  *object = UtteranceObjectWithMarks(std::move(piece), marks);
  return Res();
}

// Pipeline definitions name these classes as strings, a resource without its "ResourceBuilder"
// ending, so renaming a class here breaks the definitions that use it.
REGISTER_CLASS(TokenizeAndClassifyGrmResourceBuilder);
REGISTER_CLASS(TransliterateGrmResourceBuilder);
REGISTER_CLASS(VerbalizeGrmResourceBuilder);
REGISTER_CLASS(TokenizeAndClassifyGrmStream);
REGISTER_CLASS(TransliterateGrmStream);
REGISTER_CLASS(VerbalizeGrmStream);

}  // namespace tts
}  // namespace zovoru
