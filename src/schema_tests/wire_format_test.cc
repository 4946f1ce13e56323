// Wire forms of the markup, lexicon, semiotic-class, voice-modification,
// utterance and Kelvo2 records: stored data and the exchange with other
// engines depend on these bytes, so a wrong field number, type, label or
// packing shows up here.
#include <string>

#include "google/protobuf/message.h"
#include "google/protobuf/util/message_differencer.h"
#include "gtest/gtest.h"
#include "schema_tests/record_test_util.h"

namespace schema_tests {
namespace {

using google::protobuf::util::MessageDifferencer;

const char kMinusOne[] = "FF FF FF FF FF FF FF FF FF 01";

std::string WithMinusOne(const std::string& before, const std::string& after) {
  std::string hex = before + " " + kMinusOne;
  if (!after.empty()) hex += " " + after;
  return hex;
}

struct GoldenCase {
  const char* type;
  const char* text;
  std::string hex;
};

TEST(WireFormatTest, RecordsSerializeToTheirGoldenBytes) {
  const GoldenCase kCases[] = {
      // A field set to its default is present and written.
      {"zovoru.tts.Prominence", "prominence_level: NONE", "08 00"},
      {"zovoru.tts.MorphosyntacticFeatureVector", "case_marker: UNKNOWN_CASE",
       "08 00"},
      {"zovoru.tts.Links", "own_index: 0", "08 00"},
      {"zovoru.AudioEncoding", "encoding: MP3", "08 04"},
      {"zovoru.tts.AudioBuffer",
       R"(samples: "\001\002\003\004\005\006" sample_rate: 16000)",
       "0A 06 01 02 03 04 05 06 10 80 7D"},
      {"zovoru.tts.VoiceModPair", "t: 1 v: 2", "0D 00 00 80 3F 15 00 00 00 40"},
      {"zovoru.tts.AdvancedVoiceMod", "word_index: -1", WithMinusOne("08", "")},
      {"zovoru.tts.LexiconProto.Pronunciation", R"(id: "" v: "")",
       "0A 00 12 00"},
      {"zovoru.tts.LexiconProto.Syllable", R"(stress: -1 vowel: "")",
       WithMinusOne("08", "12 00")},
      // Declaration order differs from number order; bytes go by number.
      {"zovoru.tts.Cardinal",
       R"(integer: "5" morphosyntactic_features: "m" structured_features {})",
       "0A 01 35 12 01 6D 32 00"},
      {"zovoru.tts.Time",
       R"(seconds: 1 zone: "z" milliseconds: 2 duration: true)",
       "18 01 3A 01 7A 40 02 70 01"},
      {"zovoru.tts.Connector",
       R"(type: "t" code_switch: "c" structured_features {})",
       "0A 01 74 1A 01 63 22 00"},
      {"zovoru.tts.Telephone",
       R"(country_code: "1" number_part: "2" number_part: "3"
          preserve_order: true structured_features {})",
       "0A 01 31 12 01 32 12 01 33 30 01 4A 00"},
      {"zovoru.tts.Money",
       R"(amount {} quantity: -1 currency: "x" string_quantity: "q"
          structured_features {})",
       WithMinusOne("0A 00 10", "1A 01 78 4A 00 52 01 71")},
      {"zovoru.tts.Duplicator", "date {} date {}", "0A 00 0A 00"},
      {"zovoru.tts.Say",
       "cross_lingual {} structured_features {} textnorm_level: "
       "TEXTNORM_BASIC",
       "DA 01 00 E2 01 00 E8 01 00"},
      {"zovoru.tts.Token", "type: PUNCT decimal {} concise_emoji: true",
       "28 05 BA 01 00 A8 03 01"},
      {"zovoru.tts.DependencyData", "offset_from_head: -1",
       WithMinusOne("20", "")},
      {"zovoru.tts.PhonologyDefinitions", "primary_stress: UNSPECIFIED_STRESS",
       WithMinusOne("F8 01", "")},
      {"zovoru.tts.PhonemeDefinition", R"(name: "a" height: NEARCLOSE)",
       "0A 01 61 10 02"},
      {"zovoru.tts.LanguageProperties", "geo_location { latitude_e7: 0 }",
       "12 05 0D 00 00 00 00"},
      // Utterance records.
      {"zovoru.tts.FeatureData",
       "bool_features: true int_features: 1 float_features: 1",
       "0A 01 01 12 01 01 1A 04 00 00 80 3F"},
      {"zovoru.tts.Window", "coefficients: 1", "0A 04 00 00 80 3F"},
      {"zovoru.tts.ExternalUtteranceVectors",
       "kiv_utterance_embedding { value: 1 value: 2 }",
       "0A 0A 0A 08 00 00 80 3F 00 00 00 40"},
      {"zovoru.tts.ExternalUtteranceVectors", "kiv_utterance_embedding {}",
       "0A 00"},
      {"zovoru.tts.ExternalWordVectors", "quelt_word_embedding {}", "0A 00"},
      {"zovoru.tts.Coverage", "sections { items { first_word: 0 } }",
       "0A 04 12 02 10 00"},
      {"zovoru.tts.Diagnostics", "textnorm {}", "1A 00"},
      {"zovoru.tts.DiagnosticsWrapper", "diagnostics {}", "0A 00"},
      {"zovoru.tts.PerformanceInfo", "overall_stats {} sentence_id: -1",
       WithMinusOne("12 00 20", "")},
      {"zovoru.tts.TextnormOperation", R"(code_diagnostic: "x")", "12 01 78"},
      {"zovoru.tts.AbbreviatorDiagnostics", "num_pruned: 1 abbr_instance {}",
       "32 00 38 01"},
      {"zovoru.tts.AbbrInstance.Expansion", "classifier_score: 1",
       "29 00 00 00 00 00 00 F0 3F"},
      {"zovoru.tts.UnitSelectionConfig", "unit_type: DIPHONE", "08 02"},
      {"zovoru.tts.UnitSelectionConfig.Preselection",
       "model_preselection_only: false tamblor {}", "28 00 A2 06 00"},
      {"zovoru.tts.UnitSelectionDiagnostics.TargetData",
       R"(model {} kelvo1_diagnostics: "")", "A2 06 00 A2 38 00"},
      {"zovoru.tts.UnitSelectionDiagnostics.TargetData.CandidateModel",
       "preselected_by: TAMBLOR preselected_by: SCRIPT_MATCHING "
       "component { stream_id: TRACK_F0 score: 1 }",
       "18 01 18 02 3A 08 08 02 12 04 00 00 80 3F"},
      {"zovoru.tts.UnitSlotProto", "add_on {}", "A2 06 00"},
      // Location records.
      {"location.unified.LatLng", "latitude_e7: -1", "0D FF FF FF FF"},
      {"location.unified.LatLngRect", "lo { latitude_e7: 1 }",
       "0A 05 0D 01 00 00 00"},
      {"location.unified.FieldOfView", "field_of_view_x_degrees: 90",
       "0D 00 00 B4 42"},
      {"location.unified.FieldOfView", "screen_width_pixels: -1",
       WithMinusOne("18", "")},
      {"location.unified.FeatureIdProto", "fprint: 1",
       "11 01 00 00 00 00 00 00 00"},
      {"location.unified.LocationDescriptor", "confidence: 100", "40 64"},
      {"location.unified.LocationDescriptor", "role: WILDCARD_ROLE",
       WithMinusOne("08", "")},
      {"location.unified.LocationDescriptor",
       "semantic: SEMANTIC_HOME semantic: SEMANTIC_WORK", "A8 01 04 A8 01 05"},
      {"location.unified.LocationDescriptor", "attributes {}", "9A 01 00"},
      {"location.unified.LocationDescriptor",
       "rect {} radius: 0 latlng_span {}", "32 00 3D 00 00 00 00 72 00"},
      // Kelvo2 records.
      {"zovoru.kelvo.Word", R"(id: "sil" type: WORD pause_length: 0.25)",
       "22 03 73 69 6C 30 01 5D 00 00 80 3E"},
      {"zovoru.kelvo.Word", "pitch_accent: 2 pitch_accent_phrase_start: true",
       "98 01 02 A0 01 01"},
      {"zovoru.kelvo.Word", "lm_score { unigram: -2.5 }",
       "8A 01 05 15 00 00 20 C0"},
      {"zovoru.kelvo.Word", "syntax {}", "4A 00"},
      {"zovoru.kelvo.Token", "syntax {}", "BA 02 00"},
      {"zovoru.kelvo.Token",
       R"(concept: "c" variant: "v" phrase_break: true wordid: "w")",
       "42 01 77 48 01 EA 01 01 63 F2 01 01 76"},
      {"zovoru.kelvo.Token", "concise_emoji: true", "88 03 01"},
      {"zovoru.kelvo.Syntax", "dependency_data { head: 5 }", "6A 02 08 05"},
      {"zovoru.kelvo.Phoneme",
       R"(parent: 3 name: "a" vowel: true start: 0.5 end: 1)",
       "08 03 22 01 61 28 01 35 00 00 00 3F 3D 00 00 80 3F"},
      {"zovoru.kelvo.Phoneme",
       "aligner_state_boundaries: 0.25 aligner_state_boundaries: 0.75",
       "4D 00 00 80 3E 4D 00 00 40 3F"},
      {"zovoru.kelvo.Specification", R"(parent: 2 name: "a" start: 0.5)",
       "08 02 52 01 61 5D 00 00 00 3F"},
      {"zovoru.kelvo.Specification", "durations: 1 durations: 2",
       "F2 01 08 00 00 80 3F 00 00 00 40"},
      {"zovoru.kelvo.Specification", "best_unit: -1",
       WithMinusOne("A0 01", "")},
      {"zovoru.kelvo.Syllable",
       "stress: -1 tone: 1 contours { position: END value: 0.5 }",
       WithMinusOne("50", "58 01 D2 3E 07 08 01 15 00 00 00 3F")},
      {"zovoru.kelvo.Syllable", "DEPRECATED_supra_segmental_slam_values: 1",
       "CA 3E 04 00 00 80 3F"},
      {"zovoru.kelvo.PhoneStats", "abszdur: 1", "0D 00 00 80 3F"},
      {"zovoru.kelvo.UtteranceStats", "sent_score_idx: 300 sent_short_segs: 0",
       "10 AC 02 18 00"},
      {"zovoru.kelvo.Gaussian", "diagonal: false", "18 00"},
      {"zovoru.kelvo.Gaussian", "means: 1 means: 0.5",
       "22 08 00 00 80 3F 00 00 00 3F"},
      {"zovoru.kelvo.ProbabilityDistribution",
       "amplitude_gaussians {} log_f0_gaussians {} voicing_posterior: 0.5",
       "22 00 2D 00 00 00 3F 32 00"},
      {"zovoru.kelvo.Frame", "parent: 3 vocoder_inputs {}", "08 03 5A 00"},
      {"zovoru.kelvo.FrameStreamSpec",
       "sample_rate: 16000 frequency_warping: 0.42", "38 80 7D 45 3D 0A D7 3E"},
      {"zovoru.kelvo.Words", "words {} words {}", "0A 00 0A 00"},
  };
  for (const GoldenCase& c : kCases) {
    SCOPED_TRACE(std::string(c.type) + " { " + c.text + " }");
    auto record = NewRecord(c.type);
    ASSERT_NE(record, nullptr);
    ASSERT_TRUE(ParseTextPartial(c.text, record.get()));
    const std::string bytes = record->SerializePartialAsString();
    EXPECT_EQ(Hex(bytes), c.hex);

    auto parsed = NewRecord(c.type);
    ASSERT_TRUE(parsed->ParsePartialFromString(bytes));
    EXPECT_TRUE(MessageDifferencer::Equals(*record, *parsed));
  }
}

