/*
 * Runs the normalizer on a tiny in-memory voice, from project file to finished bundle, and checks
 * the loads it must refuse. The fixture plays the caller who owns the shared voice data, so what a
 * load puts there survives the normalizer and is freed in TearDown. Successful runs are judged by
 * the words and pronunciations they produce, refused loads by the last message logged.
 */
#include "zovoru/kelvo/engine/text_normalizer/sorrin/text_normalizer.h"

#include <memory>
#include <string>

#include "gtest/gtest.h"
#include "zovoru/kelvo/engine/common/core/stored_form_testutil.h"
#include "zovoru/kelvo/engine/ling_arch/linguistic_utterance.h"
#include "zovoru/kelvo2/controller/sorrin_testutil.h"

namespace zovoru {
namespace kelvo {
namespace {

using sorrin_testing::LoadProject;
using sorrin_testing::MemoryFactory;
using sorrin_testing::MemoryFiles;
using sorrin_testing::NullFactory;

class TextNormalizerTest : public ::testing::Test {
 protected:
  void SetUp() override { sorrin_testing::AddTinyVoice("", &files_); }
  void TearDown() override {
    // The lexicon goes before its file, because it reads from that file while it lives.
    delete shared_.lexicon;
    delete shared_.lexicon_file;
    delete shared_.params;
  }

  MemoryFiles files_;
  MemoryFactory factory_;
  SharedVoiceData shared_;
};

TEST_F(TextNormalizerTest, NormalizesMarkupFromTheProjectFile) {
  ProjectFile project;
  LoadProject(sorrin_testing::kTinyVoiceProject, &project);
  TextNormalizer normalizer;
  ASSERT_TRUE(normalizer.Load(&project, &shared_, &factory_, &factory_));
  // Only the Sorrin modules are kept, in their order.
  EXPECT_STREQ("tokenize_and_classify_sorrin verbalize_sorrin pronounce",
               project.GetValue("modules"));
  ASSERT_NE(nullptr, shared_.lexicon);
  // The combined lexicon keeps the voice's own variant only.
  EXPECT_EQ(1u, shared_.lexicon->GetPronunciations("five").size());

  markup::Sentence sentence;
  // The digit is read out as "five" and a "sil" stands at either end, which gives the four words
  // expected below.
  sentence.add_say()->set_text("hi 5");
  sentence.add_entry()->set_id("extra");
  // Only marks the transform as present, which is enough for a morphing_transform in the bundle.
  sentence.mutable_transform();
  std::unique_ptr<UtteranceData> data(normalizer.Run(sentence));
  ASSERT_NE(nullptr, data);
  const LinguisticUtterance& utterance = *data->linguistic_utterance;
  EXPECT_TRUE(utterance.features().Get("sorrin_prons")->AsBool());
  ASSERT_EQ(4, utterance.Word()->size());
  const char* const names[] = {"sil", "hi", "five", "sil"};
  const char* const prons[] = {"sil", "t i1", "s a1 n", "sil"};
  for (int i = 0; i < 4; ++i) {
    const LinguisticItem* word = utterance.Word()->GetItem(i);
    EXPECT_EQ(names[i], word->Get("name")->AsString()) << i;
    ASSERT_TRUE(word->Contains("pron")) << i;
    // Looks for a part of the pronunciation, so whatever surrounds it in the string does not
    // matter.
    EXPECT_NE(std::string::npos, word->Get("pron")->AsString().find(prons[i]))
        << word->Get("pron")->AsString();
  }
  EXPECT_TRUE(data->request_lexicon.HasWord("extra"));
  EXPECT_NE(nullptr, data->morphing_transform);

  // The public markup takes the same road; its bundle lexicon stays empty.
  tts::Sentence public_sentence;
  public_sentence.add_say()->set_text("hi 5");
  data.reset(normalizer.Run(public_sentence));
  ASSERT_NE(nullptr, data);
  EXPECT_EQ(4, data->linguistic_utterance->Word()->size());
  EXPECT_EQ(0, data->request_lexicon.NumWords());

  // A second load reuses the shared lexicon.
  Lexicon* lexicon = shared_.lexicon;
  ProjectFile again;
  LoadProject(sorrin_testing::kTinyVoiceProject, &again);
  ASSERT_TRUE(normalizer.Load(&again, &shared_, &factory_, &factory_));
  EXPECT_EQ(lexicon, shared_.lexicon);
}

TEST_F(TextNormalizerTest, RefusesWhatItCannotUse) {
  struct Case {
    const char* what;
    std::string project;
    bool null_factory;
    std::string message;
  };
  // The first row gets as far as loading parameters and lexicon into shared_ and fails in the
  // Sorrin system. The other two stop at the parameter file, before the lexicon is looked at.
  const Case cases[] = {
      {"no modules",
       "ActiveLexicon \"lexicon.txt\"; DataParamsFile "
       "\"params.txt\"; phonology \"phonology.pb\";",
       false, "Failed to load Sorrin textnorm system."},
      {"missing parameter file",
       "ActiveLexicon \"lexicon.txt\"; DataParamsFile \"none.txt\";", false,
       "Failed to load DataParamsFile \"none.txt\" from project file"},
      {"factory without file objects", sorrin_testing::kTinyVoiceProject, true,
       "Failed to load DataParamsFile \"params.txt\" from project file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ProjectFile project;
    LoadProject(c.project, &project);
    TextNormalizer normalizer;
    NullFactory none;
    // Declared inside the loop so that the last message belongs to this case.
    testutil::LogCapture log;
    EXPECT_FALSE(normalizer.Load(
        &project, &shared_,
        c.null_factory ? static_cast<FileResourceFactory*>(&none) : &factory_,
        &factory_));
    ASSERT_FALSE(log.Texts().empty());
    // The outermost failure is logged last: without modules, Sorrin::Load reports first and
    // TextNormalizer::Load adds its own message after it.
    EXPECT_EQ(c.message, log.Texts().back());
    // Never loaded: Run refuses instead of running a half-built chain.
    EXPECT_EQ(nullptr, normalizer.Run(tts::Sentence()));
  }
  // Here Load is not called at all, so there is no Sorrin object either.
  TextNormalizer normalizer;
  testutil::LogCapture log;
  EXPECT_EQ(nullptr, normalizer.Run(tts::Sentence()));
}

}  // namespace
}  // namespace kelvo
}  // namespace zovoru
