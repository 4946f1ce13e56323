// Unit-selection records (lattice, diagnostics, voice records, deep-search
// extension), learning-model records (hierarchical softmax tree, boosted
// models), location, morphology and suffix-lexicon records, and the
// synthesizer-service records: golden wire forms, unknown and negative
// values, non-zero defaults, required fields and the service descriptor.
#include <memory>
#include <string>
#include <vector>

#include "google/protobuf/descriptor.h"
#include "google/protobuf/descriptor.pb.h"
#include "google/protobuf/text_format.h"
#include "gtest/gtest.h"
#include "learning/grad_boost/model_suite.pb.h"
#include "learning/vorrel/hierarchical_softmax_tree.pb.h"
#include "location/unified/proto/location_descriptor.pb.h"
#include "nlp/morphology/morphology.pb.h"
#include "nlp/morphology/suffix_lexicon/suffix_lexicon.pb.h"
#include "schema_tests/wire_form_testutil.h"
#include "zovoru/synthesizer/wendal2/proto/synthesizer.pb.h"
#include "zovoru/tts/engine/unit_selection/deep_search/deep_search_config.pb.h"
#include "zovoru/tts/engine/unit_selection/lattice.pb.h"
#include "zovoru/tts/engine/unit_selection/unit_selection_cost_component_name.pb.h"
#include "zovoru/tts/engine/unit_selection/unit_selection_diagnostics.pb.h"
#include "zovoru/tts/engine/unit_selection/voice/voice.pb.h"
#include "zovoru/vrella3/core/params.pb.h"

