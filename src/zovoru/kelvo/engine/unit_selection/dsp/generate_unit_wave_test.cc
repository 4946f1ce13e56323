/*
 * Generates speech from a small synthetic recording, a pulse train with known marks, and checks
 * the samples, the unit end times and the final state. The fixture loads the recording from memory
 * into a collection, builds generators from settings text, and runs them either whole or in
 * chunks, so that both routes can be compared sample by sample. Further cases replace or drive the
 * voice modification, break single units to see the failure reported, and leave the generator
 * aside to drive the synthesizer directly on hand-made state.
 */
#include "zovoru/kelvo/engine/unit_selection/dsp/generate_unit_wave.h"

#include <memory>
#include <string>
#include <vector>

#include "base/fuzz_seed_testutil.h"
#include "gtest/gtest.h"
#include "zovoru/kelvo/engine/ling_arch/linguistic_testutil.h"
#include "zovoru/kelvo/engine/unit_selection/audio/composite_file_collection_resource.h"
#include "zovoru/kelvo/engine/unit_selection/core/voice_test_util.h"
#include "zovoru/kelvo/engine/unit_selection/dsp/concatenative_testutil.h"
#include "zovoru/kelvo/engine/unit_selection/dsp/concatenative_wave_synthesizer.h"

namespace zovoru {
namespace kelvo {
namespace {

using concatenative_testing::AddUnit;
using concatenative_testing::ConsecutiveUnits;
using concatenative_testing::PulseTrainRecording;
using testing_util::LogCapture;
using testing_util::MemoryBytes;

// Each test gets its own recording, collection and parameters, so nothing carries over from one
// test to the next.
class GenerateUnitWaveTest : public ::testing::Test {
 protected:
  // Besides loading the recording, the constructor hands the same bytes to the seed writer, so the
  // fuzzer can start from input that loads.
  GenerateUnitWaveTest() : bytes_(PulseTrainRecording()), memory_(bytes_) {
    fuzz_testing::WriteFuzzSeed("zovoru/kelvo/engine/unit_selection/dsp",
                                "generate_unit_wave_fuzzer", "pulse_train",
                                bytes_);
    EXPECT_TRUE(audio_.Load(memory_.file()));
    collection_.reset(CreateCompositeAudioCollection(&audio_));
  }

  // Settings in the tree-map text format.
  std::unique_ptr<GenerateUnitWave> Generator(const std::string& params) {
    // The map is kept in the fixture, so it outlives this call; the next call replaces and
    // destroys it.
    params_.reset(new TreeMap(params));
    return std::make_unique<GenerateUnitWave>(*params_, collection_.get(),
                                              nullptr);
  }

  // Runs whole generation and copies the samples out before the request goes away. The waveform is
  // read without a check, so the generator has to supply one even when it fails or has nothing to
  // say.
  std::vector<int16> Whole(GenerateUnitWave* generator,
                           LinguisticUtterance* utterance, bool* ok) {
    UtteranceData request;
    request.linguistic_utterance = utterance;
    *ok = generator->GenerateWhole(&request);
    std::vector<int16> samples = request.waveform->wave()->samples();
    EXPECT_EQ(16000, request.waveform->wave()->sample_rate());
    // The utterance belongs to the caller, so the request lets go of it before being destroyed.
    request.linguistic_utterance = nullptr;
    return samples;
  }

  // Collects chunks until one comes back short and the state is no longer running. The state is
  // the caller's, so a test can look at the final status afterwards. The cap of 1000 calls leaves
  // room for the smallest chunk in use: 721 samples, one at a time, take 721 full calls and one
  // empty one.
  std::vector<int16> Buffered(GenerateUnitWave* generator,
                              LinguisticUtterance* utterance, int chunk,
                              UnitSelectionSynthesisState* state) {
    UtteranceData request;
    request.linguistic_utterance = utterance;
    std::vector<int16> out;
    std::vector<int16> buffer(chunk);
    for (int calls = 0; calls < 1000; ++calls) {
      const int32 n =
          generator->InitializeBuffered(&request, buffer.data(), chunk, state);
      // Only the first n samples are new; the rest of the buffer may still hold the previous
      // chunk.
      out.insert(out.end(), buffer.begin(), buffer.begin() + n);
      if (n < chunk && state->status != UnitSelectionSynthesisState::kRunning) {
        break;
      }
    }
    request.linguistic_utterance = nullptr;
    return out;
  }

