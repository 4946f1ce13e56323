// The HMM voices over the code-built test voice: loading through the voice
// factory, saving and comparing, PDF lookups, model set-up with its
// durations, whole-utterance and buffered synthesis, and a request's
// speech-morphing transform on its way through the HMM synthesizer.
#include "zovoru/kelvo/engine/hmm/synthesizer/specialized_hmm_voice.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "base/fuzz_seed_testutil.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "zovoru/kelvo/engine/common/core/stored_form_testutil.h"
#include "zovoru/kelvo/engine/hmm/core/hmm_voice_testutil.h"
#include "zovoru/kelvo/engine/hmm/synthesizer/hmm_synthesizer.h"
#include "zovoru/kelvo/engine/hmm/synthesizer/hmm_synthesizer_imp.h"
#include "zovoru/kelvo/engine/hmm/synthesizer/synthesis_targets_testutil.h"
#include "zovoru/kelvo/engine/hmm/synthesizer_common/abstract_voice_factory.h"
#include "zovoru/kelvo/engine/hmm/synthesizer_common/synthesizer_common.h"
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
using testutil::BuildTargets;

// Samples per frame of the test voice: at 16000 Hz a 5 ms frame holds 16000 * 0.005 = 80 samples.
// The expected waveform lengths below are frame counts times this value.
constexpr int kPeriod = 80;

// The code-built standard voice as a voice file.
std::string SavedTestVoice() {
  testutil::TestVoice voice;
  testutil::BuildStandardVoice(&voice, false);
  return Saved([&](tts::FileResource* f) { return voice.Save(f); });
}

// A voice loaded the way the synthesizer loads one: identification line,
// voice factory, Load. Binary voices keep pointers into an in-memory file,
// so `file` must outlive the voice.
std::unique_ptr<HmmVoice> LoadVoice(Source* file) {
  VoiceInfo info(VoiceInfo::VOICE_TYPE_UNKNOWN);
  // Identification line, factory and Load all work on the same open file, so their order matters.
  // A failure in any of the three comes back as null, which the callers turn into a test failure.
  if (info.ReadHeader(file->get()) == VoiceInfo::VOICE_TYPE_UNKNOWN) {
    return nullptr;
  }
  std::unique_ptr<HmmVoice> voice(
      AbstractVoiceFactory::CreateVoice(file->get()));
  if (voice == nullptr || !voice->Load(file->get(), nullptr)) return nullptr;
  return voice;
}

// Every test gets its own voice, written to bytes and loaded back, so a test may change the PDF
// pools (as TotalLengthWithoutVarianceFails does) without touching the others.
class SpecializedHmmVoiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    file_.reset(new Source(Kind::kMemory, SavedTestVoice()));
    voice_ = LoadVoice(file_.get());
    ASSERT_NE(voice_, nullptr);
    // The factory picks the class from the file's header, so this cast also checks that a saved
    // standard voice comes back as one. standard_ is a plain view of the object that voice_ owns.
    standard_ = dynamic_cast<StandardHmmVoice*>(voice_.get());
    ASSERT_NE(standard_, nullptr);
  }

  // Whole-utterance samples of `text` with `params`.
  std::vector<int16> Whole(const std::string& text, const TreeMap& params,
                           UtteranceData* request) {
    request->linguistic_utterance = new LinguisticUtterance;
    BuildTargets(text, request->linguistic_utterance);
    // The helper returns a value, so gtest's ASSERT macros cannot be used in it. A failed
    // synthesis is recorded here and the code below goes on with whatever the request holds.
    EXPECT_TRUE(standard_->Synthesize(&params, nullptr, request));
    // Without a waveform the result is an empty vector, so callers that need sound check for
    // emptiness before comparing.
    if (request->waveform == nullptr || request->waveform->wave() == nullptr) {
      return {};
    }
    return request->waveform->wave()->samples();
  }

  // Buffered samples of `text`, `capacity` at a time.
  std::vector<int16> Buffered(const std::string& text, const TreeMap& params,
                              int capacity, LinguisticUtterance* utt) {
    BuildTargets(text, utt);
    // The state is created from `params` and `utt`, and both belong to the caller, so they outlive
    // it.
    std::unique_ptr<CommonHmmSynthesisState> state(
        standard_->InitBuffered(&params, nullptr, utt));
    EXPECT_NE(state, nullptr);
    if (state == nullptr) return {};
    EXPECT_EQ(state->status(), kBufferedReady);
    std::vector<int16> all;
    // Two extra elements hold a marker value behind the part the voice may fill. With capacity 37
    // the buffer has 39 elements, and buffer[37] must still read 12345 after each call.
    std::vector<int16> buffer(capacity + 2, 12345);
    for (int calls = 0; state->status() != kBufferedFinished; ++calls) {
      // Stops a synthesis that fails or makes no progress from hanging the test. The limit leaves
      // ample room: "h a l a" with unstretched silences has 7200 samples, so even one sample per
      // call needs far fewer than 100000 calls.
      if (calls > 100000 || state->status() == kBufferedFailed) {
        ADD_FAILURE() << "buffered synthesis does not finish";
        break;
      }
      const int n = standard_->BufferedFrame(nullptr, buffer.data(), capacity,
                                             state.get());
      EXPECT_LE(n, capacity);
      EXPECT_EQ(buffer[capacity], 12345) << "wrote past the capacity";
      // A call may deliver fewer samples than the capacity, so just the first n elements are new;
      // the rest are left from earlier calls.
      all.insert(all.end(), buffer.begin(), buffer.begin() + n);
    }
    // A finished state delivers nothing more.
    EXPECT_EQ(
        standard_->BufferedFrame(nullptr, buffer.data(), capacity, state.get()),
        0);
    return all;
  }

  // Members are destroyed in reverse order of declaration, so voice_ goes before file_. Keep this
  // order: a voice may hold pointers into the file's memory.
  std::unique_ptr<Source> file_;
  std::unique_ptr<HmmVoice> voice_;
  StandardHmmVoice* standard_ = nullptr;
};

TEST_F(SpecializedHmmVoiceTest, LoadsSavesAndCompares) {
  EXPECT_EQ(standard_->compression_type(), 0);
  EXPECT_EQ(standard_->GetCepstralOrder(), testutil::kMcpDimension - 1);
  // The accessor returns a base pointer; the cast checks that a standard voice comes with the
  // float tables, set up for the voice's own sample rate.
  const auto* harlune = dynamic_cast<const HarlunePrerequisiteData<float>*>(
      standard_->vocoder_prerequisite());
  ASSERT_NE(harlune, nullptr);
  EXPECT_EQ(harlune->mel_warper().sample_rate(), 16000.0f);

  const std::string saved =
      Saved([&](tts::FileResource* f) { return standard_->Save(f); });
  // The same bytes serve as a seed for the voice fuzzer, which gives it a well-formed standard
  // voice to start from.
  fuzz_testing::WriteFuzzSeed("zovoru/kelvo/engine/hmm/synthesizer",
                              "specialized_hmm_voice_fuzzer", "standard",
                              saved);
  // Runs the loader over both kinds of source, an in-memory file and a stdio stream. The tolerance
  // of 0 in Equals asks for an exact round trip of the stored values.
  for (Kind kind : {Kind::kMemory, Kind::kStdio}) {
    Source file(kind, saved);
    std::unique_ptr<HmmVoice> again = LoadVoice(&file);
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(again->Equals(*standard_, 0.0f));
  }
}

