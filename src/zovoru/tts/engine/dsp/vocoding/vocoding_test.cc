/*
 * Exercises the voice description, the block-wise sample buffer and the vocoder on small synthetic
 * voices and utterances. Config builds the voice and MakeUtterance the frames, and the two have to
 * agree on stream sizes for vocoding to succeed. The vocoder tests initialize the VocodingData,
 * then the Vocoder, then run it, with a new Initialize before each further Run. The central test
 * vocodes the same frames whole and in blocks and expects identical samples.
 */
#include "zovoru/tts/engine/dsp/vocoding/vocoding.h"

#include <cmath>
#include <vector>

#include "gtest/gtest.h"
#include "zovoru/tts/engine/dsp/vocoding/buffered_synthesis_state.h"
#include "zovoru/tts/engine/dsp/vocoding/vocoding_data.h"

namespace zovoru {
namespace tts {
namespace {

// The dimensionalities cover three windows, so the static sizes come out as 387 / 3 = 129 or 75 /
// 3 = 25 for the amplitude and 15 / 3 = 5 for the aperiodicity. A 0.005 s shift at 16000 Hz makes
// a frame period of 80 samples.
AcousticFrameConfig Config(DspCoderType type, int gamma_stage = 0) {
  AcousticFrameConfig config;
  config.set_sample_rate(16000);
  config.set_frame_shift(0.005f);
  config.set_dsp_type(type);
  config.set_mgc_gamma_stage(gamma_stage);
  ZovoruParamSpec* amplitude = config.mutable_amplitude_spec();
  amplitude->set_dimensionality(type == PROC_TYPE_SWOP_APR_LF0 ? 387 : 75);
  for (int i = 0; i < 3; ++i) amplitude->add_windows();
  ZovoruParamSpec* aperiodicity = config.mutable_aperiodicity_spec();
  aperiodicity->set_dimensionality(15);
  for (int i = 0; i < 3; ++i) aperiodicity->add_windows();
  return config;
}

// An utterance of `f0s.size()` frames (0 = unvoiced) in one word, whose
// voice modification is `voice_mod` when given.
Utterance MakeUtterance(const std::vector<float>& f0s, int amplitude_size,
                        const VoiceMod* voice_mod = nullptr) {
  Utterance utt;
  // Each linguistic level gets a single element, so parent index 0 is right at each step from the
  // frame up to the word that carries the voice modification.
  LinguisticStructure* structure = utt.mutable_linguistic();
  Word* word = structure->add_words();
  word->mutable_links()->set_own_index(0);
  if (voice_mod != nullptr) *word->mutable_voice_mod() = *voice_mod;
  structure->add_syllables()->mutable_links()->set_parent(0);
  structure->add_phonemes()->mutable_links()->set_parent(0);
  ParametricSynthesisData* data = utt.mutable_parametric_synthesis_data();
  data->mutable_input()->add_target_spec()->mutable_links()->set_parent(0);
  ParametricSynthesisOutput* output = data->add_output();
  for (size_t t = 0; t < f0s.size(); ++t) {
    ParametricSynthesisOutput_AcousticFrame* frame = output->add_frame();
    frame->mutable_links()->set_parent(0);
    Vocoder::VocoderParam* p = frame->mutable_vocoder_param();
    p->set_voiced(f0s[t] > 0);
    // The guard keeps log(0), which is minus infinity, out of unvoiced frames.
    p->set_log_f0(f0s[t] > 0 ? std::log(f0s[t]) : 0);
    // A mel-cepstrum, or for the larger streams a log spectrum, both at a
    // level of about e^6.
    for (int i = 0; i < amplitude_size; ++i) {
      // The threshold of 40 separates the two voices used here: 25 values get the cepstrum shape
      // and 129 the falling spectrum.
      if (amplitude_size > 40) {
        p->add_amplitude(6.0f - 0.02f * i);
      } else {
        p->add_amplitude(i == 0 ? 6.0f : (i == 1 ? 0.4f : 0.0f));
      }
    }
    // Five values, matching the static aperiodicity size that Config yields.
    for (float v : {-30.0f, -25.0f, -15.0f, -10.0f, -5.0f}) {
      p->add_aperiodicity(v);
    }
  }
  return utt;
}

// Rebuilds 16-bit samples from bytes stored low byte first. The combined value is an int, and the
// cast to int16 restores the sign: bytes 0xFF 0xFF become 65535 and then -1.
std::vector<int16> Samples(const AudioBuffer& audio) {
  std::vector<int16> out(audio.samples().size() / 2);
  for (size_t i = 0; i < out.size(); ++i) {
    const uint8 lo = audio.samples()[2 * i];
    const uint8 hi = audio.samples()[2 * i + 1];
    out[i] = static_cast<int16>(lo | (hi << 8));
  }
  return out;
}

// 8 unvoiced, 20 voiced and 9 unvoiced frames, 37 in all, with F0 rising from 120 to 215 Hz.
// Vocoding therefore has to pass through both voicing changes and end on an unvoiced stretch.
std::vector<float> Pattern() {
  std::vector<float> f0s;
  for (int i = 0; i < 8; ++i) f0s.push_back(0);
  for (int i = 0; i < 20; ++i) f0s.push_back(120 + 5 * i);
  for (int i = 0; i < 9; ++i) f0s.push_back(0);
  return f0s;
}

TEST(VocodingDataTest, SizesAndFailures) {
  VocodingData data;
  ASSERT_TRUE(data.Init(Config(PROC_TYPE_SWOP_APR_MGC_LF0_D_A)));
  EXPECT_EQ(data.amplitude_size(), 25);
  EXPECT_EQ(data.aperiodicity_size(), 5);
  EXPECT_EQ(data.frame_period(), 80);
  EXPECT_FALSE(data.use_mel_lsp());
  // This coder type does not use the converter, so its matrix stays empty.
  EXPECT_EQ(data.mcep_converter().cc_ml_.size(), 0);
  AcousticFrameConfig config = Config(PROC_TYPE_SWOP_APR_MGC_LF0_D_A, 1);
  config.set_sample_rate(22050);
  VocodingData other;
  ASSERT_TRUE(other.Init(config));
  // 22050 * 0.005 = 110.25, rounded to 110.
  EXPECT_EQ(other.frame_period(), 110);
  EXPECT_TRUE(other.use_mel_lsp());
  // No windows: refused rather than divided by.
  config.mutable_amplitude_spec()->clear_windows();
  VocodingData bad;
  EXPECT_FALSE(bad.Init(config));
  AcousticFrameConfig no_ap = Config(PROC_TYPE_SWOP_APR_LF0);
  no_ap.clear_aperiodicity_spec();
  EXPECT_FALSE(bad.Init(no_ap));
  // The converter is set up before the aperiodicity check, so it is filled even though this Init
  // returned false. The earlier failure on the same object stopped before that point and had
  // another coder type.
  EXPECT_EQ(bad.mcep_converter().cc_ml_.rows(), VocodingData::kLargeMcepSize);
}

TEST(BufferedSynthesisStateTest, BlocksAndCarry) {
  std::vector<int16> block(1024);
  BufferedSynthesisState state;
  EXPECT_FALSE(state.Init(0, 80, block.data()));
  ASSERT_TRUE(state.Init(1024, 80, block.data()));
  EXPECT_FALSE(state.StartNextBuffer(false));
  const std::vector<float> frame(300, 1.0f);
  // Three frames make 900 samples, still short of 1024. The fourth brings 1200, which fills the
  // block and leaves 1200 - 1024 = 176 to carry into the next one.
  EXPECT_FALSE(state.AddSamples(frame, false));
  EXPECT_FALSE(state.AddSamples(frame, false));
  EXPECT_FALSE(state.AddSamples(frame, false));
  EXPECT_TRUE(state.AddSamples(frame, false));
  EXPECT_EQ(state.num_filled(), 1024);
  EXPECT_EQ(state.num_carried(), 176);
  // False means there is more to come; the carried samples already open the new block.
  EXPECT_FALSE(state.StartNextBuffer(false));
  EXPECT_EQ(state.num_filled(), 176);
  // Rounding and clamping instead of truncation and wrap-around.
  ASSERT_TRUE(state.Init(8, 80, block.data()));
  state.StartNextBuffer(false);
  // Only 6 of the 8 places are filled, yet the result is true because the second argument marks
  // these as the last samples. Halves round away from zero, so 2.5 becomes 3, and NaN becomes 0.
  EXPECT_TRUE(
      state.AddSamples({-1.7f, 0.9f, 2.5f, 40000.0f, -40000.0f, NAN}, true));
  EXPECT_EQ(std::vector<int16>(block.begin(), block.begin() + 6),
            (std::vector<int16>{-2, 1, 3, 32767, -32768, 0}));
  // A frame longer than a block is carried over as many blocks as needed.
  ASSERT_TRUE(state.Init(8, 80, block.data()));
  state.StartNextBuffer(false);
  // 20 samples in blocks of 8 come out as 8, 8 and 4. StartNextBuffer returns true only with the
  // block that holds the final 4, so a caller still has to consume that block after seeing true.
  EXPECT_TRUE(state.AddSamples(std::vector<float>(20, 5.0f), true));
  EXPECT_EQ(state.num_filled(), 8);
  EXPECT_FALSE(state.StartNextBuffer(true));
  EXPECT_EQ(state.num_filled(), 8);
  EXPECT_TRUE(state.StartNextBuffer(true));
  EXPECT_EQ(state.num_filled(), 4);
}

// A coder type without a vocoder has to fail at Initialize, and later calls have to report failure
// instead of reaching for a vocoder that was never created.
TEST(VocoderTest, UnservedCoderType) {
  VocodingData data;
  ASSERT_TRUE(data.Init(Config(PROC_TYPE_MCEP)));
  Vocoder vocoder;
  EXPECT_FALSE(vocoder.Initialize(&data, 0));
  EXPECT_EQ(vocoder.output_sample_rate(), -1);
  Utterance utt = MakeUtterance({100}, 25);
  std::vector<float> wave;
  EXPECT_FALSE(vocoder.RunOneFrame(
      utt, utt.parametric_synthesis_data().output(0).frame(0).vocoder_param(),
      0, -1, &wave));
}

TEST(VocoderTest, WholeAndBufferedVocodingAgreeIncludingTheTail) {
  // One voice per stream kind: 25 cepstral values, which need no converter, and 129 spectral
  // values, which go through it.
  const struct {
    DspCoderType type;
    int gamma_stage;
    int amplitude_size;
  } kVoices[] = {
      {PROC_TYPE_SWOP_APR_MGC_LF0_D_A, 0, 25},
      {PROC_TYPE_SWOP_APR_LF0, 0, 129},
  };
  for (const auto& voice : kVoices) {
    VocodingData data;
    ASSERT_TRUE(data.Init(Config(voice.type, voice.gamma_stage),
                          kelvo::HarluneParams(),
                          kelvo::ZovoruMorphingTransformPalette()));
    Utterance whole = MakeUtterance(Pattern(), voice.amplitude_size);
    Vocoder vocoder;
    // The rate argument 0 selects the voice's own rate, as the next expectation shows.
    ASSERT_TRUE(vocoder.Initialize(&data, 0));
    EXPECT_EQ(vocoder.output_sample_rate(), 16000);
    ASSERT_TRUE(vocoder.Run(&whole));
    const std::vector<int16> expected = Samples(whole.audio());
    const int frames = static_cast<int>(Pattern().size());
    // 37 frames of 80 samples give at least 2960 samples. The flushed tail may add fewer than 240
    // more, the length of three frames.
    EXPECT_GE(expected.size(), static_cast<size_t>(frames * 80));
    EXPECT_LT(expected.size(), static_cast<size_t>(frames * 80 + 240));
    const ParametricSynthesisOutput& out =
        whole.parametric_synthesis_data().output(0);
    ASSERT_GT(out.pitchmark_size(), 0);
    EXPECT_EQ(out.pitchmark_size(), out.voicing_size());
    // Pitch marks are sample indices, and the last one has to fall on the final sample of the
    // audio, tail included.
    EXPECT_EQ(out.pitchmark(out.pitchmark_size() - 1) + 1,
              static_cast<int>(expected.size()));
    // Counts nonzero samples, not frames, despite the name. More than 37 * 40 = 1480 are required,
    // half of the minimum length, so that silent output cannot pass.
    int energy_frames = 0;
    for (int16 s : expected) energy_frames += s != 0;
    EXPECT_GT(energy_frames, frames * 40) << voice.type;

    // Buffered, with blocks shorter than the flushed tail.
    Utterance streamed = MakeUtterance(Pattern(), voice.amplitude_size);
    Vocoder buffered;
    ASSERT_TRUE(buffered.Initialize(&data, 0));
    std::vector<int16> block(100);
    BufferedSynthesisState state;
    ASSERT_TRUE(state.Init(100, buffered.frame_period(), block.data()));
    std::vector<int16> got;
    int index = 0;
    bool finished = false;
    // Each pass delivers one block. The guard bounds the loop, so a state that never reports its
    // end makes the comparison below fail instead of hanging the test.
    for (int guard = 0; !finished && guard < 1000; ++guard) {
      // Passing true once all frames are consumed lets the state report the end when its carried
      // samples fit in this block. Until then further passes drain the tail without vocoding more.
      finished = state.StartNextBuffer(index == frames);
      while (!finished && !state.full() && index < frames) {
        std::vector<float> samples;
        // Parent index -1 makes the vocoder find the synthesis target through the frame's links.
        ASSERT_TRUE(buffered.RunOneFrame(streamed,
                                         streamed.parametric_synthesis_data()
                                             .output(0)
                                             .frame(index)
                                             .vocoder_param(),
                                         index, -1, &samples));
        // The tail has to join the last frame's samples before AddSamples, because that call is
        // the one marked as final.
        if (index == frames - 1) {
          std::vector<float> tail;
          ASSERT_TRUE(buffered.Flush(&tail));
          samples.insert(samples.end(), tail.begin(), tail.end());
        }
        const bool ready = state.AddSamples(samples, index == frames - 1);
        ++index;
        if (ready) break;
      }
      // Runs for the finishing block too, whose num_filled may be below 100.
      got.insert(got.end(), block.begin(), block.begin() + state.num_filled());
    }
    EXPECT_EQ(got, expected) << voice.type;
  }
}

TEST(VocoderTest, WordFactorsAndFrameChecks) {
  VocodingData data;
  ASSERT_TRUE(data.Init(Config(PROC_TYPE_SWOP_APR_MGC_LF0_D_A),
                        kelvo::HarluneParams(),
                        kelvo::ZovoruMorphingTransformPalette()));
  // f0_scale 5 is beyond the vocoder's range: limited to 4, not a failure
  // of every frame; dur_scale 2 doubles the length.
  VoiceMod mod;
  mod.set_f0_scale(5);
  mod.set_dur_scale(2);
  Utterance utt = MakeUtterance(std::vector<float>(20, 100), 25, &mod);
  Vocoder vocoder;
  ASSERT_TRUE(vocoder.Initialize(&data, 0));
  ASSERT_TRUE(vocoder.Run(&utt));
  const ParametricSynthesisOutput& out =
      utt.parametric_synthesis_data().output(0);
  // 20 frames of 80 samples at twice the duration make about 3200 samples; the margin of 250
  // leaves room for the tail.
  EXPECT_NEAR(Samples(utt.audio()).size(), 2 * 20 * 80, 250);
  ASSERT_GT(out.pitchmark_size(), 2);
  // 100 Hz times the limited factor 4 is 400 Hz, and 16000 / 400 = 40 samples between marks. An
  // unlimited factor of 5 would give 32.
  EXPECT_EQ(out.pitchmark(1) - out.pitchmark(0), 40);  // 400 Hz

  // A frame with fewer values than the voice's streams is refused.
  Utterance short_frame = MakeUtterance({100, 100}, 10);
  ASSERT_TRUE(vocoder.Initialize(&data, 0));
  EXPECT_FALSE(vocoder.Run(&short_frame));
  EXPECT_FALSE(short_frame.has_audio());
  Utterance empty = MakeUtterance({}, 25);
  ASSERT_TRUE(vocoder.Initialize(&data, 0));
  // An utterance without frames counts as a failure, not as empty audio.
  EXPECT_FALSE(vocoder.Run(&empty));
  // An output rate above the voice's rate is refused at set-up.
  EXPECT_FALSE(vocoder.Initialize(&data, 22050));
}

// A morphing target succeeds when its reference names a speaker in the palette. An unknown
// speaker, or a target of type NONE without a reference, has to fail the whole run and not fall
// back to the unmorphed voice.
TEST(VocoderTest, SentenceMorphingTargets) {
  kelvo::ZovoruMorphingTransformPalette palette;
  kelvo::ZovoruMorphingTransform* anna = palette.add_speaker();
  anna->set_speaker_id("anna");
  VocodingData data;
  ASSERT_TRUE(data.Init(Config(PROC_TYPE_SWOP_APR_MGC_LF0_D_A),
                        kelvo::HarluneParams(), palette));
  Utterance utt = MakeUtterance(std::vector<float>(5, 100), 25);
  ZovoruMorphingTarget* target =
      utt.mutable_sentence()->mutable_morphing()->add_target();
  target->set_type(ZovoruMorphingTarget::VOICE_TIMBRE_USING_ODFWW);
  target->set_reference("anna");
  Vocoder vocoder;
  ASSERT_TRUE(vocoder.Initialize(&data, 0));
  EXPECT_TRUE(vocoder.Run(&utt));
  target->set_reference("zed");
  ASSERT_TRUE(vocoder.Initialize(&data, 0));
  EXPECT_FALSE(vocoder.Run(&utt));
  target->clear_reference();
  target->set_type(ZovoruMorphingTarget::NONE);
  ASSERT_TRUE(vocoder.Initialize(&data, 0));
  EXPECT_FALSE(vocoder.Run(&utt));
}

}  // namespace
}  // namespace tts
}  // namespace zovoru
