/*
 * Turns an utterance's specifications into audio, either whole in Run or piece by piece in
 * FillBuffer. In the buffered path one network gives each specification its duration, a second
 * fills the vocoder parameters of frames_per_step_ frames at once, and the vocoder turns queued
 * frames into samples. The position in the utterance lives in members that carry over from one
 * FillBuffer call to the next. Init must therefore succeed first, and InitializeBuffered must run
 * before the first FillBuffer of an utterance.
 */
#include "zovoru/tts/engine/pipeline/neural_network/lstm_synthesizer_stream.h"

#include "base/logging.h"
#include "strings/strcat.h"
#include "zovoru/kelvo/engine/common/core/frame_allowance.h"
#include "zovoru/tts/engine/pipeline/core/tts_error_codes.h"
#include "zovoru/tts/engine/utterance/specification_helper.h"
#include "zovoru/vrella3/api/resource_manager.h"
#include "zovoru/vrella3/core/registry.h"

namespace zovoru {
namespace tts {

namespace {

constexpr Specification::Type kSpecificationType =
    Specification::PARAMETRIC_SYNTHESIS;

// No parent is reported as -1 because 0 is the index of the first specification.
int GetParent(const ParametricSynthesisOutput_AcousticFrame& frame) {
  return frame.has_links() && frame.links().has_parent()
             ? frame.links().parent()
             : -1;
}

}  // namespace

LstmSynthesizerStream::LstmSynthesizerStream() = default;
LstmSynthesizerStream::~LstmSynthesizerStream() = default;

// Returns the first failure at once, leaving the members after it unset. The base class is
// initialized last, when both networks exist.
Res LstmSynthesizerStream::Init(const ResourceReferenceParams& refs) {
  vrella::ResourceManager* mgr = resource_manager();
  Res res = mgr->GetResource(refs.add_specification_ref(),
                             &add_specification_resource_);
  if (res.code() != 0) return res;
  res = mgr->GetResource(refs.lstm_dur_model_ref(), &lstm_dur_resource_);
  if (res.code() != 0) return res;
  dur_model_ref_ = refs.lstm_dur_model_ref();
  res = mgr->GetResource(refs.lstm_zovoru_model_ref(), &lstm_zovoru_resource_);
  if (res.code() != 0) return res;
  dur_net_ = lstm_dur_resource_->algo()->NewInference();
  zovoru_net_ = lstm_zovoru_resource_->algo()->NewInference();
  if (dur_net_ == nullptr || zovoru_net_ == nullptr) {
    return Res(TTS_INITIALIZATION_ERROR,
               "Failed to create the LSTM inference objects");
  }
  // The slot arithmetic divides by this value, so it has to be at least 1.
  frames_per_step_ = lstm_zovoru_resource_->algo()->frames_per_step();
  synthesis_utils_.reset(new ParametricSynthesisUtils(
      lstm_dur_resource_->acoustic_frame_config().frame_shift()));
  return VocodingStream::Init(refs);
}

std::string LstmSynthesizerStream::SynthesisName() const {
  return StrCat("The stage \"", name(), "\" with the duration model \"",
                dur_model_ref_, "\"");
}

// Swapping with empty temporaries gives up the storage, which clearing could keep. With
// audio_done_ set, the next FillBuffer returns before it predicts or flushes anything.
void LstmSynthesizerStream::DropRefusedState() {
  std::deque<Frame>().swap(frame_queue_);
  Frame::VocoderParam().Swap(&last_params_);
  has_last_params_ = false;
  last_frame_ = true;
  audio_done_ = true;
}

// The stages hand their results on through utterance_, so their order is fixed: specifications,
// durations, vocoder parameters, waveform.
bool LstmSynthesizerStream::Run() {
  if (!add_specification_resource_->algo()->Apply(
          &utterance_, kSpecificationType, false, false)) {
    LOG(ERROR) << "Error: !(add_specification_resource_->algo()->Run( "
                  "output_.get(), kSpecificationType, false , false ))";
    return false;
  }
  if (!lstm_dur_resource_->algo()->Run(&utterance_)) {
    LOG(ERROR) << "Error: !(lstm_dur_resource_->algo()->Run(output_.get()))";
    return false;
  }
  // Frames refused by the allowance (its record written) are not made:
  // the utterance says nothing.
  const ParametricSynthesisData& data = utterance_.parametric_synthesis_data();
  if (data.output_size() > 0 && data.output(0).frame_size() == 0) return true;
  if (!lstm_zovoru_resource_->algo()->Run(&utterance_)) {
    LOG(ERROR) << "Error: !(lstm_zovoru_resource_->algo()->Run(output_.get()))";
    return false;
  }
  if (!algo_.Run(&utterance_)) {
    LOG(ERROR) << "Error: !(algo_.Run(output_.get()))";
    return false;
  }
  return true;
}

bool LstmSynthesizerStream::InitializeBuffered() {
  if (!VocodingStream::InitializeBuffered()) {
    LOG(ERROR) << "Error: !(VocodingStream::InitializeBuffered())";
    return false;
  }
  if (!add_specification_resource_->algo()->AddSpecificationStream(
          &utterance_, kSpecificationType, false)) {
    return false;
  }
  num_specs_ = SpecificationHelper(utterance_, kSpecificationType).num_specs();
  // With dur_index_ equal to spec_duration_ and spec_index_ at -1, the first prediction takes the
  // branch that opens the next specification, which is number 0.
  dur_index_ = 0;
  spec_index_ = -1;
  predicted_frames_ = 0;
  frames_refused_ = false;
  spec_duration_ = 0;
  // Every duration conversion gets this by address, so it lasts across specifications and must
  // start each utterance at 0.
  duration_residual_ = 0;
  // Without targets there is nothing to predict: the utterance ends at
  // once.
  last_frame_ = num_specs_ == 0;
  audio_done_ = num_specs_ == 0;
  frame_queue_.clear();
  last_params_.Clear();
  has_last_params_ = false;
  dur_net_->ResetState();
  zovoru_net_->ResetState();
  return true;
}

// Queues the frames of a last step that never filled up, for which the network was not run. They
// repeat the last known parameters, or carry none if no step was completed. With 4 frames per step
// and 10 predicted frames, two are pending and repeat the parameters of the eighth.
void LstmSynthesizerStream::QueueTrailingFrames(std::vector<Frame>* frames) {
  const int pending = predicted_frames_ % frames_per_step_;
  for (int k = 0; k < pending; ++k) {
    Frame frame = (*frames)[k];
    if (has_last_params_) {
      *frame.mutable_vocoder_param() = last_params_;
    } else {
      frame.clear_vocoder_param();
    }
    frame_queue_.push_back(frame);
  }
  // Counted as a complete step now.
  predicted_frames_ += frames_per_step_ - pending;
}

// Each round refills the queue if it is empty, takes one frame and adds its samples to the buffer.
// Frames left in the queue wait for the next call.
bool LstmSynthesizerStream::FillBuffer(bool* finished) {
  *finished = buf_state_.StartNextBuffer(audio_done_);
  if (*finished || audio_done_) return true;
  // This can be local because a partly filled step never outlives the call: the prediction loop
  // ends with a full step queued, or at the last frame, whose step is then completed from the last
  // parameters.
  std::vector<Frame> frames(frames_per_step_);
  Frame frame;
  while (!buf_state_.full()) {
    // One call predicts one frame, but parameters appear only when a step is full, so with 4
    // frames per step the queue fills on the fourth call.
    while (frame_queue_.empty() && !last_frame_) {
      if (!PredictVocoderParams(&utterance_, &frames, &last_frame_)) {
        LOG(ERROR) << "Error: !( PredictVocoderParams(output_.get(), "
                      "&frames, &last_frame_))";
        return false;
      }
      // A refused target adds no frame, so predicted_frames_ still describes the call before.
      // Without the flag, a step that ended there would be queued twice.
      if (!frames_refused_ && NeuralNetworkUtils::IsLastFrameInStep(
                                  predicted_frames_ - 1, frames_per_step_)) {
        for (Frame& f : frames) {
          frame_queue_.push_back(f);
          f.clear_vocoder_param();
        }
        last_params_ = frame_queue_.back().vocoder_param();
        has_last_params_ = true;
      }
    }
    if (frame_queue_.empty() && predicted_frames_ % frames_per_step_ != 0) {
      QueueTrailingFrames(&frames);
    }
    std::vector<float> sample;
    if (!frame_queue_.empty()) {
      frame = std::move(frame_queue_.front());
      frame_queue_.pop_front();
      // A trailing frame without parameters yields no samples but still counts towards the end
      // test below.
      if (frame.has_vocoder_param() &&
          !SynthesizeWaveform(utterance_, frame, &sample)) {
        LOG(ERROR) << "Error: !(SynthesizeWaveform(*output_, frame, &sample))";
        return false;
      }
    }
    // An utterance refused at its first target also arrives here, with an empty queue, and so
    // still ends properly.
    const bool is_end = last_frame_ && frame_queue_.empty();
    if (is_end) {
      // The samples the vocoder still holds end the utterance's audio.
      std::vector<float> tail;
      if (!algo_.Flush(&tail)) {
        LOG(ERROR) << "Error: !(algo_.Flush(&tail))";
        return false;
      }
      sample.insert(sample.end(), tail.begin(), tail.end());
      audio_done_ = true;
    }
    const bool complete = buf_state_.AddSamples(sample, is_end);
    frame.Clear();
    if (complete || is_end) break;
  }
  return true;
}

// Advances by one frame, within the current specification while dur_index_ is below its duration,
// otherwise into the next, whose features and duration are computed first.
bool LstmSynthesizerStream::PredictVocoderParams(Utterance* utterance,
                                                 std::vector<Frame>* frames,
                                                 bool* last_frame) {
  SpecificationHelper specs(utterance, kSpecificationType);
  Specification* spec = nullptr;
  if (dur_index_ < spec_duration_) {
    spec = specs.GetMutable(spec_index_);
  } else {
    // The finished specification's features are dropped here so that they do not pile up over the
    // utterance.
    if (spec_index_ >= 0) specs.GetMutable(spec_index_)->clear_feature_data();
    ++spec_index_;
    // Holds because the last frame of the last specification sets *last_frame, after which
    // FillBuffer stops calling.
    ENSURE_LT(spec_index_, num_specs_);
    spec = specs.GetMutable(spec_index_);
    if (!add_specification_resource_->algo()->CalculateFeatures(
            utterance, kSpecificationType, spec_index_)) {
      LOG(ERROR) << "Error: !(add_specification_resource_->algo()->"
                    "CalculateFeatures( utterance, kSpecificationType, "
                    "spec_index_))";
      return false;
    }
    if (!lstm_dur_resource_->algo()->RunOneStep(dur_net_.get(), utterance,
                                                spec)) {
      LOG(ERROR) << "Error: !(lstm_dur_resource_->algo()->RunOneStep(dur_net_"
                    ".get(), utterance, spec))";
      return false;
    }
    spec_duration_ = synthesis_utils_->DurationToNumFrames(spec->durations(0),
                                                           &duration_residual_);
    dur_index_ = 0;
    // The target's frames are asked for before the first of them is made;
    // refused (the allowance writes the record), the utterance ends with
    // the frames made before.
    if (!kelvo::AdmitFrames(spec_duration_, synthesis_utils_->frame_shift(),
                            "LSTM synthesis")) {
      frames_refused_ = true;
      *last_frame = true;
      return true;
    }
  }
  // The same limit as whole-utterance frame building.
  if (predicted_frames_ >= kMaxUtteranceFrames ||
      static_cast<double>(predicted_frames_ + 1) *
              synthesis_utils_->frame_shift() >
          kMaxUtteranceSeconds) {
    LOG(ERROR) << "Error: the utterance's frames (" << predicted_frames_ + 1
               << ") exceed " << kMaxUtteranceSeconds << " seconds.";
    return false;
  }
  // With 4 frames per step, 6 frames already predicted give slot 2.
  const int slot = predicted_frames_ % frames_per_step_;
  (*frames)[slot].mutable_links()->set_parent(spec_index_);
  // The network runs once per step, on its last slot. A step that spans two specifications is
  // therefore computed from the one its last frame belongs to.
  if (slot == frames_per_step_ - 1) {
    // The first and last specifications pass a fixed silence length to the network, while their
    // frame count still comes from the predicted duration.
    const float duration_in_seconds =
        (spec_index_ == 0 || spec_index_ == num_specs_ - 1)
            ? kSilenceDurationInSeconds
            : spec->durations(0);
    if (!lstm_zovoru_resource_->algo()->RunOneStep(
            *spec, dur_index_, spec_duration_, duration_in_seconds,
            zovoru_net_.get(), frames)) {
      LOG(ERROR) << "Error: !(lstm_zovoru_resource_->algo()->RunOneStep( "
                    "*spec, dur_index_, spec_duration_, duration_in_seconds, "
                    "zovoru_net_.get(), frames))";
      return false;
    }
  }
  *last_frame =
      spec_index_ >= num_specs_ - 1 && dur_index_ >= spec_duration_ - 1;
  // Advanced only after the end test has used the old index: with a duration of 3, the last frame
  // has index 2.
  ++dur_index_;
  ++predicted_frames_;
  return true;
}

// The index moves on only after success, and frames skipped for lack of parameters take no index.
bool LstmSynthesizerStream::SynthesizeWaveform(const Utterance& utterance,
                                               const Frame& frame,
                                               std::vector<float>* sample) {
  if (!algo_.RunOneFrame(utterance, frame.vocoder_param(), frame_index_,
                         GetParent(frame), sample)) {
    LOG(ERROR) << "Error: !(algo_.RunOneFrame(utterance, "
                  "frame.vocoder_param(), frame_index_, GetParent(frame), "
                  "sample))";
    return false;
  }
  ++frame_index_;
  return true;
}

REGISTER_CLASS(LstmSynthesizerStream);

}  // namespace tts
}  // namespace zovoru
