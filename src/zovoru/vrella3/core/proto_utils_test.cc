#include "zovoru/vrella3/core/proto_utils.h"

#include <google/protobuf/descriptor.h>
#include <google/protobuf/descriptor.pb.h>
#include <google/protobuf/dynamic_message.h>
#include <google/protobuf/text_format.h>
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <deque>
#include <fstream>
#include <memory>
#include <new>
#include <sstream>
#include <string>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "test_support/page_testutil.h"
#include "zovoru/portable/compat/base/load_memory_meter.h"
#include "zovoru/portable/i18n/dummy.pb.h"
#include "zovoru/tts/engine/base/text_message_parse.h"
#include "zovoru/tts/platforms/brisel_vesk/vesk_memory_file_resource.h"
#include "zovoru/vrella3/pipeline/pipeline.pb.h"

namespace vrella {
namespace {

using google::protobuf::Message;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using zovoru::tts::VeskMemoryFileResource;

// A schema made for these tests: a nested message, strings, numbers and a
// repeated field.
constexpr char kTestSchema[] = R"pb(
  name: "proto_utils_test.proto"
  package: "proto_utils_test"
  syntax: "proto2"
  message_type {
    name: "Inner"
    field { name: "c" number: 1 label: LABEL_OPTIONAL type: TYPE_STRING }
    field { name: "d" number: 2 label: LABEL_OPTIONAL type: TYPE_INT32 }
  }
  message_type {
    name: "Outer"
    field { name: "a" number: 1 label: LABEL_OPTIONAL type: TYPE_STRING }
    field {
      name: "b"
      number: 2
      label: LABEL_OPTIONAL
      type: TYPE_MESSAGE
      type_name: ".proto_utils_test.Inner"
    }
    field { name: "n" number: 3 label: LABEL_OPTIONAL type: TYPE_INT32 }
    field { name: "list" number: 4 label: LABEL_REPEATED type: TYPE_INT32 }
  }
  message_type {
    name: "Needs"
    field { name: "id" number: 1 label: LABEL_REQUIRED type: TYPE_STRING }
    field { name: "note" number: 2 label: LABEL_OPTIONAL type: TYPE_STRING }
  }
)pb";

class ProtoUtilsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    VeskMemoryFileResource::ClearForTesting();
    google::protobuf::FileDescriptorProto file;
    ASSERT_TRUE(
        google::protobuf::TextFormat::ParseFromString(kTestSchema, &file));
    ASSERT_NE(pool_.BuildFile(file), nullptr);
  }
  void TearDown() override { VeskMemoryFileResource::ClearForTesting(); }

  std::unique_ptr<Message> NewNeeds() {
    return std::unique_ptr<Message>(
        factory_
            .GetPrototype(pool_.FindMessageTypeByName("proto_utils_test.Needs"))
            ->New());
  }

  std::unique_ptr<Message> NewOuter(const std::string& text = "") {
    const auto* descriptor =
        pool_.FindMessageTypeByName("proto_utils_test.Outer");
    std::unique_ptr<Message> m(factory_.GetPrototype(descriptor)->New());
    EXPECT_TRUE(google::protobuf::TextFormat::ParseFromString(text, m.get()));
    return m;
  }

  // Puts `contents` into the host's file table under `path`.
  void AddFile(const std::string& path, const std::string& contents) {
    contents_.push_back(contents);
    ASSERT_TRUE(VeskMemoryFileResource::AddFile(
        path.c_str(), contents_.back().data(), contents_.back().size()));
  }

  static std::string ReadRealFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

  google::protobuf::DescriptorPool pool_;
  google::protobuf::DynamicMessageFactory factory_;
  std::deque<std::string> contents_;
};

PipelineDef SamplePipeline() {
  PipelineDef def;
  StreamDef* s = def.add_stream();
  s->set_name("input");
  s->set_classname("CopyStream");
  s->add_params_ref("shared");
  ConnectionDef* c = def.add_connect();
  c->set_from("input");
  c->set_to("out");
  def.set_tracer_ref("");
  return def;
}

TEST_F(ProtoUtilsTest, WrittenFilesReadBackInBothFormats) {
  const PipelineDef def = SamplePipeline();
  const std::string dir = ::testing::TempDir();
  const std::string text_path = dir + "/pipeline.pbtxt";
  const std::string binary_path = dir + "/pipeline.pb";
  ASSERT_EQ(WriteAsciiProtoFile(text_path, def).code(), 0);
  ASSERT_EQ(WriteBinaryProtoFile(binary_path, def).code(), 0);

  const std::string text = ReadRealFile(text_path);
  EXPECT_THAT(text, HasSubstr("classname: \"CopyStream\"\n"));
  EXPECT_EQ(ReadRealFile(binary_path), def.SerializeAsString());

  AddFile("voice/pipeline.pbtxt", text);
  AddFile("voice/pipeline.pb", ReadRealFile(binary_path));
  PipelineDef from_text;
  from_text.set_name("replaced");
  ASSERT_EQ(ReadAsciiProtoFile("voice/pipeline.pbtxt", &from_text).code(), 0);
  EXPECT_EQ(from_text.SerializeAsString(), def.SerializeAsString());
  PipelineDef from_binary;
  from_binary.set_name("replaced");
  ASSERT_EQ(ReadBinaryProtoFile("voice/pipeline.pb", &from_binary).code(), 0);
  EXPECT_EQ(from_binary.SerializeAsString(), def.SerializeAsString());
}

