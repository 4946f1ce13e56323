// The Kelvo engine's records (linguistic utterance, HMM and frequency-warp
// transforms, morphing palettes, the Kelvo markup, request and response,
// vocoder parameters, HMM diagnostics) and the Kelvo2 utterance: wire forms,
// the engine-specific extensions, non-zero defaults, unknown and negative
// enum numbers, and which records count as initialized.
#include <string>
#include <vector>

#include "google/protobuf/descriptor.h"
#include "google/protobuf/descriptor.pb.h"
#include "google/protobuf/text_format.h"
#include "google/protobuf/util/message_differencer.h"
#include "gtest/gtest.h"
#include "schema_tests/record_test_util.h"
#include "zovoru/kelvo/engine/hmm/synthesizer/hmm_diags.pb.h"
#include "zovoru/kelvo/engine/vocoder/harlune_params.pb.h"
#include "zovoru/kelvo/engine/voice_conversion/voice_conversion_freq_warp_transforms.pb.h"
#include "zovoru/kelvo/public/drennickcorv_markup.pb.h"
#include "zovoru/kelvo/public/kelvo.pb.h"
#include "zovoru/kelvo/public/linear_transform.pb.h"
#include "zovoru/kelvo/public/linguistic_utterance.pb.h"
#include "zovoru/kelvo/public/zovoru_morphing_transform.pb.h"
#include "zovoru/kelvo2/arch/item.pb.h"
#include "zovoru/synthesizer/wendal2/proto/engine_specific.pb.h"

