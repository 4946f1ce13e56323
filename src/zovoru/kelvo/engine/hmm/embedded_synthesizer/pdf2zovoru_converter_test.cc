// The frame PDFs and generator streams prepared from the code-built voice's
// models.
#include "zovoru/kelvo/engine/hmm/embedded_synthesizer/pdf2zovoru_converter.h"

#include <memory>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "zovoru/kelvo/engine/common/core/stored_form_testutil.h"
#include "zovoru/kelvo/engine/hmm/core/hmm_voice_testutil.h"
#include "zovoru/kelvo/engine/hmm/embedded_synthesizer/embedded_voice_factory.h"
#include "zovoru/kelvo/engine/hmm/embedded_synthesizer/hmm_synthesizer_imp.h"
#include "zovoru/kelvo/engine/ling_arch/linguistic_testutil.h"
#include "zovoru/kelvo/engine/synthesizer/voice_info.h"

namespace zovoru {
namespace kelvo {
namespace hmm {
namespace embedded {
namespace {

using kelvo::testutil::Kind;
using kelvo::testutil::Saved;
using kelvo::testutil::Source;
using Voice = SpecializedHmmVoice<StandardHmmVoiceTraits>;

// Target items "x-h+a", "h-a+x".
void BuildTargets(LinguisticUtterance* utt) {
  // The two targets become the two models that the tests address as models[0] and models[1].
  kelvo::testutil::BuildUtterance("h a", utt);
  for (const char* label : {"x-h+a", "h-a+x"}) {
    LinguisticItem* target = utt->Specification()->AppendItem();
    kelvo::testutil::SetString(target, "hmm_label", label);
  }
}

// Runs the converter on a voice that has been saved to memory and loaded back, so the models come
// through the real loading path. Tests call Models, change durations, weights or flags in the
// returned state, and only then call Convert, which reads them.
class EmbeddedPdfConverterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testutil::TestVoice built;
    // Global-variance models are built in for the test that turns use_gv on; the others leave that
    // parameter unset.
    testutil::BuildStandardVoice(&built, /*with_gv=*/true);
    file_ = std::make_unique<Source>(
        Kind::kMemory,
        Saved([&](tts::FileResource* f) { return built.Save(f); }));
    VoiceInfo info(VoiceInfo::VOICE_TYPE_UNKNOWN);
    ASSERT_NE(info.ReadHeader(file_->get()), VoiceInfo::VOICE_TYPE_UNKNOWN);
    HmmVoice* voice = AbstractVoiceFactory::CreateVoice(file_->get());
    ASSERT_NE(voice, nullptr);
    // A voice of another type makes the cast yield null, which the next assertion reports.
    voice_.reset(dynamic_cast<Voice*>(voice));
    ASSERT_NE(voice_, nullptr);
    ASSERT_TRUE(voice_->Load(file_->get(), nullptr));
  }

  // A state with the models of "h a" under `params_text`.
  std::unique_ptr<HmmSynthesisState> Models(const std::string& params_text) {
    // The parameters live in the fixture because the state is created from a raw pointer to them;
    // another call to Models replaces them.
    params_ = std::make_unique<TreeMap>(params_text);
    HmmSynthesizerImp<StandardHmmVoiceTraits> imp(voice_.get());
    std::unique_ptr<HmmSynthesisState> state(
        imp.CreateSynthesisState(params_.get(), &utt_));
    // Fatal assertions need a function returning void, so this one records the failure and returns
    // null for the caller to assert on.
    EXPECT_NE(state, nullptr);
    if (state == nullptr) return nullptr;
    EXPECT_TRUE(imp.BuildModelSequence(state->params(), &utt_,
                                       state->utterance_hmm(), nullptr, false));
    return state;
  }

  // The synthesizer is new on each call, so whatever carries over between two calls is in `data`.
  // The null argument means no voice modification, hence the tests can expect unshifted static
  // means.
  bool Convert(const HmmSynthesisState& state, FrameSynthesisData* data) {
    HmmSynthesizerImp<StandardHmmVoiceTraits> imp(voice_.get());
    return imp.ConvertPdfs(state, nullptr, data);
  }

