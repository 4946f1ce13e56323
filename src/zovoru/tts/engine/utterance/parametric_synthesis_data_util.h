// The frame grid, timing, pitch marks and vocoder parameter views of
// parametric synthesis data.
//
// Each duration value of a target (seconds) becomes a whole number of
// acoustic frames of `frame_shift` seconds; the rounding error is carried on
// to the next duration so that it does not add up over the utterance. The
// timing list gives each target the span of its first duration value, scaled
// by the duration scale of its word's voice modification (which the vocoder
// applies to the target's frames as well).
//
// A duration that is not greater than 0 cannot be turned into frames; it is
// given one frame, and its timing entry spans that one frame, so that the
// timing stays on the frame grid.
#ifndef ZOVORU_TTS_ENGINE_UTTERANCE_PARAMETRIC_SYNTHESIS_DATA_UTIL_H_
#define ZOVORU_TTS_ENGINE_UTTERANCE_PARAMETRIC_SYNTHESIS_DATA_UTIL_H_

#include <vector>

#include "base/integral_types.h"
#include "zovoru/tts/engine/utterance/acoustic_frame_config.pb.h"
#include "zovoru/tts/engine/utterance/linguistic_structure.pb.h"
#include "zovoru/tts/engine/utterance/parametric_synthesis_data.pb.h"
#include "zovoru/tts/engine/utterance/specification.pb.h"

namespace zovoru {
namespace tts {

// The number of frames of one duration value, with *remainder the rounding
// error carried from the durations before it (0 for the first of an
// utterance). When duration and frame_shift are greater than 0 the count is
// max(1, round((*remainder + duration) / frame_shift)), halves rounded away
// from zero, and *remainder becomes *remainder + duration - count *
// frame_shift. Otherwise the count is 1, an error record reports the
// substitution and *remainder is unchanged. Returns -1 (error record,
// *remainder unchanged) when the count is not finite or exceeds the int32
// range.
int64 FramesForDuration(float duration, float frame_shift, float* remainder);

// The seconds of audio that a duration value stands for on the frame grid:
// the duration when it is greater than 0, else the one frame that
// FramesForDuration gives it (0 when frame_shift is not greater than 0).
float TimedDuration(float duration, float frame_shift);

// Creates output 0 of *data with the frames of every target's durations, in
// target order, and links them: frame k gets `own_index` k and `parent` the
// index of its target, each target `first_child` and `last_child` the
// indexes of its first and last frame. Fails with an error record and leaves
// *data unchanged when *data already has an output, has no targets, a target
// has no durations or a duration cannot be turned into frames.
bool AddAcousticFrames(float frame_shift, ParametricSynthesisData* data);

// The duration scale of the target's word (through the target's phoneme and
// that phoneme's syllable): the `dur_scale` of the word's voice
// modification, and 1 when the word has none or it lacks `dur_scale`, or
// when a link on the way is missing or out of range.
float TargetDurationScale(const LinguisticStructure& structure,
                          const Specification& target);

// Appends to output 0 of *data one timing entry per target: entry i starts
// where entry i - 1 ends (at 0 for the first) and lasts
// TimedDuration(first duration value of target i) times duration_scales[i];
// `mid_seconds` stays unset. An empty duration_scales means a scale of 1 for
// every target. Fails with an error record and leaves *data unchanged when
// *data has no output, output 0 already has timing, a target has no
// durations, or duration_scales is neither empty nor one per target.
bool AddTargetTiming(float frame_shift,
                     const std::vector<float>& duration_scales,
                     ParametricSynthesisData* data);

// Appends the pitch mark and voicing of the next pitch period of
// period_samples samples: the period's last sample, counted from 0 from the
// end of the last mark already in *output (from the start of the audio when
// there is none). Fails with an error record and appends nothing when
// period_samples is not greater than 0 or the mark would exceed the int32
// range.
bool AppendPitchPeriod(int32 period_samples, bool voiced,
                       ParametricSynthesisOutput* output);

// The F0 in Hz that the vocoder takes for a frame: e to the power `log_f0`
// when `voiced` is true, 0 otherwise. A pitch period is voiced when the F0
// of its frame is not 0.
float FrameF0(const ParametricSynthesisOutput::AcousticFrame::VocoderParam&
                  vocoder_param);

// A linear aperiodicity ratio in dB: 20 * log10(min(max(x, 1e-9), 1)); a NaN
// reads as the lower bound.
float LinearAperiodicityToDb(float x);

// The number of values per window of a parameter description:
// `dimensionality` / number of `windows`; 0 when the description has no windows
// or no positive dimensionality.
int32 ValuesPerWindow(const ZovoruParamSpec& spec);

// The amplitude values of a frame that the vocoder uses: the first
// ValuesPerWindow(config.amplitude_spec()) values, or all of them when the
// frame holds fewer.
std::vector<float> UsedAmplitude(
    const ParametricSynthesisOutput::AcousticFrame::VocoderParam& vocoder_param,
    const AcousticFrameConfig& config);

// The aperiodicity values of a frame that the vocoder uses, in dB: the first
// ValuesPerWindow(config.aperiodicity_spec()) values (all of them when the
// frame holds fewer), converted with LinearAperiodicityToDb when
// `use_linear_ap` is true.
std::vector<float> UsedAperiodicityDb(
    const ParametricSynthesisOutput::AcousticFrame::VocoderParam& vocoder_param,
    const AcousticFrameConfig& config);

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_UTTERANCE_PARAMETRIC_SYNTHESIS_DATA_UTIL_H_
