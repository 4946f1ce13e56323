#include "zovoru/tts/engine/pipeline/core/data_source.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "zovoru/portable/compat/base/load_memory_meter.h"
#include "zovoru/portable/i18n/dummy.pb.h"
#include "zovoru/tts/engine/file/simple_file_resource.h"
#include "zovoru/tts/engine/pipeline/core/read_proto_from_file.h"
#include "zovoru/tts/engine/pipeline/core/tts_error_codes.h"
#include "zovoru/tts/engine/pipeline/resources/treemap_config_resource_params.pb.h"
#include "zovoru/tts/platforms/brisel_vesk/vesk_memory_file_resource.h"
#include "zovoru/vrella3/pipeline/pipeline.pb.h"

namespace zovoru {
namespace tts {
namespace {

using ::testing::HasSubstr;

class DataSourceTest : public ::testing::Test {
 protected:
  void SetUp() override { VeskMemoryFileResource::ClearForTesting(); }
  void TearDown() override { VeskMemoryFileResource::ClearForTesting(); }

  void AddFile(const std::string& path, const std::string& contents) {
    contents_.push_back(contents);
    ASSERT_TRUE(VeskMemoryFileResource::AddFile(
        path.c_str(), contents_.back().data(), contents_.back().size()));
  }

  static DataSourceParams Params(const std::string& path) {
    DataSourceParams params;
    params.set_path(path);
    return params;
  }

  // The whole content of the source, or "<null>" when it does not open.
  static std::string Contents(const std::string& root,
                              const DataSourceParams& params) {
    std::unique_ptr<FileResource> file(OpenDataSource(root, params));
    if (file == nullptr) return "<null>";
    std::string out;
    EXPECT_GE(file->ReadToString(&out, -1), 0);
    return out;
  }

