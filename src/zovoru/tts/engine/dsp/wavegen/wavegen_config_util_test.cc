/*
 * Checks the conversions between tree-map parameters and the WavegenConfig record, the lookup of
 * factor limits, and the rescaling of factor contours. Records are given as protobuf text and
 * parameters as tree-map text, so a table row shows its input and expected result side by side,
 * and SCOPED_TRACE names the row that failed. Where logging matters, stderr is captured around the
 * call: accepted input must leave it empty and refused input must name its reason. One test feeds
 * the writer's output to the limit lookup, so both have to agree on the names of sets and keys.
 */
#include "zovoru/tts/engine/dsp/wavegen/wavegen_config_util.h"

#include <google/protobuf/text_format.h>

#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace zovoru {
namespace tts {
namespace {

using kelvo::TreeMap;
using ::testing::HasSubstr;
using ::testing::Pointwise;
typedef WavegenConfig_VoicemodConfig_Constraints Constraints;

// EXPECT_TRUE is used because the ASSERT macros return void and cannot stand in a function that
// returns a record. Malformed text therefore marks the test as failed and prints the text, but the
// caller goes on with whatever was parsed.
WavegenConfig ConfigFromText(const std::string& text) {
  WavegenConfig config;
  EXPECT_TRUE(google::protobuf::TextFormat::ParseFromString(text, &config))
      << text;
  return config;
}

// A value of the wrong type costs only that value. In the row with output_gain "loud", the integer
// 1 for output_diagnostics is skipped as well because it is not a boolean, yet the voicemod part
// still becomes present since its set exists.
TEST(WavegenConfigFromTreeMapTest, FillsTheRecord) {
  struct Case {
    const char* params;
    const char* expected;  // text form of the record
    const char* error;     // expected in the log, or null
  } cases[] = {
      {"", "", nullptr},
      {"joint_smoothing.use_pitch_joint_smoothing true ; "
       "joint_smoothing.use_spectral_joint_smoothing true ; "
       "joint_smoothing.use_prosodic_joint_smoothing false ;",
       "use_prosodic_joint_smoothing: false use_pitch_joint_smoothing: true "
       "use_spectral_joint_smoothing: true",
       nullptr},
      {"output_gain 2 ;", "output_gain: 2", nullptr},
      {"output_gain 0.5 ;", "output_gain: 0.5", nullptr},
      {"dynamic_range_compression_type \"non\" ;",
       "dynamic_range_compression_type: NO_DYNAMIC_RANGE_COMPRESSION", nullptr},
      {"dynamic_range_compression_type \"adaptive\" ;",
       "dynamic_range_compression_type: ADAPTIVE_DYNAMIC_RANGE_COMPRESSION",
       nullptr},
      // Not a compression name: the field stays unset (linear).
      {"dynamic_range_compression_type \"none\" ;", "", nullptr},
      // An empty set still makes the voice-modification part present.
      {"voicemod () ;", "voicemod {}", nullptr},
      {"voicemod.output_diagnostics true ; "
       "voicemod.frequency_warping_factor 1 ; voicemod.constrains.clipping "
       "true ;",
       "voicemod { save_diagnostics: true frequency_warping_factor: 1 }",
       nullptr},
      // Values of the wrong type are reported and skipped.
      {"output_gain \"loud\" ; voicemod.output_diagnostics 1 ;", "voicemod {}",
       "Parameter \"output_gain\" should be a number"},
      {"joint_smoothing true ;", "", "\"joint_smoothing\" should be a feature"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.params);
    TreeMap params(c.params);
    // Whatever the record held before is reset.
    WavegenConfig config = ConfigFromText(
        "output_gain: 3 use_duration_joint_smoothing: true voicemod {}");
    ::testing::internal::CaptureStderr();
    // The null third argument asks for the record alone, with no merge into a generator's
    // parameters.
    WavegenConfigFromTreeMap(params, &config, nullptr);
    const std::string log = ::testing::internal::GetCapturedStderr();
    // Comparing serialized bytes also compares field presence: an absent voicemod differs from an
    // empty one, and an unset field differs from one explicitly set to its default. Comparing
    // values through getters would miss both.
    EXPECT_EQ(config.SerializeAsString(),
              ConfigFromText(c.expected).SerializeAsString())
        << config.ShortDebugString();
    if (c.error == nullptr) {
      // This also covers the unknown compression name "none": the field stays unset and nothing is
      // reported, unlike a value of the wrong type.
      EXPECT_EQ(log, "");
    } else {
      EXPECT_THAT(log, HasSubstr(c.error));
    }
  }
}

TEST(WavegenConfigFromTreeMapTest, MergesTheVoicemodSetIntoTheGenerator) {
  TreeMap params(
      "voicemod.constrains.f0.clipping true ; voicemod.output_diagnostics "
      "false ; output_gain 2 ;");
  // The generator already holds a voicemod limit and an unrelated key, so the result shows whether
  // the merge goes down into nested sets or overwrites them.
  TreeMap generator("voicemod.constrains.max_factor 3 ; other 1 ;");
  WavegenConfig config;
  WavegenConfigFromTreeMap(params, &config, &generator);
  // max_factor 3 survives beside the incoming f0.clipping, so the sets are joined level by level.
  // output_gain lies outside "voicemod" and must not appear in the generator.
  EXPECT_TRUE(TreeMap::Equals(
      generator, TreeMap("other 1 ; voicemod.constrains.f0.clipping true ; "
                         "voicemod.constrains.max_factor 3 ; "
                         "voicemod.output_diagnostics false ;")))
      << generator.ToString();

  // Without a "voicemod" set nothing is merged.
  TreeMap untouched("other 1 ;");
  // config still holds the voice-modification part from the first call. What is merged comes from
  // the parameters of this call, so the old part must not leak into the map.
  WavegenConfigFromTreeMap(TreeMap("output_gain 2 ;"), &config, &untouched);
  EXPECT_EQ(untouched.ToString(), "other 1 ; ");
}

// Presence decides what is written, not the value: min_factor 0 and NO_COMPANDING are written
// because they were set, and the empty jitter record yields an empty set. Without any voicemod
// part the "constrains" set is still made, also empty.
TEST(WavegenConfigToVoicemodParamsTest, WritesOnlyPresentFields) {
  struct Case {
    const char* config;
    const char* expected;
  } cases[] = {
      {"", "voicemod.constrains () ; "},
      // frequency_warping_factor is never written.
      {"voicemod { save_diagnostics: false frequency_warping_factor: 1.2 }",
       "voicemod.constrains () ; voicemod.output_diagnostics false ; "},
      {"voicemod { generic { min_factor: 0 companding: LINEAR_COMPANDING } "
       "f0 { companding: NO_COMPANDING } jitter {} "
       "duration { max_factor: 1.5 clipping: true } "
       "secondary_pulse { companding: LOG_COMPANDING } "
       "shimmer { companding: LINEAR_SPAN_COMPANDING } }",
       "voicemod.constrains.companding \"linear\" ; "
       "voicemod.constrains.dur.clipping true ; "
       "voicemod.constrains.dur.max_factor 1.5 ; "
       "voicemod.constrains.f0.companding \"none\" ; "
       "voicemod.constrains.jitter () ; "
       "voicemod.constrains.min_factor 0.0 ; "
       "voicemod.constrains.secpulse.companding \"log\" ; "
       "voicemod.constrains.shimmer.companding \"linear_span\" ; "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.config);
    // Each row starts with an old entry inside "voicemod" and one outside it. The first must
    // vanish because the whole set is replaced, the second must stay.
    TreeMap params("voicemod.stale 1 ; keep 2 ;");
    WavegenConfigToVoicemodParams(ConfigFromText(c.config), &params);
    // Equality is tested on the maps and not on their text, so a row need not list its keys in the
    // order in which the map prints them.
    EXPECT_TRUE(
        TreeMap::Equals(params, TreeMap(std::string("keep 2 ; ") + c.expected)))
        << params.ToString();
  }
}

TEST(WavegenConfigToVoicemodParamsTest, RoundTripsThroughFactorConstraints) {
  // A per-factor NO_COMPANDING overrides the generic companding, and an
  // explicit min_factor of 0 is kept rather than falling back to 0.5.
  TreeMap params;
  // The generic record sets the minimum and the companding, while f0 sets its own maximum and
  // companding. Each limit read back below can thus be traced to one source.
  WavegenConfigToVoicemodParams(
      ConfigFromText("voicemod { generic { min_factor: 0 companding: "
                     "LOG_COMPANDING } f0 { companding: NO_COMPANDING "
                     "max_factor: 3 } }"),
      &params);
  // The lookup takes the "constrains" set itself, not the map around it. The writer makes that set
  // for every record, which is why the path is followed without a null check.
  const TreeMap& constrains = *params.GetPath("voicemod.constrains")->AsFeats();
  FactorConstraints f0 = GetFactorConstraints(constrains, "f0");
  // Exact comparison is fine here, as 0, 2 and 3 have exact float representations.
  EXPECT_EQ(f0.min_factor, 0.0f);
  EXPECT_EQ(f0.max_factor, 3.0f);
  EXPECT_EQ(f0.companding, Constraints::NO_COMPANDING);
  // No "dur" set was written, so the minimum 0 and the log companding come from the generic level,
  // and the maximum falls through to the built-in 2.
  FactorConstraints dur = GetFactorConstraints(constrains, "dur");
  EXPECT_EQ(dur.min_factor, 0.0f);
  EXPECT_EQ(dur.max_factor, 2.0f);
  EXPECT_EQ(dur.companding, Constraints::LOG_COMPANDING);
}

// Each limit is resolved on its own. In the third row f0 replaces the maximum 3 with 1.5 and the
// companding, adds clipping, and still gets the built-in minimum 0.5, as neither level names one.
TEST(FactorConstraintsTest, GenericThenPerFactorThenBuiltIn) {
  struct Case {
    const char* constrains;
    const char* factor;
    float min, max;
    bool clipping;
    Constraints::Companding companding;
  } cases[] = {
      {"", "f0", 0.5f, 2.0f, false, Constraints::NO_COMPANDING},
      {"min_factor 0.8 ; max_factor 2 ; clipping true ; companding \"log\" ;",
       "f0", 0.8f, 2.0f, true, Constraints::LOG_COMPANDING},
      {"max_factor 3 ; companding \"linear\" ; f0.max_factor 1.5 ; "
       "f0.companding \"linear_span\" ; f0.clipping true ;",
       "f0", 0.5f, 1.5f, true, Constraints::LINEAR_SPAN_COMPANDING},
      // Another factor's set does not apply.
      {"max_factor 3 ; f0.max_factor 1.5 ;", "dur", 0.5f, 3.0f, false,
       Constraints::NO_COMPANDING},
      // A per-factor name that is not a companding kind means none.
      {"companding \"log\" ; power.companding \"cubic\" ;", "power", 0.5f, 2.0f,
       false, Constraints::NO_COMPANDING},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.constrains) + " / " + c.factor);
    FactorConstraints got =
        GetFactorConstraints(TreeMap(c.constrains), c.factor);
    // The limits pass through decimal text, and 0.8 has no exact binary form, so the comparison
    // allows a few units in the last place.
    EXPECT_FLOAT_EQ(got.min_factor, c.min);
    EXPECT_FLOAT_EQ(got.max_factor, c.max);
    EXPECT_EQ(got.clipping, c.clipping);
    EXPECT_EQ(got.companding, c.companding);
  }
}