struct UnknownEnumCase {
  const char* type;
  const char* hex;
  const char* field;
};

// A number outside the field's enum leaves the field unset and comes back
// unchanged among the unknown fields.
TEST(WireFormatTest, EnumNumbersOutsideTheEnumStayUnknown) {
  const UnknownEnumCase kCases[] = {
      {"zovoru.tts.SynthesizerSelection", "08 07", "method"},
      {"zovoru.tts.Prominence", "08 06", "prominence_level"},
      {"zovoru.tts.MorphosyntacticFeatureVector", "10 0C", "number"},
      {"zovoru.tts.ZovoruMorphingTarget", "08 07", "type"},
      {"zovoru.tts.AdvancedVoiceMod", "38 09", "factor"},
      {"zovoru.tts.LexiconProto.Entry", "28 10", "syn"},
      {"zovoru.tts.Say", "E8 01 03", "textnorm_level"},
      {"zovoru.tts.Token", "28 07", "type"},
      {"zovoru.AudioEncoding", "08 0A", "encoding"},
      {"zovoru.tts.AcousticFrameConfig", "30 63", "dsp_type"},
      {"zovoru.tts.AbbreviatorDiagnostics", "10 03", "outcome"},
      {"zovoru.tts.PhonologyDefinitions", "D0 01 03",
       "compound_stress_position"},
      {"zovoru.tts.UnitSelectionConfig.Preselection.Tamblor", "10 04",
       "similarity_type"},
      {"zovoru.tts.UnitSelectionConfig.Search.BasetypeJoinCost", "48 0A",
       "manner"},
      {"location.unified.LocationDescriptor", "08 08", "role"},
      {"location.unified.LocationDescriptor", "48 64", "provenance"},
      {"zovoru.kelvo.Word", "30 02", "type"},
      {"zovoru.kelvo.Token", "B0 02 04", "pause_length"},
      {"zovoru.kelvo.Syllable", "20 04", "contour_start"},
  };
  for (const UnknownEnumCase& c : kCases) {
    SCOPED_TRACE(std::string(c.type) + "." + c.field);
    auto record = NewRecord(c.type);
    ASSERT_NE(record, nullptr);
    ASSERT_TRUE(record->ParsePartialFromString(Unhex(c.hex)));
    const auto* field = record->GetDescriptor()->FindFieldByName(c.field);
    ASSERT_NE(field, nullptr);
    EXPECT_FALSE(record->GetReflection()->HasField(*record, field));
    EXPECT_EQ(Hex(record->SerializePartialAsString()), c.hex);
  }
}