  std::deque<std::string> contents_;
};

TEST_F(DataSourceTest, JoinsRootAndPath) {
  AddFile("a/b", "exact");
  // Reached only through the base-name fallback, which takes the last entry.
  AddFile("z/b", "fallback");
  struct Case {
    const char* root;
    const char* path;
  } cases[] = {{"a/", "/b"}, {"a", "/b"}, {"a", "b"}, {"a/", "b"}, {"", "a/b"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.root) + " + " + c.path);
    EXPECT_EQ(Contents(c.root, Params(c.path)), "exact");
  }
  EXPECT_EQ(Contents("voice/en", Params("b")), "fallback");
}

TEST_F(DataSourceTest, MemoryTypeOpensTheSameEntry) {
  AddFile("voice/lexicon", "lexicon");
  DataSourceParams params = Params("lexicon");
  params.set_type(DataSourceParams::MEMORY);
  EXPECT_EQ(Contents("voice", params), "lexicon");
}

TEST_F(DataSourceTest, MissingOrEmptyPathIsRefused) {
  AddFile("voice", "x");
  for (const DataSourceParams& params : {DataSourceParams(), Params("")}) {
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(OpenDataSource("voice", params), nullptr);
    EXPECT_THAT(::testing::internal::GetCapturedStderr(),
                HasSubstr("No path specified for data resource!"));
    vrella::PipelineDef def;
    Res res = LoadProtoFromDataSource("voice", params, &def);
    EXPECT_EQ(res.code(), TTS_INITIALIZATION_ERROR);
    EXPECT_EQ(res.message(), "Failed to open proto data source");
  }
}

TEST_F(DataSourceTest, FileNotInTableIsRefused) {
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(OpenDataSource("voice/", Params("/missing.pb")), nullptr);
  EXPECT_THAT(::testing::internal::GetCapturedStderr(),
              HasSubstr("Failed to open data resource from "
                        "\"voice/missing.pb\""));
}

TEST_F(DataSourceTest, LoadsBinaryAndTextMessages) {
  vrella::PipelineDef def;
  def.add_stream()->set_name("input");
  def.set_tracer_ref("tracer");
  AddFile("voice/binary.pb", def.SerializeAsString());
  AddFile("voice/text.pbtxt", "stream { name: 'input' } tracer_ref: 'tracer'");
  for (const char* path : {"binary.pb", "text.pbtxt"}) {
    SCOPED_TRACE(path);
    vrella::PipelineDef loaded;
    loaded.set_name("replaced");
    ASSERT_EQ(LoadProtoFromDataSource("voice", Params(path), &loaded).code(),
              0);
    EXPECT_EQ(loaded.SerializeAsString(), def.SerializeAsString());
  }
}

TEST_F(DataSourceTest, UnparsableContentNamesThePathAsGiven) {
  AddFile("voice/bad", "stream { nme: 'x' }");
  vrella::PipelineDef def;
  ::testing::internal::CaptureStderr();
  Res res = LoadProtoFromDataSource("voice/", Params("/bad"), &def);
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(res.code(), TTS_INITIALIZATION_ERROR);
  EXPECT_EQ(res.message(), "Failed to process \"/bad\"");
  EXPECT_THAT(log, HasSubstr("Failed parsing proto - not binary or text!"));
  // The text parser's own account is logged as well.
  EXPECT_THAT(log, HasSubstr("nme"));
}

TEST_F(DataSourceTest, EmptyFileAndRequiredFields) {
  AddFile("empty", "");
  vrella::PipelineDef def;
  def.set_name("replaced");
  EXPECT_EQ(LoadProtoFromDataSource("", Params("empty"), &def).code(), 0);
  EXPECT_EQ(def.ByteSizeLong(), 0u);

  ZovoruPortableI18NDummy dummy;
  Res res = LoadProtoFromDataSource("", Params("empty"), &dummy);
  EXPECT_EQ(res.code(), TTS_INITIALIZATION_ERROR);
  EXPECT_EQ(res.message(), "Failed to process \"empty\"");
}

TEST_F(DataSourceTest, ParsedSizeIsMeasuredBeforeTheParse) {
  // Messages of every kind of field: the measure from the wire is never
  // below what the parse allocates, nor far above it.
  vrella::PipelineDef mixed;
  for (int i = 0; i < 2000; ++i) {
    vrella::StreamDef* stream = mixed.add_stream();
    stream->set_name("stream " + std::to_string(i));
    stream->add_params_ref(std::string(i % 100, 'r'));
    mixed.add_connect()->set_to("");
  }
  vrella::PipelineDef strings;
  for (int i = 0; i < 5000; ++i) strings.add_stream()->add_params_ref("");
  vrella::PipelineDef empty_messages;
  for (int i = 0; i < 5000; ++i) empty_messages.add_thread();
  for (const vrella::PipelineDef* def : {&mixed, &strings, &empty_messages}) {
    const std::string bytes = def->SerializeAsString();
    vrella::PipelineDef parsed;
    ASSERT_TRUE(parsed.ParseFromString(bytes));
    const int64_t used = static_cast<int64_t>(parsed.SpaceUsedLong());
    const int64_t estimate =
        EstimateParsedBytes(parsed, bytes, int64_t{1} << 40);
    EXPECT_GE(estimate, used) << bytes.size();
    EXPECT_LE(estimate, 3 * used) << bytes.size();
  }
  EXPECT_EQ(EstimateParsedBytes(mixed,
                                "\x0a\x05"
                                "ab",
                                1 << 20),
            -1);
}

// Files of shapes that hold many times their bytes: the count of what the
// read and the parse allocate refuses each at the bound of its bytes, with
// one record naming the file and the bound, and leaves the message empty;
// the same shapes at a fortieth of the size, under the bound, load. The
// text form is one that no forecast from the wire sees. A small bound (1
// MiB plus 4 times the file) keeps the files small.
TEST_F(DataSourceTest, TheLoadBoundCountsWhatTheParseTakes) {
  ScopedLoadBoundForTesting small_bound(1 << 20, 4, int64_t{1} << 30);
  struct Case {
    const char* name;
    std::function<std::string(int)> make;  // a file of n entries
  };
  const std::vector<Case> cases = {
      {"empty_messages",
       [](int n) {
         vrella::PipelineDef def;
         for (int i = 0; i < n; ++i) def.add_thread();
         return def.SerializeAsString();
       }},
      // Empty messages inside an extension of a resource's parameters.
      {"extension",
       [](int n) {
         vrella::PipelineDef def;
         TreeMapConfigResourceParams* params =
             def.add_resource()->mutable_params()->MutableExtension(
                 TreeMapConfigResourceParams::id);
         for (int i = 0; i < n; ++i) params->add_data_sources();
         return def.SerializeAsString();
       }},
      {"text_form",
       [](int n) {
         std::string text;
         for (int i = 0; i < n; ++i) text += "thread{}";
         return text;
       }},
  };
  const vrella::PipelineDef empty;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = std::string("voice/") + c.name;
    AddFile(path + ".big", c.make(200000));
    AddFile(path + ".small", c.make(5000));
    vrella::PipelineDef loaded;
    ::testing::internal::CaptureStderr();
    const Res res = LoadProtoFromDataSource(
        "voice", Params(std::string(c.name) + ".big"), &loaded);
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(res.code(), TTS_INITIALIZATION_ERROR);
    EXPECT_THAT(log, HasSubstr("\"" + path + ".big\""));
    EXPECT_THAT(log, HasSubstr(" is refused: "));
    EXPECT_THAT(log, HasSubstr("1048576 bytes plus 4 times"));
    EXPECT_LT(log.size(), 1000u) << log;
    EXPECT_EQ(loaded.SpaceUsedLong(), empty.SpaceUsedLong());
    EXPECT_EQ(LoadProtoFromDataSource(
                  "voice", Params(std::string(c.name) + ".small"), &loaded)
                  .code(),
              0);
    EXPECT_GT(loaded.SpaceUsedLong(), empty.SpaceUsedLong() + 5000);
  }
  vrella::PipelineDef prototype;
  EXPECT_EQ(EstimateParsedBytes(prototype, cases[2].make(10), int64_t{1} << 40),
            -1);
}

// Fields that the message's schema does not have, or records of another
// wire type than their field's (empty length-delimited records on a
// singular enum, which the parser would keep as unknown fields, a string
// each): left out of a message read, so that they cost nothing, however
// many; the fields around them are read.
TEST_F(DataSourceTest, UnknownFieldsAreLeftOut) {
  std::string bytes = std::string("\x0a\x04", 2) + "path";
  for (int i = 0; i < 200000; ++i) bytes += std::string("\x12\x00", 2);
  for (int i = 0; i < 1000; ++i) bytes += std::string("\xfa\x3e\x01x", 4);
  bytes += std::string("\x10\x01", 2);
  AddFile("voice/unknown.pb", bytes);
  DataSourceParams loaded;
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(
      LoadProtoFromDataSource("voice", Params("unknown.pb"), &loaded).code(),
      0);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(loaded.path(), "path");
  EXPECT_EQ(loaded.type(), DataSourceParams::MEMORY);
  EXPECT_EQ(loaded.unknown_fields().field_count(), 0);
  EXPECT_LT(loaded.SpaceUsedLong(), DataSourceParams().SpaceUsedLong() + 64);
}

// An enum value that its type does not name, which the parser keeps as an
// unknown field though its record is of the field's own wire type: left
// out of a message read, alone, among values the type names, and inside a
// message of a repeated field; the fields around it are read.
TEST_F(DataSourceTest, EnumValuesTheTypeDoesNotNameAreLeftOut) {
  const std::string path = std::string("\x0a\x04", 2) + "path";
  const std::string unnamed("\x10\x63", 2);  // type 99
  const std::string memory("\x10\x01", 2);   // type MEMORY
  struct Case {
    const char* name;
    std::string bytes;
    bool has_type;
  };
  const std::vector<Case> cases = {
      {"alone", path + unnamed, false},
      {"after a named value", path + memory + unnamed, true},
      {"before a named value", unnamed + path + memory, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = std::string(c.name) + ".pb";
    AddFile("voice/" + name, c.bytes);
    DataSourceParams loaded;
    EXPECT_EQ(LoadProtoFromDataSource("voice", Params(name), &loaded).code(),
              0);
    EXPECT_EQ(loaded.path(), "path");
    EXPECT_EQ(loaded.has_type(), c.has_type);
    EXPECT_EQ(loaded.unknown_fields().field_count(), 0);
  }
  // Deep inside: a data source of a resource's parameters (an extension),
  // its value written as one the type does not name.
  vrella::PipelineDef def;
  vrella::ResourceDef* resource = def.add_resource();
  resource->set_name("r");
  DataSourceParams* source =
      resource->mutable_params()
          ->MutableExtension(TreeMapConfigResourceParams::id)
          ->add_data_sources();
  source->set_path("p");
  source->set_type(DataSourceParams::MEMORY);
  std::string bytes = def.SerializeAsString();
  const std::string named = std::string("\x0a\x01p", 3) + memory;
  const size_t at = bytes.find(named);
  ASSERT_NE(at, std::string::npos);
  bytes.replace(at, named.size(), std::string("\x0a\x01p", 3) + unnamed);
  AddFile("voice/nested.pb", bytes);
  vrella::PipelineDef loaded;
  ASSERT_EQ(
      LoadProtoFromDataSource("voice", Params("nested.pb"), &loaded).code(), 0);
  ASSERT_EQ(loaded.resource_size(), 1);
  EXPECT_EQ(loaded.resource(0).name(), "r");
  const TreeMapConfigResourceParams& params =
      loaded.resource(0).params().GetExtension(TreeMapConfigResourceParams::id);
  ASSERT_EQ(params.data_sources_size(), 1);
  EXPECT_EQ(params.data_sources(0).path(), "p");
  EXPECT_FALSE(params.data_sources(0).has_type());
  EXPECT_EQ(params.data_sources(0).unknown_fields().field_count(), 0);
}

// A file of the shape of a valid one, far larger than the shipped files,
// loads: many named threads hold about three times their bytes.
TEST_F(DataSourceTest, LargeValidFilesLoad) {
  vrella::PipelineDef named;
  for (int i = 0; i < 100000; ++i) {
    named.add_thread()->set_stream("the stream of thread " + std::to_string(i));
  }
  AddFile("voice/named.pb", named.SerializeAsString());
  vrella::PipelineDef loaded;
  EXPECT_EQ(
      LoadProtoFromDataSource("voice", Params("named.pb"), &loaded).code(), 0);
  EXPECT_EQ(loaded.thread_size(), 100000);
}

TEST_F(DataSourceTest, UnreadableFileIsReported) {
  // A stdio resource that was never opened cannot report its size.
  SimpleFileResource never_opened;
  vrella::PipelineDef def;
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(ReadProtoFromFile(&never_opened, &def));
  EXPECT_THAT(::testing::internal::GetCapturedStderr(),
              HasSubstr("Failed to read contents of file!"));
}

}  // namespace
}  // namespace tts
}  // namespace zovoru