TEST(FactorConstraintsTest, NamesOfCompressionAndCompanding) {
  WavegenConfig::DynamicRangeCompressionType type;
  // The loop bounds rely on the enum values running from 0 without gaps. A new compression type or
  // companding kind needs a higher bound, or its name goes unchecked.
  for (int i = 0; i <= 2; ++i) {
    auto t = static_cast<WavegenConfig::DynamicRangeCompressionType>(i);
    ASSERT_TRUE(
        DynamicRangeCompressionFromName(DynamicRangeCompressionName(t), &type));
    EXPECT_EQ(type, t);
  }
  // Names are matched with regard to case, so "Linear" is refused although "linear" is known.
  EXPECT_FALSE(DynamicRangeCompressionFromName("Linear", &type));
  for (int i = 0; i <= 3; ++i) {
    auto c = static_cast<Constraints::Companding>(i);
    // An unknown name also gives NO_COMPANDING, so the round trip is conclusive only for the three
    // other kinds.
    EXPECT_EQ(CompandingFromName(CompandingName(c)), c);
  }
  EXPECT_EQ(CompandingFromName(""), Constraints::NO_COMPANDING);
}

// Packs the four limits in the order minimum, maximum, clipping, companding, so that a table row
// fits on one line.
FactorConstraints Limits(float min, float max, bool clipping,
                         Constraints::Companding companding) {
  FactorConstraints c;
  c.min_factor = min;
  c.max_factor = max;
  c.clipping = clipping;
  c.companding = companding;
  return c;
}