namespace schema_tests {
namespace {

using google::protobuf::FieldDescriptor;
using google::protobuf::FileDescriptor;
using google::protobuf::FileOptions;
using google::protobuf::TextFormat;
using google::protobuf::util::MessageDifferencer;

// Checks the generated record classes through the protobuf runtime, mostly with tables of cases
// instead of hand-built records. A row names its type, `NewRecord` makes an empty record of it,
// and the text or hex in the row is parsed into it; the result is then compared as bytes, as text
// or by its initialization state. `WithMinusOne` builds hex strings for the tables, and `Hex` and
// `Unhex` fix the spelling both sides share. The tests keep no state between them; within a row, a
// null record ends the test because the later steps use it.
const char kMinusOne[] = "FF FF FF FF FF FF FF FF FF 01";

// `before`, the ten bytes of -1 as a varint, then `after`.
std::string WithMinusOne(const std::string& before, const std::string& after) {
  // A 32-bit -1 is sign-extended to 64 bits before it is written, and a varint carries 7 bits a
  // byte, so it takes nine bytes of FF and a last 01. `before` ends with the tag of the field,
  // such as 08 for `key: -1`, and must not be empty, because the blank after it is added in any
  // case.
  std::string hex = before + " " + kMinusOne;
  // An empty `after` adds no blank: a trailing one would differ from the output of `Hex`, which
  // puts blanks only between bytes.
  if (!after.empty()) hex += " " + after;
  return hex;
}

// A record in its text form and the exact bytes it must serialize to. `hex` is a `std::string`
// because some rows compute it with `WithMinusOne` and the row has to own the result.
struct GoldenCase {
  const char* type;
  const char* text;
  std::string hex;
};

// Goes from text to record to bytes and back. A changed field number, wire type or packing shows
// up as a different hex string even when the round trip itself still works.
TEST(KelvoRecordsTest, RecordsSerializeToTheirGoldenBytes) {
  // A tag is the field number times 8 plus the wire type, written as a varint. For `pause: 0.5`
  // that is 16 * 8 + 5 = 133, which needs two bytes, 85 01; then 00 00 00 3F is the float 0.5,
  // lowest byte first. The length of a nested record counts its bytes: the `val` of the item holds
  // 3 + 5 + 5 + 11 = 24, written as 18. The 4294967295 of `voice_checksum` takes five bytes and
  // not ten, since it is not negative.
  const GoldenCase kCases[] = {
      // Linguistic utterance: float and integer lists go unpacked, one tag
      // per element; links of -1 take ten bytes.
      {"zovoru.kelvo.ling_utt.Utterance",
       R"(name: "u" streams { name: "phrase" } runtime_id: 7)",
       "0A 01 75 12 08 12 06 70 68 72 61 73 65 18 07"},
      {"zovoru.kelvo.ling_utt.Item",
       R"(val { name: "x" fvval: 1 fvval: 2 ivval: -1 } parent: -1)",
       WithMinusOne("0A 18 0A 01 78 25 00 00 80 3F 25 00 00 00 40 28",
                    WithMinusOne("20", ""))},
      {"zovoru.kelvo.ling_utt.Val",
       R"(name: "n" Vvval { name: "n" ival: 3 } tmval { name: "k" bval: true })",
       "0A 01 6E 32 05 0A 01 6E 38 03 52 05 0A 01 6B 40 01"},
      // HMM linear transforms: packed floats and class table.
      {"zovoru.kelvo.hmm.HmmTransform",
       R"(transforms { blocks { vals: 1 } bias: 0.5 det: 2 }
          classes_to_xforms: 0 classes_to_xforms: 1 xform_type: TRANSFORM_MAP
          inverted_blocks: false voice_checksum: 4294967295)",
       "0A 13 0A 06 0A 04 00 00 80 3F 12 04 00 00 00 3F 1D 00 00 00 40 "
       "12 02 00 01 18 03 20 00 28 FF FF FF FF 0F"},
      // Frequency-warp transforms: packed doubles.
      {"zovoru.kelvo.ProsodyAdaptation",
       "target_f0_mean: 5 target_f0_mean: 0 target_f0_mean: 0",
       "0A 18 00 00 00 00 00 00 14 40 00 00 00 00 00 00 00 00 "
       "00 00 00 00 00 00 00 00"},
      {"zovoru.kelvo.FrequencyWarpAndWeightTransforms",
       R"(prosody { speaking_rate_source: 1 }
          global { label: "g" linear_factor: 1.25 } local {})",
       "0A 09 19 00 00 00 00 00 00 F0 3F "
       "12 0C 0A 01 67 11 00 00 00 00 00 00 F4 3F 1A 00"},
      {"zovoru.kelvo.ZovoruMorphingTransformPalette",
       R"(speaker { speaker_id: "a" hmm_xforms {} }
          default_speaker_reference: "a")",
       "0A 05 0A 00 1A 01 61 12 01 61"},
      // Kelvo markup.
      {"zovoru.kelvo.markup.Alternative", "key: 7", "08 07"},
      {"zovoru.kelvo.markup.Alternative", "key: -1 dsp: true",
       WithMinusOne("08", "10 01")},
      {"zovoru.kelvo.markup.Say", "pause: 0.5", "85 01 00 00 00 3F"},
      {"zovoru.kelvo.markup.Say",
       "telephone { part { number: 42 zeros: 2 } country_code: -1 }",
       WithMinusOne("52 11 0A 04 08 2A 10 02 18", "")},
      {"zovoru.kelvo.markup.Say",
       R"(date { day: 5 month: MONTH12 year: 2000 text: "t" })",
       "5A 0A 08 05 10 0C 18 D0 0F 2A 01 74"},
      {"zovoru.kelvo.markup.Money",
       R"(major: 12 minor { number: 5 zeros: 1 } currency: "EUR")",
       "08 0C 12 04 08 05 10 01 1A 03 45 55 52"},
      {"zovoru.kelvo.markup.Decimal",
       "number: 18446744073709551615 negative: true",
       WithMinusOne("08", "18 01")},
      {"zovoru.kelvo.markup.Measure",
       R"(number: 5 units: "m" fraction: "25" units_prefix: "k")",
       "08 05 12 01 6D 1A 02 32 35 22 01 6B"},
      {"zovoru.kelvo.markup.Sentence",
       R"(say {} params {} style { time: "t3" } transform {})",
       "0A 00 1A 00 22 04 12 02 74 33 2A 00"},
      // Request fields go out by number, whatever the declaration order.
      {"zovoru.kelvo.KelvoRequest",
       R"(request_params { buffered_mode: false } tts_markup {}
          tts_sentence {} sentence {})",
       "0A 00 12 00 1A 02 08 00 22 00"},
      {"zovoru.kelvo.KelvoResponse", "utterance { id: 1 } utterance {}",
       "0A 02 08 01 0A 00"},
      // The text form names each extension; a wrong number changes the tag.
      {"zovoru.SynthesisEngineSpecificRequest",
       "[zovoru.kelvo.kelvo_request] {}", "8A F0 B8 66 00"},
      {"zovoru.SynthesisEngineSpecificResponse",
       "[zovoru.kelvo.kelvo_response] {}", "E2 E2 D1 A8 02 00"},
      // Vocoder parameters.
      {"zovoru.kelvo.HarluneParams",
       "phase_model: MINIMUM dynamic_range_compression: NO_COMPRESSION "
       "output_sample_rate: 0",
       "38 02 68 00 7D 00 00 00 00"},
      // HMM diagnostics.
      {"zovoru.kelvo.HmmDiagsProto",
       R"(model { name: "a" state { num_frames: 3 voiced: true } state {} })",
       "0A 0B 0A 01 61 12 04 08 03 10 01 12 00"},
  };
  for (const GoldenCase& c : kCases) {
    // The trace names the row in a failure message; the assertions below read the same for the
    // whole table.
    SCOPED_TRACE(std::string(c.type) + " { " + c.text + " }");
    // Types are looked up by name at run time, so a misspelled or unlinked type gives null here
    // instead of a compile error.
    auto record = NewRecord(c.type);
    ASSERT_NE(record, nullptr);
    // The partial calls let a row leave out required fields and show only those whose wire form
    // matters to it.
    ASSERT_TRUE(ParseTextPartial(c.text, record.get()));
    const std::string bytes = record->SerializePartialAsString();
    // The comparison is on strings, so rows need upper-case digits and exactly one blank between
    // bytes.
    EXPECT_EQ(Hex(bytes), c.hex);

    auto parsed = NewRecord(c.type);
    ASSERT_TRUE(parsed->ParsePartialFromString(bytes));
    // `Equals` tells a field set to its default from an unset one, so presence has to survive too:
    // `output_sample_rate: 0` is written as 7D 00 00 00 00 and must come back as set.
    EXPECT_TRUE(MessageDifferencer::Equals(*record, *parsed));
  }
}

