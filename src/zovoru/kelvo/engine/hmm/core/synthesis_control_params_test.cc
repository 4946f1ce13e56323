/*
 * Checks how the synthesis settings are gathered, overridden and range-checked, along with the
 * interpolation helper declared beside them. The first test builds settings from a test voice and
 * a parameter map, then lays an utterance's overrides on top. The bound tests mostly start from
 * default settings, which pass, so a refusal can be traced to what a case changed. They compare
 * the verdicts of Check, FirstFailure and LoopLengthsWithinBounds at and past the limits.
 */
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

// Returns the nested map itself, so what a caller sets through it later is seen by whoever reads
// `map`.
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
    // Without an "hmms" map the top-level output_gain of 2 is ignored and 1 stands, while
    // unit_type is still read. Stage 2 from the voice gives gamma = -1/2.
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
  // The integer 1 does not turn use_gv on, whereas the boolean true turns use_state_align on: the
  // stored type matters.
  EXPECT_FALSE(p.use_gv);
  EXPECT_TRUE(p.use_state_align);
  EXPECT_EQ(p.excitation_type, 6);
  // Given in decibels and kept as a linear factor: 10^(-6/20) is about 0.5012.
  EXPECT_NEAR(p.harlune_unvoiced_scale_factor, 0.5012f, 1e-4);
  EXPECT_EQ(p.gv_max_steps, 3);
  EXPECT_EQ(p.alpha, 0.5f);
  EXPECT_TRUE(p.Check());

  LinguisticUtterance utterance;
  utterance.features()->Set("output_gain", new Val(Val::MakeFloat(0.5f)));
  Hmms(utterance.features())->Set("dur_factor", new Val(Val::MakeInt(8)));
  LogCapture log;
  // A dur_factor of 8 is past the limit of 7, so the call fails, yet output_gain has changed:
  // overrides are applied before the check and a failure does not roll them back.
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
      {[](SynthesisControlParams* p) {
         // The upper limit on the steps counts only with use_gv on, so the case must set it; the
         // lower limit needs no such switch.
         p->use_gv = true;
         p->gv_max_steps = 101;
       },
       "invalid max number of GV steps (<= 100)"},
      {[](SynthesisControlParams* p) {
         // Stage 0 and a mel-cepstral voice are defaults, so mcep_wlf alone makes
         // UsesWarpedLattice true. 65 is still below the default FFT order of 256, which leaves
         // the range as the only rule broken.
         p->mcep_wlf = true;
         p->wlf_filter_order = 65;
       },
       "invalid warped lattice filter order (should be in [1; 64])"},
      {[](SynthesisControlParams* p) {
         p->mcep_wlf = true;
         p->wlf_filter_order = 0;
       },
       "invalid warped lattice filter order (should be in [1; 64])"},
      // A number that passes no bound, and one that replaces the voice's
      // warping.
      {[](SynthesisControlParams* p) { p->dur_factor = std::nanf(""); },
       "not a finite number"},
      {[](SynthesisControlParams* p) {
         p->harlune_unvoiced_scale_factor = HUGE_VALF;
       },
       "not a finite number"},
      {[](SynthesisControlParams* p) { p->alpha = 1.0f; },
       "invalid all-pass constant (should be in [0.0; 0.9996])"},
      {[](SynthesisControlParams* p) { p->alpha = 0.9997f; },
       "invalid all-pass constant (should be in [0.0; 0.9996])"},
      {[](SynthesisControlParams* p) {
         // 64 is within [1; 64], but the order must also be strictly below the FFT order.
         p->mcep_wlf = true;
         p->wlf_filter_order = 64;
         p->wlf_conversion_fft_order = 64;
       },
       "invalid warped lattice filter order (should be less than "
       "\"hmms.wlf_conversion_fft_order\")"},
      {[](SynthesisControlParams* p) {
         // The silences stay within their own bound, 200 ms x 1.75 = 350, so it is the weight's
         // limit that refuses.
         p->use_gv = true;
         p->mcep_gvweight = 1.75f;
       },
       "invalid MCEP GV weight (should be in [0.0; 1.5])"},
      {[](SynthesisControlParams* p) { p->varscale_f0 = 9.0f; },
       "invalid F0 variance scale (should be in [0.0; 8.0])"},
      {[](SynthesisControlParams* p) {
         p->use_gv = true;
         p->sils_duration = 400.0f;
       },
       "invalid start and end silences duration with the MCEP GV (should "
       "be at most 375 ms divided by the MCEP GV weight)"},
      {[](SynthesisControlParams* p) {
         // Half the weight doubles the allowed silence to 750 ms, and 760 exceeds it: 760 x 0.5 =
         // 380.
         p->use_gv = true;
         p->mcep_gvweight = 0.5f;
         p->sils_duration = 760.0f;
       },
       "invalid start and end silences duration with the MCEP GV (should "
       "be at most 375 ms divided by the MCEP GV weight)"},
  };
  for (const Case& c : cases) {
    // Fresh settings keep one case's edit out of the next. The log must hold exactly one message,
    // so Check has to stop at the first failure.
    SynthesisControlParams p;
    c.edit(&p);
    LogCapture log;
    EXPECT_FALSE(p.Check());
    EXPECT_EQ(log.Texts(), std::vector<std::string>{c.message});
  }
  // Many settings sit exactly on their limits at once, which shows those limits to be inclusive.
  // The silence does too: 250 ms x 1.5 = 375.
  SynthesisControlParams edges;
  edges.postfilter_coef = -0.8f;
  edges.num_pf_iter = 5;
  edges.num_rls_delay_frame = 16;
  edges.gv_max_steps = 100;
  edges.wlf_filter_order = 64;
  edges.alpha = 0.9996f;
  edges.mcep_gvweight = 1.5f;
  edges.lf0_gvweight = 10.0f;
  edges.varscale_f0 = 8.0f;
  edges.sils_duration = 250.0f;
  // Both switches must be on, or the limits that depend on them would not be exercised.
  edges.use_gv = true;
  edges.mcep_wlf = true;
  EXPECT_TRUE(edges.Check());
  // The delay frames' bound is the frame-synchronous road's, held when the
  // voice loads (LoopLengthsWithinBounds); the whole-utterance road runs
  // none.
  edges.num_rls_delay_frame = 17;
  EXPECT_TRUE(edges.Check());
  // The edge silences' bound goes with the weight: the shipped weight of 1
  // takes 375 ms, a half weight twice as much.
  SynthesisControlParams silences = edges;
  silences.mcep_gvweight = 1.0f;
  silences.sils_duration = 375.0f;
  EXPECT_TRUE(silences.Check());
  silences.mcep_gvweight = 0.5f;
  silences.sils_duration = 750.0f;
  EXPECT_TRUE(silences.Check());
  const char* key = "unchanged";
  EXPECT_EQ(edges.FirstFailure(&key), nullptr);
  EXPECT_STREQ(key, "unchanged");
  // The rest of `edges` still passes, so the length is the one failure. The key has the "hmms."
  // prefix here, unlike LoopLengthFault::key, which holds the bare name.
  edges.total_length_secs = 31;
  EXPECT_STREQ(edges.FirstFailure(&key),
               "invalid duration (max duration is 30 seconds)");
  EXPECT_STREQ(key, "hmms.total_length_secs");
}