// The scale comes from the end that needs the stronger correction. For linear, {0.25, 1, 3} within
// 0.5 to 2 allows 0.5 / 0.75 = 0.67 on the low side and 1 / 2 = 0.5 on the high side; 0.5 wins,
// giving 0.625, 1 and 2. For log, {0.25, 1, 2} has its larger logarithm at the low end, so the
// power is ln 0.5 / ln 0.25 = 0.5 and 2 becomes 1.414.
TEST(ConstrainFactorContourTest, ClipsAndCompands) {
  const auto kNone = Constraints::NO_COMPANDING;
  const auto kLinear = Constraints::LINEAR_COMPANDING;
  const auto kSpan = Constraints::LINEAR_SPAN_COMPANDING;
  const auto kLog = Constraints::LOG_COMPANDING;
  struct Case {
    const char* name;
    FactorConstraints limits;
    // In "clip then span" clipping makes {0.5, 2}, but the scale is 2 / 4 = 0.5 from the unclipped
    // top, so the result {0.25, 1} ends up below the minimum. A span scale with a minimum of 0 or
    // more looks at the top alone, as the "span" row shows with {0.5, 2}.
    std::vector<float> contour;
    std::vector<float> expected;
  } cases[] = {
      {"empty", Limits(0.5f, 2, true, kLog), {}, {}},
      {"inside limits",
       Limits(0.5f, 2, true, kLinear),
       {0.5f, 1, 2},
       {0.5f, 1, 2}},
      {"outside, nothing asked",
       Limits(0.5f, 2, false, kNone),
       {0.1f, 3},
       {0.1f, 3}},
      {"clipping", Limits(0.5f, 2, true, kNone), {0.2f, 1, 3}, {0.5f, 1, 2}},
      // The low end sits at 1: only the high side limits the scale.
      {"linear, one side", Limits(0.5f, 2, false, kLinear), {1, 3}, {1, 2}},
      {"linear, min at 1", Limits(1, 2, false, kLinear), {1, 3}, {1, 2}},
      {"linear, both sides",
       Limits(0.5f, 2, false, kLinear),
       {0.25f, 1, 3},
       {0.625f, 1, 2}},
      {"span", Limits(0.5f, 2, false, kSpan), {1, 4}, {0.5f, 2}},
      // Clipped first, then scaled with the unclipped end (4).
      {"clip then span", Limits(0.5f, 2, true, kSpan), {0.25f, 4}, {0.25f, 1}},
      {"span, negative min", Limits(-2, 2, false, kSpan), {-4, 1}, {-2, 0.5f}},
      {"span, zero end", Limits(-1, 2, false, kSpan), {0, 4}, {0, 2}},
      {"log, low end",
       Limits(0.5f, 2, false, kLog),
       {0.25f, 1, 2},
       {0.5f, 1, 1.41421356f}},
      {"log, high end", Limits(0.5f, 2, false, kLog), {1, 4}, {1, 2}},
  };
  // The loop variable is not const because the contour is changed in place.
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(ConstrainFactorContour(c.limits, "f0", &c.contour));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    // Pointwise also requires equal lengths, which is what checks the empty contour. The tolerance
    // covers rounding in the scale and in the power.
    EXPECT_THAT(c.contour, Pointwise(::testing::FloatNear(1e-6), c.expected));
  }
}

