/*
 * Drives a project from texts held in memory, from values set directly and from a real file on
 * disk. LogCapture collects what is logged, so the tests check both the returned value and which
 * lookups stay silent or report. Most lookups follow a LoadText call, whose file object is already
 * gone by then, so the entries must not depend on it.
 */
#include "zovoru/kelvo/engine/common/core/project_file.h"

#include <cstdio>
#include <memory>
#include <string>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "zovoru/kelvo/engine/common/core/stored_form_testutil.h"
#include "zovoru/tts/engine/file/memory_file_resource_impl.h"
#include "zovoru/tts/engine/file/simple_file_resource.h"

namespace zovoru {
namespace kelvo {
namespace {

using testutil::LogCapture;

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using MemoryFile = tts::MemoryFileResourceImpl<tts::SimpleFileResource>;

bool LoadText(const std::string& contents, ProjectFile* project) {
  MemoryFile file(contents.data(), contents.size());
  // Moves the cursor off the start; without the rewind the first character of the first name would
  // be lost.
  file.Getc();  // Load rewinds first
  return project->Load(&file);
}

TEST(ProjectFileTest, ResolvesPathsAgainstTheDirectory) {
  LogCapture log;
  ProjectFile project;
  ASSERT_TRUE(LoadText("lexicon \"lex.bin\" ;\nabsolute \"@/data/lex.bin\" ;\n",
                       &project));
  const struct {
    std::string directory;
    std::string lexicon;
  } cases[] = {
      {"voices/en", "voices/en/lex.bin"},
      {"voices/en/", "voices/en//lex.bin"},
      {"", "lex.bin"},
  };
  // The entries are loaded once and only the directory changes, which shows that paths are
  // resolved at lookup time. The '@' entry gives the same path in each case.
  for (const auto& c : cases) {
    project.SetDirectory(c.directory);
    EXPECT_EQ(project.GetPath("lexicon"), c.lexicon);
    EXPECT_EQ(project.GetPath("absolute"), "/data/lex.bin");
  }
  // GetValue returns the text as stored, without the directory.
  EXPECT_STREQ(project.GetValue("lexicon"), "lex.bin");
  EXPECT_EQ(project.directory(), "");
  EXPECT_THAT(log.messages(), IsEmpty());
}

TEST(ProjectFileTest, MissingAndNonTextEntriesAreReported) {
  LogCapture log;
  ProjectFile project;
  // "rate" holds a number, and the dotted name makes "nested" an entry that exists but is not a
  // text.
  ASSERT_TRUE(LoadText("rate 16000 ; nested.x \"a\" ;", &project));
  EXPECT_TRUE(project.Contains("rate"));
  EXPECT_FALSE(project.Contains("missing"));
  EXPECT_THAT(log.messages(), IsEmpty());

  // These five calls log one message each, in this order, which is the order of the list below.
  EXPECT_EQ(project.GetValue("missing"), nullptr);
  EXPECT_EQ(project.GetPath("missing"), "");
  EXPECT_EQ(project.GetValue("rate"), nullptr);
  EXPECT_EQ(project.GetPath("nested"), "");
  project.Remove("missing");
  EXPECT_THAT(
      log.Texts(),
      ElementsAre("Project file does not contain a definition for \"missing\"",
                  "Project file does not contain a definition for \"missing\"",
                  "Project file entry \"rate\" is not a text",
                  "Project file entry \"nested\" is not a text",
                  "Can't delete nonexistent key missing from ProjectFile."));
}

TEST(ProjectFileTest, LoadReplacesEntries) {
  ProjectFile project;
  ASSERT_TRUE(LoadText("first \"1\" ;", &project));
  ASSERT_TRUE(LoadText("second \"2\" ;", &project));
  EXPECT_FALSE(project.Contains("first"));
  EXPECT_TRUE(project.Contains("second"));
  // A null file succeeds and still drops the entries loaded before.
  EXPECT_TRUE(project.Load(nullptr));
  EXPECT_FALSE(project.Contains("second"));

  LogCapture log;
  // Reading stops at the second line: "good" was already stored and stays, "later" is never
  // reached.
  EXPECT_FALSE(LoadText("good \"g\" ;\nbad\nlater \"l\" ;", &project));
  EXPECT_TRUE(project.Contains("good"));
  EXPECT_FALSE(project.Contains("later"));
  EXPECT_EQ(log.messages().size(), 2u);
}

TEST(ProjectFileTest, SetValueRemoveAndAuxText) {
  ProjectFile project;
  project.SetValue("key", "one");
  project.SetValue("key", "two");
  EXPECT_STREQ(project.GetValue("key"), "two");
  project.Remove("key");
  EXPECT_FALSE(project.Contains("key"));
  project.set_aux_text("aux");
  EXPECT_EQ(project.aux_text(), "aux");
}

TEST(ProjectFileTest, OpensResources) {
  const std::string dir = testing::TempDir();
  const std::string path = dir + "/project_file_test.bin";
  FILE* out = std::fopen(path.c_str(), "wb");
  ASSERT_NE(out, nullptr);
  std::fputs("xyz", out);
  std::fclose(out);

  LogCapture log;
  ProjectFile project;
  // SetDirectory adds the '/', so "relative" resolves to the same file as "absolute", whose '@'
  // bypasses the directory.
  project.SetDirectory(dir);
  project.SetValue("relative", "project_file_test.bin");
  project.SetValue("absolute", "@" + path);
  project.SetValue("absent", "no_such_file.bin");
  for (const char* name : {"relative", "absolute"}) {
    tts::SimpleFileResource file;
    ASSERT_TRUE(project.OpenResource(&file, name, false)) << name;
    // The first byte of "xyz" shows that the intended file was opened and is read from its start.
    EXPECT_EQ(file.Getc(), 'x');
  }
  EXPECT_THAT(log.messages(), IsEmpty());

  tts::SimpleFileResource file;
  EXPECT_FALSE(project.OpenResource(&file, "missing", false));
  // Exactly one message, at warning level: the lookup ended before GetText could add its error.
  ASSERT_EQ(log.messages().size(), 1u);
  EXPECT_EQ(log.messages()[0].first, LOGGER_WARN);
  EXPECT_EQ(log.Texts()[0],
            "Project file could not find the resource named \"missing\"");
  EXPECT_EQ(file.path(), "");  // untouched
  // This entry exists, so the call gets as far as opening the file, and the failure comes from
  // there.
  EXPECT_FALSE(project.OpenResource(&file, "absent", false));
  std::remove(path.c_str());
}

}  // namespace
}  // namespace kelvo
}  // namespace zovoru
