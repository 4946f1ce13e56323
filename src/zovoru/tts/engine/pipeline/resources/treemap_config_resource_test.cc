#include "zovoru/tts/engine/pipeline/resources/treemap_config_resource.h"

#include <memory>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "zovoru/portable/compat/base/load_memory_meter.h"
#include "zovoru/tts/engine/pipeline/core/tts_error_codes.h"
#include "zovoru/tts/engine/pipeline/resources/engine_config_resource.h"
#include "zovoru/tts/engine/pipeline/resources/resources_testutil.h"
#include "zovoru/tts/engine/pipeline/resources/voice_params.pb.h"

namespace zovoru {
namespace tts {
namespace {

using ::testing::HasSubstr;
using testing_util::LoadDef;
using testing_util::TestFiles;

constexpr char kPhones[] =
    "phone_defs.all { \"a\" \"t\" } ; phone_defs.vowel { \"a\" } ;\n"
    "word_type.content { \"x\" } ; features.stress { \"0\" \"1\" } ;\n"
    "synthesis_method \"hmm\" ; num_search_units 10 ;\n";

class TreeMapConfigResourceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    files_.Add("voice/phones.txt", kPhones);
    files_.Add(
        "voice/method.txt",
        "synthesis_method \"unit_selection\" ; copy $phone_defs.all ;\n");
    files_.Add("voice/forward.txt", "early $later ;\n");
    files_.Add("voice/later.txt", "later 3 ;\n");
    files_.Add("voice/bad.txt", "this is not a tree map\n");
  }
  void TearDown() override { num_search_units_override = -1; }

  // Builds the resource `name_` from the files (and extra fields).
  Res Load(const std::vector<std::string>& paths,
           const std::string& extra = "") {
    std::string fields;
    for (const std::string& path : paths) {
      fields += "data_sources { path: '" + path + "' } ";
    }
    ::testing::internal::CaptureStderr();
    const Res res = LoadDef(name_, "TreeMapConfigResource",
                            "[zovoru.tts.TreeMapConfigResourceParams.id] { " +
                                fields + extra + " }",
                            &mgr_);
    last_log_ = ::testing::internal::GetCapturedStderr();
    return res;
  }

  // The texts of the error records of the last load: the engine's ("4
  // [file:line] text") and the base's.
  std::vector<std::string> ErrorRecords() const {
    std::vector<std::string> errors;
    for (size_t start = 0; start < last_log_.size();) {
      const size_t end = last_log_.find('\n', start);
      const std::string line = last_log_.substr(start, end - start);
      if (line.compare(0, 3, "4 [") == 0 ||
          line.compare(0, 7, "[ERROR]") == 0) {
        errors.push_back(line.substr(line.find("] ") + 2));
      }
      start = end == std::string::npos ? last_log_.size() : end + 1;
    }
    return errors;
  }

  const TreeMapConfigResource* Config() {
    const TreeMapConfigResource* config = nullptr;
    if (!mgr_.GetResource(name_, &config).ok()) return nullptr;
    return config;
  }