TEST_F(SpecializedHmmVoiceTest, GetPdfPerStream) {
  // Starts at a value that none of the lookups should produce, so the first check shows that
  // GetPdf really wrote the index.
  int index = 7;
  Pdf pdf;
  ASSERT_TRUE(standard_->GetPdf("x-a+h", MODEL_TYPE_MCP, 2, &index, &pdf));
  EXPECT_EQ(index, 0);
  ASSERT_EQ(pdf.size(), static_cast<size_t>(testutil::kMcpDimension));
  EXPECT_FLOAT_EQ(pdf[1].first, 0.1f);
  // "h" falls into a different leaf than "a", hence index 1. A duration PDF has one dimension, and
  // its first member is the mean: 6 frames for a state of "h", against 3 for a state of "a".
  ASSERT_TRUE(standard_->GetPdf("x-h+a", MODEL_TYPE_DUR, 3, &index, &pdf));
  EXPECT_EQ(index, 1);
  ASSERT_EQ(pdf.size(), 1u);
  EXPECT_FLOAT_EQ(pdf[0].first, 6.0f);
  ASSERT_TRUE(standard_->GetPdf("x-h+a", MODEL_TYPE_LF0, 0, &index, &pdf));
  EXPECT_EQ(pdf.size(), static_cast<size_t>(testutil::kLf0Dimension));
  // Streams the voice lacks, and states outside the pools.
  pdf.assign(2, {9.0f, 9.0f});
  // For a stream the voice does not have, GetPdf returns false and sets the index to -1 but leaves
  // the caller's PDF alone: the two entries assigned above are still there.
  for (ModelType type : {MODEL_TYPE_ME, MODEL_TYPE_SUPRA_SEGMENTAL}) {
    EXPECT_FALSE(standard_->GetPdf("x-a+h", type, 0, &index, &pdf));
    EXPECT_EQ(index, -1);
    EXPECT_EQ(pdf.size(), 2u);
  }
  // The models have five states, so 0 to 4 are the usable state numbers; 5 and -1 are the nearest
  // values on either side.
  EXPECT_FALSE(standard_->GetPdf("x-a+h", MODEL_TYPE_MCP, 5, &index, &pdf));
  EXPECT_FALSE(standard_->GetPdf("x-a+h", MODEL_TYPE_MCP, -1, &index, &pdf));
}

TEST_F(SpecializedHmmVoiceTest, WholeUtteranceRendersEveryFrame) {
  // With a silence duration of 0 the first and last models keep the durations of their PDFs. The
  // default would stretch both to 200 ms, as DurationsFromTheModels shows.
  TreeMap params("hmms.sils_duration 0 ;");
  UtteranceData request;
  const std::vector<int16> samples = Whole("h a l a", params, &request);
  // "a" models last 3 frames a state, the others 6.
  const int frames = 30 + 15 + 30 + 15;
  // Each model has five states: "h" and "l" take 5 * 6 = 30 frames, each "a" takes 5 * 3 = 15.
  // That makes 90 frames, or 90 * 80 = 7200 samples.
  ASSERT_EQ(samples.size(), static_cast<size_t>(frames * kPeriod));
  // The last frame is rendered too.
  EXPECT_TRUE(std::any_of(samples.end() - kPeriod, samples.end(),
                          [](int16 s) { return s != 0; }));
  EXPECT_TRUE(std::any_of(samples.begin(), samples.begin() + kPeriod,
                          [](int16 s) { return s != 0; }));
  // F0 track: one row per frame, voiced frames of "a" at 120 Hz.
  const Track& f0 = *request.parametric_track;
  ASSERT_EQ(f0.num_frames(), frames);
  // Frames 30 to 44 belong to the first "a", so frame 37 is its middle, far from the voicing
  // boundaries where smoothing pulls the value off 120 Hz. Frame 0 lies in the unvoiced "h" and
  // reads 0.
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
    // The items run h, a, l, a, so the odd positions 1 and 3 are the voiced ones.
    const bool is_a = i % 2 == 1;
    // The trajectory is smoothed towards the voicing boundaries.
    EXPECT_NEAR(uf->Get("f0_mid")->AsFloat(), is_a ? 120.0f : 0.0f, 3.0f);
  }
  // The written durations must add up to the rendered signal: 0.45 s * 16000 = 7200 samples. One
  // sample of slack covers the rounding of summed floats.
  EXPECT_NEAR(seconds * 16000, samples.size(), 1.0f);
}

TEST_F(SpecializedHmmVoiceTest, BufferedMatchesWholeForEveryCapacity) {
  TreeMap params("hmms.sils_duration 0 ;");
  UtteranceData request;
  const std::vector<int16> whole = Whole("h a l a", params, &request);
  ASSERT_FALSE(whole.empty());
  // The sizes cover one sample per call, a size that does not divide a frame (37), exactly one
  // frame, two and a half frames (200), and more than the whole utterance. Samples left over from
  // a frame must carry over to the next call for the results to agree.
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
    // Whole synthesis writes the same timing on every item.
    const LinguisticItem* w =
        request.linguistic_utterance->Specification()->head();
    // Walks both utterances in step. The ASSERT on `w` stops the test before a null item is read
    // if whole synthesis produced a shorter list. Start and end are compared exactly, so both
    // paths have to compute the times in the same way.
    for (const LinguisticItem* b = utt.Specification()->head(); b != nullptr;
         b = b->next(), w = w->next()) {
      ASSERT_NE(w, nullptr);
      ASSERT_TRUE(w->Contains("end"));
      EXPECT_EQ(w->Get("start")->AsFloat(), b->Get("start")->AsFloat());
      EXPECT_EQ(w->Get("end")->AsFloat(), b->Get("end")->AsFloat());
    }
  }
}

