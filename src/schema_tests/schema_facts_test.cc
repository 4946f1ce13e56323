// Schema facts that readers of the records rely on: the files load together,
// non-zero defaults, declaration order where it differs from number order,
// enum aliases and negative values, the text forms, extensions and their
// ranges, required fields and field options.
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "google/protobuf/descriptor.h"
#include "google/protobuf/descriptor.pb.h"
#include "google/protobuf/text_format.h"
#include "gtest/gtest.h"
#include "location/unified/proto/location_descriptor.pb.h"
#include "schema_tests/record_test_util.h"
#include "util/task/codes.pb.h"
#include "zovoru/kelvo2/arch/frame.pb.h"
#include "zovoru/kelvo2/arch/item.pb.h"
#include "zovoru/kelvo2/arch/stats.pb.h"
#include "zovoru/kelvo2/arch/token.pb.h"
#include "zovoru/synthesizer/wendal2/proto/engine_specific.pb.h"
#include "zovoru/tts/engine/dsp/base/dsp_coder_types.pb.h"
#include "zovoru/tts/engine/eval/performance_info.pb.h"
#include "zovoru/tts/engine/phonology/base/phonology_defs.pb.h"
#include "zovoru/tts/engine/textnorm/textnorm_diagnostics.pb.h"
#include "zovoru/tts/engine/unit_selection/unit_selection_diagnostics.pb.h"
#include "zovoru/tts/engine/utterance/acoustic_frame_config.pb.h"
#include "zovoru/tts/engine/utterance/audio_buffer.pb.h"
#include "zovoru/tts/engine/utterance/coverage.pb.h"
#include "zovoru/tts/engine/utterance/diagnostics.pb.h"
#include "zovoru/tts/engine/utterance/diagnostics_wrapper.pb.h"
#include "zovoru/tts/engine/utterance/external_utterance_vectors.pb.h"
#include "zovoru/tts/engine/utterance/external_word_vectors.pb.h"
#include "zovoru/tts/engine/utterance/features.pb.h"
#include "zovoru/tts/engine/utterance/token.pb.h"
#include "zovoru/tts/public/address.pb.h"
#include "zovoru/tts/public/advanced_voice_mod.pb.h"
#include "zovoru/tts/public/lexicon.pb.h"
#include "zovoru/tts/public/morphosyntactic_feature_vector.pb.h"
#include "zovoru/tts/public/prosody.pb.h"
#include "zovoru/tts/public/semiotic_classes.pb.h"
#include "zovoru/tts/public/textnorm_level_enum.pb.h"
#include "zovoru/tts/public/tts_markup.pb.h"
#include "zovoru/tts/public/voice_mod.pb.h"
#include "zovoru/tts/public/zarvel_tts_api.pb.h"
#include "zovoru/tts/public/zovoru_morphing_target.pb.h"
#include "zovoru/util/encoding/encoding.pb.h"

