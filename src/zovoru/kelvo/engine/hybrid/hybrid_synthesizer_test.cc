// The hybrid synthesizer over the code-built test HMM voice: voices and
// their ownership, loading from a run-voice file and a project, the HMM
// road whole and buffered, and the refusals of the unit-selection road.
#include "zovoru/kelvo/engine/hybrid/hybrid_synthesizer.h"

#include <memory>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "zovoru/kelvo/engine/common/core/stored_form_testutil.h"
#include "zovoru/kelvo/engine/hybrid/speaking_hmm_voice_testutil.h"
#include "zovoru/kelvo/engine/ling_arch/linguistic_testutil.h"
#include "zovoru/kelvo/engine/synthesizer/synthesizer_registry.h"
#include "zovoru/kelvo/engine/synthesizer/voice_info.h"

namespace zovoru {
namespace kelvo {
namespace {

using ::testing::HasSubstr;
using testutil::Kind;
using testutil::LogCapture;
using testutil::Source;

// Target items named by phone, one per phoneme.
std::unique_ptr<UtteranceData> Request(const std::string& text) {
  auto request = std::make_unique<UtteranceData>();
  request->linguistic_utterance = new LinguisticUtterance;
  LinguisticUtterance* utt = request->linguistic_utterance;
  testutil::BuildUtterance(text, utt);
  for (LinguisticItem* phoneme = utt->Phoneme()->head(); phoneme != nullptr;
       phoneme = phoneme->next()) {
    LinguisticItem* target = utt->Specification()->AppendItem();
    testutil::SetString(target, "name", phoneme->Get("name")->AsString());
    target->set_parent(phoneme);
    phoneme->first_daughter(target);
    phoneme->last_daughter(target);
  }
  return request;
}

TreeMap* Params(const std::string& text) {
  TreeMap* params = new TreeMap;
  EXPECT_TRUE(TreeMap::StringToTreeMap(
      std::string(testutil::kTestVoiceParams) + text, params));
  return params;
}

// A voice that counts its destructions.
class CountedVoice : public testutil::SpeakingHmmVoice {
 public:
  explicit CountedVoice(int* deaths) : deaths_(deaths) {}
  ~CountedVoice() override { ++*deaths_; }