TEST_F(SpecializedHmmVoiceTest, DurationsFromTheModels) {
  // Default silences: the first and last models last 200 ms (40 frames).
  TreeMap params;
  LinguisticUtterance utt;
  BuildTargets("h a l a", &utt);
  // Uses the implementation class directly, so the models can be examined right after set-up,
  // before any parameters or samples are generated.
  HmmSynthesizerImp<StandardHmmVoiceTraits> imp(standard_);
  std::unique_ptr<HmmSynthesisState> state(
      imp.CreateSynthesisState(&params, &utt));
  ASSERT_NE(state, nullptr);
  ASSERT_TRUE(imp.SetupModels(state->params(), &utt, state->utterance_hmm(),
                              nullptr, nullptr, false, false));
  const UtteranceHmm& hmm = *state->utterance_hmm();
  ASSERT_EQ(hmm.models.size(), 4u);
  // 200 ms at 5 ms a frame gives 40 frames, replacing the 30 and 15 that the PDFs of the first and
  // last models would give. The inner models keep their 15 and 30, so the total is 40 + 15 + 30 +
  // 40 = 125.
  EXPECT_EQ(hmm.models[0]->duration(), 40);
  EXPECT_EQ(hmm.models[1]->duration(), 15);
  EXPECT_EQ(hmm.models[2]->duration(), 30);
  EXPECT_EQ(hmm.models[3]->duration(), 40);
  EXPECT_EQ(hmm.num_frames, 125);
  EXPECT_EQ(hmm.num_states, 20);
  // The index tells which leaf the mel-cepstral PDF came from: "a" uses leaf 0, while "l" lands in
  // leaf 1.
  EXPECT_EQ(hmm.models[1]->states()[0].mcp_pdf_index, 0);
  EXPECT_EQ(hmm.models[2]->states()[0].mcp_pdf_index, 1);
}

TEST_F(SpecializedHmmVoiceTest, EmptySpecificationGivesNoSamples) {
  TreeMap params;
  UtteranceData request;
  // An utterance without any target items is valid input: synthesis succeeds and delivers nothing,
  // instead of reporting an error.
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
  // One call is enough to move an empty utterance to the finished status, so a caller that polls
  // until then does not loop forever.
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
  // With the vocoder switched off there are no samples to wait for. The first call returns 0 and
  // must still finish the state, or a polling caller would never stop.
  EXPECT_EQ(standard_->BufferedFrame(nullptr, buffer, 80, state.get()), 0);
  EXPECT_EQ(state->status(), kBufferedFinished);
}

TEST_F(SpecializedHmmVoiceTest, TotalLengthMode) {
  HmmSynthesizerImp<StandardHmmVoiceTraits> imp(standard_);
  struct Case {
    const char* params;
    bool ok;
  } kCases[] = {{"hmms.total_length_secs 0.5 ;", true},
                // 10 frames for 20 states.
                {"hmms.total_length_secs 0.05 ;", false}};
  // 0.5 s asks for 100 frames, which the 20 states can share out. 0.05 s asks for just 10, fewer
  // than one per state, and set-up has to refuse it.
  for (const Case& c : kCases) {
    TreeMap params(c.params);
    LinguisticUtterance utt;
    BuildTargets("h a l a", &utt);
    std::unique_ptr<HmmSynthesisState> state(
        imp.CreateSynthesisState(&params, &utt));
    ASSERT_NE(state, nullptr);
    // Has to exist before SetupModels runs, since the refusal is recognised by its log message.
    LogCapture log;
    EXPECT_EQ(imp.SetupModels(state->params(), &utt, state->utterance_hmm(),
                              nullptr, nullptr, false, false),
              c.ok)
        << c.params;
    const UtteranceHmm& hmm = *state->utterance_hmm();
    if (!c.ok) {
      EXPECT_THAT(log.text(), HasSubstr("Specified utterance length is too "
                                        "short"));
      // A refused length leaves no models behind, so there is nothing half set up for a later step
      // to pick up.
      EXPECT_TRUE(hmm.models.empty());
      continue;
    }
    // 100 frames wanted, 90 frames of means, 20 unit variances.
    EXPECT_FLOAT_EQ(state->params()->dur_factor, 0.5f);
    // The edge models keep their means.
    EXPECT_EQ(hmm.models[0]->duration(), 30);
    // The spare 10 frames over a variance sum of 20 give the factor 10 / 20 = 0.5, added per unit
    // of variance. A state of the inner "a" gets 3 + 0.5 frames and one of "l" 6 + 0.5, so these
    // models come to about 17.5 and 32.5. With the unchanged edges of 30 and 15 the sum is 95, not
    // the 100 asked for; the tolerance of one frame covers rounding to whole frames.
    EXPECT_EQ(hmm.models[3]->duration(), 15);
    EXPECT_NEAR(hmm.num_frames, 95, 1);
  }
}

TEST_F(SpecializedHmmVoiceTest, TotalLengthWithoutVarianceFails) {
  // Sets the variance, the second member of each pair, to 0 in every duration PDF. The frames
  // missing from the requested length are shared out in proportion to the variances, so nothing is
  // left to stretch: "h a" has 45 frames of means against the 100 asked for.
  for (auto& state :
       *standard_->mutable_pdf_pools()->duration_pool.mutable_states()) {
    for (Pdf& pdf : state) pdf[0].second = 0.0f;
  }
  HmmSynthesizerImp<StandardHmmVoiceTraits> imp(standard_);
  TreeMap params("hmms.total_length_secs 0.5 ;");
  LinguisticUtterance utt;
  BuildTargets("h a", &utt);
  std::unique_ptr<HmmSynthesisState> state(
      imp.CreateSynthesisState(&params, &utt));
  ASSERT_NE(state, nullptr);
  LogCapture log;
  EXPECT_FALSE(imp.SetupModels(state->params(), &utt, state->utterance_hmm(),
                               nullptr, nullptr, false, false));
  EXPECT_THAT(log.text(), HasSubstr("Cannot fit the utterance length"));
}

TEST_F(SpecializedHmmVoiceTest, SavedParametersBelongToTheUtterance) {
  TreeMap params("hmms.save_gen_params true ; hmms.sils_duration 0 ;");
  UtteranceData request;
  const std::vector<int16> samples = Whole("h a", params, &request);
  const TreeMap& features = *request.linguistic_utterance->features();
  ASSERT_TRUE(features.Contains("p_mcp"));
  ASSERT_TRUE(features.Contains("p_f0"));
  // The voice has no ME stream, so no such track is saved.
  EXPECT_FALSE(features.Contains("p_me"));
  const Val* mcp = features.Get("p_mcp");
  ASSERT_EQ(mcp->type, Val::VAL_LIST);
  // The value must own its data: the utterance is read after Synthesize has returned, when the
  // memory used during generation may be gone.
  EXPECT_TRUE(mcp->owned);
  // The list has one entry per frame: "h a" gives 3600 samples, so 3600 / 80 = 45 entries. Each
  // entry holds a third of the PDF's dimensions.
  ASSERT_EQ(mcp->AsValList().size(), samples.size() / kPeriod);
  EXPECT_EQ(mcp->AsValList()[0].AsFloatList().size(),
            static_cast<size_t>(testutil::kMcpDimension / 3));
  EXPECT_EQ(features.Get("p_f0")->AsValList().size(), samples.size() / kPeriod);
}

