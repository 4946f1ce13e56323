// Facts of the framework's and the neural engine's schemas that stored data
// depends on: extension numbers, extension ranges, field declarations with
// their defaults and packing, and a few wire forms of the log records.
#include <string>

#include "gmock/gmock.h"
#include "google/protobuf/descriptor.h"
#include "gtest/gtest.h"
#include "zovoru/decoder2/fst_search_params.pb.h"
#include "zovoru/lstm/mean_stddev.pb.h"
#include "zovoru/nusk/engines/net/network_inference_log.pb.h"
#include "zovoru/nusk/engines/net/network_quantization_config.pb.h"
#include "zovoru/portable/i18n/dummy.pb.h"
#include "zovoru/vrella3/logs/loggable_tag.pb.h"
#include "zovoru/vrella3/pipeline/pipeline.pb.h"
#include "zovoru/vrella3/resource/resource.pb.h"

namespace {

using ::google::protobuf::Descriptor;
using ::google::protobuf::DescriptorPool;
using ::google::protobuf::FieldDescriptor;

// The generated pool knows just the message types whose generated code is linked into the program,
// so a schema missing from the build shows up in the tests below as a null lookup.
const DescriptorPool* Pool() { return DescriptorPool::generated_pool(); }

// Checks each extension from both directions: by its full name, and by extendee plus number. Only
// the number reaches stored bytes, so a changed number would turn old records into unknown fields,
// while the name matters to code and text output.
TEST(SchemaDescriptorsTest, Extensions) {
  struct Case {
    const char* name;
    int number;
    const char* extendee;
    const char* scope;
  };
  // The numbers 1000 to 1003 occur twice because an extension number has to be unique only within
  // its extendee. `nusk.LayerInferenceLog` and `nusk.LayerQuantizationConfig` therefore number
  // their per-kind records alike.
  const Case kCases[] = {
      {"vrella.Params.log_id", 29829655, "vrella.Loggable", "vrella.Params"},
      {"vrella.LoggableTag.log_id", 62700942, "vrella.Loggable",
       "vrella.LoggableTag"},
      {"vrella.PrefetchParams.id", 29183771, "vrella.Params",
       "vrella.PrefetchParams"},
      {"vrella.ResourceLoadParams.id", 58994595, "vrella.Params",
       "vrella.ResourceLoadParams"},
      {"zovoru_decoder.FstSearchParams.id", 45171580, "vrella.Params",
       "zovoru_decoder.FstSearchParams"},
      {"zovoru_decoder.ExpandedFstSearchParams.id", 89120881,
       "zovoru_decoder.FstSearchParams",
       "zovoru_decoder.ExpandedFstSearchParams"},
      {"nusk.DnnLayerInferenceLog.ext", 1000, "nusk.LayerInferenceLog",
       "nusk.DnnLayerInferenceLog"},
      {"nusk.RecurrentLayerInferenceLog.ext", 1001, "nusk.LayerInferenceLog",
       "nusk.RecurrentLayerInferenceLog"},
      {"nusk.ConvolutionLayerInferenceLog.ext", 1002, "nusk.LayerInferenceLog",
       "nusk.ConvolutionLayerInferenceLog"},
      {"nusk.LstmLayerInferenceLog.ext", 1003, "nusk.LayerInferenceLog",
       "nusk.LstmLayerInferenceLog"},
      {"nusk.DnnLayerQuantizationConfig.ext", 1000,
       "nusk.LayerQuantizationConfig", "nusk.DnnLayerQuantizationConfig"},
      {"nusk.RecurrentLayerQuantizationConfig.ext", 1001,
       "nusk.LayerQuantizationConfig", "nusk.RecurrentLayerQuantizationConfig"},
      {"nusk.ConvolutionLayerQuantizationConfig.ext", 1002,
       "nusk.LayerQuantizationConfig",
       "nusk.ConvolutionLayerQuantizationConfig"},
      {"nusk.LstmLayerQuantizationConfig.ext", 1003,
       "nusk.LayerQuantizationConfig", "nusk.LstmLayerQuantizationConfig"},
  };
  for (const Case& c : kCases) {
    const FieldDescriptor* ext = Pool()->FindExtensionByName(c.name);
    // ASSERT rather than EXPECT, since `ext` is dereferenced right after. A failure leaves the
    // whole test, so later rows are not checked.
    ASSERT_NE(ext, nullptr) << c.name;
    EXPECT_EQ(ext->number(), c.number) << c.name;
    EXPECT_EQ(ext->containing_type()->full_name(), c.extendee) << c.name;
    // The scope is null for an extension declared at file level, so it has to be tested before its
    // name is read.
    ASSERT_NE(ext->extension_scope(), nullptr) << c.name;
    EXPECT_EQ(ext->extension_scope()->full_name(), c.scope) << c.name;
    // The type is the declaring message itself.
    EXPECT_EQ(ext->message_type()->full_name(), c.scope) << c.name;
    EXPECT_EQ(ext->label(), FieldDescriptor::LABEL_OPTIONAL) << c.name;
    // Looking up by extendee and number is how a field met in serialized bytes is resolved. A pool
    // holds one descriptor for each extension, so comparing the pointers is enough.
    EXPECT_EQ(Pool()->FindExtensionByNumber(ext->containing_type(), c.number),
              ext)
        << c.name;
  }
  // Extensions declared in a message's scope are static members of its class.
  EXPECT_EQ(vrella::Params::log_id.number(), 29829655);
  // These read the number through the generated C++ identifier instead of the descriptor, so
  // renaming or moving the declaration breaks the compilation here.
  EXPECT_EQ(zovoru_decoder::ExpandedFstSearchParams::id.number(), 89120881);
  EXPECT_EQ(nusk::LstmLayerQuantizationConfig::ext.number(), 1003);
}

// Pins which numbers each message leaves open to extensions. Narrowing a range could exclude a
// number already in use, such as 1000, the very first number open in `nusk.LayerInferenceLog`.
TEST(SchemaDescriptorsTest, ExtensionRanges) {
  // Equals 2^29: a tag is a 32-bit value whose low 3 bits hold the wire type, which leaves 29 bits
  // for the field number.
  constexpr int kMax = 536870912;  // one past the largest field number
  struct Case {
    const char* message;
    // Zero can serve as the marker because field numbers start at 1, so no real range begins
    // there.
    int start;  // 0: no range
    int end;
  };
  const Case kCases[] = {
      {"vrella.Loggable", 128, kMax},
      {"vrella.Params", 128, kMax},
      {"vrella.LoggableTag", 0, 0},
      {"vrella.ResourceDef", 0, 0},
      {"vrella.PrefetchParams", 0, 0},
      {"vrella.ResourceLoadParams", 0, 0},
      {"vrella.ConnectionDef", 0, 0},
      {"vrella.StreamDef", 128, kMax},
      {"vrella.ThreadDef", 0, 0},
      {"vrella.PipelineDef", 1000000, kMax},
      {"zovoru_decoder.FstSearchParams", 128, kMax},
      {"zovoru_decoder.ExpandedFstSearchParams", 0, 0},
      {"lstm.MeanStdDev", 0, 0},
      {"nusk.NetworkInferenceLog", 0, 0},
      {"nusk.LayerInferenceLog", 1000, kMax},
      {"nusk.DnnLayerInferenceLog", 0, 0},
      {"nusk.NetworkQuantizationConfig", 0, 0},
      {"nusk.LayerQuantizationConfig", 1000, kMax},
      {"zovoru.ZovoruPortableI18NDummy", 0, 0},
  };
  for (const Case& c : kCases) {
    const Descriptor* d = Pool()->FindMessageTypeByName(c.message);
    ASSERT_NE(d, nullptr) << c.message;
    // Such a row has no range to index, so the count is the whole check and the loop moves on
    // before `extension_range(0)`.
    if (c.start == 0) {
      EXPECT_EQ(d->extension_range_count(), 0) << c.message;
      continue;
    }
    // Guards the two indexed reads that follow.
    ASSERT_EQ(d->extension_range_count(), 1) << c.message;
    EXPECT_EQ(d->extension_range(0)->start, c.start) << c.message;
    // The end is exclusive in the descriptor, which is why the table holds `kMax` and not `kMax -
    // 1`.
    EXPECT_EQ(d->extension_range(0)->end, c.end) << c.message;
  }
}

// The declaration of a field as the descriptor prints it: label, type,
// number, declared default, packing and deprecation.
TEST(SchemaDescriptorsTest, FieldDeclarations) {
  struct Case {
    const char* field;
    const char* declaration;
  };
  // An explicit default is printed even when it equals the implicit one: `state_pen` shows
  // `[default = 0]`, while `min_arcs`, declared without a default, shows nothing. Likewise
  // `lstm.MeanStdDev.mean` prints its packing and `nusk.LayerInferenceLog.outputs` has none to
  // print. A default is never stored, so changing one alters what old records without the field
  // mean.
  const Case kCases[] = {
      {"vrella.ResourceLoadParams.skip_file_not_found",
       "optional bool skip_file_not_found = 2;"},
      {"vrella.ResourceDef.params", "optional .vrella.Params params = 3;"},
      {"vrella.StreamDef.params_ref", "repeated string params_ref = 4;"},
      {"vrella.PipelineDef.session_resource",
       "repeated .vrella.ResourceDef session_resource = 5;"},
      {"zovoru_decoder.FstSearchParams.max_arcs",
       "optional int32 max_arcs = 1 [default = 100000];"},
      {"zovoru_decoder.FstSearchParams.min_arcs",
       "optional int32 min_arcs = 23;"},
      {"zovoru_decoder.FstSearchParams.state_pen",
       "optional float state_pen = 30 [default = 0];"},
      {"zovoru_decoder.FstSearchParams.next_pen",
       "optional float next_pen = 5 [default = 0.0693147];"},
      {"zovoru_decoder.FstSearchParams.require_final",
       "optional bool require_final = 11 [default = false];"},
      {"zovoru_decoder.FstSearchParams.lattice_exclude_words",
       "repeated int32 lattice_exclude_words = 13;"},
      {"zovoru_decoder.FstSearchParams.rescore_lm_cache",
       "optional int32 rescore_lm_cache = 14 [default = 0, deprecated = "
       "true];"},
      {"zovoru_decoder.FstSearchParams.response",
       "optional .zovoru_decoder.FstSearchParams.ResponseType response = 15 "
       "[default = ONEBEST_PHONEME];"},
      {"zovoru_decoder.FstSearchParams.search_buffer_size",
       "optional int32 search_buffer_size = 29 [default = 1048576];"},
      {"zovoru_decoder.ExpandedFstSearchParams.implicit_loop_model",
       "optional int32 implicit_loop_model = 1 [default = -1];"},
      {"lstm.MeanStdDev.mean", "repeated float mean = 1 [packed = true];"},
      {"lstm.MeanStdDev.std_dev",
       "repeated float std_dev = 2 [packed = true];"},
      {"nusk.NetworkInferenceStepLog.inference_step",
       "optional int32 inference_step = 1 [default = 1];"},
      {"nusk.LayerInferenceLog.outputs", "repeated float outputs = 1;"},
      {"nusk.InputWeightLog.connection_id",
       "optional int32 connection_id = 1;"},
      {"nusk.LstmLayerInferenceLog.output_weights_dot_block_output_max",
       "optional float output_weights_dot_block_output_max = 24;"},
      {"nusk.LayerQuantizationConfig.weight_storage",
       "optional .nusk.StorageType weight_storage = 1;"},
      {"nusk.LayerQuantizationConfig.percentile_in_range",
       "optional float percentile_in_range = 2 [default = 100];"},
      {"nusk.LstmLayerQuantizationConfig.input_to_forget_dot_input_min",
       "repeated .nusk.InputWeightLog input_to_forget_dot_input_min = 5;"},
      {"zovoru.ZovoruPortableI18NDummy.str", "required string str = 1;"},
  };
  for (const Case& c : kCases) {
    const FieldDescriptor* field = Pool()->FindFieldByName(c.field);
    ASSERT_NE(field, nullptr) << c.field;
    // `DebugString` ends the declaration with a newline, which the table leaves out and the
    // comparison adds.
    EXPECT_EQ(field->DebugString(), std::string(c.declaration) + "\n");
  }

  // Declaration order of the pipeline definition: `session_resource` (5)
  // before `thread` (4).
  const Descriptor* def = vrella::PipelineDef::descriptor();
  // `field(i)` counts declarations from 0 and not field numbers, so index 3 yields the field
  // numbered 5. The count is asserted first because indexes 3 and 4 are read next.
  ASSERT_EQ(def->field_count(), 7);
  EXPECT_EQ(def->field(3)->name(), "session_resource");
  EXPECT_EQ(def->field(4)->name(), "thread");

  const auto* response =
      zovoru_decoder::FstSearchParams::ResponseType_descriptor();
  // The enum's numbers have a gap: 2 is unassigned although COMPLETE_LATTICE is 7. A value's
  // number is therefore not its index in the descriptor.
  EXPECT_EQ(response->value_count(), 6);
  EXPECT_EQ(response->FindValueByNumber(2), nullptr);
  EXPECT_EQ(response->FindValueByName("COMPLETE_LATTICE")->number(), 7);
  // Parsing applies the same validity test: a stored 2 is not accepted as a storage type, as
  // `QuantizationConfigTest` shows with real bytes.
  EXPECT_TRUE(nusk::StorageType_IsValid(1));
  EXPECT_FALSE(nusk::StorageType_IsValid(2));
  EXPECT_EQ(nusk::StorageType_Name(nusk::TYPE_UINT8), "TYPE_UINT8");

  // The inference log's messages, in declaration order.
  const auto* log_file = nusk::NetworkInferenceLog::descriptor()->file();
  // Only top-level messages are counted. Index 7 is the last of the eight, so the count must hold
  // before it is read.
  ASSERT_EQ(log_file->message_type_count(), 8);
  EXPECT_EQ(log_file->message_type(3)->name(), "InputWeightLog");
  EXPECT_EQ(log_file->message_type(7)->name(), "LstmLayerInferenceLog");
  // The dependency runs one way: the log schema imports nothing, and the configuration schema
  // imports it for types such as `InputWeightLog`.
  EXPECT_EQ(log_file->dependency_count(), 0);
  EXPECT_EQ(nusk::NetworkQuantizationConfig::descriptor()
                ->file()
                ->dependency(0)
                ->name(),
            "zovoru/nusk/engines/net/network_inference_log.proto");
}

// Compares exact bytes, because records already written must stay readable. A tag is the field
// number times 8 plus the wire type (0 varint, 2 length-delimited, 5 four bytes), itself written
// as a varint. Literals containing zero bytes need the explicit length, or the string would stop
// at the first of them.
TEST(InferenceLogTest, WireForms) {
  nusk::NetworkInferenceStepLog step;
  // The default is 1, so a zero has to be written out: tag 0x08 (field 1, varint), then 0x00. If
  // it were left out, a reader would get 1, as the empty parse below does.
  step.set_inference_step(0);
  EXPECT_EQ(step.SerializeAsString(), std::string("\x08\x00", 2));
  nusk::NetworkInferenceStepLog without_number;
  ASSERT_TRUE(without_number.ParseFromString(""));
  EXPECT_EQ(without_number.inference_step(), 1);

  // A present but empty statistics record is written as tag and length 0.
  nusk::LayerInferenceLog layer;
  // Asking for the mutable extension is enough to make it present, even with no field of it set.
  layer.MutableExtension(nusk::DnnLayerInferenceLog::ext);
  // The tag is 1000 * 8 + 2 = 8002 = 62 * 128 + 66. The low seven bits come first with the
  // continuation bit set, 66 + 128 = 0xc2, followed by 62 = 0x3e.
  EXPECT_EQ(layer.SerializeAsString(), std::string("\xc2\x3e\x00", 3));

  // Outputs are unpacked on writing; both forms are read.
  nusk::LayerInferenceLog outputs;
  outputs.add_outputs(1.0f);
  outputs.add_outputs(-2.0f);
  // Each value carries its own tag 0x0d (field 1, four bytes) and a little-endian float: 1.0 is
  // 0x3f800000 and -2.0 is 0xc0000000.
  const std::string unpacked("\x0d\x00\x00\x80\x3f\x0d\x00\x00\x00\xc0", 10);
  EXPECT_EQ(outputs.SerializeAsString(), unpacked);
  nusk::LayerInferenceLog from_packed;
  // The packed form has one tag 0x0a, the length 8 and both floats. It also takes 10 bytes, but
  // only because there are two values: n values need 5n bytes unpacked and 2 + 4n in this packed
  // form while the length fits one byte.
  ASSERT_TRUE(from_packed.ParseFromString(
      std::string("\x0a\x08\x00\x00\x80\x3f\x00\x00\x00\xc0", 10)));
  EXPECT_EQ(from_packed.SerializeAsString(), unpacked);

  nusk::InputWeightLog negative;
  negative.set_connection_id(-1);
  // A negative int32 is sign-extended to 64 bits before it is written as a varint, which takes 10
  // bytes; the tag adds one.
  EXPECT_EQ(negative.ByteSizeLong(), 11u);

  // A number of the extension range that no extension declares is kept.
  nusk::LayerInferenceLog with_unknown;
  // The tag is 72 + 62 * 128 = 8008 = 1001 * 8 + 0, number 1001 as a varint. The recurrent record
  // declared at 1001 is a message and would need wire type 2, so the value 5 is held as an unknown
  // field and written back byte for byte.
  ASSERT_TRUE(with_unknown.ParseFromString(std::string("\xc8\x3e\x05", 3)));
  EXPECT_EQ(with_unknown.SerializeAsString(), std::string("\xc8\x3e\x05", 3));

  nusk::NetworkInferenceStepLog a, b;
  a.add_layer_log();
  b.set_inference_step(4);
  b.add_layer_log();
  // Merging appends repeated fields, 1 + 1 = 2 layer logs, and overwrites a singular field only if
  // the source has it set, here with 4.
  a.MergeFrom(b);
  EXPECT_EQ(a.layer_log_size(), 2);
  EXPECT_EQ(a.inference_step(), 4);
}

// Separates a field's value from its presence: a getter returns the declared default for an absent
// field, and only presence decides what is written.
TEST(QuantizationConfigTest, DefaultsAndWireForms) {
  nusk::LayerQuantizationConfig config;
  EXPECT_EQ(config.weight_storage(), nusk::TYPE_FLOAT);
  EXPECT_EQ(config.percentile_in_range(), 100);
  EXPECT_FALSE(config.has_percentile_in_range());
  // Absent fields take no bytes, whatever their defaults are.
  EXPECT_EQ(config.ByteSizeLong(), 0u);
  EXPECT_TRUE(config.IsInitialized());
  config.set_percentile_in_range(50);
  // Clearing goes back to the declared default of 100, not to zero.
  config.Clear();
  EXPECT_FALSE(config.has_percentile_in_range());
  EXPECT_EQ(config.percentile_in_range(), 100);
  // Setting the default value explicitly still marks the field present, so it costs 5 bytes: tag
  // 0x15 (field 2, four bytes) and 100.0 as 0x42c80000.
  config.set_percentile_in_range(100);
  EXPECT_EQ(config.SerializeAsString(), std::string("\x15\x00\x00\xc8\x42", 5));

  // A storage outside the enum stays absent and is written back.
  nusk::LayerQuantizationConfig odd;
  ASSERT_TRUE(odd.ParseFromString(std::string("\x08\x02", 2)));
  // The value 2 goes to the unknown fields instead of `weight_storage`. The getter therefore
  // reports the default, and re-serializing does not lose what was stored.
  EXPECT_FALSE(odd.has_weight_storage());
  EXPECT_EQ(odd.weight_storage(), nusk::TYPE_FLOAT);
  EXPECT_EQ(odd.SerializeAsString(), std::string("\x08\x02", 2));

  // Field 1001 is the recurrent record; 1004 is unknown.
  nusk::LayerQuantizationConfig kinds;
  // The first tag is 74 + 62 * 128 = 8010 = 1001 * 8 + 2, with 5 bytes of content: 0x1d (field 3,
  // four bytes) and the float 1.0. The second is 98 + 62 * 128 = 8034 = 1004 * 8 + 2, with length
  // 0.
  ASSERT_TRUE(kinds.ParseFromString(
      std::string("\xca\x3e\x05\x1d\x00\x00\x80\x3f\xe2\x3e\x00", 11)));
  ASSERT_TRUE(kinds.HasExtension(nusk::RecurrentLayerQuantizationConfig::ext));
  EXPECT_EQ(kinds.GetExtension(nusk::RecurrentLayerQuantizationConfig::ext)
                .recurrent_dot_hidden_min(),
            1.0f);
  // An empty payload still counts as one unknown field.
  EXPECT_EQ(kinds.unknown_fields().field_count(), 1);

  // The log records and the configuration records share their wire form.
  nusk::LstmLayerInferenceLog log;
  auto* entry = log.add_input_to_cell_dot_input_max();
  entry->set_connection_id(5);
  entry->set_weight(2.5f);
  log.set_output_gate_dot_cell_min(-3);
  nusk::LstmLayerQuantizationConfig lstm;
  // Parsing one message type's bytes as another works as long as field numbers and wire types
  // agree. Renumbering a field in just one of the two schemas would break this.
  ASSERT_TRUE(lstm.ParseFromString(log.SerializeAsString()));
  ASSERT_EQ(lstm.input_to_cell_dot_input_max_size(), 1);
  EXPECT_EQ(lstm.input_to_cell_dot_input_max(0).connection_id(), 5);
  EXPECT_EQ(lstm.output_gate_dot_cell_min(), -3);
  // Equal bytes alone would not show a match, since unknown fields are written back too. The
  // getters above prove that the values landed in declared fields.
  EXPECT_EQ(lstm.SerializeAsString(), log.SerializeAsString());
  nusk::DnnLayerInferenceLog dnn_log;
  dnn_log.add_weight_dot_input_min()->set_weight(-1);
  nusk::DnnLayerQuantizationConfig dnn;
  ASSERT_TRUE(dnn.ParseFromString(dnn_log.SerializeAsString()));
  EXPECT_EQ(dnn.weight_dot_input_min(0).weight(), -1);
}

// Follows a required field through being absent, present but empty, and holding arbitrary bytes.
TEST(PlaceholderTest, RequiredText) {
  zovoru::ZovoruPortableI18NDummy dummy;
  EXPECT_FALSE(dummy.IsInitialized());
  std::string bytes;
  // The partial variant skips the check for required fields, so an incomplete message is written
  // without complaint, here as no bytes at all.
  EXPECT_TRUE(dummy.SerializePartialToString(&bytes));
  EXPECT_EQ(bytes, "");
  // Parsing an empty input demands the required field; a partial parse
  // merges it all the same.
  testing::internal::CaptureStderr();
  EXPECT_FALSE(dummy.ParseFromString(""));
  // The text is discarded, but the call is still needed: it ends the capture, and only one capture
  // of stderr may be active at a time.
  testing::internal::GetCapturedStderr();
  EXPECT_TRUE(dummy.ParsePartialFromString(""));

  // Presence is what a required field demands, not content, so an empty string satisfies it and is
  // written as tag and length 0.
  dummy.set_str("");
  EXPECT_TRUE(dummy.IsInitialized());
  EXPECT_EQ(dummy.SerializeAsString(), std::string("\x0a\x00", 2));

  // Bytes that are not UTF-8 pass through unchanged.
  const std::string latin1("\x0a\x02\xe9\xff", 4);
  zovoru::ZovoruPortableI18NDummy odd;
  testing::internal::CaptureStderr();
  ASSERT_TRUE(odd.ParseFromString(latin1));
  EXPECT_EQ(odd.SerializeAsString(), latin1);
  // The encoding problem is only reported on stderr, under the field's full name; the parse above
  // has succeeded all the same.
  EXPECT_THAT(testing::internal::GetCapturedStderr(),
              testing::HasSubstr("zovoru.ZovoruPortableI18NDummy.str"));

  odd.Clear();
  EXPECT_FALSE(odd.has_str());
  EXPECT_EQ(odd.str(), "");
}

}  // namespace