 private:
  int* deaths_;
};

class HybridSynthesizerTest : public ::testing::Test {
 protected:
  testutil::RegisterSpeakingVoice speaking_;
};

TEST_F(HybridSynthesizerTest, RegisteredAsUnitSelection) {
  SynthesizerFactory factory = FindSynthesizerFactory("unit_selection");
  ASSERT_NE(factory, nullptr);
  std::unique_ptr<Synthesizer> made(factory());
  EXPECT_NE(dynamic_cast<HybridSynthesizer*>(made.get()), nullptr);
  EXPECT_EQ(made->OutputSampleRate(), -1);
}

TEST_F(HybridSynthesizerTest, OwnershipAndSecondVoices) {
  int deaths = 0;
  auto* voice = new CountedVoice(&deaths);
  {
    HybridSynthesizer synthesizer;
    ASSERT_TRUE(synthesizer.set_hmm_voice(voice));
    synthesizer.set_owns_hmm_voice(false);
    LogCapture log;
    // A second voice is refused and stays its caller's.
    CountedVoice other(&deaths);
    EXPECT_FALSE(synthesizer.set_hmm_voice(&other));
    EXPECT_EQ(synthesizer.hmm_voice(), voice);
    EXPECT_THAT(log.text(), HasSubstr("already has an HMM voice"));
  }
  EXPECT_EQ(deaths, 1);  // only the refused one, at the end of its scope
  {
    HybridSynthesizer synthesizer;
    ASSERT_TRUE(synthesizer.set_hmm_voice(voice));
  }
  EXPECT_EQ(deaths, 2);  // owned by default
}

TEST_F(HybridSynthesizerTest, LoadVoiceTakesOneVoiceOfEachKind) {
  std::unique_ptr<TreeMap> params(Params("synthesis_method \"hmm\" ;"));
  const std::string voice = testutil::SavedSpeakingVoice();
  LogCapture log;
  {
    HybridSynthesizer synthesizer;
    synthesizer.set_params(params.get());
    Source file(Kind::kMemory, voice);
    ASSERT_TRUE(synthesizer.LoadVoice(file.get())) << log.text();
    ASSERT_NE(synthesizer.hmm_voice(), nullptr);
    EXPECT_EQ(synthesizer.OutputSampleRate(), 16000);
  }
  {
    // Two HMM voices in one file: the second is refused, the first kept.
    HybridSynthesizer synthesizer;
    synthesizer.set_params(params.get());
    Source file(Kind::kMemory, voice + voice);
    EXPECT_FALSE(synthesizer.LoadVoice(file.get()));
    EXPECT_NE(synthesizer.hmm_voice(), nullptr);
    EXPECT_THAT(log.text(), HasSubstr("More than one HMM voice"));
  }
  {
    HybridSynthesizer synthesizer;
    synthesizer.set_params(params.get());
    Source junk(Kind::kMemory, "not a voice\nmore\n");
    EXPECT_FALSE(synthesizer.LoadVoice(junk.get()));
    EXPECT_THAT(log.text(), HasSubstr("Unsupported voice type"));
  }
  {
    // Without parameters the attributes cannot compile.
    HybridSynthesizer synthesizer;
    Source file(Kind::kMemory, voice);
    EXPECT_FALSE(synthesizer.LoadVoice(file.get()));
  }
}

TEST_F(HybridSynthesizerTest, SecondaryVoiceMustBeAnHmmVoice) {
  std::unique_ptr<TreeMap> params(Params("synthesis_method \"hmm\" ;"));
  HybridSynthesizer synthesizer;
  synthesizer.set_params(params.get());
  LogCapture log;
  // A unit-selection header (type 1) is not handed to the HMM factory.
  std::string bytes = testutil::SavedSpeakingVoice();
  Source mapped_header(Kind::kMemory, "DUVEDURO-ZIVA1\r\n" + bytes);
  const int type = ReadVoiceType(mapped_header.get());
  EXPECT_EQ(type, VoiceInfo::VOICE_TYPE_MEMORY_MAPPED);
  EXPECT_FALSE(synthesizer.LoadSecondaryVoice(mapped_header.get(), true));
  EXPECT_EQ(synthesizer.hmm_voice(), nullptr);
  Source good(Kind::kMemory, bytes);
  EXPECT_TRUE(synthesizer.LoadSecondaryVoice(good.get(), true)) << log.text();
  EXPECT_NE(synthesizer.hmm_voice(), nullptr);
}

TEST_F(HybridSynthesizerTest, CompositeAudioThatFailsToLoadIsRefused) {
  HybridSynthesizer synthesizer;
  Source junk(Kind::kMemory, std::string(64, 'x'));
  LogCapture log;
  EXPECT_FALSE(synthesizer.LoadCompositeAudio(junk.get()));
  EXPECT_EQ(synthesizer.composite_audio(), nullptr);
  EXPECT_THAT(log.text(), HasSubstr("Failed to load the composite audio"));
}

TEST_F(HybridSynthesizerTest, HmmWholeAndBufferedGiveTheSameSamples) {
  std::unique_ptr<TreeMap> params(
      Params("synthesis_method \"hmm\" ; unit_type \"phone\" ;"));
  HybridSynthesizer synthesizer;
  synthesizer.set_params(params.get());
  auto* voice = new testutil::SpeakingHmmVoice;
  hmm::testutil::BuildStandardVoice(voice, false);
  ASSERT_TRUE(synthesizer.set_hmm_voice(voice));

  std::unique_ptr<UtteranceData> whole = Request("sil | h e . l ou1 | sil");
  ASSERT_TRUE(synthesizer.Synthesize(whole.get(), 1, nullptr, nullptr));
  ASSERT_TRUE(synthesizer.SynthesizeWhole(whole.get()));
  const std::vector<int16> expected = whole->waveform->wave()->samples();
  ASSERT_FALSE(expected.empty());
  // Every target has its end time, the last one at the end of the audio.
  const LinguisticItem* last =
      whole->linguistic_utterance->Specification()->tail();
  EXPECT_FLOAT_EQ(last->Get("end")->AsFloat(), expected.size() / 16000.0f);

  for (int capacity : {1, 333, 1 << 20}) {
    std::unique_ptr<UtteranceData> request = Request("sil | h e . l ou1 | sil");
    std::unique_ptr<BufferedSynthesisState> state(
        synthesizer.InitializeBuffered(request.get()));
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(HybridSynthesizer::BufferedStatus(state.get()),
              HybridSynthesizer::kBufferedReady);
    std::vector<int16> got;
    std::vector<int16_t> buffer(capacity);
    while (HybridSynthesizer::BufferedStatus(state.get()) !=
           HybridSynthesizer::kBufferedFinished) {
      const int n = synthesizer.SynthesizeChunk(request.get(), buffer.data(),
                                                capacity, state.get());
      ASSERT_GE(n, 0);
      ASSERT_LE(n, capacity);
      ASSERT_NE(HybridSynthesizer::BufferedStatus(state.get()),
                HybridSynthesizer::kBufferedFailed);
      got.insert(got.end(), buffer.begin(), buffer.begin() + n);
    }
    EXPECT_EQ(got, expected) << capacity;
    // A finished state gives nothing more.
    EXPECT_EQ(synthesizer.SynthesizeChunk(request.get(), buffer.data(),
                                          capacity, state.get()),
              0);
  }
}

TEST_F(HybridSynthesizerTest, ParameterAndMethodFailures) {
  LogCapture log;
  auto* voice = new testutil::SpeakingHmmVoice;
  hmm::testutil::BuildStandardVoice(voice, false);
  struct Case {
    std::string params;
    std::string message;
  } cases[] = {
      // A missing method is an error, not the end of the process.
      {"", "Parameter 'synthesis_method' is missing"},
      {"synthesis_method 3 ;", "Parameter 'synthesis_method' is not a text"},
      {"synthesis_method \"neural\" ;", "Unknown synthesis method 'neural'"},
      {"synthesis_method \"embedded_hmm\" ;",
       "Unknown synthesis method 'embedded_hmm'"},
      {"synthesis_method \"unit_selection\" ;", "Not a unit selection voice!"},
      {"synthesis_method \"unit_selection\" ; hybrid_type \"vinsak\" ;",
       "Vinsak: Currently not supported"},
      {"synthesis_method \"hmm\" ; prosody_method \"unit_selection\" ;",
       "Not a unit selection voice!"},
  };
  for (const Case& c : cases) {
    std::unique_ptr<TreeMap> params(Params(c.params));
    HybridSynthesizer synthesizer;
    synthesizer.set_params(params.get());
    ASSERT_TRUE(synthesizer.set_hmm_voice(voice));
    synthesizer.set_owns_hmm_voice(false);
    log.Clear();
    std::unique_ptr<UtteranceData> request = Request("sil | h e | sil");
    EXPECT_FALSE(synthesizer.Synthesize(request.get(), 1, nullptr, nullptr))
        << c.params;
    EXPECT_THAT(log.text(), HasSubstr(c.message)) << c.params;
  }
  delete voice;
}

TEST_F(HybridSynthesizerTest, UnitSelectionWaveformsNameWhatIsMissing) {
  std::unique_ptr<TreeMap> params(
      Params("synthesis_method \"unit_selection\" ;"));
  HybridSynthesizer synthesizer;
  synthesizer.set_params(params.get());
  LogCapture log;
  std::unique_ptr<UtteranceData> request = Request("sil | h e | sil");
  EXPECT_FALSE(synthesizer.SynthesizeWhole(request.get()));
  EXPECT_THAT(log.text(), HasSubstr("Unit selection is not available"));
  std::unique_ptr<BufferedSynthesisState> state(
      synthesizer.InitializeBuffered(request.get()));
  ASSERT_NE(state, nullptr);
  int16_t buffer[16];
  EXPECT_EQ(synthesizer.SynthesizeChunk(request.get(), buffer, 16, state.get()),
            0);
  EXPECT_EQ(HybridSynthesizer::BufferedStatus(state.get()),
            HybridSynthesizer::kBufferedFailed);
  // Neither voice: no rate.
  EXPECT_EQ(synthesizer.OutputSampleRate(), -1);
}

TEST_F(HybridSynthesizerTest, ProjectNeedsCompositeAudio) {
  ProjectFile project;
  HybridSynthesizer synthesizer;
  ProjectResources resources;
  LogCapture log;
  EXPECT_FALSE(synthesizer.Load(project, nullptr, nullptr, false, &resources));
  EXPECT_THAT(log.text(), HasSubstr("'CompositeAudioFile' is not defined"));
  EXPECT_EQ(resources.data_file, nullptr);
}

}  // namespace
}  // namespace kelvo
}  // namespace zovoru
