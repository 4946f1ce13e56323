// Unit-selection waveform generation over a composite audio file of
// arbitrary bytes: a few units of its first entries, selected consecutively,
// are generated whole and in chunks, with and without joint smoothing, and
// once more through PSOLA with pulse effects and a pause command; a last
// run smooths the joints' spectra over a two-phone phonology.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "zovoru/kelvo/engine/common/core/fuzz_input.h"
#include "zovoru/kelvo/engine/unit_selection/audio/composite_file_collection_resource.h"
#include "zovoru/kelvo/engine/unit_selection/dsp/concatenative_testutil.h"
#include "zovoru/kelvo/engine/unit_selection/dsp/generate_unit_wave.h"

namespace {

using namespace zovoru::kelvo;  // NOLINT

// Every specification item gets the same modification factors.
class FixedFactors : public VoiceModificationPreparer {
 public:
  // Returning true reports success, so the run goes on with these factors. The same lists are set
  // on each item in specification order, and an empty specification is left alone.
  bool PrepareUtterance(AudioCollection*, const std::string&, const TreeMap&,
                        LinguisticUtterance* utterance) override {
    for (LinguisticItem* item = utterance->Specification()->head();
         item != nullptr; item = item->next()) {
      // Two values on purpose: where the list multiplies a 5 ms contour, the first step gets 1.4
      // and every later step repeats 0.7, so one unit is both lengthened and shortened.
      item->SetPath("voicemod_factors.dur",
                    new Val(Val::MakeFloatList({1.4f, 0.7f})));
      item->SetPath("voicemod_factors.f0", new Val(Val::MakeFloatList({1.3f})));
      item->SetPath("voicemod_factors.jitter",
                    new Val(Val::MakeFloatList({0.1f})));
      item->SetPath("voicemod_factors.secpulse",
                    new Val(Val::MakeFloatList({0.2f})));
      item->SetPath("voicemod_command.pause_duration.right",
                    new Val(Val::MakeFloat(0.05f)));
    }
    return true;
  }
};

// Adds up to three units for each of the first two entries, so at most six items; with no entries
// the utterance stays empty. Starts 1, 3 and 5 advance by the 2 that is passed along with them,
// which makes the units of one entry follow on from each other.
void BuildUtterance(int entries, LinguisticUtterance* utterance) {
  for (int id = 0; id < entries && id < 2; ++id) {
    for (int start = 1; start <= 5; start += 2) {
      // The names alternate with the start: 1 and 5 give "a-n", 3 gives "n-a".
      LinguisticItem* item = concatenative_testing::AddUnit(
          utterance, start % 4 == 1 ? "a-n" : "n-a", start, 2, id);
      item->SetPath("path_0.selected.join_cost", new Val(Val::MakeFloat(5)));
    }
  }
}

// Defines just the two phones that occur in the unit names built above, a vowel and a nasal.
const char kPhonology[] =
    "language: \"en\" region: \"US\" "
    "phoneme_def { name: \"a\" vowel: true } "
    "phoneme_def { name: \"n\" manner: NASAL voiced: true }";

}  // namespace

// Input that does not load ends the run early. Locals are destroyed in reverse order, so the
// generators go before the collection, and the collection before the audio and the file it was
// made from.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::QuietLogger();
  const fuzz::Input input(data, size);
  auto file = input.Memory();
  CompositeAudio audio;
  if (!audio.Load(file.get())) return 0;
  std::unique_ptr<AudioCollection> collection(
      CreateCompositeAudioCollection(&audio));
  const int entries = static_cast<int>(audio.entries().size());
  FixedFactors factors;
  // The second text names no compression type, so that run also covers the generator's default.
  const char* settings[] = {
      "dynamic_range_compression_type \"non\" ;",
      "joint_smoothing.use_prosodic_joint_smoothing true ; "
      "joint_smoothing.use_spectral_joint_smoothing true ; "
      "joint_smoothing.use_pitch_joint_smoothing true ; "
      "joint_smoothing.use_duration_joint_smoothing true ;",
  };
  for (const char* setting : settings) {
    TreeMap params(setting);
    for (bool modify : {false, true}) {
      GenerateUnitWave generator(params, collection.get(), nullptr);
      if (modify) generator.set_voice_modification(&factors);
      LinguisticUtterance whole;
      BuildUtterance(entries, &whole);
      UtteranceData request;
      request.linguistic_utterance = &whole;
      generator.GenerateWhole(&request);
      request.linguistic_utterance = nullptr;
      // Generation writes results onto the items, so the chunked run gets a newly built utterance.
      LinguisticUtterance chunked;
      BuildUtterance(entries, &chunked);
      request.linguistic_utterance = &chunked;
      UnitSelectionSynthesisState state;
      std::vector<int16> buffer(64);
      // The cap bounds the work at 10000 calls of 64 samples, 640000 samples in all, even if the
      // state stays at running.
      for (int calls = 0; calls < 10000; ++calls) {
        const int32 n =
            generator.InitializeBuffered(&request, buffer.data(), 64, &state);
        // A short chunk alone does not end the loop; the state must also have left running, by
        // finishing or by failing.
        if (n < 64 && state.status != UnitSelectionSynthesisState::kRunning) {
          break;
        }
      }
      request.linguistic_utterance = nullptr;
    }
  }
  zovoru::tts::Phonology phonology;
  if (phonology.InitFromTextProto(kPhonology)) {
    zovoru::tts::WavegenConfig config;
    config.set_use_spectral_joint_smoothing(true);
    config.set_dynamic_range_compression_type(
        zovoru::tts::WavegenConfig::ADAPTIVE_DYNAMIC_RANGE_COMPRESSION);
    GenerateUnitWave generator(&config, collection.get(), &phonology, 0);
    LinguisticUtterance utterance;
    BuildUtterance(entries, &utterance);
    UtteranceData request;
    request.linguistic_utterance = &utterance;
    generator.GenerateWhole(&request);
    request.linguistic_utterance = nullptr;
  }
  return 0;
}