// Bytes as received and the bytes expected after one parse and one write. Equal strings mean that
// the input already has the form the writer uses.
struct RewriteCase {
  const char* type;
  const char* input;
  const char* output;
};

// Unknown fields and enum numbers outside their enum come back after the
// known fields; repeated scalars read in either form go out in their
// declared form.
TEST(KelvoRecordsTest, ParsedBytesAreWrittenBackInCanonicalForm) {
  // In the first row 10 0D is month 13, which the enum lacks, so it moves behind the day (08 05)
  // and the year (18 D0 0F, 2000). Unpacked and packed runs of one field are joined in order of
  // arrival: 15 00 00 80 3F is a single 1.0, 12 04 00 00 00 40 a packed 2.0, and the output is one
  // packed list of 8 bytes. `Val` goes the other way, from a packed list to one tag per element.
  const RewriteCase kCases[] = {
      {"zovoru.kelvo.markup.Date", "10 0D 08 05 18 D0 0F",
       "08 05 18 D0 0F 10 0D"},
      {"zovoru.kelvo.markup.Date", "10 00", "10 00"},
      {"zovoru.kelvo.HarluneParams", "38 05 18 00", "18 00 38 05"},
      {"zovoru.kelvo.HarluneParams", "68 03", "68 03"},
      {"zovoru.kelvo.hmm.HmmTransform", "18 05 20 01", "20 01 18 05"},
      {"zovoru.kelvo.LmScore", "08 02", "08 02"},
      {"zovoru.kelvo.Token", "88 02 01 88 03 01", "88 03 01 88 02 01"},
      {"zovoru.kelvo.UtteranceP", "48 01 08 05", "08 05 48 01"},
      // Field 1000 is in the extension range, 2001 past it; no extension is
      // declared, so both are kept as they came.
      {"zovoru.kelvo.Specification", "C0 3E 07 88 7D 07 8A 02 00",
       "8A 02 00 C0 3E 07 88 7D 07"},
      // Field 1 of the container is below its extension range.
      {"zovoru.SynthesisEngineSpecificRequest", "08 01 8A F0 B8 66 00",
       "8A F0 B8 66 00 08 01"},
      {"zovoru.kelvo.ling_utt.Val", "0A 01 78 22 04 00 00 80 3F",
       "0A 01 78 25 00 00 80 3F"},
      {"zovoru.kelvo.hmm.LinearTransformProto",
       "15 00 00 80 3F 12 04 00 00 00 40", "12 08 00 00 80 3F 00 00 00 40"},
      {"zovoru.kelvo.hmm.HmmTransform", "10 01 10 02", "12 02 01 02"},
      {"zovoru.kelvo.ProsodyAdaptation", "09 00 00 00 00 00 00 14 40",
       "0A 08 00 00 00 00 00 00 14 40"},
  };
  for (const RewriteCase& c : kCases) {
    SCOPED_TRACE(std::string(c.type) + ": " + c.input);
    auto record = NewRecord(c.type);
    ASSERT_NE(record, nullptr);
    // Neither unknown fields nor unlisted enum numbers are errors in the binary form, so the parse
    // must succeed.
    ASSERT_TRUE(record->ParsePartialFromString(Unhex(c.input)));
    EXPECT_EQ(Hex(record->SerializePartialAsString()), c.output);
  }
}

