/*
 * Turns predicted durations in seconds into whole frames and into start and end times for an
 * utterance's synthesis targets. AddAcousticFrames has to run first: it creates output 0, and
 * AddTimingInfo writes into that output and fails without it. One rounding remainder runs through
 * the targets in order, so changing one duration can shift the frame counts of later ones. Word
 * lookup follows parent links to find the duration scale, and a broken chain leads to a scale of
 * 1.
 */
#include "zovoru/tts/engine/neural_network/parametric_synthesis_utils.h"

#include <cmath>
#include <vector>

#include "base/logging.h"
#include "zovoru/kelvo/engine/common/core/frame_allowance.h"
#include "zovoru/tts/engine/utterance/acoustic_frame_helper.h"
#include "zovoru/tts/engine/utterance/specification_helper.h"

namespace zovoru {
namespace tts {

namespace {
constexpr Specification::Type kType = Specification::PARAMETRIC_SYNTHESIS;
}  // namespace

const Word* FindWordOfSpecification(const Utterance& utterance,
                                    const Specification& spec) {
  const LinguisticStructure& structure = utterance.linguistic();
  if (!spec.links().has_parent()) return nullptr;
  const int32 phoneme = spec.links().parent();
  if (phoneme < 0 || phoneme >= structure.phonemes_size()) return nullptr;
  const Links& phoneme_links = structure.phonemes(phoneme).links();
  if (!phoneme_links.has_parent()) return nullptr;
  const int32 syllable = phoneme_links.parent();
  if (syllable < 0 || syllable >= structure.syllables_size()) return nullptr;
  const Links& syllable_links = structure.syllables(syllable).links();
  if (!syllable_links.has_parent()) return nullptr;
  const int32 word_link = syllable_links.parent();
  if (word_link < 0 || word_link >= structure.words_size()) return nullptr;
  // The syllable's parent is a position in the word list, but the word returned is the one named
  // by that entry's own index, so both numbers are range-checked.
  const Links& word_links = structure.words(word_link).links();
  if (!word_links.has_own_index()) return nullptr;
  const int32 word = word_links.own_index();
  if (word < 0 || word >= structure.words_size()) return nullptr;
  return &structure.words(word);
}

float WordDurScale(const Word* word) {
  if (word == nullptr || !word->has_voice_mod() ||
      !word->voice_mod().has_dur_scale()) {
    return 1.0f;
  }
  return word->voice_mod().dur_scale();
}

int32 ParametricSynthesisUtils::DurationToNumFrames(float duration,
                                                    float* residual) const {
  // The negated comparisons also catch NaN, for which > is false. Returning before the residual is
  // touched keeps a bad duration from affecting later targets.
  if (!(duration > 0.0f) || !(frame_shift_ > 0.0f) ||
      !std::isfinite(duration)) {
    LOG(ERROR) << "Overwriting num frames to minimum required=1 (ignoring "
                  "duration="
               << duration << ", frame_shift=" << frame_shift_ << ")";
    return 1;
  }
  if (duration > kMaxUnitDurationSeconds) {
    LOG(ERROR) << "Overwriting duration from " << duration << " to "
               << kMaxUnitDurationSeconds << ".";
    duration = kMaxUnitDurationSeconds;
  }
  // A residual that is not finite would spoil this count and, carried on, the ones after it, so it
  // starts again from 0.
  if (!std::isfinite(*residual)) *residual = 0.0f;
  // With a shift of 0.25 and a residual of 0, 0.625 seconds is 2.5 shifts and rounds to 3, leaving
  // -0.125; the next 0.625 then makes 0.5 seconds, so 2 frames and a residual of 0.
  const float frames = std::round((*residual + duration) / frame_shift_);
  // A tiny frame shift must not overflow the count; the utterance limit
  // refuses such counts later.
  int32 n = frames >= static_cast<float>(kMaxUtteranceFrames)
                ? static_cast<int32>(kMaxUtteranceFrames)
                : static_cast<int32>(frames);
  // A short duration after a negative residual can round to 0. Forcing one frame pushes the
  // residual further down, so following targets pay the extra time back.
  if (n <= 0) n = 1;
  *residual = (duration - static_cast<float>(n) * frame_shift_) + *residual;
  return n;
}

bool ParametricSynthesisUtils::AddAcousticFrames(Utterance* utterance) const {
  ENSURE_EQ(utterance->parametric_synthesis_data().output_size(), 0);
  const SpecificationHelper spec_helper(*utterance, kType);
  // Every count first, so that a refused utterance stays as it was.
  std::vector<std::vector<int32>> counts(spec_helper.num_specs());
  int64 total = 0;
  float residual = 0.0f;
  for (int s = 0; s < spec_helper.num_specs(); ++s) {
    ENSURE_GT(spec_helper.Get(s).durations_size(), 0);
    for (float duration : spec_helper.Get(s).durations()) {
      const int32 duration_frames = DurationToNumFrames(duration, &residual);
      ENSURE_GT(duration_frames, 0);
      counts[s].push_back(duration_frames);
      total += duration_frames;
      // Checked after each duration, so the total stops growing once it passes a limit and the
      // later cast to int cannot overflow. With a tiny frame shift the frame limit is reached
      // before the one in seconds.
      if (total > kMaxUtteranceFrames ||
          static_cast<double>(total) * frame_shift_ > kMaxUtteranceSeconds) {
        LOG(ERROR) << "Error: the utterance's frames (" << total << " of "
                   << frame_shift_ << " seconds) exceed "
                   << kMaxUtteranceSeconds << " seconds.";
        return false;
      }
    }
  }
  utterance->mutable_parametric_synthesis_data()->add_output();
  // The frames are asked for before they are made; refused (the allowance
  // writes the record), the output has none.
  if (!kelvo::AdmitFrames(total, frame_shift_, "LSTM synthesis")) return true;
  SpecificationHelper specs(utterance, kType);
  AcousticFrameHelper frames(utterance, 0);
  frames.Reserve(static_cast<int>(total));
  int32 f = 0;
  for (int s = 0; s < specs.num_specs(); ++s) {
    Specification* spec = specs.GetMutable(s);
    // Frames are numbered across the whole utterance: a target with counts 3 and 2 that starts at
    // frame 2 gets children 2 to 6.
    const int32 frame_start = f;
    spec->mutable_links()->set_first_child(frame_start);
    for (int32 k : counts[s]) {
      for (int32 i = 0; i < k; ++i) frames.AddFrame(s);
      f += k;
    }
    const int32 frame_end = f > 0 ? f - 1 : 0;
    spec->mutable_links()->set_last_child(frame_end);
    ENSURE_GE(frame_end, frame_start);
  }
  return true;
}

bool ParametricSynthesisUtils::AddTimingInfo(bool apply_voicemod,
                                             Utterance* utterance) const {
  if (utterance->parametric_synthesis_data().output_size() == 0) {
    LOG(ERROR) << "Error: utt->parametric_synthesis_data().output_size() (" << 0
               << ") == 0 (0).";
    return false;
  }
  const SpecificationHelper specs(*utterance, kType);
  ParametricSynthesisOutput* output =
      utterance->mutable_parametric_synthesis_data()->mutable_output(0);
  output->mutable_timing()->Reserve(specs.num_specs());
  // The clock is summed from the seconds, not from the frame counts, so these times can differ
  // from the frame boundaries by the rounding.
  float t = 0.0f;
  for (int s = 0; s < specs.num_specs(); ++s) {
    const Specification& spec = specs.Get(s);
    const float scale =
        apply_voicemod
            ? 1.0f
            : WordDurScale(FindWordOfSpecification(*utterance, spec));
    if (spec.durations_size() == 0) {
      LOG(ERROR) << "Error: spec.durations_size() (0) == 0 (0).";
      return false;
    }
    const float d = scale * spec.durations(0);
    TimingInfo* timing = output->add_timing();
    timing->set_start_seconds(t);
    timing->set_end_seconds(t + d);
    t += d;
  }
  return true;
}

bool IsValidZovoruParamSpec(const ZovoruParamSpec& s) {
  // Windows are checked first because the remainder below would otherwise divide by 0. 60
  // dimensions over 3 windows pass, 61 leave a remainder of 1 and fail, and 0 dimensions pass.
  ENSURE_GT(s.windows_size(), 0);
  ENSURE_GE(s.dimensionality(), 0);
  ENSURE_EQ(s.dimensionality() % s.windows_size(), 0);
  return true;
}

bool ParametricSynthesisUtils::IsValidFrameConfig(
    const AcousticFrameConfig& f) {
  if (f.has_amplitude_spec())
    ENSURE(IsValidZovoruParamSpec(f.amplitude_spec()));
  if (f.has_aperiodicity_spec()) {
    ENSURE(IsValidZovoruParamSpec(f.aperiodicity_spec()));
  }
  if (f.has_log_f0_spec()) ENSURE(IsValidZovoruParamSpec(f.log_f0_spec()));
  if (f.has_voicing_spec()) ENSURE(IsValidZovoruParamSpec(f.voicing_spec()));
  return true;
}

}  // namespace tts
}  // namespace zovoru
