#include "zovoru/kelvo/engine/hmm/core/synthesis_control_params.h"

#include <cmath>

#include "gtest/gtest.h"
#include "zovoru/kelvo/engine/common/core/stored_form_testutil.h"
#include "zovoru/kelvo/engine/common/core/val.h"
#include "zovoru/kelvo/engine/hmm/core/hmm_voice_testutil.h"
#include "zovoru/kelvo/engine/ling_arch/linguistic_utterance.h"

namespace zovoru {
namespace kelvo {
namespace hmm {
namespace {

using ::zovoru::kelvo::testutil::LogCapture;

TreeMap* Hmms(TreeMap* map) {
  map->AddFeatureSet("hmms");
  return map->Get("hmms")->AsFeats();
}

TEST(SynthesisControlParamsTest, ReadsVoiceAndParameters) {
  testutil::TestVoice voice;
  testutil::BuildStandardVoice(&voice, false);
  voice.set_gamma_stage(2);
  TreeMap params;
  params.Set("output_gain", new Val(Val::MakeFloat(2.0f)));
  params.Set("unit_type", new Val(Val::MakeString("diphone")));
  {
    SynthesisControlParams p(voice, &params);
    EXPECT_EQ(p.output_gain, 1.0f);  // top-level keys need "hmms"
    EXPECT_FALSE(p.phone_units);
    EXPECT_FLOAT_EQ(p.gamma, -0.5f);
    EXPECT_EQ(p.frame_period, 80);
  }
  TreeMap* hmms = Hmms(&params);
  hmms->Set("use_gv", new Val(Val::MakeInt(1)));
  hmms->Set("use_state_align", new Val(Val::MakeBool(true)));
  hmms->Set("excitation_type",
            new Val(Val::MakeString("harlune_mlsp_band_ap")));
  hmms->Set("harlune_unvoiced_scale_factor", new Val(Val::MakeInt(-6)));
  hmms->Set("gv_max_steps", new Val(Val::MakeInt(3)));
  params.Set("alpha", new Val(Val::MakeFloat(0.5f)));
  SynthesisControlParams p(voice, &params);
  EXPECT_EQ(p.output_gain, 2.0f);
  EXPECT_FALSE(p.use_gv);
  EXPECT_TRUE(p.use_state_align);
  EXPECT_EQ(p.excitation_type, 6);
  EXPECT_NEAR(p.harlune_unvoiced_scale_factor, 0.5012f, 1e-4);
  EXPECT_EQ(p.gv_max_steps, 3);
  EXPECT_EQ(p.alpha, 0.5f);
  EXPECT_TRUE(p.Check());

  LinguisticUtterance utterance;
  utterance.features()->Set("output_gain", new Val(Val::MakeFloat(0.5f)));
  Hmms(utterance.features())->Set("dur_factor", new Val(Val::MakeInt(8)));
  LogCapture log;
  EXPECT_FALSE(p.UpdateAndCheck(utterance));
  EXPECT_EQ(p.output_gain, 0.5f);
  EXPECT_EQ(log.Texts(),
            std::vector<std::string>{
                "invalid scaling duration factor (should be in [-7.0; 7.0])"});
}

TEST(SynthesisControlParamsTest, CheckReportsFirstFailure) {
  struct Case {
    void (*edit)(SynthesisControlParams*);
    const char* message;
  };
  const Case cases[] = {
      {[](SynthesisControlParams* p) { p->postfilter_coef = 0.9f; },
       "invalid postfilter coefficient (should be in [-0.8; 0.8])"},
      {[](SynthesisControlParams* p) { p->gv_max_steps = 0; },
       "invalid max number of GV steps (> 0)"},
      {[](SynthesisControlParams* p) { p->wlf_conversion_fft_order = 1024; },
       "invalid warped lattice filter conversion FFT order"},
      {[](SynthesisControlParams* p) { p->num_pf_iter = 6; },
       "Number of postfilter iterations should be in between 1 and 5"},
      {[](SynthesisControlParams* p) { p->num_rls_delay_frame = 0; },
       "Number of RLS delay frames should be larger than 0"},
      {[](SynthesisControlParams* p) { p->excitation_type = 3; },
       "unknown excitation type"},
      {[](SynthesisControlParams* p) { p->num_rls_delay_frame = 17; },
       "Number of RLS delay frames should be at most 16"},
      {[](SynthesisControlParams* p) { p->gv_max_steps = 101; },
       "invalid max number of GV steps (<= 100)"},
      {[](SynthesisControlParams* p) { p->wlf_filter_order = 65; },
       "invalid warped lattice filter order (should be in [1; 64])"},
  };
  for (const Case& c : cases) {
    SynthesisControlParams p;
    c.edit(&p);
    LogCapture log;
    EXPECT_FALSE(p.Check());
    EXPECT_EQ(log.Texts(), std::vector<std::string>{c.message});
  }
  SynthesisControlParams edges;
  edges.postfilter_coef = -0.8f;
  edges.num_pf_iter = 5;
  edges.num_rls_delay_frame = 16;
  edges.gv_max_steps = 100;
  edges.wlf_filter_order = 64;
  edges.dur_factor = std::nanf("");
  EXPECT_TRUE(edges.Check());
}

TEST(SynthesisControlParamsTest, InterpolateLinear) {
  const std::vector<float> knots = {0, 10};
  const std::vector<float> values = {0, 100};
  EXPECT_FLOAT_EQ(InterpolateLinear(5, knots, values), 50);
  EXPECT_FLOAT_EQ(InterpolateLinear(-5, knots, values), -50);
  EXPECT_FLOAT_EQ(InterpolateLinear(20, knots, values), 200);
  EXPECT_FLOAT_EQ(InterpolateLinear(3, {1, 1}, {4, 6}), 4);
}

}  // namespace
}  // namespace hmm
}  // namespace kelvo
}  // namespace zovoru