// "hybrid_type" "vinsak" refines the spectrum towards the utterance's
// natural track and reports the refinement; without its configuration the
// synthesis fails instead of ending the process.
TEST_F(SpecializedHmmVoiceTest, RefinesTowardsNaturalTracks) {
  const std::string lmge_path = ::testing::TempDir() + "/lmge_run.txt";
  const std::string config = "hmms.sils_duration 0 ; hybrid_type \"vinsak\" ; ";
  Track natural;
  // As long as the synthesized "h a": 30 frames for "h" and 15 for "a".
  ASSERT_TRUE(natural.Resize(45, testutil::kMcpDimension));
  for (int t = 0; t < 45; ++t) {
    for (int d = 0; d < testutil::kMcpDimension; ++d) {
      natural.set_value(t, d, d < 4 ? 0.3f : 0.0f);
    }
  }
  // Fills both requests in the same way, so that the failing and the succeeding run differ just in
  // their configuration.
  auto prepare = [&](UtteranceData* request) {
    request->linguistic_utterance = new LinguisticUtterance;
    BuildTargets("h a", request->linguistic_utterance);
    for (LinguisticItem* item =
             request->linguistic_utterance->Specification()->head();
         item != nullptr; item = item->next()) {
      item->AddFeatureSet("uf");
      item->Get("uf")->AsFeats()->Set("val_duration",
                                      new Val(Val::MakeFloat(0.1f)));
    }
    TreeMap* features = request->linguistic_utterance->features();
    features->AddFeatureSet("lmge");
    // The feature is given the address of `natural`, which is declared before both requests and
    // therefore outlives them.
    features->Get("lmge")->AsFeats()->Set("spectrum",
                                          new Val(Val::VOID, &natural));
  };
  {
    // First run, with "hybrid_type" set but none of the "lmge" settings: Synthesize has to return
    // false and log which feature is missing. The block ends the log capture before the second
    // run.
    TreeMap params(config);
    UtteranceData request;
    prepare(&request);
    LogCapture log;
    EXPECT_FALSE(standard_->Synthesize(&params, nullptr, &request));
    EXPECT_THAT(log.text(), HasSubstr("Feature 'lmge' not found"));
  }
  TreeMap params(config +
                 "engine_sample_rate 16000 ; lmge.s_l 0 ; lmge.s_m 0.5 ; "
                 "lmge.s_u 1 ; lmge.cepstral_warping \"time\" ; "
                 "lmge.swop_frame_shift 80 ; lmge.use_join_cost false ; "
                 "lmge.iterations 2 ; lmge_diag_file \"" +
                 lmge_path + "\" ;");
  UtteranceData request;
  prepare(&request);
  ASSERT_TRUE(standard_->Synthesize(&params, nullptr, &request));
  // The refinement changes the spectrum but not the timing: still 45 frames of 80 samples.
  EXPECT_EQ(request.waveform->wave()->samples().size(), 45u * 80u);
  std::ifstream in(lmge_path);
  std::string line;
  int lines = 0;
  while (std::getline(in, line)) ++lines;
  // The refinement's report has one line per mel-cepstral dimension of the PDFs.
  EXPECT_EQ(lines, testutil::kMcpDimension);
}

TEST_F(SpecializedHmmVoiceTest, DiagnosticsOfAStandardVoice) {
  const std::string dir = ::testing::TempDir();
  const std::string durs = dir + "/durs.txt";
  const std::string report = dir + "/report.txt";
  const std::string lmge = dir + "/lmge.txt";
  TreeMap params(
      "hmms.verbose true ; hmms.sils_duration 0 ; "
      "trace_durs_file \"" +
      durs + "\" ; hmm_diag_file \"" + report + "\" ; lmge_diag_file \"" +
      lmge + "\" ;");
  UtteranceData request;
  Whole("h a", params, &request);
  // Reads a whole file into a string. A file that cannot be opened also gives an empty string, so
  // an expected empty report needs a separate check that the file exists.
  auto read = [](const std::string& path) {
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), {});
  };
  // Each line gives the model's name and its number of states, then a pair for every state. The
  // first number of a pair is the frame count, 6 for "h" and 3 for "a"; the second is 0 in the
  // unvoiced "h" and 1 in the voiced "a".
  EXPECT_EQ(read(durs),
            "x-h+a 5   6 0   6 0   6 0   6 0   6 0\n"
            "h-a+x 5   3 1   3 1   3 1   3 1   3 1\n");
  EXPECT_THAT(read(report), HasSubstr("number of HMMs        -> 2"));
  EXPECT_THAT(read(report), HasSubstr("yes\t- C-a"));
  // No refinement ran: the file exists and is empty.
  std::ifstream lmge_file(lmge);
  EXPECT_TRUE(lmge_file.good());
  EXPECT_EQ(read(lmge), "");
  // The durations went to the trace file, so they are not attached to the utterance as well; the
  // second request below takes the other route.
  EXPECT_FALSE(
      request.linguistic_utterance->features()->Contains("hmm_state_durs"));

  // Without the trace file the durations travel with the utterance.
  TreeMap verbose("hmms.verbose true ;");
  UtteranceData second;
  Whole("h a", verbose, &second);
  const TreeMap& features = *second.linguistic_utterance->features();
  ASSERT_TRUE(features.Contains("hmm_state_durs"));
  HmmDiagsProto diags;
  // The feature holds a serialized message in a string, so it is parsed before its fields can be
  // compared.
  ASSERT_TRUE(
      diags.ParseFromString(features.Get("hmm_state_durs")->AsString()));
  ASSERT_EQ(diags.model_size(), 2);
  // The last model lasts 200 ms: 40 frames over 5 states.
  EXPECT_EQ(diags.model(1).state(0).num_frames(), 8);
}

// A standard voice that shows whether its vocoder tables exist yet.
class TablePeekingVoice : public StandardHmmVoice {
 public:
  // Reads the member directly. Going through vocoder_prerequisite() would create the tables and so
  // defeat the check.
  bool has_tables() const { return vocoder_prerequisite_ != nullptr; }
};

