#include "zovoru/tts/engine/pipeline/core/utterance_updating_stream.h"

#include <string>
#include <utility>

#include "base/logging.h"
#include "strings/strcat.h"
#include "zovoru/tts/engine/base/message_copy.h"
#include "zovoru/tts/engine/pipeline/core/tts_error_codes.h"
#include "zovoru/tts/engine/pipeline/core/utterance_marks.h"
#include "zovoru/tts/engine/utterance/playback_data_util.h"

namespace zovoru {
namespace tts {

namespace {

// Writes "Error: " + the failed condition and makes the status that carries
// the condition alone.
Res ConditionFailed(const char* condition) {
  LOG(ERROR) << "Error: " << condition;
  return Res(TTS_RUNTIME_ERROR, condition);
}

}  // namespace

bool HasStreamingState(const Utterance& utterance) {
  const StreamingInfo& info = utterance.streaming_info();
  return info.has_state() &&
         info.state() != StreamingInfo::INVALID_STREAMING_STATE;
}

UtteranceUpdatingStream::UtteranceUpdatingStream() { use_update_hook_ = true; }

UtteranceUpdatingStream::~UtteranceUpdatingStream() = default;

Res UtteranceUpdatingStream::Init(const vrella::Params& params) {
  if (!params.HasExtension(ResourceReferenceParams::id)) {
    return Res(
        TTS_INITIALIZATION_ERROR,
        StrCat(name(), ": This stream expects resource reference params."));
  }
  session_params_.CopyFrom(params.GetExtension(SessionParams::id));
  return Init(params.GetExtension(ResourceReferenceParams::id));
}

Res UtteranceUpdatingStream::Read(
    std::shared_ptr<const vrella::Object>* object) {
  if ((processing_flags_ & (kProcessWholeStream | kProcessAsList)) == 0) {
    for (;;) {
      Res res = ProtoInputStream::Read(object);
      // A piece refused by its memory bound says nothing: the next is read.
      if (res.code() < 0 || !TakeLeftOut()) return res;
      object->reset();
    }
  }
  if (output_buffer_.empty()) {
    Res res = ProcessUtterances();
    if (res.code() < 0) return res;
  }
  if (output_buffer_.empty()) return ConditionFailed("output_buffer_.empty()");
  if (output_buffer_head_ >= output_buffer_.size()) {
    return ConditionFailed("output_buffer_head_ >= output_buffer_.size()");
  }
  *object = std::make_shared<const vrella::MessageObject<Utterance>>(
      std::move(output_buffer_[output_buffer_head_]));
  ++output_buffer_head_;
  if (output_buffer_head_ == output_buffer_.size()) ClearOutputBuffer();
  return Res();
}

std::unique_ptr<Utterance> UtteranceUpdatingStream::UpdateProto(
    const Utterance& in) {
  // Marks left by an update whose utterance was never handed on (it
  // failed) go with nothing else.
  has_next_marks_ = false;
  left_out_ = false;
  std::unique_ptr<Utterance> utterance = OwningCopy(in);
  if (IsMarkedForPlayback(*utterance)) return utterance;
  if ((processing_flags_ & kProcessStreamedUtterances) == 0 &&
      HasStreamingState(*utterance)) {
    return utterance;
  }
  const UtteranceMarks& marks = MarksOf(input_beside());
  TextWorkBudget* budget = text_work_.Open(
      marks, FirstSayText(in), TextWorkLimitOf(in), TextBytesOf(in));
  text_work_.NoteSpeechStretch(in);
  bool updated = false;
  // The later utterances of a piece refused here say nothing either.
  bool refused = text_work_.piece() == refused_piece_;
  if (!refused) {
    TextWorkScope scope(budget);
    // What the update takes for the piece is held to the piece's bound.
    refused = !RunWithinPieceMemory(
        StrCat("The stage \"", name(), "\""), budget,
        [&] { updated = UpdateUtterance(utterance.get()); });
  }
  if (refused) {
    // What the update had made of the piece went with its memory: the
    // piece (its budget spent, its record written) says nothing.
    refused_piece_ = text_work_.piece();
    CopyOwningEachPart(in, utterance.get());
    if (!LeaveOutRefused(utterance.get())) left_out_ = true;
    updated = true;
  } else if (!updated && budget->Spent()) {
    // The piece spent its budget here or before: it goes on as it came.
    CopyOwningEachPart(in, utterance.get());
    updated = true;
  }
  next_marks_ = marks;
  text_work_.Close(&next_marks_);
  has_next_marks_ = true;
  if (!updated) return nullptr;
  return utterance;
}

std::shared_ptr<const google::protobuf::Message>
UtteranceUpdatingStream::BesideAfter(
    std::shared_ptr<const google::protobuf::Message> beside) {
  if (!has_next_marks_) return beside;
  has_next_marks_ = false;
  // Something else beside the record goes on as it came.
  if (beside != nullptr &&
      dynamic_cast<const UtteranceMarks*>(beside.get()) == nullptr) {
    return beside;
  }
  return std::make_shared<const UtteranceMarks>(std::move(next_marks_));
}

bool UtteranceUpdatingStream::LeaveOutRefused(Utterance* /*utterance*/) {
  return false;
}

bool UtteranceUpdatingStream::TakeLeftOut() {
  const bool left_out = left_out_;
  left_out_ = false;
  return left_out;
}

bool UtteranceUpdatingStream::UpdateUtterance(Utterance* /*utterance*/) {
  LOG(FATAL) << "Method should be overriden";
  return false;
}

bool UtteranceUpdatingStream::UpdateUtterances(
    std::vector<std::unique_ptr<Utterance>>* /*utterances*/) {
  LOG(FATAL) << "Method should be overriden";
  return false;
}

Res UtteranceUpdatingStream::ProcessUtterances() {
  std::shared_ptr<const vrella::Object> input;
  const Utterance* utterance = nullptr;
  Res res = ReadInputProto(&input, &utterance);
  if (res.code() < 0) return res;
  output_buffer_.push_back(OwningCopy(*utterance));
  if ((processing_flags_ & kProcessWholeStream) != 0) {
    while ((res = ReadInputProto(&input, &utterance)).code() == 0) {
      output_buffer_.push_back(OwningCopy(*utterance));
    }
    if (res.code() != vrella::END_OF_STREAM) {
      // What was gathered so far was never updated: drop it rather than hand
      // it on as if it had been.
      ClearOutputBuffer();
      return res;
    }
  }
  if ((processing_flags_ & kProcessStreamedUtterances) == 0 &&
      HasStreamingState(*output_buffer_.front())) {
    return Res();
  }
  // Utterances to be played back go on as they came, each in its place;
  // the hook is given each run of the other utterances between them, as one
  // list (all of them when none is so marked).
  std::vector<std::unique_ptr<Utterance>> gathered;
  gathered.swap(output_buffer_);
  bool updated = true;
  for (size_t i = 0; i < gathered.size() && updated;) {
    if (IsMarkedForPlayback(*gathered[i])) {
      output_buffer_.push_back(std::move(gathered[i++]));
      continue;
    }
    std::vector<std::unique_ptr<Utterance>> run;
    while (i < gathered.size() && !IsMarkedForPlayback(*gathered[i])) {
      run.push_back(std::move(gathered[i++]));
    }
    updated = UpdateUtterances(&run);
    for (std::unique_ptr<Utterance>& entry : run) {
      // An empty entry cannot be handed on.
      if (entry == nullptr) updated = false;
      output_buffer_.push_back(std::move(entry));
    }
  }
  if (!updated) {
    ClearOutputBuffer();
    return Res(TTS_RUNTIME_ERROR,
               StrCat(name(), ": Failed to process utterances!"));
  }
  return Res();
}

void UtteranceUpdatingStream::ClearOutputBuffer() {
  // Last first, as they were gathered in order.
  while (!output_buffer_.empty()) output_buffer_.pop_back();
  output_buffer_head_ = 0;
}

}  // namespace tts
}  // namespace zovoru