TEST_F(ProtoUtilsTest, EmptyFileGivesEmptyMessage) {
  AddFile("empty", "");
  PipelineDef def = SamplePipeline();
  EXPECT_EQ(ReadAsciiProtoFile("empty", &def).code(), 0);
  EXPECT_EQ(def.ByteSizeLong(), 0u);
  def = SamplePipeline();
  EXPECT_EQ(ReadBinaryProtoFile("empty", &def).code(), 0);
  EXPECT_EQ(def.ByteSizeLong(), 0u);
}

TEST_F(ProtoUtilsTest, MissingFileLeavesMessageUnchanged) {
  PipelineDef def = SamplePipeline();
  for (auto* read : {&ReadAsciiProtoFile, &ReadBinaryProtoFile}) {
    Res res = read("no/such/file", &def);
    EXPECT_EQ(res.code(), FILE_READ_ERROR);
    EXPECT_EQ(res.message(), "unable to read file 'no/such/file'");
    EXPECT_EQ(def.SerializeAsString(), SamplePipeline().SerializeAsString());
  }
}

TEST_F(ProtoUtilsTest, TextReaderReportsParserErrors) {
  AddFile("bad.pbtxt", "stream {\n  nme: \"x\"\n}\n");
  PipelineDef def;
  Res res = ReadAsciiProtoFile("bad.pbtxt", &def);
  EXPECT_EQ(res.code(), BAD_PROTO_FILE);
  EXPECT_THAT(res.message(),
              StartsWith("unable to parse contents of ascii proto file "
                         "'bad.pbtxt': 2:"));
  EXPECT_THAT(res.message(), HasSubstr("nme"));
}

