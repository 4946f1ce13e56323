/*
 * Drives the mixed excitation one frame at a time, pairing band values generated from PDFs with an
 * F0 sequence that runs ahead of them. Init must succeed first; GenerateFirstFrame then fills the
 * source's F0 window and the stream's look-ahead, and each GenerateNextFrame adds one PDF step and
 * one F0 value. PushPdf and GenerateBands leave the bands in the caller's stream, from where the
 * excitation reads them. frame_index_ ties the two calls together, as it selects the next PDF to
 * push.
 */
#include "zovoru/kelvo/engine/hmm/embedded_synthesizer/cosine_embedded_mixed_excitation.h"

#include <algorithm>

#include "zovoru/kelvo/engine/common/core/logger.h"

namespace zovoru {
namespace kelvo {
namespace hmm {
namespace embedded {

bool CosineEmbeddedMixedExcitation::Init(
    const HmmVoice& voice, std::unique_ptr<RandomGenerator> generator) {
  frame_index_ = 0;
  excitation_ = std::make_unique<StreamingCosineMixedExcitation>(
      voice.GetFramePeriod(), voice.GetSampleRate(), std::move(generator));
  // After a failure excitation_ stays non-null but uninitialized, which is why the other methods
  // test both conditions.
  if (!excitation_->Init(false)) {
    KELVO_LOG(LogError, "Failed to initialize mixed excitation");
    return false;
  }
  return true;
}

int CosineEmbeddedMixedExcitation::initial_f0_count() const {
  if (excitation_ == nullptr || !excitation_->initialized()) return 0;
  // The window follows from buffer length and frame period alone, so callers can size their F0
  // buffer before an utterance starts.
  return StreamingCosineExcitationSource::WindowSize(
             excitation_->buffer_length(), excitation_->frame_period()) +
         1;
}

bool CosineEmbeddedMixedExcitation::ValidInputs(
    const ExcitationSynthesisInputs& inputs) const {
  if (excitation_ == nullptr || !excitation_->initialized()) {
    KELVO_LOG(LogError, "Mixed excitation is not initialized");
    return false;
  }
  if (inputs.me_stream == nullptr || inputs.me_pdfs == nullptr ||
      inputs.params == nullptr || inputs.me_stream->windows == nullptr) {
    KELVO_LOG(LogError, "Mixed excitation stream is not set up");
    return false;
  }
  // The excitation reads num_bands() values from the stream's output, so a wider stream is
  // accepted and a narrower one refused.
  if (inputs.me_stream->static_dim < excitation_->num_bands()) {
    KELVO_LOG(LogError, "Mixed excitation stream of %d values for %d bands",
              inputs.me_stream->static_dim, excitation_->num_bands());
    return false;
  }
  return true;
}

void CosineEmbeddedMixedExcitation::PushPdf(
    const ExcitationSynthesisInputs& inputs, int j, bool prime) {
  const int n = static_cast<int>(inputs.me_pdfs->size());
  RlsMlParameterStream* stream = inputs.me_stream;
  if (j < n) {
    stream->PushPdf((*inputs.me_pdfs)[j]);
  } else if (j == n || prime) {
    std::fill(stream->pdf_mean.begin(), stream->pdf_mean.end(), 0.0f);
    std::fill(stream->pdf_precision.begin(), stream->pdf_precision.end(), 0.0f);
  }
}

void CosineEmbeddedMixedExcitation::GenerateBands(
    const ExcitationSynthesisInputs& inputs) {
  // The generator lives for this call only; what must last from frame to frame is kept in the
  // stream.
  RlsMlParameterGenerator generator(inputs.params);
  generator.GenerateFrame(inputs.me_stream, inputs.params->use_gv, true,
                          inputs.voiced);
}

bool CosineEmbeddedMixedExcitation::GenerateFirstFrame(
    const ExcitationSynthesisInputs& inputs,
    const std::vector<float>& initial_f0, float* output) {
  if (!ValidInputs(inputs)) return false;
  const int frames = static_cast<int>(inputs.me_pdfs->size());
  excitation_->StartUtterance(frames);
  StreamingCosineExcitationSource* source = excitation_->source();
  const int window = source->window_size();
  // For a window of 4 exactly 5 values are required; the message subtracts one so that both
  // numbers are window sizes.
  if (static_cast<int>(initial_f0.size()) != window + 1) {
    KELVO_LOG(LogError, "Invalid size of F0 excitation buffer: %d <-> %d",
              static_cast<int>(initial_f0.size()) - 1, window);
    return false;
  }
  for (float f0 : initial_f0) {
    source->PushF0(f0);
    excitation_->set_pushed_f0_count(
        std::min(excitation_->pushed_f0_count() + 1, window));
  }
  excitation_->set_use_linear_ap(inputs.params->use_linear_ap);
  RlsMlParameterStream* stream = inputs.me_stream;
  const int reach = stream->range + stream->windows->largest_right_width;
  // The generator works with look-ahead, so reach + 1 steps are run before the first output is
  // used.
  for (int j = 0; j <= reach; ++j) {
    PushPdf(inputs, j, true);
    GenerateBands(inputs);
  }
  const bool ok =
      stream->output.size() >= static_cast<size_t>(excitation_->num_bands()) &&
      excitation_->GenerateFrame(stream->output.data(), output);
  source->PushF0(initial_f0[window]);
  if (!ok) {
    KELVO_LOG(LogError, "Failed to generate first frame of excitation");
    return false;
  }
  ++frame_index_;
  return true;
}

bool CosineEmbeddedMixedExcitation::GenerateNextFrame(
    const ExcitationSynthesisInputs& inputs, float f0, float* output) {
  if (!ValidInputs(inputs)) return false;
  RlsMlParameterStream* stream = inputs.me_stream;
  // Priming ended at j = reach, so with frame_index_ at 1 this is reach + 1, the next PDF in line.
  const int j =
      stream->range + stream->windows->largest_right_width + frame_index_;
  PushPdf(inputs, j, false);
  GenerateBands(inputs);
  // The size test comes first, so that GenerateFrame is not handed an array shorter than the bands
  // it reads.
  const bool ok =
      stream->output.size() >= static_cast<size_t>(excitation_->num_bands()) &&
      excitation_->GenerateFrame(stream->output.data(), output);
  // Pushed after the frame is made, because this value belongs to the window of a later frame.
  excitation_->source()->PushF0(f0);
  if (!ok) {
    KELVO_LOG(LogError, "Failed to generate frame #%d of excitation",
              frame_index_);
    return false;
  }
  ++frame_index_;
  return true;
}

}  // namespace embedded
}  // namespace hmm
}  // namespace kelvo
}  // namespace zovoru
