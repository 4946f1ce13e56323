/*
 * Translates between loosely typed parameter sets and the WavegenConfig record, and limits
 * contours of scale factors. Reading is tolerant: an absent key leaves its target alone, and a
 * value of the wrong type is logged and treated the same way. Constraints sit in a "constrains"
 * set, with general keys at the top and one nested set per factor. GetFactorConstraints merges
 * those two levels, and ConstrainFactorContour applies the result by clipping, companding or both.
 */
#include "zovoru/tts/engine/dsp/wavegen/wavegen_config_util.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/logging.h"
#include "zovoru/kelvo/engine/common/core/val.h"

namespace zovoru {
namespace tts {
namespace {

using kelvo::TreeMap;
using kelvo::Val;
typedef WavegenConfig_VoicemodConfig_Constraints Constraints;
typedef WavegenConfig_VoicemodConfig_Constraints_Companding Companding;

// The value under `name` at this level of `set`, or null when absent.
const Val* Find(const TreeMap& set, const std::string& name) {
  return set.Contains(name) ? set.Get(name) : nullptr;
}

void ReportType(const std::string& name, const char* expected,
                const Val& value) {
  LOG(ERROR) << "Parameter \"" << name << "\" should be " << expected
             << ", not " << Val::ToString(value) << "; ignored";
}

// False covers both an absent key and a wrong type, and `out` is untouched in either case. Callers
// rely on this to leave a field unset or to keep a value read earlier.
bool ReadBool(const TreeMap& set, const std::string& name, bool* out) {
  const Val* value = Find(set, name);
  if (value == nullptr) return false;
  if (value->type != Val::BOOL) {
    ReportType(name, "a boolean", *value);
    return false;
  }
  *out = value->AsBool();
  return true;
}

bool ReadNumber(const TreeMap& set, const std::string& name, float* out) {
  const Val* value = Find(set, name);
  if (value == nullptr) return false;
  // Whole numbers are accepted too, so a parameter written as 2 reads as 2.0.
  if (value->type == Val::INT) {
    *out = static_cast<float>(value->AsInt());
  } else if (value->type == Val::FLOAT) {
    *out = value->AsFloat();
  } else {
    ReportType(name, "a number", *value);
    return false;
  }
  return true;
}

bool ReadString(const TreeMap& set, const std::string& name, std::string* out) {
  const Val* value = Find(set, name);
  if (value == nullptr) return false;
  if (value->type != Val::STRING) {
    ReportType(name, "a string", *value);
    return false;
  }
  *out = value->AsString();
  return true;
}

// The nested set under `name`, or null when absent or not a set.
const TreeMap* ReadSet(const TreeMap& set, const std::string& name) {
  const Val* value = Find(set, name);
  if (value == nullptr) return nullptr;
  // A value of set type can still hold a null set, which is reported like a wrong type so that
  // callers need only one null check.
  if (value->type != Val::FEATS || value->AsFeats() == nullptr) {
    ReportType(name, "a feature set", *value);
    return nullptr;
  }
  // The result points into `set` and lives no longer than it does.
  return value->AsFeats();
}

// Writes the present fields of one constraint set into `set`.
void WriteConstraints(const Constraints& constraints, TreeMap* set) {
  // Presence decides, not the value, so an explicit false or 0 is written out while an unset field
  // leaves no key behind.
  if (constraints.has_min_factor()) {
    set->Set("min_factor", new Val(Val::MakeFloat(constraints.min_factor())));
  }
  if (constraints.has_max_factor()) {
    set->Set("max_factor", new Val(Val::MakeFloat(constraints.max_factor())));
  }
  if (constraints.has_clipping()) {
    set->Set("clipping", new Val(Val::MakeBool(constraints.clipping())));
  }
  if (constraints.has_companding()) {
    set->Set(
        "companding",
        new Val(Val::MakeString(CompandingName(constraints.companding()))));
  }
}

// Reads the keys of one level of the "constrains" set over `constraints`.
void ReadConstraints(const TreeMap& set, FactorConstraints* constraints) {
  // The results are ignored on purpose: a key missing at this level keeps what the caller put in,
  // which is how a factor's set inherits the general values.
  ReadNumber(set, "min_factor", &constraints->min_factor);
  ReadNumber(set, "max_factor", &constraints->max_factor);
  ReadBool(set, "clipping", &constraints->clipping);
  std::string name;
  if (ReadString(set, "companding", &name)) {
    // A name that is not recognized becomes NO_COMPANDING, so at factor level it replaces the
    // general choice instead of inheriting it.
    constraints->companding = CompandingFromName(name);
  }
}

}  // namespace

void WavegenConfigFromTreeMap(const TreeMap& params, WavegenConfig* config,
                              TreeMap* voicemod_params) {
  // Starts from an empty record, so a field that is present afterwards came from `params`.
  config->Clear();
  // Uninitialized here, as are `number` and `type` below; each is used only after its reader has
  // returned true.
  bool flag;
  if (const TreeMap* smoothing = ReadSet(params, "joint_smoothing")) {
    if (ReadBool(*smoothing, "use_prosodic_joint_smoothing", &flag)) {
      config->set_use_prosodic_joint_smoothing(flag);
    }
    if (ReadBool(*smoothing, "use_pitch_joint_smoothing", &flag)) {
      config->set_use_pitch_joint_smoothing(flag);
    }
    if (ReadBool(*smoothing, "use_duration_joint_smoothing", &flag)) {
      config->set_use_duration_joint_smoothing(flag);
    }
    if (ReadBool(*smoothing, "use_spectral_joint_smoothing", &flag)) {
      config->set_use_spectral_joint_smoothing(flag);
    }
  }
  float number;
  if (ReadNumber(params, "output_gain", &number)) {
    config->set_output_gain(number);
  }
  std::string name;
  WavegenConfig::DynamicRangeCompressionType type;
  // An unknown name leaves the field unset, without a log entry.
  if (ReadString(params, "dynamic_range_compression_type", &name) &&
      DynamicRangeCompressionFromName(name, &type)) {
    config->set_dynamic_range_compression_type(type);
  }
  const TreeMap* voicemod = ReadSet(params, "voicemod");
  // Without a "voicemod" set the record gets no such submessage, and `voicemod_params` is not
  // touched.
  if (voicemod == nullptr) return;
  // Makes the submessage present even when none of the keys below is found.
  WavegenConfig_VoicemodConfig* record = config->mutable_voicemod();
  if (ReadBool(*voicemod, "output_diagnostics", &flag)) {
    record->set_save_diagnostics(flag);
  }
  if (ReadNumber(*voicemod, "frequency_warping_factor", &number)) {
    record->set_frequency_warping_factor(number);
  }
  // The record takes just two keys from this set. The rest, such as "constrains", is passed on
  // through this copy. It is a deep copy, so `params` stays independent of what happens to the
  // merged set, and the wrapper keeps the contents nested under "voicemod".
  if (voicemod_params != nullptr) {
    TreeMap wrapper;
    Val* copy = new Val(Val::MakeFeats());
    copy->AsFeats()->DeepCopy(*voicemod);
    wrapper.Set("voicemod", copy);
    voicemod_params->Merge(wrapper);
  }
}

// Writes the layout that GetFactorConstraints reads: generic limits directly in "constrains", and
// those of each factor in a nested set named after it.
void WavegenConfigToVoicemodParams(const WavegenConfig& config,
                                   TreeMap* params) {
  const WavegenConfig_VoicemodConfig& voicemod = config.voicemod();
  Val* set_value = new Val(Val::MakeFeats());
  TreeMap* set = set_value->AsFeats();
  if (voicemod.has_save_diagnostics()) {
    // The key differs from the field name but matches the one that WavegenConfigFromTreeMap reads.
    set->Set("output_diagnostics",
             new Val(Val::MakeBool(voicemod.save_diagnostics())));
  }
  // Created even when no constraints are present, so readers find an empty set.
  set->AddFeatureSet("constrains");
  TreeMap* constrains = set->Get("constrains")->AsFeats();
  if (voicemod.has_generic()) WriteConstraints(voicemod.generic(), constrains);
  // The references point into `config`. For an absent submessage protobuf returns a default
  // instance, so they are valid even where `present` is false. Duration goes by the key "dur".
  const struct {
    bool present;
    const Constraints& constraints;
    const char* factor;
  } factors[] = {
      {voicemod.has_f0(), voicemod.f0(), "f0"},
      {voicemod.has_duration(), voicemod.duration(), "dur"},
      {voicemod.has_secondary_pulse(), voicemod.secondary_pulse(), "secpulse"},
      {voicemod.has_jitter(), voicemod.jitter(), "jitter"},
      {voicemod.has_shimmer(), voicemod.shimmer(), "shimmer"},
  };
  for (const auto& factor : factors) {
    if (!factor.present) continue;
    constrains->AddFeatureSet(factor.factor);
    WriteConstraints(factor.constraints,
                     constrains->Get(factor.factor)->AsFeats());
  }
  params->Set("voicemod", set_value);
}

// These strings are also what DynamicRangeCompressionFromName compares against, so changing one
// changes which parameter values are accepted. The empty string is returned for a number outside
// the enumeration.
const char* DynamicRangeCompressionName(
    WavegenConfig::DynamicRangeCompressionType type) {
  switch (type) {
    case WavegenConfig::NO_DYNAMIC_RANGE_COMPRESSION:
      return "non";
    case WavegenConfig::LINEAR_DYNAMIC_RANGE_COMPRESSION:
      return "linear";
    case WavegenConfig::ADAPTIVE_DYNAMIC_RANGE_COMPRESSION:
      return "adaptive";
  }
  return "";
}

// Matches whole names with case, so "Linear" is not found. `type` is written only on success.
bool DynamicRangeCompressionFromName(
    const std::string& name, WavegenConfig::DynamicRangeCompressionType* type) {
  for (WavegenConfig::DynamicRangeCompressionType candidate :
       {WavegenConfig::NO_DYNAMIC_RANGE_COMPRESSION,
        WavegenConfig::LINEAR_DYNAMIC_RANGE_COMPRESSION,
        WavegenConfig::ADAPTIVE_DYNAMIC_RANGE_COMPRESSION}) {
    if (name == DynamicRangeCompressionName(candidate)) {
      *type = candidate;
      return true;
    }
  }
  return false;
}

const char* CompandingName(Companding companding) {
  switch (companding) {
    case Constraints::NO_COMPANDING:
      return "none";
    case Constraints::LINEAR_COMPANDING:
      return "linear";
    case Constraints::LINEAR_SPAN_COMPANDING:
      return "linear_span";
    case Constraints::LOG_COMPANDING:
      return "log";
  }
  return "";
}

// NO_COMPANDING is missing from the candidates because it is the fallback: "none" and an unknown
// name give the same result.
Companding CompandingFromName(const std::string& name) {
  for (Companding candidate :
       {Constraints::LINEAR_COMPANDING, Constraints::LINEAR_SPAN_COMPANDING,
        Constraints::LOG_COMPANDING}) {
    if (name == CompandingName(candidate)) return candidate;
  }
  return Constraints::NO_COMPANDING;
}

// Layers three sources, later ones winning key by key: the defaults of FactorConstraints, the
// general keys, then the factor's own set. With a general max_factor of 2 and 1.5 under "f0", "f0"
// gets 1.5 and still inherits the general min_factor.
FactorConstraints GetFactorConstraints(const TreeMap& constrains,
                                       const std::string& factor) {
  FactorConstraints constraints;
  ReadConstraints(constrains, &constraints);
  if (const TreeMap* own = ReadSet(constrains, factor)) {
    ReadConstraints(*own, &constraints);
  }
  return constraints;
}

bool ConstrainFactorContour(const FactorConstraints& constraints,
                            const std::string& factor,
                            std::vector<float>* contour) {
  if (contour->empty()) return true;
  const auto extremes = std::minmax_element(contour->begin(), contour->end());
  const double lo = *extremes.first;
  const double hi = *extremes.second;
  const double min = constraints.min_factor;
  const double max = constraints.max_factor;
  // A contour already within both limits is returned unchanged, so companding never alters one
  // that needs no correction.
  if (hi <= max && lo >= min) return true;

  if (constraints.clipping) {
    for (float& v : *contour) {
      // The lower limit is applied last, so it wins if the two limits cross.
      v = std::max(std::min(v, constraints.max_factor), constraints.min_factor);
    }
  }

  // Logs and returns false, so each case below can leave with a single return statement.
  auto refuse = [&](const char* reason) {
    LOG(ERROR) << "Cannot apply " << CompandingName(constraints.companding)
               << " companding to the \"" << factor << "\" contour (values "
               << lo << " to " << hi << ", limits " << min << " to " << max
               << "): " << reason << "; contour left uncompanded";
    return false;
  };
  const double kUnlimited = std::numeric_limits<double>::infinity();
  // Infinity stands for "no limit found yet": the first ratio replaces it through std::min, and if
  // it survives there was nothing to scale.
  double k = kUnlimited;
  switch (constraints.companding) {
    case Constraints::NO_COMPANDING:
      return true;
    // Scales deviations from 1 by the tighter of the two ratios. For values 0.5 to 3 and limits
    // 0.8 to 2 the ratios are 0.2 / 0.5 = 0.4 and 1 / 2 = 0.5, so k = 0.4 maps the ends to 0.8 and
    // 1.8.
    case Constraints::LINEAR_COMPANDING:
      // A side whose end sits at 1 has no deviation to scale.
      if (lo != 1) k = std::min(k, std::fabs((1 - min) / (1 - lo)));
      if (hi != 1) k = std::min(k, std::fabs((1 - max) / (1 - hi)));
      if (k == kUnlimited) return refuse("every value is 1");
      break;
    case Constraints::LINEAR_SPAN_COMPANDING:
      // Scales about 0 instead of 1. With a lower limit of 0 or more the upper end sets the scale:
      // a largest value of 4 and a limit of 2 give k = 0.5.
      if (min >= 0) {
        if (hi <= 0) return refuse("the largest value is not above 0");
        k = max / hi;
      } else {
        // With a negative lower limit both ends count. Values -4 to 2 with limits -1 to 1 give
        // ratios 0.25 and 0.5; k = 0.25 maps the ends to -1 and 0.5.
        if (lo != 0) k = std::min(k, std::fabs(min / lo));
        if (hi != 0) k = std::min(k, std::fabs(max / hi));
        if (k == kUnlimited) return refuse("every value is 0");
      }
      break;
    case Constraints::LOG_COMPANDING: {
      if (lo <= 0) return refuse("a value is not above 0");
      const double log_lo = std::fabs(std::log(lo));
      const double log_hi = std::fabs(std::log(hi));
      // The end farther from 1 on the log scale sets the exponent. For values 0.5 to 4 and an
      // upper limit of 2, log 4 outweighs log 0.5, so k = log 2 / log 4 = 0.5; 4 becomes 2 and 0.5
      // becomes about 0.71.
      if (log_lo < log_hi) {
        if (max <= 0) return refuse("the largest allowed value is not above 0");
        k = std::fabs(std::log(max)) / log_hi;
      } else {
        // In this branch log_lo is the larger distance, so 0 means both ends are 1 and the
        // division below would be by zero.
        if (log_lo == 0) return refuse("every value is 1");
        if (min <= 0) {
          return refuse("the smallest allowed value is not above 0");
        }
        k = std::fabs(std::log(min)) / log_lo;
      }
      break;
    }
  }
  // Catches limits that are not finite, such as an infinite max_factor, before they reach the
  // contour.
  if (!std::isfinite(k)) return refuse("the scale is not a finite number");

  for (float& v : *contour) {
    switch (constraints.companding) {
      case Constraints::LINEAR_COMPANDING:
        // A factor of exactly 1, meaning no change, stays 1 for any k.
        v = static_cast<float>((v - 1) * k + 1);
        break;
      case Constraints::LINEAR_SPAN_COMPANDING:
        v = static_cast<float>(v * k);
        break;
      case Constraints::LOG_COMPANDING:
        // std::pow yields NaN for a negative base with a fractional exponent, hence the guard.
        if (v > 0) v = static_cast<float>(std::pow(v, k));
        break;
      case Constraints::NO_COMPANDING:
        break;
    }
  }
  return true;
}

}  // namespace tts
}  // namespace zovoru