namespace schema_tests {
namespace {

using google::protobuf::Descriptor;
using google::protobuf::DescriptorPool;
using google::protobuf::EnumDescriptor;
using google::protobuf::FieldDescriptor;
using google::protobuf::FileDescriptor;
using google::protobuf::TextFormat;

// Checks facts of the linked schemas through descriptors, reflection and small records, so that a
// schema edit that still compiles but changes what readers see fails here. `kFiles` is the shared
// list of schema paths: the load test looks each one up, and `FieldsWith` walks their message
// types to collect fields by option. Several other tests are tables whose rows name a type, found
// through `FindType` or built through `NewRecord`, and a property it must have. A new schema is
// covered by the load and option tests only once its path is listed. The tests share no changing
// state.
const char* const kFiles[] = {
    "location/unified/proto/location_descriptor.proto",
    "util/task/codes.proto",
    "zovoru/kelvo2/arch/frame.proto",
    "zovoru/kelvo2/arch/item.proto",
    "zovoru/kelvo2/arch/stats.proto",
    "zovoru/kelvo2/arch/token.proto",
    "zovoru/synthesizer/wendal2/proto/engine_specific.proto",
    "zovoru/tts/engine/dsp/base/dsp_coder_types.proto",
    "zovoru/tts/engine/eval/performance_info.proto",
    "zovoru/tts/engine/phonology/base/language_properties.proto",
    "zovoru/tts/engine/phonology/base/phonology_defs.proto",
    "zovoru/tts/engine/phonology/universal/tts_to_ipa_mapping.proto",
    "zovoru/tts/engine/textnorm/abbreviations/abbreviator_diagnostics.proto",
    "zovoru/tts/engine/textnorm/abbreviations/expansions.proto",
    "zovoru/tts/engine/textnorm/textnorm_diagnostics.proto",
    "zovoru/tts/engine/unit_selection/lattice.proto",
    "zovoru/tts/engine/unit_selection/unit_selection_config.proto",
    "zovoru/tts/engine/unit_selection/unit_selection_diagnostics.proto",
    "zovoru/tts/engine/utterance/acoustic_frame_config.proto",
    "zovoru/tts/engine/utterance/audio_buffer.proto",
    "zovoru/tts/engine/utterance/coverage.proto",
    "zovoru/tts/engine/utterance/diagnostics.proto",
    "zovoru/tts/engine/utterance/diagnostics_wrapper.proto",
    "zovoru/tts/engine/utterance/external_utterance_vectors.proto",
    "zovoru/tts/engine/utterance/external_word_vectors.proto",
    "zovoru/tts/engine/utterance/features.proto",
    "zovoru/tts/engine/utterance/links.proto",
    "zovoru/tts/engine/utterance/syntax.proto",
    "zovoru/tts/engine/utterance/token.proto",
    "zovoru/tts/public/address.proto",
    "zovoru/tts/public/advanced_voice_mod.proto",
    "zovoru/tts/public/lexicon.proto",
    "zovoru/tts/public/morphosyntactic_feature_vector.proto",
    "zovoru/tts/public/prosody.proto",
    "zovoru/tts/public/semiotic_classes.proto",
    "zovoru/tts/public/textnorm_level_enum.proto",
    "zovoru/tts/public/tts_markup.proto",
    "zovoru/tts/public/voice_mod.proto",
    "zovoru/tts/public/zarvel_tts_api.proto",
    "zovoru/tts/public/zovoru_morphing_target.proto",
    "zovoru/util/encoding/encoding.proto",
};

// Generated code registers its schemas in this pool, so lookups find only what is linked into the
// binary.
const DescriptorPool* Pool() { return DescriptorPool::generated_pool(); }

// All files build into the one generated pool: no two of them declare the
// same name (top-level enum values share their package's scope).
TEST(SchemaFactsTest, AllFilesLoadIntoTheGeneratedPool) {
  for (const char* name : kFiles) {
    // The path goes into the message because the loop would otherwise not show which file was not
    // found.
    EXPECT_NE(Pool()->FindFileByName(name), nullptr) << name;
  }
}

// A type, one of its fields and the text its default prints as. Numbers, booleans and enum names
// all fit in one string.
struct DefaultCase {
  const char* type;
  const char* field;
  const char* value;  // As the text format prints it.
};

TEST(SchemaFactsTest, UnsetFieldsReadTheirDefaults) {
  // Fields of the same name need not share a default: `preserve_order` starts true in an address
  // and false in a cardinal, so each record has its own row. An enum field without a default of
  // its own reads the first value declared in its enum, which means that reordering an enum can
  // change a row here.
  const DefaultCase kCases[] = {
      {"zovoru.tts.AdvancedVoiceMod", "word_index", "-1"},
      {"zovoru.tts.AdvancedVoiceMod", "item", "WORD"},
      {"zovoru.tts.AdvancedVoiceMod", "item_index", "-1"},
      {"zovoru.tts.AdvancedVoiceMod", "factor", "F0"},
      {"zovoru.tts.PiecewiseModelParams", "deviation", "1"},
      {"zovoru.tts.MeanModelParams", "deviation", "1"},
      {"zovoru.tts.VoiceModPair", "deviation", "1"},
      {"zovoru.tts.Thoroughfare", "preserve_order", "true"},
      {"zovoru.tts.Address", "preserve_order", "true"},
      {"zovoru.tts.Cardinal", "preserve_order", "false"},
      {"zovoru.tts.Say", "textnorm_level", "TEXTNORM_ALL"},
      {"zovoru.tts.LexiconProto.Entry", "syn", "UNSPECIFIED"},
      {"zovoru.tts.Token", "type", "WORD"},
      {"zovoru.tts.AudioBuffer", "sample_rate", "16000"},
      {"zovoru.tts.AcousticFrameConfig", "frame_shift", "0.005"},
      {"zovoru.tts.AcousticFrameConfig", "sample_rate", "16000"},
      {"zovoru.tts.AcousticFrameConfig", "frequency_warping", "0.42"},
      {"zovoru.tts.AcousticFrameConfig", "dsp_type", "PROC_TYPE_UNKNOWN"},
      {"zovoru.tts.FeatureSet", "unit_type", "PHONE"},
      {"zovoru.tts.AcousticFeature", "size", "1"},
      {"zovoru.tts.AcousticFeature", "orient", "EDGE"},
      {"zovoru.tts.NavigationFeature", "float_vector_index", "-1"},
      {"zovoru.tts.NavigationFeature", "type", "BOOL"},
      {"zovoru.tts.Question", "comp", "EQ"},
      {"zovoru.tts.Question", "conj", "AND"},
      {"zovoru.tts.PhonologyDefinitions", "max_onset_order", "3"},
      {"zovoru.tts.PhonologyDefinitions", "max_coda_order", "4"},
      {"zovoru.tts.PhonologyDefinitions", "single_primary_stress_required",
       "true"},
      {"zovoru.tts.Rhyme", "ignore_syllabification", "true"},
      {"location.unified.LocationDescriptor", "confidence", "100"},
      {"location.unified.LocationDescriptor", "provenance", "UNREMARKABLE"},
      {"zovoru.kelvo.Token", "type", "WORD"},
      {"zovoru.kelvo.Word", "type", "WORD"},
      {"zovoru.kelvo.LmScore", "type", "PRODLM"},
      {"zovoru.kelvo.Gaussian", "diagonal", "true"},
      {"zovoru.kelvo.FrameStreamSpec", "sample_rate", "16000"},
      {"zovoru.kelvo.FrameStreamSpec", "frequency_warping", "0.42"},
  };
  for (const DefaultCase& c : kCases) {
    SCOPED_TRACE(std::string(c.type) + "." + c.field);
    auto record = NewRecord(c.type);
    // Null means that the type is not linked or is misspelled in the row, and the lookup below
    // would dereference it.
    ASSERT_NE(record, nullptr);
    const FieldDescriptor* field =
        record->GetDescriptor()->FindFieldByName(c.field);
    ASSERT_NE(field, nullptr);
    // Only an unset field reads its default; a stored value would make the comparison below
    // meaningless.
    EXPECT_FALSE(record->GetReflection()->HasField(*record, field));
    std::string printed;
    // The fields in the table are singular, hence the index -1. A default prints the same way as a
    // set value.
    TextFormat::PrintFieldValueToString(*record, field, -1, &printed);
    EXPECT_EQ(printed, c.value);
  }
  // Neither 0.42 nor 0.005 is exact in binary and the printed text is shortened, so the values are
  // compared as floats too.
  EXPECT_FLOAT_EQ(zovoru::kelvo::FrameStreamSpec().frequency_warping(), 0.42f);
  EXPECT_FLOAT_EQ(zovoru::tts::AcousticFrameConfig().frame_shift(), 0.005f);
}

TEST(SchemaFactsTest, ClearRestoresNonZeroDefaults) {
  zovoru::tts::Address address;
  address.set_preserve_order(false);
  // The nested flag is changed as well, to see that `Clear` on the outer record reaches it.
  address.mutable_thoroughfare()->set_preserve_order(false);
  address.Clear();
  EXPECT_TRUE(address.preserve_order());
  // The true read above comes from the schema and not from a stored value, so a cleared address
  // writes nothing for this field.
  EXPECT_FALSE(address.has_preserve_order());
  // `thoroughfare` is unset now, and its getter returns a record with all defaults instead of
  // null.
  EXPECT_TRUE(address.thoroughfare().preserve_order());

  location::unified::LocationDescriptor location;
  // The value must differ from the default of 100, or the check below would pass even if `Clear`
  // did nothing.
  location.set_confidence(3);
  location.Clear();
  EXPECT_EQ(location.confidence(), 100);
}

// A field and its zero-based place in the declaration of its type, which is not its field number.
struct OrderCase {
  const char* type;
  const char* field;
  int index;
};

// Reflection lists fields in declaration order, which differs from number
// order in these records.
TEST(SchemaFactsTest, DeclarationOrderWhereItDiffersFromNumbers) {
  // Code that walks the fields of a descriptor by index sees this order, while known fields are
  // written by number. Index 0 for `feature` means that it is declared first, and `digit` at 7 is
  // the eighth field of `Say`.
  const OrderCase kCases[] = {
      {"zovoru.tts.Cardinal", "structured_features", 2},
      {"zovoru.tts.Money", "string_quantity", 2},
      {"zovoru.tts.Time", "milliseconds", 3},
      {"zovoru.tts.Time", "duration", 13},
      {"zovoru.tts.Connector", "structured_features", 2},
      {"zovoru.tts.Say", "structured_features", 2},
      {"zovoru.tts.Say", "digit", 7},
      {"zovoru.tts.FeatureSet", "custom", 2},
      {"zovoru.tts.NavigationFeature", "feature", 0},
      {"zovoru.tts.AbbreviatorDiagnostics", "num_pruned", 4},
      {"zovoru.tts.PhonologyDefinitions", "max_onset_order", 6},
      {"location.unified.LocationDescriptor", "rect", 6},
      {"zovoru.kelvo.Token", "variant", 8},
      {"zovoru.kelvo.Token", "syntax", 34},
      {"zovoru.kelvo.Specification", "f", 4},
      {"zovoru.kelvo.Specification", "filename", 16},
      {"zovoru.kelvo.ProbabilityDistribution", "amplitude_gaussians", 0},
      {"zovoru.kelvo.FrameStreamSpec", "sample_rate", 1},
  };
  for (const OrderCase& c : kCases) {
    const Descriptor* type = FindType(c.type);
    ASSERT_NE(type, nullptr) << c.type;
    const FieldDescriptor* field = type->FindFieldByName(c.field);
    ASSERT_NE(field, nullptr) << c.type << "." << c.field;
    // A field inserted above a listed one shifts its index and fails here even though no field
    // number changed.
    EXPECT_EQ(field->index(), c.index) << c.type << "." << c.field;
  }

  std::vector<std::string> nested;
  // Nested types have an order of declaration too, and `nested_type(i)` follows it.
  const Descriptor* lexicon = zovoru::tts::LexiconProto::descriptor();
  for (int i = 0; i < lexicon->nested_type_count(); ++i) {
    nested.push_back(lexicon->nested_type(i)->name());
  }
  // Comparing the whole list also catches a nested type that was added or removed.
  EXPECT_EQ(nested,
            (std::vector<std::string>{
                "Pronunciation", "Spelling", "ExpandedPronunciation",
                "Syllable", "Morphology", "Entry", "CrossLingualInfo"}));
}

// With aliases, several names share one number. Looking up any of the names gives the number, but
// looking up the number gives back only the name declared first.
TEST(SchemaFactsTest, EnumAliasesNameANumberByItsFirstName) {
  const EnumDescriptor* kase =
      zovoru::tts::MorphosyntacticFeatureVector_Case_descriptor();
  // Names are counted here and not numbers, so LOCATIVE and PREPOSITIONAL, both 10, add two to the
  // 55.
  EXPECT_EQ(kase->value_count(), 55);
  EXPECT_EQ(kase->FindValueByNumber(10)->name(), "LOCATIVE");
  EXPECT_EQ(kase->FindValueByName("PREPOSITIONAL")->number(), 10);
  // The C++ constants are equal as well, so a `switch` cannot have a case for each of them.
  EXPECT_EQ(zovoru::tts::MorphosyntacticFeatureVector::PREPOSITIONAL,
            zovoru::tts::MorphosyntacticFeatureVector::LOCATIVE);

  const EnumDescriptor* stress = zovoru::tts::Stress_descriptor();
  // The count takes in the aliases, which is why it is far above the ten numbers looked up below.
  EXPECT_EQ(stress->value_count(), 40);
  // The first declared value is -1 and not 0, so a field of this type without a default of its own
  // reads UNSPECIFIED_STRESS.
  EXPECT_EQ(stress->value(0)->number(), -1);
  const char* const kNames[] = {"UNSPECIFIED_STRESS",
                                "UNSTRESSED",
                                "PRIMARY",
                                "SECONDARY",
                                "CMN_LOW_DIPPING_TONE",
                                "CMN_HIGH_FALLING_TONE",
                                "CMN_NEUTRAL_TONE",
                                "YUE_LOW_TONE",
                                "YUE_EN_PRIMARY_STRESS",
                                "YUE_EN_SECONDARY_STRESS"};
  // Numbers start at -1 and array positions at 0, hence the offset: -1 takes `kNames[0]` and 8
  // takes `kNames[9]`. Each number must resolve to its first name, whatever aliases follow it.
  for (int number = -1; number <= 8; ++number) {
    EXPECT_EQ(stress->FindValueByNumber(number)->name(), kNames[number + 1]);
  }
}

TEST(SchemaFactsTest, EnumValidityAndDeclarationOrder) {
  using namespace zovoru::tts;  // NOLINT: enum helpers of one package.
  // The numbers of this enum have gaps: 1 and 11 are valid while 2 and 10 are not, so comparing
  // with a lowest and a highest number cannot replace `IsValid`.
  for (int n : {0, 1, 11, 12, 21, 31, 42})
    EXPECT_TRUE(IntonationType_IsValid(n));
  for (int n : {2, 10, 13, 22, 30, 43, -1}) {
    EXPECT_FALSE(IntonationType_IsValid(n)) << n;
  }
  EXPECT_EQ(IntonationType_descriptor()->FindValueByNumber(32)->name(),
            "WH_QUESTION");
  // Pairs around a limit, such as 53 valid and 54 not, fix where an enum ends. Giving a new value
  // the next free number fails here until the limit is moved.
  EXPECT_TRUE(MorphosyntacticFeatureVector_Case_IsValid(53));
  EXPECT_FALSE(MorphosyntacticFeatureVector_Case_IsValid(54));
  EXPECT_FALSE(MorphosyntacticFeatureVector_Case_IsValid(-1));
  EXPECT_FALSE(MorphosyntacticFeatureVector_Number_IsValid(10));
  EXPECT_FALSE(MorphosyntacticFeatureVector_Gender_IsValid(9));
  // Stress and tone accept -1, unlike the case and coder enums, so a negative number is not an
  // error by itself.
  EXPECT_TRUE(Stress_IsValid(-1));
  EXPECT_TRUE(Stress_IsValid(8));
  EXPECT_FALSE(Stress_IsValid(9));
  EXPECT_FALSE(Stress_IsValid(-2));
  EXPECT_TRUE(Tone_IsValid(-1));
  EXPECT_FALSE(Tone_IsValid(2));
  EXPECT_TRUE(DspCoderType_IsValid(47));
  EXPECT_FALSE(DspCoderType_IsValid(48));
  EXPECT_FALSE(DspCoderType_IsValid(-1));
  EXPECT_TRUE(LexiconProto_Pronunciation_PronunciationType_IsValid(5));
  EXPECT_FALSE(LexiconProto_Pronunciation_PronunciationType_IsValid(6));

  // Declared from the highest level down; lookups go by number.
  EXPECT_EQ(TextnormLevel_descriptor()->value(0)->name(), "TEXTNORM_ALL");
  // TEXTNORM_BASIC is third in the declaration although its number is 0, so a position must not be
  // used as a number.
  EXPECT_EQ(TextnormLevel_descriptor()->value(2)->name(), "TEXTNORM_BASIC");
  // An unset level reads TEXTNORM_ALL, the first one declared, and not the level numbered 0.
  // Whoever wants TEXTNORM_BASIC has to set it.
  EXPECT_EQ(Say().textnorm_level(), TEXTNORM_ALL);
  EXPECT_EQ(TEXTNORM_BASIC, 0);

  const EnumDescriptor* code = util::error::Code_descriptor();
  EXPECT_EQ(code->value_count(), 18);
  // `value(i)` takes a position and `FindValueByNumber` a number: position 8 holds number 16.
  // Mixing them up goes unnoticed at run time, because 8 is also a valid number of this enum and
  // names another code.
  EXPECT_EQ(code->value(8)->name(), "UNAUTHENTICATED");
  EXPECT_EQ(code->FindValueByNumber(16)->name(), "UNAUTHENTICATED");
  for (int n : {0, 8, 16, 20}) EXPECT_TRUE(util::error::Code_IsValid(n)) << n;
  // 17 and 19 are gaps inside the enum and not its end, since 20 is valid.
  for (int n : {17, 19, 21, -1})
    EXPECT_FALSE(util::error::Code_IsValid(n)) << n;

  const EnumDescriptor* encoding = zovoru::AudioEncoding_Encoding_descriptor();
  // Position 3 is MP3 and number 3 is SPEEX. Records carry the number, so a stored encoding has to
  // be looked up by number.
  EXPECT_EQ(encoding->value(3)->name(), "MP3");
  EXPECT_EQ(encoding->FindValueByNumber(3)->name(), "SPEEX");

  EXPECT_TRUE(zovoru::kelvo::Word_Type_IsValid(4));
  // The Kelvo2 enums have gaps too: 2 is no word type although 4 is. 0 is no token type, so a zero
  // on the wire is not read as one.
  EXPECT_FALSE(zovoru::kelvo::Word_Type_IsValid(2));
  EXPECT_FALSE(zovoru::kelvo::Token_Type_IsValid(0));
  EXPECT_TRUE(zovoru::kelvo::Token_State_IsValid(4));
}

TEST(SchemaFactsTest, LocationEnumsAndTheirNestedCopies) {
  using namespace location::unified;  // NOLINT: enum helpers of one package.
  // Roles start at -1, so one cannot serve as an array index without a shift.
  EXPECT_TRUE(LocationRole_IsValid(-1));
  EXPECT_TRUE(LocationRole_IsValid(7));
  EXPECT_FALSE(LocationRole_IsValid(-2));
  EXPECT_FALSE(LocationRole_IsValid(8));
  for (int n : {-1, 0, 61}) EXPECT_TRUE(LocationProducer_IsValid(n)) << n;
  for (int n : {-2, 62}) EXPECT_FALSE(LocationProducer_IsValid(n)) << n;
  // Provenance numbers have a gap in the middle: 8 and 101 are valid, 9 and 100 are not.
  for (int n : {0, 8, 101, 103}) EXPECT_TRUE(LocationProvenance_IsValid(n));
  for (int n : {-1, 9, 100, 104}) EXPECT_FALSE(LocationProvenance_IsValid(n));
  EXPECT_TRUE(LocationSemantic_IsValid(6));
  EXPECT_FALSE(LocationSemantic_IsValid(7));
  EXPECT_FALSE(LocationAttributesProto_ActivityType_IsValid(5));

  // Each of these enums exists twice, at the top level of the package and inside a message, as
  // separate C++ types with separate descriptors. A value passes from one to the other as a
  // number, which is right only while the two copies agree.
  const EnumDescriptor* pairs[][2] = {
      {LocationRole_descriptor(), LocationRoleProto_LocationRole_descriptor()},
      {LocationProducer_descriptor(),
       LocationProducerProto_LocationProducer_descriptor()},
      {LocationProvenance_descriptor(),
       LocationProvenanceProto_LocationProvenance_descriptor()},
  };
  for (const auto& pair : pairs) {
    // The loop below looks only for the values of the top-level enum. The equal count is what
    // catches an extra value in the nested one.
    ASSERT_EQ(pair[0]->value_count(), pair[1]->value_count());
    for (int i = 0; i < pair[0]->value_count(); ++i) {
      const auto* value = pair[0]->value(i);
      // Looked up by number and not by position, because the copies can differ in order: -1 stands
      // at position 53 in one producer enum and at 42 in the other.
      EXPECT_EQ(pair[1]->FindValueByNumber(value->number())->name(),
                value->name());
    }
  }
  EXPECT_EQ(LocationProducer_descriptor()->value(0)->name(),
            "UNKNOWN_PRODUCER");
  EXPECT_EQ(LocationProducer_descriptor()->value(53)->number(), -1);
  EXPECT_EQ(
      LocationProducerProto_LocationProducer_descriptor()->value(42)->number(),
      -1);
}

// The text form carries enum names. An alias is read under any of its names but written back under
// the first one declared, so text that uses aliases does not come back unchanged.
TEST(SchemaFactsTest, TextFormsUseValueNames) {
  zovoru::tts::MorphosyntacticFeatureVector features;
  ASSERT_TRUE(
      TextFormat::ParseFromString("case_marker: PREPOSITIONAL", &features));
  // PREPOSITIONAL became the number it shares with LOCATIVE; the record does not store which name
  // was used.
  EXPECT_EQ(features.case_marker(), 10);
  EXPECT_EQ(features.ShortDebugString(), "case_marker: LOCATIVE");

  zovoru::tts::PhonologyDefinitions phonology;
  // The partial parse lets the text hold just the field of interest. The stress named here has the
  // number 3, whose first name is CMN_LOW_DIPPING_TONE.
  ASSERT_TRUE(ParseTextPartial("primary_stress: DA_PRIMARY_STOD", &phonology));
  EXPECT_EQ(phonology.ShortDebugString(),
            "primary_stress: CMN_LOW_DIPPING_TONE");

  zovoru::tts::PhonemeDefinition by_name, by_number;
  ASSERT_TRUE(ParseTextPartial("height: NEARCLOSE", &by_name));
  // The parser takes a number in place of a name, so 2 and NEARCLOSE give the same height.
  ASSERT_TRUE(ParseTextPartial("height: 2", &by_number));
  EXPECT_EQ(by_name.height(), by_number.height());
  // A number outside the enum is an error in text, while the binary parser accepts it and keeps it
  // as an unknown field.
  EXPECT_FALSE(ParseTextPartial("height: 8", &by_number));

  zovoru::tts::Prominence prominence;
  // An unlisted name fails even with partial messages allowed, as that setting covers only missing
  // required fields.
  EXPECT_FALSE(ParseTextPartial("prominence_level: LOUD", &prominence));
}

// Uses the checked text parser, so the sample must hold the required fields of everything it
// contains. The first entry sets `syn` and the second sets `m` instead, which lets the checks see
// both set and unset fields.
TEST(SchemaFactsTest, TextLexiconFile) {
  const std::string kLexicon = R"(
    header: "CombinedLexicon"
    legal_vowels: "a i"
    w { id: "sil" p { id: "en-US.0" v: "sil" } c: "" syn: SILENCE }
    w {
      id: "kat"
      p { id: "en-US.0" v: "k a1 t" }
      s { id: "en.0" v: "kat" }
      c: ""
      m { pos: NOUN number: SINGLE }
    }
    cross_lingual { native_language: "en" native_region: "US" })";
  zovoru::tts::LexiconProto lexicon;
  // Unlike `ParseTextPartial`, this call fails when a required field is missing at any depth.
  ASSERT_TRUE(TextFormat::ParseFromString(kLexicon, &lexicon));
  // Entries keep the order of the text, so index 0 is `sil` and index 1 is `kat`. A wrong count
  // stops the test before either is read.
  ASSERT_EQ(lexicon.w_size(), 2);
  EXPECT_EQ(lexicon.w(0).syn(), zovoru::tts::LexiconProto::Entry::SILENCE);
  // The getter returns UNSPECIFIED both for an entry that says so and for one that says nothing;
  // presence is the only difference.
  EXPECT_FALSE(lexicon.w(1).has_syn());
  EXPECT_EQ(lexicon.w(1).syn(), zovoru::tts::LexiconProto::Entry::UNSPECIFIED);
  EXPECT_EQ(lexicon.w(1).m().number(),
            zovoru::tts::LexiconProto::Morphology::SINGLE);
  // The text sets only `pos` and `number` in this record, so the gender falls back to its default.
  EXPECT_EQ(lexicon.w(1).m().gender(),
            zovoru::tts::LexiconProto::Morphology::UNKNOWN_GENDER);

