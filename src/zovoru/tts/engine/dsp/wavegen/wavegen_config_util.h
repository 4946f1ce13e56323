// The unit-selection waveform generator's settings between its record and
// its tree-map parameters, and the limits that voice modification puts on
// the factor contours of an utterance.
//
// A voice configures the generator with engine parameters in the tree-map
// format, for example:
//
//   joint_smoothing.use_prosodic_joint_smoothing true ;
//   output_gain 1.5 ; dynamic_range_compression_type "adaptive" ;
//   voicemod.output_diagnostics false ; voicemod.frequency_warping_factor 1.1 ;
//   voicemod.constrains.max_factor 1.8 ;
//   voicemod.constrains.f0.companding "log" ;
//
// WavegenConfigFromTreeMap fills the record from such parameters;
// WavegenConfigToVoicemodParams turns a record's voice-modification part
// back into a "voicemod" set. The "constrains" set (that is the parameter's
// name) holds limits for every factor and, in nested sets named after the
// factors ("f0", "dur", "secpulse", "jitter", "shimmer", ...), limits of one
// factor; GetFactorConstraints resolves them and ConstrainFactorContour
// applies them:
//
//   FactorConstraints limits = GetFactorConstraints(constrains, "f0");
//   if (!ConstrainFactorContour(limits, "f0", &f0_factors)) ...  // logged
#ifndef ZOVORU_TTS_ENGINE_DSP_WAVEGEN_WAVEGEN_CONFIG_UTIL_H_
#define ZOVORU_TTS_ENGINE_DSP_WAVEGEN_WAVEGEN_CONFIG_UTIL_H_

#include <string>
#include <vector>

#include "zovoru/kelvo/engine/common/core/tree_map.h"
#include "zovoru/tts/engine/dsp/wavegen/wavegen_config.pb.h"

namespace zovoru {
namespace tts {

// Resets `config` to its defaults and fills it from the generator's
// parameters:
//  - "joint_smoothing" (a nested set): its booleans
//    "use_prosodic_joint_smoothing", "use_pitch_joint_smoothing",
//    "use_duration_joint_smoothing" and "use_spectral_joint_smoothing";
//  - "output_gain" (integer or float);
//  - "dynamic_range_compression_type": "non", "linear" or "adaptive"; any
//    other name leaves the field unset (linear compression);
//  - "voicemod" (a nested set): makes `voicemod` present, even when empty;
//    its "output_diagnostics" (boolean) sets `save_diagnostics`, its
//    "frequency_warping_factor" (integer or float) the field of that name.
// A value of another type than the one expected is reported and skipped.
// When `voicemod_params` is not null, the whole "voicemod" set of `params`
// is also merged into it under the name "voicemod", so that constraint sets
// written there reach GetFactorConstraints.
void WavegenConfigFromTreeMap(const kelvo::TreeMap& params,
                              WavegenConfig* config,
                              kelvo::TreeMap* voicemod_params);

// Stores under "voicemod" of `params` (replacing what was there) the
// voice-modification parameters of `config`: "output_diagnostics" when
// `save_diagnostics` is present, and always a "constrains" set that holds
// the present fields of `generic` directly and those of `f0`, `duration`,
// `secondary_pulse`, `jitter` and `shimmer` in the nested sets "f0", "dur",
// "secpulse", "jitter" and "shimmer" (each made only when its record is
// present). Limits are floats, "clipping" a boolean and "companding" its
// tree-map name. `frequency_warping_factor` is not written: the per-unit
// processing reads it from the record.
void WavegenConfigToVoicemodParams(const WavegenConfig& config,
                                   kelvo::TreeMap* params);

// Tree-map names of the compression types: "non", "linear", "adaptive".
const char* DynamicRangeCompressionName(
    WavegenConfig::DynamicRangeCompressionType type);
// The type of a tree-map name; false for any other name.
bool DynamicRangeCompressionFromName(
    const std::string& name, WavegenConfig::DynamicRangeCompressionType* type);

// Tree-map names of the companding kinds: "none", "linear", "linear_span",
// "log".
const char* CompandingName(
    WavegenConfig_VoicemodConfig_Constraints_Companding companding);
// The kind of a tree-map name; NO_COMPANDING for "none", the empty name and
// any name that is not one of the four.
WavegenConfig_VoicemodConfig_Constraints_Companding CompandingFromName(
    const std::string& name);

// The limits of one factor contour.
struct FactorConstraints {
  float min_factor = 0.5f;
  float max_factor = 2.0f;
  // Clip the values into [min_factor, max_factor].
  bool clipping = false;
  // Rescale the whole contour into the range.
  WavegenConfig_VoicemodConfig_Constraints_Companding companding =
      WavegenConfig_VoicemodConfig_Constraints::NO_COMPANDING;
};

// The limits of the factor `factor` under the "constrains" set: the keys
// "min_factor", "max_factor" (integer or float), "clipping" (boolean) and
// "companding" (a tree-map name) of the set's own level give the values for
// every factor (built-in: 0.5, 2.0, no clipping, no companding); those of
// the nested set named `factor`, where present, replace them. Values of
// another type are reported and skipped.
FactorConstraints GetFactorConstraints(const kelvo::TreeMap& constrains,
                                       const std::string& factor);

// Brings the factor contour `contour` (named `factor` in messages) into the
// limits. A contour whose largest value hi is at most max_factor and whose
// smallest value lo is at least min_factor is left as it is; otherwise, with
// clipping, each value v becomes min(v, max) and then at least min, and then
// the companding rescales the values (lo and hi taken before clipping):
//  - linear: every v becomes (v - 1) * k + 1 with k the smaller of
//    |(1 - min) / (1 - lo)| and |(1 - max) / (1 - hi)|; a side whose end
//    sits at 1 has no deviation to scale and sets no limit;
//  - linear span: every v becomes v * k with k = max / hi when min >= 0,
//    else the smaller of |min / lo| and |max / hi| (a zero end sets no
//    limit);
//  - log: every v above 0 becomes v to the power k, with
//    k = |ln max| / |ln hi| when |ln lo| < |ln hi|, else |ln min| / |ln lo|.
// A companding that cannot be computed (a contour constant at 1 for linear,
// at 0 for linear span, a largest value of 0 or less for linear span with
// min >= 0, a value of 0 or less or a limit of 0 or less under a logarithm
// for log, or a scale that is not finite) is refused: an ERROR record names
// the factor, the contour's range, the limits and the reason, the values are
// left as clipping made them, and the result is false. True otherwise.
bool ConstrainFactorContour(const FactorConstraints& constraints,
                            const std::string& factor,
                            std::vector<float>* contour);

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_DSP_WAVEGEN_WAVEGEN_CONFIG_UTIL_H_
