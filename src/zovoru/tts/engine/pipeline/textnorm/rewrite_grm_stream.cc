#include "zovoru/tts/engine/pipeline/textnorm/rewrite_grm_stream.h"

#include <utility>
#include <vector>

#include "strings/strcat.h"
#include "strings/strip.h"
#include "zovoru/tts/engine/base/message_copy.h"
#include "zovoru/tts/engine/config/engine_config.pb.h"
#include "zovoru/tts/engine/nlp/fst/text_work_budget.h"
#include "zovoru/tts/engine/nlp/grm/grm_manager.h"
#include "zovoru/tts/engine/pipeline/core/text_work_marks.h"
#include "zovoru/tts/engine/pipeline/core/tts_error_codes.h"
#include "zovoru/tts/engine/pipeline/core/utterance_marks.h"
#include "zovoru/tts/engine/pipeline/textnorm/textnorm_stage.h"
#include "zovoru/tts/engine/utterance/playback_data_util.h"
#include "zovoru/tts/engine/utterance/token_util.h"
#include "zovoru/vrella3/api/resource_manager.h"
#include "zovoru/vrella3/core/registry.h"
#include "zovoru/vrella3/pipeline/message_object.h"

namespace zovoru {
namespace tts {
namespace {

// The white space that the algorithm strips from the ends of its output.
bool IsStrippedSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

constexpr size_t kPieceBytes = TokenizeAndClassifyGrm::kDefaultMaxPieceBytes;

}  // namespace

Res RewriteGrmStream::Init(const ResourceReferenceParams& refs) {
  const GrmManager* grammar = nullptr;
  Res res = resource_manager()->GetResource(refs.grm_far_ref(), &grammar);
  if (res.code() < 0) return res;
  const EngineConfig* config = nullptr;
  res = resource_manager()->GetResource(refs.engine_config_ref(), &config);
  if (res.code() < 0) return res;
  if (!rewrite_.Setup(TextnormParamsOf(*config), grammar)) {
    return Res(TTS_INITIALIZATION_ERROR, "Failed to initialize rewrite!");
  }
  return Res();
}

bool RewriteGrmStream::UpdateUtterance(Utterance* utterance) {
  return rewrite_.Apply(utterance, session_params_.generate_diagnostics());
}

bool RewriteGrmStream::IsOneText(const Utterance& utterance) {
  // Utterances to be played back and streamed chunks go through the update
  // step of the base, which passes them on as they came.
  return !IsMarkedForPlayback(utterance) && !HasStreamingState(utterance) &&
         utterance.sentence().say_size() == 1 &&
         utterance.sentence().say(0).has_text();
}

bool RewriteGrmStream::ReadsInPieces(const Utterance& utterance) {
  return IsOneText(utterance) &&
         utterance.sentence().say(0).text().size() > kPieceBytes;
}

bool RewriteGrmStream::LeaveOutRefused(Utterance* /*utterance*/) {
  return true;
}

Res RewriteGrmStream::RewriteWhole(
    std::shared_ptr<const vrella::Object> input, const Utterance& utterance,
    std::shared_ptr<const vrella::Object>* object) {
  std::unique_ptr<Utterance> whole = OwningCopy(utterance);
  std::vector<uint32> stripped;
  UtteranceMarks marks = MarksOf(input.get());
  TextWorkBudget* budget =
      text_work_.OpenNew(marks, utterance.sentence().say(0).text());
  text_work_.NoteSpeechStretch(utterance);
  {
    TextWorkScope scope(budget);
    // What the rewrite takes for the piece is held to the piece's bound; a
    // rewrite refused leaves the text as it came, its piece spent.
    if (!RunWithinPieceMemory(
            StrCat("The stage \"", name(), "\""), budget, [&] {
              rewrite_.Apply(whole.get(),
                             session_params_.generate_diagnostics(), &stripped);
            })) {
      CopyOwningEachPart(utterance, whole.get());
      stripped.assign(whole->sentence().say_size(), 0);
    }
  }
  HandOnWork(&marks);
  if (stripped[0] > 0) {
    // The text now starts after the stripped white space: its tokens count
    // their positions from there, as those of a piece of a longer text do.
    marks.mutable_text_piece()->set_text_position(
        marks.text_piece().text_position() + stripped[0]);
  }
  *object = UtteranceObjectWithMarks(std::move(whole), marks);
  return Res();
}

void RewriteGrmStream::HandOnWork(UtteranceMarks* marks) {
  text_work_.Close(marks);
}

UtteranceMarks::TextWork RewriteGrmStream::WorkAt(size_t at,
                                                  size_t bytes) const {
  UtteranceMarks::TextWork work;
  for (const auto& part : works_) {
    if (part.first > at) break;
    work = part.second;
  }
  if (work.bytes() < static_cast<int64_t>(bytes)) {
    work.set_bytes(static_cast<int64_t>(bytes));
  }
  return work;
}

Res RewriteGrmStream::Read(std::shared_ptr<const vrella::Object>* object) {
  if (pending_ != nullptr) return NextPiece(object);
  std::shared_ptr<const vrella::Object> input;
  const Utterance* utterance = nullptr;
  Res res = ReadInputProto(&input, &utterance);
  if (res.code() < 0) return res;
  if (!ReadsInPieces(*utterance)) {
    if (IsOneText(*utterance)) return RewriteWhole(input, *utterance, object);
    *object = std::move(input);
    return Publish(*utterance, object);
  }
  pending_ = OwningCopy(*utterance);
  pending_marks_ = MarksOf(input.get());
  works_.clear();
  std::string text;
  text.swap(*pending_->mutable_sentence()->mutable_say(0)->mutable_text());
  if (pending_->original_sentence().say_size() == 1) {
    original_.swap(
        *pending_->mutable_original_sentence()->mutable_say(0)->mutable_text());
  }
  input_ = rewrite_.RuleInput(
      text, RewriteGrm::GetTextnormDiagnostics(
                pending_.get(), session_params_.generate_diagnostics()));
  input_pieces_ = TokenizeAndClassifyGrm::BytePieces(input_, kPieceBytes);
  next_input_ = 0;
  output_.clear();
  cutter_ = std::make_unique<TokenizeAndClassifyGrm::PieceCutter>(kPieceBytes);
  ready_.clear();
  next_ready_ = 0;
  in_pieces_ = false;
  next_position_ = 0;
  return NextPiece(object);
}

void RewriteGrmStream::RewriteNext() {
  const std::pair<size_t, size_t> range = input_pieces_[next_input_++];
  const std::string input_piece =
      input_.substr(range.first, range.second - range.first);
  // Each piece that the rule reads is rewritten within a budget of its own,
  // which the pieces of the output that start in its output share.
  TextWorkBudget* budget = text_work_.OpenNew(pending_marks_, input_piece);
  text_work_.NoteSpeechStretch(*pending_);
  std::string part;
  {
    TextWorkScope scope(budget);
    if (!RunWithinPieceMemory(
            StrCat("The stage \"", name(), "\""), budget, [&] {
              part = rewrite_.RewritePiece(
                  input_piece,
                  RewriteGrm::GetTextnormDiagnostics(
                      pending_.get(), session_params_.generate_diagnostics()));
            })) {
      part = input_piece;
    }
  }
  UtteranceMarks work;
  HandOnWork(&work);
  // The white space stripped off the front moves the text positions of
  // every piece.
  if (output_.empty()) next_position_ += RewriteGrm::StripLeadingSpace(&part);
  works_.emplace_back(output_.size(), work.text_work());
  output_ += part;
  if (next_input_ == input_pieces_.size()) {
    StripTrailingWhiteSpace(&output_);
    if (output_.size() > kPieceBytes) in_pieces_ = true;
    if (in_pieces_) {
      cutter_->Cut(output_, output_.size(), /*complete=*/true, &ready_);
    }
    return;
  }
  // The white space at the end may still be stripped: only the output
  // before it is settled.
  size_t settled = output_.size();
  while (settled > 0 && IsStrippedSpace(output_[settled - 1])) --settled;
  if (settled > kPieceBytes) in_pieces_ = true;
  if (in_pieces_) cutter_->Cut(output_, settled, /*complete=*/false, &ready_);
}

Res RewriteGrmStream::NextPiece(std::shared_ptr<const vrella::Object>* object) {
  while (next_ready_ == ready_.size() && next_input_ < input_pieces_.size())
    RewriteNext();
  if (!in_pieces_) {
    // The whole output is one piece at most: the utterance goes on whole.
    std::unique_ptr<Utterance> whole = std::move(pending_);
    whole->mutable_sentence()->mutable_say(0)->set_text(output_);
    if (whole->original_sentence().say_size() == 1) {
      original_.swap(
          *whole->mutable_original_sentence()->mutable_say(0)->mutable_text());
    }
    std::string().swap(original_);
    UtteranceMarks marks = pending_marks_;
    // The budget of the piece where the output starts, with an allowance of
    // the output's bytes at least.
    *marks.mutable_text_work() = WorkAt(0, output_.size());
    works_.clear();
    std::string().swap(input_);
    std::string().swap(output_);
    input_pieces_.clear();
    if (next_position_ > 0) {
      marks.mutable_text_piece()->set_text_position(next_position_);
    }
    *object = UtteranceObjectWithMarks(std::move(whole), marks);
    return Res();
  }
  const std::pair<size_t, size_t> range = ready_[next_ready_++];
  if (next_ready_ == ready_.size()) {
    ready_.clear();
    next_ready_ = 0;
  }
  std::unique_ptr<Utterance> piece = OwningCopy(*pending_);
  std::string* text = piece->mutable_sentence()->mutable_say(0)->mutable_text();
  text->assign(output_, range.first, range.second - range.first);
  SetOriginalText(*text, piece.get());
  UtteranceMarks marks = pending_marks_;
  *marks.mutable_text_work() = WorkAt(range.first, text->size());
  marks.mutable_text_piece()->set_text_position(next_position_);
  next_position_ += TextPositionLength(*text);
  const bool last = ready_.empty() && next_input_ == input_pieces_.size();
  if (!last) {
    marks.set_text_goes_on(true);
  } else {
    marks.clear_text_goes_on();
    pending_.reset();
    std::string().swap(original_);
    std::string().swap(input_);
    std::string().swap(output_);
    input_pieces_.clear();
    cutter_.reset();
    works_.clear();
  }
  *object = UtteranceObjectWithMarks(std::move(piece), marks);
  return Res();
}

REGISTER_CLASS(RewriteGrmStream);

}  // namespace tts
}  // namespace zovoru