// The lattice filter's order and the global-variance steps size loops that
// run only with their stage on: past their bounds they fail neither Check
// nor the load's bounds while the stage is off (the lattice filter runs
// only for a mel-cepstral voice of gamma stage 0), and fail both when it
// is on.
TEST(SynthesisControlParamsTest, LoopBoundsHoldWhereTheLoopRuns) {
  struct Case {
    bool use_gv;
    int32 gv_max_steps;
    bool mcep_wlf;
    int32 stage;
    bool cepstral_voice;
    int32 wlf_filter_order;
    const char* key;  // the setting refused, or null
  };
  // Steps above 100 pass with use_gv off, but 0 steps are refused even then. An order of 100 is
  // refused only when mcep_wlf, stage 0 and a mel-cepstral voice come together.
  const Case cases[] = {
      {false, 101, false, 0, true, 40, nullptr},
      {false, 1 << 30, false, 0, true, 40, nullptr},
      {true, 100, false, 0, true, 40, nullptr},
      {true, 101, false, 0, true, 40, "gv_max_steps"},
      {false, 0, false, 0, true, 40, "gv_max_steps"},
      {false, 25, false, 0, true, 100, nullptr},
      {false, 25, false, 0, true, 0, nullptr},
      {false, 25, true, 2, true, 100, nullptr},
      {false, 25, true, 0, false, 100, nullptr},
      {false, 25, true, 0, true, 64, nullptr},
      {false, 25, true, 0, true, 100, "wlf_filter_order"},
      {false, 25, true, 0, true, -1, "wlf_filter_order"},
  };
  for (const Case& c : cases) {
    SynthesisControlParams p;
    p.use_gv = c.use_gv;
    p.gv_max_steps = c.gv_max_steps;
    p.mcep_wlf = c.mcep_wlf;
    p.stage = c.stage;
    p.cepstral_voice = c.cepstral_voice;
    p.wlf_filter_order = c.wlf_filter_order;
    SCOPED_TRACE(::testing::Message()
                 << c.use_gv << " " << c.gv_max_steps << " " << c.mcep_wlf
                 << " " << c.stage << " " << c.cepstral_voice << " "
                 << c.wlf_filter_order);
    LoopLengthFault fault;
    LogCapture log;
    // Passing -1 takes the delay frames out of the question, so both checks must give the same
    // verdict on each row.
    EXPECT_EQ(p.LoopLengthsWithinBounds(-1, &fault), c.key == nullptr);
    EXPECT_EQ(p.Check(), c.key == nullptr);
    if (c.key != nullptr) {
      EXPECT_EQ(fault.key, c.key);
    }
  }
  // The delay frames count on the frame-synchronous road only, from what
  // the voice's windows need up to 16.
  const struct {
    // Unless `needed` is -1, the delay must be at least 1, at least `needed` and at most 16. So 2
    // fails where 7 are needed, 0 fails even where none are, and 16 falls short of 17.
    int32 delay;
    int32 needed;
    bool holds;
  } delays[] = {
      {17, -1, true}, {0, -1, true}, {2, 0, true},    {2, 1, true},
      {2, 2, true},   {2, 7, false}, {7, 7, true},    {16, 7, true},
      {17, 7, false}, {0, 0, false}, {16, 17, false}, {16, 16, true},
  };
  for (const auto& d : delays) {
    SynthesisControlParams p;
    p.num_rls_delay_frame = d.delay;
    LoopLengthFault fault;
    EXPECT_EQ(p.LoopLengthsWithinBounds(d.needed, &fault), d.holds)
        << d.delay << " " << d.needed;
    if (!d.holds) {
      EXPECT_EQ(fault.key, "num_rls_delay_frame");
    }
  }
  // The voice's type decides whether its spectrum is mel-cepstral: not for
  // the types 1, 4 and 7, for every other one.
  const struct {
    int type;
    bool cepstral;
  } types[] = {
      {0, true}, {1, false}, {2, true}, {3, true}, {4, false}, {5, true},
      {6, true}, {7, false}, {8, true}, {9, true}, {10, true}, {11, true},
  };
  for (const auto& t : types) {
    testutil::TestVoice voice;
    testutil::BuildStandardVoice(&voice, false);
    voice.set_voice_type(t.type);
    // The constructor derives the flag from the voice's type, so each type gets a newly built
    // voice; null parameters add no overrides.
    EXPECT_EQ(SynthesisControlParams(voice, nullptr).cepstral_voice, t.cepstral)
        << t.type;
  }
}

TEST(SynthesisControlParamsTest, InterpolateLinear) {
  // The slope of 10 carries on past both ends, so -5 gives -50 and 20 gives 200.
  const std::vector<float> knots = {0, 10};
  const std::vector<float> values = {0, 100};
  EXPECT_FLOAT_EQ(InterpolateLinear(5, knots, values), 50);
  EXPECT_FLOAT_EQ(InterpolateLinear(-5, knots, values), -50);
  EXPECT_FLOAT_EQ(InterpolateLinear(20, knots, values), 200);
  // Two knots at the same place leave no width to divide by; the first value, 4, is expected even
  // for an x beyond them.
  EXPECT_FLOAT_EQ(InterpolateLinear(3, {1, 1}, {4, 6}), 4);
}

}  // namespace
}  // namespace hmm
}  // namespace kelvo
}  // namespace zovoru