// An enum number outside the enum, negative ones included, leaves the field
// unset: it reads its default and the number is kept.
TEST(KelvoRecordsTest, EnumNumbersOutsideTheEnumLeaveTheFieldUnset) {
  zovoru::kelvo::markup::Date date;
  // The checked parse works because a date has no field that must be set. The input is the tag of
  // `month`, 10, and the ten bytes of -1.
  ASSERT_TRUE(date.ParseFromString(Unhex(WithMinusOne("10", ""))));
  EXPECT_FALSE(date.has_month());
  // The getter alone cannot tell this from a date that really holds MONTH1; only `has_month()`
  // can.
  EXPECT_EQ(date.month(), zovoru::kelvo::markup::Date::MONTH1);
  EXPECT_EQ(Hex(date.SerializeAsString()), WithMinusOne("10", ""));
  // 13 is one past MONTH12, whose number 12 appears as 10 0C in the golden date. 0 is no month
  // either, so a zero on the wire is also kept as unknown.
  EXPECT_FALSE(zovoru::kelvo::markup::Date_LegalMonth_IsValid(0));
  EXPECT_FALSE(zovoru::kelvo::markup::Date_LegalMonth_IsValid(13));

  zovoru::kelvo::HarluneParams params;
  // 38 is the tag of field 7 as a varint, 7 * 8 + 0, and 5 is no phase model.
  ASSERT_TRUE(params.ParseFromString(Unhex("38 05")));
  EXPECT_FALSE(params.has_phase_model());
  EXPECT_EQ(params.phase_model(), zovoru::kelvo::HarluneParams::RANDOM);

  zovoru::kelvo::hmm::HmmTransform transform;
  ASSERT_TRUE(transform.ParseFromString(Unhex("18 05")));
  // The default is a real transform type, so an unlisted number reads like a valid choice unless
  // presence is checked.
  EXPECT_EQ(transform.xform_type(),
            zovoru::kelvo::hmm::TRANSFORM_CMLLR_MEANCOV);
  // 3 is TRANSFORM_MAP, written as 18 03 in the golden transform, and 4 is the first number past
  // it.
  EXPECT_TRUE(zovoru::kelvo::hmm::TransformType_IsValid(3));
  EXPECT_FALSE(zovoru::kelvo::hmm::TransformType_IsValid(4));
}

// A field and the text its default prints as. Comparing text lets one table hold numbers, booleans
// and enum names.
struct DefaultCase {
  const char* type;
  const char* field;
  const char* value;  // As the text format prints it.
};

