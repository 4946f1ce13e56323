// The English voice's load held to its memory bound, through the controller
// as en_us_speak and the page load a voice: files made here, each of a shape
// that holds many times its bytes once loaded (empty entries in the text
// form, long tree-map paths, a file named by many resources, a pipeline
// definition whose extension holds many empty messages), put in place of
// the voice's own files. Each is refused with one record naming the file
// and the bound, what its load took is freed, and the voice loads and
// speaks next; the same kinds of file at valid sizes load. Records that the
// parser would keep as unknown fields are left out of the read and cost
// nothing. A small bound (ScopedLoadBoundForTesting) keeps the files small.
#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "google/protobuf/text_format.h"
#include "gtest/gtest.h"
#include "test_support/required_data.h"
#include "voicedata/voice/voice_pipeline_testutil.h"
#include "zovoru/portable/compat/base/load_memory_meter.h"
#include "zovoru/portable/compat/base/load_memory_meter_testutil.h"
#include "zovoru/tts/engine/controller/api/tts_controller.h"
#include "zovoru/tts/engine/phonology/base/phonology_defs.pb.h"
#include "zovoru/tts/engine/pipeline/resources/resources_testutil.h"
#include "zovoru/tts/engine/pipeline/resources/treemap_config_resource_params.pb.h"
#include "zovoru/tts/engine/textnorm/homograph_resolution/homograph_definitions.pb.h"
#include "zovoru/vrella3/core/proto_utils.h"
#include "zovoru/vrella3/pipeline/pipeline.pb.h"

namespace voicedata {
namespace {

using ::testing::HasSubstr;

using voice_testing::ReadFile;
using zovoru::load_testing::RefusalLines;

// `text` with every `from` replaced by `to`.
std::string Replaced(std::string text, const std::string& from,
                     const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// The base-128 varint of `value`.
std::string Varint(uint64_t value) {
  std::string bytes;
  do {
    bytes += static_cast<char>((value & 0x7f) | (value > 0x7f ? 0x80 : 0));
    value >>= 7;
  } while (value != 0);
  return bytes;
}

// `count` empty length-delimited records of field `number`.
std::string EmptyRecords(int number, int count) {
  const std::string record =
      Varint(static_cast<uint64_t>(number) << 3 | 2) + '\0';
  std::string records;
  for (int i = 0; i < count; ++i) records += record;
  return records;
}

// `n` tree-map paths of 200 segments, each from a root of its own.
std::string Paths(int n) {
  std::string dots;
  for (int i = 0; i < 200; ++i) dots += ".a";
  std::string text;
  for (int i = 0; i < n; ++i) text += "z" + std::to_string(i) + dots + " 1 ;\n";
  return text;
}

class VoiceLoadBoundTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pipeline_ = ReadFile(std::string(TTS_SOURCE_DIR) +
                         "/data/en_us_voice/en_us.pipeline");
    ASSERT_FALSE(pipeline_.empty());
    const std::string data = TTS_VOICEDATA_DIR;
    std::string missing;
    if (!voice_testing::ReadVoiceFiles(pipeline_, data, "en_us/", &files_,
                                       &voice_, &missing)) {
      TTS_MISSING_DATA() << data << "/" << missing
                         << " is missing; run tools/build_voice_data.sh";
      return;
    }
    files_.Add("en_us/en_us.pipeline", pipeline_);
  }

  // Loads the definition at `path` through a new controller and speaks a
  // sentence with it: true when the voice loaded and spoke.
  static bool LoadsAndSpeaks(const std::string& path) {
    zovoru::tts::TtsController controller;
    if (!controller.InitFromPipelineFile(path, "en_us")) return false;
    zovoru::tts::Sentence sentence;
    sentence.add_say()->set_text("Hello there.");
    std::vector<zovoru::tts::TtsControllerEvent> events;
    if (!controller.RunSync(sentence, zovoru::tts::SessionParams(), &events)) {
      return false;
    }
    size_t samples = 0;
    for (const auto& event : events) samples += event.audio().samples().size();
    return samples > 0;
  }