  // An entry without its comment makes the whole file fail.
  zovoru::tts::LexiconProto broken;
  EXPECT_FALSE(TextFormat::ParseFromString(
      R"(header: "CombinedLexicon" w { id: "x" })", &broken));
}

// Text names an extension by its full name in brackets. The parser looks the name up among the
// registered schemas, so the file that declares the extension must be linked or the parse fails.
TEST(SchemaFactsTest, TextNamesEveryDeclaredExtension) {
  zovoru::SynthesisEngineSpecificResponse response;
  ASSERT_TRUE(TextFormat::ParseFromString("[zovoru.tts.zarvel_tts_response] {}",
                                          &response));
  EXPECT_TRUE(response.HasExtension(zovoru::tts::zarvel_tts_response));
  // Empty but set, the extension still takes its tag and a length of 00.
  EXPECT_EQ(Hex(response.SerializeAsString()), "F2 B4 C5 D2 02 00");

  zovoru::kelvo::UtteranceP utterance;
  // This extension is declared inside `DiagnosticsWrapper`, hence the longer name in the text and
  // the C++ name `DiagnosticsWrapper::id`. It is a different field from the utterance's own `id`,
  // which the same text sets to 7.
  ASSERT_TRUE(TextFormat::ParseFromString(
      "id: 7 [zovoru.tts.DiagnosticsWrapper.id] { diagnostics {} }",
      &utterance));
  ASSERT_TRUE(utterance.HasExtension(zovoru::tts::DiagnosticsWrapper::id));
  EXPECT_TRUE(utterance.GetExtension(zovoru::tts::DiagnosticsWrapper::id)
                  .has_diagnostics());
  EXPECT_EQ(utterance.id(), 7);
  // The utterance's own `id` has the lower number and goes first, as 08 07. Then come the tag of
  // the extension, its length 02, and an empty `diagnostics` as 0A 00.
  EXPECT_EQ(Hex(utterance.SerializeAsString()),
            "08 07 C2 E2 8A C7 02 02 0A 00");
}

// The field numbers a type leaves open for extensions, from `start` up to but not including `end`.
struct RangeCase {
  const char* type;
  int start;
  int end;  // Exclusive.
};

TEST(SchemaFactsTest, ExtensionRanges) {
  // Ends are exclusive, so a range that runs to the highest legal field number ends one past it.
  const int kMax = FieldDescriptor::kMaxNumber + 1;
  const RangeCase kCases[] = {
      {"zovoru.tts.Text", 128, kMax},
      {"zovoru.tts.Sentence", 128, kMax},
      {"zovoru.tts.ZarvelTtsResponse", 1000, kMax},
      {"zovoru.SynthesisEngineSpecificRequest", 1000, kMax},
      {"zovoru.SynthesisEngineSpecificResponse", 1000, kMax},
      {"zovoru.tts.Token", 1000, kMax},
      {"zovoru.kelvo.UtteranceP", 1000, kMax},
      {"zovoru.kelvo.Phoneme", 1000, kMax},
      {"zovoru.kelvo.Specification", 1000, 2001},
  };
  for (const RangeCase& c : kCases) {
    const Descriptor* type = FindType(c.type);
    ASSERT_NE(type, nullptr) << c.type;
    // The type must have exactly one range, so index 0 below exists and no second range goes
    // unchecked.
    ASSERT_EQ(type->extension_range_count(), 1) << c.type;
    EXPECT_EQ(type->extension_range(0)->start, c.start) << c.type;
    // The 2001 in the row of the specification means that 2000 is its last extension number.
    EXPECT_EQ(type->extension_range(0)->end, c.end) << c.type;
  }
  // Field 2001 of a synthesis target lies beyond its range: an unknown field.
  zovoru::kelvo::Specification specification;
  // C0 3E is the tag 1000 * 8 = 8000 and 88 7D is 2001 * 8 = 16008, each followed by the value 7.
  // A number outside the range does not fail the parse, and both fields come back byte for byte.
  ASSERT_TRUE(specification.ParseFromString(Unhex("C0 3E 07 88 7D 07")));
  EXPECT_EQ(Hex(specification.SerializeAsString()), "C0 3E 07 88 7D 07");
}

// Kelvo2 tokens cross to the pipeline's token record in the text form, so
// every field they share is spelled and typed the same on both sides.
TEST(SchemaFactsTest, KelvoTokensShareFieldNamesWithPipelineTokens) {
  // Fields of the Kelvo2 token that are exempt from the comparison. A field added to that token
  // must either get a counterpart in the pipeline token or be listed here.
  const std::set<std::string> kelvo_only = {
      "parent",
      "first_daughter",
      "last_daughter",
      "homograph",
      "semiotic_class",
      "reserved_for_backwards_compatibility_1",
      "reserved_for_backwards_compatibility_2"};
  const Descriptor* kelvo = zovoru::kelvo::Token::descriptor();
  const Descriptor* pipeline = zovoru::tts::Token::descriptor();
  // The walk goes over the Kelvo2 fields only, so a field that just the pipeline token has is not
  // reported.
  for (int i = 0; i < kelvo->field_count(); ++i) {
    const FieldDescriptor* field = kelvo->field(i);
    if (kelvo_only.count(field->name()) != 0) continue;
    SCOPED_TRACE(field->name());
    const FieldDescriptor* other = pipeline->FindFieldByName(field->name());
    ASSERT_NE(other, nullptr);
    // Types and labels are compared but field numbers are not: text identifies a field by name, so
    // the two tokens may number it differently.
    EXPECT_EQ(field->type(), other->type());
    EXPECT_EQ(field->label(), other->label());
    if (field->enum_type() != nullptr) {
      // The loop indexes both enums with the same `v`, so their counts are checked first. Values
      // are matched by position and name, again without their numbers, because the name is what
      // the text carries.
      ASSERT_EQ(field->enum_type()->value_count(),
                other->enum_type()->value_count());
      for (int v = 0; v < field->enum_type()->value_count(); ++v) {
        EXPECT_EQ(field->enum_type()->value(v)->name(),
                  other->enum_type()->value(v)->name());
      }
    }
    // Comparing descriptor pointers demands the very same message type on both sides. `syntax` is
    // left out because each side has its own type for it, and those two are compared field by
    // field below.
    if (field->message_type() != nullptr && field->name() != "syntax") {
      EXPECT_EQ(field->message_type(), other->message_type());
    }
  }

  // The syntax records are the same on both sides, numbers included, but for
  // the names of the two analyzer lists.
  const std::map<std::string, std::string> kRenamed = {
      {"mirvane_analyzer_features", "pendrell_analyzer_features"},
      {"teskel_analyzer_features", "vokam_analyzer_features"}};
  // Both pairs are walked by position, so their fields must also be declared in the same order.
  // This is stricter than the token check above, which finds its counterpart by name.
  for (const auto& pair :
       {std::make_pair(zovoru::kelvo::Syntax::descriptor(),
                       zovoru::tts::Syntax::descriptor()),
        std::make_pair(zovoru::kelvo::DependencyData::descriptor(),
                       zovoru::tts::DependencyData::descriptor())}) {
    ASSERT_EQ(pair.first->field_count(), pair.second->field_count());
    for (int i = 0; i < pair.first->field_count(); ++i) {
      const FieldDescriptor* field = pair.first->field(i);
      const FieldDescriptor* other = pair.second->field(i);
      const auto renamed = kRenamed.find(field->name());
      // A field in the map is expected under its mapped name, so `mirvane_analyzer_features` must
      // line up with `pendrell_analyzer_features`. A field not in the map must have the same name
      // on both sides.
      EXPECT_EQ(renamed == kRenamed.end() ? field->name() : renamed->second,
                other->name());
      EXPECT_EQ(field->number(), other->number());
      EXPECT_EQ(field->type(), other->type());
      EXPECT_EQ(field->label(), other->label());
    }
  }
}

// A text that may lack required fields, and whether the record built from it counts as
// initialized.
struct InitCase {
  const char* type;
  const char* text;
  bool initialized;
};

TEST(SchemaFactsTest, RequiredFieldsDecideInitialization) {
  // For a required field only presence counts and not the value: `voicing_spec { dimensionality: 0
  // }` is complete and `voicing_spec {}` is not. A gap at any depth makes the outer record
  // incomplete, also inside an extension, as with the utterance that carries
  // `DiagnosticsWrapper.id`. Rows that differ in one nested record, such as `onset {}` and
  // `permitted_rhyme {}`, show which of the two has a requirement.
  const InitCase kCases[] = {
      {"zovoru.tts.Cardinal", "", false},
      {"zovoru.tts.Cardinal", R"(integer: "")", true},
      {"zovoru.tts.Fraction", R"(numerator: "1")", false},
      {"zovoru.tts.Fraction", R"(numerator: "" denominator: "")", true},
      {"zovoru.tts.Money", R"(currency: "x")", false},
      {"zovoru.tts.Money", R"(amount {} currency: "")", true},
      {"zovoru.tts.Measure", R"(fraction { numerator: "1" })", false},
      {"zovoru.tts.Measure", "decimal {}", true},
      {"zovoru.tts.Duplicator", "ordinal {}", false},
      {"zovoru.tts.Duplicator", "time {} date {} decimal {}", true},
      {"zovoru.tts.Abbreviation", "", false},
      {"zovoru.tts.Connector", "", true},
      {"zovoru.tts.Text", "sentence { say { word_sequence {} } }", false},
      {"zovoru.tts.Sentence", R"(entry { id: "x" })", false},
      {"zovoru.tts.Say", "voicemod { f0_target { t: 1 } }", false},
      {"zovoru.tts.AdvancedVoiceMod", "operator_params { time: 0 }", false},
      {"zovoru.tts.AdvancedVoiceMod", "mean_params {}", false},
      {"zovoru.tts.AdvancedVoiceMod", "morphing { target {} }", true},
      {"zovoru.AudioEncoding", "", false},
      {"zovoru.tts.LexiconProto",
       R"(header: "h" w { id: "a" c: "" p { id: "x" } })", false},
      {"zovoru.tts.LexiconProto", R"(header: "h" w { id: "a" c: "" })", true},
      {"zovoru.tts.AcousticFrameConfig", "voicing_spec {}", false},
      {"zovoru.tts.AcousticFrameConfig", "voicing_spec { dimensionality: 0 }",
       true},
      {"zovoru.tts.FeatureSet", R"(question { q { rhs { stream: "w" } } })",
       false},
      {"zovoru.tts.Diagnostics", "unit_selection { feature_set { nf {} } }",
       false},
      {"zovoru.tts.Diagnostics",
       "textnorm { stream_diagnostics { operation {"
       " abbreviator_diagnostic { abbr_instance {} } } } }",
       false},
      {"zovoru.tts.Diagnostics", "performance_info {} unit_selection {}", true},
      {"zovoru.tts.AbbrInstance",
       R"(abbr: "a" candidate_expansion { expansion: "x" })", false},
      {"zovoru.tts.Token", "duplicator { fraction {} }", false},
      {"zovoru.tts.Token", "connector {} percent {}", true},
      {"zovoru.tts.PhonologyDefinitions",
       R"(language: "" region: "" wordid_definition: ""
          spelling_definition: "" legalizing_vowel: "" onset {})",
       true},
      {"zovoru.tts.PhonologyDefinitions",
       R"(language: "" region: "" wordid_definition: ""
          spelling_definition: "" legalizing_vowel: "" permitted_rhyme {})",
       false},
      {"zovoru.kelvo.UtteranceP", "tokens { abbreviation {} }", false},
      {"zovoru.kelvo.UtteranceP", "syllables {} frames {}", true},
      {"zovoru.kelvo.UtteranceP",
       "[zovoru.tts.DiagnosticsWrapper.id] { diagnostics { textnorm {"
       " stream_diagnostics { operation { abbreviator_diagnostic {"
       " input { cardinal {} } } } } } } }",
       false},
      {"zovoru.kelvo.FrameStreamSpec", "band_aperiodicity_spec {}", false},
      {"zovoru.SynthesisEngineSpecificResponse",
       "[zovoru.tts.zarvel_tts_response] {}", true},
  };
  for (const InitCase& c : kCases) {
    SCOPED_TRACE(std::string(c.type) + " { " + c.text + " }");
    auto record = NewRecord(c.type);
    ASSERT_NE(record, nullptr);
    // A checked parse would reject the very rows that expect false, so missing fields are allowed
    // here and judged on the next line.
    ASSERT_TRUE(ParseTextPartial(c.text, record.get()));
    EXPECT_EQ(record->IsInitialized(), c.initialized);
  }
}

