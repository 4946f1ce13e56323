// The HMM voices over the code-built test voice: loading through the voice
// factory, saving and comparing, PDF lookups, model set-up with its
// durations, and whole-utterance and buffered synthesis.
#include "zovoru/kelvo/engine/hmm/synthesizer/specialized_hmm_voice.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "zovoru/kelvo/engine/common/core/stored_form_testutil.h"
#include "zovoru/kelvo/engine/hmm/core/hmm_voice_testutil.h"
#include "zovoru/kelvo/engine/hmm/synthesizer/hmm_synthesizer_imp.h"
#include "zovoru/kelvo/engine/hmm/synthesizer_common/abstract_voice_factory.h"
#include "zovoru/kelvo/engine/ling_arch/linguistic_testutil.h"
#include "zovoru/kelvo/engine/synthesizer/voice_info.h"
#include "zovoru/kelvo/engine/vocoder/harlune_prerequisite_data.h"

namespace zovoru {
namespace kelvo {
namespace hmm {
namespace {

using kelvo::testutil::Kind;
using kelvo::testutil::LogCapture;
using kelvo::testutil::Saved;
using kelvo::testutil::Source;
using ::testing::HasSubstr;

constexpr int kPeriod = 80;

// The code-built standard voice as a voice file.
std::string SavedTestVoice() {
  testutil::TestVoice voice;
  testutil::BuildStandardVoice(&voice, false);
  return Saved([&](tts::FileResource* f) { return voice.Save(f); });
}

// A voice loaded the way the synthesizer loads one: identification line,
// voice factory, Load.
std::unique_ptr<HmmVoice> LoadVoice(const std::string& bytes,
                                    Kind kind = Kind::kMemory) {
  Source file(kind, bytes);
  VoiceInfo info(VoiceInfo::VOICE_TYPE_UNKNOWN);
  if (info.ReadHeader(file.get()) == VoiceInfo::VOICE_TYPE_UNKNOWN) {
    return nullptr;
  }
  std::unique_ptr<HmmVoice> voice(
      AbstractVoiceFactory::CreateVoice(file.get()));
  if (voice == nullptr || !voice->Load(file.get(), nullptr)) return nullptr;
  return voice;
}

// Target items over phonemes, labelled "prev-phone+next".
void BuildTargets(const std::string& text, LinguisticUtterance* utt) {
  kelvo::testutil::BuildUtterance(text, utt);
  std::vector<std::string> phones;
  for (LinguisticItem* p = utt->Phoneme()->head(); p != nullptr;
       p = p->next()) {
    phones.push_back(p->Get("name")->AsString());
  }
  int i = 0;
  for (LinguisticItem* phoneme = utt->Phoneme()->head(); phoneme != nullptr;
       phoneme = phoneme->next(), ++i) {
    LinguisticItem* target = utt->Specification()->AppendItem();
    kelvo::testutil::SetString(target, "name", phones[i]);
    const std::string label =
        (i > 0 ? phones[i - 1] : "x") + "-" + phones[i] + "+" +
        (i + 1 < static_cast<int>(phones.size()) ? phones[i + 1] : "x");
    kelvo::testutil::SetString(target, "hmm_label", label);
    target->set_parent(phoneme);
    phoneme->first_daughter(target);
    phoneme->last_daughter(target);
  }
}

class SpecializedHmmVoiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    voice_ = LoadVoice(SavedTestVoice());
    ASSERT_NE(voice_, nullptr);
    standard_ = dynamic_cast<StandardHmmVoice*>(voice_.get());
    ASSERT_NE(standard_, nullptr);
  }

  // Whole-utterance samples of `text` with `params`.
  std::vector<int16> Whole(const std::string& text, const TreeMap& params,
                           UtteranceData* request) {
    request->linguistic_utterance = new LinguisticUtterance;
    BuildTargets(text, request->linguistic_utterance);
    EXPECT_TRUE(standard_->Synthesize(&params, nullptr, request));
    if (request->waveform == nullptr || request->waveform->wave() == nullptr) {
      return {};
    }
    return request->waveform->wave()->samples();
  }

