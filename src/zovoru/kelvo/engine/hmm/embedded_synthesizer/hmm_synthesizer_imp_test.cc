// The embedded driver's steps over the code-built voice in each storage
// kind.
#include "zovoru/kelvo/engine/hmm/embedded_synthesizer/hmm_synthesizer_imp.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "zovoru/kelvo/engine/common/core/stored_form_testutil.h"
#include "zovoru/kelvo/engine/hmm/core/hmm_voice_testutil.h"
#include "zovoru/kelvo/engine/hmm/embedded_synthesizer/embedded_voice_factory.h"
#include "zovoru/kelvo/engine/hmm/synthesizer/synthesis_targets_testutil.h"
#include "zovoru/kelvo/engine/ling_arch/linguistic_testutil.h"
#include "zovoru/kelvo/engine/synthesizer/utterance_data.h"
#include "zovoru/kelvo/engine/synthesizer/voice_info.h"

namespace zovoru {
namespace kelvo {
namespace hmm {
namespace embedded {
namespace {

using kelvo::testutil::Kind;
using kelvo::testutil::LogCapture;
using kelvo::testutil::Saved;
using kelvo::testutil::Source;
using ::testing::HasSubstr;
using testutil::BuildTargets;

// The code-built standard voice stored in `Ordinary`'s kind.
template <typename Ordinary>
std::string SavedVoice(bool standard_kind) {
  // The other kinds have no builder here: the standard voice is saved, loaded again, compressed
  // into `Ordinary` and saved in that form.
  testutil::TestVoice built;
  testutil::BuildStandardVoice(&built, false);
  const std::string standard_bytes =
      Saved([&](tts::FileResource* f) { return built.Save(f); });
  if (standard_kind) return standard_bytes;
  Source file(Kind::kStdio, standard_bytes);
  VoiceInfo info(VoiceInfo::VOICE_TYPE_UNKNOWN);
  info.ReadHeader(file.get());
  hmm::StandardHmmVoice standard;
  EXPECT_TRUE(standard.Load(file.get(), nullptr));
  Ordinary ordinary;
  EXPECT_TRUE(ordinary.Compress(standard));
  return Saved([&](tts::FileResource* f) { return ordinary.Save(f); });
}

// Loads `bytes` as an embedded voice of `Traits`; `file` must outlive it.
template <typename Traits>
std::unique_ptr<SpecializedHmmVoice<Traits>> LoadEmbedded(Source* file) {
  VoiceInfo info(VoiceInfo::VOICE_TYPE_UNKNOWN);
  if (info.ReadHeader(file->get()) == VoiceInfo::VOICE_TYPE_UNKNOWN) {
    return nullptr;
  }
  std::unique_ptr<HmmVoice> voice(
      AbstractVoiceFactory::CreateVoice(file->get()));
  if (voice == nullptr || !voice->Load(file->get(), nullptr)) return nullptr;
  auto* typed = dynamic_cast<SpecializedHmmVoice<Traits>*>(voice.get());
  if (typed == nullptr) return nullptr;
  // Ownership is given up only after the cast has succeeded; on the early returns above `voice`
  // still deletes the object.
  voice.release();
  return std::unique_ptr<SpecializedHmmVoice<Traits>>(typed);
}

// Edge silences of 200 ms at 16 kHz and 80 samples a frame: 40 frames for
// the first and the last model, the PDF durations in between, in every kind.
template <typename Traits, typename Ordinary>
void EdgeSilencesInEveryKind(bool standard_kind) {
  Source file(Kind::kMemory, SavedVoice<Ordinary>(standard_kind));
  auto voice = LoadEmbedded<Traits>(&file);
  ASSERT_NE(voice, nullptr);
  HmmSynthesizerImp<Traits> imp(voice.get());
  TreeMap params("hmms.sils_duration 200 ;");
  LinguisticUtterance utt;
  BuildTargets("h a l a", &utt);
  std::unique_ptr<HmmSynthesisState> state(
      imp.CreateSynthesisState(&params, &utt));
  ASSERT_NE(state, nullptr);
  ASSERT_TRUE(imp.BuildModelSequence(state->params(), &utt,
                                     state->utterance_hmm(), nullptr, false));
  const UtteranceHmm& hmm = *state->utterance_hmm();
  ASSERT_EQ(hmm.models.size(), 4u);
  EXPECT_EQ(hmm.models[0]->duration(), 40);
  EXPECT_EQ(hmm.models[1]->duration(), 15);
  EXPECT_EQ(hmm.models[2]->duration(), 30);
  EXPECT_EQ(hmm.models[3]->duration(), 40);
  // The sum of the four durations: 40 + 15 + 30 + 40.
  EXPECT_EQ(hmm.num_frames, 125);
  // Five states for each of the four models.
  EXPECT_EQ(hmm.num_states, 20);
  // An "x" takes the place of the neighbour that an edge phone lacks.
  EXPECT_EQ(hmm.models[0]->name(), "x-h+a");
  EXPECT_FALSE(hmm.models[1]->states()[0].mcp_pdf.empty());
}

// Each embedded trait is paired with the ordinary voice class that writes its storage form. The
// standard kind passes true because its bytes need no compression. The expected durations are the
// same for all, so the storage form must not change them.
TEST(EmbeddedModelSequenceTest, EdgeSilencesInEveryKind) {
  EdgeSilencesInEveryKind<StandardHmmVoiceTraits, hmm::StandardHmmVoice>(true);
  EdgeSilencesInEveryKind<QuantizedHmmVoiceTraits<uint16>,
                          hmm::Quantized16HmmVoice>(false);
  EdgeSilencesInEveryKind<QuantizedHmmVoiceTraits<uint8>,
                          hmm::Quantized8HmmVoice>(false);
  EdgeSilencesInEveryKind<BinaryHmmVoiceTraits, hmm::BinaryHmmVoice>(false);
}

// Loads a new standard voice for each test, so a test may alter the pools without affecting the
// others.
class EmbeddedModelSequenceFailureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    voice_ = LoadEmbedded<StandardHmmVoiceTraits>(&file_);
    ASSERT_NE(voice_, nullptr);
  }

