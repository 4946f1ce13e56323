// The hybrid synthesizer over the code-built test HMM voice and a tiny D
// unit-selection voice: voices and their ownership, loading from a run-voice
// file and a project, the HMM road whole and buffered, and the
// unit-selection road from target costs through the search to audio, whole
// and buffered, with its failures.
#include "zovoru/kelvo/engine/hybrid/hybrid_synthesizer.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "zovoru/kelvo/engine/common/core/stored_form_testutil.h"
#include "zovoru/kelvo/engine/hybrid/speaking_hmm_voice_testutil.h"
#include "zovoru/kelvo/engine/hybrid/unit_selection_voice_testutil.h"
#include "zovoru/kelvo/engine/ling_arch/linguistic_testutil.h"
#include "zovoru/kelvo/engine/synthesizer/synthesizer_registry.h"
#include "zovoru/kelvo/engine/synthesizer/voice_info.h"
#include "zovoru/kelvo/engine/unit_selection/core/unit_selection_search.h"
#include "zovoru/kelvo/engine/unit_selection/dsp/concatenative_testutil.h"

namespace zovoru {
namespace kelvo {
namespace {

using ::testing::HasSubstr;
using testutil::Kind;
using testutil::LogCapture;
using testutil::Source;

// Target items named by phone, one per phoneme.
std::unique_ptr<UtteranceData> Request(const std::string& text) {
  // The phonemes must exist before the loop runs, because each target is made from one and copies
  // its "name", which the speaking voice uses to name its model. The raw LinguisticUtterance goes
  // into the request, which is the one handle the caller gets back.
  auto request = std::make_unique<UtteranceData>();
  request->linguistic_utterance = new LinguisticUtterance;
  LinguisticUtterance* utt = request->linguistic_utterance;
  testutil::BuildUtterance(text, utt);
  for (LinguisticItem* phoneme = utt->Phoneme()->head(); phoneme != nullptr;
       phoneme = phoneme->next()) {
    LinguisticItem* target = utt->Specification()->AppendItem();
    testutil::SetString(target, "name", phoneme->Get("name")->AsString());
    target->set_parent(phoneme);
    // The links run both ways: the target points up to its phoneme, and the phoneme has the same
    // target as first and last daughter. A walk over a phoneme's daughters therefore meets exactly
    // one target.
    phoneme->first_daughter(target);
    phoneme->last_daughter(target);
  }
  return request;
}

// The caller owns the returned map and wraps it in a unique_ptr. The text is appended to the base
// voice parameters before parsing, so both must parse together; a parse failure marks the test
// failed but still returns the map.
TreeMap* Params(const std::string& text) {
  TreeMap* params = new TreeMap;
  EXPECT_TRUE(TreeMap::StringToTreeMap(
      std::string(testutil::kTestVoiceParams) + text, params));
  return params;
}

// A voice that counts its destructions.
class CountedVoice : public testutil::SpeakingHmmVoice {
 public:
  // The counter is borrowed and written from the destructor, so it must outlive the voice,
  // including when a synthesizer deletes that voice.
  explicit CountedVoice(int* deaths) : deaths_(deaths) {}
  ~CountedVoice() override { ++*deaths_; }