// Every field of the given files that carries `option`, by full name.
template <typename Option>
std::set<std::string> FieldsWith(Option option) {
  // A sorted set, so the order in which files and types are visited does not affect the comparison
  // with an expected set.
  std::set<std::string> names;
  // A stack in place of recursion: a type is taken off, its nested types are put on, and its own
  // fields are tested. Types at any depth are reached this way, starting from the top-level ones
  // of each file.
  std::vector<const Descriptor*> pending;
  for (const char* name : kFiles) {
    const FileDescriptor* file = Pool()->FindFileByName(name);
    // A file that is not found is skipped; `AllFilesLoadIntoTheGeneratedPool` is the test that
    // reports it.
    if (file == nullptr) continue;
    for (int i = 0; i < file->message_type_count(); ++i) {
      pending.push_back(file->message_type(i));
    }
  }
  while (!pending.empty()) {
    const Descriptor* type = pending.back();
    pending.pop_back();
    for (int i = 0; i < type->nested_type_count(); ++i) {
      pending.push_back(type->nested_type(i));
    }
    // Only fields declared in a message are tested. Extensions are listed apart in the descriptors
    // and are not seen here.
    for (int i = 0; i < type->field_count(); ++i) {
      // The full name includes the package and the enclosing types, which keeps equal field names
      // in different records apart.
      if (option(type->field(i))) names.insert(type->field(i)->full_name());
    }
  }
  return names;
}