TEST_F(SpecializedHmmVoiceTest, HarmonicTablesAreMadeOnlyWhenAskedFor) {
  Source file(Kind::kMemory, SavedTestVoice());
  VoiceInfo info(VoiceInfo::VOICE_TYPE_UNKNOWN);
  ASSERT_NE(info.ReadHeader(file.get()), VoiceInfo::VOICE_TYPE_UNKNOWN);
  // Loaded by hand instead of through LoadVoice, because the factory would create its own class
  // and not this one. The header must still be read from the file before Load.
  TablePeekingVoice voice;
  ASSERT_TRUE(voice.Load(file.get(), nullptr));
  // The pulse-excited synthesis needs no tables.
  TreeMap params;
  UtteranceData request;
  request.linguistic_utterance = new LinguisticUtterance;
  BuildTargets("h a l a", request.linguistic_utterance);
  ASSERT_TRUE(voice.Synthesize(&params, nullptr, &request));
  EXPECT_FALSE(voice.has_tables());
  const auto* harlune = dynamic_cast<const HarlunePrerequisiteData<float>*>(
      voice.vocoder_prerequisite());
  ASSERT_NE(harlune, nullptr);
  EXPECT_TRUE(voice.has_tables());
  EXPECT_EQ(harlune->mel_warper().sample_rate(), 16000.0f);
  // A second call returns the same object: the tables are made once and kept by the voice.
  EXPECT_EQ(voice.vocoder_prerequisite(), harlune);
}

TEST_F(SpecializedHmmVoiceTest, CompressedBinaryVoiceSpeaksTheSame) {
  BinaryHmmVoice binary;
  ASSERT_TRUE(binary.Compress(*standard_));
  // The storage kinds have distinct numbers: 0 for standard, 1 and 2 for the 16-bit and 8-bit
  // quantized voices, 3 for binary.
  EXPECT_EQ(binary.compression_type(), 3);
  ASSERT_NE(binary.vocoder_prerequisite(), nullptr);
  const std::string saved =
      Saved([&](tts::FileResource* f) { return binary.Save(f); });
  fuzz_testing::WriteFuzzSeed("zovoru/kelvo/engine/hmm/synthesizer",
                              "specialized_hmm_voice_fuzzer", "binary", saved);
  // Read in place from memory: the file outlives the voice.
  Source file(Kind::kMemory, saved);
  std::unique_ptr<HmmVoice> loaded = LoadVoice(&file);
  ASSERT_NE(loaded, nullptr);
  // The header of the saved file has to lead the factory to the binary class, without being told
  // which kind to expect.
  auto* loaded_binary = dynamic_cast<BinaryHmmVoice*>(loaded.get());
  ASSERT_NE(loaded_binary, nullptr);

  TreeMap params("hmms.sils_duration 0 ;");
  UtteranceData request;
  const std::vector<int16> reference = Whole("h a l a", params, &request);
  // Checks the voice compressed in memory and the one read back from its file, so a fault in
  // saving or loading can be told apart from one in compression.
  for (BinaryHmmVoice* voice : {&binary, loaded_binary}) {
    SCOPED_TRACE(voice == &binary ? "compressed" : "loaded");
    UtteranceData compressed;
    compressed.linguistic_utterance = new LinguisticUtterance;
    BuildTargets("h a l a", compressed.linguistic_utterance);
    ASSERT_TRUE(voice->Synthesize(&params, nullptr, &compressed));
    // The binary kind keeps every value: the same samples.
    EXPECT_EQ(compressed.waveform->wave()->samples(), reference);
    LinguisticUtterance utt;
    BuildTargets("h a l a", &utt);
    std::unique_ptr<CommonHmmSynthesisState> state(
        voice->InitBuffered(&params, nullptr, &utt));
    ASSERT_NE(state, nullptr);
    std::vector<int16> buffered;
    // 123 is not a multiple of the 80-sample frame, so calls end in the middle of frames here too.
    int16 buffer[123];
    // A failed state ends the loop as well; the comparison below then reports the missing samples.
    while (state->status() != kBufferedFinished &&
           state->status() != kBufferedFailed) {
      const int n = voice->BufferedFrame(nullptr, buffer, 123, state.get());
      buffered.insert(buffered.end(), buffer, buffer + n);
    }
    EXPECT_EQ(buffered, reference);
  }
  // Only a standard voice can be compressed, and not into the standard kind.
  LogCapture log;
  BinaryHmmVoice twice;
  EXPECT_FALSE(twice.Compress(binary));
  StandardHmmVoice standard_target;
  EXPECT_FALSE(standard_target.Compress(*standard_));
}

// Loads a saved voice into an object of the same class as the original, without the factory. A
// failed ASSERT leaves just this helper, so the calling test goes on after it.
template <typename Voice>
void LoadSaved(const Voice& voice, Source* file, Voice* loaded) {
  VoiceInfo info(VoiceInfo::VOICE_TYPE_UNKNOWN);
  ASSERT_NE(info.ReadHeader(file->get()), VoiceInfo::VOICE_TYPE_UNKNOWN);
  ASSERT_TRUE(loaded->Load(file->get(), nullptr));
  // Streamed pools own their data, as the compressed ones do.
  EXPECT_TRUE(loaded->pdf_pools().Equals(voice.pdf_pools(), 0.0f));
}

TEST_F(SpecializedHmmVoiceTest, QuantizedVoicesSpeakCloseToTheStandardOne) {
  TreeMap params("hmms.sils_duration 0 ;");
  UtteranceData request;
  const std::vector<int16> reference = Whole("h a l a", params, &request);
  ASSERT_FALSE(reference.empty());
  // The sum of the squared samples of the float voice's output, the yardstick for the quantization
  // error below.
  double energy = 0.0;
  for (int16 v : reference) energy += static_cast<double>(v) * v;
  // A generic lambda, because the two quantized voices are unrelated types here: it saves the
  // voice, loads it back and lets both copies speak.
  auto check = [&](auto* voice) {
    const std::string saved =
        Saved([&](tts::FileResource* f) { return voice->Save(f); });
    fuzz_testing::WriteFuzzSeed(
        "zovoru/kelvo/engine/hmm/synthesizer", "specialized_hmm_voice_fuzzer",
        voice->compression_type() == 1 ? "quantized16" : "quantized8", saved);
    Source file(Kind::kStdio, saved);
    // Derives the voice class from the pointer's type. `file` is declared first, so it outlives
    // the loaded voice.
    typename std::remove_pointer<decltype(voice)>::type loaded;
    LoadSaved(*voice, &file, &loaded);
    for (auto* v : {voice, &loaded}) {
      UtteranceData compressed;
      compressed.linguistic_utterance = new LinguisticUtterance;
      BuildTargets("h a l a", compressed.linguistic_utterance);
      ASSERT_TRUE(v->Synthesize(&params, nullptr, &compressed));
      const auto& samples = compressed.waveform->wave()->samples();
      // Same timing, and a signal that differs from the float voice's by a
      // small part of its energy.
      ASSERT_EQ(samples.size(), reference.size());
      double error = 0.0;
      for (size_t i = 0; i < samples.size(); ++i) {
        const double d = static_cast<double>(samples[i]) - reference[i];
        error += d * d;
      }
      // The squared error must stay below a twentieth of the signal's energy, a signal-to-noise
      // ratio of about 13 dB (10 * log10(20)). Quantized PDFs cannot reproduce the samples
      // exactly, so equality would be the wrong test.
      EXPECT_LT(error, 0.05 * energy) << voice->compression_type();
    }
  };
  Quantized16HmmVoice q16;
  ASSERT_TRUE(q16.Compress(*standard_));
  EXPECT_EQ(q16.compression_type(), 1);
  check(&q16);
  Quantized8HmmVoice q8;
  ASSERT_TRUE(q8.Compress(*standard_));
  EXPECT_EQ(q8.compression_type(), 2);
  check(&q8);
}

