// Set-up of the Sorrin grammar modules from project files.
#include <string>

#include "gtest/gtest.h"
#include "zovoru/kelvo/engine/common/core/stored_form_testutil.h"
#include "zovoru/kelvo2/controller/sorrin_testutil.h"
#include "zovoru/kelvo2/controller/tts_system.h"
#include "zovoru/tts/engine/config/engine_config.pb.h"

namespace zovoru {
namespace kelvo {
namespace {

using sorrin_testing::LoadProject;
using sorrin_testing::MemoryFactory;
using sorrin_testing::MemoryFiles;

// Each case loads a whole project, so the modules are created by name from its "modules" entry and
// set up in turn. The failing cases show which entry a module needs and which message its absence
// or bad content produces.
TEST(SorrinModulesTest, SetupFromProjectFiles) {
  MemoryFiles files;
  sorrin_testing::AddTinyVoice("", &files);
  tts::TextnormParams unknown_style;
  // A factorization name that the set-up of the verbalizer rejects, so a case can tell by the
  // outcome whether this file was read.
  unknown_style.add_number_factorization("Klingon");
  files.Add("unknown_style.pb", unknown_style.SerializeAsString());
  tts::EngineConfig config;
  config.mutable_textnorm()->add_pause()->set_name("only");
  config.mutable_textnorm()->mutable_pause(0)->set_duration(1);
  config.mutable_textnorm()->mutable_pause(0)->set_length(
      tts::Token::PAUSE_LONG);
  files.Add("config.pb", config.SerializeAsString());
  // The entries shared by the complete cases; each case appends its own "modules" entry, and those
  // that test a missing or wrong grammar write out their project instead.
  const std::string voice =
      "phonology \"phonology.pb\"; tokenize_and_classify \"tokenize.far\"; "
      "verbalize \"verbalize.far\"; ";
  // The second case succeeds although "textnorm_params" names the file that makes the third one
  // fail, which proves that "engine_config" takes precedence. An archive serves as the unreadable
  // configuration, and the tokenizer's archive as a verbalizer grammar without "ALL".
  const struct {
    const char* what;
    std::string project;
    bool ok;
    std::string message;
  } cases[] = {
      {"both grammar modules",
       voice + "modules \"" +
           "tokenize_and_classify_sorrin "
           "verbalize_sorrin\";",
       true, ""},
      {"engine configuration before textnorm parameters",
       voice + "engine_config \"config.pb\"; textnorm_params "
               "\"unknown_style.pb\"; modules \"verbalize_sorrin\";",
       true, ""},
      {"textnorm parameters",
       voice + "textnorm_params \"unknown_style.pb\"; modules "
               "\"verbalize_sorrin\";",
       false, "Unknown number factorization: Klingon"},
      {"unreadable engine configuration",
       voice + "engine_config \"tokenize.far\"; modules "
               "\"tokenize_and_classify_sorrin\";",
       false,
       "Failed to parse zovoru.tts.EngineConfig proto from \"tokenize.far\""},
      {"no tokenize grammar",
       "phonology \"phonology.pb\"; modules \"tokenize_and_classify_sorrin\";",
       false,
       "Project file must contain a definition for 'tokenize_and_classify'"},
      {"no verbalize grammar",
       "phonology \"phonology.pb\"; modules \"verbalize_sorrin\";", false,
       "Project file must contain a definition for 'verbalize'"},
      {"a grammar without its main rule",
       "phonology \"phonology.pb\"; verbalize \"tokenize.far\"; modules "
       "\"verbalize_sorrin\";",
       false, "Grammar must contain FST [ALL]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A new factory and system for each case, so no module set up earlier can influence the next.
    MemoryFactory factory;
    TTSSystem system(&factory, nullptr);
    ProjectFile project;
    LoadProject(c.project, &project);
    testutil::LogCapture log;
    EXPECT_EQ(c.ok, system.Load(&project));
    if (!c.ok) {
      bool found = false;
      // The whole log is searched because the cause need not be the last record: callers may log
      // their own failure after it.
      for (const std::string& text : log.Texts()) found |= text == c.message;
      EXPECT_TRUE(found) << log.text();
    }
  }
}

}  // namespace
}  // namespace kelvo
}  // namespace zovoru
