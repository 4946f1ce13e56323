#include "zovoru/tts/engine/pipeline/core/data_source.h"

#include <deque>
#include <memory>
#include <string>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "zovoru/portable/i18n/dummy.pb.h"
#include "zovoru/tts/engine/file/simple_file_resource.h"
#include "zovoru/tts/engine/pipeline/core/read_proto_from_file.h"
#include "zovoru/tts/engine/pipeline/core/tts_error_codes.h"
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

  // A file of many empty messages or strings would hold 30 to 100 times its
  // bytes: refused with one record naming it, before it is parsed; the same
  // count of real entries loads.
  vrella::PipelineDef named;
  for (int i = 0; i < 100000; ++i) {
    named.add_thread()->set_stream("the stream of thread " + std::to_string(i));
  }
  vrella::PipelineDef hostile;
  for (int i = 0; i < 200000; ++i) hostile.add_thread();
  vrella::PipelineDef hostile_strings;
  for (int i = 0; i < 200000; ++i) hostile_strings.add_stream();
  for (int i = 0; i < 200000; ++i) {
    hostile_strings.mutable_stream(0)->add_params_ref("");
  }
  AddFile("voice/named.pb", named.SerializeAsString());
  AddFile("voice/hostile.pb", hostile.SerializeAsString());
  AddFile("voice/hostile_strings.pb", hostile_strings.SerializeAsString());
  vrella::PipelineDef loaded;
  EXPECT_EQ(
      LoadProtoFromDataSource("voice", Params("named.pb"), &loaded).code(), 0);
  EXPECT_EQ(loaded.thread_size(), 100000);
  for (const char* path : {"hostile.pb", "hostile_strings.pb"}) {
    SCOPED_TRACE(path);
    ::testing::internal::CaptureStderr();
    const Res res = LoadProtoFromDataSource("voice", Params(path), &loaded);
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(res.code(), TTS_INITIALIZATION_ERROR);
    EXPECT_THAT(log, HasSubstr("The message file \"voice/" + std::string(path) +
                               "\" is refused: its "));
    EXPECT_THAT(log, HasSubstr("more than 16 times their size"));
    EXPECT_EQ(loaded.ByteSizeLong(), 0u);
  }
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
