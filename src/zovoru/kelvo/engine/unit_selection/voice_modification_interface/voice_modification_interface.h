// Voice modification of the units chosen by unit selection.
//
// Before the concatenative wave generator joins the selected units, one
// `VoiceModificationInterface` (owned by the generator) prepares the
// utterance: it merges the engine's and the utterance's "voicemod"
// settings, turns word variants, mute and pause requests into per-unit
// commands, writes the durations of the selected units into the
// specification items and the phrase, word, syllable and phoneme items,
// estimates the source prosody (F0 and time maps) of the selected units,
// and compiles the requested changes of pitch, duration, power and voice
// quality into per-unit factor lists ("voicemod_factors" on every
// specification item, one value per `kFactorSamplingStep`).
//
// Factor contours: one list of float per factor name over the whole
// utterance, sampled every `kFactorSamplingStep` from time 0. "jitter",
// "shimmer" and "secpulse" add (neutral 0); every other name multiplies
// (neutral 1). A name may carry the prefix "random_": such a setting asks
// for a random draw around the neutral value and is folded into the
// contour of the name without the prefix.
//
// Random draws come from the object's own generator, which restarts at the
// same state for every utterance (and is reseeded by word variants), so an
// utterance is modified the same way whatever else the process does.
//
// Failures are logged as ERROR records ("Error: !(...)" or "condition
// failed: ...") and make the operation return false; nothing is rolled
// back. An object serves one thread at a time.
#ifndef ZOVORU_KELVO_ENGINE_UNIT_SELECTION_VOICE_MODIFICATION_INTERFACE_VOICE_MODIFICATION_INTERFACE_H_
#define ZOVORU_KELVO_ENGINE_UNIT_SELECTION_VOICE_MODIFICATION_INTERFACE_VOICE_MODIFICATION_INTERFACE_H_

#include <map>
#include <string>
#include <vector>

#include "base/integral_types.h"
#include "zovoru/kelvo/engine/common/core/tree_map.h"
#include "zovoru/kelvo/engine/common/core/val.h"
#include "zovoru/kelvo/engine/dsp/core/interpolator_base.h"
#include "zovoru/kelvo/engine/ling_arch/linguistic_item.h"
#include "zovoru/kelvo/engine/ling_arch/linguistic_utterance.h"
#include "zovoru/kelvo/engine/unit_selection/audio/audio_collection.h"
#include "zovoru/kelvo/engine/vocoder/fast_math_functions.h"

namespace zovoru {
namespace kelvo {

// The frame step of every voice-modification contour, in seconds.
constexpr float kFactorSamplingStep = 0.005f;

// Bounds of every target F0 of the pitch models, in Hz.
constexpr float kMinAcceptablePitch = 50.0f;
constexpr float kMaxAcceptablePitch = 400.0f;

// The generator of the random factor variations: the project's linear
// congruential generator, restarted at state 1 for every utterance.
typedef VocoderRandom VoicemodRandom;
constexpr uint64 kVoicemodRandomInitialState = 1;

// The prosody of the selected units and the stretch a prosody model works
// on. The interpolators point into the two time lists.
struct SourceProsody {
  SourceProsody() = default;
  SourceProsody(const SourceProsody&) = delete;
  SourceProsody& operator=(const SourceProsody&) = delete;

  // Seconds to phoneme positions (item k of the specification stream
  // starts at k and has its mid point at k + 0.5) and back.
  sigmod::InterpolatorLinear<float> seconds_to_phonemes_;
  sigmod::InterpolatorLinear<float> phonemes_to_seconds_;
  std::vector<float> time_in_seconds_;
  std::vector<float> time_in_phonemes_;
  // Source F0 in Hz per frame from time 0; 0 is unvoiced. Its size is the
  // length of every factor contour of the utterance.
  std::vector<float> pitch_;
  float start_time_ = 0.0f;
  float mid_time_ = 0.0f;
  float end_time_ = 0.0f;
};

// A modification span: from the start of the first phoneme that carries it
// to the end of the last one, closed when that one holds "end".
struct Span {
  Span() = default;
  Span(const Span&) = delete;
  Span& operator=(const Span&) = delete;