TEST_F(SpecializedHmmVoiceTest, ScaleFileArmsThePoleScalingPostfilter) {
  TreeMap plain("hmms.sils_duration 0 ;");
  UtteranceData request;
  const std::vector<int16> reference = Whole("h a l a", plain, &request);
  ASSERT_FALSE(reference.empty());
  // Writes `text` to a file in the test's temporary directory and returns its path, ready to be
  // used as a parameter value.
  auto write = [](const std::string& name, const std::string& text) {
    const std::string path = ::testing::TempDir() + "/" + name;
    FILE* f = fopen(path.c_str(), "w");
    EXPECT_NE(f, nullptr);
    fputs(text.c_str(), f);
    fclose(f);
    return path;
  };
  std::string strong;
  // The four contexts are the phones of "h a l a" with their neighbours, "x" standing for the
  // missing one at the end. With five states each this makes 20 lines such as "{abcdef-h+a
  // -s0}=-0.3", so every state of the utterance gets a factor.
  for (const char* key : {"-h+a", "-a+l", "-l+a", "-a+x"}) {
    for (int s = 0; s < 5; ++s) {
      strong +=
          std::string("{abcdef") + key + " -s" + std::to_string(s) + "}=-0.3\n";
    }
  }
  // Speaks the utterance with the given scale file. On failure it returns no samples and sets *ok
  // to false, so callers can tell a refused file from a silent result.
  auto synthesize = [&](const std::string& path, bool* ok) {
    TreeMap params("hmms.sils_duration 0 ; param_scale_over_emphasis 1 ;");
    params.Set("param_scale_factors_file", new Val(Val::MakeString(path)));
    UtteranceData scaled;
    scaled.linguistic_utterance = new LinguisticUtterance;
    BuildTargets("h a l a", scaled.linguistic_utterance);
    *ok = standard_->Synthesize(&params, nullptr, &scaled);
    return *ok ? scaled.waveform->wave()->samples() : std::vector<int16>();
  };
  bool ok = false;
  {
    // No entries: every factor 0, which leaves the spectrum as it was.
    LogCapture log;
    EXPECT_EQ(synthesize(write("empty.txt", "# nothing\n"), &ok), reference);
    EXPECT_TRUE(ok);
    EXPECT_THAT(log.text(), HasSubstr("No scale coefficients found"));
  }
  // A factor of -0.3 in every state changes the spectrum but not the timing: the sample count
  // matches the reference while the samples differ.
  const std::vector<int16> scaled =
      synthesize(write("strong.txt", strong), &ok);
  EXPECT_TRUE(ok);
  ASSERT_EQ(scaled.size(), reference.size());
  EXPECT_NE(scaled, reference);
  LogCapture log;
  // A file that cannot be opened fails the whole synthesis, unlike a file without entries, which
  // just logs a message and leaves the sound unchanged.
  synthesize(::testing::TempDir() + "/absent.txt", &ok);
  EXPECT_FALSE(ok);
  EXPECT_THAT(log.text(), HasSubstr("failed to open scale file"));
}

// A model of `n` states lasting `frames` frames each, with the test
// voice's PDFs of an "a" centre phone.
Model* NewModel(const StandardHmmVoice& voice,
                const SynthesisControlParams* params, const std::string& name,
                int n, uint32 frames) {
  Model* model = new Model(n, params, nullptr);
  model->set_name(name);
  for (int s = 0; s < n; ++s) {
    // Fills in by hand what SetupModels would otherwise supply. Since `s` selects the state in the
    // voice's pools, n must not exceed the five states stored there.
    Model::State& st = model->states()[s];
    int index = 0;
    voice.GetPdf("x-a+x", MODEL_TYPE_MCP, s, &index, &st.mcp_pdf);
    voice.GetPdf("x-a+x", MODEL_TYPE_LF0, s, &index, &st.lf0_pdf);
    st.voicing_weight = 1.0f;
    st.voiced = true;
    st.duration = frames;
  }
  // The model's total must agree with the durations just given to its states: n states of `frames`
  // frames each.
  float carry = 0.0f;
  model->SetTotalDuration(n * frames, 0, nullptr, &carry);
  return model;
}

TEST_F(SpecializedHmmVoiceTest, ShortUtterancesAndMiscountedFrames) {
  HmmSynthesizerImp<StandardHmmVoiceTraits> imp(standard_);
  // The first two cases agree with their models. {5, 1} claims more frames than the model has and
  // {1, 3} claims fewer, so buffers sized by the claimed count would be too long or too short.
  struct Case {
    int expected_total;  // the frame count the models claim
    uint32 frames;       // per state of a one-state model
  } kCases[] = {{1, 1}, {2, 2}, {5, 1}, {1, 3}};
  for (const Case& c : kCases) {
    TreeMap params;
    LinguisticUtterance utt;
    BuildTargets("a", &utt);
    std::unique_ptr<HmmSynthesisState> whole(
        imp.CreateSynthesisState(&params, &utt));
    std::unique_ptr<HmmSynthesisState> buffered(
        imp.CreateSynthesisState(&params, &utt));
    // Each state gets a model of its own with the same content, so the whole and the buffered run
    // cannot influence each other.
    for (HmmSynthesisState* state : {whole.get(), buffered.get()}) {
      ASSERT_NE(state, nullptr);
      UtteranceHmm* hmm = state->utterance_hmm();
      hmm->models.push_back(
          NewModel(*standard_, state->params(), "x-a+x", 1, c.frames));
      hmm->num_states = 1;
      hmm->num_frames = c.expected_total;
    }
    LogCapture log;
    Waveform waveform;
    Track f0;
    ASSERT_TRUE(Pdf2ZovoruConverter::ConvertToZovoru(
        whole.get(), *standard_, {12, 0, 3, true}, nullptr, nullptr, &waveform,
        nullptr, nullptr, &f0, nullptr));
    // Every frame counted is rendered; the masks cover exactly those.
    const std::vector<int16>& samples = waveform.wave()->samples();
    // The models' real durations decide the length, not the claimed count: {5, 1} gives 80 samples
    // and {1, 3} gives 240.
    EXPECT_EQ(samples.size(), c.frames * kPeriod);
    EXPECT_EQ(whole->generation()->voiced.size(), c.frames);
    EXPECT_EQ(f0.num_frames(), static_cast<int>(c.frames));
    if (static_cast<int>(c.frames) != c.expected_total) {
      EXPECT_THAT(log.text(), HasSubstr("Number of frames differ"));
    }
    // The buffered path in two steps: the parameters of the whole utterance are generated first,
    // then BufferedFrame turns them into samples piece by piece.
    ASSERT_TRUE(Pdf2ZovoruConverter::GenerateParameters(
        buffered.get(), *standard_, {12, 0, 3, true}, nullptr, nullptr,
        nullptr));
    std::vector<int16> out;
    int16 buffer[50];
    for (int calls = 0; buffered->status() != kBufferedFinished; ++calls) {
      // The longest case has 3 frames, or 240 samples, which takes 5 calls of 50. Reaching 100
      // calls means that the state does not finish.
      ASSERT_LT(calls, 100);
      const int n = HmmSynthesizerImp<StandardHmmVoiceTraits>::BufferedFrame(
          buffered.get(), buffer, 50);
      out.insert(out.end(), buffer, buffer + n);
    }
    EXPECT_EQ(out, samples);
  }
}