  // Declared before the voice, so the voice is destroyed first.
  std::unique_ptr<Source> file_;
  std::unique_ptr<Voice> voice_;
  std::unique_ptr<TreeMap> params_;
  LinguisticUtterance utt_{};

 public:
  EmbeddedPdfConverterTest() { BuildTargets(&utt_); }
};

// Expects at least two models and gives all states of a model the same weight, so voicing changes
// only at the model border.
void SetWeights(UtteranceHmm* hmm, float first, float second) {
  for (Model::State& st : hmm->models[0]->states()) st.voicing_weight = first;
  for (Model::State& st : hmm->models[1]->states()) st.voicing_weight = second;
}

// Compares the frame PDFs with the state PDFs they come from, at the edges of the utterance and of
// its voiced part.
TEST_F(EmbeddedPdfConverterTest, FramePdfsVoicingAndBoundaries) {
  auto state = Models("hmms.sils_duration 0 ; hmms.varscale_f0 1.5 ;");
  ASSERT_NE(state, nullptr);
  UtteranceHmm* hmm = state->utterance_hmm();
  const int first_frames = hmm->models[0]->duration();
  const int frames = first_frames + hmm->models[1]->duration();
  // The first model voiced, the second unvoiced; a weight equal to the
  // threshold is unvoiced.
  SetWeights(hmm, 0.51f, 0.5f);
  FrameSynthesisData data;
  ASSERT_TRUE(Convert(*state, &data));
  ASSERT_EQ(static_cast<int>(data.mcp_pdfs.size()), frames);
  // Unvoiced frames add no log-F0 PDF, so only the first model's frames are counted.
  ASSERT_EQ(static_cast<int>(data.lf0_pdfs.size()), first_frames);
  EXPECT_TRUE(data.me_pdfs.empty());
  // The filled buffer is also what makes the second call at the end of this test return at once.
  EXPECT_EQ(data.frame_buffer.size(), 80u);
  for (int f = 0; f < frames; ++f) {
    EXPECT_EQ(data.voicing.Get(f), f < first_frames) << f;
  }
  // The mel-cepstrum vector holds three windows of equal size, the first being the static one.
  const int statics = testutil::kMcpDimension / 3;
  const Pdf& source = hmm->models[0]->states()[0].mcp_pdf;
  // The first state constrains only the static values; later ones all.
  for (int d = 0; d < testutil::kMcpDimension; ++d) {
    EXPECT_FLOAT_EQ(data.mcp_pdfs[0][d].first, source[d].first);
    if (d < statics) {
      EXPECT_FLOAT_EQ(data.mcp_pdfs[0][d].second, 1.0f / source[d].second);
    } else {
      EXPECT_EQ(data.mcp_pdfs[0][d].second, 0.0f);
    }
  }
  // The index equals the first state's duration, so it is the first frame of the second state,
  // where dynamic precisions are kept.
  const int middle = hmm->models[0]->states()[0].duration;
  EXPECT_NE(data.mcp_pdfs[middle][statics].second, 0.0f);
  // Log-F0: windows reaching before frame 0 or onto an unvoiced frame carry
  // no precision; dynamic means are scaled either way.
  const Pdf& lf0_first = hmm->models[0]->states()[0].lf0_pdf;
  const Pdf& lf0_last = hmm->models[0]->states().back().lf0_pdf;
  // The voiced frames start at 0 without a gap, so here the index into lf0_pdfs equals the frame
  // number.
  for (int frame : {0, first_frames - 1}) {
    const Pdf& lf0 = frame == 0 ? lf0_first : lf0_last;
    const Pdf& out = data.lf0_pdfs[frame];
    EXPECT_FLOAT_EQ(out[0].first, lf0[0].first);
    EXPECT_FLOAT_EQ(out[0].second, 1.0f / lf0[0].second);
    for (int w = 1; w < 3; ++w) {
      EXPECT_FLOAT_EQ(out[w].first, lf0[w].first * 1.5f);
      EXPECT_EQ(out[w].second, 0.0f);
    }
  }
  // Frame 1 has voiced neighbours on both sides, so its first dynamic window keeps its precision;
  // for log-F0 the voiced span decides, not the state boundary.
  EXPECT_NE(data.lf0_pdfs[1][1].second, 0.0f);
  // Prepared once: a second call changes nothing.
  SetWeights(hmm, 0.0f, 0.0f);
  // With zero weights a fresh conversion would find no voiced frame, so an unchanged count shows
  // that the work was not repeated.
  ASSERT_TRUE(Convert(*state, &data));
  EXPECT_EQ(static_cast<int>(data.lf0_pdfs.size()), first_frames);
}

// Weights and flags are set to disagree, so the count of log-F0 PDFs tells which of them was used.
TEST_F(EmbeddedPdfConverterTest, GtdVoicesTakeTheVoicedFlag) {
  // Set before the state is created; the assertion below confirms that the state then reports
  // F0-GTD.
  voice_->set_voice_type(8);
  auto state = Models("hmms.sils_duration 0 ;");
  ASSERT_NE(state, nullptr);
  ASSERT_TRUE(state->f0_gtd());
  UtteranceHmm* hmm = state->utterance_hmm();
  // Judged by these weights, no frame would be voiced.
  SetWeights(hmm, 0.0f, 0.0f);
  for (Model::State& st : hmm->models[0]->states()) st.voiced = true;
  for (Model::State& st : hmm->models[1]->states()) st.voiced = false;
  FrameSynthesisData data;
  ASSERT_TRUE(Convert(*state, &data));
  EXPECT_EQ(static_cast<int>(data.lf0_pdfs.size()), hmm->models[0]->duration());
}

TEST_F(EmbeddedPdfConverterTest, UtteranceStatisticsForGlobalVariance) {
  auto state = Models("hmms.sils_duration 0 ; hmms.use_gv true ;");
  ASSERT_NE(state, nullptr);
  UtteranceHmm* hmm = state->utterance_hmm();
  // Three frames whose first static mel-cepstrum means are 1, 2 and 3.
  for (Model* model : hmm->models) {
    // Zero-duration states yield no frames, which leaves just the three set up below.
    for (Model::State& st : model->states()) st.duration = 0;
  }
  for (int s = 0; s < 3; ++s) {
    Model::State& st = hmm->models[0]->states()[s];
    st.duration = 1;
    st.mcp_pdf[0].first = static_cast<float>(s + 1);
  }
  // With no voiced frame the log-F0 statistics have no rows, a case the conversion must also get
  // through.
  SetWeights(hmm, 0.0f, 0.0f);
  FrameSynthesisData data;
  ASSERT_TRUE(Convert(*state, &data));
  ASSERT_EQ(data.mcp_pdfs.size(), 3u);
  EXPECT_TRUE(data.lf0_pdfs.empty());
  ASSERT_FALSE(data.mcp_stream.gv_stats.empty());
  EXPECT_FLOAT_EQ(data.mcp_stream.gv_stats[0].first, 2.0f);
  // The squared distances from the mean 2 are 1, 0 and 1; their sum is divided by the 3 frames,
  // not by 2.
  EXPECT_FLOAT_EQ(data.mcp_stream.gv_stats[0].second, 2.0f / 3.0f);
  EXPECT_FLOAT_EQ(data.mcp_stream.gv.weight, state->params()->mcep_gvweight);
}

// A refusal by a stream's Init must come back as false from the whole conversion.
TEST_F(EmbeddedPdfConverterTest, RefusesAStreamThatCannotStart) {
  auto state = Models("hmms.sils_duration 0 ;");
  ASSERT_NE(state, nullptr);
  // The parameter check refuses this delay; a state changed after it is
  // still refused by the stream.
  state->params()->num_rls_delay_frame = 0;
  FrameSynthesisData data;
  kelvo::testutil::LogCapture log;
  EXPECT_FALSE(Convert(*state, &data));
}

}  // namespace
}  // namespace embedded
}  // namespace hmm
}  // namespace kelvo
}  // namespace zovoru