  TestFiles files_;
  vrella::ResourceManager mgr_;
  std::string name_ = "config";
  std::string last_log_;
};

TEST_F(TreeMapConfigResourceTest, FilesMergeInOrder) {
  ASSERT_TRUE(Load({"phones.txt", "method.txt"}).ok()) << last_log_;
  const TreeMapConfigResource* config = Config();
  ASSERT_NE(config, nullptr);
  EXPECT_EQ(config->tree_map.Get("synthesis_method")->AsString(),
            "unit_selection");
  // The second file's reference resolves against the first file.
  EXPECT_EQ(config->tree_map.Get("copy")->AsStringList().size(), 2u);
  EXPECT_EQ(config->tree_map.Get("num_search_units")->AsInt(), 10);
  EXPECT_TRUE(
      config->linguistic_attributes.GetFeatureDefinition("a", "vowel", false));
}

// Each setting is said to come from the last file that set or changed it;
// one that no file set comes from none.
TEST_F(TreeMapConfigResourceTest, SourceOfNamesTheFileThatSetTheValue) {
  files_.Add("voice/same.txt", "synthesis_method \"unit_selection\" ;\n");
  files_.Add("voice/hmms.txt", "hmms.gv_max_steps 30 ; hmms.use_gv true ;\n");
  const struct {
    std::vector<std::string> paths;
    std::vector<std::pair<std::string, std::string>> sources;
  } kCases[] = {
      {{"phones.txt"},
       {{"synthesis_method", "voice/phones.txt"},
        {"phone_defs.vowel", "voice/phones.txt"},
        {"hmms.gv_max_steps", ""},
        {"nothing", ""}}},
      {{"phones.txt", "method.txt", "same.txt"},
       {{"synthesis_method", "voice/method.txt"},
        {"copy", "voice/method.txt"},
        {"num_search_units", "voice/phones.txt"}}},
      {{"hmms.txt", "phones.txt"},
       {{"hmms.gv_max_steps", "voice/hmms.txt"},
        {"hmms.use_gv", "voice/hmms.txt"},
        {"hmms.other", ""},
        {"synthesis_method", "voice/phones.txt"}}},
  };
  int run = 0;
  for (const auto& c : kCases) {
    name_ = "config" + std::to_string(++run);
    ASSERT_TRUE(Load(c.paths).ok()) << last_log_;
    const TreeMapConfigResource* config = Config();
    ASSERT_NE(config, nullptr);
    for (const auto& [path, source] : c.sources) {
      EXPECT_EQ(config->SourceOf(path), source) << path;
    }
  }
}

TEST_F(TreeMapConfigResourceTest, SearchUnitOverrideReplacesTheFileValue) {
  num_search_units_override = 25;
  ASSERT_TRUE(Load({"phones.txt"}).ok());
  ASSERT_NE(Config(), nullptr);
  EXPECT_EQ(Config()->tree_map.Get("num_search_units")->AsInt(), 25);
}

TEST_F(TreeMapConfigResourceTest, VoiceParamsMustExistWhenNamed) {
  Res res = Load({"phones.txt"}, "voice_params_ref: 'voice_params'");
  EXPECT_FALSE(res.ok());
  EXPECT_EQ(Config(), nullptr);
  mgr_.AddResource("voice_params", new VoiceParams);
  EXPECT_TRUE(Load({"phones.txt"}, "voice_params_ref: 'voice_params'").ok());
  EXPECT_NE(Config(), nullptr);
}

TEST_F(TreeMapConfigResourceTest, Failures) {
  const struct {
    std::vector<std::string> paths;
    std::string message;
  } cases[] = {
      {{}, "Failed to initialize linguistic attributes!"},
      {{"method.txt"}, "Failed to load tree map config"},
      {{"forward.txt", "later.txt"}, "Failed to load tree map config"},
      {{"later.txt", "forward.txt"},
       "Failed to initialize linguistic attributes!"},
      {{"phones.txt", "missing.txt"}, "Failed to open tree map data source"},
      {{"bad.txt"}, "Failed to load tree map config"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    const Res res = Load(c.paths);
    EXPECT_EQ(res.code(), TTS_INITIALIZATION_ERROR);
    EXPECT_THAT(res.message(), HasSubstr(c.message));
    EXPECT_EQ(Config(), nullptr);
  }
  EXPECT_THAT(LoadDef("config", "TreeMapConfigResource", "", &mgr_).message(),
              HasSubstr("Invalid resource params!"));
}

// A file whose references would copy far more than the file holds (a long
// text named by many references) is refused with one record naming the
// file and the bound it passed; the same text named a few times loads, and
// so does the next configuration.
TEST_F(TreeMapConfigResourceTest, ReferencesThatCopyPastTheFileAreRefused) {
  const std::string text =
      std::string(kPhones) + "long \"" + std::string(256 << 10, 'x') + "\" ;\n";
  std::string many = text;
  for (int i = 0; i < 200; ++i) {
    many += "copy" + std::to_string(i) + " $long ;\n";
  }
  std::string few = text;
  for (int i = 0; i < 8; ++i) few += "copy" + std::to_string(i) + " $long ;\n";
  files_.Add("voice/many.txt", many);
  files_.Add("voice/few.txt", few);

  const Res res = Load({"many.txt"});
  EXPECT_EQ(res.code(), TTS_INITIALIZATION_ERROR);
  EXPECT_THAT(res.message(), HasSubstr("Failed to load tree map config"));
  EXPECT_EQ(Config(), nullptr);
  const std::vector<std::string> errors = ErrorRecords();
  ASSERT_EQ(errors.size(), 1u) << last_log_;
  const std::string record =
      "Tree map file \"" + std::string("voice/many.txt") +
      "\" refused: its references copy more than " +
      std::to_string(16 * many.size()) + " bytes, the most that a file of " +
      std::to_string(many.size()) + " bytes may copy (passed at \"copy16 " +
      "$long\")";
  EXPECT_EQ(errors[0], record);

  ASSERT_TRUE(Load({"few.txt"}).ok()) << last_log_;
  ASSERT_NE(Config(), nullptr);
  EXPECT_EQ(Config()->tree_map.Get("copy7")->AsString().size(), 256u << 10);
}

// Every feature set on a path costs a few hundred bytes, so that paths of
// many short segments ("z.a.a.a...") hold over a hundred times their bytes.
// Such a file is valid: it loads, however much its entries hold against its
// bytes, and only the load's bound refuses it, with one record naming the
// file and the bound; the next configuration loads.
TEST_F(TreeMapConfigResourceTest, EntriesAreHeldToTheLoadBoundAlone) {
  auto long_paths = [](int lines, int segments) {
    std::string text = kPhones;
    for (int i = 0; i < lines; ++i) {
      text += "z" + std::to_string(i);
      for (int k = 1; k < segments; ++k) text += ".a";
      text += " 1 ;\n";
    }
    return text;
  };
  // 80 KB of paths that hold about 10 MB.
  files_.Add("voice/long_paths.txt", long_paths(40, 999));
  // The shape of the voice's parameters: short paths of a few segments.
  std::string short_paths = kPhones;
  for (int i = 0; i < 20000; ++i) {
    short_paths += "zz.a" + std::to_string(i) + ".b.c 1 ;\n";
  }
  files_.Add("voice/short_paths.txt", short_paths);
  struct Case {
    const char* path;
    const char* last;   // a path the file sets
    int64_t allowance;  // of the load's bound; 0: the voice's own
  } cases[] = {
      {"long_paths.txt", "z39.a.a", 0},
      {"short_paths.txt", "zz.a19999.b.c", 0},
      {"long_paths.txt", nullptr, 1 << 20},
      {"short_paths.txt", nullptr, 1 << 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " " + std::to_string(c.allowance));
    name_ = "config" + std::to_string(&c - cases);
    std::unique_ptr<ScopedLoadBoundForTesting> small;
    if (c.allowance > 0) {
      small = std::make_unique<ScopedLoadBoundForTesting>(c.allowance, 16,
                                                          int64_t{1} << 30);
    }
    const Res res = Load({c.path});
    if (c.last != nullptr) {
      ASSERT_TRUE(res.ok()) << res.message() << last_log_;
      ASSERT_NE(Config(), nullptr);
      EXPECT_TRUE(Config()->tree_map.ContainsPath(c.last));
      EXPECT_THAT(ErrorRecords(), ::testing::IsEmpty());
      continue;
    }
    EXPECT_FALSE(res.ok());
    EXPECT_EQ(Config(), nullptr);
    const std::vector<std::string> errors = ErrorRecords();
    ASSERT_EQ(errors.size(), 1u) << last_log_;
    EXPECT_THAT(errors[0],
                HasSubstr("(\"voice/" + std::string(c.path) + "\", "));
    EXPECT_THAT(errors[0], HasSubstr("is refused: it would hold more than"));
    EXPECT_LT(errors[0].size(), 400u);
    // The next configuration loads.
    name_ += "_next";
    ASSERT_TRUE(Load({"phones.txt"}).ok()) << last_log_;
  }
}

}  // namespace
}  // namespace tts
}  // namespace zovoru
