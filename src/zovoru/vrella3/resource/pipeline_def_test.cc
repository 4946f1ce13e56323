// Reading pipeline definitions, their resource definitions and parameter
// extensions in both forms, and the merge rule of parameter sets.
#include <string>

#include "gmock/gmock.h"
#include "google/protobuf/io/coded_stream.h"
#include "google/protobuf/io/zero_copy_stream_impl_lite.h"
#include "google/protobuf/text_format.h"
#include "gtest/gtest.h"
#include "zovoru/decoder2/fst_search_params.pb.h"
#include "zovoru/vrella3/core/loggable.pb.h"
#include "zovoru/vrella3/core/params.pb.h"
#include "zovoru/vrella3/logs/loggable_tag.pb.h"
#include "zovoru/vrella3/pipeline/pipeline.pb.h"
#include "zovoru/vrella3/resource/resource.pb.h"

namespace vrella {
namespace {

using ::google::protobuf::TextFormat;
using ::zovoru_decoder::ExpandedFstSearchParams;
using ::zovoru_decoder::FstSearchParams;

// Extensions are written in brackets by their full registered name. The search parameters nest one
// extension inside another: ExpandedFstSearchParams.id extends FstSearchParams, not Params, so it
// is legal only inside the inner braces.
const char kPipelineText[] = R"(
  name: "voice"
  resource {
    name: "engine_config"
    classname: "EngineConfig"
    params {
      [vrella.PrefetchParams.id] { prefetch: true }
      [vrella.ResourceLoadParams.id] { skip_file_not_found: true }
    }
  }
  resource { name: "phonology" classname: "Phonology" }
  session_resource { name: "lexicon" classname: "Lexicon" }
  stream {
    name: "input"
    classname: "Queue"
    params {
      [zovoru_decoder.FstSearchParams.id] {
        max_arcs: 5000
        response: WORD_LATTICE
        [zovoru_decoder.ExpandedFstSearchParams.id] { implicit_loop_model: 3 }
      }
    }
    params_ref: "shared_a"
    params_ref: "shared_b"
  }
  stream { name: "controller_events" classname: "ToEvents" }
  connect { from: "input" to: "controller_events" }
  thread { stream: "input" }
  tracer_ref: "tracer"
)";

// Serialized form used for exact comparisons. Taking MessageLite lets one helper serve
// definitions, parameter sets and log records alike.
std::string Bytes(const google::protobuf::MessageLite& m) {
  return m.SerializeAsString();
}

// Parses kPipelineText once, then checks the values it sets, the defaults of fields it leaves out,
// and that a binary round trip loses nothing.
TEST(PipelineDefTest, TextDefinitionWithResourcesAndExtensions) {
  PipelineDef def;
  ASSERT_TRUE(TextFormat::ParseFromString(kPipelineText, &def));

  EXPECT_EQ(def.name(), "voice");
  ASSERT_EQ(def.resource_size(), 2);
  const ResourceDef& config = def.resource(0);
  EXPECT_EQ(config.name(), "engine_config");
  EXPECT_EQ(config.classname(), "EngineConfig");
  // Both flags default to false, as the phonology checks below show, so reading true here proves
  // that the text form set them.
  EXPECT_TRUE(config.params().GetExtension(PrefetchParams::id).prefetch());
  EXPECT_TRUE(config.params()
                  .GetExtension(ResourceLoadParams::id)
                  .skip_file_not_found());
  // A definition without params reads the empty set: both flags false.
  const ResourceDef& phonology = def.resource(1);
  // Reading params() on a definition without them returns the shared default instance and does not
  // create the field, so the getters below are usable without a presence check.
  EXPECT_FALSE(phonology.has_params());
  EXPECT_FALSE(phonology.params().HasExtension(PrefetchParams::id));
  EXPECT_FALSE(phonology.params().GetExtension(PrefetchParams::id).prefetch());
  EXPECT_FALSE(phonology.params()
                   .GetExtension(ResourceLoadParams::id)
                   .skip_file_not_found());
  ASSERT_EQ(def.session_resource_size(), 1);
  EXPECT_EQ(def.session_resource(0).classname(), "Lexicon");

  ASSERT_EQ(def.stream_size(), 2);
  const StreamDef& input = def.stream(0);
  EXPECT_EQ(input.name(), "input");
  EXPECT_THAT(input.params_ref(), testing::ElementsAre("shared_a", "shared_b"));
  // Presence is asserted first because GetExtension on an absent extension quietly returns
  // defaults, which would make the later failures misleading.
  ASSERT_TRUE(input.params().HasExtension(FstSearchParams::id));
  const FstSearchParams& search =
      input.params().GetExtension(FstSearchParams::id);
  EXPECT_EQ(search.max_arcs(), 5000);
  EXPECT_EQ(search.response(), FstSearchParams::WORD_LATTICE);
  // Every other field reads its declared default.
  EXPECT_EQ(search.local_beam(), 25);
  EXPECT_EQ(search.next_pen(), 0.0693147f);
  EXPECT_EQ(search.max_concurrency(), 16);
  EXPECT_EQ(search.search_buffer_size(), 1048576);
  EXPECT_EQ(
      search.GetExtension(ExpandedFstSearchParams::id).implicit_loop_model(),
      3);
  // The second stream has no params block, so this measures the empty default instance, which
  // serializes to zero bytes.
  EXPECT_EQ(def.stream(1).params().ByteSizeLong(), 0u);

  EXPECT_EQ(def.connect(0).from(), "input");
  EXPECT_EQ(def.connect(0).to(), "controller_events");
  EXPECT_EQ(def.thread(0).stream(), "input");
  EXPECT_TRUE(def.has_tracer_ref());

  // Binary round trip keeps everything, the nested extension included.
  PipelineDef again;
  ASSERT_TRUE(again.ParseFromString(Bytes(def)));
  // Generated messages have no operator==, so the printed text stands in for a comparison of the
  // whole definition.
  EXPECT_EQ(again.DebugString(), def.DebugString());
  EXPECT_EQ(again.stream(0)
                .params()
                .GetExtension(FstSearchParams::id)
                .GetExtension(ExpandedFstSearchParams::id)
                .implicit_loop_model(),
            3);

  // `session_resource` is declared before `thread`, but printing follows
  // the field numbers.
  const std::string text = def.DebugString();
  EXPECT_LT(text.find("thread {"), text.find("session_resource {"));
}

// Each text has a single defect, so a refusal can be traced to one rule. The second case names an
// extension that does exist, but it extends FstSearchParams and is placed directly in Params.
TEST(PipelineDefTest, TextParseRefusesUnknownNames) {
  const char* const kBad[] = {
      // An extension that is not registered.
      "stream { params { [vrella.NoSuchParams.id] { } } }",
      // A registered extension of another message.
      "stream { params { [zovoru_decoder.ExpandedFstSearchParams.id] { } } }",
      // An unknown field name, and an enum name that does not exist.
      "stream { nmae: \"x\" }",
      ("stream { params { [zovoru_decoder.FstSearchParams.id] "
       "{ response: WORD_SOUP } } }"),
  };
  for (const char* text : kBad) {
    PipelineDef def;
    // The parser logs its complaint to stderr, and the capture keeps expected errors out of the
    // test output. gtest allows one stderr capture at a time, so each pass must end its own before
    // the next begins. The check in between is an EXPECT because a failing ASSERT would return
    // with the capture still open.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(TextFormat::ParseFromString(text, &def)) << text;
    testing::internal::GetCapturedStderr();
  }
  // An empty text is an empty definition.
  PipelineDef empty;
  EXPECT_TRUE(TextFormat::ParseFromString("", &empty));
  EXPECT_EQ(empty.stream_size(), 0);
}

// Appends a length-delimited record holding `payload` under `number`.
void AppendRecord(int number, const std::string& payload, std::string* out) {
  // Both streams buffer. The destructors run in reverse order, coded first, and trim the unused
  // tail of the string, so *out is final only once this function has returned.
  google::protobuf::io::StringOutputStream stream(out);
  google::protobuf::io::CodedOutputStream coded(&stream);
  // A key is the field number shifted left by three, with the wire type in the low bits; 2 means
  // length-delimited. Number 3 gives 26, the single byte 1a; number 128 gives 1026, the two bytes
  // 82 08.
  coded.WriteTag(static_cast<uint32_t>(number) << 3 | 2);
  coded.WriteVarint32(payload.size());
  coded.WriteString(payload);
}

// Builds the input by hand from the inside out, because the generated setters cannot write
// unregistered numbers: params bytes go into stream bytes, and those into the definition.
TEST(PipelineDefTest, BinaryKeepsUnknownFieldsAndExtensions) {
  StreamDef stream;
  stream.set_name("input");
  stream.mutable_params()
      ->MutableExtension(PrefetchParams::id)
      ->set_prefetch(true);
  std::string stream_bytes = Bytes(stream);
  // Field 128 (the extension range of StreamDef) and an unregistered
  // extension number inside the stream's Params.
  AppendRecord(128, "abc", &stream_bytes);
  std::string params_bytes;
  AppendRecord(12345678, "zz", &params_bytes);
  // Field 3 is params, which stream_bytes already contains from the serialized message. When a
  // singular message field occurs twice on the wire, the parser merges the occurrences instead of
  // replacing the first.
  AppendRecord(3, params_bytes, &stream_bytes);

  std::string def_bytes;
  // Field 1 of PipelineDef is the repeated stream. The next two numbers are unknown to it, and the
  // one with an empty payload still counts as a field.
  AppendRecord(1, stream_bytes, &def_bytes);
  AppendRecord(1000000, "q", &def_bytes);
  AppendRecord(99, "", &def_bytes);

  PipelineDef def;
  ASSERT_TRUE(def.ParseFromString(def_bytes));
  ASSERT_EQ(def.stream_size(), 1);
  EXPECT_EQ(def.stream(0).name(), "input");
  // The unknown number merges into the params without disturbing the
  // registered extension.
  EXPECT_TRUE(
      def.stream(0).params().GetExtension(PrefetchParams::id).prefetch());
  // Unknown fields stay at the level where they were read: 1000000 and 99 in the definition, 128
  // in the stream, 12345678 in its params.
  EXPECT_EQ(def.unknown_fields().field_count(), 2);
  EXPECT_EQ(def.stream(0).unknown_fields().field_count(), 1);
  EXPECT_EQ(def.stream(0).params().unknown_fields().field_count(), 1);

  PipelineDef again;
  ASSERT_TRUE(again.ParseFromString(Bytes(def)));
  // The comparison is with Bytes(def), not def_bytes: the hand-made input holds params as two
  // records, while serializing the parsed message writes them merged into one.
  EXPECT_EQ(Bytes(again), Bytes(def));
  EXPECT_EQ(again.unknown_fields().field_count(), 2);
  EXPECT_EQ(again.stream(0).params().unknown_fields().field_count(), 1);
}

// Merging works field by field inside an extension: a scalar set in the later source wins, one it
// leaves unset keeps the earlier value, and repeated fields are appended.
TEST(ParamsTest, LaterSourceOverridesSingleFields) {
  Params earlier;
  FstSearchParams* a = earlier.MutableExtension(FstSearchParams::id);
  a->set_max_arcs(2);
  a->set_local_beam(3);
  a->add_lattice_exclude_words(7);
  earlier.MutableExtension(PrefetchParams::id)->set_prefetch(true);

  Params later;
  FstSearchParams* b = later.MutableExtension(FstSearchParams::id);
  b->set_max_arcs(1);
  b->add_lattice_exclude_words(9);

  earlier.MergeFrom(later);
  // This refers into earlier, so it is read before the extension is cleared below.
  const FstSearchParams& merged = earlier.GetExtension(FstSearchParams::id);
  EXPECT_EQ(merged.max_arcs(), 1);
  // The later source never set local_beam, so its default of 25 does not override the 3.
  EXPECT_EQ(merged.local_beam(), 3);
  EXPECT_THAT(merged.lattice_exclude_words(), testing::ElementsAre(7, 9));
  EXPECT_TRUE(earlier.GetExtension(PrefetchParams::id).prefetch());

  // Clearing one extension leaves the other.
  earlier.ClearExtension(FstSearchParams::id);
  EXPECT_FALSE(earlier.HasExtension(FstSearchParams::id));
  EXPECT_TRUE(earlier.HasExtension(PrefetchParams::id));
}

// Pins exact bytes, so renumbering a field or changing its wire type fails here even if the names
// stay the same.
TEST(ParamsTest, WireForms) {
  PrefetchParams prefetch;
  prefetch.set_prefetch(true);
  ResourceLoadParams load;
  load.set_skip_file_not_found(true);
  LoggableTag no_tag;
  LoggableTag tag;
  tag.set_tag("x");
  Loggable record;
  // Calling MutableExtension is enough to make the extension present, although nothing is set
  // inside it. That is why record serializes to a key and a zero length, not to an empty string.
  record.MutableExtension(Params::log_id);
  Loggable tag_record;
  tag_record.MutableExtension(LoggableTag::log_id)->set_tag("x");

  // The key of 29829655 with wire type 2 is the varint of 238637242.
  EXPECT_EQ(Bytes(Params()), "");
  EXPECT_EQ(Params().DebugString(), "");
  // 08 is field 1 with wire type 0 (1 << 3 | 0) and 01 is true. The next check has 10, which is
  // field 2 with the same wire type.
  EXPECT_EQ(Bytes(prefetch), std::string("\x08\x01", 2));
  EXPECT_EQ(Bytes(load), std::string("\x10\x01", 2));
  EXPECT_EQ(Bytes(no_tag), "");
  // 0a is field 1 with wire type 2, followed by length 1 and the letter itself. The hex escape
  // ends before the x because x is not a hex digit.
  EXPECT_EQ(Bytes(tag), std::string("\x0a\x01x", 3));
  // The explicit length 5 keeps the trailing zero byte, the length of the empty payload; without
  // it the string would stop at four bytes.
  EXPECT_EQ(Bytes(record), std::string("\xba\xa1\xe5\x71\x00", 5));

  Loggable parsed;
  ASSERT_TRUE(parsed.ParseFromString(Bytes(tag_record)));
  EXPECT_EQ(parsed.GetExtension(LoggableTag::log_id).tag(), "x");
  EXPECT_FALSE(parsed.HasExtension(Params::log_id));
  Loggable from_text;
  // The same two levels in text form: Params is an extension of the log record, and PrefetchParams
  // is an extension inside that.
  ASSERT_TRUE(TextFormat::ParseFromString(
      "[vrella.Params.log_id] { [vrella.PrefetchParams.id] { prefetch: true } "
      "}",
      &from_text));
  EXPECT_TRUE(from_text.GetExtension(Params::log_id)
                  .GetExtension(PrefetchParams::id)
                  .prefetch());
}

}  // namespace
}  // namespace vrella
