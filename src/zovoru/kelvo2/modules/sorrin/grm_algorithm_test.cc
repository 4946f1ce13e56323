/*
 * Checks who deletes a grammar manager, how FSTs are printed and applied, and how the module base
 * loads archives. Ownership is observed through a manager that counts its deletions. The loading
 * tests use in-memory files and compare the last log record, which tells at which stage a load
 * stopped.
 */
#include "zovoru/kelvo2/modules/sorrin/grm_algorithm.h"

#include <memory>
#include <string>

#include "gtest/gtest.h"
#include "zovoru/kelvo/engine/common/core/stored_form_testutil.h"
#include "zovoru/kelvo2/controller/sorrin_testutil.h"
#include "zovoru/kelvo2/controller/tts_system.h"
#include "zovoru/kelvo2/modules/sorrin/fst_module.h"
#include "zovoru/tts/engine/textnorm/base/grm_archive_testutil.h"

namespace zovoru {
namespace kelvo {
namespace {

using sorrin_testing::LoadProject;
using sorrin_testing::MemoryFactory;
using sorrin_testing::MemoryFiles;
using sorrin_testing::NullFactory;
using tts::grm_archive_testing::Cross;
using tts::grm_archive_testing::GrammarArchive;

// GrmAlgorithm leaves Run abstract, so a trivial one is needed to create an object.
class Algorithm : public GrmAlgorithm {
 public:
  bool Run(Utterance*) override { return true; }
};

// Counts its deletions.
class CountedGrmManager : public tts::GrmManager {
 public:
  explicit CountedGrmManager(int* deleted) : deleted_(deleted) {}
  // The algorithm deletes through a pointer to the base class; the count rises only because the
  // destructor is virtual.
  ~CountedGrmManager() override { ++*deleted_; }

 private:
  int* deleted_;
};

TEST(GrmAlgorithmTest, InitAndOwnership) {
  testutil::LogCapture log;
  Algorithm algorithm;
  EXPECT_FALSE(algorithm.Init());
  EXPECT_EQ("No grammar manager supplied!", log.Texts().back());

  int deleted = 0;
  auto* first = new CountedGrmManager(&deleted);
  algorithm.SetGrmManager(first, /*borrowed=*/false);
  EXPECT_TRUE(algorithm.Init());  // no FST name: even an empty grammar
  algorithm.set_fst_name("ALL");
  EXPECT_FALSE(algorithm.Init());
  EXPECT_EQ("Grammar must contain FST [ALL]", log.Texts().back());
  // An empty optional name passes without a look at the grammar, while a name that is given must
  // exist.
  EXPECT_TRUE(algorithm.CheckOptionalRule(""));
  EXPECT_FALSE(algorithm.CheckOptionalRule("REDUP"));
  EXPECT_EQ("Grammar doesn't contain required rule REDUP", log.Texts().back());

  // The same grammar again, borrowed: kept, and no longer deleted by us.
  algorithm.SetGrmManager(first, /*borrowed=*/true);
  // `first` is borrowed by now, so replacing it deletes nothing and the count stays 0; the test
  // has to delete it itself, which makes it 1.
  algorithm.SetGrmManager(new CountedGrmManager(&deleted), false);
  EXPECT_EQ(0, deleted);
  delete first;
  EXPECT_EQ(1, deleted);
  // An owned grammar is deleted as soon as another replaces it.
  algorithm.SetGrmManager(new CountedGrmManager(&deleted), false);
  EXPECT_EQ(2, deleted);
}

TEST(GrmAlgorithmTest, FstToStringAndRewrites) {
  fst::StdVectorFst abc = Cross("", "abc");
  // The old content shows that the result replaces the string and is not appended to it.
  std::string text = "old";
  EXPECT_TRUE(grm_ops::FstToString(abc, &text));
  EXPECT_EQ("abc", text);
  testutil::LogCapture log;
  // An FST without states has no path. That failure carries no reason, so the general message is
  // the last one logged.
  EXPECT_FALSE(grm_ops::FstToString(fst::StdVectorFst(), &text));
  EXPECT_EQ("Failed to print FST to string.", log.Texts().back());

  GrammarArchive archive;
  archive.Add("ALL", Cross("x", "y"));
  Algorithm algorithm;
  auto* grammar = new tts::GrmManager;
  ASSERT_TRUE(archive.LoadInto(grammar));
  // The algorithm owns the grammar from here on, so the test does not delete it.
  algorithm.SetGrmManager(grammar, false);
  algorithm.set_fst_name("ALL");
  ASSERT_TRUE(algorithm.Init());
  std::string output;
  ASSERT_TRUE(algorithm.RewriteBytes("ALL", "x", &output));
  EXPECT_EQ("y", output);
  Token token;
  token.set_name("n");
  EXPECT_EQ("name: \"n\" ", algorithm.MessageToString(token));
}

class Module : public FstModule {
 public:
  explicit Module(TTSSystem* system) : FstModule(system) {}
};

TEST(FstModuleTest, LoadsGrammarArchives) {
  GrammarArchive archive;
  archive.Add("ALL", Cross("x", "y"));
  MemoryFiles files;
  files.Add("good.far", archive.Bytes());
  files.Add("bad.far", "not an archive");
  MemoryFactory factory;
  NullFactory none;
  ProjectFile project;
  LoadProject("good \"good.far\"; bad \"bad.far\"; gone \"gone.far\";",
              &project);

  struct Case {
    const char* entry;
    FileResourceFactory* factory;
    std::string message;
  };
  // The cases stop at different stages: no entry, a file that does not open, a factory that
  // supplies no file, and a file that opens but is no archive. Only the last has a path to report.
  const Case cases[] = {
      {"missing", &factory,
       "Project must contain a definition for \"missing\""},
      {"gone", &factory, "Couldn't open \"gone\" from \"\""},
      {"good", &none, "Couldn't open \"good\" from \"\""},
      {"bad", &factory, "Error loading \"bad\" from \"bad.far\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    TTSSystem system(c.factory, nullptr);
    Module module(&system);
    tts::GrmManager* grammar = nullptr;
    testutil::LogCapture log;
    EXPECT_FALSE(module.LoadGrammar(&project, c.entry, &grammar));
    EXPECT_EQ(nullptr, grammar);
    EXPECT_EQ(c.message, log.Texts().back());
  }

  TTSSystem system(&factory, nullptr);
  Module module(&system);
  ASSERT_TRUE(module.Init(&project, "good", "ALL"));
  const tts::GrmManager* first = module.grm_manager();
  testutil::LogCapture log;
  // The archive itself loads, and only the required FST is missing. The second manager is created
  // while the first still exists, so their addresses must differ.
  EXPECT_FALSE(module.Init(&project, "good", "NONE"));
  EXPECT_EQ("Grammar must contain FST [NONE]", log.Texts().back());
  EXPECT_NE(first, module.grm_manager());  // the new one is kept
  EXPECT_TRUE(module.HasRule("ALL"));
}

}  // namespace
}  // namespace kelvo
}  // namespace zovoru
