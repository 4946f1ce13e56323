/*
 * Drives the controller from project text held in memory, once along each road: a project of
 * Sorrin modules must turn markup into a linguistic utterance, and one with neither a pipeline nor
 * such modules must fail in Init. Both tests also check that a sentence which cannot be normalized
 * gives null. Stderr is captured around the calls expected to log, and in one case its text is
 * checked.
 */
#include "zovoru/tts/engine/controller/api/project_file_tts_controller.h"

#include <memory>
#include <string>

#include "gtest/gtest.h"
#include "zovoru/kelvo/engine/ling_arch/linguistic_utterance.h"
#include "zovoru/kelvo2/controller/sorrin_testutil.h"
#include "zovoru/tts/engine/file/memory_file_resource_impl.h"
#include "zovoru/tts/engine/file/simple_file_resource.h"

namespace zovoru {
namespace tts {
namespace {

using kelvo::sorrin_testing::MemoryFiles;

// A project file without a pipeline whose modules are the Sorrin chain runs
// from markup to a linguistic utterance, every file read from the host's
// file table.
TEST(ProjectFileTtsControllerSorrinTest, NormalizesThroughTheProjectFile) {
  // Declared before the controller, so the files outlive the controller that reads them.
  MemoryFiles files;
  kelvo::sorrin_testing::AddTinyVoice("/voices/en/", &files);
  const std::string project = kelvo::sorrin_testing::kTinyVoiceProject;
  MemoryFileResourceImpl<SimpleFileResource> file(
      project.data(), static_cast<int64>(project.size()));
  ProjectFileTtsController controller;
  // The files were added under "/voices/en/" but the prefix has no final slash, so this also
  // covers the joining of directory and file name.
  ASSERT_TRUE(controller.Init(&file, "/voices/en"));
  ASSERT_TRUE(controller.has_text_normalizer());

  Sentence sentence;
  sentence.add_say()->set_text("hi 5");
  std::unique_ptr<kelvo::UtteranceData> data(
      controller.NormalizeText(sentence));
  ASSERT_NE(nullptr, data);
  const kelvo::LinguisticUtterance& utterance = *data->linguistic_utterance;
  // The two tokens of "hi 5" give four Word items, and the word for the digit sits at index 2, not
  // 1.
  ASSERT_EQ(4, utterance.Word()->size());
  EXPECT_EQ("five", utterance.Word()->GetItem(2)->Get("name")->AsString());
  EXPECT_TRUE(utterance.Word()->GetItem(2)->Contains("pron"));

  // A text the voice's grammar rejects gives nothing.
  Sentence other;
  other.add_say()->set_text("bye");
  testing::internal::CaptureStderr();
  EXPECT_EQ(nullptr, controller.NormalizeText(other));
  testing::internal::GetCapturedStderr();
}

TEST(ProjectFileTtsControllerSorrinTest, OtherProjectsKeepThePipelineRoad) {
  // "phonology" is none of the names looked for, so the missing pipeline is reported instead of a
  // normalizer being loaded.
  const std::string project = "modules \"phonology\";\n";
  MemoryFileResourceImpl<SimpleFileResource> file(
      project.data(), static_cast<int64>(project.size()));
  ProjectFileTtsController controller;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(controller.Init(&file, ""));
  EXPECT_NE(std::string::npos, testing::internal::GetCapturedStderr().find(
                                   "Pipeline definition file is missing!"));
  EXPECT_FALSE(controller.has_text_normalizer());
  testing::internal::CaptureStderr();
  // An empty sentence is enough here: without a normalizer the call returns before looking at it.
  EXPECT_EQ(nullptr, controller.NormalizeText(Sentence()));
  testing::internal::GetCapturedStderr();
}

}  // namespace
}  // namespace tts
}  // namespace zovoru
