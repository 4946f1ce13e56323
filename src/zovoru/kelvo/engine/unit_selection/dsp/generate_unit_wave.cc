/*
 * Makes the 16-bit samples of a unit-selection utterance, either in one call or a chunk per call.
 * Both ways prepare voice modification before the synthesizer is initialized, because the outcome
 * is passed to its Initialize, and both ask the thread's frame allowance for samples before making
 * them. The whole-utterance call keeps one synthesizer to the end; the chunked call builds a new
 * one each time and relies on the caller's state to carry the position. Settings are read through
 * config_, which points either at the generator's own copy or at the caller's.
 */
#include "zovoru/kelvo/engine/unit_selection/dsp/generate_unit_wave.h"

#include <memory>
#include <vector>

#include "base/logging.h"
#include "zovoru/kelvo/engine/common/core/frame_allowance.h"
#include "zovoru/kelvo/engine/common/core/logger.h"
#include "zovoru/kelvo/engine/common/core/val.h"
#include "zovoru/kelvo/engine/unit_selection/dsp/concatenative_wave_synthesizer.h"
#include "zovoru/tts/engine/dsp/wavegen/wavegen_config_util.h"

namespace zovoru {
namespace kelvo {

namespace {

// The samples a unit-selection utterance asks for at a time: the lengths of
// its units come from the voice's files and their modification, so that
// what they make is asked for as it is made, a block at a time before the
// block's samples are.
constexpr int64_t kAdmittedSamples = 4096;

// Whether `samples` more samples at `rate` may be made (the allowance
// current on the thread).
bool AdmitSamples(int64_t samples, int rate) {
  // The second argument is the duration of one sample, 0.0000625 s at a rate of 16000. A rate of
  // zero or below gives a duration of 0 instead of a division by zero.
  return AdmitFrames(samples, rate > 0 ? 1.0 / rate : 0.0,
                     "Unit-selection wave generation");
}

}  // namespace

void ReadWavegenConfig(const TreeMap& params, tts::WavegenConfig* config) {
  tts::WavegenConfigFromTreeMap(params, config, nullptr);
}

// config_ points into this same object, so a memberwise copy would keep pointing at the settings
// of the generator it was copied from.
GenerateUnitWave::GenerateUnitWave(const TreeMap& params,
                                   AudioCollection* audio,
                                   const LinguisticAttributes* attributes)
    : config_(&own_config_), audio_(audio), attributes_(attributes) {
  tts::WavegenConfigFromTreeMap(params, &own_config_, &options_);
  options_.AddFeatureSet("voicemod");
  if (params.Contains("spec_path_id")) {
    const Val* id = params.Get("spec_path_id");
    // A value of another type is ignored, and the path id keeps its default of 0.
    if (id->type == Val::INT) spec_path_id_ = static_cast<int32>(id->AsInt());
  }
}

// attributes_ stays null here, and that is what later selects the synthesizer constructor taking
// the phonology, even when the phonology is null too.
GenerateUnitWave::GenerateUnitWave(const tts::WavegenConfig* config,
                                   AudioCollection* audio,
                                   const tts::Phonology* phonology,
                                   int32 spec_path_id)
    : config_(config),
      audio_(audio),
      phonology_(phonology),
      spec_path_id_(spec_path_id) {
  tts::WavegenConfigToVoicemodParams(*config_, &options_);
}

std::string GenerateUnitWave::PathName() const {
  return "path_" + std::to_string(spec_path_id_);
}

bool GenerateUnitWave::UseJointSmoothing() const {
  return config_->use_prosodic_joint_smoothing() ||
         config_->use_spectral_joint_smoothing();
}

bool GenerateUnitWave::PrepareVoiceModification(
    LinguisticUtterance* utterance) {
  // False means that no unit is to be modified, not that generation failed: without an utterance
  // the samples are still made, just unmodified.
  if (utterance == nullptr) return false;
  // An installed preparer replaces the generator's own voice modification completely; the two are
  // never combined.
  if (voice_modification_ != nullptr) {
    return voice_modification_->PrepareUtterance(audio_, PathName(), options_,
                                                 utterance);
  }
  return voice_modification_state_.Initialize(audio_, PathName(), &options_,
                                              utterance);
}

bool GenerateUnitWave::GenerateWhole(UtteranceData* request,
                                     const tts::Utterance* new_utt) {
  const int rate = CollectionSampleRate(audio_);
  if (request->waveform == nullptr) request->waveform = new Waveform;
  if (request->unit_selection_track == nullptr) {
    request->unit_selection_track = new Track;
  }
  request->selected_path_index = spec_path_id_;
  LinguisticUtterance* utterance = request->linguistic_utterance;
  const bool use_voice_modification = PrepareVoiceModification(utterance);
  std::unique_ptr<ConcatenativeWaveSynthesizer> synthesizer(
      attributes_ != nullptr ? new ConcatenativeWaveSynthesizer(
                                   config_, attributes_, audio_, PathName())
                             : new ConcatenativeWaveSynthesizer(
                                   config_, phonology_, audio_, PathName()));
  std::vector<int16> samples;
  // Room for three seconds, 48000 samples at a rate of 16000. This is only a starting size, and
  // longer utterances make the vector grow.
  samples.reserve(3 * static_cast<size_t>(rate));
  if (!synthesizer->Initialize(UseJointSmoothing(), use_voice_modification,
                               new_utt, utterance, nullptr)) {
    LOG(ERROR) << "Error: !(synthesizer->Initialize( use_joint_smoothing, "
                  "use_voice_modification, synth_io->new_utt, synth_io->utt, "
                  "__null))";
    return false;
  }
  int64_t admitted = 0;
  while (synthesizer->HasNextSample()) {
    // True before the first sample and again each time a block is used up, at 0, 4096, 8192 and so
    // on. An utterance of 10000 samples therefore asks for three blocks, 12288 samples. A refusal
    // only ends the loop: what was made so far is kept and is not treated as a failure.
    if (static_cast<int64_t>(samples.size()) == admitted) {
      // Past the allowance the utterance says nothing more.
      if (!AdmitSamples(kAdmittedSamples, rate)) break;
      admitted += kAdmittedSamples;
    }
    samples.push_back(synthesizer->GetNextSample());
  }
  Wave wave;
  wave.Set(static_cast<int>(samples.size()), rate, samples.data());
  // The waveform is stored before the failure check, so a request that returns false here still
  // holds the samples made up to that point.
  request->waveform->CopyFrom(wave);
  if (synthesizer->failed()) {
    KELVO_LOG_ERROR("Unit-selection waveform generation failed");
    return false;
  }
  if (utterance != nullptr && utterance->Phoneme()->head() != nullptr) {
    utterance->SetPhonemeEndsFromSpecificationMids();
  }
  return true;
}

int32 GenerateUnitWave::InitializeBuffered(UtteranceData* request,
                                           int16* buffer, int32 n,
                                           UnitSelectionSynthesisState* state) {
  // An ended utterance returns before the buffer is touched, so the caller must go by the returned
  // count and not by the buffer's contents.
  if (state->status == UnitSelectionSynthesisState::kFailed ||
      state->status == UnitSelectionSynthesisState::kFinished) {
    return 0;
  }
  // A negative n would give the fill below an end before its beginning.
  n = std::max<int32>(n, 0);
  bool use_joint_smoothing = false;
  bool use_voice_modification = false;
  // Voice modification is prepared and the path recorded only by the call that starts the
  // utterance. Later calls pass both flags as false together with the state.
  if (state->status == UnitSelectionSynthesisState::kNotStarted) {
    use_voice_modification =
        PrepareVoiceModification(request->linguistic_utterance);
    use_joint_smoothing = UseJointSmoothing();
    request->selected_path_index = spec_path_id_;
  }
  std::fill(buffer, buffer + n, 0);
  std::unique_ptr<ConcatenativeWaveSynthesizer> synthesizer(
      attributes_ != nullptr ? new ConcatenativeWaveSynthesizer(
                                   config_, attributes_, audio_, PathName())
                             : new ConcatenativeWaveSynthesizer(
                                   config_, phonology_, audio_, PathName()));
  if (!synthesizer->Initialize(use_joint_smoothing, use_voice_modification,
                               request->linguistic_utterance, state)) {
    KELVO_LOG_ERROR("Cannot initialize synthesizer.");
    return 0;
  }
  // The chunk's samples are asked for before they are made; past the
  // allowance the utterance ends.
  if (synthesizer->HasNextSample() &&
      !AdmitSamples(n, CollectionSampleRate(audio_))) {
    state->status = UnitSelectionSynthesisState::kFinished;
    return 0;
  }
  int32 i = 0;
  // The room in the buffer is tested before a sample is taken, so no sample is drawn that cannot
  // be stored. A count below n means the synthesizer ran out of samples during this chunk.
  while (i < n && synthesizer->HasNextSample()) {
    buffer[i++] = synthesizer->GetNextSample();
  }
  return i;
}

}  // namespace kelvo
}  // namespace zovoru
