/*
 * Runs Synthesizer::LoadProjectFile on a small project in a temporary directory. The fixture
 * registers a synthesizer under the name the engine parameters ask for, writes the parameter,
 * voice and lexicon files, and enters their names in project_. A test then changes a file, an
 * entry or the resource record and calls Load. What it checks is the returned synthesizer and what
 * the load left in resources_, which owns the loaded objects and outlives the synthesizer.
 */
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include "gtest/gtest.h"
#include "zovoru/kelvo/engine/ling_arch/linguistic_testutil.h"
#include "zovoru/kelvo/engine/phonology/lexicon/combined_lexicon.h"
#include "zovoru/kelvo/engine/synthesizer/synthesizer.h"
#include "zovoru/kelvo/engine/synthesizer/synthesizer_registry.h"
#include "zovoru/kelvo/engine/synthesizer/synthesizer_testutil.h"
#include "zovoru/tts/engine/file/simple_file_resource.h"

namespace zovoru {
namespace kelvo {
namespace {

// The stub accepts any voice; this one reads a byte, so the contents of the voice file decide
// whether the whole load succeeds.
class ProjectSynthesizer : public StubSynthesizer {
 public:
  bool LoadVoice(tts::FileResource* file) override {
    return file->Getc() != EOF;  // A non-empty voice file loads.
  }
};

Synthesizer* NewProjectSynthesizer() { return new ProjectSynthesizer; }

// Stands in for both factories in Load, which passes false for memory_mapped.
class PlainFactory : public FileResourceFactory {
 public:
  tts::FileResource* NewFileResource() override {
    return new tts::SimpleFileResource;
  }
};

class SynthesizerProjectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Registered here: another test destroys the registry on purpose.
    RegisterSynthesizer("project_test", &NewProjectSynthesizer);
    // The test's name is part of the path, so that tests of this fixture do not overwrite each
    // other's files.
    dir_ = ::testing::TempDir() + "synth_project_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name();
    ASSERT_EQ(system(("mkdir -p '" + dir_ + "'").c_str()), 0);
    project_.SetDirectory(dir_);
    // "shared" stands in the engine and the data file with different values, so the merged value
    // tells which file won; "only_data" shows that keys found in just one file survive the merge.
    Write("engine.txt",
          "synthesis_method \"project_test\" ; unit_type \"phone\" ; "
          "shared \"engine\" ;");
    Write("data.txt", "shared \"data\" ; only_data \"data\" ;");
    Write("compile.txt", testutil::kTestVoiceParams);
    Write("voice.bin", "voice");
    Write("lexicon.txt", "");
    project_.SetValue("ActiveLexicon", "lexicon.txt");
    project_.SetValue("CompileParamsFile", "compile.txt");
    project_.SetValue("DataParamsFile", "data.txt");
    project_.SetValue("EngineParamsFile", "engine.txt");
    project_.SetValue("RunVoiceFile", "voice.bin");
    // The lexicon comes from an earlier loader of the same project.
    resources_.lexicon = new CombinedLexicon;
  }
  void TearDown() override {
    ASSERT_EQ(system(("rm -rf '" + dir_ + "'").c_str()), 0);
  }
  // Replaces a file that exists already, which lets a test override what SetUp wrote. The
  // temporary stream closes at the end of the statement, so the text is on disk before Load reads
  // it.
  void Write(const std::string& name, const std::string& text) {
    std::ofstream(dir_ + "/" + name) << text;
  }
  // The caller owns the result. Repeated calls in one test work on the same record, so whatever an
  // earlier call stored there is seen by the next.
  Synthesizer* Load() {
    return Synthesizer::LoadProjectFile(project_, false, &resources_, &factory_,
                                        &factory_);
  }
  // Needs a parameter tree in the record, so call it only after a successful Load.
  std::string Setting(const std::string& name) {
    return resources_.params->Get(name)->AsString();
  }

  std::string dir_;
  ProjectFile project_;
  ProjectResources resources_;
  PlainFactory factory_;
};

// With all three files giving "shared", the speaker file wins over engine and data. The warning
// switch reads true although the speaker file says false, so the "tiny" subset has the last word
// on it.
TEST_F(SynthesizerProjectTest, LoadsAndMergesParameters) {
  Write("speaker.txt",
        "shared \"speaker\" ; "
        "suppress_missing_basetype_warning false ;");
  project_.SetValue("SpeakerParamsFile", "speaker.txt");
  project_.SetValue("subset", "tiny");
  std::unique_ptr<Synthesizer> synthesizer(Load());
  ASSERT_NE(synthesizer, nullptr);
  EXPECT_EQ(synthesizer->params(), resources_.params);
  EXPECT_EQ(synthesizer->lexicon(), resources_.lexicon);
  EXPECT_NE(synthesizer->linguistic_attributes(), nullptr);
  EXPECT_EQ(Setting("shared"), "speaker");
  EXPECT_EQ(Setting("only_data"), "data");
  EXPECT_TRUE(
      resources_.params->Get("suppress_missing_basetype_warning")->AsBool());
  EXPECT_NE(resources_.voice_file, nullptr);
}

// Without a speaker file the engine's value stands. The subset name is matched with its case:
// "Tiny" does not bring in the switch that "tiny" does.
TEST_F(SynthesizerProjectTest, EngineParametersWinOverDataParameters) {
  project_.SetValue("subset", "Tiny");
  std::unique_ptr<Synthesizer> synthesizer(Load());
  ASSERT_NE(synthesizer, nullptr);
  EXPECT_EQ(Setting("shared"), "engine");
  EXPECT_FALSE(
      resources_.params->Contains("suppress_missing_basetype_warning"));
}

TEST_F(SynthesizerProjectTest, RefusesBadProjects) {
  {
    project_.Remove("CompileParamsFile");
    EXPECT_EQ(Load(), nullptr);
    EXPECT_EQ(resources_.params, nullptr);
    // Restored so that the loads below fail for their own reason and not for the missing entry.
    project_.SetValue("CompileParamsFile", "compile.txt");
  }
  {
    // No factory is registered under "nobody".
    Write("engine.txt", "synthesis_method \"nobody\" ;");
    EXPECT_EQ(Load(), nullptr);
    Write("engine.txt", "unit_type \"phone\" ;");  // no synthesis_method
    EXPECT_EQ(Load(), nullptr);
    EXPECT_EQ(resources_.params, nullptr);
  }
}

TEST_F(SynthesizerProjectTest, RefusesLexiconFileWithoutLexicon) {
  // The record owns the lexicon, so it is freed before the pointer is cleared. An opened-file slot
  // that is filled while the lexicon is null makes the load fail, and the null voice_file shows
  // that it stopped before the voice.
  delete resources_.lexicon;
  resources_.lexicon = nullptr;
  resources_.lexicon_file = new tts::SimpleFileResource;
  EXPECT_EQ(Load(), nullptr);
  EXPECT_EQ(resources_.voice_file, nullptr);
}

TEST_F(SynthesizerProjectTest, RefusesAnEmptyVoice) {
  // The first Getc on the emptied file gives EOF, so LoadVoice fails and the load with it.
  Write("voice.bin", "");
  EXPECT_EQ(Load(), nullptr);
}

}  // namespace
}  // namespace kelvo
}  // namespace zovoru