namespace schema_tests {
namespace {

using google::protobuf::Descriptor;
using google::protobuf::DescriptorPool;
using google::protobuf::FieldDescriptor;
using google::protobuf::FileDescriptor;
using google::protobuf::MethodDescriptor;
using google::protobuf::ServiceDescriptor;
using google::protobuf::TextFormat;

// Little-endian IEEE bytes of 1.0f, 1.0 and 0.5.
const std::string kFloatOne = Bytes({0x00, 0x00, 0x80, 0x3F});
// In a double, 1.0 has the biased exponent 0x3FF, so its top two bytes are 3F F0 and land last.
// Wire type 1 carries these eight raw bytes straight after the tag, with no length, which lets a
// row append the constant to a one-byte tag.
const std::string kDoubleOne =
    Bytes({0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF0, 0x3F});
// One step down in the exponent, 0x3FE, gives the top bytes 3F E0. Next to 1.0 it makes swapped
// list elements show up as different bytes.
const std::string kDoubleHalf =
    Bytes({0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xE0, 0x3F});

// Pins the exact bytes of records written in text form. A tag is (field number << 3) | wire type
// as a varint, so 0x0A is field 1 with a length, and A2 06 is 802 = (100 << 3) | 2, field 100.
// Fields come out by number, not in text order: the LoggingContext row names synthesis_text first,
// yet service_name (field 1) leads and synthesis_text (field 16) ends the record.
TEST(UnitSelectionLearningServiceRecordsTest, GoldenWireForms) {
  // A row holds the message type, its text and the expected bytes. Lengths must be recounted when
  // a nested row changes. In the lattice row, MinusOne(0x20) is a tag plus a ten-byte varint, 11
  // bytes, hence 1A 0B. With unit_id (2 bytes) and the path header (2) the slot is 15, hence 12
  // 0F. The name (3), slot header (2), slot (15) and silence flag (2) make 22, hence 0A 16.
  // Presence counts, not value: `id: 0` still gives 08 00.
  const GoldenCase kCases[] = {
      // Unit selection.
      {"zovoru.tts.LatticeProto", "", ""},
      {"zovoru.tts.UnitSlotProto", "add_on {}", Bytes({0xA2, 0x06, 0x00})},
      {"zovoru.tts.LatticeProto",
       "target_column { name: 'a' left_phoneme_is_silence: true "
       "unit_slot { unit_id: 3 path { previous_slot: -1 } } } add_on {}",
       Bytes(
           {0x0A, 0x16, 0x0A, 0x01, 0x61, 0x12, 0x0F, 0x08, 0x03, 0x1A, 0x0B}) +
           MinusOne(0x20) + Bytes({0x20, 0x01, 0xA2, 0x06, 0x00})},
      {"zovoru.tts.UnitSelectionDiagnostics.TargetData",
       "model { id: 1 } kelvo1_diagnostics: 'x'",
       Bytes({0xA2, 0x06, 0x02, 0x08, 0x01, 0xA2, 0x38, 0x01, 0x78})},
      // `preselected_by` goes one element per key, `score` packed.
      {"zovoru.tts.UnitSelectionDiagnostics.TargetData.CandidateModel",
       "preselected_by: [TAMBLOR, SCRIPT_MATCHING] "
       "component { stream_id: TRACK_F0 score: 1 }",
       Bytes({0x18, 0x01, 0x18, 0x02, 0x3A, 0x08, 0x08, 0x02, 0x12, 0x04}) +
           kFloatOne},
      {"zovoru.tts.UnitSelectionDiagnostics", "predicted_mos: 1",
       Bytes({0x25}) + kFloatOne},
      {"vrella.Params",
       "[zovoru.tts.DeepSearchConfig.id] { mapping_source: HMM "
       "stream_weight { type: LOG_F0 } }",
       Bytes({0xDA, 0x80, 0xCE, 0xD7, 0x02, 0x06, 0x08, 0x00, 0x1A, 0x02, 0x08,
              0x02})},
      // Voice records: lists unpacked, extremes of int32 and uint32.
      {"zovoru.tts.Unit", "acoustics {}", Bytes({0x2A, 0x00})},
      {"zovoru.tts.Unit", "model_id: 4294967295",
       Bytes({0x20, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F})},
      {"zovoru.tts.Model", "id: -1", MinusOne(0x08)},
      {"zovoru.tts.Voice",
       "basetypes { name: 'a' model_ids: [1, 2] } "
       "units { properties: [PLAYBACK_ONLY, VUI_ID_MATCH_ONLY] }",
       Bytes({0x0A, 0x07, 0x0A, 0x01, 0x61, 0x18, 0x01, 0x18, 0x02, 0x1A, 0x04,
              0x30, 0x01, 0x30, 0x02})},
      // Hierarchical softmax tree: a field set to its default is written.
      {"vorrel.HierarchicalSoftmaxTreeDefinition", "", ""},
      {"vorrel.HierarchicalSoftmaxTreeDefinition", "frugal_mode: true",
       Bytes({0x38, 0x01})},
      {"vorrel.HierarchicalSoftmaxTreeDefinition.Vocabulary",
       "flex_special_event_freqs: [5, -1]",
       Bytes({0x32, 0x0B, 0x05, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
              0xFF, 0x01})},
      {"vorrel.HierarchicalSoftmaxTreeDefinition.ExplicitHierarchy.Link",
       "parent: 0 children: [1, 2]",
       Bytes({0x08, 0x00, 0x10, 0x01, 0x10, 0x02})},
      // Boosted models: doubles unpacked, eight bytes each.
      {"grad_boost.ModelHeaderPB",
       "label: 'a' label: 'b' bias_term: [1, 0.5] max_feature_id: 5",
       Bytes({0x0A, 0x01, 0x61, 0x0A, 0x01, 0x62, 0x11}) + kDoubleOne +
           Bytes({0x11}) + kDoubleHalf + Bytes({0x18, 0x05})},
      {"grad_boost.FeaturePB", "id: 0", Bytes({0x08, 0x00})},
      {"grad_boost.ModelSuitePB", "name: 'm'", Bytes({0x0A, 0x01, 0x6D})},
      {"grad_boost.FeatureIdPB", "id: -1", MinusOne(0x10)},
      // Location.
      {"location.unified.LocationDescriptor", "confidence: 100",
       Bytes({0x40, 0x64})},
      {"location.unified.LocationDescriptor", "role: WILDCARD_ROLE",
       MinusOne(0x08)},
      {"location.unified.LocationDescriptor",
       "rect {} radius: 0 latlng_span {}",
       Bytes({0x32, 0x00, 0x3D, 0x00, 0x00, 0x00, 0x00, 0x72, 0x00})},
      {"location.unified.LocationDescriptor",
       "semantic: [SEMANTIC_HOME, SEMANTIC_WORK] attributes {}",
       Bytes({0x9A, 0x01, 0x00, 0xA8, 0x01, 0x04, 0xA8, 0x01, 0x05})},
      {"location.unified.LocationDescriptor", "provenance: PROVENANCE_103",
       Bytes({0x48, 0x67})},
      {"location.unified.LatLng", "latitude_e7: -1",
       Bytes({0x0D, 0xFF, 0xFF, 0xFF, 0xFF})},
      {"location.unified.LatLngRect", "lo { latitude_e7: 1 }",
       Bytes({0x0A, 0x05, 0x0D, 0x01, 0x00, 0x00, 0x00})},
      {"location.unified.FieldOfView", "field_of_view_x_degrees: 90",
       Bytes({0x0D, 0x00, 0x00, 0xB4, 0x42})},
      {"location.unified.FieldOfView", "screen_width_pixels: -1",
       MinusOne(0x18)},
      {"location.unified.FeatureIdProto", "fprint: 1",
       Bytes({0x11, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00})},
      {"location.unified.FeatureIdProto", "cell_id: 18446744073709551615",
       Bytes({0x09, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF})},
      // Morphology and suffix lexicon.
      {"nlp.morphology.AnalyzedToken", "token: ''", Bytes({0x0A, 0x00})},
      {"nlp.morphology.AnalyzedToken", "token: 't' byte_offset: -1",
       Bytes({0x0A, 0x01, 0x74}) + MinusOne(0x18)},
      {"nlp.morphology.GeneratedToken", "surface_strings: ['a', '', 'a']",
       Bytes({0x12, 0x01, 0x61, 0x12, 0x00, 0x12, 0x01, 0x61})},
      {"nlp.morphology.SuffixLexiconParams",
       "add_inverse_edit_attribute: false", Bytes({0x48, 0x00})},
      {"nlp.morphology.SuffixLexiconParams", "language: -1", MinusOne(0x30)},
      {"nlp.morphology.SuffixLexiconData",
       "partitions { value: 'v' attribute_sets: ['s', 's'] } partitions {}",
       Bytes({0x12, 0x09, 0x0A, 0x01, 0x76, 0x12, 0x01, 0x73, 0x12, 0x01, 0x73,
              0x12, 0x00})},
      // Synthesizer service.
      {"zovoru.Voice", "language: 'en'", Bytes({0x0A, 0x02, 0x65, 0x6E})},
      {"zovoru.Voice", "language: 'x' quality: -1",
       Bytes({0x0A, 0x01, 0x78}) + MinusOne(0x30)},
      {"zovoru.ZovoruSynthesizerError", "error: SUCCESS", Bytes({0x08, 0x00})},
      {"zovoru.GetSupportedVoicesResponse",
       "voice { language: 'a' } voice { language: 'b' }",
       Bytes({0x0A, 0x03, 0x0A, 0x01, 0x61, 0x0A, 0x03, 0x0A, 0x01, 0x62})},
      {"zovoru.ZovoruSynthesizerRequest", "ssml: ''", Bytes({0x0A, 0x00})},
      {"zovoru.ZovoruSynthesizerRequest", "ssml: '' encoding: MP3",
       Bytes({0x0A, 0x00, 0x18, 0x04})},
      {"zovoru.ZovoruSynthesizerRequest.Params", "speed: 1",
       Bytes({0x09}) + kDoubleOne},
      {"zovoru.ZovoruSynthesizerRequest.LoggingContext",
       "synthesis_text: 'a' account_id: 1 service_name: ''",
       Bytes({0x0A, 0x00, 0x78, 0x01, 0x82, 0x01, 0x01, 0x61})},
      {"zovoru.ZovoruSynthesizerEvent", "type: AUDIO", Bytes({0x08, 0x00})},
      {"zovoru.ZovoruSynthesizerEvent", "type: MARK mark: 'ab'",
       Bytes({0x08, 0x01, 0x1A, 0x02, 0x61, 0x62})},
      {"zovoru.ZovoruSynthesizerEvent", "type: AUDIO audio: ''",
       Bytes({0x08, 0x00, 0x12, 0x00})},
      {"zovoru.ZovoruSynthesizerResponse", "info: 'x' engine_specific {}",
       Bytes({0x0A, 0x01, 0x78, 0x12, 0x00})},
  };
  // The width of -1 depends on the declared type, which these rows hold fixed: an int32 or enum
  // varint is sign-extended to ten bytes, while latitude_e7 sits behind tag 0x0D (wire type 5) and
  // takes four. Changing such a type would break stored data even though the text form stayed the
  // same.
  for (const GoldenCase& c : kCases) ExpectGolden(c);
}

// Feeds in bytes that the current schema would not write itself and pins what is written back:
// values outside an enum, undeclared fields, the other list encoding, fields out of order and
// split submessages. The point is that a reader with an older schema can pass a record on without
// losing data.
TEST(UnitSelectionLearningServiceRecordsTest, UnknownValuesAndOtherEncodings) {
  const std::string kOne = kDoubleOne, kHalf = kDoubleHalf;
  // A row holds the type, the input, a field name or an empty string, and the output. Where a
  // field is named, the input has a value that field cannot take: an undeclared enum number, or
  // for latitude_e7 the wrong wire type. Such values go to the unknown fields, written after the
  // known ones. So packed methods 1, 3, 2 come back as 1, 2, then the undeclared 3. Two `lo` parts
  // of five bytes merge into one of ten. A bool sent as 5 is normalized to 1, so that input is not
  // kept byte for byte.
  const ReadBackCase kCases[] = {
      // Invalid UTF-8 is kept as it is.
      {"zovoru.tts.TargetColumnProto", Bytes({0x0A, 0x01, 0xFF}), "",
       Bytes({0x0A, 0x01, 0xFF})},
      {"zovoru.tts.Basetype", Bytes({0x0A, 0x01, 0xFF}), "",
       Bytes({0x0A, 0x01, 0xFF})},
      // Fields inside an add-on survive.
      {"zovoru.tts.UnitSlotProto", Bytes({0xA2, 0x06, 0x02, 0x08, 0x05}), "",
       Bytes({0xA2, 0x06, 0x02, 0x08, 0x05})},
      // Packed methods are written one per key; a method outside the enum
      // stays unknown; unpacked scores are written packed.
      {"zovoru.tts.UnitSelectionDiagnostics.TargetData.CandidateModel",
       Bytes({0x1A, 0x03, 0x01, 0x03, 0x02}), "",
       Bytes({0x18, 0x01, 0x18, 0x02, 0x18, 0x03})},
      {"zovoru.tts.UnitSelectionDiagnostics.TargetData.CandidateModel."
       "TargetCostComponents",
       Bytes({0x15}) + kFloatOne + Bytes({0x08, 0x05}), "stream_id",
       Bytes({0x12, 0x04}) + kFloatOne + Bytes({0x08, 0x05})},
      {"zovoru.tts.Unit", Bytes({0x32, 0x03, 0x01, 0x07, 0x02}), "",
       Bytes({0x30, 0x01, 0x30, 0x02, 0x30, 0x07})},
      {"zovoru.tts.Model", Bytes({0x1A, 0x02, 0x01, 0x02}), "",
       Bytes({0x18, 0x01, 0x18, 0x02})},
      // Field 1000 (no extension declared) goes after the known fields.
      {"zovoru.tts.Voice", Bytes({0xC0, 0x3E, 0x01, 0x0A, 0x00}), "",
       Bytes({0x0A, 0x00, 0xC0, 0x3E, 0x01})},
      {"zovoru.tts.Unit.Acoustics", Bytes({0xA0, 0x01, 0x01, 0x08, 0x02}), "",
       Bytes({0x08, 0x02, 0xA0, 0x01, 0x01})},
      // The vocabulary format has no 0 and no 4.
      {"vorrel.HierarchicalSoftmaxTreeDefinition.Vocabulary",
       Bytes({0x10, 0x04, 0x18, 0x01}), "file_format",
       Bytes({0x18, 0x01, 0x10, 0x04})},
      {"vorrel.HierarchicalSoftmaxTreeDefinition.Vocabulary",
       Bytes({0x10, 0x00}), "file_format", Bytes({0x10, 0x00})},
      {"vorrel.HierarchicalSoftmaxTreeDefinition.Vocabulary",
       Bytes({0x30, 0x05, 0x32, 0x01, 0x07}), "",
       Bytes({0x32, 0x02, 0x05, 0x07})},
      {"vorrel.HierarchicalSoftmaxTreeDefinition.ExplicitHierarchy.Link",
       Bytes({0x12, 0x02, 0x03, 0x04, 0x08, 0x01}), "",
       Bytes({0x08, 0x01, 0x10, 0x03, 0x10, 0x04})},
      {"vorrel.HierarchicalSoftmaxTreeDefinition", Bytes({0x08, 0x07}), "",
       Bytes({0x08, 0x07})},
      {"grad_boost.ModelHeaderPB",
       Bytes({0x18, 0x05, 0x12, 0x10}) + kOne + kHalf, "",
       Bytes({0x11}) + kOne + Bytes({0x11}) + kHalf + Bytes({0x18, 0x05})},
      {"grad_boost.ModelSuitePB", Bytes({0x28, 0x07, 0x0A, 0x01, 0x6D}), "",
       Bytes({0x0A, 0x01, 0x6D, 0x28, 0x07})},
      // Location: numbers outside an enum go after every known field.
      {"location.unified.LocationDescriptor", Bytes({0x08, 0x08, 0x40, 0x05}),
       "role", Bytes({0x40, 0x05, 0x08, 0x08})},
      {"location.unified.LocationDescriptor", Bytes({0x48, 0x64}), "provenance",
       Bytes({0x48, 0x64})},
      {"location.unified.LocationDescriptor", Bytes({0x68, 0x3E}),
       "historical_producer", Bytes({0x68, 0x3E})},
      {"location.unified.LocationDescriptor",
       Bytes({0xAA, 0x01, 0x03, 0x04, 0x09, 0x05}), "",
       Bytes({0xA8, 0x01, 0x04, 0xA8, 0x01, 0x05, 0xA8, 0x01, 0x09})},
      {"location.unified.LocationAttributesProto", MinusOne(0x08),
       "detected_activity", MinusOne(0x08)},
      {"location.unified.LocationRoleProto", Bytes({0x08, 0x05}), "",
       Bytes({0x08, 0x05})},
      {"location.unified.LatLng", Bytes({0x08, 0x05}), "latitude_e7",
       Bytes({0x08, 0x05})},
      {"location.unified.LatLngRect",
       Bytes({0x0A, 0x05, 0x0D, 0x01, 0x00, 0x00, 0x00, 0x0A, 0x05, 0x15, 0x02,
              0x00, 0x00, 0x00}),
       "",
       Bytes({0x0A, 0x0A, 0x0D, 0x01, 0x00, 0x00, 0x00, 0x15, 0x02, 0x00, 0x00,
              0x00})},
      // Morphology and suffix lexicon keep undeclared fields.
      {"nlp.morphology.AnalyzedToken", Bytes({0x20, 0x01, 0x0A, 0x00}), "",
       Bytes({0x0A, 0x00, 0x20, 0x01})},
      {"nlp.morphology.SuffixLexiconParams", Bytes({0x50, 0x01}), "",
       Bytes({0x50, 0x01})},
      // Synthesizer service.
      {"zovoru.ZovoruSynthesizerError", Bytes({0x08, 0x05}), "error",
       Bytes({0x08, 0x05})},
      {"zovoru.ZovoruSynthesizerError", MinusOne(0x08), "error",
       MinusOne(0x08)},
      {"zovoru.GetSupportedVoicesRequest", Bytes({0x08, 0x01}), "",
       Bytes({0x08, 0x01})},
      {"zovoru.ZovoruSynthesizerRequest", Bytes({0x18, 0x0A, 0x0A, 0x00}),
       "encoding", Bytes({0x0A, 0x00, 0x18, 0x0A})},
      {"zovoru.ZovoruSynthesizerRequest", MinusOne(0x18), "encoding",
       MinusOne(0x18)},
      {"zovoru.ZovoruSynthesizerRequest", Bytes({0x30, 0x05}), "",
       Bytes({0x30, 0x01})},
      // Fields 6, 1000 and 17 of the logging context: no extension is
      // declared, so all three are unknown and written after field 1.
      {"zovoru.ZovoruSynthesizerRequest.LoggingContext",
       Bytes({0x30, 0x01, 0xC0, 0x3E, 0x02, 0x88, 0x01, 0x03, 0x0A, 0x00}), "",
       Bytes({0x0A, 0x00, 0x30, 0x01, 0xC0, 0x3E, 0x02, 0x88, 0x01, 0x03})},
      {"zovoru.ZovoruSynthesizerEvent", Bytes({0x08, 0x01, 0x08, 0x07}), "",
       Bytes({0x08, 0x01, 0x08, 0x07})},
      {"zovoru.ZovoruSynthesizerEvent", Bytes({0x08, 0x02}), "type",
       Bytes({0x08, 0x02})},
      {"zovoru.ZovoruSynthesizerEvent", MinusOne(0x08), "type", MinusOne(0x08)},
  };
  // Several inputs leave a required field unset, for instance an event whose type is the
  // undeclared 2. These rows are about keeping bytes, and RequiredFields covers whether a record
  // is complete.
  for (const ReadBackCase& c : kCases) ExpectReadBack(c);

  // The same packed bytes as in the table, now seen through the typed accessor: the payload is 1,
  // 7, 2.
  zovoru::tts::Unit unit;
  ASSERT_TRUE(unit.ParseFromString(Bytes({0x32, 0x03, 0x01, 0x07, 0x02})));
  // The 7 is no declared property, so it is absent from the list and the size is 2, not 3. Code
  // that walks properties() does not see it, although it is written back on serialization.
  EXPECT_EQ(unit.properties_size(), 2);
  // Shows what a caller reads when a required enum holds a number this schema does not know.
  zovoru::ZovoruSynthesizerEvent event;
  // The partial parse is needed here. The 2 goes to the unknown fields, so the required `type`
  // stays unset and ParseFromString would return false.
  ASSERT_TRUE(event.ParsePartialFromString(Bytes({0x08, 0x02})));
  // The getter falls back to the default, AUDIO (0). An event of an unknown kind therefore looks
  // like an audio event unless the caller also checks has_type().
  EXPECT_EQ(event.type(), zovoru::ZovoruSynthesizerEvent::AUDIO);
}

// One row of RequiredFields: a record in text form and whether its required fields are set,
// counting those of the submessages it contains.
struct InitializedCase {
  // Full message name including the package, with nested types joined by dots. It is handed to
  // NewMessage.
  const char* type;
  // Body of the message in text format. It may leave out required fields, because it is parsed as
  // a partial message.
  const char* text;
  // Expected result both of IsInitialized() and of a full parse of the serialized record.
  bool initialized;
};

// Checks required fields in two ways that must agree: on the message built from text, and on its
// bytes when read back.
TEST(UnitSelectionLearningServiceRecordsTest, RequiredFields) {
  // The check goes down into submessages that are present and ignores absent ones. ModelSuitePB
  // with just a name is complete, but adding `header {}` makes it incomplete, because the header
  // needs max_feature_id; `max_feature_id: 0` repairs it. Zero and empty values count as set, as
  // in `parent: 0` and `name: ''`. Repeated elements are checked too: one voice without a language
  // spoils the whole GetSupportedVoicesResponse, while an empty response passes.
  const InitializedCase kCases[] = {
      {"zovoru.tts.UnitSelectionDiagnostics", "lattice {} target {}", true},
      {"zovoru.tts.UnitSelectionDiagnostics", "feature_set { nf {} }", false},
      {"zovoru.tts.Voice", "models {} units {} basetypes {}", true},
      {"vorrel.HierarchicalSoftmaxTreeDefinition", "huffman { vocabulary {} }",
       true},
      {"vorrel.HierarchicalSoftmaxTreeDefinition.ExplicitHierarchy",
       "links { children: 1 }", false},
      {"vorrel.HierarchicalSoftmaxTreeDefinition.ExplicitHierarchy",
       "links { parent: 0 }", true},
      {"grad_boost.ModelHeaderPB", "label: 'a'", false},
      {"grad_boost.FeaturePB", "weight: 1", false},
      {"grad_boost.ModelSuitePB", "", false},
      {"grad_boost.ModelSuitePB", "name: ''", true},
      {"grad_boost.ModelSuitePB", "name: 'm' header {}", false},
      {"grad_boost.ModelSuitePB", "name: 'm' header { max_feature_id: 0 }",
       true},
      {"grad_boost.ModelSuitePB", "name: 'm' model_weights {}", false},
      {"grad_boost.ModelSuitePB", "name: 'm' feature_ids { id: 1 }", false},
      {"grad_boost.FeatureIdPB", "name: ''", true},
      {"nlp.morphology.Attribute", "key: 'k'", false},
      {"nlp.morphology.AnalyzedToken", "attributes { key: 'k' value: 'v' }",
       false},
      {"nlp.morphology.AnalyzerOutput",
       "analyzed_tokens { token: 't' attributes { key: 'k' } }", false},
      {"nlp.morphology.AnalyzerOutput",
       "analyzed_tokens { token: '' attributes { key: '' value: '' } }", true},
      {"nlp.morphology.GeneratedToken", "", true},
      {"nlp.morphology.GeneratorOutput",
       "generated_tokens { input_attributes { value: 'v' } }", false},
      {"nlp.morphology.SuffixLexiconData", "params {} partitions {}", true},
      {"zovoru.Voice", "name: 'n'", false},
      {"zovoru.GetSupportedVoicesResponse", "", true},
      {"zovoru.GetSupportedVoicesResponse", "voice { name: 'n' }", false},
      {"zovoru.ZovoruSynthesizerError", "message: 'm'", false},
      {"zovoru.ZovoruSynthesizerRequest", "", false},
      {"zovoru.ZovoruSynthesizerRequest", "ssml: '' voice {}", false},
      {"zovoru.ZovoruSynthesizerRequest",
       "ssml: '' voice { language: '' } params {} engine_specific {} "
       "logging_context {}",
       true},
      {"zovoru.ZovoruSynthesizerEvent", "mark: 'm'", false},
      {"zovoru.ZovoruSynthesizerResponse", "", true},
  };
  // The ASSERT macros return from the test function, so a row that fails one of them also keeps
  // the rows after it from running. A failed EXPECT lets the loop go on.
  for (const InitializedCase& c : kCases) {
    // The rows share the same assertion lines, so the trace is what tells which record failed.
    SCOPED_TRACE(std::string(c.type) + " { " + c.text + " }");
    std::unique_ptr<google::protobuf::Message> m = NewMessage(c.type);
    // Stops before the dereference below if no message could be made for the type name, for
    // example after a rename.
    ASSERT_NE(m, nullptr);
    TextFormat::Parser parser;
    // Without this the text parser itself would reject the rows that lack a required field, and
    // IsInitialized() would not be reached for them.
    parser.AllowPartialMessage(true);
    ASSERT_TRUE(parser.ParseFromString(c.text, m.get()));
    EXPECT_EQ(m->IsInitialized(), c.initialized);
    // A full parse of the record's bytes succeeds exactly when it is
    // initialized.
    std::string wire;
    // The partial form skips the required-field check. SerializeToString expects an initialized
    // message, which about half of the rows are deliberately not.
    ASSERT_TRUE(m->SerializePartialToString(&wire));
    // Starts from an empty message, so the fields found set after the parse come from the bytes
    // alone.
    std::unique_ptr<google::protobuf::Message> parsed = NewMessage(c.type);
    // The bytes are well formed in both kinds of row. A false result here therefore means a
    // missing required field, not damaged input.
    EXPECT_EQ(parsed->ParseFromString(wire), c.initialized);
  }
}

// Covers what unset fields read as, whether Clear() brings those values back, and which defaults
// the schema writes out. Changing a default changes the meaning of records already stored, since
// an unset field is not on the wire.
TEST(UnitSelectionLearningServiceRecordsTest, DefaultsAndDeclaredOptions) {
  using vorrel::HierarchicalSoftmaxTreeDefinition;
  HierarchicalSoftmaxTreeDefinition tree;
  // An unset field reads as its default while has_frugal_mode() stays false. The two lines
  // together tell a default of true from a value that was set.
  EXPECT_TRUE(tree.frugal_mode());
  EXPECT_FALSE(tree.has_frugal_mode());
  EXPECT_EQ(tree.max_block_width(), 0);
  // Reading huffman() on an empty tree creates nothing; it refers to the default instance. The
  // fields named tree_node_width are declared separately in Huffman and Simple, with defaults 2
  // and 0.
  EXPECT_EQ(tree.huffman().tree_node_width(), 2);
  EXPECT_EQ(tree.simple().tree_node_width(), 0);
  // This enum has no 0, so the fallback is a declared value, not a zeroed number.
  EXPECT_EQ(tree.frequency_binned().vocabulary().file_format(),
            HierarchicalSoftmaxTreeDefinition::Vocabulary::STANDARD);
  EXPECT_EQ(tree.huffman().vocabulary().flex_num_special_events(), 3);
  // The default -1 cannot be confused with a real size of 0, so readers must not treat an unset
  // flex_voc_size as zero.
  EXPECT_EQ(tree.huffman().vocabulary().flex_voc_size(), -1);
  // The next three values differ from the defaults on purpose. If Clear() left one behind, or
  // reset it to zero, the checks after it would fail.
  tree.set_frugal_mode(false);
  tree.mutable_huffman()->set_tree_node_width(5);
  tree.mutable_huffman()->mutable_vocabulary()->set_flex_voc_size(9);
  tree.Clear();
  // Clear() goes back to the declared defaults, not to zeros: frugal_mode is true again, not
  // false.
  EXPECT_TRUE(tree.frugal_mode());
  // The submessage counts as absent again. Generated code may keep its memory for reuse, so the
  // nested 5 and 9 are checked as well: they must read 2 and -1.
  EXPECT_FALSE(tree.has_huffman());
  EXPECT_EQ(tree.huffman().tree_node_width(), 2);
  EXPECT_EQ(tree.huffman().vocabulary().flex_voc_size(), -1);

  // Explicit defaults of 0 and false are part of the descriptors.
  struct DeclaredDefault {
    const Descriptor* type;
    const char* field;
    // Whether the schema spells out a default. The getters cannot show this: max_block_width and
    // Simple's tree_node_width both read 0, but just the first declares it.
    bool declared;
  };
  // Pairs of similar fields with different answers, such as add_inverse_edit_attribute (declared)
  // and case_insensitive (not declared) in the same message.
  const DeclaredDefault kDeclared[] = {
      {HierarchicalSoftmaxTreeDefinition::descriptor(), "max_block_width",
       true},
      {HierarchicalSoftmaxTreeDefinition::descriptor(),
       "parameter_server_offset", false},
      {HierarchicalSoftmaxTreeDefinition::Vocabulary::descriptor(),
       "flex_num_skiplines", true},
      {HierarchicalSoftmaxTreeDefinition::FrequencyBinned::descriptor(),
       "num_frequency_bins", true},
      {HierarchicalSoftmaxTreeDefinition::Simple::descriptor(),
       "tree_node_width", false},
      {nlp::morphology::SuffixLexiconParams::descriptor(),
       "add_inverse_edit_attribute", true},
      {nlp::morphology::SuffixLexiconParams::descriptor(), "case_insensitive",
       false},
      {zovoru::ZovoruSynthesizerRequest::descriptor(), "encoding", true},
      {zovoru::ZovoruSynthesizerEvent::descriptor(), "type", false},
  };
  for (const DeclaredDefault& d : kDeclared) {
    const FieldDescriptor* field = d.type->FindFieldByName(d.field);
    // FindFieldByName returns null for an unknown name, so a renamed field stops the test here
    // with its name instead of crashing on the next line.
    ASSERT_NE(field, nullptr) << d.field;
    EXPECT_EQ(field->has_default_value(), d.declared) << d.field;
  }
  // The deprecated mark is an option in the descriptor. It does not change how the field is parsed
  // or written, so it has to be checked through options().
  EXPECT_TRUE(HierarchicalSoftmaxTreeDefinition::descriptor()
                  ->FindFieldByName("parameter_server_offset")
                  ->options()
                  .deprecated());
  EXPECT_TRUE(HierarchicalSoftmaxTreeDefinition::Simple::descriptor()
                  ->FindFieldByName("first_class_id")
                  ->options()
                  .deprecated());

  // An empty request is not valid to send, as ssml is required, but its getters can still be read.
  const zovoru::ZovoruSynthesizerRequest request;
  EXPECT_EQ(request.encoding(), zovoru::AudioEncoding::ANY);
  EXPECT_FALSE(request.voice().has_language());
  // An error record with nothing set reads as SUCCESS. Since `error` is required, a caller has to
  // check has_error() or IsInitialized() before taking this as a real result.
  EXPECT_EQ(zovoru::ZovoruSynthesizerError().error(),
            zovoru::ZovoruSynthesizerError::SUCCESS);
  // Reading through two levels of unset submessages is allowed: header() gives the default
  // instance, whose max_feature_id is 0.
  EXPECT_EQ(grad_boost::ModelSuitePB().header().max_feature_id(), 0);
  EXPECT_EQ(
      zovoru::tts::UnitSelectionDiagnostics().lattice().target_column_size(),
      0);
}

// Pins the edges of the enums. A number that passes IsValid is kept in the typed field when
// parsed; others become unknown fields, so adding a value moves records from one behaviour to the
// other and must be matched here and in the read-back table.
TEST(UnitSelectionLearningServiceRecordsTest, EnumValidity) {
  using HST = vorrel::HierarchicalSoftmaxTreeDefinition;
  // The file format starts above 0, so a zero from the wire is as foreign as a 4.
  EXPECT_FALSE(HST::Vocabulary::FileFormat_IsValid(0));
  EXPECT_TRUE(HST::Vocabulary::FileFormat_IsValid(3));
  EXPECT_FALSE(HST::Vocabulary::FileFormat_IsValid(4));
  // 10 is the last value accepted and 11 the first refused. JOIN_SPECTRUM is checked below to be
  // that 10, which ties the edge to a name.
  EXPECT_TRUE(zovoru::tts::UnitSelectionCostComponentName_IsValid(10));
  EXPECT_FALSE(zovoru::tts::UnitSelectionCostComponentName_IsValid(11));
  EXPECT_FALSE(zovoru::tts::UnitSelectionCostComponentName_IsValid(-1));
  EXPECT_EQ(zovoru::tts::JOIN_SPECTRUM, 10);
  EXPECT_TRUE(
      zovoru::tts::
          UnitSelectionDiagnostics_TargetData_CandidateModel_PreselectionMethod_IsValid(
              2));
  // This is why the 3 in the packed list 1, 3, 2 of the read-back table moves to the end.
  EXPECT_FALSE(
      zovoru::tts::
          UnitSelectionDiagnostics_TargetData_CandidateModel_PreselectionMethod_IsValid(
              3));
  EXPECT_FALSE(zovoru::tts::Unit_Property_IsValid(3));
  EXPECT_FALSE(zovoru::tts::StreamWeight_StreamType_IsValid(7));
  EXPECT_TRUE(zovoru::ZovoruSynthesizerError_ErrorCode_IsValid(4));
  EXPECT_FALSE(zovoru::ZovoruSynthesizerError_ErrorCode_IsValid(5));
  EXPECT_FALSE(zovoru::ZovoruSynthesizerEvent_EventType_IsValid(-1));
  EXPECT_FALSE(zovoru::ZovoruSynthesizerEvent_EventType_IsValid(2));

  zovoru::ZovoruSynthesizerEvent event;
  // Setters are stricter than the parser. An undeclared number read from bytes is kept as unknown,
  // while passing one to the generated setter breaks a precondition checked with assert(), so the
  // death depends on a build with assertions enabled. The call runs in a child process and leaves
  // `event` here unchanged.
  EXPECT_DEATH(
      event.set_type(static_cast<zovoru::ZovoruSynthesizerEvent_EventType>(2)),
      "");
  // The same precondition for 0: a zero-initialized variable cast to this enum is not a legal
  // argument.
  HST::Vocabulary vocabulary;
  EXPECT_DEATH(
      vocabulary.set_file_format(static_cast<HST::Vocabulary::FileFormat>(0)),
      "");
}

// MergeFrom follows three rules, shown in turn: repeated fields are appended, submessages set on
// both sides are merged field by field, and singular scalars are taken from the source when it has
// them set.
TEST(UnitSelectionLearningServiceRecordsTest, MergeAppendsListsAndMergesParts) {
  zovoru::tts::LatticeProto target, source;
  ASSERT_TRUE(TextFormat::ParseFromString(
      "target_column { name: 'a' } target_column { name: 'b' } "
      "target_column { name: 'c' }",
      &target));
  ASSERT_TRUE(TextFormat::ParseFromString(
      "target_column { name: 'd' } target_column { name: 'e' }", &source));
  // The source's two columns go after the target's three. Columns with the same position are not
  // paired up or merged.
  target.MergeFrom(source);
  std::string names;
  // Joining the one-letter names checks the count and the order in a single comparison.
  for (const auto& column : target.target_column()) names += column.name();
  EXPECT_EQ(names, "abcde");

  zovoru::tts::Unit unit, other;
  ASSERT_TRUE(TextFormat::ParseFromString(
      "acoustics { f0_first: 1 frame_mfc_first: [1, 2] }", &unit));
  ASSERT_TRUE(TextFormat::ParseFromString(
      "acoustics { f0_mid: 2 frame_mfc_first: 3 }", &other));
  // Both sides have acoustics, so the parts are combined: f0_first stays 1 since `other` does not
  // set it, f0_mid comes in as 2, and the list 1, 2 gains 3.
  unit.MergeFrom(other);
  // The text is printed by field number, not in the order the values were merged, so renumbering
  // these fields would change the expected string.
  EXPECT_EQ(unit.ShortDebugString(),
            "acoustics { f0_first: 1 f0_mid: 2 frame_mfc_first: 1 "
            "frame_mfc_first: 2 frame_mfc_first: 3 }");

  location::unified::LocationDescriptor place, update;
  ASSERT_TRUE(TextFormat::ParseFromString(
      "loc: 'x' semantic: SEMANTIC_REROUTE_PROPOSED "
      "attributes { speed_kph: 3 }",
      &place));
  ASSERT_TRUE(
      TextFormat::ParseFromString("loc: 'y' semantic: SEMANTIC_REROUTE_SOURCE "
                                  "attributes { tilt_degrees: 4 }",
                                  &update));
  // Here the three rules meet in one message: `loc` is overwritten with 'y', the attributes keep
  // speed_kph and gain tilt_degrees, and the two semantic values stand side by side.
  place.MergeFrom(update);
  // The attributes (field 19) are printed before the semantic values (field 21), the same order as
  // in the golden bytes.
  EXPECT_EQ(place.ShortDebugString(),
            "loc: \"y\" attributes { speed_kph: 3 tilt_degrees: 4 } "
            "semantic: SEMANTIC_REROUTE_PROPOSED "
            "semantic: SEMANTIC_REROUTE_SOURCE");
}

// Checks the schema itself through descriptors: which files import which, the shape of the
// service, and the field layout and extension ranges of selected messages.
TEST(UnitSelectionLearningServiceRecordsTest, FilesServiceAndLayout) {
  // The pool holds the schemas compiled into this binary, so the lookups below find just files
  // whose generated code is linked in.
  const DescriptorPool* pool = DescriptorPool::generated_pool();
  // Pull the generated files in before looking them up.
  ASSERT_NE(zovoru::ZovoruSynthesizerResponse::descriptor(), nullptr);
  ASSERT_NE(zovoru::tts::Voice::descriptor(), nullptr);
  ASSERT_NE(grad_boost::ModelSuitePB::descriptor(), nullptr);

  struct Imports {
    const char* file;
    // Direct imports in the order the file lists them. Vectors are compared element by element, so
    // a reordered import fails as well as an added or removed one.
    std::vector<std::string> dependencies;
  };
  const Imports kImports[] = {
      {"zovoru/synthesizer/wendal2/proto/synthesizer.proto",
       {"zovoru/synthesizer/wendal2/proto/engine_specific.proto",
        "zovoru/synthesizer/wendal2/proto/voice.proto",
        "zovoru/util/encoding/encoding.proto"}},
      {"zovoru/tts/engine/unit_selection/voice/voice.proto",
       {"zovoru/tts/engine/unit_selection/voice/basetype.proto",
        "zovoru/tts/engine/unit_selection/voice/model.proto",
        "zovoru/tts/engine/unit_selection/voice/unit.proto"}},
      {"zovoru/tts/engine/unit_selection/unit_selection_diagnostics.proto",
       {"zovoru/tts/engine/unit_selection/lattice.proto",
        "zovoru/tts/engine/unit_selection/unit_selection_config.proto",
        "zovoru/tts/engine/utterance/features.proto"}},
      {"learning/grad_boost/model_suite.proto",
       {"learning/grad_boost/model.proto"}},
  };
  for (const Imports& i : kImports) {
    const FileDescriptor* file = pool->FindFileByName(i.file);
    // A null here means that the path is wrong or that the file is not linked in. The loop below
    // would dereference it.
    ASSERT_NE(file, nullptr) << i.file;
    std::vector<std::string> dependencies;
    for (int d = 0; d < file->dependency_count(); ++d) {
      dependencies.push_back(file->dependency(d)->name());
    }
    EXPECT_EQ(dependencies, i.dependencies) << i.file;
  }

  const ServiceDescriptor* service =
      pool->FindServiceByName("zovoru.ZovoruSynthesizer");
  ASSERT_NE(service, nullptr);
  EXPECT_EQ(service->file()->service_count(), 1);
  // An ASSERT, because method(0) and method(1) below need both entries to exist.
  ASSERT_EQ(service->method_count(), 2);
  // Methods are indexed by their order in the service declaration, so swapping the two would fail
  // the name checks.
  const MethodDescriptor* voices = service->method(0);
  const MethodDescriptor* synthesize = service->method(1);
  EXPECT_EQ(voices->name(), "GetSupportedVoices");
  EXPECT_EQ(voices->input_type()->full_name(),
            "zovoru.GetSupportedVoicesRequest");
  EXPECT_EQ(voices->output_type()->full_name(),
            "zovoru.GetSupportedVoicesResponse");
  EXPECT_EQ(synthesize->name(), "Synthesize");
  EXPECT_EQ(synthesize->input_type()->full_name(),
            "zovoru.ZovoruSynthesizerRequest");
  EXPECT_EQ(synthesize->output_type()->full_name(),
            "zovoru.ZovoruSynthesizerResponse");
  // Both calls take one request and return one response. Turning on streaming in either direction
  // would change the generated interfaces for clients and servers.
  EXPECT_FALSE(voices->client_streaming() || voices->server_streaming() ||
               synthesize->client_streaming() ||
               synthesize->server_streaming());

  // The logging context's fields in declaration order, and its two
  // extension ranges.
  const Descriptor* logging =
      zovoru::ZovoruSynthesizerRequest::LoggingContext::descriptor();
  // index() is the zero-based place in the declaration, not the field number: 2 means the third
  // field declared. Moving a field in the schema breaks this even if its number and wire form stay
  // the same.
  EXPECT_EQ(logging->FindFieldByName("application_version")->index(), 2);
  EXPECT_EQ(logging->FindFieldByName("input_is_raw_loggable")->index(), 8);
  ASSERT_EQ(logging->extension_range_count(), 2);
  EXPECT_EQ(logging->extension_range(0)->start, 6);
  // The end is exclusive, so the range from 6 to 7 covers the single number 6.
  EXPECT_EQ(logging->extension_range(0)->end, 7);
  EXPECT_EQ(logging->extension_range(1)->start, 1000);
  // 536870912 is 2^29, one past the largest field number protobuf allows (536870911). The range
  // therefore runs from 1000 to the maximum.
  EXPECT_EQ(logging->extension_range(1)->end, 536870912);
  for (const Descriptor* extendable :
       {zovoru::tts::Model::descriptor(), zovoru::tts::Voice::descriptor()}) {
    ASSERT_EQ(extendable->extension_range_count(), 1);
    EXPECT_EQ(extendable->extension_range(0)->start, 1000);
  }
  // Unit takes no extensions, unlike Model and Voice. Undeclared fields in it can still be carried
  // as unknown ones, as its undeclared property 7 shows.
  EXPECT_EQ(zovoru::tts::Unit::descriptor()->extension_range_count(), 0);
}

}  // namespace
}  // namespace schema_tests
