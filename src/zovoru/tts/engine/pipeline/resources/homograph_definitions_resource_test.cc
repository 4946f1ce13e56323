/*
 * Loads small homograph definition files through a resource manager and checks the lookup tables
 * built from them, or the error when a load is refused. Each test first puts its files into a
 * TestFiles, then loads them with LoadDef under a resource name, and reads the result back from
 * the same manager by that name. WordIds turns one map entry into a list of ids, so that order can
 * be compared as well as content. Refused loads are judged by their status and, where the log
 * matters, by the captured stderr.
 */
#include "zovoru/tts/engine/pipeline/resources/homograph_definitions_resource.h"

#include <cstdint>
#include <string>
#include <vector>

#include "base/log_records_testutil.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "zovoru/portable/compat/base/load_memory_meter.h"
#include "zovoru/tts/engine/pipeline/core/tts_error_codes.h"
#include "zovoru/tts/engine/pipeline/resources/resources_testutil.h"

namespace zovoru {
namespace tts {
namespace {

using testing_util::LoadDef;
using testing_util::ParseText;
using testing_util::TestFiles;

// Gives the ids in the order the map holds them, so ElementsAre on the result also checks file
// order. A spelling that is absent gives an empty list instead of failing.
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

// Serves both as the text file and as the source of the binary one. "lead" has two defaults,
// "Lead" differs from it only in case, and "zamok" has features on its middle definition alone and
// its default last.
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
  // Files are stored under "voice/", while the params name them without it; the full path shows up
  // again in log records, as in the refusal of tiny.bin below.
  files.Add("voice/homographs.txt", kDefinitions);
  files.Add("voice/homographs.bin",
            ParseText<HomographDefinitions>(kDefinitions).SerializeAsString());
  // Both encodings must give the same tables. Each round has its own manager, so the resource name
  // "homographs" can be used twice.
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
    // Spellings are matched with their case: "Lead" neither joins the list of "lead" nor hides it.
    EXPECT_THAT(WordIds(resource->homographs(), "Lead"),
                ElementsAre("lead_name"));
    EXPECT_THAT(WordIds(resource->homographs(), "zamok"),
                ElementsAre("z1", "z2", "z3"));
    EXPECT_THAT(WordIds(resource->non_morphosyntactic_homographs(), "lead"),
                ElementsAre("lead_n", "lead_v"));
    // One definition with features takes the whole spelling out of this view: z1 and z3 have none,
    // yet they go along with z2.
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
  // Lacks the wordid, a required field, so the file fails as a whole.
  files.Add("voice/bad.txt", R"(definition { spelling: "x" })");
  // The definition here is complete, so what is refused is the rule's slot, whose word_class
  // "missing" is declared nowhere in the file.
  files.Add("voice/bad_rules.txt", R"(
    definition { spelling: "x" wordid: "x" role: "noun" }
    role_rule { role: "noun" slot { offset: -1 word_class: "missing" } })");
  vrella::ResourceManager mgr;
  // A file of zero bytes is a valid message without definitions: the load succeeds and the maps
  // are empty, not absent.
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
  // Without the DataSourceParams extension there is no path to open, and the message speaks of the
  // params instead of a file.
  res = LoadDef("none", "HomographDefinitionsResource", "", &mgr);
  EXPECT_EQ(res.code(), TTS_INITIALIZATION_ERROR);
  EXPECT_EQ(res.message(), "Invalid params: expected DataSourceParams");
}

TEST(HomographDefinitionsResourceTest, DefinitionsAreHeldOnce) {
  // Without morphosyntactic features the two views are one map, which the
  // resolvers share; with them, the second holds only the plain spellings.
  TestFiles files;
  HomographDefinitions plain;
  // Spreads 1000 definitions over 10 spellings, 100 each. The single default, 995, falls to
  // "spelling5" (995 % 10 = 5) as the last of its list, since 995 = 5 + 10 * 99. The others carry
  // an explicit false, which must not count as a default.
  for (int i = 0; i < 1000; ++i) {
    HomographDefinition* definition = plain.add_definition();
    definition->set_spelling("spelling" + std::to_string(i % 10));
    definition->set_wordid("id" + std::to_string(i));
    definition->set_is_default(i == 995);
  }
  files.Add("voice/plain.bin", plain.SerializeAsString());
  files.Add("voice/mixed.txt", kDefinitions);
  vrella::ResourceManager mgr;
  ASSERT_TRUE(LoadDef("plain", "HomographDefinitionsResource",
                      "[zovoru.tts.DataSourceParams.id] { path: 'plain.bin' }",
                      &mgr)
                  .ok());
  ASSERT_TRUE(LoadDef("mixed", "HomographDefinitionsResource",
                      "[zovoru.tts.DataSourceParams.id] { path: 'mixed.txt' }",
                      &mgr)
                  .ok());
  const HomographDefinitionsResource* resource = nullptr;
  ASSERT_TRUE(mgr.GetResource("plain", &resource).ok());
  EXPECT_EQ(resource->shared_homographs(),
            resource->shared_non_morphosyntactic_homographs());
  ASSERT_EQ(resource->homographs().size(), 10u);
  const std::vector<std::string> ids =
      WordIds(resource->homographs(), "spelling5");
  ASSERT_EQ(ids.size(), 100u);
  for (size_t i = 0; i < ids.size(); ++i) {
    EXPECT_EQ(ids[i], "id" + std::to_string(5 + 10 * i));  // file order
  }
  // The nine spellings without a default get no entry at all, not an entry with an empty id.
  EXPECT_EQ(resource->default_wordids(),
            (std::map<std::string, std::string>{{"spelling5", "id995"}}));
  ASSERT_TRUE(mgr.GetResource("mixed", &resource).ok());
  EXPECT_NE(resource->shared_homographs(),
            resource->shared_non_morphosyntactic_homographs());
  // Of the three spellings "lead", "Lead" and "zamok", the first two remain.
  EXPECT_EQ(resource->non_morphosyntactic_homographs().size(), 2u);
}

TEST(HomographDefinitionsResourceTest, FileOfTinyDefinitionsIsRefused) {
  // Definitions of one-byte spellings and ids take 8 bytes of the file and
  // about 40 times as many in memory: such a file is refused at load with
  // one record naming it, before it is parsed, by the forecast at the load
  // bound (here 1 MiB plus 16 times the file, so that the file is small).
  ScopedLoadBoundForTesting small_bound(1 << 20, 16, int64_t{1} << 30);
  // Has to be in place before LoadDef runs. For this file the bound comes to 1048576 + 16 *
  // 1600000 = 26648576 bytes, while about 40 times the file is some 64 million, so the forecast is
  // well past it.
  HomographDefinitions tiny;
  // 200000 definitions of 8 bytes make the 1600000 bytes that the log record must state; changing
  // the count or the strings changes that figure.
  for (int i = 0; i < 200000; ++i) {
    HomographDefinition* definition = tiny.add_definition();
    definition->set_spelling("a");
    definition->set_wordid("b");
  }
  TestFiles files;
  files.Add("voice/tiny.bin", tiny.SerializeAsString());
  vrella::ResourceManager mgr;
  ::testing::internal::CaptureStderr();
  const Res res =
      LoadDef("tiny", "HomographDefinitionsResource",
              "[zovoru.tts.DataSourceParams.id] { path: 'tiny.bin' }", &mgr);
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(res.code(), TTS_INITIALIZATION_ERROR);
  EXPECT_EQ(res.message(), "Failed to process \"tiny.bin\"");
  // The match stops before the forecast itself, so that number may vary with the memory layout of
  // the message classes.
  EXPECT_THAT(log, ::testing::HasSubstr(
                       "The message file \"voice/tiny.bin\" is refused: its "
                       "1600000 bytes would hold more than "));
  const HomographDefinitionsResource* resource = nullptr;
  // A refused load leaves nothing to be found under its name.
  EXPECT_FALSE(mgr.GetResource("tiny", &resource).ok());
}

// A text file of many definitions that each lack their required fields is
// refused with a short account: the first missing fields and their count,
// not every one of them. Unknown fields of a binary file are not kept.
TEST(HomographDefinitionsResourceTest, RefusalsStayShortAndUnknownFieldsGo) {
  std::string empty_definitions;
  // Braces delimit each definition, so the text format needs no separator. With two required
  // fields missing from each, 100000 definitions give the 200000 expected below.
  for (int i = 0; i < 100000; ++i) empty_definitions += "definition{}";
  HomographDefinitions one = ParseText<HomographDefinitions>(
      R"(definition { spelling: "a" wordid: "b" })");
  std::string padded;
  // Field 3 of the definition (sentence_initial, a bool) as empty
  // length-delimited records, inside its one definition.
  std::string definition = one.definition(0).SerializeAsString();
  // The byte 0x1a is field 3 with wire type 2 (3 * 8 + 2), and the zero after it is the length. A
  // bool is expected as a varint, so the parser treats such a record as an unknown field. The
  // explicit length 2 is needed because the string would otherwise end at the zero byte.
  for (int i = 0; i < 10000; ++i) definition += std::string("\x1a\x00", 2);
  padded = std::string("\x0a");
  // Writes the length as a varint, seven bits a byte with the lowest first, and the high bit set
  // on all but the last. The 6 bytes of the definition and 20000 of padding make 20006, written as
  // a6 9c 01. The test for the last byte comes before the shift, so even a length below 128 gets
  // its one byte.
  for (size_t size = definition.size();; size >>= 7) {
    padded.push_back(
        static_cast<char>(size < 0x80 ? size : (size & 0x7f) | 0x80));
    if (size < 0x80) break;
  }
  padded += definition;
  TestFiles files;
  files.Add("voice/empty_definitions.txt", empty_definitions);
  files.Add("voice/padded.bin", padded);
  vrella::ResourceManager mgr;
  ::testing::internal::CaptureStderr();
  const Res res = LoadDef(
      "empty", "HomographDefinitionsResource",
      "[zovoru.tts.DataSourceParams.id] { path: 'empty_definitions.txt' }",
      &mgr);
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(res.code(), TTS_INITIALIZATION_ERROR);
  const std::vector<std::string> errors = base_logging::ErrorTexts(log);
  // Must stop the test here, since errors[0] is read next.
  ASSERT_FALSE(errors.empty()) << log;
  EXPECT_THAT(errors[0],
              ::testing::HasSubstr(
                  "missing required fields: definition[0].spelling, "
                  "definition[0].wordid, definition[1].spelling (200000 in "
                  "all)"));
  // Bounds each record, not just the first, so the full list of missing fields cannot turn up in a
  // later one.
  for (const std::string& error : errors) EXPECT_LT(error.size(), 400u);

  ASSERT_TRUE(LoadDef("padded", "HomographDefinitionsResource",
                      "[zovoru.tts.DataSourceParams.id] { path: 'padded.bin' }",
                      &mgr)
                  .ok());
  const HomographDefinitionsResource* resource = nullptr;
  ASSERT_TRUE(mgr.GetResource("padded", &resource).ok());
  const auto found = resource->homographs().find("a");
  ASSERT_NE(found, resource->homographs().end());
  // The padding lies inside the one definition, so it must neither split it nor add others.
  ASSERT_EQ(found->second.size(), 1u);
  EXPECT_EQ(found->second[0].unknown_fields().field_count(), 0);
}

}  // namespace
}  // namespace tts
}  // namespace zovoru