  // Buffered samples of `text`, `capacity` at a time.
  std::vector<int16> Buffered(const std::string& text, const TreeMap& params,
                              int capacity, LinguisticUtterance* utt) {
    BuildTargets(text, utt);
    std::unique_ptr<CommonHmmSynthesisState> state(
        standard_->InitBuffered(&params, nullptr, utt));
    EXPECT_NE(state, nullptr);
    if (state == nullptr) return {};
    EXPECT_EQ(state->status(), kBufferedReady);
    std::vector<int16> all;
    std::vector<int16> buffer(capacity + 2, 12345);
    for (int calls = 0; state->status() != kBufferedFinished; ++calls) {
      if (calls > 100000 || state->status() == kBufferedFailed) {
        ADD_FAILURE() << "buffered synthesis does not finish";
        break;
      }
      const int n = standard_->BufferedFrame(nullptr, buffer.data(), capacity,
                                             state.get());
      EXPECT_LE(n, capacity);
      EXPECT_EQ(buffer[capacity], 12345) << "wrote past the capacity";
      all.insert(all.end(), buffer.begin(), buffer.begin() + n);
    }
    // A finished state delivers nothing more.
    EXPECT_EQ(
        standard_->BufferedFrame(nullptr, buffer.data(), capacity, state.get()),
        0);
    return all;
  }