// A read replaces what the message held; on a failed parse the message
// holds what was parsed before the failure, from either reader.
TEST_F(ProtoUtilsTest, AFailedParseKeepsWhatWasParsedBeforeIt) {
  const struct {
    const char* text;
    int streams;  // read before the failure, the last as far as it was read
    const char* first_name;
  } kCases[] = {
      {"name: \"def\"\nstream { name: \"input\" }\nstream { nme: \"x\" }\n", 2,
       "input"},
      {"stream { name: \"a\" }\nstream { name: \"b\" }\nbogus: 1\n", 2, "a"},
      {"}\n", 0, ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    const std::string name = "partial" + std::to_string(&c - kCases);
    AddFile(name, c.text);
    PipelineDef def = SamplePipeline();
    const Res res = ReadAsciiProtoFile(name, &def);
    EXPECT_EQ(res.code(), BAD_PROTO_FILE);
    EXPECT_THAT(res.message(),
                StartsWith("unable to parse contents of ascii proto file '" +
                           name + "': "));
    ASSERT_EQ(def.stream_size(), c.streams);
    if (c.streams > 0) {
      EXPECT_EQ(def.stream(0).name(), c.first_name);
    }
    // What it held before is gone.
    EXPECT_EQ(def.connect_size(), 0);
    EXPECT_FALSE(def.has_tracer_ref());
  }
  // A message that the text reads whole but for a required field fails on
  // that field alone, which is named, and keeps what was read.
  AddFile("partial_needs", "note: \"x\"");
  std::unique_ptr<Message> needs = NewNeeds();
  const Res res = ReadAsciiProtoFile("partial_needs", needs.get());
  EXPECT_EQ(res.code(), BAD_PROTO_FILE);
  EXPECT_EQ(res.message(),
            "unable to parse contents of ascii proto file 'partial_needs': id");
  EXPECT_EQ(needs->GetReflection()->GetString(
                *needs, needs->GetDescriptor()->FindFieldByName("note")),
            "x");
}

TEST_F(ProtoUtilsTest, NeitherReaderFallsBackToTheOtherFormat) {
  const PipelineDef def = SamplePipeline();
  AddFile("binary", def.SerializeAsString());
  AddFile("text", "stream { name: \"input\" }");
  PipelineDef out;
  Res res = ReadAsciiProtoFile("binary", &out);
  EXPECT_EQ(res.code(), BAD_PROTO_FILE);
  EXPECT_THAT(res.message(),
              StartsWith("unable to parse contents of ascii proto file "
                         "'binary': "));
  res = ReadBinaryProtoFile("text", &out);
  EXPECT_EQ(res.code(), BAD_PROTO_FILE);
  EXPECT_EQ(res.message(), "unable to parse contents of proto file 'text': ");
}

TEST_F(ProtoUtilsTest, MissingRequiredFieldsAreNamed) {
  AddFile("empty", "");
  zovoru::ZovoruPortableI18NDummy dummy;
  Res res = ReadBinaryProtoFile("empty", &dummy);
  EXPECT_EQ(res.code(), BAD_PROTO_FILE);
  EXPECT_EQ(res.message(),
            "unable to parse contents of proto file 'empty': str");
  res = ReadAsciiProtoFile("empty", &dummy);
  EXPECT_EQ(res.code(), BAD_PROTO_FILE);
  EXPECT_EQ(res.message(),
            "unable to parse contents of ascii proto file 'empty': str");

  // A message lacking a required field cannot be written as binary.
  res = WriteBinaryProtoFile(::testing::TempDir() + "/dummy.pb", dummy);
  EXPECT_EQ(res.code(), BAD_PROTO_FILE);
  EXPECT_EQ(res.message(), "unable to format contents of binary proto file: '" +
                               ::testing::TempDir() + "/dummy.pb'");
}

TEST_F(ProtoUtilsTest, UnwritableFileIsReported) {
  const std::string path = ::testing::TempDir() + "/no/such/dir/out";
  Res res = WriteAsciiProtoFile(path, SamplePipeline());
  EXPECT_EQ(res.code(), FILE_WRITE_ERROR);
  EXPECT_EQ(res.message(), "unable to write ascii proto file: '" + path + "'");
  res = WriteBinaryProtoFile(path, SamplePipeline());
  EXPECT_EQ(res.code(), FILE_WRITE_ERROR);
  EXPECT_EQ(res.message(), "unable to write binary proto file: '" + path + "'");
}

TEST_F(ProtoUtilsTest, OutputOperatorPrintsTextFormat) {
  ConnectionDef c;
  c.set_from("a");
  c.set_to("b");
  std::ostringstream os;
  os << c;
  EXPECT_EQ(os.str(), "from: \"a\"\nto: \"b\"\n");
}

TEST_F(ProtoUtilsTest, CheckRequiredFields) {
  struct Case {
    const char* message;
    const char* fields;
    int32 code;
    const char* error;
  } cases[] = {
      {"a: 'x' n: 0", "a,n", 0, ""},
      {"a: 'x'", ",,a,", 0, ""},
      {"", "", 0, ""},
      {"n: 0", "a", INITIALIZATION_ERROR, "Required field a is not set"},
      {"a: ''", "a", INITIALIZATION_ERROR,
       "Required field a cannot be an empty string"},
      {"list: 1", "list", INITIALIZATION_ERROR,
       "Repeated field list canot be required"},
      {"", "list", INITIALIZATION_ERROR,
       "Repeated field list canot be required"},
      // b is unset: c is not looked at.
      {"a: 'x'", "a,b.c", INITIALIZATION_ERROR, "Required field b is not set"},
      {"a: 'x' b {}", "a,b.c", INITIALIZATION_ERROR,
       "Required field c is not set"},
      // Empty path components are skipped.
      {"a: 'x' b { c: 'y' }", "a,b..c", 0, ""},
      // The first failure ends the check.
      {"b { c: '' }", "a,b.c", INITIALIZATION_ERROR,
       "Required field a is not set"},
      {"a: 'x'", "...", INITIALIZATION_ERROR,
       "Field path '...' names no field"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.message) + " / " + c.fields);
    std::unique_ptr<Message> m = NewOuter(c.message);
    Res res = CheckRequiredFields(*m, c.fields);
    EXPECT_EQ(res.code(), c.code);
    EXPECT_EQ(res.message(), c.error);
  }
}

TEST_F(ProtoUtilsTest, CheckRequiredFieldsDiesOnBadSpecification) {
  std::unique_ptr<Message> m = NewOuter("a: 'x' b { c: 'y' }");
  EXPECT_DEATH(CheckRequiredFields(*m, "z"),
               "Check failed: field_desc != NULL Field z not found");
  EXPECT_DEATH(CheckRequiredFields(*m, "z.c"),
               "Check failed: field_desc != NULL No field z found");
  EXPECT_DEATH(CheckRequiredFields(*m, "a.c"), "Field a is not a sub message");
}

