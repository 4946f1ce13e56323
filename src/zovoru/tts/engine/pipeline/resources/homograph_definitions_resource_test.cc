#include "zovoru/tts/engine/pipeline/resources/homograph_definitions_resource.h"

#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "zovoru/tts/engine/pipeline/core/tts_error_codes.h"
#include "zovoru/tts/engine/pipeline/resources/resources_testutil.h"

namespace zovoru {
namespace tts {
namespace {

using testing_util::LoadDef;
using testing_util::ParseText;
using testing_util::TestFiles;

std::vector<std::string> WordIds(const HomographMap& map,
                                 const std::string& spelling) {
  std::vector<std::string> ids;
  auto found = map.find(spelling);
  if (found == map.end()) return ids;
  for (const HomographDefinition& definition : found->second) {
    ids.push_back(definition.wordid());
  }
  return ids;
}

constexpr char kDefinitions[] = R"(
  definition { spelling: "lead" wordid: "lead_n" is_default: true }
  definition { spelling: "Lead" wordid: "lead_name" }
  definition { spelling: "lead" wordid: "lead_v" is_default: true }
  definition { spelling: "zamok" wordid: "z1" }
  definition { spelling: "zamok" wordid: "z2"
               morphosyntactic_features: "POS=NOUN" }
  definition { spelling: "zamok" wordid: "z3" is_default: true })";

TEST(HomographDefinitionsResourceTest, IndexesBySpelling) {
  TestFiles files;
  files.Add("voice/homographs.txt", kDefinitions);
  files.Add("voice/homographs.bin",
            ParseText<HomographDefinitions>(kDefinitions).SerializeAsString());
  for (const char* path : {"homographs.txt", "homographs.bin"}) {
    vrella::ResourceManager mgr;
    ASSERT_TRUE(
        LoadDef("homographs", "HomographDefinitionsResource",
                std::string("[zovoru.tts.DataSourceParams.id] { path: '") +
                    path + "' }",
                &mgr)
            .ok());
    const HomographDefinitionsResource* resource = nullptr;
    ASSERT_TRUE(mgr.GetResource("homographs", &resource).ok());
    using ::testing::ElementsAre;
    EXPECT_THAT(WordIds(resource->homographs(), "lead"),
                ElementsAre("lead_n", "lead_v"));
    EXPECT_THAT(WordIds(resource->homographs(), "Lead"),
                ElementsAre("lead_name"));
    EXPECT_THAT(WordIds(resource->homographs(), "zamok"),
                ElementsAre("z1", "z2", "z3"));
    EXPECT_THAT(WordIds(resource->non_morphosyntactic_homographs(), "lead"),
                ElementsAre("lead_n", "lead_v"));
    EXPECT_EQ(resource->non_morphosyntactic_homographs().count("zamok"), 0u);
    // Of two defaults the first, the one the resolvers fall back to.
    EXPECT_EQ(resource->default_wordids(),
              (std::map<std::string, std::string>{{"lead", "lead_n"},
                                                  {"zamok", "z3"}}));
    EXPECT_EQ(resource->message(), nullptr);  // the message is not kept
    EXPECT_TRUE(resource->role_rules()->empty());
  }
}

TEST(HomographDefinitionsResourceTest, EmptyAndBadFiles) {
  TestFiles files;
  files.Add("voice/empty.txt", "");
  files.Add("voice/bad.txt", R"(definition { spelling: "x" })");
  files.Add("voice/bad_rules.txt", R"(
    definition { spelling: "x" wordid: "x" role: "noun" }
    role_rule { role: "noun" slot { offset: -1 word_class: "missing" } })");
  vrella::ResourceManager mgr;
  ASSERT_TRUE(LoadDef("empty", "HomographDefinitionsResource",
                      "[zovoru.tts.DataSourceParams.id] { path: 'empty.txt' }",
                      &mgr)
                  .ok());
  const HomographDefinitionsResource* resource = nullptr;
  ASSERT_TRUE(mgr.GetResource("empty", &resource).ok());
  EXPECT_TRUE(resource->homographs().empty());
  EXPECT_TRUE(resource->default_wordids().empty());

  ::testing::internal::CaptureStderr();
  Res res =
      LoadDef("bad", "HomographDefinitionsResource",
              "[zovoru.tts.DataSourceParams.id] { path: 'bad.txt' }", &mgr);
  ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(res.code(), TTS_INITIALIZATION_ERROR);
  // Role rules that name a class that is not defined.
  res = LoadDef("bad_rules", "HomographDefinitionsResource",
                "[zovoru.tts.DataSourceParams.id] { path: 'bad_rules.txt' }",
                &mgr);
  EXPECT_EQ(res.code(), TTS_INITIALIZATION_ERROR);
  EXPECT_THAT(res.message(), ::testing::HasSubstr("\"missing\""));
  res = LoadDef("none", "HomographDefinitionsResource", "", &mgr);
  EXPECT_EQ(res.code(), TTS_INITIALIZATION_ERROR);
  EXPECT_EQ(res.message(), "Invalid params: expected DataSourceParams");
}

}  // namespace
}  // namespace tts
}  // namespace zovoru