// The code-built standard voice as a voice file, with regression classes
// (class 0 for the mel-cepstra of the even states of "a" models, class 1 for
// the rest of "a" models) or without.
std::string SavedTestVoice(bool with_classes) {
  testutil::TestVoice voice;
  testutil::BuildStandardVoice(&voice, false, with_classes);
  return Saved([&](tts::FileResource* f) { return voice.Save(f); });
}

// What the HMM synthesizer makes of requests for `text` that carry a copy
// of `transform` (none when null), as the text normalizer hands a
// request's transform on: the whole waveform, then the buffered samples.
struct Spoken {
  // Stays false when whole synthesis fails, and `whole` is then left empty.
  bool whole_ok = false;
  std::vector<int16> whole;
  bool buffered_ok = false;
  // Gathers the chunks in order; buffered_ok tells whether the state reached the finished status,
  // so a partial signal can be recognised.
  std::vector<int16> buffered;
  // Whether each request still held its transform afterwards.
  bool whole_kept_transform = false;
  bool buffered_kept_transform = false;
  // The messages of both requests in the order they were logged: whole synthesis first, then
  // buffered.
  std::vector<std::string> log;
};

Spoken Speak(const std::string& voice_file, const std::string& text,
             const ZovoruMorphingTransform* transform) {
  Spoken spoken;
  Source file(Kind::kMemory, voice_file);
  TreeMap params("hmms.sils_duration 0 ;");
  // Each call of Speak loads the voice into a new synthesizer, so a transform applied in one case
  // cannot colour the next.
  HmmSynthesizer synthesizer(&params);
  EXPECT_TRUE(synthesizer.LoadVoice(file.get()));
  auto new_request = [&]() {
    auto request = std::make_unique<UtteranceData>();
    request->linguistic_utterance = new LinguisticUtterance;
    BuildTargets(text, request->linguistic_utterance);
    // Every request receives its own copy, because the synthesizer removes a transform it refuses.
    // The caller's transform stays intact for the second request and for later cases.
    if (transform != nullptr) {
      request->morphing_transform = new ZovoruMorphingTransform(*transform);
    }
    return request;
  };
  // Started after the voice is loaded, so the log holds just what the two requests cause.
  LogCapture log;
  std::unique_ptr<UtteranceData> whole = new_request();
  spoken.whole_ok = synthesizer.SynthesizeWhole(whole.get());
  if (spoken.whole_ok) spoken.whole = whole->waveform->wave()->samples();
  spoken.whole_kept_transform = whole->morphing_transform != nullptr;

  std::unique_ptr<UtteranceData> request = new_request();
  std::unique_ptr<BufferedSynthesisState> state(
      synthesizer.InitializeBuffered(request.get()));
  // Read before any chunk is made: the check of the transform belongs to the initialization, so a
  // refused one is already gone here.
  spoken.buffered_kept_transform = request->morphing_transform != nullptr;
  auto* handle = dynamic_cast<HmmBufferedState*>(state.get());
  int16 buffer[300];
  // The status is looked at before each chunk, so a state that is finished from the start is also
  // counted as a success. "a a" has 30 frames, or 2400 samples, which is 8 chunks of 300; the cap
  // only matters if the state never ends.
  for (int calls = 0; handle != nullptr && calls < 10000; ++calls) {
    const int status = handle->state()->status();
    if (status == kBufferedFinished) spoken.buffered_ok = true;
    if (status == kBufferedFinished || status == kBufferedFailed) break;
    const int n =
        synthesizer.SynthesizeChunk(request.get(), buffer, 300, state.get());
    spoken.buffered.insert(spoken.buffered.end(), buffer, buffer + n);
  }
  spoken.log = log.Texts();
  return spoken;
}