// The comparison is exact in both directions: a field of the listed files that gains or loses the
// mark has to be added to or taken out of the set. The deprecated fields of `KelvoRequest` do not
// appear because its file is not in `kFiles`.
TEST(SchemaFactsTest, DeprecatedFields) {
  const std::set<std::string> expected = {
      "location.unified.LocationDescriptor.latlng_span",
      "zovoru.kelvo.FrameStreamSpec.band_aperiodicity_spec",
      "zovoru.kelvo.FrameStreamSpec.line_spectral_pair_spec",
      "zovoru.kelvo.FrameStreamSpec.mel_cepstrum_spec",
      "zovoru.kelvo.ProbabilityDistribution.band_aperiodicity_gaussians",
      "zovoru.kelvo.ProbabilityDistribution.line_spectral_pair_gaussians",
      "zovoru.kelvo.ProbabilityDistribution.mel_cepstrum_gaussians",
      "zovoru.kelvo.Token.reserved_for_backwards_compatibility_1",
      "zovoru.kelvo.Token.reserved_for_backwards_compatibility_2",
      "zovoru.kelvo.VocoderInput.band_aperiodicities",
      "zovoru.kelvo.VocoderInput.line_spectral_pairs",
      "zovoru.kelvo.VocoderInput.mel_cepstra",
      "zovoru.tts.Date.short_year",
      "zovoru.tts.Date.text",
      "zovoru.tts.Decimal.style",
      "zovoru.tts.Fraction.style",
      "zovoru.tts.Sentence.deprecated_exclude",
      "zovoru.tts.Time.suffix",
      "zovoru.tts.Token.voice_mod",
      "zovoru.tts.UnitSelectionConfig.Search.BasetypeJoinCost.affricate",
      "zovoru.tts.UnitSelectionConfig.Search.BasetypeJoinCost.approximant",
      "zovoru.tts.UnitSelectionConfig.Search.BasetypeJoinCost.fricative",
      "zovoru.tts.UnitSelectionConfig.Search.BasetypeJoinCost.lateral",
      "zovoru.tts.UnitSelectionConfig.Search.BasetypeJoinCost.nasal",
      "zovoru.tts.UnitSelectionConfig.Search.BasetypeJoinCost.none",
      "zovoru.tts.UnitSelectionConfig.Search.BasetypeJoinCost.silence",
      "zovoru.tts.UnitSelectionConfig.Search.BasetypeJoinCost.stop",
  };
  // The option reads false where a schema does not give it, so no separate presence check is
  // needed.
  EXPECT_EQ(FieldsWith([](const FieldDescriptor* field) {
              return field->options().deprecated();
            }),
            expected);
}