struct RewriteCase {
  const char* type;
  const char* input;
  const char* output;
};

// Repeated scalars read both packed and unpacked forms; each is written in
// its declared form.
TEST(WireFormatTest, RepeatedScalarsAreWrittenInTheirDeclaredForm) {
  const RewriteCase kCases[] = {
      {"zovoru.tts.FloatVector", "0D 00 00 80 3F", "0A 04 00 00 80 3F"},
      {"zovoru.tts.Window", "0D 00 00 80 3F", "0A 04 00 00 80 3F"},
      {"zovoru.tts.AbbrInstance.Expansion", "2A 08 00 00 00 00 00 00 F0 3F",
       "29 00 00 00 00 00 00 F0 3F"},
      {"zovoru.tts.PhonologyDefinitions", "FA 01 02 01 02",
       "F8 01 01 F8 01 02"},
      {"zovoru.tts.UnitSelectionDiagnostics.TargetData.CandidateModel",
       "1A 02 01 02", "18 01 18 02"},
      // The 9 is no LocationSemantic: kept as an unknown field 21.
      {"location.unified.LocationDescriptor", "AA 01 03 04 09 05",
       "A8 01 04 A8 01 05 A8 01 09"},
      {"zovoru.kelvo.Gaussian", "25 00 00 80 3F 25 00 00 00 3F",
       "22 08 00 00 80 3F 00 00 00 3F"},
      {"zovoru.kelvo.Window", "0D 00 00 80 3F 0D 00 00 00 3F",
       "0A 08 00 00 80 3F 00 00 00 3F"},
      {"zovoru.kelvo.Phoneme", "4A 08 00 00 80 3E 00 00 40 3F",
       "4D 00 00 80 3E 4D 00 00 40 3F"},
      {"zovoru.kelvo.Specification", "F5 01 00 00 80 3F F2 01 04 00 00 00 40",
       "F2 01 08 00 00 80 3F 00 00 00 40"},
      {"zovoru.kelvo.Syllable", "CD 3E 00 00 80 3F", "CA 3E 04 00 00 80 3F"},
  };
  for (const RewriteCase& c : kCases) {
    SCOPED_TRACE(c.type);
    auto record = NewRecord(c.type);
    ASSERT_NE(record, nullptr);
    ASSERT_TRUE(record->ParsePartialFromString(Unhex(c.input)));
    EXPECT_EQ(Hex(record->SerializePartialAsString()), c.output);
  }
}

TEST(WireFormatTest, PackedRunOfBrokenLengthFailsTheParse) {
  // A packed float run of six bytes.
  const RewriteCase kCases[] = {
      {"zovoru.tts.FeatureData", "1A 06 00 00 80 3F 00 00", ""},
      {"zovoru.kelvo.Gaussian", "2A 06 00 00 80 3F 00 00", ""},
      {"zovoru.kelvo.Window", "0A 06 00 00 80 3F 00 00", ""},
      {"zovoru.kelvo.Specification", "F2 01 06 00 00 80 3F 00 00", ""},
  };
  for (const RewriteCase& c : kCases) {
    SCOPED_TRACE(c.type);
    auto record = NewRecord(c.type);
    ASSERT_NE(record, nullptr);
    EXPECT_FALSE(record->ParsePartialFromString(Unhex(c.input)));
  }
}

}  // namespace
}  // namespace schema_tests
