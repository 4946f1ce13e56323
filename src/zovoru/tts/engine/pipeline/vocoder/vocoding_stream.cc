#include "zovoru/tts/engine/pipeline/vocoder/vocoding_stream.h"

#include <vector>

#include "base/logging.h"
#include "strings/strcat.h"
#include "zovoru/kelvo/engine/common/core/frame_allowance.h"
#include "zovoru/tts/engine/base/message_copy.h"
#include "zovoru/tts/engine/pipeline/core/utterance_marks.h"
#include "zovoru/vrella3/api/resource_manager.h"
#include "zovoru/vrella3/core/registry.h"

namespace zovoru {
namespace tts {

namespace {

int NumFrames(const Utterance& utterance) {
  const ParametricSynthesisData& data = utterance.parametric_synthesis_data();
  return data.output_size() > 0 ? data.output(0).frame_size() : 0;
}

}  // namespace

Res VocodingStream::Init(const ResourceReferenceParams& refs) {
  buffered_mode_ = session_params_.buffered_mode();
  audio_buffer_size_ = session_params_.audio_buffer_size();
  output_sample_rate_ = session_params_.output_sample_rate();
  Res res =
      resource_manager()->GetResource(refs.vocoding_ref(), &vocoding_resource_);
  if (res.code() != 0) return res;
  return Res();
}

bool VocodingStream::ShouldBypassStreaming(const Utterance& utterance) {
  return utterance.has_statistical_concatenative_data() &&
         utterance.statistical_concatenative_data().has_in_domain() &&
         utterance.statistical_concatenative_data().in_domain();
}

std::unique_ptr<Utterance> VocodingStream::EmitFirstChunk() {
  piece_.Begin(MarksOf(input_beside()), SynthesisName());
  said_nothing_ = false;
  if (!algo_.Initialize(vocoding_resource_, output_sample_rate_)) {
    LOG(ERROR) << "Error occurred during vocoder initialization!";
    piece_.End();
    return nullptr;
  }
  bool ok = false;
  if (buffered_mode_) {
    if (!piece_.Run([&] { ok = InitializeBuffered(); })) {
      // Refused by the piece's memory bound (its record written): the
      // utterance's one chunk after this carries no audio.
      DropRefusedUtterance();
      utterance_.mutable_streaming_info()->set_state(
          StreamingInfo::STATE_INITIAL);
      said_nothing_ = true;
      ok = true;
    }
    if (!ok) {
      LOG(ERROR) << "Failed trying to initialize buffered synthesis.";
      piece_.End();
      return nullptr;
    }
    return OwningCopy(utterance_);
  }
  if (!piece_.Run([&] { ok = Run(); })) {
    // Refused by the piece's memory bound (its record written): the
    // utterance says nothing.
    DropRefusedUtterance();
    ok = true;
  }
  piece_.End();
  if (!ok) {
    LOG(ERROR) << "Error: !(Run())";
    LOG(ERROR) << "Failed trying to do non-buffered synthesis.";
    return nullptr;
  }
  std::unique_ptr<Utterance> output(new Utterance);
  output->Swap(&utterance_);
  // The stage gives the utterance away; the base still stamps its id.
  utterance_.set_id(output->id());
  output->mutable_streaming_info()->set_state(StreamingInfo::STATE_COMPLETED);
  return output;
}

void VocodingStream::DropRefusedUtterance() {
  Utterance fresh;
  fresh.set_id(utterance_.id());
  // Swapped out and destroyed, never cleared: a half-made part is only
  // deleted.
  utterance_.Swap(&fresh);
  DropRefusedState();
}

std::string VocodingStream::SynthesisName() const {
  return StrCat("The stage \"", name(), "\"");
}

double VocodingStream::FrameSeconds() const {
  const int rate = algo_.output_sample_rate();
  return rate > 0 ? static_cast<double>(algo_.frame_period()) / rate : 0.0;
}

bool VocodingStream::InitializeBuffered() {
  // A buffer size the session cannot use is refused by the buffer state.
  if (audio_buffer_ == nullptr && audio_buffer_size_ > 0) {
    audio_buffer_.reset(new int16[audio_buffer_size_]);
  }
  ENSURE(buf_state_.Init(audio_buffer_size_, algo_.frame_period(),
                         audio_buffer_.get()));
  utterance_.mutable_streaming_info()->set_state(StreamingInfo::STATE_INITIAL);
  frame_index_ = 0;
  return true;
}

bool VocodingStream::Run() {
  // The frames are asked for before they are vocoded; refused, the
  // utterance says nothing.
  if (!kelvo::AdmitFrames(NumFrames(utterance_), FrameSeconds(), "Vocoding")) {
    return true;
  }
  return algo_.Run(&utterance_);
}

bool VocodingStream::FillBuffer(bool* finished) {
  const int n = NumFrames(utterance_);
  // The frames are asked for before the first is vocoded; refused, the
  // utterance ends with no audio.
  if (frame_index_ == 0 && n > 0 &&
      !kelvo::AdmitFrames(n, FrameSeconds(), "Vocoding")) {
    frame_index_ = n;
  }
  *finished = buf_state_.StartNextBuffer(frame_index_ >= n);
  if (*finished) return true;
  std::vector<float> sample;
  while (!buf_state_.full() && frame_index_ < n) {
    const Vocoder::VocoderParam& vocoder_param =
        utterance_.parametric_synthesis_data()
            .output(0)
            .frame(frame_index_)
            .vocoder_param();
    sample.clear();
    ENSURE(algo_.RunOneFrame(utterance_, vocoder_param, frame_index_, -1,
                             &sample));
    const bool is_last = frame_index_ == n - 1;
    if (is_last) {
      // The utterance's tail: the samples the vocoder still holds.
      std::vector<float> tail;
      ENSURE(algo_.Flush(&tail));
      sample.insert(sample.end(), tail.begin(), tail.end());
    }
    const bool ready = buf_state_.AddSamples(sample, is_last);
    ++frame_index_;
    if (ready) break;
  }
  return true;
}

std::unique_ptr<Utterance> VocodingStream::EmitNextChunk() {
  bool finished = false;
  bool ok = true;
  if (said_nothing_) {
    finished = true;
  } else if (!piece_.Run([&] { ok = FillBuffer(&finished); })) {
    // Refused by the piece's memory bound (its record written): the
    // utterance ends here.
    DropRefusedUtterance();
    said_nothing_ = true;
    finished = true;
  }
  if (!ok) {
    piece_.End();
    LOG(ERROR) << "Error: !(FillBuffer(&finished))";
    LOG(ERROR) << "Failed trying to do buffered synthesis.";
    return nullptr;
  }
  if (finished) piece_.End();
  std::unique_ptr<Utterance> chunk(new Utterance);
  chunk->mutable_streaming_info()->CopyFrom(utterance_.streaming_info());
  chunk->mutable_streaming_info()->set_state(
      finished ? StreamingInfo::STATE_COMPLETED
               : StreamingInfo::STATE_IN_PROGRESS);
  FillAudioSamples(audio_buffer_.get(),
                   said_nothing_ ? 0 : buf_state_.num_filled(),
                   algo_.output_sample_rate(), chunk->mutable_audio());
  return chunk;
}

REGISTER_CLASS(VocodingStream);

}  // namespace tts
}  // namespace zovoru