  float start_time = -1.0f;
  float end_time = -1.0f;
  bool end = false;
  TreeMap voicemod;
};

// Knots of one contour; complete when both lists have the same size.
struct TimedFactors {
  std::vector<float> times;
  std::vector<float> factors;
};

typedef std::map<std::string, Span> SpanCollection;
typedef std::map<std::string, TimedFactors> FactorCollection;
// Factor name to contour on the factor grid.
typedef std::map<std::string, std::vector<float>> FactorContours;

// Four lines: start and end time, the end flag and the settings' text.
std::string SpanToString(const Span& span);

// The neutral value of a factor or "random_" setting: 0 for jitter,
// shimmer and secpulse, 1 for every other name.
float DefaultFactorValue(const std::string& name);

// One random draw of `generator` in integer steps around the neutral
// value: (v - a) * step + 1 with a = roundf(|spread|) and v from 0 to
// 2a + 1; as 10^(f/20) when `decibel`, else clamped to 0.2 ... 3.0.
float ComputeRandomFactor(float spread, bool decibel, float step,
                          VoicemodRandom* generator);

// Draws one random value for the factor of the "random_" setting `name`
// (spread: the second value of `list`, or its only one) and appends it to
// *out once per (time, spread) pair. Exactly one draw per call with a known
// factor, also for an empty list (which appends nothing). False, without a
// draw, for an unknown factor.
bool SetRandomFactor(const std::string& name, const std::vector<float>& list,
                     std::vector<float>* out, VoicemodRandom* generator);

// Every item of `stream` holds "duration"; the first that does not is
// logged with its name and index.
bool ValidateDurationsInStream(const LinguisticStream& stream);

// The phrase, word, syllable, phoneme and specification streams are not
// empty.
bool Validate(const LinguisticUtterance& utt);

bool ContainsFeatureInStream(const LinguisticStream& stream,
                             const std::string& name);
// Any phrase, word, syllable or phoneme item holds `name`.
bool ContainsFeatureInUtterance(const LinguisticUtterance& utt,
                                const std::string& name);

// Distributes the word-level feature set `name` of every word: its
// sub-set "phrase" into `name` of the word's phrase, "word" into the
// word's own, "syllable" and "phoneme" (whose sub-sets are named by the
// 0-based position within the word) into the word's syllables and
// phonemes. Handled sub-sets are removed, and `name` itself when it ends
// empty.
void PropagateWordFeatureSet(const std::string& name, LinguisticUtterance* utt);

// Logs "%d: %s" for every item of the word, syllable, phoneme and
// specification streams.
void LogUtteranceStreams(const LinguisticUtterance& utt);

// Diagnostic file writers; they write nothing (label files: false, factor
// file: true).
bool SaveLinguisticUtteranceToWavesurferTranscriptionLabelFiles(
    const LinguisticUtterance& utt, const std::string& base_name);
bool SaveModificationFactors(const std::string& base_name, float time_step,
                             const FactorContours& factors);

// A number from a tree value: an integer converted, anything else read as
// a float.
float NumberOf(const Val& value);
// A float list from a tree value: float or integer lists, lists of
// numbers, or a single number (a list of one).
std::vector<float> FloatListOf(const Val& value);

class VoiceModificationInterface {
 public:
  VoiceModificationInterface() = default;
  VoiceModificationInterface(const VoiceModificationInterface&) = delete;
  VoiceModificationInterface& operator=(const VoiceModificationInterface&) =
      delete;

  // Prepares `utt` for voice modification of the units of `path_name` (the
  // sub-tree of each specification item that describes its selected unit;
  // empty: the item itself). `settings` is the engine's settings tree (its
  // "voicemod" set is merged under the utterance's). True when factors were
  // compiled and the caller is to apply voice modification; false when
  // nothing is to be modified or a step failed (then the units are joined
  // unmodified).
  bool Initialize(AudioCollection* audio, const std::string& path_name,
                  const TreeMap* settings, LinguisticUtterance* utt);

  // The effective settings: the utterance's set `key` with the engine's
  // filling the gaps (stored in `utt_features`), or null when neither has
  // one.
  TreeMap* CollectVoicemodParams(const TreeMap* settings,
                                 const std::string& key, TreeMap* utt_features);

  // --- Per-unit commands.
  // Word variants become random settings (and the variant seed reseeds the
  // generator); then mute and pause commands. False for a negative span.
  bool PrepareVoicemodCommands(LinguisticUtterance* utt);
  void ApplyMuteLeftUnit(LinguisticUtterance* utt);
  // A pause on a phoneme that is not "sil" is logged and skipped; false
  // when there was one.
  bool ApplyPauseCommands(LinguisticUtterance* utt);

  // --- Durations and source prosody.
  bool IntroduceDurationsToSpecification(LinguisticStream* spec);
  bool IntroduceDurationsToUtterance(LinguisticUtterance* utt);
  // F0 contour and time maps of the selected units. Without any voiced
  // unit the contour is all zero (unvoiced).
  bool EstimateSourceProsody(const LinguisticStream& spec);
  bool SanityCheckSourceProsody() const;

