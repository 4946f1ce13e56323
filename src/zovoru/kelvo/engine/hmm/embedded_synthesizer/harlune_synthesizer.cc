/*
 * Turns spectral and aperiodicity PDFs into speech one frame at a time with one of three Harlune
 * vocoders. Initialize selects and configures the vocoder; SynthesizeFirstFrame then primes both
 * parameter streams, and SynthesizeNextFrame advances each by one step. Both end in VocodeFrame,
 * which passes the generated parameters and F0 to the vocoder and reports whether samples came
 * out; Flush fetches what is still held at the end. HarluneRouteOutput is a separate last stage
 * that converts float frames to 16-bit samples.
 */
#include "zovoru/kelvo/engine/hmm/embedded_synthesizer/harlune_synthesizer.h"

#include <algorithm>
#include <cmath>

#include "base/logging.h"
#include "zovoru/kelvo/engine/common/core/logger.h"
#include "zovoru/kelvo/engine/hmm/dsp/sptk.h"

namespace zovoru {
namespace kelvo {

// How many frames ahead of the current one the stream has to read. A range of 2 with a right width
// of 1 gives 3, so the first output needs PDFs 0 to 3. Without windows only the range counts.
int StreamLookahead(const hmm::RlsMlParameterStream& stream) {
  return stream.range +
         (stream.windows != nullptr ? stream.windows->largest_right_width : 0);
}

bool HarluneSynthesizer::Initialize(const hmm::HmmVoice& voice,
                                    const hmm::SynthesisControlParams& cfg,
                                    const int32& exc_type) {
  vocoder_type_ = exc_type;
  frame_count_ = 0;
  // Cleared first and set only at the very end, so a set-up that stops halfway leaves an object
  // that refuses to synthesize.
  initialized_ = false;
  // Only the address is kept; cfg has to outlive this object's use, and later changes to it are
  // seen by the following frames.
  cfg_ = &cfg;
  // The cast gives null both for a voice without prerequisite data and for data of another type.
  prerequisite_data_ = dynamic_cast<const HarlunePrerequisiteData<float>*>(
      voice.vocoder_prerequisite());
  if (vocoder_type_ < kHarluneMcep || vocoder_type_ > kHarluneMlspBandAp) {
    KELVO_LOG(LogError, "Unrecognized harlune synthesizer");
    return false;
  }
  // The vocoders read the voice's warper; a voice without it cannot use
  // this route.
  if (prerequisite_data_ == nullptr) {
    KELVO_LOG(LogError, "The voice has no Harlune prerequisite data");
    return false;
  }
  const float rate = static_cast<float>(voice.GetSampleRate());
  const int32 frame_period = voice.GetFramePeriod();
  switch (vocoder_type_) {
    case kHarluneMcep:
      ENSURE((HarluneCreator<float>(*prerequisite_data_, frame_period, rate,
                                    &harlune_mcep_)));
      ENSURE(SetParameters(cfg, &harlune_mcep_));
      break;
    case kHarluneMcepBandAp:
      ENSURE((HarluneCreator<float>(*prerequisite_data_, frame_period, rate,
                                    &harlune_mcep_band_ap_)));
      ENSURE(SetParameters(cfg, &harlune_mcep_band_ap_));
      break;
    // The range check above has already turned away other values, so this branch serves the
    // mel-LSP vocoder.
    default:
      ENSURE((HarluneCreator<float>(*prerequisite_data_, frame_period, rate,
                                    &harlune_mlsp_band_ap_)));
      ENSURE(SetParameters(cfg, &harlune_mlsp_band_ap_));
      break;
  }
  initialized_ = true;
  return true;
}

// Written as a template because the three vocoders are distinct types that offer the same setters.
// Values go from cfg straight to the vocoder's parts, so they are fixed at Initialize.
template <typename H>
bool HarluneSynthesizer::SetParameters(const hmm::SynthesisControlParams& cfg,
                                       H* harlune) {
  ENSURE(harlune->spectral_processor()->set_maximum_voiced_frequency(
      cfg.harlune_maximum_voiced_frequency));
  ENSURE(harlune->spectral_processor()->set_aperiodicity_boost(
      cfg.harlune_aperiodicity_boost));
  ENSURE(harlune->dsp_engine()->set_modulation_factor(
      cfg.harlune_modulation_factor));
  harlune->spectral_sampler()->unvoiced_scale_factor_ =
      cfg.harlune_unvoiced_scale_factor;
  ENSURE(harlune->spectral_sampler()->set_phase_dispersion(
      cfg.harlune_phase_dispersion));
  ENSURE(harlune->spectral_sampler()->set_postfilter_enhancement_factor(
      cfg.postfilter_coef));
  // Only factors of -6 or less reach the vocoder: -6 gives 0.5 and -8 gives 2 * -0.1 + 0.5 = 0.3.
  // For larger factors the vocoder's own setting is left alone.
  if (cfg.dur_factor <= -6.0f) {
    const float duration_scaling_factor =
        (-6.0f - cfg.dur_factor) * (-0.1f) + 0.5f;
    ENSURE(harlune->SetDurationScalingFactor(duration_scaling_factor));
  }
  return true;
}

// Advances one stream by a frame. With 10 PDFs and a look-ahead of 3, the step at frame_count_ 7
// has index 10 and replaces the last PDF by zeros; later steps push nothing and just generate.
void HarluneSynthesizer::StepStream(hmm::RlsMlParameterStream* stream,
                                    const std::vector<hmm::RlsPdf>& pdfs,
                                    int index, bool gv_on_first,
                                    const BitVector* voicing) {
  const int n = static_cast<int>(pdfs.size());
  if (index < n) {
    stream->PushPdf(pdfs[index]);
  } else if (index == n && stream->vector_size != 0) {
    std::fill(stream->pdf_mean.begin(), stream->pdf_mean.end(), 0.0f);
    std::fill(stream->pdf_precision.begin(), stream->pdf_precision.end(), 0.0f);
  }
  // The generator is only a short-lived worker around cfg_; the recursion's state is in the
  // stream.
  hmm::RlsMlParameterGenerator generator(cfg_);
  generator.GenerateFrame(stream, cfg_->use_gv, gv_on_first, voicing);
}

bool HarluneSynthesizer::SynthesizeFirstFrame(
    HarluneFrameData* state, const std::vector<float>& initial_f0s,
    float* output) {
  // The first value is read at the end of this method, so an empty list has to be stopped here.
  ENSURE(!initial_f0s.empty());
  // Nothing runs on a vocoder whose set-up failed or never happened.
  ENSURE(initialized_);
  ENSURE(state->me_stream != nullptr && state->mcp_stream != nullptr &&
         state->me_pdfs != nullptr && state->mcp_pdfs != nullptr);
  hmm::RlsMlParameterGenerator generator(cfg_);
  const int me_lookahead = StreamLookahead(*state->me_stream);
  // The aperiodicity stream is run up to its own look-ahead. Its generator call passes true for
  // the first-frame variance flag, while the spectral stream below passes false, and StepStream is
  // given the same pair of values later.
  for (int i = 0; i <= me_lookahead; ++i) {
    if (i >= static_cast<int>(state->me_pdfs->size())) break;
    state->me_stream->PushPdf((*state->me_pdfs)[i]);
    generator.GenerateFrame(state->me_stream, cfg_->use_gv, true,
                            state->voicing);
  }
  // The two streams may have different windows, so each look-ahead is worked out separately.
  const int mcp_lookahead = StreamLookahead(*state->mcp_stream);
  for (int i = 0; i <= mcp_lookahead; ++i) {
    if (i >= static_cast<int>(state->mcp_pdfs->size())) break;
    state->mcp_stream->PushPdf((*state->mcp_pdfs)[i]);
    generator.GenerateFrame(state->mcp_stream, cfg_->use_gv, false,
                            state->voicing);
  }
  switch (vocoder_type_) {
    case kHarluneMcep:
      harlune_mcep_.Reset();
      break;
    case kHarluneMcepBandAp:
      harlune_mcep_band_ap_.Reset();
      break;
    case kHarluneMlspBandAp:
      harlune_mlsp_band_ap_.Reset();
      break;
    default:
      KELVO_LOG(LogError, "Wrong vocoder.");
      return false;
  }
  // Just the first F0 value is used; the later ones arrive one by one through SynthesizeNextFrame.
  return VocodeFrame(state, initial_f0s[0], output);
}

bool HarluneSynthesizer::SynthesizeNextFrame(HarluneFrameData* state, float f0,
                                             float* output) {
  ENSURE(initialized_);
  ENSURE(state->me_stream != nullptr && state->mcp_stream != nullptr &&
         state->me_pdfs != nullptr && state->mcp_pdfs != nullptr);
  // Priming reached the index equal to the look-ahead, so with frame_count_ at 1 this asks for the
  // PDF right after it.
  StepStream(state->me_stream, *state->me_pdfs,
             StreamLookahead(*state->me_stream) + frame_count_, true,
             state->voicing);
  StepStream(state->mcp_stream, *state->mcp_pdfs,
             StreamLookahead(*state->mcp_stream) + frame_count_, false,
             state->voicing);
  return VocodeFrame(state, f0, output);
}

bool HarluneSynthesizer::ProcessSpectralParameters(
    const hmm::SynthesisControlParams& synth_cfg, float /*f0*/,
    std::vector<float>* raw_amplitudes) {
  // The mel-cepstral vocoders take their parameters as generated; only line spectral pairs need
  // the treatment below.
  if (vocoder_type_ != kHarluneMlspBandAp) return true;
  const int n = static_cast<int>(raw_amplitudes->size());
  // The first element is not a frequency, so a vector of n values holds n - 1 line spectral pairs
  // and must have at least two elements.
  const int lsp_order = n - 1;
  ENSURE(lsp_order > 0);
  float* lsp = raw_amplitudes->data();
  // Written as a negated comparison so that NaN, for which every comparison is false, is replaced
  // as well as zero and negative values.
  if (!(lsp[0] > 1e-15f)) lsp[0] = 1e-15f;
  // The postfilter relies on ordered, separated frequencies. It also moves them, so the same step
  // is repeated on its result.
  hmm::StabilizeLsp(1e-4f, lsp + 1, lsp_order);
  ENSURE(hmm::LSPPostfilter(synth_cfg.postfilter_coef, lsp, lsp,
                            synth_cfg.num_pf_iter, lsp_order));
  hmm::StabilizeLsp(1e-4f, lsp + 1, lsp_order);
  return true;
}

bool HarluneSynthesizer::VocodeFrame(HarluneFrameData* state, float f0,
                                     float* output) {
  // A copy is taken because the postfilter works in place, and the stream's own output must not
  // change between frames.
  std::vector<float> raw_amplitudes = state->mcp_stream->output;
  // The vocoder expects static values only, so the vector is cut to static_dim.
  raw_amplitudes.resize(state->mcp_stream->static_dim);
  std::vector<float> raw_aperiodicities = state->me_stream->output;
  raw_aperiodicities.resize(state->me_stream->static_dim);
  ENSURE(ProcessSpectralParameters(*cfg_, f0, &raw_amplitudes));
  static const std::vector<float> kEmpty;
  std::vector<float> waveform;
  // Each vocoder is fed before it is asked for samples. It may return none for a frame, which is
  // not an error.
  switch (vocoder_type_) {
    case kHarluneMcep:
      ENSURE(harlune_mcep_.PushFrameParameters(raw_amplitudes, kEmpty,
                                               raw_aperiodicities, f0));
      ENSURE(harlune_mcep_.PullFrameWaveform(&waveform));
      break;
    case kHarluneMcepBandAp:
      ENSURE(harlune_mcep_band_ap_.PushFrameParameters(raw_amplitudes, kEmpty,
                                                       raw_aperiodicities, f0));
      ENSURE(harlune_mcep_band_ap_.PullFrameWaveform(&waveform));
      break;
    case kHarluneMlspBandAp:
      ENSURE(harlune_mlsp_band_ap_.PushFrameParameters(raw_amplitudes, kEmpty,
                                                       raw_aperiodicities, f0));
      ENSURE(harlune_mlsp_band_ap_.PullFrameWaveform(&waveform));
      break;
    default:
      KELVO_LOG(LogError, "Unrecognized type of Harlune vocoder.");
      break;
  }
  if (!waveform.empty()) {
    // The whole waveform is copied without a length check here, so output must have room for
    // everything the vocoder returns for one frame.
    std::copy(waveform.begin(), waveform.end(), output);
    state->buffered_status = kHarluneFrameWritten;
  } else {
    // output is left untouched in this case, so callers have to look at the status before using
    // it.
    state->buffered_status = kHarluneNoSamples;
  }
  // Counted even when no samples came out, because the frame's PDFs have been used and the next
  // step must move on.
  ++frame_count_;
  return true;
}

bool HarluneSynthesizer::Flush(std::vector<float>* waveform) {
  // Emptied before the checks, so a refused call does not leave old samples in the caller's
  // vector.
  waveform->clear();
  ENSURE(initialized_);
  switch (vocoder_type_) {
    case kHarluneMcep:
      return harlune_mcep_.Flush(waveform);
    case kHarluneMcepBandAp:
      return harlune_mcep_band_ap_.Flush(waveform);
    case kHarluneMlspBandAp:
      return harlune_mlsp_band_ap_.Flush(waveform);
    default:
      KELVO_LOG(LogError, "Unrecognized type of Harlune vocoder.");
      return false;
  }
}

bool HarluneRouteOutput::Initialize(const hmm::SynthesisControlParams& cfg,
                                    float sample_rate) {
  output_gain_ = cfg.output_gain;
  apply_low_shelf_equalizer_ = cfg.apply_low_shelf_equalizer;
  ENSURE(equalizer_.Initialize(sample_rate));
  // The compressor is told the gain as well, although Process applies it to the samples
  // beforehand.
  ENSURE(compressor_.Initialize(cfg.dynamic_range_compression_type,
                                cfg.output_gain, sample_rate));
  return true;
}

// Gain comes first, then the optional equalizer, then the compressor. The compressor has to be
// last, since the other two can push a sample beyond the 16-bit range. The conversion cuts off the
// fraction, so 12.9 becomes 12 and -12.9 becomes -12. out needs room for n samples.
void HarluneRouteOutput::Process(const float* frame, int n, int16* out) {
  for (int i = 0; i < n; ++i) {
    float x = frame[i] * output_gain_;
    if (apply_low_shelf_equalizer_) x = equalizer_.ProcessSample(x);
    x = compressor_.ProcessSample(x);
    // The compressor keeps x inside +-32767.
    out[i] = static_cast<int16>(x);
  }
}

}  // namespace kelvo
}  // namespace zovoru