// Reads the defaults through reflection on a new record. Readers see these values wherever the
// field is absent, so changing one in a schema changes the meaning of records already written
// without it.
TEST(KelvoRecordsTest, UnsetFieldsReadTheirNonZeroDefaults) {
  const DefaultCase kCases[] = {
      {"zovoru.kelvo.HarluneParams", "maximum_voiced_frequency", "7000"},
      {"zovoru.kelvo.HarluneParams", "aperiodicity_boost", "4"},
      {"zovoru.kelvo.HarluneParams", "use_noise_modulation", "true"},
      {"zovoru.kelvo.HarluneParams", "modulation_factor", "0.6"},
      {"zovoru.kelvo.HarluneParams", "unvoiced_scale_factor", "-3"},
      {"zovoru.kelvo.HarluneParams", "phase_dispersion", "0.25"},
      {"zovoru.kelvo.HarluneParams", "phase_model", "RANDOM"},
      {"zovoru.kelvo.HarluneParams", "allow_duration_scaling", "true"},
      {"zovoru.kelvo.HarluneParams", "allow_f0_scaling", "true"},
      {"zovoru.kelvo.HarluneParams", "output_gain", "1"},
      {"zovoru.kelvo.HarluneParams", "postfilter_factor", "0.8"},
      {"zovoru.kelvo.HarluneParams", "dynamic_range_compression", "ADAPTIVE"},
      {"zovoru.kelvo.HarluneParams", "apply_low_shelf_equalizer", "true"},
      {"zovoru.kelvo.hmm.HmmTransform", "xform_type",
       "TRANSFORM_CMLLR_MEANCOV"},
      {"zovoru.kelvo.hmm.HmmTransform", "inverted_blocks", "true"},
      {"zovoru.kelvo.HmmDiagsProto.HmmModel.State", "num_frames", "-1"},
      {"zovoru.kelvo.RequestParams", "buffered_mode", "true"},
      {"zovoru.kelvo.markup.Date", "month", "MONTH1"},
  };
  for (const DefaultCase& c : kCases) {
    SCOPED_TRACE(std::string(c.type) + "." + c.field);
    auto record = NewRecord(c.type);
    ASSERT_NE(record, nullptr);
    const FieldDescriptor* field =
        record->GetDescriptor()->FindFieldByName(c.field);
    // A renamed field is not found by its old name and stops the test here.
    ASSERT_NE(field, nullptr);
    // The field must be unset, or the printed text would be a stored value and not the default.
    EXPECT_FALSE(record->GetReflection()->HasField(*record, field));
    std::string printed;
    // The index -1 tells the printer that the field is not repeated.
    TextFormat::PrintFieldValueToString(*record, field, -1, &printed);
    EXPECT_EQ(printed, c.value);
  }
  // 0.6 and 0.8 have no exact binary form and are shortened when printed, so they are also
  // compared as floats, within a small rounding tolerance.
  EXPECT_FLOAT_EQ(zovoru::kelvo::HarluneParams().modulation_factor(), 0.6f);
  EXPECT_FLOAT_EQ(zovoru::kelvo::HarluneParams().postfilter_factor(), 0.8f);
}

TEST(KelvoRecordsTest, ClearRestoresNonZeroDefaults) {
  zovoru::kelvo::HarluneParams params;
  // Both values differ from the defaults, 1 and RANDOM; otherwise a `Clear` that did nothing would
  // pass.
  params.set_output_gain(2);
  params.set_phase_model(zovoru::kelvo::HarluneParams::MAXIMUM);
  params.Clear();
  EXPECT_EQ(params.output_gain(), 1);
  EXPECT_EQ(params.phase_model(), zovoru::kelvo::HarluneParams::RANDOM);

  zovoru::kelvo::HmmDiagsProto diags;
  diags.add_model()->add_state()->set_num_frames(4);
  // Only the inner state is cleared. The model and the state stay in their lists, so index 0 is
  // still there to read -1 from.
  diags.mutable_model(0)->mutable_state(0)->Clear();
  EXPECT_EQ(diags.model(0).state(0).num_frames(), -1);

  zovoru::kelvo::markup::Date date;
  date.set_month(zovoru::kelvo::markup::Date::MONTH7);
  date.Clear();
  EXPECT_EQ(date.month(), zovoru::kelvo::markup::Date::MONTH1);
  // Presence is dropped as well, so a cleared month is not written.
  EXPECT_FALSE(date.has_month());
}

// A text that may lack required fields, and whether the record built from it is complete.
struct InitializedCase {
  const char* type;
  const char* text;
  bool initialized;
};

