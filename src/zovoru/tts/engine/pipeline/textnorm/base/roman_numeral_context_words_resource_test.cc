#include "zovoru/tts/engine/pipeline/textnorm/base/roman_numeral_context_words_resource.h"

#include <cstdint>
#include <string>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "zovoru/portable/compat/base/load_memory_meter.h"
#include "zovoru/tts/engine/pipeline/core/tts_error_codes.h"
#include "zovoru/tts/engine/pipeline/resources/resources_testutil.h"

namespace zovoru {
namespace tts {
namespace {

using ::testing::HasSubstr;
using testing_util::LoadDef;
using testing_util::TestFiles;

TEST(RomanNumeralContextWordsResourceTest, HoldsWithinAFactorOfItsFile) {
  // As many spellings each way: real words load; empty ones, two bytes of
  // the file and about 60 in memory each, are refused with one record
  // naming the file, before they are parsed, by the forecast at the load
  // bound (here 1 MiB plus 16 times the file, so that the file is small).
  ScopedLoadBoundForTesting small_bound(1 << 20, 16, int64_t{1} << 30);
  RomanNumeralContextWords words;
  RomanNumeralContextWord* real = words.add_context();
  real->set_semclass(RomanNumeralContextWord::ORDINAL);
  RomanNumeralContextWords empty = words;
  RomanNumeralContextWord* none = empty.mutable_context(0);
  for (int i = 0; i < 200000; ++i) {
    real->add_spelling("king" + std::to_string(i));
    none->add_spelling("");
  }
  TestFiles files;
  files.Add("voice/words.pb", words.SerializeAsString());
  files.Add("voice/empty.pb", empty.SerializeAsString());
  vrella::ResourceManager mgr;
  ASSERT_TRUE(LoadDef("words", "RomanNumeralContextWords",
                      "[zovoru.tts.DataSourceParams.id] { path: 'words.pb' }",
                      &mgr)
                  .ok());
  const RomanNumeralContextWords* loaded = nullptr;
  ASSERT_TRUE(mgr.GetResource("words", &loaded).ok());
  ASSERT_EQ(loaded->context_size(), 1);
  EXPECT_EQ(loaded->context(0).spelling_size(), 200000);

  ::testing::internal::CaptureStderr();
  const Res res =
      LoadDef("empty", "RomanNumeralContextWords",
              "[zovoru.tts.DataSourceParams.id] { path: 'empty.pb' }", &mgr);
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(res.code(), TTS_INITIALIZATION_ERROR);
  EXPECT_THAT(res.message(), HasSubstr("\"empty.pb\""));
  EXPECT_THAT(log, HasSubstr("The message file \"voice/empty.pb\" is "
                             "refused: its 400006 bytes would hold more than"));
  EXPECT_FALSE(mgr.GetResource("empty", &loaded).ok());
}

}  // namespace
}  // namespace tts
}  // namespace zovoru