  std::unique_ptr<HmmVoice> voice_;
  StandardHmmVoice* standard_ = nullptr;
};

TEST_F(SpecializedHmmVoiceTest, LoadsSavesAndCompares) {
  EXPECT_EQ(standard_->compression_type(), 0);
  EXPECT_EQ(standard_->GetCepstralOrder(), testutil::kMcpDimension - 1);
  const auto* harlune = dynamic_cast<const HarlunePrerequisiteData<float>*>(
      standard_->vocoder_prerequisite());
  ASSERT_NE(harlune, nullptr);
  EXPECT_EQ(harlune->mel_warper().sample_rate(), 16000.0f);

  const std::string saved =
      Saved([&](tts::FileResource* f) { return standard_->Save(f); });
  for (Kind kind : {Kind::kMemory, Kind::kStdio}) {
    std::unique_ptr<HmmVoice> again = LoadVoice(saved, kind);
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(again->Equals(*standard_, 0.0f));
  }
}

TEST_F(SpecializedHmmVoiceTest, GetPdfPerStream) {
  int index = 7;
  Pdf pdf;
  ASSERT_TRUE(standard_->GetPdf("x-a+h", MODEL_TYPE_MCP, 2, &index, &pdf));
  EXPECT_EQ(index, 0);
  ASSERT_EQ(pdf.size(), static_cast<size_t>(testutil::kMcpDimension));
  EXPECT_FLOAT_EQ(pdf[1].first, 0.1f);
  ASSERT_TRUE(standard_->GetPdf("x-h+a", MODEL_TYPE_DUR, 3, &index, &pdf));
  EXPECT_EQ(index, 1);
  ASSERT_EQ(pdf.size(), 1u);
  EXPECT_FLOAT_EQ(pdf[0].first, 6.0f);
  ASSERT_TRUE(standard_->GetPdf("x-h+a", MODEL_TYPE_LF0, 0, &index, &pdf));
  EXPECT_EQ(pdf.size(), static_cast<size_t>(testutil::kLf0Dimension));
  // Streams the voice lacks, and states outside the pools.
  pdf.assign(2, {9.0f, 9.0f});
  for (ModelType type : {MODEL_TYPE_ME, MODEL_TYPE_SUPRA_SEGMENTAL}) {
    EXPECT_FALSE(standard_->GetPdf("x-a+h", type, 0, &index, &pdf));
    EXPECT_EQ(index, -1);
    EXPECT_EQ(pdf.size(), 2u);
  }
  EXPECT_FALSE(standard_->GetPdf("x-a+h", MODEL_TYPE_MCP, 5, &index, &pdf));
  EXPECT_FALSE(standard_->GetPdf("x-a+h", MODEL_TYPE_MCP, -1, &index, &pdf));
}

TEST_F(SpecializedHmmVoiceTest, WholeUtteranceRendersEveryFrame) {
  TreeMap params("hmms.sils_duration 0 ;");
  UtteranceData request;
  const std::vector<int16> samples = Whole("h a l a", params, &request);
  // "a" models last 3 frames a state, the others 6.
  const int frames = 30 + 15 + 30 + 15;
  ASSERT_EQ(samples.size(), static_cast<size_t>(frames * kPeriod));
  // The last frame is rendered too.
  EXPECT_TRUE(std::any_of(samples.end() - kPeriod, samples.end(),
                          [](int16 s) { return s != 0; }));
  EXPECT_TRUE(std::any_of(samples.begin(), samples.begin() + kPeriod,
                          [](int16 s) { return s != 0; }));
  // F0 track: one row per frame, voiced frames of "a" at 120 Hz.
  const Track& f0 = *request.parametric_track;
  ASSERT_EQ(f0.num_frames(), frames);
  EXPECT_NEAR(f0.value(30 + 7, 0), 120.0f, 1.0f);
  EXPECT_EQ(f0.value(0, 0), 0.0f);
  EXPECT_NEAR(f0.time(frames - 1), (frames - 1) * 0.005f, 1e-5);
  // Write-back: unit names, durations and F0 means per target item.
  LinguisticUtterance* utt = request.linguistic_utterance;
  float seconds = 0.0f;
  int i = 0;
  for (LinguisticItem* item = utt->Specification()->head(); item != nullptr;
       item = item->next(), ++i) {
    const TreeMap* uf = item->Get("uf")->AsFeats();
    EXPECT_EQ(uf->Get("unit_name")->AsString(), item->Get("name")->AsString());
    seconds += uf->Get("duration")->AsFloat();
    const bool is_a = i % 2 == 1;
    // The trajectory is smoothed towards the voicing boundaries.
    EXPECT_NEAR(uf->Get("f0_mid")->AsFloat(), is_a ? 120.0f : 0.0f, 3.0f);
  }
  EXPECT_NEAR(seconds * 16000, samples.size(), 1.0f);
}

TEST_F(SpecializedHmmVoiceTest, BufferedMatchesWholeForEveryCapacity) {
  TreeMap params("hmms.sils_duration 0 ;");
  UtteranceData request;
  const std::vector<int16> whole = Whole("h a l a", params, &request);
  ASSERT_FALSE(whole.empty());
  for (int capacity : {1, 37, 80, 200, 1000000}) {
    LinguisticUtterance utt;
    const std::vector<int16> buffered =
        Buffered("h a l a", params, capacity, &utt);
    EXPECT_EQ(buffered, whole) << "capacity " << capacity;
    // The written timing covers exactly the samples delivered.
    const LinguisticItem* last = utt.Specification()->tail();
    EXPECT_NEAR(last->Get("end")->AsFloat() * 16000, buffered.size(), 0.5)
        << capacity;
    EXPECT_FALSE(last->Contains("mid"));
  }
}

TEST_F(SpecializedHmmVoiceTest, DurationsFromTheModels) {
  // Default silences: the first and last models last 200 ms (40 frames).
  TreeMap params;
  LinguisticUtterance utt;
  BuildTargets("h a l a", &utt);
  HmmSynthesizerImp<StandardHmmVoiceTraits> imp(standard_);
  std::unique_ptr<HmmSynthesisState> state(
      imp.CreateSynthesisState(&params, &utt));
  ASSERT_NE(state, nullptr);
  ASSERT_TRUE(imp.SetupModels(state->params(), &utt, state->utterance_hmm(),
                              nullptr, nullptr, false, false));
  const UtteranceHmm& hmm = *state->utterance_hmm();
  ASSERT_EQ(hmm.models.size(), 4u);
  EXPECT_EQ(hmm.models[0]->duration(), 40);
  EXPECT_EQ(hmm.models[1]->duration(), 15);
  EXPECT_EQ(hmm.models[2]->duration(), 30);
  EXPECT_EQ(hmm.models[3]->duration(), 40);
  EXPECT_EQ(hmm.num_frames, 125);
  EXPECT_EQ(hmm.num_states, 20);
  EXPECT_EQ(hmm.models[1]->states()[0].mcp_pdf_index, 0);
  EXPECT_EQ(hmm.models[2]->states()[0].mcp_pdf_index, 1);
}

TEST_F(SpecializedHmmVoiceTest, EmptySpecificationGivesNoSamples) {
  TreeMap params;
  UtteranceData request;
  request.linguistic_utterance = new LinguisticUtterance;
  ASSERT_TRUE(standard_->Synthesize(&params, nullptr, &request));
  ASSERT_NE(request.waveform, nullptr);
  EXPECT_TRUE(request.waveform->wave() == nullptr ||
              request.waveform->wave()->samples().empty());
  LinguisticUtterance utt;
  std::unique_ptr<CommonHmmSynthesisState> state(
      standard_->InitBuffered(&params, nullptr, &utt));
  ASSERT_NE(state, nullptr);
  int16 buffer[80];
  EXPECT_EQ(standard_->BufferedFrame(nullptr, buffer, 80, state.get()), 0);
  EXPECT_EQ(state->status(), kBufferedFinished);
}

TEST_F(SpecializedHmmVoiceTest, NoVocoderFinishesBufferedSynthesis) {
  TreeMap params("hmms.no_vocoder true ;");
  LinguisticUtterance utt;
  BuildTargets("h a", &utt);
  std::unique_ptr<CommonHmmSynthesisState> state(
      standard_->InitBuffered(&params, nullptr, &utt));
  ASSERT_NE(state, nullptr);
  int16 buffer[80];
  EXPECT_EQ(standard_->BufferedFrame(nullptr, buffer, 80, state.get()), 0);
  EXPECT_EQ(state->status(), kBufferedFinished);
}

}  // namespace
}  // namespace hmm
}  // namespace kelvo
}  // namespace zovoru