  // Builds the sequence of `text` under `params`; the log in `log`.
  bool Build(const std::string& params_text, const std::string& text,
             bool mixed_excitation, std::string* log_text,
             bool unlabelled_item = false) {
    HmmSynthesizerImp<StandardHmmVoiceTraits> imp(voice_.get());
    TreeMap params(params_text);
    LinguisticUtterance utt;
    BuildTargets(text, &utt);
    // This extra item has a name but no model name, which the sequence builder has to refuse.
    if (unlabelled_item) {
      kelvo::testutil::SetString(utt.Specification()->AppendItem(), "name",
                                 "a");
    }
    std::unique_ptr<HmmSynthesisState> state(
        imp.CreateSynthesisState(&params, &utt));
    EXPECT_NE(state, nullptr);
    // EXPECT_NE does not stop the function, so this return keeps the null state from being
    // dereferenced below.
    if (state == nullptr) return false;
    // Capture starts only now, so the text holds the messages of the model sequence and none from
    // creating the state.
    LogCapture log;
    const bool ok =
        imp.BuildModelSequence(state->params(), &utt, state->utterance_hmm(),
                               nullptr, mixed_excitation);
    *log_text = log.text();
    return ok;
  }

  // The voice needs its file for as long as it lives, so `file_` is declared first and destroyed
  // last.
  Source file_{Kind::kMemory, SavedVoice<hmm::StandardHmmVoice>(true)};
  std::unique_ptr<SpecializedHmmVoice<StandardHmmVoiceTraits>> voice_;
};

TEST_F(EmbeddedModelSequenceFailureTest, RefusesWhatCannotBeBuilt) {
  std::string log;
  // The voice has no mixed-excitation trees.
  EXPECT_FALSE(Build("", "h a", true, &log));
  EXPECT_THAT(log, HasSubstr("ME trees not loaded"));
  EXPECT_FALSE(Build("", "h a", false, &log, /*unlabelled_item=*/true));
  EXPECT_THAT(log, HasSubstr("HTS model names not present in the utterance"));
  // At 16 kHz with 80 samples a frame, 0.01 s is two frames, too few to give each of the ten
  // states of two models one frame.
  EXPECT_FALSE(Build("hmms.total_length_secs 0.01 ;", "h a", false, &log));
  EXPECT_THAT(log, HasSubstr("Specified utterance length is too short"));
}

TEST_F(EmbeddedModelSequenceFailureTest, TotalLengthWithoutVarianceFails) {
  // The second value of a duration pair is its variance. With all of them at zero no factor can
  // stretch the states.
  for (auto& state :
       *voice_->mutable_pdf_pools()->duration_pool.mutable_states()) {
    for (Pdf& pdf : state) pdf[0].second = 0.0f;
  }
  std::string log;
  // 0.5 s is 100 frames, plenty for ten states, so the refusal comes from the variances and not
  // from a short length.
  EXPECT_FALSE(Build("hmms.total_length_secs 0.5 ;", "h a", false, &log));
  EXPECT_THAT(log, HasSubstr("Cannot fit the utterance length"));
}

TEST_F(EmbeddedModelSequenceFailureTest, InitBufferedPreparesTheUtterance) {
  HmmSynthesizerImp<StandardHmmVoiceTraits> imp(voice_.get());
  // Half-phone units: the items get their midpoints too.
  TreeMap params("hmms.sils_duration 0 ; unit_type \"halfphone\" ;");
  LinguisticUtterance utt;
  BuildTargets("h a", &utt);
  std::unique_ptr<EmbeddedHmmSynthesisState> state(
      imp.InitBuffered(&params, nullptr, &utt));
  ASSERT_NE(state, nullptr);
  const UtteranceHmm& hmm = *state->utterance_hmm();
  ASSERT_EQ(hmm.models.size(), 2u);
  // "x-h+a" lasts 30 frames of 80 samples at 16 kHz, "h-a+x" 15.
  const LinguisticItem* first = utt.Specification()->head();
  const LinguisticItem* second = first->next();
  // The midpoint is written only for half-phone units, so its presence shows that the unit type
  // reached the timing step.
  ASSERT_TRUE(first->Contains("mid"));
  EXPECT_FLOAT_EQ(first->Get("start")->AsFloat(), 0.0f);
  EXPECT_FLOAT_EQ(first->Get("end")->AsFloat(), 0.15f);
  EXPECT_FLOAT_EQ(first->Get("mid")->AsFloat(), 0.075f);
  EXPECT_FLOAT_EQ(second->Get("start")->AsFloat(), 0.15f);
  EXPECT_FLOAT_EQ(second->Get("end")->AsFloat(), 0.225f);
  // One PDF for each frame of both models, 30 + 15.
  EXPECT_EQ(state->frames()->mcp_pdfs.size(), 45u);
  // Preparation renders nothing; the first delivery call starts at frame 0.
  EXPECT_EQ(state->frames()->frame_index, 0);

  // Without target items the voice modification refuses.
  LinguisticUtterance empty;
  LogCapture log;
  EXPECT_EQ(imp.InitBuffered(&params, nullptr, &empty), nullptr);
  EXPECT_THAT(log.text(),
              HasSubstr("Failed to initialize HMM voice modification."));
}

// Frame f gives the samples f * 1000 + k; `silent` frames give none and
// `failing` fails.
class FakeVocoder : public FrameVocoder {
 public:
  // `DeliverFrames` asks `Start` rather than `Excite` whether frame 0 has samples, so a silent
  // frame 0 has to be reported here.
  bool Start(FrameSynthesisData* /*data*/, bool* has_samples) override {
    ++starts;
    *has_samples = silent != 0;
    return true;
  }
  bool Excite(FrameSynthesisData* /*data*/, int frame,
              bool* has_samples) override {
    *has_samples = frame != silent;
    return true;
  }
  bool Synthesize(FrameSynthesisData* data, int frame, int16_t* out) override {
    if (frame == failing) return false;
    // The size of `held_samples` is the frame period, whether `out` is that buffer or the caller's
    // own.
    for (size_t k = 0; k < data->held_samples.size(); ++k) {
      // The value names both frame and position, so a lost, repeated or misplaced sample shows up.
      // It fits 16 bits up to frame 32, whose last sample is 32079.
      out[k] = static_cast<int16_t>(frame * 1000 + k);
    }
    return true;
  }
  int starts = 0;
  // -1 matches no frame, so by default every frame has samples and none fails.
  int silent = -1;
  int failing = -1;
};

// Pulls an utterance of `frames` frames of 80 samples through buffers of
// `capacity`.
std::vector<int16_t> Pull(int frames, int capacity, FakeVocoder* vocoder,
                          int* status, const std::string& params = "") {
  SynthesisControlParams cfg;
  TreeMap map(params);
  // Only the presence of the key counts here; its value is not read.
  cfg.no_vocoder = map.Contains("no_vocoder");
  FrameSynthesisData data;
  // Sets the period to 80 samples; without it the period would be 0 and delivery would finish at
  // once.
  data.AllocateFrameBuffers(80);
  // The fake never reads the PDFs; only their number matters, since it sets the frame count.
  data.mcp_pdfs.resize(frames);
  std::vector<int16_t> samples;
  std::vector<int16_t> buffer(capacity);
  *status = kBufferedReady;
  // The limit keeps a delivery that never finishes from hanging the test; ten frames at capacity 1
  // need about 800 calls.
  for (int calls = 0; calls < 10000; ++calls) {
    const int n =
        DeliverFrames(cfg, vocoder, &data, buffer.data(), capacity, status);
    EXPECT_LE(n, capacity);
    // A failing call returns 0, so it adds nothing to the result.
    samples.insert(samples.end(), buffer.begin(), buffer.begin() + n);
    if (*status == kBufferedFinished || *status == kBufferedFailed) break;
  }
  return samples;
}

TEST(EmbeddedBufferedFramesTest, EveryFrameOnceWhateverTheCapacity) {
  // The sizes cover less than a frame, one frame, whole multiples, split frames and the whole
  // utterance at once. With 7, eleven calls take 77 samples of frame 0, and the twelfth takes its
  // last 3 and the first 4 of frame 1.
  for (int capacity : {1, 7, 80, 120, 200, 160, 1000}) {
    SCOPED_TRACE(capacity);
    FakeVocoder vocoder;
    int status = 0;
    const std::vector<int16_t> samples = Pull(10, capacity, &vocoder, &status);
    EXPECT_EQ(status, kBufferedFinished);
    // Frame 0 is consumed in the call that starts the vocoder, so later calls must not start it
    // again, even at capacity 1.
    EXPECT_EQ(vocoder.starts, 1);
    ASSERT_EQ(samples.size(), 800u);
    for (int i = 0; i < 800; ++i) {
      ASSERT_EQ(samples[i], (i / 80) * 1000 + i % 80) << i;
    }
  }
}

TEST(EmbeddedBufferedFramesTest, SilentFailingAndShortUtterances) {
  FakeVocoder silent;
  silent.silent = 3;
  int status = 0;
  std::vector<int16_t> samples = Pull(10, 200, &silent, &status);
  EXPECT_EQ(status, kBufferedFinished);
  // Nine frames of 80 samples: a silent frame is skipped, not filled with zeros.
  ASSERT_EQ(samples.size(), 720u);
  // Frames 0 to 2 fill 240 samples, so the next one comes from frame 4 because frame 3 is silent.
  EXPECT_EQ(samples[240], 4000);

  FakeVocoder failing;
  // With capacity 200 the first two calls deliver frames 0 to 4 exactly, so the failure comes at
  // the very start of the third.
  failing.failing = 5;
  Pull(10, 200, &failing, &status);
  EXPECT_EQ(status, kBufferedFailed);

  FakeVocoder one;
  EXPECT_EQ(Pull(1, 200, &one, &status).size(), 80u);
  EXPECT_EQ(status, kBufferedFinished);
  // Without frames, as with "no_vocoder" below, delivery finishes on the first call and the
  // vocoder is never started.
  EXPECT_TRUE(Pull(0, 200, &one, &status).empty());
  EXPECT_EQ(status, kBufferedFinished);
  EXPECT_TRUE(Pull(10, 200, &one, &status, "no_vocoder true ;").empty());
  EXPECT_EQ(status, kBufferedFinished);
}

// Per specification item: the mean square of its samples, from its
// "start" and "end" (seconds at 16 kHz).
std::vector<double> ItemEnergies(const LinguisticUtterance& utt,
                                 const std::vector<int16_t>& samples) {
  std::vector<double> energies;
  for (const LinguisticItem* item = utt.Specification()->head();
       item != nullptr; item = item->next()) {
    // Rounds instead of truncating, because a time stored as a float can fall just below its
    // sample index and would then shift the item by one.
    const int from =
        static_cast<int>(std::lround(item->Get("start")->AsFloat() * 16000.0f));
    const int to =
        static_cast<int>(std::lround(item->Get("end")->AsFloat() * 16000.0f));
    double sum = 0;
    for (int i = from; i < to && i < static_cast<int>(samples.size()); ++i) {
      // Widened to double first, since a sum of many 16-bit squares soon exceeds an int.
      sum += static_cast<double>(samples[i]) * samples[i];
    }
    // An item of no length counts as 0 and avoids a division by zero.
    energies.push_back(to > from ? sum / (to - from) : 0.0);
  }
  return energies;
}

// The same voice spoken whole by the HMM voice and frame by frame by the
// embedded voice: same length and timing, and each phone's loudness within
// 15 %; buffers of any size give the same samples.
TEST(EmbeddedSynthesisTest, AgreesWithWholeUtteranceSynthesis) {
  const std::string bytes = SavedVoice<hmm::StandardHmmVoice>(true);
  const std::string text = "h a l a";
  TreeMap params("hmms.sils_duration 0 ;");

  Source whole_file(Kind::kMemory, bytes);
  VoiceInfo info(VoiceInfo::VOICE_TYPE_UNKNOWN);
  info.ReadHeader(whole_file.get());
  hmm::StandardHmmVoice whole_voice;
  ASSERT_TRUE(whole_voice.Load(whole_file.get(), nullptr));
  UtteranceData request;
  request.linguistic_utterance = new LinguisticUtterance;
  BuildTargets(text, request.linguistic_utterance);
  // Besides the waveform this call has to leave "start" and "end" on the items, which
  // `ItemEnergies` reads below.
  ASSERT_TRUE(whole_voice.Synthesize(&params, nullptr, &request));
  ASSERT_NE(request.waveform, nullptr);
  const std::vector<int16_t> whole = request.waveform->wave()->samples();
  const std::vector<double> whole_energies =
      ItemEnergies(*request.linguistic_utterance, whole);

  Source file(Kind::kMemory, bytes);
  auto voice = LoadEmbedded<StandardHmmVoiceTraits>(&file);
  ASSERT_NE(voice, nullptr);
  std::vector<int16_t> first;
  // The first pass, with the largest buffer, becomes the reference and is compared with the
  // whole-utterance waveform. The smaller buffers only have to reproduce it sample for sample.
  for (int capacity : {4096, 333, 1}) {
    SCOPED_TRACE(capacity);
    LinguisticUtterance utt;
    // Each pass builds its own targets, because preparing an utterance writes timing into its
    // items.
    BuildTargets(text, &utt);
    std::unique_ptr<CommonHmmSynthesisState> state(
        voice->InitBuffered(&params, nullptr, &utt));
    ASSERT_NE(state, nullptr);
    std::vector<int16_t> samples;
    std::vector<int16_t> buffer(capacity);
    for (int calls = 0; state->status() != kBufferedFinished; ++calls) {
      // Bounds the loop, generously enough for capacity 1, where each call yields at most one
      // sample.
      ASSERT_LT(calls, 100000);
      ASSERT_NE(state->status(), kBufferedFailed);
      const int n =
          voice->BufferedFrame(nullptr, buffer.data(), capacity, state.get());
      samples.insert(samples.end(), buffer.begin(), buffer.begin() + n);
    }
    if (!first.empty()) {
      EXPECT_EQ(samples, first);
      continue;
    }
    first = samples;
    // Equal length comes first: the energies are cut by item times, so they can be compared only
    // when both waveforms cover the same span.
    ASSERT_EQ(samples.size(), whole.size());
    const std::vector<double> energies = ItemEnergies(utt, samples);
    ASSERT_EQ(energies.size(), whole_energies.size());
    for (size_t i = 0; i < energies.size(); ++i) {
      // A silent item would make the tolerance below zero wide and the comparison meaningless.
      EXPECT_GT(whole_energies[i], 0) << i;
      EXPECT_NEAR(energies[i], whole_energies[i], 0.15 * whole_energies[i])
          << i;
    }
  }
}

TEST(EmbeddedSynthesisTest, StateFailsWithoutItsVocoder) {
  Source file(Kind::kMemory, SavedVoice<hmm::StandardHmmVoice>(true));
  auto voice = LoadEmbedded<StandardHmmVoiceTraits>(&file);
  ASSERT_NE(voice, nullptr);
  LinguisticUtterance utt;
  BuildTargets("h a", &utt);
  // No kind 1 on this route, and a filter whose compressor cannot be set
  // up leaves nothing to synthesize with.
  const struct {
    const char* params;
    const char* message;
  } kCases[] = {
      {"hmms.sils_duration 0 ; hmms.excitation_type \"ap_embedded_pulses\" ;",
       "Failed to initialize"},
      {"hmms.sils_duration 0 ; dynamic_range_compression_type \"loud\" ;",
       "Failed to initialize MLSA vocoder"},
  };
  // Each row must give null and not a state marked as failed. The capture is new on each pass, so
  // the message of the first row cannot satisfy the second.
  for (const auto& c : kCases) {
    TreeMap params(c.params);
    LogCapture log;
    EXPECT_EQ(voice->InitBuffered(&params, nullptr, &utt), nullptr) << c.params;
    EXPECT_THAT(log.text(), HasSubstr(c.message));
  }
}

}  // namespace
}  // namespace embedded
}  // namespace hmm
}  // namespace kelvo
}  // namespace zovoru