// Required fields at any depth decide whether a record is initialized, and
// with it whether a checked parse of its bytes succeeds.
TEST(KelvoRecordsTest, RequiredFieldsDecideInitialization) {
  // An absent optional record asks nothing of its fields, but one that is present, even empty,
  // must hold its own required fields. So `alternative {}` fails while `alternative { key: 1 }`
  // passes. The last row shows that the check also goes through extensions: the gap is an empty
  // ordinal deep inside `kelvo_request`.
  const InitializedCase kCases[] = {
      {"zovoru.kelvo.ling_utt.Utterance", R"(name: "u")", true},
      {"zovoru.kelvo.ling_utt.Utterance", R"(name: "u" streams {})", false},
      {"zovoru.kelvo.ling_utt.TreeMap",
       R"(val { name: "a" tmval { name: "b" Vvval {} } })", false},
      {"zovoru.kelvo.FrequencyWarpAndWeightTransforms", "prosody {}", false},
      {"zovoru.kelvo.ZovoruMorphingTransform", "hmm_xforms {}", true},
      {"zovoru.kelvo.ZovoruMorphingTransform",
       "frequency_warp_weight { prosody {} global {} }", true},
      {"zovoru.kelvo.ZovoruMorphingTransformPalette",
       "speaker { frequency_warp_weight { global {} } }", false},
      {"zovoru.kelvo.markup.Say", "time {} date {} alternative { key: 1 }",
       true},
      {"zovoru.kelvo.markup.Say", "money { minor {} }", false},
      {"zovoru.kelvo.markup.Say", "fraction { numerator: 1 }", false},
      {"zovoru.kelvo.markup.Say", "percent {}", false},
      {"zovoru.kelvo.markup.Say", "telephone { part {} }", false},
      {"zovoru.kelvo.markup.Say", "wordsequence { word {} }", false},
      {"zovoru.kelvo.markup.Say", "voicemod { f0_target { t: 1 } }", false},
      {"zovoru.kelvo.markup.Say", "alternative {}", false},
      {"zovoru.kelvo.markup.Sentence", "entry {}", false},
      {"zovoru.kelvo.markup.Sentence", "params { val {} }", false},
      {"zovoru.kelvo.markup.Sentence", "transform { frequency_warp_weight {} }",
       false},
      {"zovoru.kelvo.KelvoRequest", "request_params {}", true},
      {"zovoru.kelvo.KelvoRequest",
       R"(sentence { say { measure { number: 1 } } })", false},
      {"zovoru.kelvo.KelvoRequest", "tts_sentence { say { cardinal {} } }",
       false},
      {"zovoru.kelvo.KelvoResponse", "utterance { tokens { cardinal {} } }",
       false},
      {"zovoru.SynthesisEngineSpecificRequest",
       "[zovoru.kelvo.kelvo_request] { tts_markup { sentence { say { "
       "ordinal {} } } } }",
       false},
  };
  for (const InitializedCase& c : kCases) {
    SCOPED_TRACE(std::string(c.type) + " { " + c.text + " }");
    auto record = NewRecord(c.type);
    ASSERT_NE(record, nullptr);
    ASSERT_TRUE(ParseTextPartial(c.text, record.get()));
    EXPECT_EQ(record->IsInitialized(), c.initialized);

    const std::string bytes = record->SerializePartialAsString();
    auto parsed = NewRecord(c.type);
    // The partial parse accepts the bytes of each row, so a failure of the checked parse below
    // comes from missing fields and not from malformed bytes.
    EXPECT_TRUE(parsed->ParsePartialFromString(bytes));
    // `ParseFromString` returns false when a required field is missing, so its result must match
    // the flag of the row.
    EXPECT_EQ(NewRecord(c.type)->ParseFromString(bytes), c.initialized);
  }
}

