/*
 * Loads a voice's acoustic frame configuration and refuses one whose sizes pass the header's
 * bounds. LoadFromParams, which the registered builder is given, delegates to the message-file
 * loader for this class. LoadProto reads through the base class, then has the message checked and
 * drops it on a fault.
 */
#include "zovoru/tts/engine/pipeline/resources/acoustic_frame_config_resource.h"

#include <algorithm>
#include <string>

#include "strings/strcat.h"
#include "zovoru/vrella3/core/registry.h"

namespace zovoru {
namespace tts {
namespace {

// What passes its bound in `config`, or an empty text.
std::string FrameConfigFault(const AcousticFrameConfig& config) {
  const int32 rate = config.sample_rate();
  if (rate < 1 || rate > kMaxFrameSampleRate) {
    return StrCat("its sample rate is ", rate, " Hz, and may be from 1 to ",
                  kMaxFrameSampleRate);
  }
  // The limits lie half a sample outside 1 and the maximum, so they accept what rounds to a whole
  // count in range. At 48000 Hz a shift of 0.04 s gives 1920 samples and passes, while 0.05 s
  // gives 2400 and is refused.
  const double samples =
      static_cast<double>(rate) * static_cast<double>(config.frame_shift());
  // NaN fails the first test too.
  if (!(samples >= 0.5) || samples >= kMaxFrameSamples + 0.5) {
    return StrCat("its frame shift of ", config.frame_shift(),
                  " seconds is not 1 to ", kMaxFrameSamples,
                  " samples at its sample rate");
  }
  // `spec` refers into `config`, so the table copies no message and is good only while `config`
  // lives.
  const struct {
    const char* name;
    bool present;
    const ZovoruParamSpec& spec;
  } streams[] = {
      {"amplitude", config.has_amplitude_spec(), config.amplitude_spec()},
      {"aperiodicity", config.has_aperiodicity_spec(),
       config.aperiodicity_spec()},
  };
  for (const auto& stream : streams) {
    if (!stream.present) continue;
    // With no windows listed the divisor is 1 and the whole dimensionality counts as static. 192
    // values over 3 windows are 64 and pass; 195 are 65 and do not.
    const int64 windows = std::max(stream.spec.windows_size(), 1);
    const int64 values = stream.spec.dimensionality() / windows;
    // A negative dimensionality needs its own test, as its quotient is never above the upper
    // bound.
    if (stream.spec.dimensionality() < 0 || values > kMaxFrameStaticValues) {
      return StrCat("its ", stream.name, " frames hold ",
                    stream.spec.dimensionality(), " values over ",
                    stream.spec.windows_size(), " windows, and may hold 0 to ",
                    kMaxFrameStaticValues, " static values");
    }
  }
  return std::string();
}

}  // namespace

Res AcousticFrameConfigResource::LoadProto(const std::string& prefix,
                                           const DataSourceParams& source) {
  Res res = ProtoResource<AcousticFrameConfig>::LoadProto(prefix, source);
  // Only negative codes stop here; another code from the base is returned once the check has
  // passed.
  if (res.code() < 0) return res;
  const std::string fault = FrameConfigFault(*message_);
  if (!fault.empty()) {
    // Without this the refused message would stay in the resource after the error.
    message_.reset();
    return Res(TTS_INITIALIZATION_ERROR,
               StrCat("The acoustic frame configuration \"",
                      source.path().substr(0, 200), "\" is refused: ", fault));
  }
  return res;
}

Res AcousticFrameConfigResource::LoadFromParams(
    const vrella::Params& params, const std::vector<std::string>& prefixes,
    AcousticFrameConfig** out) {
  return LoadMessageFileResource<AcousticFrameConfigResource>(params, prefixes,
                                                              out);
}

AcousticFrameConfigResourceBuilder::AcousticFrameConfigResourceBuilder()
    : ResourceBuilderBase("AcousticFrameConfig",
                          &AcousticFrameConfigResource::LoadFromParams) {}

REGISTER_CLASS(AcousticFrameConfigResourceBuilder);

}  // namespace tts
}  // namespace zovoru
