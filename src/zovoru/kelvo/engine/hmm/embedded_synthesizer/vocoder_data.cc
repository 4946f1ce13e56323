/*
 * Turns an utterance's PDFs into 16-bit samples frame by frame, through either the MLSA filter or
 * a Harlune vocoder. Initialize picks the route; Start then generates the first F0 values, puts
 * frame 0's excitation in the frame buffer and primes the spectrum. For later frames Excite
 * refills that buffer and Synthesize makes samples from it, and Finish drains what a Harlune
 * vocoder still holds. The parameter streams advance with every step, so later frames must be
 * taken once each and in ascending order. The count of voiced frames restarts only in Initialize,
 * so a new utterance needs a new Initialize.
 */
#include "zovoru/kelvo/engine/hmm/embedded_synthesizer/vocoder_data.h"

#include <algorithm>
#include <cmath>

#include "zovoru/kelvo/engine/common/core/logger.h"

namespace zovoru {
namespace kelvo {
namespace hmm {
namespace embedded {

VocoderData::VocoderData() : mlsa_vocoder_(new MlsaVocoder) {}

VocoderData::~VocoderData() {
  if (mlsa_vocoder_ != nullptr) mlsa_vocoder_->Release();
}

bool VocoderData::Initialize(const SynthesisControlParams& cfg,
                             const HmmVoice& voice) {
  // Cleared first and set again only at the very end, so that every early return below leaves
  // Ready() refusing the per-frame steps.
  initialized_ = false;
  cfg_ = &cfg;
  kind_ = cfg.excitation_type;
  num_f0_frames_ = 0;
  f0_lookahead_ = 0;
  frame_period_ = voice.GetFramePeriod();
  harlune_tail_.clear();
  if (frame_period_ <= 0) {
    KELVO_LOG(LogError, "Invalid frame period: %d", frame_period_);
    return false;
  }
  // The cosine excitation and the Harlune vocoders read the aperiodicity
  // stream, which only mixed-excitation voices (types 5 to 10) have.
  const int type = voice.voice_type();
  const bool has_aperiodicity = type >= 5 && type <= 10;
  // Kind 1 is let through although it is not supported: the switch below refuses it with its own
  // message. A voice of type 0 therefore passes with kind 2, and fails here with kind 0 or 4.
  if (kind_ != kPulsesAndNoise && kind_ != kApEmbeddedPulses &&
      !has_aperiodicity) {
    KELVO_LOG_ERROR(
        "Excitation type %d needs a voice with aperiodicity streams (voice "
        "type %d has none)",
        kind_, type);
    return false;
  }
  switch (kind_) {
    case kPulsesAndNoise:
    case kApEmbedded: {
      // Tells the MLSA filter which spectrum the voice carries: voice types 1, 4 and 7 are set up
      // as not cepstral, the others as cepstral.
      const bool cepstral = type != 1 && type != 4 && type != 7;
      // A filter that cannot be set up leaves nothing to synthesize with.
      if (!mlsa_vocoder_->Initialize(cfg, voice.GetCepstralOrder(),
                                     voice.GetSampleRate(), frame_period_,
                                     voice.gamma_stage(), cepstral)) {
        KELVO_LOG(LogError, "Failed to initialize MLSA vocoder");
        return false;
      }
      if (kind_ == kPulsesAndNoise) {
        if (!pulse_excitation_.Initialize(voice)) {
          KELVO_LOG(LogError, "Failed to initialize basic pulse excitation");
          return false;
        }
      } else {
        if (!mixed_excitation_.Init(voice)) {
          KELVO_LOG(LogError, "Failed to initialize embedded mixed excitation");
          return false;
        }
        // The excitation wants initial_f0_count() values before its first frame. One of them
        // belongs to frame 0 and the rest are look-ahead, so a count of 5 gives a look-ahead of 4.
        // The other kinds keep the 0 set above.
        f0_lookahead_ = mixed_excitation_.initial_f0_count() - 1;
      }
      break;
    }
    case kHarluneMcep:
    case kHarluneMcepBandAp:
    case kHarluneMlspBandAp:
      if (!harlune_synthesizer_.Initialize(voice, cfg, kind_)) {
        KELVO_LOG(LogError,
                  "Error: !(harlune_synthesizer_.Initialize(voice, cfg, "
                  "exc_type))");
        return false;
      }
      // The Harlune kinds bypass the MLSA filter, so their gain, equalizer and compression are set
      // up separately here.
      if (!harlune_output_.Initialize(
              cfg, static_cast<float>(voice.GetSampleRate()))) {
        KELVO_LOG(LogError,
                  "Error: !(compressor_.Initialize("
                  "cfg.dynamic_range_compression_type, cfg.output_gain, "
                  "voice.GetSampleRate()))");
        return false;
      }
      break;
    default:
      KELVO_LOG(LogError, "Failed to initialize mixed excitation");
      return false;
  }
  initialized_ = true;
  return true;
}

bool VocoderData::Ready() const {
  if (!initialized_ || cfg_ == nullptr) {
    KELVO_LOG(LogError, "Unsupported excitation in embedded mode!");
    return false;
  }
  return true;
}

// Feeds one input to the stream and runs the recursive generator once. The generator is a local
// object, so whatever carries over between frames is kept in the stream.
void VocoderData::StepStream(RlsMlParameterStream* stream,
                             const std::vector<Pdf>& pdfs, int index,
                             bool prime, bool gv_on_first,
                             const BitVector* voicing) {
  const int n = static_cast<int>(pdfs.size());
  if (index < n) {
    // An empty PDF pushes nothing, which leaves the stream's previous input in place for this
    // step.
    if (!pdfs[index].empty()) stream->PushPdf(pdfs[index]);
  } else if (index == n || prime) {
    // The end of the utterance: an input without information.
    std::fill(stream->pdf_mean.begin(), stream->pdf_mean.end(), 0.0f);
    // Zero precision gives the zero means no weight. Without `prime` this is written only at index
    // n; for later indices the zeros are still in the stream, so nothing needs rewriting.
    std::fill(stream->pdf_precision.begin(), stream->pdf_precision.end(), 0.0f);
  }
  RlsMlParameterGenerator generator(cfg_);
  generator.GenerateFrame(stream, cfg_->use_gv, gv_on_first, voicing);
}

float VocoderData::F0FromStream(const RlsMlParameterStream& stream) const {
  if (stream.output.empty()) return 0.0f;
  float f0 = std::exp(stream.output[0]) * cfg_->multiply_f0 + cfg_->add_f0;
  if (!std::isfinite(f0) || (f0 > 0.0f && f0 < 10.0f)) f0 = 0.0f;
  return f0;
}

namespace {

// Frames outside the utterance count as unvoiced, so callers may look ahead past the last frame
// without a check of their own.
bool Voiced(const FrameSynthesisData& data, int t) {
  return t >= 0 && static_cast<uint32>(t) < data.voicing.size() &&
         data.voicing.Get(static_cast<uint32>(t));
}

}  // namespace

bool VocoderData::GenerateFirstF0(FrameSynthesisData* data, int t, float* f0) {
  *f0 = 0.0f;
  // An unvoiced frame succeeds with 0 and leaves both stream and count untouched, so that a later
  // voiced frame can still do the priming.
  if (!Voiced(*data, t)) return true;
  RlsMlParameterStream* stream = &data->lf0_stream;
  const int lookahead = StreamLookahead(*stream);
  // Past the voiced frames' PDFs the stream takes information-free input,
  // so that its output stays frame 0's in a short utterance.
  for (int i = 0; i <= lookahead; ++i) {
    // The output lags the input by the look-ahead, so lookahead + 1 steps are needed before it
    // belongs to the first voiced frame. With a look-ahead of 2, PDFs 0, 1 and 2 go in.
    StepStream(stream, data->lf0_pdfs, i, /*prime=*/true, true, &data->voicing);
  }
  *f0 = F0FromStream(*stream);
  ++num_f0_frames_;
  return true;
}

bool VocoderData::GenerateF0(FrameSynthesisData* data, int t, float* f0) {
  *f0 = 0.0f;
  if (!Voiced(*data, t)) return true;
  if (num_f0_frames_ == 0) return GenerateFirstF0(data, t, f0);
  RlsMlParameterStream* stream = &data->lf0_stream;
  // The log-F0 PDFs are indexed by voiced frames, not by t, hence the count. With a look-ahead of
  // 2, the first voiced frame took PDFs 0 to 2, so the second, with a count of 1, takes PDF 3.
  StepStream(stream, data->lf0_pdfs, StreamLookahead(*stream) + num_f0_frames_,
             /*prime=*/false, true, &data->voicing);
  *f0 = F0FromStream(*stream);
  ++num_f0_frames_;
  return true;
}

bool VocoderData::GenerateInitialF0s(FrameSynthesisData* data,
                                     std::vector<float>* f0s) {
  // One value for frame 0 and one for each look-ahead frame. If frame 0 is unvoiced, the first
  // voiced frame among the others primes the stream through GenerateF0.
  f0s->assign(f0_lookahead_ + 1, 0.0f);
  GenerateFirstF0(data, 0, &(*f0s)[0]);
  for (int i = 1; i <= f0_lookahead_; ++i) GenerateF0(data, i, &(*f0s)[i]);
  return true;
}

// Bundles pointers into the frame data, so the result is valid only as long as `data` is. It is
// rebuilt for every frame, and the vocoder's buffered_status is read from it after the call.
HarluneFrameData VocoderData::HarluneData(FrameSynthesisData* data) const {
  HarluneFrameData frame;
  frame.mcp_stream = &data->mcp_stream;
  frame.mcp_pdfs = &data->mcp_pdfs;
  frame.me_stream = &data->me_stream;
  frame.me_pdfs = &data->me_pdfs;
  frame.voicing = &data->voicing;
  return frame;
}

ExcitationSynthesisInputs VocoderData::MixedExcitationInputs(
    FrameSynthesisData* data) const {
  ExcitationSynthesisInputs inputs;
  inputs.me_stream = &data->me_stream;
  inputs.me_pdfs = &data->me_pdfs;
  inputs.voiced = &data->voicing;
  inputs.params = cfg_;
  return inputs;
}

bool VocoderData::GenerateFirstExcitation(FrameSynthesisData* data,
                                          const std::vector<float>& f0s,
                                          float* frame, bool* has_samples) {
  *has_samples = true;
  if (!Ready()) return false;
  switch (kind_) {
    case kPulsesAndNoise:
      // Pulses and noise have no F0 look-ahead, so exactly one value, that of frame 0, is
      // expected.
      if (f0s.size() != 1) {
        KELVO_LOG(LogError,
                  "Wrong size of initial F0 container for embeded excitation");
        return false;
      }
      return pulse_excitation_.Excite(f0s[0], frame);
    case kApEmbedded:
      return mixed_excitation_.GenerateFirstFrame(MixedExcitationInputs(data),
                                                  f0s, frame);
    case kHarluneMcep:
    case kHarluneMcepBandAp:
    case kHarluneMlspBandAp: {
      HarluneFrameData harlune = HarluneData(data);
      if (!harlune_synthesizer_.SynthesizeFirstFrame(&harlune, f0s, frame)) {
        return false;
      }
      *has_samples = harlune.buffered_status != kHarluneNoSamples;
      return true;
    }
    default:
      KELVO_LOG(LogError, "Unsupported excitation in embedded mode!");
      return false;
  }
}

bool VocoderData::GenerateExcitation(FrameSynthesisData* data, float f0,
                                     float* frame, bool* has_samples) {
  *has_samples = true;
  if (!Ready()) return false;
  switch (kind_) {
    case kPulsesAndNoise:
      return pulse_excitation_.Excite(f0, frame);
    case kApEmbedded:
      return mixed_excitation_.GenerateNextFrame(MixedExcitationInputs(data),
                                                 f0, frame);
    case kHarluneMcep:
    case kHarluneMcepBandAp:
    case kHarluneMlspBandAp: {
      HarluneFrameData harlune = HarluneData(data);
      if (!harlune_synthesizer_.SynthesizeNextFrame(&harlune, f0, frame)) {
        return false;
      }
      *has_samples = harlune.buffered_status != kHarluneNoSamples;
      return true;
    }
    default:
      KELVO_LOG(LogError, "Unsupported excitation in embedded mode!");
      return false;
  }
}

bool VocoderData::PrimeSpectrum(FrameSynthesisData* data) {
  if (!Ready()) return false;
  // A Harlune vocoder is handed the spectrum stream and PDFs itself through HarluneData, so the
  // stream must not be stepped here as well.
  if (IsHarlune()) return true;
  RlsMlParameterStream* stream = &data->mcp_stream;
  const int lookahead = StreamLookahead(*stream);
  for (int i = 0; i <= lookahead; ++i) {
    StepStream(stream, data->mcp_pdfs, i, /*prime=*/true, false,
               &data->voicing);
  }
  coefficients_ = stream->output;
  const int m = stream->static_dim - 1;
  // m is the index of the highest static coefficient, so the output must hold at least m + 1
  // values: with a static dimension of 25, m is 24 and 25 values are needed.
  if (m < 0 || static_cast<int>(coefficients_.size()) <= m) {
    KELVO_LOG(LogError, "No mel-cepstrum for the first frame");
    return false;
  }
  mlsa_vocoder_->frame_index = 0;
  if (!mlsa_vocoder_->SetFrameCoefficients(*cfg_, coefficients_.data(), m)) {
    KELVO_LOG(LogError, "Failed to set the first frame's coefficients");
    return false;
  }
  return true;
}

bool VocoderData::SynthesizeFrame(FrameSynthesisData* data, int t, int16* out) {
  if (!Ready()) return false;
  const float* frame = data->frame_buffer.data();
  // The output stages below read a whole frame period from the buffer, so a shorter one is refused
  // before anything is read.
  if (static_cast<int>(data->frame_buffer.size()) < frame_period_) {
    KELVO_LOG(LogError, "Frame buffer of %d samples for a period of %d",
              static_cast<int>(data->frame_buffer.size()), frame_period_);
    return false;
  }
  if (IsHarlune()) {
    // For the Harlune kinds the buffer already holds the waveform, so only the post-processing
    // remains.
    harlune_output_.Process(frame, frame_period_, out);
    return true;
  }
  RlsMlParameterStream* stream = &data->mcp_stream;
  // Priming consumed the PDFs up to the look-ahead, and frame t continues from there: with a
  // look-ahead of 2, frame 5 feeds PDF 7.
  StepStream(stream, data->mcp_pdfs, StreamLookahead(*stream) + t,
             /*prime=*/false, false, &data->voicing);
  coefficients_ = stream->output;
  const int m = stream->static_dim - 1;
  if (m < 0 || static_cast<int>(coefficients_.size()) <= m) {
    KELVO_LOG(LogError, "No mel-cepstrum for frame %d", t);
    return false;
  }
  mlsa_vocoder_->frame_index = t;
  // A frame the filter refuses fails the utterance: its samples would be
  // whatever the output held before.
  if (!mlsa_vocoder_->SynthesizeBufferedFrame(
          *cfg_, coefficients_.data(), m, out, frame, Voiced(*data, t), true)) {
    KELVO_LOG(LogError, "Failed to synthesize frame %d", t);
    return false;
  }
  return true;
}

bool VocoderData::Start(FrameSynthesisData* data, bool* has_samples) {
  *has_samples = true;
  if (!Ready()) return false;
  std::vector<float> f0s;
  if (!GenerateInitialF0s(data, &f0s)) return false;
  // Checked before the excitation is made, because that writes its frame straight into this
  // buffer.
  if (static_cast<int>(data->frame_buffer.size()) < frame_period_) {
    KELVO_LOG(LogError, "Frame buffer of %d samples for a period of %d",
              static_cast<int>(data->frame_buffer.size()), frame_period_);
    return false;
  }
  if (!GenerateFirstExcitation(data, f0s, data->frame_buffer.data(),
                               has_samples)) {
    return false;
  }
  return PrimeSpectrum(data);
}

bool VocoderData::Excite(FrameSynthesisData* data, int frame,
                         bool* has_samples) {
  // The excitation reads its F0 f0_lookahead_ frames ahead; that frame's
  // own voicing decides whether it is voiced.
  float f0 = 0.0f;
  // Start has already produced the F0 of frames 0 to f0_lookahead_. With a look-ahead of 4, frame
  // 1 therefore asks for frame 5, the next one not yet generated.
  if (!GenerateF0(data, frame + f0_lookahead_, &f0)) return false;
  return GenerateExcitation(data, f0, data->frame_buffer.data(), has_samples);
}

bool VocoderData::Synthesize(FrameSynthesisData* data, int frame,
                             int16_t* out) {
  return SynthesizeFrame(data, frame, out);
}

bool VocoderData::Finish(FrameSynthesisData* /*data*/,
                         std::vector<int16_t>* tail) {
  tail->clear();
  // The MLSA kinds hold nothing back, and a vocoder that was never set up has nothing to flush;
  // both succeed with an empty tail.
  if (!IsHarlune() || !initialized_) return true;
  harlune_tail_.clear();
  if (!harlune_synthesizer_.Flush(&harlune_tail_)) {
    KELVO_LOG(LogError, "Failed to flush the Harlune vocoder");
    return false;
  }
  // Process writes through a raw pointer, so the tail must have its full size beforehand.
  tail->resize(harlune_tail_.size());
  harlune_output_.Process(harlune_tail_.data(),
                          static_cast<int>(harlune_tail_.size()), tail->data());
  return true;
}

}  // namespace embedded
}  // namespace hmm
}  // namespace kelvo
}  // namespace zovoru
