/*
 * Turns an utterance's vocoder parameters into audio, frame by frame, through one of three harlune
 * types chosen by the voice's coder type. Initialize creates the harlune and has to succeed before
 * any frame is run. For each frame, RunOneFrame finds the voice modification of the word it
 * belongs to, derives scale factors and morphing from it, converts the parameters, pushes them and
 * collects the waveform. Run does this for a whole utterance, then flushes the harlune and stores
 * samples, pitchmarks and voicings; a streaming caller can use RunOneFrame and Flush directly.
 */
#include "zovoru/tts/engine/dsp/vocoding/vocoding.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "base/logging.h"
#include "zovoru/tts/engine/dsp/vocoding/buffered_synthesis_state.h"

namespace zovoru {
namespace tts {

namespace {

bool IsMcepApType(DspCoderType type) {
  return type == PROC_TYPE_SWOP_APR_LF0 || type == PROC_TYPE_SWOP_APR_LF0_D_A;
}

bool IsBandApType(DspCoderType type) {
  return type == PROC_TYPE_SWOP_APR_MGC_LF0 ||
         type == PROC_TYPE_SWOP_APR_MGC_LF0_D_A;
}

// The voice modification's factor, limited to what the vocoder accepts: a
// word asking for more gets the nearest factor instead of failing every
// frame.
float Clamp(float value, float lo, float hi) {
  // NaN compares unequal to itself and gives the neutral factor 1, since it has no nearest limit.
  if (!(value == value)) return 1.0f;
  return std::min(hi, std::max(lo, value));
}

}  // namespace

// Calls `f` with the harlune that fits the voice, so that callers need not repeat the choice. The
// three types are unrelated as far as this code goes, which is why the callers pass generic
// lambdas, compiled once for each type. The result is false without voice data, for a coder type
// of neither group, or when Initialize has not created the harlune; otherwise it is whatever `f`
// returns.
template <typename F>
bool Vocoder::WithHarlune(F f) const {
  if (vocoding_data_ == nullptr) return false;
  const DspCoderType type = vocoding_data_->dsp_type();
  if (IsMcepApType(type)) {
    return mcep_ap_harlune_ != nullptr && f(mcep_ap_harlune_.get());
  }
  if (IsBandApType(type)) {
    if (vocoding_data_->use_mel_lsp()) {
      return mlsp_bandap_harlune_ != nullptr && f(mlsp_bandap_harlune_.get());
    }
    return mcep_bandap_harlune_ != nullptr && f(mcep_bandap_harlune_.get());
  }
  return false;
}

bool Vocoder::Initialize(const VocodingData* vocoding_data,
                         float output_sample_rate) {
  // Both pointers refer to messages inside an utterance, so those of an earlier run are dropped
  // before a new voice is set up.
  voice_mod_ = nullptr;
  previous_voice_mod_ = nullptr;
  vocoding_data_ = vocoding_data;
  if (vocoding_data_ == nullptr) return false;
  const DspCoderType type = vocoding_data_->dsp_type();
  if (IsMcepApType(type)) {
    mcep_ap_harlune_.reset(new McepApHarlune);
    if (!InitHarlune(mcep_ap_harlune_.get(), output_sample_rate)) {
      LOG(ERROR) << "Error: !(InitHarlune( mcep_ap_harlune_.get(), "
                    "output_sample_rate))";
      return false;
    }
    return true;
  }
  if (IsBandApType(type)) {
    // The same test as in WithHarlune, and the two have to stay in step: a harlune created under
    // one condition and looked up under another would not be found.
    if (vocoding_data_->use_mel_lsp()) {
      mlsp_bandap_harlune_.reset(new MlspBandApHarlune);
      if (!InitHarlune(mlsp_bandap_harlune_.get(), output_sample_rate)) {
        LOG(ERROR) << "Error: !(InitHarlune( mlsp_bandap_harlune_.get(), "
                      "output_sample_rate))";
        return false;
      }
      return true;
    }
    mcep_bandap_harlune_.reset(new McepBandApHarlune);
    if (!InitHarlune(mcep_bandap_harlune_.get(), output_sample_rate)) {
      LOG(ERROR) << "Error: !(InitHarlune( mcep_bandap_harlune_.get(), "
                    "output_sample_rate))";
      return false;
    }
    return true;
  }
  return false;
}

// Sets up any of the three harlune types with the same steps. The creator comes first, as it
// receives the frame period and both sample rates; the voice's parameters and its morphing palette
// are then given to the harlune.
template <typename H>
bool Vocoder::InitHarlune(H* harlune, float output_sample_rate) {
  ENSURE(kelvo::HarluneCreator(
      vocoding_data_->precomputed(), vocoding_data_->frame_period(),
      static_cast<float>(vocoding_data_->input_sample_rate()),
      output_sample_rate, harlune));
  ENSURE(harlune->SetParams(vocoding_data_->harlune_params()));
  ENSURE(harlune->SetMorphing(vocoding_data_->morphing_palette()));
  return true;
}

int Vocoder::frame_period() const {
  return vocoding_data_ == nullptr ? 0 : vocoding_data_->frame_period();
}

int Vocoder::output_sample_rate() const {
  // Stays -1 when WithHarlune finds no harlune to ask.
  int rate = -1;
  WithHarlune([&rate](auto* harlune) {
    rate = static_cast<int>(harlune->spectral_sampler()->output_sample_rate());
    return true;
  });
  return rate;
}

// Follows the links from a frame to its target spec, then to the phoneme, the syllable and the
// word, and keeps a pointer to that word's voice modification. The pointer refers into `utt`,
// which therefore has to outlive its use. Any link outside its list ends the search with
// voice_mod_ null.
void Vocoder::UpdateVoiceMod(const Utterance& utt, int frame_index,
                             int parent_index) {
  // The last frame's pointer is kept because SetMorphing compares the two addresses to see whether
  // the modification is still the same one.
  previous_voice_mod_ = voice_mod_;
  voice_mod_ = nullptr;
  // Every link is followed only while it stays inside its list; an
  // inconsistent utterance simply has no voice modification here.
  if (!utt.has_parametric_synthesis_data()) return;
  const ParametricSynthesisData& data = utt.parametric_synthesis_data();
  // A negative parent_index, as Run passes it, means that the target spec is to be read from the
  // stored frame's own link. A caller that passes the index itself needs no frame in the
  // utterance.
  if (parent_index < 0) {
    if (data.output_size() < 1 || frame_index < 0 ||
        frame_index >= data.output(0).frame_size()) {
      return;
    }
    parent_index = data.output(0).frame(frame_index).links().parent();
  }
  if (parent_index < 0 || parent_index >= data.input().target_spec_size()) {
    return;
  }
  const LinguisticStructure& structure = utt.linguistic();
  const int phoneme = data.input().target_spec(parent_index).links().parent();
  if (phoneme < 0 || phoneme >= structure.phonemes_size()) return;
  const int syllable = structure.phonemes(phoneme).links().parent();
  if (syllable < 0 || syllable >= structure.syllables_size()) return;
  const int word_link = structure.syllables(syllable).links().parent();
  if (word_link < 0 || word_link >= structure.words_size()) return;
  // The syllable's link selects a word entry, and the own_index of that entry names the word whose
  // modification counts; it is checked against the list like the other links.
  const int word = structure.words(word_link).links().own_index();
  if (word < 0 || word >= structure.words_size()) return;
  if (structure.words(word).has_voice_mod()) {
    voice_mod_ = &structure.words(word).voice_mod();
  }
}

// Both factors start at 1, so a word without a modification, or with only one of the two scales,
// leaves the rest unchanged. Out of range requests are limited: an f0_scale of 8 gives 4, and a
// dur_scale of 0.05 gives 0.1.
void Vocoder::GetScaleFactors(float* f0_scale_factor,
                              float* duration_scale_factor) const {
  *f0_scale_factor = 1.0f;
  *duration_scale_factor = 1.0f;
  if (voice_mod_ == nullptr) return;
  if (voice_mod_->has_f0_scale()) {
    *f0_scale_factor = Clamp(voice_mod_->f0_scale(), 0.25f, 4.0f);
  }
  if (voice_mod_->has_dur_scale()) {
    *duration_scale_factor = Clamp(voice_mod_->dur_scale(), 0.1f, 10.0f);
  }
}

// Builds the harlune's input from one frame. Values beyond the voice's stream sizes are ignored,
// while a frame with too few is refused. The frame index is passed on as a float beside the input
// sample rate.
bool Vocoder::VocoderParamToZovoruFrame(const VocoderParam& vocoder_param,
                                        int frame_index,
                                        kelvo::ZovoruFrame* zovoru_frame) {
  const int amplitude_size = vocoding_data_->amplitude_size();
  const int aperiodicity_size = vocoding_data_->aperiodicity_size();
  ENSURE_GT(amplitude_size, 0);
  ENSURE_GT(aperiodicity_size, 0);
  // A frame shorter than the voice's streams is refused, never read past.
  ENSURE_GE(vocoder_param.amplitude_size(), amplitude_size);
  ENSURE_GE(vocoder_param.aperiodicity_size(), aperiodicity_size);
  std::vector<float> amplitude;
  // These voices have their amplitudes multiplied by the converter's matrix. It needs one column
  // for each amplitude, and the result has as many values as the matrix has rows, which may differ
  // from amplitude_size. Other voices pass their amplitudes on as they are.
  if (IsMcepApType(vocoding_data_->dsp_type())) {
    const Eigen::MatrixXf& cc_ml = vocoding_data_->mcep_converter().cc_ml_;
    ENSURE_EQ(cc_ml.cols(), amplitude_size);
    Eigen::VectorXf spectrum(amplitude_size);
    for (int i = 0; i < amplitude_size; ++i) {
      spectrum(i) = vocoder_param.amplitude(i);
    }
    const Eigen::VectorXf mcep = cc_ml * spectrum;
    amplitude.assign(mcep.data(), mcep.data() + mcep.size());
  } else {
    amplitude.assign(vocoder_param.amplitude().begin(),
                     vocoder_param.amplitude().begin() + amplitude_size);
  }
  std::vector<float> aperiodicity(
      vocoder_param.aperiodicity().begin(),
      vocoder_param.aperiodicity().begin() + aperiodicity_size);
  // Linear aperiodicity is converted to decibels: 1 gives 0, 0.1 gives -20. The lower limit of
  // 1e-9 keeps the logarithm finite, so 0 gives -180, and values above 1 count as 1.
  if (vocoding_data_->use_linear_ap()) {
    for (float& a : aperiodicity) {
      a = 20.0f * std::log10(std::min(std::max(a, 1e-9f), 1.0f));
    }
  }
  // The pitch is stored as a natural logarithm, so a log_f0 of 4.605 gives about 100. An unvoiced
  // frame gets 0 whatever its log_f0 says.
  const float f0 =
      vocoder_param.voiced() ? std::exp(vocoder_param.log_f0()) : 0.0f;
  const std::vector<float> phase;
  ENSURE(zovoru_frame->Initialize(
      static_cast<float>(vocoding_data_->input_sample_rate()),
      static_cast<float>(frame_index), amplitude, phase, aperiodicity, f0));
  return true;
}

// Hands over the reference of each target of the one supported type, in list order. Targets of
// other types are passed over, but even those need a reference.
template <typename H>
bool Vocoder::SetMorphing(const ZovoruMorphingTargets& targets, H* harlune) {
  for (const ZovoruMorphingTarget& target : targets.target()) {
    ENSURE(target.has_reference());
    if (target.type() == ZovoruMorphingTarget::VOICE_TIMBRE_USING_ODFWW) {
      ENSURE(harlune->SetMorphing(target.reference()));
    }
  }
  return true;
}

// Chooses the morphing for the current frame. The sentence's targets are applied first and those
// of the word's modification after them. UpdateVoiceMod has to have run for this frame, as
// voice_mod_ and previous_voice_mod_ are read here.
template <typename H>
bool Vocoder::SetMorphing(const Utterance& utt, H* harlune) {
  bool sentence_applied = false;
  if (utt.sentence().has_morphing()) {
    ENSURE(SetMorphing(utt.sentence().morphing(), harlune));
    sentence_applied = true;
  }
  if (voice_mod_ != nullptr) {
    if (voice_mod_ == previous_voice_mod_) return true;
    for (const AdvancedVoiceMod& advanced : voice_mod_->advanced()) {
      ENSURE(SetMorphing(advanced.morphing(), harlune));
    }
    if (voice_mod_->advanced_size() > 0) return true;
  }
  if (sentence_applied) return true;
  // Reached only when the sentence has no morphing and the current word brings no advanced
  // entries.
  ENSURE(harlune->SetMorphing(std::string()));
  return true;
}

template <typename H>
bool Vocoder::PushFrameAndPullAudio(const kelvo::ZovoruFrame& frame,
                                    float f0_scale_factor,
                                    float duration_scale_factor, H* harlune,
                                    std::vector<float>* waveform) {
  ENSURE(harlune->SetF0ScalingFactor(f0_scale_factor));
  ENSURE(harlune->SetDurationScalingFactor(duration_scale_factor));
  ENSURE(harlune->PushFrameParameters(frame.raw_amplitudes, frame.raw_phases,
                                      frame.raw_aperiodicities, frame.f0));
  // The caller reuses one vector for all frames, so the last frame's samples are removed before
  // new ones are appended.
  waveform->clear();
  std::vector<float> buffer;
  // One push may yield several buffers or none, so the harlune is drained until it returns an
  // empty one. The waveform can therefore be empty although the call succeeded.
  while (true) {
    ENSURE(harlune->PullFrameWaveform(&buffer));
    if (buffer.empty()) return true;
    waveform->insert(waveform->end(), buffer.begin(), buffer.end());
  }
}

bool Vocoder::RunOneFrame(const Utterance& utt,
                          const VocoderParam& vocoder_param, int frame_index,
                          int parent_index, std::vector<float>* waveform) {
  if (vocoding_data_ == nullptr) return false;
  // Comes before the rest because GetScaleFactors and SetMorphing both read the modification found
  // here.
  UpdateVoiceMod(utt, frame_index, parent_index);
  float f0_scale_factor = 1.0f;
  float duration_scale_factor = 1.0f;
  GetScaleFactors(&f0_scale_factor, &duration_scale_factor);
  kelvo::ZovoruFrame frame;
  ENSURE(VocoderParamToZovoruFrame(vocoder_param, frame_index, &frame));
  return WithHarlune([&](auto* harlune) -> bool {
    ENSURE(SetMorphing(utt, harlune));
    ENSURE(PushFrameAndPullAudio(frame, f0_scale_factor, duration_scale_factor,
                                 harlune, waveform));
    return true;
  });
}

bool Vocoder::Flush(std::vector<float>* waveform) {
  return WithHarlune([waveform](auto* harlune) -> bool {
    ENSURE(harlune->Flush(waveform));
    return true;
  });
}

// Copies the pitchmarks and voicings that the harlune has gathered into the utterance's first
// output. That output has to exist already, which Run makes sure of by requiring at least one
// frame.
bool Vocoder::SetPitchmarksAndVoicings(Utterance* utt) {
  return WithHarlune([utt](auto* harlune) -> bool {
    ParametricSynthesisOutput* output =
        utt->mutable_parametric_synthesis_data()->mutable_output(0);
    for (int32 mark : harlune->pitchmarks()) output->add_pitchmark(mark);
    for (bool voiced : harlune->voicings()) output->add_voicing(voiced);
    return true;
  });
}

bool Vocoder::Run(Utterance* utt) {
  const int frame_count =
      utt->parametric_synthesis_data().output_size() > 0
          ? utt->parametric_synthesis_data().output(0).frame_size()
          : 0;
  // An utterance without an output or without frames is refused here, so output(0) can be read
  // below without another check.
  ENSURE_GT(frame_count, 0);
  std::vector<int16> samples;
  std::vector<float> waveform;
  for (int t = 0; t < frame_count; ++t) {
    const VocoderParam& vocoder_param =
        utt->parametric_synthesis_data().output(0).frame(t).vocoder_param();
    ENSURE(RunOneFrame(*utt, vocoder_param, t, -1, &waveform));
    for (float x : waveform) samples.push_back(FloatToSample(x));
  }
  // Samples the harlune still holds after the last frame are fetched here; without this step the
  // end of the utterance would be missing.
  ENSURE(Flush(&waveform));
  for (float x : waveform) samples.push_back(FloatToSample(x));
  // The rate cannot be the -1 of a missing harlune here, because at least one frame has already
  // been run through it.
  FillAudioSamples(samples.data(), static_cast<int>(samples.size()),
                   output_sample_rate(), utt->mutable_audio());
  ENSURE(SetPitchmarksAndVoicings(utt));
  return true;
}

}  // namespace tts
}  // namespace zovoru