 private:
  int* deaths_;
};

class HybridSynthesizerTest : public ::testing::Test {
 protected:
  // A fresh fixture is built for each test, so the speaking voice is registered before the test
  // body and the previous creator is put back afterwards. Without it, LoadVoice would build
  // whatever class was registered for that storage kind, not one that can speak.
  testutil::RegisterSpeakingVoice speaking_;
};

TEST_F(HybridSynthesizerTest, RegisteredAsUnitSelection) {
  SynthesizerFactory factory = FindSynthesizerFactory("unit_selection");
  ASSERT_NE(factory, nullptr);
  // The factory hands over a raw pointer that the caller must delete. It carries no voice yet,
  // which is why the sample rate asked for below is -1.
  std::unique_ptr<Synthesizer> made(factory());
  EXPECT_NE(dynamic_cast<HybridSynthesizer*>(made.get()), nullptr);
  LogCapture log;
  EXPECT_EQ(made->OutputSampleRate(), -1);
}

TEST_F(HybridSynthesizerTest, OwnershipAndSecondVoices) {
  // The count follows the voice through three stages: 0 while the first synthesizer borrows it, 1
  // when the refused local voice leaves its scope, and 2 when the second synthesizer deletes the
  // original.
  int deaths = 0;
  auto* voice = new CountedVoice(&deaths);
  {
    HybridSynthesizer synthesizer;
    ASSERT_TRUE(synthesizer.set_hmm_voice(voice));
    // Giving up ownership keeps the voice alive past this block, so that the next block can hand
    // the same object to another synthesizer.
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
    // Nothing is said about ownership here, so the synthesizer's destructor deletes the voice. The
    // pointer must not be used after this block.
    HybridSynthesizer synthesizer;
    ASSERT_TRUE(synthesizer.set_hmm_voice(voice));
  }
  EXPECT_EQ(deaths, 2);  // owned by default

  // The composite audio comes with an audio collection over it.
  HybridSynthesizer synthesizer;
  // The audio is a local object declared after the synthesizer, so it is destroyed first.
  // Ownership has to be switched off, or the synthesizer would later delete an object that was
  // never on the heap.
  CompositeAudio audio;
  ASSERT_TRUE(synthesizer.set_composite_audio(&audio));
  synthesizer.set_owns_composite_audio(false);
  EXPECT_NE(synthesizer.audio_collection(), nullptr);
}

TEST_F(HybridSynthesizerTest, LoadVoiceTakesOneVoiceOfEachKind) {
  std::unique_ptr<TreeMap> params(Params("synthesis_method \"hmm\" ;"));
  const std::string voice = testutil::SavedSpeakingVoice();
  // One log serves all the blocks and is not cleared between them. That works because each block
  // looks for a message of its own, which an earlier block does not expect.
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
    // Two complete voice files are joined end to end. LoadVoice returns false although the first
    // voice stays set, so a false result does not mean that the synthesizer is empty.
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
  // A complete HMM voice file follows the extra header line, so the refusal comes from the type
  // the file announces and not from damaged voice data. The same bytes without that line load
  // further down.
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
  // The failed object must not stay behind: a null composite audio is how later calls can tell
  // that nothing was loaded.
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

  // The whole road takes two calls, Synthesize and then SynthesizeWhole, and leaves its samples in
  // the request's waveform. The buffered requests below start at InitializeBuffered with no
  // Synthesize before it, so each needs a new request.
  std::unique_ptr<UtteranceData> whole = Request("sil | h e . l ou1 | sil");
  ASSERT_TRUE(synthesizer.Synthesize(whole.get(), 1, nullptr, nullptr));
  ASSERT_TRUE(synthesizer.SynthesizeWhole(whole.get()));
  const std::vector<int16> expected = whole->waveform->wave()->samples();
  ASSERT_FALSE(expected.empty());
  // Every target has its end time, the last one at the end of the audio.
  const LinguisticItem* last =
      whole->linguistic_utterance->Specification()->tail();
  // End times are in seconds, so the last one is the sample count over the 16000 Hz rate: 8000
  // samples would end at 0.5.
  EXPECT_FLOAT_EQ(last->Get("end")->AsFloat(), expected.size() / 16000.0f);

  // The sizes cover the smallest buffer, one that does not fit the frame period of 80 (333 is four
  // frames and 13 samples), and one of 1048576 samples, room for about 65 seconds. Chunk borders
  // must not change the samples.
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
      // A chunk may be shorter than the buffer, so just the first n samples are kept. The speaking
      // voice changes its status in the same call that copies its last samples, so the loop needs
      // no extra empty call to end. The checks on n come first because a bad count would make the
      // insert below read outside the buffer.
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
  // One voice serves all the cases, to build it once. Each synthesizer must therefore give up
  // ownership before it goes out of scope, and the test deletes the voice after the loop.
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
    // Two cases expect the same text, "Not a unit selection voice!", so the log is emptied each
    // time. Otherwise the message of the earlier case would satisfy the later one.
    log.Clear();
    std::unique_ptr<UtteranceData> request = Request("sil | h e | sil");
    // An HMM voice is set in each case, so these failures come from the parameters. In the last
    // case the method is "hmm", yet the call still fails, because the prosody method asks for a
    // unit-selection voice.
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
  EXPECT_THAT(log.text(), HasSubstr("needs an utterance, parameters and "
                                    "composite audio"));
  // Initialization still returns a state when the composite audio is missing. The failure shows
  // with the first chunk, which gives 0 samples, and since a finished state gives 0 as well, a
  // caller must read the status to tell the two apart.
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

// A unit-selection voice of a given file type that records what the
// synthesizer asks of it.
class StubUnitVoice : public UnitSelectionVoice {
 public:
  // The type goes straight to the base class, and it is what decides how far the synthesizer gets:
  // an ASCII voice is refused before the search, while a memory-mapped one is asked for its
  // features.
  explicit StubUnitVoice(int type) : UnitSelectionVoice(type) {}
  bool Save(tts::FileResource*) override { return false; }
  bool SaveMemoryMapped(tts::FileResource*) override { return false; }
  bool Load(tts::FileResource*) override { return false; }
  bool LoadMemoryMapped(tts::FileResource*) override { return false; }
  bool Initialize(const TreeMap&, const LinguisticAttributes&) override {
    return true;
  }
  bool CopyFrom(const UnitSelectionVoice&) override { return false; }
  std::string Describe(int, int) override { return ""; }
  void ComputeFastModelFeatures(LinguisticUtterance*,
                                const LinguisticAttributes&) override {
    // Counting this call and the release call lets a test check that they come in pairs, even when
    // the synthesis between them fails.
    ++fast_features;
  }
  void ReleaseUtteranceData(LinguisticUtterance*) override { ++releases; }
  std::vector<int> GetFileUnits(int) override { return {}; }
  int fast_features = 0;
  int releases = 0;
};

TEST_F(HybridSynthesizerTest, UnitSelectionSearchFailuresAreReported) {
  std::unique_ptr<TreeMap> params(
      Params("synthesis_method \"unit_selection\" ; target_cost_method "
             "\"manhattan\" ; cost_function_set \"D\" ;"));
  LogCapture log;
  {
    // A text voice has no search data: refused, not a silent success.
    HybridSynthesizer synthesizer;
    synthesizer.set_params(params.get());
    // The parameters must be set before this call, since the attributes are compiled from them and
    // fail without them. LoadVoice is not used here, so the test has to compile them itself.
    ASSERT_TRUE(synthesizer.CompileLinguisticAttributes());
    StubUnitVoice voice(VoiceInfo::VOICE_TYPE_ASCII);
    ASSERT_TRUE(synthesizer.set_unit_selection_voice(&voice));
    synthesizer.set_owns_unit_selection_voice(false);
    std::unique_ptr<UtteranceData> request = Request("sil | h e | sil");
    EXPECT_FALSE(synthesizer.Synthesize(request.get(), 1, nullptr, nullptr));
    EXPECT_THAT(log.text(), HasSubstr("text unit-selection voice cannot"));
  }
  {
    // A binary voice gets its target features; a voice of no known
    // cost-function set fails the target costs, and what the voice left on
    // the units is released.
    HybridSynthesizer synthesizer;
    synthesizer.set_params(params.get());
    ASSERT_TRUE(synthesizer.CompileLinguisticAttributes());
    StubUnitVoice voice(VoiceInfo::VOICE_TYPE_MEMORY_MAPPED);
    ASSERT_TRUE(synthesizer.set_unit_selection_voice(&voice));
    synthesizer.set_owns_unit_selection_voice(false);
    std::unique_ptr<UtteranceData> request = Request("sil | h e | sil");
    log.Clear();
    EXPECT_FALSE(synthesizer.Synthesize(request.get(), 1, nullptr, nullptr));
    // The features are computed before the target costs fail, so one call is counted here, and one
    // release must match it even though Synthesize returns false.
    EXPECT_EQ(voice.fast_features, 1);
    EXPECT_THAT(log.text(), HasSubstr("The voice is not a D voice"));
    EXPECT_EQ(voice.releases, 1);
    // Unknown methods and sets are named.
    std::unique_ptr<TreeMap> other(
        Params("synthesis_method \"unit_selection\" ; target_cost_method "
               "\"flat\" ; cost_function_set \"di\" ;"));
    // The swapped map takes effect on the next call with no new voice or compile step. The request
    // from the failed call is used again, which also shows that the failure left it usable.
    synthesizer.set_params(other.get());
    log.Clear();
    EXPECT_FALSE(synthesizer.Synthesize(request.get(), 1, nullptr, nullptr));
    EXPECT_THAT(log.text(), HasSubstr("Unknown target cost method: flat"));
  }
}

// The tiny D voice over the pulse-train recording, in a synthesizer that
// does not own it.
class TinyUnitVoiceTest : public ::testing::Test {
 protected:
  TinyUnitVoiceTest()
      : bytes_(concatenative_testing::PulseTrainRecording()), memory_(bytes_) {
    params_.reset(new TreeMap);
    // The order matters from here on: the voice is built from the parsed parameters, and the
    // attributes are compiled from the same map before the voice is set.
    EXPECT_TRUE(TreeMap::StringToTreeMap(unit_voice_testing::TinyVoiceParams(),
                                         params_.get()));
    unit_voice_testing::BuildTinyVoice(*params_, &voice_);
    synthesizer_.set_params(params_.get());
    EXPECT_TRUE(synthesizer_.CompileLinguisticAttributes());
    EXPECT_TRUE(synthesizer_.set_unit_selection_voice(&voice_));
    synthesizer_.set_owns_unit_selection_voice(false);
    // The audio is on the heap and ownership is not switched off, unlike the voice, which is a
    // member of the fixture and must not be deleted by the synthesizer.
    auto* audio = new CompositeAudio;
    EXPECT_TRUE(audio->Load(memory_.file()));
    EXPECT_TRUE(synthesizer_.set_composite_audio(audio));
  }

  // This hides the namespace-level function of the same name, so tests in this fixture get three
  // diphone targets that match the tiny voice instead of phones built from text.
  std::unique_ptr<UtteranceData> Request() {
    auto request = std::make_unique<UtteranceData>();
    request->linguistic_utterance = new LinguisticUtterance;
    unit_voice_testing::AddTargets({"t-a", "a-m", "m-a"},
                                   request->linguistic_utterance);
    return request;
  }

  testutil::RegisterSpeakingVoice speaking_;
  // The member order is part of the design. The bytes come before the memory file built from them,
  // and the synthesizer comes last, so it is destroyed first, while the voice and parameters it
  // points to still exist.
  std::string bytes_;
  testing_util::MemoryBytes memory_;
  std::unique_ptr<TreeMap> params_;
  DVoice voice_;
  HybridSynthesizer synthesizer_;
};

// A binary voice file loads only with complete cost-function settings; the
// missing one is named.
TEST_F(TinyUnitVoiceTest, VoiceFileNeedsCompleteSettings) {
  std::string file_bytes = testing_util::WriteToString(
      [&](tts::FileResource* f) { EXPECT_TRUE(voice_.SaveMemoryMapped(f)); });
  std::string incomplete = unit_voice_testing::TinyVoiceParams();
  const std::string kDuration = "join_function.unit.duration.scale 1 ;";
  // The setting must really be found before it is cut out. If its text changed in the helper, the
  // position would be npos and erase would throw, so the assertion stops the test with a clear
  // failure.
  const size_t at = incomplete.find(kDuration);
  ASSERT_NE(std::string::npos, at);
  incomplete.erase(at, kDuration.size());
  const struct {
    std::string params;
    bool loads;
  } kCases[] = {
      {unit_voice_testing::TinyVoiceParams(), true},
      {incomplete, false},
  };
  for (const auto& c : kCases) {
    TreeMap params;
    ASSERT_TRUE(TreeMap::StringToTreeMap(c.params, &params));
    HybridSynthesizer synthesizer;
    synthesizer.set_params(&params);
    testing_util::MemoryBytes file(file_bytes);
    LogCapture log;
    EXPECT_EQ(c.loads, synthesizer.LoadVoice(file.file())) << log.text();
    // A voice that fails to initialize is not kept, so the pointer stays null. This differs from a
    // refused second HMM voice, where the first one remains.
    EXPECT_EQ(c.loads, synthesizer.unit_selection_voice() != nullptr);
    if (!c.loads) {
      EXPECT_THAT(log.text(),
                  HasSubstr("Failed to initialize unit selection voice: "
                            "Feature 'join_function.unit.duration' not "
                            "defined"));
    }
  }
}

TEST_F(TinyUnitVoiceTest, SpeaksWholeAndBuffered) {
  std::unique_ptr<UtteranceData> whole = Request();
  ASSERT_TRUE(synthesizer_.Synthesize(whole.get(), 1, nullptr, nullptr));
  // Every unit has its selected unit of its own base type; the working
  // features are gone.
  int index = 0;
  for (const LinguisticItem* item =
           whole->linguistic_utterance->Specification()->head();
       item != nullptr; item = item->next(), ++index) {
    // The targets are in the order of the voice's models, so target 0, "t-a", must select a unit
    // of model 0, "a-m" of model 1 and "m-a" of model 2.
    int64 model = -1;
    ASSERT_TRUE(IntAtPath(*item, "path_0.model_id", &model));
    EXPECT_EQ(model, index);
    for (const char* key : {"model_scores", "unit_scores", "fast_mf"}) {
      EXPECT_FALSE(item->Contains(key)) << key;
    }
  }
  ASSERT_TRUE(synthesizer_.SynthesizeWhole(whole.get()));
  ASSERT_NE(whole->waveform, nullptr);
  const std::vector<int16> samples = whole->waveform->wave()->samples();
  EXPECT_EQ(synthesizer_.OutputSampleRate(), 16000);
  ASSERT_GT(samples.size(), 100u);
  int peak = 0;
  // std::abs works on the sample promoted to int, so -32768 becomes 32768 without overflow. The
  // peak check afterwards rules out output that has the right length but is nearly silent.
  for (int16 sample : samples) peak = std::max<int>(peak, std::abs(sample));
  EXPECT_GT(peak, 100);

  // The same voice in chunks of 64 gives the same samples.
  std::unique_ptr<UtteranceData> buffered = Request();
  // Unit selection has to run first here, so that the chosen units are in place when buffering
  // starts.
  ASSERT_TRUE(synthesizer_.Synthesize(buffered.get(), 1, nullptr, nullptr));
  std::unique_ptr<BufferedSynthesisState> state(
      synthesizer_.InitializeBuffered(buffered.get()));
  ASSERT_NE(state, nullptr);
  std::vector<int16> chunks;
  int16_t buffer[64];
  // The guard bounds the loop at 10000 chunks of 64, or 640000 samples, 40 seconds at 16 kHz. A
  // state that never finishes then fails the status check below instead of hanging the test.
  for (int guard = 0; guard < 10000; ++guard) {
    const int status = HybridSynthesizer::BufferedStatus(state.get());
    if (status == HybridSynthesizer::kBufferedFinished ||
        status == HybridSynthesizer::kBufferedFailed) {
      break;
    }
    const int n =
        synthesizer_.SynthesizeChunk(buffered.get(), buffer, 64, state.get());
    ASSERT_LE(n, 64);
    chunks.insert(chunks.end(), buffer, buffer + n);
  }
  EXPECT_EQ(HybridSynthesizer::BufferedStatus(state.get()),
            HybridSynthesizer::kBufferedFinished);
  EXPECT_EQ(chunks, samples);
}

TEST_F(TinyUnitVoiceTest, SearchDispatchAndFailures) {
  struct Case {
    const char* params;  // replaces entries of the voice's parameters
    int n_best;
    bool ok;
    const char* message;  // expected in the log when not empty
  } cases[] = {
      {"", 3, true, ""},
      {"nbest_algorithm \"distinct\" ; npass.nr_passes 3 ;", 2, true, ""},
      {"file_pruning false ; unit_pruning true ;", 1, true, ""},
      {"cost_function_set \"di\" ;", 1, false,
       "Unknown cost function set 'di' for Manhattan"},
      {"cost_function_set \"DI\" ;", 1, false, "not a DI voice"},
      {"target_cost_method \"tamblor\" ; cost_function_set \"X\" ;", 1, false,
       "Unknown synthesis method: X"},
      {"target_cost_method \"flat\" ;", 1, false,
       "Unknown target cost method: flat"},
  };
  for (const Case& c : cases) {
    // Each case works on a deep copy with its changes merged over it, so entries it does not name
    // keep the voice's values and no case affects the next.
    TreeMap params;
    params.DeepCopy(*params_);
    TreeMap changes;
    ASSERT_TRUE(TreeMap::StringToTreeMap(c.params, &changes)) << c.params;
    params.Merge(changes);
    synthesizer_.set_params(&params);
    testutil::LogCapture log;
    std::unique_ptr<UtteranceData> request = Request();
    EXPECT_EQ(
        synthesizer_.Synthesize(request.get(), c.n_best, nullptr, nullptr),
        c.ok)
        << c.params;
    EXPECT_THAT(log.text(), HasSubstr(c.message)) << c.params;
    const LinguisticItem* first =
        request->linguistic_utterance->Specification()->head();
    EXPECT_EQ(first->Contains("path_0"), c.ok) << c.params;
    // Paths are numbered from 0, so asking for 3 or 2 must give at least path_0 and path_1. Cases
    // that ask for one path are left out.
    if (c.ok && c.n_best > 1) {
      EXPECT_TRUE(first->Contains("path_1")) << c.params;
    }
    // The working features must be gone after failures too, not just after a successful search.
    EXPECT_FALSE(first->Contains("fast_mf")) << c.params;
  }
  // The map of the last case ended with its loop iteration, so the synthesizer is pointed back at
  // the fixture's map, which lives as long as it does.
  synthesizer_.set_params(params_.get());
}

TEST_F(TinyUnitVoiceTest, DiagnosticsAreAskedForByTheRequest) {
  // Both runs use the same synthesizer and parameters and differ just in the flag on the
  // utterance, so a difference in path_0 can come from nothing else.
  for (bool diag : {false, true}) {
    std::unique_ptr<UtteranceData> request = Request();
    if (diag) {
      request->linguistic_utterance->features()->Set(
          "diag", new Val(Val::MakeBool(true)));
    }
    ASSERT_TRUE(synthesizer_.Synthesize(request.get(), 1, nullptr, nullptr));
    const LinguisticItem* first =
        request->linguistic_utterance->Specification()->head();
    EXPECT_EQ(first->ContainsPath("path_0.join_unit"), diag);
  }
  // The shared parameters are left as they were.
  EXPECT_FALSE(params_->Contains("diag"));
}

TEST_F(TinyUnitVoiceTest, HmmProsodyForPhoneUnitsStillSelectsUnits) {
  // The transplanter refuses phone units; unit selection goes on with the
  // targets as they were.
  TreeMap params;
  params.DeepCopy(*params_);
  TreeMap changes;
  ASSERT_TRUE(TreeMap::StringToTreeMap(
      "prosody_method \"hmm\" ; unit_type \"phone\" ;", &changes));
  params.Merge(changes);
  synthesizer_.set_params(&params);
  auto* hmm_voice = new testutil::SpeakingHmmVoice;
  hmm::testutil::BuildStandardVoice(hmm_voice, false);
  ASSERT_TRUE(synthesizer_.set_hmm_voice(hmm_voice));
  std::unique_ptr<UtteranceData> request = Request();
  ASSERT_TRUE(synthesizer_.Synthesize(request.get(), 1, nullptr, nullptr));
  // The speaking voice's Synthesize would have put a waveform on the request. A null one shows
  // that no HMM audio took the place of the selected units; the audio comes from SynthesizeWhole
  // below.
  EXPECT_EQ(request->waveform, nullptr);
  EXPECT_FALSE(request->copycat);
  EXPECT_TRUE(request->linguistic_utterance->Specification()->head()->Contains(
      "path_0"));
  ASSERT_TRUE(synthesizer_.SynthesizeWhole(request.get()));
  EXPECT_FALSE(request->waveform->wave()->samples().empty());
  // The merged map is local to this test and dies before the fixture's synthesizer, so the pointer
  // has to be restored.
  synthesizer_.set_params(params_.get());
}

TEST_F(TinyUnitVoiceTest, AlternativeWordsAreSearchedAgain) {
  // Two words: "t-a" alone, then "a-m m-a"; the second asks for path 2.
  std::unique_ptr<UtteranceData> request = Request();
  LinguisticUtterance* utt = request->linguistic_utterance;
  LinguisticItem* units[3];
  int k = 0;
  for (LinguisticItem* item = utt->Specification()->head(); item != nullptr;
       item = item->next()) {
    units[k++] = item;
  }
  for (int w = 0; w < 2; ++w) {
    LinguisticItem* word = utt->Word()->AppendItem();
    LinguisticItem* syllable = utt->Syllable()->AppendItem();
    LinguisticItem* phoneme = utt->Phoneme()->AppendItem();
    word->first_daughter(syllable);
    syllable->first_daughter(phoneme);
    // Word 0 covers units[0] alone, and word 1 covers units[1] to units[2]. These daughter links
    // are how the units belonging to a word can be found from it.
    phoneme->first_daughter(units[w == 0 ? 0 : 1]);
    phoneme->last_daughter(units[w == 0 ? 0 : 2]);
    if (w == 1) word->SetPath("alternative.key", new Val(Val::MakeInt(2)));
  }
  ASSERT_TRUE(synthesizer_.Synthesize(request.get(), 1, nullptr, nullptr));
  // The word asks for 2, counting from 1, and the request records index 1, counting from 0.
  EXPECT_EQ(request->selected_path_index, 1);
  // The first word has no alternative, so its unit is held fixed while the units of the second
  // word are left free for the new search.
  EXPECT_FALSE(units[0]->Contains("unit_free"));
  EXPECT_TRUE(units[0]->Contains("unit_fix"));
  for (int i = 1; i < 3; ++i) {
    EXPECT_TRUE(units[i]->PathIsTrue("unit_free")) << i;
    EXPECT_EQ(units[i]->Get("nbest_use_path")->AsInt(), 2) << i;
    // The call asked for one path, yet path_2 must exist on the free units, so the second search
    // has to go beyond the requested count to reach the alternative.
    EXPECT_TRUE(units[i]->Contains("path_2")) << i;
  }
}

}  // namespace
}  // namespace kelvo
}  // namespace zovoru