// A request's transform reaches the voice through the synthesizer's check:
// one that cannot apply is refused there, once, with its reason, and the
// utterance is spoken without it (whole and buffered alike); a usable one
// adapts the voice.
TEST(HmmSynthesizerTransformTest, TransformsThatCannotApplyAreRefusedOnce) {
  const std::string plain_voice = SavedTestVoice(false);
  const std::string classes_voice = SavedTestVoice(true);
  // Only "a" models have regression classes.
  const std::string text = "a a";
  // The reference is spoken by the voice without regression classes and without a transform; the
  // cases below are compared with it.
  const Spoken reference = Speak(plain_voice, text, nullptr);
  ASSERT_TRUE(reference.whole_ok);
  ASSERT_FALSE(reference.whole.empty());
  EXPECT_EQ(reference.buffered, reference.whole);

  ZovoruMorphingTransform scaling;
  HmmTransform* xforms = scaling.mutable_hmm_xforms();
  LinearTransformProto* scale = xforms->add_transforms();
  // One block with a single value per dimension makes a diagonal matrix: each coefficient is
  // multiplied by 0.5 and nothing is added.
  for (int d = 0; d < testutil::kMcpDimension; ++d) {
    scale->add_blocks()->add_vals(0.5f);
    scale->add_bias(0.0f);
  }
  // One entry per regression class, counting transforms from 1, with 0 for none: class 0 uses the
  // transform added above and class 1 stays unchanged. Two entries are needed because the voice
  // has two classes.
  xforms->add_classes_to_xforms(1);
  xforms->add_classes_to_xforms(0);
  const ZovoruMorphingTransform empty;

  const struct {
    const char* what;
    const std::string* voice;
    const ZovoruMorphingTransform* transform;
    const char* refusal;  // null: applied
  } cases[] = {
      {"empty transform, voice without classes", &plain_voice, &empty,
       "The voice has no regression classes: its linear transforms cannot "
       "apply"},
      {"usable transform, voice without classes", &plain_voice, &scaling,
       "The voice has no regression classes: its linear transforms cannot "
       "apply"},
      {"empty transform, voice with classes", &classes_voice, &empty,
       "The transform maps 0 regression classes, the voice has 2"},
      {"usable transform, voice with classes", &classes_voice, &scaling,
       nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Spoken spoken = Speak(*c.voice, text, c.transform);
    // A refused transform must not fail the request: both the whole and the buffered utterance are
    // still spoken.
    ASSERT_TRUE(spoken.whole_ok) << ::testing::PrintToString(spoken.log);
    ASSERT_TRUE(spoken.buffered_ok) << ::testing::PrintToString(spoken.log);
    EXPECT_EQ(spoken.buffered, spoken.whole);
    if (c.refusal == nullptr) {
      // A transform that applies is silent in the log and stays with its request.
      EXPECT_TRUE(spoken.log.empty()) << ::testing::PrintToString(spoken.log);
      EXPECT_TRUE(spoken.whole_kept_transform);
      EXPECT_TRUE(spoken.buffered_kept_transform);
      // The mel-cepstra of class 0 were scaled.
      ASSERT_EQ(spoken.whole.size(), reference.whole.size());
      EXPECT_NE(spoken.whole, reference.whole);
      continue;
    }
    // Each request: the reason, then the warning, and nothing else.
    const std::vector<std::string> expected = {
        c.refusal, "Invalid transform. Not applying", c.refusal,
        "Invalid transform. Not applying"};
    // Comparing the complete list checks the order and the count too: two messages for the whole
    // request and the same two for the buffered one, so a reason logged twice would show.
    EXPECT_EQ(spoken.log, expected);
    EXPECT_FALSE(spoken.whole_kept_transform);
    EXPECT_FALSE(spoken.buffered_kept_transform);
    // This holds for the voice with classes as well: having regression classes does not alter the
    // sound as long as no transform is applied.
    EXPECT_EQ(spoken.whole, reference.whole);
  }
}

TEST(UpdateUtteranceFromModelsTest, WritesNamesDurationsAndF0Means) {
  SynthesisControlParams params;
  UtteranceHmm hmm;
  // Three forms of a model name: with both neighbours and more context, without a left neighbour,
  // and without a right one. All of them must come out as the unit name "a".
  const char* names[] = {"sil^x-a+b=c", "a+b", "x-a"};
  for (const char* name : names) {
    Model* model = new Model(3, &params, nullptr);
    model->set_name(name);
    // The states take 2, 3 and 1 frames, 6 in all, so at 5 ms a frame every item should get a
    // duration of 0.03 s.
    const uint32 durations[] = {2, 3, 1};
    for (int s = 0; s < 3; ++s) model->states()[s].duration = durations[s];
    float carry = 0.0f;
    model->SetTotalDuration(6, 0, nullptr, &carry);
    hmm.models.push_back(model);
  }
  Track f0;
  f0.Resize(18, 1);
  const float values[] = {100, 110, 120, 130, 140, 150};
  // The three models share one track of 3 * 6 = 18 rows, and each sees the same six values. By
  // state these are 100 and 110, then 120, 130 and 140, then 150.
  for (int r = 0; r < 18; ++r) f0.set_value(r, 0, values[r % 6]);
  // The second model's middle state holds an unvoiced frame.
  f0.set_value(6 + 3, 0, 0.0f);
  LinguisticUtterance utt;
  for (int i = 0; i < 3; ++i) {
    LinguisticItem* item = utt.Specification()->AppendItem();
    // The first item already has a "uf" set: its outdated duration of 9 must be overwritten and
    // its "kept" entry preserved. The other two items have none, so the set must be created for
    // them.
    if (i == 0) {
      item->Set("uf", new Val(Val::MakeFeats()));
      item->Get("uf")->AsFeats()->Set("duration",
                                      new Val(Val::MakeFloat(9.0f)));
      item->Get("uf")->AsFeats()->Set("kept", new Val(Val::MakeInt(1)));
    }
  }
  ASSERT_TRUE(
      HmmSynthesizerImp<StandardHmmVoiceTraits>::UpdateUtteranceFromModels(
          hmm, f0, &utt, 0.005f));
  int i = 0;
  for (const LinguisticItem* item = utt.Specification()->head();
       item != nullptr; item = item->next(), ++i) {
    const TreeMap* uf = item->Get("uf")->AsFeats();
    EXPECT_EQ(uf->Get("unit_name")->AsString(), "a");
    EXPECT_FLOAT_EQ(uf->Get("duration")->AsFloat(), 0.03f);
    // The mean of the first state's two frames: (100 + 110) / 2 = 105. With three states
    // "f0_leftmid" has no state of its own and takes the same value.
    EXPECT_FLOAT_EQ(uf->Get("f0_first")->AsFloat(), 105.0f);
    EXPECT_FLOAT_EQ(uf->Get("f0_leftmid")->AsFloat(), 105.0f);
    // The middle state normally gives (120 + 130 + 140) / 3 = 130. In the second model row 9 is 0,
    // and the unvoiced frame counts in the mean instead of being skipped, which gives 260 / 3,
    // about 86.7.
    EXPECT_FLOAT_EQ(uf->Get("f0_mid")->AsFloat(),
                    i == 1 ? (120.0f + 0.0f + 140.0f) / 3 : 130.0f);
    EXPECT_FLOAT_EQ(uf->Get("f0_last")->AsFloat(), 150.0f);
  }
  EXPECT_TRUE(
      utt.Specification()->head()->Get("uf")->AsFeats()->Contains("kept"));

  // Four states: the first item gets its name and duration, then failure.
  UtteranceHmm four;
  four.models.push_back(new Model(4, &params, nullptr));
  LinguisticUtterance other;
  other.Specification()->AppendItem();
  other.Specification()->AppendItem();
  LogCapture log;
  EXPECT_FALSE(
      HmmSynthesizerImp<StandardHmmVoiceTraits>::UpdateUtteranceFromModels(
          four, f0, &other, 0.005f));
  EXPECT_THAT(log.text(),
              HasSubstr("Invalid number of states, 5 or 3 are supported"));
  // The number of states is checked only when the F0 values are due, so a failed call leaves the
  // first item partly written. Callers cannot take false to mean that the utterance is unchanged.
  EXPECT_TRUE(other.Specification()->head()->Get("uf")->AsFeats()->Contains(
      "duration"));
  // No models: nothing is written.
  UtteranceHmm none;
  EXPECT_TRUE(
      HmmSynthesizerImp<StandardHmmVoiceTraits>::UpdateUtteranceFromModels(
          none, f0, &other, 0.005f));
}

}  // namespace
}  // namespace hmm
}  // namespace kelvo
}  // namespace zovoru