  // The order of these members matters: memory_ is built from bytes_, and the collection is made
  // from audio_, so each is declared after what it depends on and destroyed before it.
  std::string bytes_;
  MemoryBytes memory_;
  CompositeAudio audio_;
  std::unique_ptr<AudioCollection> collection_;
  std::unique_ptr<TreeMap> params_;
};

// Four units tile recording samples 80 .. 800: output sample t is recording
// sample 80 + t, with the pulses at the marks (the first faded in, the
// last faded out).
void ExpectPulseTrain(const std::vector<int16>& samples) {
  // Both ends count: 800 - 80 + 1 = 721. A wrong size leaves this helper at once, before any
  // sample is looked at.
  ASSERT_EQ(721u, samples.size());
  for (size_t t = 0; t < samples.size(); ++t) {
    // Eight marks, 80, 160 and so on up to 640, must carry a full pulse. The marks at 0 and 720
    // fall into the other branch, since the fades at the two ends leave them below 20.
    if (t % 80 == 0 && t >= 80 && t <= 640) {
      EXPECT_GE(samples[t], 1000) << t;
      EXPECT_LE(samples[t], 1013) << t;
    } else {
      EXPECT_LT(std::abs(samples[t]), 20) << t;
    }
  }
}

// Checks plain concatenation and prosodic smoothing against the same expectation: units that
// follow on from each other in the recording must come out unchanged either way.
TEST_F(GenerateUnitWaveTest, PulseTrainComesOutAtItsMarks) {
  const char* settings[] = {
      "dynamic_range_compression_type \"non\" ;",
      "dynamic_range_compression_type \"non\" ; "
      "joint_smoothing.use_prosodic_joint_smoothing true ;",
  };
  for (const char* setting : settings) {
    SCOPED_TRACE(setting);
    LinguisticUtterance utterance;
    ConsecutiveUnits(4, &utterance);
    auto generator = Generator(setting);
    bool ok = false;
    ExpectPulseTrain(Whole(generator.get(), &utterance, &ok));
    EXPECT_TRUE(ok);
    // Each unit's end is written where its last sample left the pump.
    const LinguisticItem* last = utterance.Specification()->tail();
    EXPECT_FLOAT_EQ(721 / 16000.0f, last->Get("end")->AsFloat());
    // The first unit ends after 241 samples, three periods of 80 and one more. The other three
    // units bring the total to 721, adding 480 samples or 160 each on average, because neighbours
    // overlap.
    EXPECT_FLOAT_EQ(241 / 16000.0f,
                    utterance.Specification()->head()->Get("end")->AsFloat());
    // Buffered generation gives the same samples, whatever the chunk.
    for (int chunk : {1, 100, 721, 5000}) {
      // The chunk sizes cover different endings. A chunk of 100 gives seven full calls and one of
      // 21 samples, 721 fills the buffer exactly and needs another, empty call to notice the end,
      // and 5000 is done in one short call.
      LinguisticUtterance again;
      ConsecutiveUnits(4, &again);
      UnitSelectionSynthesisState state;
      EXPECT_EQ(Whole(generator.get(), &utterance, &ok),
                Buffered(generator.get(), &again, chunk, &state))
          << chunk;
      EXPECT_EQ(UnitSelectionSynthesisState::kFinished, state.status);
      UtteranceData request;
      request.linguistic_utterance = &again;
      int16 buffer[4];
      // Once finished, a further call with the same state must give nothing rather than start
      // again.
      EXPECT_EQ(0, generator->InitializeBuffered(&request, buffer, 4, &state));
      request.linguistic_utterance = nullptr;
    }
  }
}

// Doubles every unit's duration and mutes the second unit.
class SlowAndMute : public VoiceModificationPreparer {
 public:
  // Neither setting used with this class names voicemod, yet the options must contain it, so the
  // generator has to add that entry itself. The mute goes to the second item, so the utterance
  // needs at least two units.
  bool PrepareUtterance(AudioCollection*, const std::string& path_name,
                        const TreeMap& options,
                        LinguisticUtterance* utterance) override {
    EXPECT_EQ("path_0", path_name);
    EXPECT_TRUE(options.Contains("voicemod"));
    for (LinguisticItem* item = utterance->Specification()->head();
         item != nullptr; item = item->next()) {
      item->SetPath("voicemod_factors.dur",
                    new Val(Val::MakeFloatList({2.0f})));
    }
    utterance->Specification()->head()->next()->SetPath(
        "voicemod_command.mute", new Val(Val::MakeInt(1)));
    return true;
  }
};

TEST_F(GenerateUnitWaveTest, VoiceModificationStretchesAndMutesUnits) {
  SlowAndMute preparer;
  for (const char* setting :
       {"dynamic_range_compression_type \"non\" ;",
        "dynamic_range_compression_type \"non\" ; "
        "joint_smoothing.use_prosodic_joint_smoothing true ;"}) {
    SCOPED_TRACE(setting);
    auto generator = Generator(setting);
    generator->set_voice_modification(&preparer);
    LinguisticUtterance utterance;
    ConsecutiveUnits(4, &utterance);
    bool ok = false;
    const std::vector<int16> samples = Whole(generator.get(), &utterance, &ok);
    ASSERT_TRUE(ok);
    // Doubling 721 samples gives about 1442. The range is wide because PSOLA places whole pulses
    // and need not hit the exact length.
    EXPECT_GT(samples.size(), 1300u);
    EXPECT_LT(samples.size(), 1600u);
    // The muted second unit leaves a silent stretch between its neighbours.
    const float first_end =
        utterance.Specification()->head()->Get("end")->AsFloat() * 16000;
    const float second_end =
        utterance.Specification()->head()->next()->Get("end")->AsFloat() *
        16000;
    // Without modification a later unit adds about 160 samples, so twice that, about 320, must
    // pass the bound of 300.
    EXPECT_GT(second_end - first_end, 300);
    int loud = 0;
    // The margins keep the neighbours out of the count: 10 samples after the first unit's end, and
    // 170 before the second unit's end, where the third unit already overlaps it.
    for (int t = static_cast<int>(first_end) + 10;
         t < static_cast<int>(second_end) - 170; ++t) {
      if (std::abs(samples[t]) > 20) ++loud;
    }
    EXPECT_EQ(0, loud);
    int pulses = 0;
    // The unmodified train has eight full pulses. Stretching adds some and muting takes some away,
    // and at least eight must remain.
    for (int16 s : samples) pulses += s > 500;
    EXPECT_GE(pulses, 8);
  }
}

TEST_F(GenerateUnitWaveTest, VoiceModificationDriverModifiesTheUnits) {
  // Words with a pitch request: the generator's own voice-modification
  // driver compiles factors onto the units and PSOLA applies them.
  auto build = [](LinguisticUtterance* utterance) {
    testutil::BuildUtterance("sil | h e | l ou | sil", utterance);
    int k = 0;
    for (LinguisticItem* phoneme = utterance->Phoneme()->head();
         phoneme != nullptr; phoneme = phoneme->next(), ++k) {
      LinguisticItem* item = AddUnit(utterance, "a-n", 1 + 2 * k);
      // Matches the recording's own pitch: a pulse every 80 samples at 16000 Hz is 200 Hz.
      for (const char* name : {"val_f0_first", "val_f0_leftmid", "val_f0_mid",
                               "val_f0_rightmid", "val_f0_last"}) {
        item->SetPath(std::string("path_0.") + name,
                      new Val(Val::MakeFloat(200.0f)));
      }
      // One unit serves as both first and last daughter, which ties each phoneme to exactly one
      // unit.
      phoneme->first_daughter(item);
      phoneme->last_daughter(item);
    }
  };
  // Both utterances go through the same generator with this setting, so a difference between them
  // can come only from the word's pitch request.
  auto generator = Generator(
      "dynamic_range_compression_type \"non\" ; "
      "voicemod.words_per_minute 150 ;");
  LinguisticUtterance plain;
  build(&plain);
  bool ok = false;
  const std::vector<int16> unmodified = Whole(generator.get(), &plain, &ok);
  ASSERT_TRUE(ok);
  LinguisticUtterance modified;
  build(&modified);
  // A factor of 1.5 asks for 300 Hz instead of 200 Hz, which shortens the period from 80 samples
  // to about 53.
  modified.Word()->GetItem(1)->SetPath("voicemod.f0",
                                       new Val(Val::MakeFloatList({1.5f})));
  const std::vector<int16> raised = Whole(generator.get(), &modified, &ok);
  ASSERT_TRUE(ok);
  EXPECT_TRUE(modified.Specification()->GetItem(1)->ContainsPath(
      "voicemod_factors.f0"));
  EXPECT_NE(unmodified, raised);
  // A higher pitch packs more pulses into the word's units.
  auto pulses = [](const std::vector<int16>& samples) {
    int count = 0;
    for (size_t t = 1; t < samples.size(); ++t) {
      // Counts upward crossings of 400, so a pulse that stays above the level for several samples
      // counts once.
      count += samples[t] > 400 && samples[t - 1] <= 400;
    }
    return count;
  };
  EXPECT_GT(pulses(raised), pulses(unmodified));
}

// Compares settings text with the configuration made from it. The options map always has a
// voicemod entry, while the configuration has that part only when a setting asks for it.
TEST_F(GenerateUnitWaveTest, SettingsAndDefaults) {
  auto defaults = Generator("");
  EXPECT_EQ(tts::WavegenConfig::LINEAR_DYNAMIC_RANGE_COMPRESSION,
            defaults->config().dynamic_range_compression_type());
  EXPECT_FALSE(defaults->config().has_voicemod());
  EXPECT_EQ("path_0", defaults->PathName());
  EXPECT_TRUE(defaults->options().Contains("voicemod"));
  // "none" is not a compression name: the default stays.
  auto none = Generator(
      "dynamic_range_compression_type \"none\" ; spec_path_id 2 ; "
      "voicemod.output_diagnostics true ; output_gain 2 ;");
  EXPECT_EQ(tts::WavegenConfig::LINEAR_DYNAMIC_RANGE_COMPRESSION,
            none->config().dynamic_range_compression_type());
  EXPECT_EQ("path_2", none->PathName());
  // The setting is called output_diagnostics but arrives in the configuration as save_diagnostics;
  // the options keep the name from the text.
  EXPECT_TRUE(none->config().voicemod().save_diagnostics());
  EXPECT_FLOAT_EQ(2.0f, none->config().output_gain());
  EXPECT_TRUE(none->options().ContainsPath("voicemod.output_diagnostics"));
}

// Having no units counts as success and not as an error, both whole and in chunks. The first chunk
// is already empty with the state finished, so the loop in Buffered ends after one call.
TEST_F(GenerateUnitWaveTest, EmptyUtteranceGivesNoAudioAndFinishes) {
  auto generator = Generator("");
  LinguisticUtterance utterance;
  bool ok = false;
  EXPECT_TRUE(Whole(generator.get(), &utterance, &ok).empty());
  EXPECT_TRUE(ok);
  UnitSelectionSynthesisState state;
  EXPECT_TRUE(Buffered(generator.get(), &utterance, 10, &state).empty());
  EXPECT_EQ(UnitSelectionSynthesisState::kFinished, state.status);
}

// The bad unit is placed first, where nothing has been generated yet, and third, where audio is
// already under way. The smoothing case repeats the latter through the other way of processing
// units.
TEST_F(GenerateUnitWaveTest, AUnitThatCannotBeReadFailsTheUtterance) {
  struct {
    const char* name;
    int bad_unit;  // position of the unreadable unit
    bool smoothing;
  } cases[] = {
      {"first unit", 0, false},
      {"third unit", 2, false},
      {"third unit with smoothing", 2, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto generator = Generator(
        c.smoothing ? "joint_smoothing.use_prosodic_joint_smoothing true ;"
                    : "");
    for (bool buffered : {false, true}) {
      LinguisticUtterance utterance;
      for (int k = 0; k < 4; ++k) {
        // File 7 does not exist.
        AddUnit(&utterance, "a-a", 1 + 2 * k, 2, k == c.bad_unit ? 7 : 0);
      }
      LogCapture log;
      if (buffered) {
        UnitSelectionSynthesisState state;
        // The samples are ignored, because chunks handed out before the bad unit is reached may
        // hold valid audio; the status alone tells of the failure.
        Buffered(generator.get(), &utterance, 50, &state);
        EXPECT_EQ(UnitSelectionSynthesisState::kFailed, state.status);
      } else {
        // Starts as true, so that a false afterwards must come from the generator.
        bool ok = true;
        Whole(generator.get(), &utterance, &ok);
        EXPECT_FALSE(ok);
      }
      EXPECT_NE(
          std::string::npos,
          log.messages().find("error occurred during loading unit audio"));
    }
  }
  // An item without its path record fails the same way.
  auto generator = Generator("");
  LinguisticUtterance utterance;
  ConsecutiveUnits(2, &utterance);
  utterance.Specification()->tail()->Erase("path_0");
  LogCapture log;
  bool ok = true;
  Whole(generator.get(), &utterance, &ok);
  EXPECT_FALSE(ok);
}

// Drives the synthesizer without a generator. Two loud units are put into the state by hand and
// the utterance is empty, so no further unit is loaded and just these two are played.
TEST_F(GenerateUnitWaveTest, OverlapIsSummedBeforeTheClamp) {
  tts::WavegenConfig config;
  config.set_dynamic_range_compression_type(
      tts::WavegenConfig::NO_DYNAMIC_RANGE_COMPRESSION);
  // The cast gives the null pointer a type, which the compiler needs to pick a constructor.
  ConcatenativeWaveSynthesizer synthesizer(
      &config, static_cast<const tts::Phonology*>(nullptr), collection_.get(),
      "path_0");
  UnitSelectionSynthesisState state;
  state.status = UnitSelectionSynthesisState::kRunning;
  // The second unit begins at the first one's centre, sample 5. That gives 5 samples of the first
  // alone, 5 of both and 5 of the second alone, 15 in all, which is the expected vector below.
  for (UnitAudio** unit : {&state.current_audio, &state.next_audio}) {
    *unit = new UnitAudio;
    (*unit)->samples.assign(10, 30000);
    (*unit)->last_frame_centre = 5;
    (*unit)->last_frame_end = 9;
  }
  state.compressor.Initialize(tts::WavegenConfig::NO_DYNAMIC_RANGE_COMPRESSION,
                              1.0f, 16000.0f);
  LinguisticUtterance utterance;
  ASSERT_TRUE(synthesizer.Initialize(false, false, &utterance, &state));
  std::vector<int16> out;
  while (synthesizer.HasNextSample())
    out.push_back(synthesizer.GetNextSample());
  // 30000 + 30000 in the overlap clamps to 32767 instead of wrapping.
  std::vector<int16> expected(5, 30000);
  expected.insert(expected.end(), 5, 32767);
  expected.insert(expected.end(), 5, 30000);
  EXPECT_EQ(expected, out);
  EXPECT_EQ(UnitSelectionSynthesisState::kFinished, state.status);
}

TEST_F(GenerateUnitWaveTest, JoinCostsAroundStatisticalUnits) {
  // Seven items; the pipeline utterance makes the items at 2 and 5
  // statistical. Joints between a recorded and a statistical unit stay open
  // to smoothing (1000), the recorded item after a statistical one too.
  LinguisticUtterance utterance;
  ConsecutiveUnits(7, &utterance);
  tts::Utterance new_utt;
  auto* data = new_utt.mutable_statistical_concatenative_data();
  data->set_per_unit(true);
  data->add_unit_specification()->set_spec_id(2);
  data->add_unit_specification()->set_spec_id(5);
  auto* output = new_utt.mutable_parametric_synthesis_data()->add_output();
  // Seven outputs of 0.1 s at 16000 Hz are 1600 samples each, which gives the 11200 samples of
  // audio used below and the upper limit for the pitch marks.
  for (int t = 0; t < 7; ++t) {
    auto* timing = output->add_timing();
    timing->set_start_seconds(0.1f * t);
    timing->set_end_seconds(0.1f * (t + 1));
  }
  for (int mark = 100; mark < 11200; mark += 100) {
    output->add_pitchmark(mark);
    output->add_voicing(true);
  }
  std::vector<int16> samples(11200);
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = i % 2 ? 300 : -300;
  // The audio field holds raw bytes, hence two for each 16-bit sample.
  new_utt.mutable_audio()->set_samples(std::string(
      reinterpret_cast<const char*>(samples.data()), samples.size() * 2));
  tts::WavegenConfig config;
  ConcatenativeWaveSynthesizer synthesizer(
      &config, static_cast<const tts::Phonology*>(nullptr), collection_.get(),
      "path_0");
  UnitSelectionSynthesisState state;
  state.status = UnitSelectionSynthesisState::kRunning;
  ASSERT_TRUE(
      synthesizer.Initialize(false, false, &new_utt, &utterance, &state));
  // Items 2 and 5 are statistical and follow recorded ones, and items 3 and 6 are recorded and
  // follow statistical ones, so these four get 1000. The others follow a recorded unit or come
  // first and keep 0.
  const float expected[] = {0, 0, 1000, 1000, 0, 1000, 1000};
  int k = 0;
  for (LinguisticItem* item = utterance.Specification()->head();
       item != nullptr; item = item->next(), ++k) {
    // The loaded unit is the caller's to delete. The join cost is read from the item after
    // loading.
    std::unique_ptr<UnitAudio> unit(synthesizer.LoadUnitAudio(0, item));
    ASSERT_NE(nullptr, unit) << k;
    EXPECT_FLOAT_EQ(expected[k],
                    item->GetPath("path_0.selected.join_cost")->AsFloat())
        << k;
  }
  EXPECT_FALSE(synthesizer.failed());
}

}  // namespace
}  // namespace kelvo
}  // namespace zovoru
