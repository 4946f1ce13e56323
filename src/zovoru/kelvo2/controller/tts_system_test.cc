/*
 * Tests the module chain with small fake modules that leave two traces: an entry in the shared
 * Calls() list and a token in the utterance. The fakes are registered under test names by static
 * objects, so a project text such as modules "test_kelvo2 test_pipeline" is enough to build a
 * chain. The tests cover loading, order, conversion between the two utterance kinds, logged
 * failures and the registry. Calls() outlives each test, so a test that compares it clears it
 * first.
 */
#include "zovoru/kelvo2/controller/tts_system.h"

#include <memory>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "zovoru/kelvo/engine/common/core/stored_form_testutil.h"
#include "zovoru/kelvo2/controller/sorrin_testutil.h"
#include "zovoru/tts/engine/phonology/lexicon/flexible_lexicon.h"

namespace zovoru {
namespace kelvo {
namespace {

using sorrin_testing::LoadProject;
using sorrin_testing::MemoryFactory;
using sorrin_testing::MemoryFiles;
using sorrin_testing::NullFactory;

// A function-local static is built at its first use, so it exists whenever a module first records
// a call.
std::vector<std::string>& Calls() {
  static std::vector<std::string> calls;
  return calls;
}

// Appends a token named after the module, so the order of runs shows in the
// utterance as well.
class KelvoModule : public TTSModule {
 public:
  // Leaves RunsOnKelvo2Utterance at the base class's answer, which makes it a Kelvo2 module.
  // Overriding one Run hides the other overload, hence the using-declaration at the end of the
  // class.
  explicit KelvoModule(TTSSystem* system) : TTSModule(system) {}
  bool Setup(ProjectFile* /*project*/) override {
    Calls().push_back("setup");
    return true;
  }
  bool Run(Utterance* utterance) override {
    Calls().push_back("kelvo2");
    utterance->AddToken()->set_name("k");
    return true;
  }
  using TTSModule::Run;
};

// The counterpart on the pipeline record. It has no Setup of its own and so adds no "setup" to
// Calls(), which the first test relies on.
class PipelineModule : public TTSModule {
 public:
  explicit PipelineModule(TTSSystem* system) : TTSModule(system) {}
  bool Run(tts::Utterance* utterance) override {
    Calls().push_back("pipeline");
    utterance->mutable_linguistic()->add_tokens()->set_name("p");
    return true;
  }
  bool RunsOnKelvo2Utterance() const override { return false; }
  using TTSModule::Run;
};

// Can be created but not set up, which separates the set-up error in Load from the creation error.
class FailingModule : public TTSModule {
 public:
  explicit FailingModule(TTSSystem* system) : TTSModule(system) {}
  bool Setup(ProjectFile* /*project*/) override { return false; }
};

// These objects register during static initialization, before any test body runs, and the names
// are then known to all tests in the program.
TTSModuleRegisterer<KelvoModule> kelvo_registration("test_kelvo2");
TTSModuleRegisterer<PipelineModule> pipeline_registration("test_pipeline");
TTSModuleRegisterer<FailingModule> failing_registration("test_failing");
// A second registration of a taken name is dropped.
TTSModuleRegisterer<FailingModule> duplicate_registration("test_kelvo2");

std::string TokenNames(const Utterance& utterance) {
  std::string names;
  for (const Token& token : utterance.uttp_.tokens()) names += token.name();
  return names;
}

TEST(TTSSystemTest, RunsModulesInListedOrder) {
  MemoryFactory factory;
  TTSSystem system(&factory, nullptr);
  ProjectFile project;
  // The double space checks that no empty name is produced, and the repeated name checks that one
  // instance serves two steps.
  LoadProject(
      "modules \"test_kelvo2  test_pipeline test_kelvo2 sentence_boundary\";",
      &project);
  testutil::LogCapture log;
  Calls().clear();
  // The boundary name is manufactured like any other and fails.
  EXPECT_FALSE(system.Load(&project));
  EXPECT_EQ("Failed to manufacture module 'sentence_boundary'",
            log.Texts().back());
  EXPECT_EQ((std::vector<std::string>{"test_kelvo2", "test_pipeline",
                                      "test_kelvo2", "sentence_boundary"}),
            system.module_names());
  // Modules made once per name, set up once.
  EXPECT_EQ(std::vector<std::string>{"setup"}, Calls());
  // The names before the failing one keep their instances, while the failing name is listed
  // without one.
  EXPECT_NE(nullptr, system.GetModule("test_pipeline"));
  EXPECT_EQ(nullptr, system.GetModule("sentence_boundary"));
  // Without "phonology" and "lexicon": an empty lexicon of its own.
  ASSERT_NE(nullptr, system.lexicon());
  EXPECT_EQ(0, system.lexicon()->NumWords());

  // Run skips the boundary name; the pipeline module's token comes back.
  Calls().clear();
  Utterance utterance;
  // Works after the failed Load because the boundary name came last: the modules before it were
  // already created and set up.
  ASSERT_TRUE(system.Run(&utterance));
  EXPECT_EQ((std::vector<std::string>{"kelvo2", "pipeline", "kelvo2"}),
            Calls());
  // The first "k" is written to the Kelvo2 utterance and converted along, "p" is added to the
  // pipeline record, and the conversion back brings "kp", to which the second run adds "k".
  EXPECT_EQ("kpk", TokenNames(utterance));
}

TEST(TTSSystemTest, PipelineModuleLastIsConvertedBack) {
  MemoryFactory factory;
  // Declared before the system so that it outlives it. It is on the stack, so the system must not
  // delete it.
  tts::FlexibleLexicon lexicon;
  TTSSystem system(&factory, nullptr, &lexicon);
  ProjectFile project;
  LoadProject("modules \"test_kelvo2 test_pipeline\"; lexicon \"none.lex\";",
              &project);
  ASSERT_TRUE(system.Load(&project));
  EXPECT_EQ(&lexicon, system.lexicon());  // the given one, not the entry's
  Utterance utterance;
  ASSERT_TRUE(system.Run(&utterance));
  // With the pipeline module last, "p" arrives only through the conversion after the loop in Run.
  EXPECT_EQ("kp", TokenNames(utterance));
  // Run one module by name; unknown names fail.
  ASSERT_TRUE(system.RunModule("test_pipeline", &utterance));
  // RunModule does no conversion itself, yet the pipeline module's token reaches the Kelvo2
  // utterance, so the call with the other kind of utterance has to carry the data both ways.
  EXPECT_EQ("kpp", TokenNames(utterance));
  EXPECT_FALSE(system.RunModule("nothing", &utterance));
}

TEST(TTSSystemTest, ReportsFailures) {
  MemoryFiles files;
  // The file can be opened and read, but its bytes don't parse, so the failure falls in the last
  // step of LoadProto.
  files.Add("bad.pb", "\xff\xff\xff");
  MemoryFactory factory;
  NullFactory none;
  struct Case {
    const char* what;
    FileResourceFactory* factory;
    std::string project;
    std::string message;
  };
  // The expected text is the last one logged. LoadProto logs its own reason first and Load adds
  // the general message after it, so two different causes end in the same line. The phonology is
  // read before the modules, so the empty module list plays no part.
  const Case cases[] = {
      {"failing set-up", &factory, "modules \"test_failing\";",
       "Failed to Setup module 'test_failing'"},
      {"unreadable phonology", &factory, "modules \"\"; phonology \"bad.pb\";",
       "Failed to load phonology file: phonology"},
      {"factory without file objects", &none,
       "modules \"\"; phonology \"bad.pb\";",
       "Failed to load phonology file: phonology"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TTSSystem system(c.factory, nullptr);
    ProjectFile project;
    LoadProject(c.project, &project);
    testutil::LogCapture log;
    EXPECT_FALSE(system.Load(&project));
    EXPECT_EQ(c.message, log.Texts().back());
  }
  {
    TTSSystem system(&factory, nullptr);
    tts::PhonologyDefinitions definitions;
    ProjectFile project;
    LoadProject("phonology \"bad.pb\";", &project);
    testutil::LogCapture log;
    // Called directly, LoadProto has the last word and its specific message can be checked.
    EXPECT_FALSE(system.LoadProto(&project, "phonology", &definitions));
    EXPECT_EQ(
        "Failed to parse zovoru.tts.PhonologyDefinitions proto from "
        "\"bad.pb\"",
        log.Texts().back());
    EXPECT_FALSE(system.LoadFromFile("missing.project", ""));
    // No colon follows "file" here: that wording belongs to the open step, while a project that
    // opens but doesn't load is reported with a colon.
    EXPECT_EQ("Failed to open project file missing.project",
              log.Texts().back());
    EXPECT_FALSE(system.Run(nullptr));
    EXPECT_EQ("Found null Utterance object.", log.Texts().back());
  }
}

TEST(TTSSystemTest, LoadsFromProjectPathAndDumps) {
  MemoryFiles files;
  files.Add("voice/voice.project",
            "modules \"test_kelvo2\"; phonology \"phonology.pb\";");
  files.Add("voice/phonology.pb", sorrin_testing::PhonologyBytes());
  MemoryFactory factory;
  TTSSystem system(&factory, &factory);
  ASSERT_TRUE(system.LoadFromFile("voice/voice.project", "voice"));
  // The language can only come from the phonology file, so this also shows that the entry was
  // resolved against "voice".
  EXPECT_EQ("en", system.phonology()->language());
  EXPECT_EQ(&factory, system.second_factory());
  Utterance utterance;
  ASSERT_TRUE(system.Run(&utterance));
  // All levels are off at first, so the dump is empty although the utterance has a token.
  EXPECT_EQ("", system.UtteranceDebugString(&utterance));
  system.SetDebugOutput(true, false, false, false);
  EXPECT_EQ("0: name: \"k\" \n", system.UtteranceDebugString(&utterance));
}

TEST(TTSModuleRegistryTest, CreatesRegisteredModules) {
  // A null system is enough here, since the module is created but neither set up nor run.
  std::unique_ptr<TTSModule> module(CreateTTSModule("test_kelvo2", nullptr));
  ASSERT_NE(nullptr, module);
  // The first registration of a name wins.
  EXPECT_NE(nullptr, dynamic_cast<KelvoModule*>(module.get()));
  EXPECT_EQ(nullptr, CreateTTSModule("no_such_module", nullptr));
  // These names are registered by static objects in other source files, so the loop also checks
  // that those are linked into the test.
  for (const char* name :
       {"tokenize_and_classify_sorrin", "verbalize_sorrin", "pronounce"}) {
    std::unique_ptr<TTSModule> sorrin(CreateTTSModule(name, nullptr));
    EXPECT_NE(nullptr, sorrin) << name;
  }
}

// A module must override the Run of its own kind; the default of its own
// kind is a programming error.
TEST(TTSModuleDeathTest, DefaultRunOfTheModulesOwnKind) {
  TTSModule kelvo2(nullptr);
  Utterance utterance;
  // The statement runs in a child process, so the test itself goes on to the second case after the
  // expected abort.
  EXPECT_DEATH(kelvo2.Run(&utterance),
               "If this module runs on the kelvo2 utterance");
  class PipelineOnly : public TTSModule {
   public:
    PipelineOnly() : TTSModule(nullptr) {}
    bool RunsOnKelvo2Utterance() const override { return false; }
  } pipeline;
  tts::Utterance record;
  EXPECT_DEATH(pipeline.Run(&record), "runs on the the zovoru/tts utterance");
}

}  // namespace
}  // namespace kelvo
}  // namespace zovoru
