#include "zovoru/kelvo/engine/hmm/core/synthesis_control_params.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "zovoru/kelvo/engine/common/core/logger.h"
#include "zovoru/kelvo/engine/common/core/val.h"
#include "zovoru/kelvo/engine/hmm/core/hmm_voice.h"
#include "zovoru/kelvo/engine/ling_arch/linguistic_utterance.h"

namespace zovoru {
namespace kelvo {
namespace hmm {
namespace {

// The value under `key`, or null when the map has none (the map's own
// lookup treats a missing key as fatal).
const Val* Find(const TreeMap& map, const char* key) {
  return map.Contains(key) ? map.Get(key) : nullptr;
}

// Each reader changes the field only when the key is present.
void ReadFloat(const TreeMap& map, const char* key, float* field) {
  const Val* v = Find(map, key);
  if (v == nullptr) return;
  if (v->type == Val::INT) {
    *field = static_cast<float>(v->AsInt());
  } else if (v->type == Val::FLOAT) {
    *field = v->AsFloat();
  } else if (v->type == Val::BOOL) {
    *field = v->AsBool() ? 1.0f : 0.0f;
  }
}

// A value past the range of int32 is held at its nearer end, so that the
// checks see it as too large or too small (a float's conversion past the
// range would be undefined).
void ReadInt(const TreeMap& map, const char* key, int32* field) {
  const Val* v = Find(map, key);
  if (v == nullptr) return;
  constexpr double kLowest = std::numeric_limits<int32>::min();
  constexpr double kHighest = std::numeric_limits<int32>::max();
  double value = 0.0;
  if (v->type == Val::INT) {
    value = static_cast<double>(v->AsInt());
  } else if (v->type == Val::FLOAT) {
    value = static_cast<double>(v->AsFloat());
    if (std::isnan(value)) value = kLowest;
  } else {
    return;
  }
  *field = static_cast<int32>(std::min(std::max(value, kLowest), kHighest));
}

// Settings under "hmms": true only for a boolean true.
void ReadStrictBool(const TreeMap& map, const char* key, bool* field) {
  const Val* v = Find(map, key);
  if (v == nullptr) return;
  *field = v->type == Val::BOOL && v->AsBool();
}

// Top-level settings: the value taken as a boolean.
void ReadBool(const TreeMap& map, const char* key, bool* field) {
  const Val* v = Find(map, key);
  if (v == nullptr) return;
  if (v->type == Val::BOOL) {
    *field = v->AsBool();
  } else if (v->type == Val::INT) {
    *field = v->AsInt() != 0;
  } else if (v->type == Val::FLOAT) {
    *field = v->AsFloat() != 0.0f;
  }
}

void ReadString(const TreeMap& map, const char* key, std::string* field) {
  const Val* v = Find(map, key);
  if (v != nullptr && v->type == Val::STRING) *field = v->AsString();
}

const TreeMap* NestedSet(const TreeMap& map, const char* key) {
  const Val* v = Find(map, key);
  if (v == nullptr || v->type != Val::FEATS) return nullptr;
  return v->AsFeats();
}

int32 ExcitationTypeFromText(const Val* v) {
  if (v->type != Val::STRING) return 3;
  const std::string& text = v->AsString();
  if (text == "ap_embedded") return 0;
  if (text == "ap_embedded_pulses") return 1;
  if (text == "harlune_mcep") return 4;
  if (text == "harlune_mcep_band_ap") return 5;
  if (text == "harlune_mlsp_band_ap") return 6;
  return 2;
}

}  // namespace

SynthesisControlParams::SynthesisControlParams(const HmmVoice& voice,
                                               const TreeMap* params) {
  if (params != nullptr) {
    const Val* hybrid = Find(*params, "hybrid_type");
    if (hybrid != nullptr && hybrid->type == Val::STRING &&
        hybrid->AsString() == "vinsak") {
      vinsak_hybrid = true;
    }
    const Val* unit = Find(*params, "unit_type");
    if (unit != nullptr) {
      phone_units = unit->type == Val::STRING && unit->AsString() == "phone";
    }
  }
  const int type = voice.voice_type();
  cepstral_voice = type != 1 && type != 4 && type != 7;
  sample_rate = voice.GetSampleRate();
  frame_period = voice.GetFramePeriod();
  alpha = voice.frequency_warping();
  SetStage(voice.gamma_stage());
  if (params == nullptr) return;
  const TreeMap* hmms = NestedSet(*params, "hmms");
  if (hmms == nullptr) return;
  const TreeMap& top = *params;
  ReadFloat(top, "alpha", &alpha);
  ReadFloat(*hmms, "dur_factor", &dur_factor);
  ReadFloat(*hmms, "multiply_f0", &multiply_f0);
  ReadFloat(*hmms, "add_f0", &add_f0);
  ReadFloat(*hmms, "varscale_f0", &varscale_f0);
  ReadFloat(*hmms, "postfilter_coef", &postfilter_coef);
  ReadFloat(*hmms, "uv_threshold", &uv_threshold);
  ReadFloat(*hmms, "total_length_secs", &total_length_secs);
  ReadStrictBool(*hmms, "use_state_align", &use_state_align);
  ReadStrictBool(*hmms, "use_phone_align", &use_phone_align);
  ReadStrictBool(*hmms, "use_gv", &use_gv);
  ReadFloat(*hmms, "mcep_gvweight", &mcep_gvweight);
  ReadFloat(*hmms, "lf0_gvweight", &lf0_gvweight);
  ReadFloat(*hmms, "me_gvweight", &me_gvweight);
  ReadInt(*hmms, "gv_max_steps", &gv_max_steps);
  ReadFloat(*hmms, "gv_step_size", &gv_step_size);
  ReadFloat(*hmms, "sils_duration", &sils_duration);
  ReadStrictBool(*hmms, "save_gen_params", &save_gen_params);
  ReadStrictBool(*hmms, "no_vocoder", &no_vocoder);
  ReadStrictBool(*hmms, "verbose", &verbose);
  if (const Val* v = Find(*hmms, "excitation_type")) {
    excitation_type = ExcitationTypeFromText(v);
  }
  ReadStrictBool(*hmms, "mcep_wlf", &mcep_wlf);
  ReadInt(*hmms, "wlf_filter_order", &wlf_filter_order);
  ReadInt(*hmms, "wlf_conversion_fft_order", &wlf_conversion_fft_order);
  ReadStrictBool(*hmms, "process_silences", &process_silences);
  ReadFloat(top, "output_gain", &output_gain);
  ReadBool(top, "apply_low_shelf_equalizer", &apply_low_shelf_equalizer);
  ReadString(top, "dynamic_range_compression_type",
             &dynamic_range_compression_type);
  ReadBool(top, "use_linear_ap", &use_linear_ap);
  ReadBool(top, "fast_lsp2lpc", &fast_lsp2lpc);
  ReadInt(*hmms, "num_pf_iter", &num_pf_iter);
  ReadInt(*hmms, "num_rls_delay_frame", &num_rls_delay_frame);
  ReadStrictBool(*hmms, "cmllr_accurate_cov_diag", &cmllr_accurate_cov_diag);
  ReadFloat(*hmms, "harlune_maximum_voiced_frequency",
            &harlune_maximum_voiced_frequency);
  ReadFloat(*hmms, "harlune_aperiodicity_boost", &harlune_aperiodicity_boost);
  ReadFloat(*hmms, "harlune_modulation_factor", &harlune_modulation_factor);
  if (Find(*hmms, "harlune_unvoiced_scale_factor") != nullptr) {
    float decibels = 0.0f;
    ReadFloat(*hmms, "harlune_unvoiced_scale_factor", &decibels);
    harlune_unvoiced_scale_factor =
        static_cast<float>(std::pow(10.0, decibels / 20.0));
  }
  ReadFloat(*hmms, "harlune_phase_dispersion", &harlune_phase_dispersion);
}

void SynthesisControlParams::SetStage(int32 new_stage) {
  stage = new_stage;
  if (stage != 0) gamma = -1.0f / static_cast<float>(stage);
}

bool SynthesisControlParams::UpdateAndCheck(
    const LinguisticUtterance& utterance) {
  const TreeMap& features = utterance.features();
  ReadFloat(features, "output_gain", &output_gain);
  ReadString(features, "dynamic_range_compression_type",
             &dynamic_range_compression_type);
  if (const TreeMap* hmms = NestedSet(features, "hmms")) {
    ReadFloat(*hmms, "dur_factor", &dur_factor);
    ReadFloat(*hmms, "multiply_f0", &multiply_f0);
    ReadFloat(*hmms, "add_f0", &add_f0);
  }
  return Check();
}

bool SynthesisControlParams::Check() const {
  const char* key = nullptr;
  const char* message = FirstFailure(&key);
  if (message == nullptr) return true;
  KELVO_LOG_ERROR("%s", message);
  return false;
}

const char* SynthesisControlParams::FirstFailure(const char** key) const {
  // Every number of the settings is finite: a not-a-number or infinite
  // value passes no bound below, and makes every frame it reaches a
  // not-a-number (silence) or fails it.
  const struct {
    const char* key;
    float value;
  } numbers[] = {
      {"alpha", alpha},
      {"hmms.dur_factor", dur_factor},
      {"hmms.multiply_f0", multiply_f0},
      {"hmms.add_f0", add_f0},
      {"hmms.varscale_f0", varscale_f0},
      {"hmms.postfilter_coef", postfilter_coef},
      {"hmms.uv_threshold", uv_threshold},
      {"hmms.total_length_secs", total_length_secs},
      {"hmms.mcep_gvweight", mcep_gvweight},
      {"hmms.lf0_gvweight", lf0_gvweight},
      {"hmms.me_gvweight", me_gvweight},
      {"hmms.gv_step_size", gv_step_size},
      {"hmms.sils_duration", sils_duration},
      {"output_gain", output_gain},
      {"hmms.harlune_maximum_voiced_frequency",
       harlune_maximum_voiced_frequency},
      {"hmms.harlune_aperiodicity_boost", harlune_aperiodicity_boost},
      {"hmms.harlune_modulation_factor", harlune_modulation_factor},
      {"hmms.harlune_unvoiced_scale_factor", harlune_unvoiced_scale_factor},
      {"hmms.harlune_phase_dispersion", harlune_phase_dispersion},
  };
  for (const auto& number : numbers) {
    if (!std::isfinite(number.value)) {
      *key = number.key;
      return "not a finite number";
    }
  }
  // A float fails only above its upper or below its lower bound.
  auto outside = [](float x, float low, float high) {
    return x < low || x > high;
  };
  struct Condition {
    bool failed;
    const char* key;
    const char* message;
  };
  const Condition conditions[] = {
      // The all-pass constant of the frequency warping (the voice's own, or
      // the top-level "alpha" that takes its place): at 1 or more the
      // warping maps every frequency to the same one.
      {!(alpha >= 0.0f && alpha <= kMaxAllPassConstant), "alpha",
       "invalid all-pass constant (should be in [0.0; 0.9996])"},
      {outside(dur_factor, -7.0f, 7.0f), "hmms.dur_factor",
       "invalid scaling duration factor (should be in [-7.0; 7.0])"},
      {outside(multiply_f0, 0.0f, 5.0f), "hmms.multiply_f0",
       "invalid f0 multiplication factor (should be in [0.0; 5.0])"},
      {outside(add_f0, 0.0f, 100.0f), "hmms.add_f0",
       "invalid f0 addition factor (should be in [0.0; 100.0])"},
      {outside(postfilter_coef, -0.8f, 0.8f), "hmms.postfilter_coef",
       "invalid postfilter coefficient (should be in [-0.8; 0.8])"},
      {outside(uv_threshold, 0.0f, 1.0f), "hmms.uv_threshold",
       "invalid voiced thresholding (should be in [0.0; 1.0])"},
      {outside(total_length_secs, 0.0f, 30.0f), "hmms.total_length_secs",
       "invalid duration (max duration is 30 seconds)"},
      {!(gv_max_steps > 0), "hmms.gv_max_steps",
       "invalid max number of GV steps (> 0)"},
      {gv_step_size < 0.0f, "hmms.gv_step_size", "negative GV step size"},
      {mcep_gvweight < 0.0f, "hmms.mcep_gvweight",
       "negative MCEP GV weight size"},
      {lf0_gvweight < 0.0f, "hmms.lf0_gvweight", "negative F0 GV weight size"},
      {me_gvweight < 0.0f, "hmms.me_gvweight", "negative ME GV weight size"},
      // The weights move each generated value towards (or, past 1, beyond)
      // its global-variance refinement; the scale multiplies the log F0
      // deltas' means. Voices use values of about 1.
      {use_gv && mcep_gvweight > kMaxMcepGvWeight, "hmms.mcep_gvweight",
       "invalid MCEP GV weight (should be in [0.0; 1.5])"},
      {use_gv && lf0_gvweight > kMaxGvWeight, "hmms.lf0_gvweight",
       "invalid F0 GV weight (should be in [0.0; 10.0])"},
      {use_gv && me_gvweight > kMaxGvWeight, "hmms.me_gvweight",
       "invalid ME GV weight (should be in [0.0; 10.0])"},
      // The silences at the ends of an utterance enter the mel-cepstral
      // global variance, and long ones make the speech between them loud,
      // as the weight does (see kMaxGvEdgeSilenceWeightedMs); a total
      // length asked for sets none.
      {use_gv && mcep_gvweight > 0.0f && total_length_secs == 0.0f &&
           sils_duration * mcep_gvweight > kMaxGvEdgeSilenceWeightedMs,
       "hmms.sils_duration",
       "invalid start and end silences duration with the MCEP GV (should "
       "be at most 375 ms divided by the MCEP GV weight)"},
      {outside(varscale_f0, 0.0f, kMaxVarscaleF0), "hmms.varscale_f0",
       "invalid F0 variance scale (should be in [0.0; 8.0])"},
      {excitation_type == 3, "hmms.excitation_type", "unknown excitation type"},
      {wlf_conversion_fft_order != 64 && wlf_conversion_fft_order != 128 &&
           wlf_conversion_fft_order != 256 && wlf_conversion_fft_order != 512,
       "hmms.wlf_conversion_fft_order",
       "invalid warped lattice filter conversion FFT order"},
      {outside(output_gain, -10.0f, 10.0f), "output_gain",
       "output_gain out of range"},
      {num_pf_iter < 1 || num_pf_iter > 5, "hmms.num_pf_iter",
       "Number of postfilter iterations should be in between 1 and 5"},
      {!(num_rls_delay_frame > 0), "hmms.num_rls_delay_frame",
       "Number of RLS delay frames should be larger than 0"},
      // The loops these two size run only when their stage is on.
      {use_gv && gv_max_steps > kMaxGvSteps, "hmms.gv_max_steps",
       "invalid max number of GV steps (<= 100)"},
      {UsesWarpedLattice() &&
           (wlf_filter_order < 1 || wlf_filter_order > kMaxWarpedLatticeOrder),
       "hmms.wlf_filter_order",
       "invalid warped lattice filter order (should be in [1; 64])"},
      // The lattice's reflection coefficients come from the autocorrelation
      // that the conversion's FFT gives: it holds fewer lags than its order
      // of points, and a filter of as many sections makes no sound.
      {UsesWarpedLattice() && wlf_filter_order >= wlf_conversion_fft_order,
       "hmms.wlf_filter_order",
       "invalid warped lattice filter order (should be less than "
       "\"hmms.wlf_conversion_fft_order\")"},
  };
  for (const Condition& c : conditions) {
    if (c.failed) {
      *key = c.key;
      return c.message;
    }
  }
  return nullptr;
}

bool SynthesisControlParams::LoopLengthsWithinBounds(
    int32 delay_frames_needed, LoopLengthFault* fault) const {
  // A setting is held to its bound only where synthesis runs the loop it
  // sizes: the delay frames on the frame-synchronous road, the lattice
  // filter's sections when the vocoder filters through it, the
  // global-variance steps when that stage is on. (Every utterance also
  // needs at least one step, as Check says.)
  const bool delays = delay_frames_needed >= 0;
  const int32 fewest_delays = std::max<int32>(1, delay_frames_needed);
  if (delays && fewest_delays > kMaxRlsDelayFrames) {
    fault->key = "num_rls_delay_frame";
    fault->value = num_rls_delay_frame;
    fault->allowed = "at least " + std::to_string(fewest_delays) +
                     " for the voice's dynamic windows, more than the " +
                     std::to_string(kMaxRlsDelayFrames) +
                     " that synthesis runs";
    return false;
  }
  const struct {
    const char* key;
    int32 value;
    int32 low;
    int32 high;
    bool runs;
  } bounds[] = {
      {"num_rls_delay_frame", num_rls_delay_frame, fewest_delays,
       kMaxRlsDelayFrames, delays},
      {"wlf_filter_order", wlf_filter_order, 1, kMaxWarpedLatticeOrder,
       UsesWarpedLattice()},
      {"num_pf_iter", num_pf_iter, 1, kMaxPostfilterIterations, true},
      {"gv_max_steps", gv_max_steps, 1,
       use_gv ? kMaxGvSteps : std::numeric_limits<int32>::max(), true},
  };
  for (const auto& bound : bounds) {
    if (bound.runs && (bound.value < bound.low || bound.value > bound.high)) {
      fault->key = bound.key;
      fault->value = bound.value;
      fault->allowed = "from " + std::to_string(bound.low) + " to " +
                       std::to_string(bound.high);
      return false;
    }
  }
  const int32 fft = wlf_conversion_fft_order;
  if (fft != 64 && fft != 128 && fft != 256 && fft != 512) {
    fault->key = "wlf_conversion_fft_order";
    fault->value = fft;
    fault->allowed = "64, 128, 256 or 512";
    return false;
  }
  return true;
}

float InterpolateLinear(float x, const std::vector<float>& knots,
                        const std::vector<float>& values) {
  const size_t n = std::min(knots.size(), values.size());
  if (n == 0) return 0.0f;
  if (n == 1) return values[0];
  size_t i = 1;
  while (i < n && !(x < knots[i])) ++i;
  if (i == n) i = n - 1;
  const float span = knots[i] - knots[i - 1];
  // Equal adjacent knots: the segment has no slope to follow.
  if (span == 0.0f) return values[i - 1];
  return (x - knots[i - 1]) * ((values[i] - values[i - 1]) / span) +
         values[i - 1];
}

}  // namespace hmm
}  // namespace kelvo
}  // namespace zovoru