// The contours here lie outside their limits, since one inside them would return true before any
// companding is tried. Which limit matters depends on the end that sets the scale: {0.1, 3} has
// the larger logarithm at 0.1 and so needs the minimum, while {1, 4} needs the maximum.
TEST(ConstrainFactorContourTest, RefusesCompandingThatCannotBeComputed) {
  const auto kLinear = Constraints::LINEAR_COMPANDING;
  const auto kSpan = Constraints::LINEAR_SPAN_COMPANDING;
  const auto kLog = Constraints::LOG_COMPANDING;
  struct Case {
    FactorConstraints limits;
    std::vector<float> contour;
    // With clipping on, {1, 1} becomes {1.5, 1.5} but the reason still says that every value is 1,
    // because the range is taken before clipping.
    std::vector<float> expected;  // as clipping left it
    const char* reason;
  } cases[] = {
      {Limits(1.5f, 2, false, kLinear), {1, 1}, {1, 1}, "every value is 1"},
      {Limits(1.5f, 2, true, kLinear),
       {1, 1},
       {1.5f, 1.5f},
       "every value is 1"},
      {Limits(0.5f, 2, false, kSpan),
       {-1, 0},
       {-1, 0},
       "largest value is not above 0"},
      {Limits(-1, -0.5f, false, kSpan), {0, 0}, {0, 0}, "every value is 0"},
      {Limits(0.5f, 2, false, kLog), {0, 4}, {0, 4}, "a value is not above 0"},
      {Limits(0.5f, 2, true, kLog),
       {-1, 4},
       {0.5f, 2},
       "a value is not above 0"},
      {Limits(1.5f, 2, false, kLog), {1, 1}, {1, 1}, "every value is 1"},
      {Limits(0, 2, false, kLog),
       {0.1f, 3},
       {0.1f, 3},
       "smallest allowed value is not above 0"},
      {Limits(0.5f, 0, false, kLog),
       {1, 4},
       {1, 4},
       "largest allowed value is not above 0"},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.reason);
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(ConstrainFactorContour(c.limits, "jitter", &c.contour));
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_THAT(log, HasSubstr("\"jitter\" contour"));
    EXPECT_THAT(log, HasSubstr(c.reason));
    // A refused companding does no arithmetic on the values, so they must match what clipping left
    // up to float precision.
    EXPECT_THAT(c.contour, Pointwise(::testing::FloatEq(), c.expected));
  }
}

}  // namespace
}  // namespace tts
}  // namespace zovoru