// Follows a request through its container: set inside the extension, written as bytes, and read
// back as a known field because the code that declares the extension is linked in.
TEST(KelvoRecordsTest, EngineSpecificExtensionsCarryTheKelvoRecords) {
  zovoru::SynthesisEngineSpecificRequest request;
  // Asking for presence creates nothing; `MutableExtension` below is what puts a record in place.
  EXPECT_FALSE(request.HasExtension(zovoru::kelvo::kelvo_request));
  request.MutableExtension(zovoru::kelvo::kelvo_request)
      ->mutable_request_params()
      ->set_generate_diagnostics(true);

  zovoru::SynthesisEngineSpecificRequest parsed;
  ASSERT_TRUE(parsed.ParseFromString(request.SerializeAsString()));
  // Had the extension been kept as unknown bytes, the getter below would return an empty default
  // record, so the test stops here first.
  ASSERT_TRUE(parsed.HasExtension(zovoru::kelvo::kelvo_request));
  EXPECT_TRUE(parsed.GetExtension(zovoru::kelvo::kelvo_request)
                  .request_params()
                  .generate_diagnostics());

  // Merging joins the fields of both requests in one extension.
  zovoru::SynthesisEngineSpecificRequest markup;
  // Calling the mutable getter is enough to set `tts_markup`, even though the record in it stays
  // empty.
  markup.MutableExtension(zovoru::kelvo::kelvo_request)->mutable_tts_markup();
  parsed.MergeFrom(markup);
  const zovoru::kelvo::KelvoRequest& merged =
      parsed.GetExtension(zovoru::kelvo::kelvo_request);
  EXPECT_TRUE(merged.has_tts_markup());
  EXPECT_TRUE(merged.has_request_params());

  // The response extension is written before a later extension number.
  zovoru::SynthesisEngineSpecificResponse response;
  response.MutableExtension(zovoru::kelvo::kelvo_response)->add_utterance();
  // After the tag come the length 02 and one empty utterance, 0A 00.
  EXPECT_EQ(Hex(response.SerializeAsString()), "E2 E2 D1 A8 02 02 0A 00");
}

// Declaration order differs from number order in the request; reflection
// follows the declaration.
TEST(KelvoRecordsTest, RequestDeclaresMarkupBeforeParams) {
  const auto* request = zovoru::kelvo::KelvoRequest::descriptor();
  ASSERT_EQ(request->field_count(), 4);
  // `field(i)` counts places in the declaration. `tts_markup` is third with number 4 and
  // `request_params` fourth with number 3, as the tags 22 and 1A of the golden request show.
  EXPECT_EQ(request->field(2)->name(), "tts_markup");
  EXPECT_EQ(request->field(3)->name(), "request_params");
  EXPECT_TRUE(request->FindFieldByName("sentence")->options().deprecated());
  EXPECT_TRUE(request->FindFieldByName("tts_sentence")->options().deprecated());
  EXPECT_FALSE(request->FindFieldByName("tts_markup")->options().deprecated());
}

// Lists the direct imports of a file by path, in the order of its import statements. What those
// files import in turn is left out.
std::vector<std::string> Imports(const FileDescriptor* file) {
  std::vector<std::string> imports;
  for (int i = 0; i < file->dependency_count(); ++i) {
    imports.push_back(file->dependency(i)->name());
  }
  return imports;
}

// Files register their imports first, in import order.
TEST(KelvoRecordsTest, FilesImportInOrder) {
  // A record's descriptor leads to the file that declares it, so `Sentence` stands for the whole
  // markup file here.
  EXPECT_EQ(Imports(zovoru::kelvo::markup::Sentence::descriptor()->file()),
            (std::vector<std::string>{
                "zovoru/kelvo/public/zovoru_morphing_transform.proto",
                "zovoru/kelvo/public/linguistic_utterance.proto",
                "zovoru/tts/public/lexicon.proto",
                "zovoru/tts/public/voice_mod.proto"}));
  EXPECT_EQ(Imports(zovoru::kelvo::KelvoRequest::descriptor()->file()),
            (std::vector<std::string>{
                "zovoru/kelvo/public/drennickcorv_markup.proto",
                "zovoru/kelvo2/arch/item.proto",
                "zovoru/synthesizer/wendal2/proto/engine_specific.proto",
                "zovoru/tts/public/tts_markup.proto"}));
  EXPECT_EQ(
      Imports(zovoru::kelvo::ZovoruMorphingTransform::descriptor()->file()),
      (std::vector<std::string>{"zovoru/kelvo/engine/voice_conversion/"
                                "voice_conversion_freq_warp_transforms.proto",
                                "zovoru/kelvo/public/linear_transform.proto"}));

  // The Kelvo2 utterance is generated for speed.
  EXPECT_EQ(
      zovoru::kelvo::UtteranceP::descriptor()->file()->options().optimize_for(),
      FileOptions::SPEED);
}

}  // namespace
}  // namespace schema_tests