// Packing decides whether a list is written under one tag or with a tag for each element, and
// parsers read both. Changing it therefore changes the bytes written but not which existing data
// can be read.
TEST(SchemaFactsTest, PackedFields) {
  // `band_aperiodicities`, `line_spectral_pairs` and `mel_cepstra` of the vocoder input are in the
  // deprecated set as well; the mark does not change how they are written. The two adjacent
  // literals that end in `TargetCostComponents.score` are joined into one name.
  const std::set<std::string> expected = {
      "zovoru.kelvo.Gaussian.covariances",
      "zovoru.kelvo.Gaussian.means",
      "zovoru.kelvo.Specification.durations",
      "zovoru.kelvo.Syllable.DEPRECATED_supra_segmental_slam_values",
      "zovoru.kelvo.VocoderInput.amplitudes",
      "zovoru.kelvo.VocoderInput.aperiodicities",
      "zovoru.kelvo.VocoderInput.band_aperiodicities",
      "zovoru.kelvo.VocoderInput.line_spectral_pairs",
      "zovoru.kelvo.VocoderInput.mel_cepstra",
      "zovoru.kelvo.Window.coefficients",
      "zovoru.tts.FeatureData.bool_features",
      "zovoru.tts.FeatureData.float_features",
      "zovoru.tts.FeatureData.int_features",
      "zovoru.tts.FloatVector.value",
      "zovoru.tts.UnitSelectionDiagnostics.TargetData.CandidateModel."
      "TargetCostComponents.score",
      "zovoru.tts.Window.coefficients",
  };
  EXPECT_EQ(FieldsWith([](const FieldDescriptor* field) {
              return field->is_packed();
            }),
            expected);
}

}  // namespace
}  // namespace schema_tests