// The copy out of the arena cannot be refused halfway: when what it takes
// would pass the bound it is refused before it starts, the message left
// empty; with room for it the message is whole.
TEST(ParseOnOwnArenaTest, ACopyThatWouldNotFitIsRefusedBeforeItStarts) {
  vrella::PipelineDef def;
  for (int i = 0; i < 5000; ++i) {
    def.add_stream()->set_name("stream " + std::string(40, 'a' + i % 26));
  }
  const std::string bytes = def.SerializeAsString();
  auto parse = [&bytes](google::protobuf::Message* target) {
    return target->ParseFromString(bytes);
  };
  // What the parse takes alone, and with the copy.
  int64_t parsed = 0;
  int64_t peak = 0;
  {
    zovoru::LoadMemoryScope scope(
        zovoru::LoadBound::Fixed("measured", int64_t{1} << 30));
    vrella::PipelineDef out;
    ASSERT_TRUE(zovoru::tts::ParseOnOwnArena(
        &out, [&](google::protobuf::Message* target) {
          const bool ok = parse(target);
          parsed = scope.live_bytes();
          return ok;
        }));
    peak = scope.peak_bytes();
    EXPECT_EQ(out.stream_size(), 5000);
  }
  ASSERT_GT(peak, parsed + 100000);
  struct Case {
    int64_t bound;
    bool loads;
  };
  for (const Case& c :
       {Case{parsed + (peak - parsed) / 2, false}, Case{2 * peak, true}}) {
    SCOPED_TRACE(c.bound);
    vrella::PipelineDef out;
    std::string refusal;
    bool copied = false;
    EXPECT_EQ(zovoru::RunWithinLoadBound(
                  zovoru::LoadBound::Fixed("the copy", c.bound),
                  [&] { copied = zovoru::tts::ParseOnOwnArena(&out, parse); },
                  &refusal),
              c.loads);
    EXPECT_EQ(copied, c.loads);
    EXPECT_EQ(out.stream_size(), c.loads ? 5000 : 0);
  }
}

// The bytes of this process's address space in use.
int64_t AddressSpaceInUse() {
  std::ifstream statm("/proc/self/statm");
  int64_t pages = 0;
  statm >> pages;
  return pages * sysconf(_SC_PAGESIZE);
}

// A copy out of the arena that fails on an allocation halfway (the address
// space bounded once the parse is done, so that the system has no more to
// give) throws the failure and leaves nothing owned by nobody: once the
// message is gone, the load's account holds nothing again. (The sanitizer's
// build finds leaks itself, and its address space is not to be bounded.)
TEST(ParseOnOwnArenaTest, ACopyThatFailsHalfwayLeavesNothingOwnedByNobody) {
  if (test_support::kSanitizer)
    GTEST_SKIP() << "the address space is the sanitizer's";
  constexpr int kStreams = 1000000;
  vrella::PipelineDef def;
  for (int i = 0; i < kStreams; ++i) {
    vrella::StreamDef* stream = def.add_stream();
    stream->set_name("stream " + std::string(40, 'a' + i % 26));
  }
  const std::string bytes = def.SerializeAsString();
  rlimit unbounded;
  ASSERT_EQ(getrlimit(RLIMIT_AS, &unbounded), 0);
  // What the process keeps from its first uses (the unwinder that the first
  // exception loads, the reflection of the types and the copy's table of
  // them) taken before the account opens: one exception and a copy of one
  // stream.
  try {
    throw std::bad_alloc();
  } catch (const std::bad_alloc&) {
  }
  {
    zovoru::LoadMemoryScope first(
        zovoru::LoadBound::Fixed("a first copy", int64_t{1} << 30));
    vrella::PipelineDef small;
    ASSERT_TRUE(zovoru::tts::ParseOnOwnArena(&small, [](Message* target) {
      vrella::PipelineDef one;
      one.add_stream()->set_name("stream");
      return target->ParseFromString(one.SerializeAsString());
    }));
  }
  zovoru::LoadMemoryScope scope(
      zovoru::LoadBound::Fixed("the copy", int64_t{1} << 30));
  bool failed = false;
  int copied = kStreams;
  {
    vrella::PipelineDef out;
    try {
      zovoru::tts::ParseOnOwnArena(&out, [&](Message* target) {
        const bool ok = target->ParseFromString(bytes);
        // The heap's free pages given back first: the copy finds room only
        // in what the heap still holds free and in 16 MB more, room for
        // the list's 8 MB of pointers and a part of its elements.
        malloc_trim(0);
        rlimit bounded = unbounded;
        bounded.rlim_cur = AddressSpaceInUse() + (int64_t{16} << 20);
        setrlimit(RLIMIT_AS, &bounded);
        return ok;
      });
    } catch (const std::bad_alloc&) {
      failed = true;
    }
    setrlimit(RLIMIT_AS, &unbounded);
    copied = out.stream_size();
  }
  const int64_t left = scope.live_bytes();
  ASSERT_TRUE(failed);
  EXPECT_LT(copied, kStreams);
  EXPECT_EQ(left, 0);
}

}  // namespace
}  // namespace vrella