  // --- Prosody models over the stretch in the source prosody.
  bool ComputePitchModel(const std::string& model_type,
                         const std::vector<float>& model_params,
                         int32* start_frame_index, int32* end_frame_index,
                         std::vector<float>* source,
                         std::vector<float>* source_model,
                         std::vector<float>* target_model);
  bool ComputeDurationModel(const std::string& model_type,
                            const std::vector<float>& model_params,
                            int32* start_frame_index, int32* end_frame_index,
                            std::vector<float>* source,
                            std::vector<float>* source_model,
                            std::vector<float>* target_model);
  bool ComputePitchModel_Mean(const std::vector<float>& model_params,
                              int32 start_frame_index, int32 end_frame_index,
                              const std::vector<float>& source,
                              std::vector<float>* source_model,
                              std::vector<float>* target_model);
  bool ComputePitchModel_PiecewiseLinear(const std::string& model_type,
                                         const std::vector<float>& model_params,
                                         int32 start_frame_index,
                                         int32 end_frame_index,
                                         const std::vector<float>& source,
                                         std::vector<float>* source_model,
                                         std::vector<float>* target_model);
  bool ComputePitchModel_CopyCat(const std::string& model_type,
                                 const std::vector<float>& model_params,
                                 int32 start_frame_index, int32 end_frame_index,
                                 const std::vector<float>& source,
                                 std::vector<float>* source_model,
                                 std::vector<float>* target_model);
  bool ComputePitchModel_SanityChecks(
      const std::vector<float>& target_model_times,
      const std::vector<float>& target_model_values, int32 start_frame_index,
      int32 end_frame_index, const std::vector<float>& source,
      const std::vector<float>& source_model,
      const std::vector<float>& target_model) const;
  float PhonemeAddressToRelativeTime(float address);

  // --- Factor spans and contours.
  int NumFactorSamples() const {
    return static_cast<int>(source_prosody_.pitch_.size());
  }
  bool CollectModificationSpans(const LinguisticStream& phonemes,
                                SpanCollection* spans);
  bool CollectModificationFactorsFromStream(const LinguisticStream& stream,
                                            FactorCollection* collection);
  void SeparateCoincidentFactorTimes(FactorCollection* collection);
  bool InterpolateModificationFactors(const FactorCollection& collection,
                                      bool use_voicemod_interpolator,
                                      FactorContours* interpolated);
  void AccumulateModificationFactors(const FactorContours& interpolated,
                                     FactorContours* modulated);

  // --- Span factors, model factors and limits.
  bool ProcessAndUpdateModelFactorsFromSpan(SpanCollection* spans,
                                            FactorContours* modulated);
  bool ProcessAndUpdateModelFactorsFromStream(const LinguisticStream& stream,
                                              const std::string& stream_name,
                                              FactorContours* modulated);
  bool UpdateModificationsFromModel(const std::string& composite_factor_name,
                                    const std::vector<float>& model_params,
                                    FactorContours* modulated);
  bool EstimateModificationFactorsFromModel(
      const std::string& factor_name, const std::string& model_type,
      const std::vector<float>& model_params, std::vector<float>* factors);
  void ApplyModificationFactorConstraints(FactorContours* modulated);

  // --- Advanced instructions.
  bool TranslateAdvancedVoicemodInstructions(LinguisticStream* stream);
  void RelocateVoicemodCommands(LinguisticStream* stream);
  void RelocateVoicemodSpans(LinguisticStream* stream);

  // --- The whole factor pipeline and its result on the specification.
  bool CompileVoiceModificationFactorsToSpecification(LinguisticUtterance* utt);
  // Replaces each factor's list in every item's "voicemod_factors".
  bool PropagateModificationFactorsToSpecificationStream(
      const FactorContours& modulated, float time_step, LinguisticStream* spec);

  // --- State, exposed for the steps and their tests.
  SourceProsody& source_prosody() { return source_prosody_; }
  const SourceProsody& source_prosody() const { return source_prosody_; }
  TreeMap* voicemod_params() const { return voicemod_params_; }
  void set_voicemod_params(TreeMap* params) { voicemod_params_ = params; }
  void set_audio(AudioCollection* audio) { audio_ = audio; }
  void set_path_name(const std::string& path_name) { path_name_ = path_name; }
  bool output_diagnostics() const { return output_diagnostics_; }
  VoicemodRandom* random() { return &random_; }

 private:
  std::string path_name_;
  AudioCollection* audio_ = nullptr;
  TreeMap* voicemod_params_ = nullptr;
  bool output_diagnostics_ = false;
  SourceProsody source_prosody_;
  VoicemodRandom random_{kVoicemodRandomInitialState};
};

}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_ENGINE_UNIT_SELECTION_VOICE_MODIFICATION_INTERFACE_VOICE_MODIFICATION_INTERFACE_H_
