// Records that the engine configuration holds: the Harlune vocoder
// parameters, text-normalization and segmenter parameters, the unit-selection
// and deep-search configurations.

#include <cstdint>
#include <cstring>
#include <string>

#include "google/protobuf/descriptor.h"
#include "google/protobuf/descriptor.pb.h"
#include "google/protobuf/text_format.h"
#include "gtest/gtest.h"
#include "schema_tests/wire_form_testutil.h"
#include "zovoru/kelvo/engine/vocoder/harlune_params.pb.h"
#include "zovoru/tts/engine/textnorm/base/textnorm_params.pb.h"
#include "zovoru/tts/engine/textnorm/segmenters/segmenter_params.pb.h"
#include "zovoru/tts/engine/unit_selection/deep_search/deep_search_config.pb.h"
#include "zovoru/tts/engine/unit_selection/unit_selection_config.pb.h"
#include "zovoru/vrella3/core/params.pb.h"

namespace zovoru {
namespace tts {
namespace {

using ::google::protobuf::TextFormat;
using ::schema_tests::Bytes;
using ::schema_tests::ExpectGolden;
using ::schema_tests::ExpectReadBack;
using ::schema_tests::GoldenCase;
using ::schema_tests::ReadBackCase;

// Pins how the engine's configuration messages are written to the protobuf wire, read back and
// defaulted, so that a changed field number, type, packing or default shows up as a failed check.
// Two tests are tables whose rows name a message type by its full name and go one by one to a
// shared helper: the first pairs text format with bytes, the second pairs input bytes with the
// bytes expected after rereading. The other tests use the generated classes directly, for default
// values and for required fields. No state is shared between tests; this helper exposes a float's
// exact bit pattern for comparison.
uint32_t FloatBits(float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, sizeof(bits));
  return bits;
}

TEST(EngineConfigPartsRecordsTest, GoldenWireForms) {
  // Each row holds a message type, its text form and the expected bytes. A tag is the field number
  // times 8 plus the wire type, so 0x5D (93) is field 11 as a 32-bit value, and 1.0 follows as 00
  // 00 80 3F, low byte first. Fields set explicitly are written even when they equal zero or the
  // default: INVALID_UNIT_TYPE gives 08 00, and `output_gain: 1` still takes five bytes. Larger
  // numbers need longer tags: A2 06 is 34 + 6 * 128 = 802, which is field 100 with wire type 2.
  const GoldenCase kCases[] = {
      {"zovoru.tts.UnitSelectionConfig", "", ""},
      {"zovoru.tts.UnitSelectionConfig", "unit_type: DIPHONE",
       Bytes({0x08, 0x02})},
      {"zovoru.tts.UnitSelectionConfig", "unit_type: INVALID_UNIT_TYPE",
       Bytes({0x08, 0x00})},
      {"zovoru.tts.UnitSelectionConfig", "add_spec {}", Bytes({0x12, 0x00})},
      {"zovoru.tts.UnitSelectionConfig.Preselection",
       "model_preselection_only: false", Bytes({0x28, 0x00})},
      {"zovoru.tts.UnitSelectionConfig.Preselection", "tamblor {}",
       Bytes({0xA2, 0x06, 0x00})},
      {"zovoru.tts.UnitSelectionConfig.Search.BasetypeJoinCost",
       "stop: 3 manner: NASAL cost: 7",
       Bytes({0x08, 0x03, 0x48, 0x03, 0x50, 0x07})},
      {"zovoru.tts.DeepSearchConfig", "", ""},
      {"vrella.Params", "[zovoru.tts.DeepSearchConfig.id] {}",
       Bytes({0xDA, 0x80, 0xCE, 0xD7, 0x02, 0x00})},
      {"zovoru.kelvo.HarluneParams", "", ""},
      {"zovoru.kelvo.HarluneParams", "phase_model: RANDOM output_gain: 1",
       Bytes({0x38, 0x01, 0x5D, 0x00, 0x00, 0x80, 0x3F})},
      {"zovoru.tts.TextnormParams", "normalize_to_nfc: true",
       Bytes({0x48, 0x01})},
      {"zovoru.tts.TextnormParams", "short_pause_length: 0",
       Bytes({0x85, 0x01, 0x00, 0x00, 0x00, 0x00})},
      // `textnorm_level` is not packed.
      {"zovoru.tts.FstRule",
       "name: 'R' textnorm_level: [TEXTNORM_BASIC, TEXTNORM_ALL]",
       Bytes({0x0A, 0x01, 0x52, 0x30, 0x00, 0x30, 0x02})},
      {"zovoru.tts.SegmenterParams", "space_to_comma { is_active: true }",
       Bytes({0x22, 0x02, 0x08, 0x01})},
  };
  for (const GoldenCase& c : kCases) ExpectGolden(c);
}

TEST(EngineConfigPartsRecordsTest, UnknownValuesAndAlternativeEncodings) {
  // Each row holds a type, input bytes, a field name or an empty string, and the bytes expected on
  // rewriting. An enum number that the schema doesn't define is kept among the unknown fields
  // instead of being dropped, so `phase_model` 5 comes back as 38 05. Rewriting may reorder: the
  // `Search` row arrives as field 2 then field 1 and leaves with field 1 first. It may also change
  // the encoding: the packed run 32 02 01 02 becomes two separately tagged entries, 30 01 30 02.
  const ReadBackCase kCases[] = {
      {"zovoru.kelvo.HarluneParams", Bytes({0x38, 0x05}), "phase_model",
       Bytes({0x38, 0x05})},
      {"zovoru.kelvo.HarluneParams", Bytes({0x68, 0x03}),
       "dynamic_range_compression", Bytes({0x68, 0x03})},
      {"zovoru.tts.UnitSelectionConfig.Preselection.Tamblor",
       Bytes({0x10, 0x04}), "similarity_type", Bytes({0x10, 0x04})},
      {"zovoru.tts.UnitSelectionConfig.Search.BasetypeJoinCost",
       Bytes({0x48, 0x0A}), "manner", Bytes({0x48, 0x0A})},
      {"zovoru.tts.UnitSelectionConfig.Search", Bytes({0x10, 0x01, 0x0A, 0x00}),
       "", Bytes({0x0A, 0x00, 0x10, 0x01})},
      {"zovoru.tts.UnitSelectionConfig.AddSpecification", Bytes({0x08, 0x01}),
       "", Bytes({0x08, 0x01})},
      {"zovoru.tts.StreamWeight", Bytes({0x08, 0x07}), "type",
       Bytes({0x08, 0x07})},
      {"zovoru.tts.DeepSearchConfig", Bytes({0x08, 0x02}), "mapping_source",
       Bytes({0x08, 0x02})},
      {"zovoru.tts.TextnormParams", Bytes({0x70, 0x03}), "punctuation",
       Bytes({0x70, 0x03})},
      {"zovoru.tts.SegmenterParams", Bytes({0x30, 0x01}), "",
       Bytes({0x30, 0x01})},
      // A level outside the enum leaves the list empty; packed input is read.
      {"zovoru.tts.FstRule", Bytes({0x30, 0x03}), "", Bytes({0x30, 0x03})},
      {"zovoru.tts.FstRule", Bytes({0x32, 0x02, 0x01, 0x02}), "",
       Bytes({0x30, 0x01, 0x30, 0x02})},
  };
  for (const ReadBackCase& c : kCases) ExpectReadBack(c);

  FstRule rule;
  // The partial parse skips the check for required fields, since the input carries field 6 alone.
  // An undefined enum number is no parse error, so the call must succeed while the level 3 stays
  // out of the typed list.
  ASSERT_TRUE(rule.ParsePartialFromString(Bytes({0x30, 0x03})));
  EXPECT_EQ(rule.textnorm_level_size(), 0);
}

TEST(EngineConfigPartsRecordsTest, Defaults) {
  const zovoru::kelvo::HarluneParams harlune;
  EXPECT_EQ(harlune.maximum_voiced_frequency(), 7000.0f);
  EXPECT_EQ(harlune.aperiodicity_boost(), 4.0f);
  EXPECT_TRUE(harlune.use_noise_modulation());
  // 0.6 has no exact binary form, so the bits are compared with those of the nearest float; a
  // default that is off by a single bit fails.
  EXPECT_EQ(FloatBits(harlune.modulation_factor()), FloatBits(0.6f));
  EXPECT_EQ(harlune.unvoiced_scale_factor(), -3.0f);
  EXPECT_EQ(harlune.phase_dispersion(), 0.25f);
  EXPECT_EQ(harlune.phase_model(), zovoru::kelvo::HarluneParams::RANDOM);
  EXPECT_TRUE(harlune.allow_duration_scaling());
  EXPECT_TRUE(harlune.allow_f0_scaling());
  EXPECT_FALSE(harlune.use_duration_scale());
  EXPECT_EQ(harlune.output_gain(), 1.0f);
  EXPECT_EQ(FloatBits(harlune.postfilter_factor()), FloatBits(0.8f));
  EXPECT_EQ(harlune.dynamic_range_compression(),
            zovoru::kelvo::HarluneParams::ADAPTIVE);
  EXPECT_TRUE(harlune.apply_low_shelf_equalizer());
  EXPECT_EQ(harlune.output_sample_rate(), 0.0f);

  DeepSearchConfig deep;
  // HMM differs from the default, so the checks after `Clear` show that the value really went back
  // to LSTM and that the presence flag was dropped as well.
  deep.set_mapping_source(DeepSearchConfig::HMM);
  deep.Clear();
  EXPECT_EQ(deep.mapping_source(), DeepSearchConfig::LSTM);
  EXPECT_FALSE(deep.has_mapping_source());
  EXPECT_EQ(TargetSample().time(), 1.0f);
  EXPECT_EQ(TargetSample().weight(), 1.0f);
  EXPECT_EQ(StreamWeight().type(), StreamWeight::UNSPECIFIED);
  EXPECT_EQ(StreamWeight().weight(), 1.0f);
  vrella::Params params;
  // The extension was never set on `params`; `GetExtension` then returns the default instance,
  // whose own field defaults still apply.
  EXPECT_EQ(params.GetExtension(DeepSearchConfig::id).mapping_source(),
            DeepSearchConfig::LSTM);

  const TextnormParams textnorm;
  EXPECT_EQ(textnorm.parser_skip_unknown_word_fraction(), 0.5f);
  EXPECT_EQ(textnorm.min_compound_segment_length(), 4);
  EXPECT_TRUE(textnorm.normalize_to_nfc());
  EXPECT_EQ(textnorm.punctuation(), TextnormParams::DEFAULT);
  // Presence is separate from value: an untouched field reports false here, whereas an explicit
  // zero is written out, as the `short_pause_length: 0` row of the golden table shows.
  EXPECT_FALSE(textnorm.has_short_pause_length());
  // Reading through submessages that are not set is valid: each accessor returns a default
  // instance and creates nothing in the parent.
  EXPECT_FALSE(textnorm.segmenter().space_to_comma().is_active());
  // The deprecation mark has no effect on values or bytes, so it can be checked only through the
  // descriptor's options.
  EXPECT_TRUE(FstRule::descriptor()
                  ->FindFieldByName("stop_on_success")
                  ->options()
                  .deprecated());

  const UnitSelectionConfig usel;
  EXPECT_EQ(usel.unit_type(), UnitSelectionConfig::INVALID_UNIT_TYPE);
  EXPECT_EQ(usel.preselection().tamblor().similarity_type(),
            UnitSelectionConfig::Preselection::Tamblor::SYMMETRIC_KL);
  EXPECT_EQ(usel.search().join_cost_weights_size(), 0);
  EXPECT_EQ(UnitSelectionConfig::Search::JoinCostWeight().id(),
            UnitSelectionConfig::Search::JoinCostWeight::F0_OBSTRUENT);
  EXPECT_EQ(UnitSelectionConfig::Search::BasetypeJoinCost().manner(),
            PhonemeDefinition::UNDEFINED_MANNER);
}

TEST(EngineConfigPartsRecordsTest, IncompletePausesAndRulesFailToParse) {
  TextnormParams textnorm;
  // Text parsing returns false when a required field is missing, even if the syntax is right. This
  // pause has a duration and a name but lacks `length`. The same object can be reused below
  // because `ParseFromString` clears it before reading.
  EXPECT_FALSE(TextFormat::ParseFromString(
      "pause { duration: 0.2 name: 'long' }", &textnorm));
  EXPECT_FALSE(TextFormat::ParseFromString("tokenization_rule {}", &textnorm));
  // Supplying the `length` and the rule's `name` is all that separates this text from the two
  // rejected ones, which ties those failures to the missing fields.
  EXPECT_TRUE(TextFormat::ParseFromString(
      "pause { duration: 0.2 name: 'long' length: PAUSE_LONG } "
      "tokenization_rule { name: 'TOKENIZE_AND_CLASSIFY' }",
      &textnorm));
}

}  // namespace
}  // namespace tts
}  // namespace zovoru
