/*
 * Turns the linguistic features of an utterance's targets into vocoder parameters for its acoustic
 * frames. Init must succeed first: it fixes the frame size and the frames given per network step,
 * which the prediction methods use for their offsets. Run makes an inference object and hands over
 * to RunBatch, which builds one input column per group of frames, predicts them together and
 * unpacks the output columns into the frames. RunOneStep does the same for a single group with the
 * caller's inference object. Both unpack through OutputToVocoderParam, so the frame layout is read
 * in one place.
 */
#include "zovoru/tts/engine/neural_network/portable_lstm_predict_zovoru_params.h"

#include "base/logging.h"
#include "zovoru/tts/engine/utterance/acoustic_frame_helper.h"
#include "zovoru/tts/engine/utterance/specification_helper.h"

namespace zovoru {
namespace tts {

namespace {
constexpr Specification::Type kType = Specification::PARAMETRIC_SYNTHESIS;
}  // namespace

PortableLstmPredictZovoruParams::PortableLstmPredictZovoruParams(
    const nusk::NeuralNetworkConfig* model,
    const lstm::MeanStdDev& input_mean_std_dev,
    const lstm::MeanStdDev& output_mean_std_dev,
    const ParametricSynthesisConfig& synthesis_config,
    const AcousticFrameConfig& frame_config, bool apply_voicemod,
    int32 coarse_coding_length)
    : PortableLstmPredictBase(model, input_mean_std_dev, output_mean_std_dev,
                              synthesis_config, frame_config, apply_voicemod,
                              coarse_coding_length),
      frame_config_(&frame_config) {}

bool PortableLstmPredictZovoruParams::Init() {
  const AcousticFrameConfig& f = *frame_config_;
  lstm::AcousticFrameLayout layout;
  // A stream the configuration lacks counts as width 0 and takes no room in the frame; voicing,
  // when present, takes one value. Widths of 40, 5 and 1 with voicing make a frame of 47 values.
  layout.amplitude =
      f.has_amplitude_spec() ? f.amplitude_spec().dimensionality() : 0;
  layout.aperiodicity =
      f.has_aperiodicity_spec() ? f.aperiodicity_spec().dimensionality() : 0;
  layout.log_f0 = f.has_log_f0_spec() ? f.log_f0_spec().dimensionality() : 0;
  layout.voicing = f.has_voicing_spec();
  if (layout.amplitude < 0 || layout.aperiodicity < 0 || layout.log_f0 < 0) {
    LOG(ERROR) << "Error: negative dimensionality in the frame configuration.";
    return false;
  }
  // Refuses a frame of no values and an output of no whole frames.
  ENSURE(normalizer_.InitAcousticFrames(layout));
  // Both values are valid only after InitAcousticFrames has accepted the layout: 94 outputs over a
  // frame of 47 give two frames per step.
  frame_size_ = static_cast<int32>(layout.FrameSize());
  frames_per_step_ = normalizer_.frames_per_step();
  ENSURE(CheckNetworkWidths());
  // The extra inputs are the position code and one value for the duration. A coding length of 2
  // needs 3 inputs, and what remains of input_size_ is for the target's own features.
  const int64 extra = nn_utils_.coarse_coding_length() + 1;
  if (nn_utils_.coarse_coding_length() < 0 || extra > input_size_) {
    LOG(ERROR) << "Error: the input width (" << input_size_
               << ") leaves no room for the " << extra << " frame features.";
    return false;
  }
  return true;
}

bool PortableLstmPredictZovoruParams::OutputToVocoderParam(
    const float* values, int32 offset, VocoderParam* vocoder_param) const {
  // The configuration is read again for each frame, so changing it after Init would shift these
  // offsets against frame_size_.
  const AcousticFrameConfig& f = *frame_config_;
  if (f.has_amplitude_spec()) {
    const int32 d = f.amplitude_spec().dimensionality();
    // Coefficients are appended and never cleared here, so a frame that already holds some grows;
    // log F0 and voicing below are overwritten instead.
    vocoder_param->mutable_amplitude()->Reserve(
        vocoder_param->amplitude_size() + d);
    for (int32 i = 0; i < d; ++i)
      vocoder_param->add_amplitude(values[offset++]);
  }
  if (f.has_aperiodicity_spec()) {
    const int32 d = f.aperiodicity_spec().dimensionality();
    vocoder_param->mutable_aperiodicity()->Reserve(
        vocoder_param->aperiodicity_size() + d);
    for (int32 i = 0; i < d; ++i) {
      vocoder_param->add_aperiodicity(values[offset++]);
    }
  }
  if (f.has_log_f0_spec()) {
    const int32 d = f.log_f0_spec().dimensionality();
    // The field holds a single value, so the last of d values wins, but offset must still pass all
    // of them to reach the voicing value.
    for (int32 i = 0; i < d; ++i) vocoder_param->set_log_f0(values[offset++]);
  }
  if (f.has_voicing_spec()) {
    vocoder_param->set_voiced(
        ParametricSynthesisUtils::IsVoiced(values[offset]));
  }
  return true;
}

bool PortableLstmPredictZovoruParams::RunBatch(
    nusk::InferenceRunner* neural_network, Utterance* utterance) const {
  if (utterance == nullptr) {
    LOG(ERROR) << "Error: utterance (" << utterance << ") == NULL (0).";
    return false;
  }
  if (neural_network == nullptr) {
    LOG(ERROR) << "Error: neural_network (" << neural_network
               << ") == NULL (0).";
    return false;
  }
  ENSURE_GT(utterance->parametric_synthesis_data().output_size(), 0);
  AcousticFrameHelper frames(utterance, 0);
  const int32 num_frames_in_utterance = frames.num_frames();
  // Integer division leaves out an incomplete last group: 7 frames at 2 per step give 3 steps, and
  // frame 6 is filled at the end.
  const int32 steps = num_frames_in_utterance / frames_per_step_;
  Eigen::MatrixXf input(input_size_, steps);
  Eigen::MatrixXf output(output_size_, steps);
  std::vector<float> extra_features(nn_utils_.ExtraFeaturesSize());
  const SpecificationHelper specs(*utterance, kType);
  const int n = specs.num_specs();
  int32 f = 0;
  int32 output_index = 0;
  for (int i = 0; i < n; ++i) {
    const Specification& spec = specs.Get(i);
    ENSURE_GT(spec.durations_size(), 0);
    const int32 first =
        spec.links().has_first_child() ? spec.links().first_child() : -1;
    const int32 last =
        spec.links().has_last_child() ? spec.links().last_child() : -1;
    // A lone target is both first and last, so it gets the fixed duration too.
    const float duration_in_seconds =
        (i == 0 || i == n - 1) ? kSilenceDurationInSeconds : spec.durations(0);
    if (last - first < 0) continue;
    const int32 num_frames_in_spec = last - first + 1;
    for (int32 j = 0; j < num_frames_in_spec; ++j) {
      // f is a running total of target lengths; the links supply only the length. The targets must
      // therefore follow the order of the frames without gaps.
      const int32 frame_index = f + j;
      ENSURE_LT(frame_index, num_frames_in_utterance);
      // With 2 frames per step, columns are made at frames 1, 3, 5 and so on. A group that spans
      // two targets takes its input from the target that owns its last frame.
      if (!NeuralNetworkUtils::IsLastFrameInStep(frame_index,
                                                 frames_per_step_)) {
        continue;
      }
      ENSURE(nn_utils_.SetExtraFeatures(duration_in_seconds, num_frames_in_spec,
                                        j, &extra_features));
      // Never more columns than steps.
      ENSURE_LT(output_index, steps);
      ENSURE(nn_utils_.FeatureToFrame(spec.feature_data(), extra_features,
                                      output_index++, &input));
    }
    f += num_frames_in_spec;
  }
  // Columns the targets did not fill (frames beyond every target's range)
  // would feed garbage to the network.
  ENSURE_EQ(output_index, steps);
  // The first argument is true for a whole utterance and false in RunOneStep, where the sequence
  // has to go on into the next call.
  if (steps > 0) ENSURE(Predict(true, neural_network, &input, &output));
  f = 0;
  for (int32 s = 0; s < steps; ++s) {
    for (int32 k = 0; k < frames_per_step_; ++k) {
      // Column s holds its frames one after another, frame k starting at k * frame_size_. As steps
      // was rounded down, f stays within the frame list.
      OutputToVocoderParam(output.col(s).data(), k * frame_size_,
                           frames.mutable_vocoder_param(f));
      ++f;
    }
  }
  // Trailing frames of an incomplete group repeat the last predicted frame
  // (frames before any prediction keep what they have).
  for (; f < num_frames_in_utterance; ++f) {
    // f is 0 here only when the utterance is shorter than one step. Frame 0 then has no
    // predecessor to copy, and the later frames copy it as it is.
    if (f == 0) continue;
    *frames.mutable_vocoder_param(f) = frames.vocoder_param(f - 1);
  }
  return true;
}

bool PortableLstmPredictZovoruParams::Run(Utterance* utterance) const {
  ENSURE_GT(utterance->parametric_synthesis_data().output_size(), 0);
  // An output without frames succeeds before any inference object is made.
  if (utterance->parametric_synthesis_data().output(0).frame_size() == 0) {
    return true;
  }
  std::unique_ptr<nusk::InferenceRunner> neural_network = NewInference();
  ENSURE(RunBatch(neural_network.get(), utterance));
  return true;
}

bool PortableLstmPredictZovoruParams::RunOneStep(
    const Specification& spec, int32 t, int32 num_frames,
    float duration_in_seconds, nusk::InferenceRunner* neural_network,
    std::vector<Frame>* frames) const {
  if (frames == nullptr) {
    LOG(ERROR) << "Error: frames (" << frames << ") == NULL (0).";
    return false;
  }
  if (neural_network == nullptr) {
    LOG(ERROR) << "Error: neural_network (" << neural_network
               << ") == NULL (0).";
    return false;
  }
  // The vector is not resized here, so the caller must supply a slot for each frame of the group.
  ENSURE_GE(frames->size(), static_cast<size_t>(frames_per_step_));
  std::vector<float> extra_features(nn_utils_.ExtraFeaturesSize());
  ENSURE(nn_utils_.SetExtraFeatures(duration_in_seconds, num_frames, t,
                                    &extra_features));
  Eigen::MatrixXf input(input_size_, 1);
  ENSURE(
      nn_utils_.FeatureToFrame(spec.feature_data(), extra_features, 0, &input));
  Eigen::MatrixXf output(output_size_, 1);
  ENSURE(Predict(false, neural_network, &input, &output));
  for (int32 k = 0; k < frames_per_step_; ++k) {
    OutputToVocoderParam(output.col(0).data(), k * frame_size_,
                         (*frames)[k].mutable_vocoder_param());
  }
  return true;
}

}  // namespace tts
}  // namespace zovoru