  std::string pipeline_;
  std::map<std::string, std::string> voice_;
  zovoru::tts::testing_util::TestFiles files_;
};

// One file of the table: the voice's definition with one of its files, or
// the definition itself, made anew. `make` gives the file's bytes for a
// count of hostile entries; `pipeline` the definition that names it.
struct Case {
  const char* name;
  std::function<std::string(int)> make;
  // The definition that names the file, for the refused or the valid one.
  std::function<std::string(const std::string&, bool)> pipeline;
  int refused_count;
  // The same kind of file at a valid size (none when empty).
  std::function<std::string()> valid;
  // The bound while the case loads: allowance, factor, ceiling.
  // Left out as unknown fields: the file loads at the cost of the voice.
  bool dropped = false;
  int64_t allowance = 4 << 20;
  int64_t per_file_byte = 8;
  int64_t ceiling = int64_t{256} << 20;
};

TEST_F(VoiceLoadBoundTest, FilesPastTheBoundAreRefusedAndTheVoiceSpeaksNext) {
  if (voice_.empty()) return;
  // The voice as shipped loads within the small bound too, and warms what
  // the process keeps for good (registries, descriptors).
  {
    zovoru::ScopedLoadBoundForTesting small(4 << 20, 8, int64_t{256} << 20);
    ASSERT_TRUE(LoadsAndSpeaks("en_us/en_us.pipeline"));
  }
  const std::string homographs = voice_["en_us_homographs.pb"];
  const std::string phonology = voice_["en_us_phonology.pb"];
  const std::string tree_map = voice_["en_us_slt_hmm.params"];
  const auto naming = [](const std::string& from, const std::string& to) {
    return [from, to](const std::string& pipeline, bool) {
      return Replaced(pipeline, "\"" + from + "\"", "\"" + to + "\"");
    };
  };
  const std::vector<Case> cases = {
      // The shipped definitions and one more, with empty length-delimited
      // records on its singular bool `sentence_initial` (3), which the
      // parser would keep as unknown fields: left out of the read.
      {"homographs_unknown_fields",
       [homographs](int n) {
         const std::string definition =
             std::string("\x0a\x01x\x12\x01y") + EmptyRecords(3, n);
         return homographs + '\x0a' + Varint(definition.size()) + definition;
       },
       naming("en_us_homographs.pb", "hostile"), 400000,
       [homographs] {
         const std::string definition =
             std::string("\x0a\x01x\x12\x01y") + EmptyRecords(3, 100);
         return homographs + '\x0a' + Varint(definition.size()) + definition;
       },
       true},
      {"homographs_text_form",
       [](int n) {
         std::string text;
         for (int i = 0; i < n; ++i) text += "definition{}";
         return text;
       },
       naming("en_us_homographs.pb", "hostile"), 200000,
       [homographs] {
         zovoru::tts::HomographDefinitions definitions;
         definitions.ParseFromString(homographs);
         std::string text;
         google::protobuf::TextFormat::PrintToString(definitions, &text);
         return text;
       }},
      {"text_lexicon_empty_entries",
       [](int n) {
         std::string text = "header: \"CombinedLexicon\"\n";
         for (int i = 0; i < n; ++i) text += "w{}";
         return text;
       },
       naming("en_us_lexicon.bin", "hostile"), 300000, nullptr},
      // The phonology's `max_onset_order` (19) given as empty records:
      // left out of the read, as are all copies of them.
      {"phonology_unknown_fields",
       [phonology](int n) { return phonology + EmptyRecords(19, n); },
       naming("en_us_phonology.pb", "hostile"), 200000,
       [phonology] { return phonology + EmptyRecords(19, 200); }, true},
      // Plain tree-map paths of many segments, each from a root of its own.
      {"tree_map_long_paths", [tree_map](int n) { return tree_map + Paths(n); },
       naming("en_us_slt_hmm.params", "hostile"), 4000,
       [tree_map] { return tree_map + Paths(1); }},
      // The shipped phonology named by 150 more resources (10 for the valid
      // voice), each loading its own copy: each is within its own bound, the
      // voice's ceiling (12 MiB here, where the voice holds 6.5 MB) is not.
      {"one_file_named_by_many_resources",
       [phonology](int) { return phonology; },
       [](const std::string& pipeline, bool refused) {
         std::string more;
         for (int i = 0; i < (refused ? 150 : 10); ++i) {
           more += "resource { name: \"phonology_" + std::to_string(i) +
                   "\" classname: \"Phonology\" params { "
                   "[zovoru.tts.DataSourceParams.id] { path: \"hostile\" } "
                   "} }\n";
         }
         return Replaced(pipeline, "\"en_us_phonology.pb\"", "\"hostile\"") +
                more;
       },
       0, [phonology] { return phonology; }, false, 4 << 20, 64,
       int64_t{12} << 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    files_.Add(std::string("en_us/") + c.name, c.make(c.refused_count));
    if (c.valid) {
      files_.Add(std::string("en_us/") + c.name + ".valid", c.valid());
    }
    const std::string refused_pipeline =
        Replaced(c.pipeline(pipeline_, true), "\"hostile\"",
                 std::string("\"") + c.name + "\"");
    const std::string valid_pipeline =
        Replaced(c.pipeline(pipeline_, false), "\"hostile\"",
                 std::string("\"") + c.name + ".valid\"");
    files_.Add(std::string("en_us/") + c.name + ".refused.pipeline",
               refused_pipeline);
    files_.Add(std::string("en_us/") + c.name + ".valid.pipeline",
               valid_pipeline);
    {
      zovoru::ScopedLoadBoundForTesting small(c.allowance, c.per_file_byte,
                                              c.ceiling);
      // What the refused load took is all given back: the count of a scope
      // around it ends where it began.
      zovoru::LoadMemoryScope around(
          zovoru::LoadBound::Fixed("the test", int64_t{1} << 40));
      const int64_t before = around.live_bytes();
      ::testing::internal::CaptureStderr();
      const bool loaded =
          LoadsAndSpeaks(std::string("en_us/") + c.name + ".refused.pipeline");
      const std::string log = ::testing::internal::GetCapturedStderr();
      around.Close();
      if (c.dropped) {
        EXPECT_TRUE(loaded) << log.substr(0, 4000);
        EXPECT_EQ(log, "");
        EXPECT_LT(around.peak_bytes(), 16 << 20);
        continue;
      }
      EXPECT_FALSE(loaded) << around.peak_bytes() << " bytes at most";
      const std::vector<std::string> refusals = RefusalLines(log);
      ASSERT_EQ(refusals.size(), 1u) << log.substr(0, 4000);
      EXPECT_THAT(refusals[0], HasSubstr(std::string("\"en_us/") + c.name));
      EXPECT_THAT(refusals[0],
                  HasSubstr(std::to_string(c.allowance) + " bytes plus " +
                            std::to_string(c.per_file_byte) + " times"));
      EXPECT_LT(log.size(), 4000u) << log.substr(0, 4000);
      EXPECT_LT(around.live_bytes() - before, 64 << 10);
      EXPECT_LT(around.peak_bytes(), 2 * c.ceiling);
      // The same kind of file at a valid size loads, within the same bound.
      if (c.valid) {
        EXPECT_TRUE(
            LoadsAndSpeaks(std::string("en_us/") + c.name + ".valid.pipeline"));
      }
    }
    // And the voice as shipped, after the refusal, at the real bound.
    EXPECT_TRUE(LoadsAndSpeaks("en_us/en_us.pipeline"));
  }
}

// Valid files of the shipped shapes, many times larger than the shipped
// ones, load and speak at the voice's own bound: the phonology with its
// clusters written 100 times over (240 KB), and the HMM parameters' tree
// map with 20,000 more entries of short paths (360 KB), which hold about 30
// times their bytes.
TEST_F(VoiceLoadBoundTest, LargeValidFilesOfTheShippedShapesLoad) {
  if (voice_.empty()) return;
  zovoru::tts::PhonologyDefinitions phonology;
  ASSERT_TRUE(phonology.ParseFromString(voice_["en_us_phonology.pb"]));
  const zovoru::tts::PhonologyDefinitions shipped = phonology;
  for (int i = 0; i < 99; ++i) {
    for (const auto& onset : shipped.onset()) *phonology.add_onset() = onset;
    for (const auto& coda : shipped.coda()) *phonology.add_coda() = coda;
  }
  std::string tree_map = voice_["en_us_slt_hmm.params"];
  for (int i = 0; i < 20000; ++i) {
    tree_map += "zz.a" + std::to_string(i) + ".b.c 1 ;\n";
  }
  const struct {
    const char* shipped;
    std::string large;
  } cases[] = {
      {"en_us_phonology.pb", phonology.SerializeAsString()},
      {"en_us_slt_hmm.params", tree_map},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shipped);
    EXPECT_GT(c.large.size(), 200000u);
    const std::string name = std::string("large_") + c.shipped;
    files_.Add("en_us/" + name, c.large);
    files_.Add("en_us/" + name + ".pipeline",
               Replaced(pipeline_, "\"" + std::string(c.shipped) + "\"",
                        "\"" + name + "\""));
    EXPECT_TRUE(LoadsAndSpeaks("en_us/" + name + ".pipeline"));
  }
}

// The pipeline definition itself, in the binary form that en_us_speak reads
// from a name ending in ".pb": an extension of a resource's parameters that
// holds many empty messages, which a forecast of the definition's known
// fields never walks. Refused with one record naming the definition and
// the bound; the same definition with fewer loads and speaks.
TEST_F(VoiceLoadBoundTest, ABinaryDefinitionIsReadWithinTheBound) {
  if (voice_.empty()) return;
  vrella::PipelineDef def;
  std::string errors;
  ASSERT_TRUE(vrella::ParseTextProto(pipeline_, &def, &errors)) << errors;
  // The tree map's extension beside the parameters of a resource whose
  // class reads others (the voice's description).
  const auto with_empty_sources = [&def](int n) {
    vrella::PipelineDef copy = def;
    auto* sources =
        copy.mutable_resource(0)->mutable_params()->MutableExtension(
            zovoru::tts::TreeMapConfigResourceParams::id);
    for (int i = 0; i < n; ++i) sources->add_data_sources();
    return copy.SerializeAsString();
  };
  files_.Add("en_us/hostile.pb", with_empty_sources(500000));
  files_.Add("en_us/valid.pb", with_empty_sources(1000));
  zovoru::ScopedLoadBoundForTesting small(4 << 20, 8, int64_t{256} << 20);
  zovoru::LoadMemoryScope around(
      zovoru::LoadBound::Fixed("the test", int64_t{1} << 40));
  const int64_t before = around.live_bytes();
  ::testing::internal::CaptureStderr();
  const bool loaded = LoadsAndSpeaks("en_us/hostile.pb");
  const std::string log = ::testing::internal::GetCapturedStderr();
  const int64_t after = around.live_bytes();
  EXPECT_FALSE(loaded);
  const std::vector<std::string> refusals = RefusalLines(log);
  ASSERT_EQ(refusals.size(), 1u) << log.substr(0, 4000);
  EXPECT_THAT(refusals[0], HasSubstr("\"en_us/hostile.pb\""));
  EXPECT_THAT(refusals[0], HasSubstr("4194304 bytes plus 8 times"));
  EXPECT_LT(log.size(), 4000u);
  EXPECT_LT(after - before, 64 << 10);
  EXPECT_TRUE(LoadsAndSpeaks("en_us/valid.pb"));
}

}  // namespace
}  // namespace voicedata
