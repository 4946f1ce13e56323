/*
 * Checks the postfilter from its text input to its per-frame scaling. The scale-file tests feed
 * single lines or a temporary file into a table and read the rows back. The later tests hand a
 * table and hand-made models to Apply, or one frame to ScaleFrame, and compare the resulting
 * numbers. LogCapture runs beside several of them, so the number of messages is checked as well as
 * the values. Two tests also write their input text as seeds for the line parser's fuzzer.
 */
#include "zovoru/kelvo/engine/hmm/synthesizer/pole_scaling_mcep_postfilter.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "base/fuzz_seed_testutil.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "zovoru/kelvo/engine/common/core/stored_form_testutil.h"

namespace zovoru {
namespace kelvo {
namespace hmm {
namespace {

using kelvo::testutil::LogCapture;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// One table and one log serve the whole test, so the steps depend on their order: later checks
// count on rows and messages left by earlier lines.
TEST(ScaleFileTest, DataLinesFillRowsAndBadValuesReadAsZero) {
  LogCapture log;
  PoleScaleTable table;
  fuzz_testing::WriteFuzzSeed("zovoru/kelvo/engine/hmm/synthesizer",
                              "pole_scaling_mcep_postfilter_fuzzer",
                              "rows_and_bad_values",
                              "{abcdefKEY -s2}=0.5,0.7\n"
                              "{abcdefNAN -s3}=1.0,inf\n"
                              "{abcdefOTHER -s1}=,,\n");
  ParseScaleLine("{abcdefKEY -s2}=0.5,0.7", &table);
  ASSERT_EQ(table.count("KEY"), 1u);
  // Index 2 makes the parser grow the key to rows 0, 1 and 2; the rows not named yet stay empty.
  ASSERT_EQ(table["KEY"].size(), 3u);
  EXPECT_THAT(table["KEY"][2], ElementsAre(0.5f, 0.7f));
  EXPECT_TRUE(table["KEY"][0].empty());
  // A later line overwrites what it names and keeps the rest.
  ParseScaleLine("{abcdefKEY -s2}=0.25 trailing words", &table);
  // The list ends at the blank before "trailing", so only position 0 changes, from 0.5 to 0.25,
  // while 0.7 at position 1 survives.
  EXPECT_THAT(table["KEY"][2], ElementsAre(0.25f, 0.7f));
  EXPECT_TRUE(log.empty());

  // The value ends at the blank: nothing is stored.
  ParseScaleLine("{abcdefOTHER -s2}= 0.5", &table);
  // Not data lines, too short, negative index.
  ParseScaleLine("abcdefOTHER -s2}=0.5", &table);
  ParseScaleLine("{abc", &table);
  ParseScaleLine("{abcdefOTHER -s-1}=0.5", &table);
  ParseScaleLine("{abcdefOTHER -s1}=,,", &table);
  // The key must be absent altogether, so a refused line may not leave even an empty row behind.
  EXPECT_EQ(table.count("OTHER"), 0u);

  ParseScaleLine("{abcdefNAN -s2}=nan", &table);
  EXPECT_THAT(table["NAN"][2], ElementsAre(0.0f));
  ASSERT_EQ(log.messages().size(), 1u);
  EXPECT_THAT(log.text(), HasSubstr("Invalid value (nan) in NAN 2"));
  ParseScaleLine("{abcdefNAN -s3}=1.0,inf", &table);
  EXPECT_THAT(table["NAN"][3], ElementsAre(1.0f, 0.0f));
  // The count is still 1 after the "inf" line: that value becomes 0.0 without a second message.
  EXPECT_EQ(log.messages().size(), 1u);
}

TEST(ScaleFileTest, LoadsFileAndRefusesMissingOne) {
  const std::string path = ::testing::TempDir() + "/scales.txt";
  FILE* f = fopen(path.c_str(), "w");
  ASSERT_NE(f, nullptr);
  // Covers a comment, an empty line, blanks around a data line and a last line with no newline.
  // The key has a hyphen of its own, which must not be taken for the start of "-s0".
  const char text[] =
      "# comment\n\n  {abcdefa-b+c -s0}=0.1  \n{abcdefa-b+c -s1}=0.2";
  fputs(text, f);
  fclose(f);
  fuzz_testing::WriteFuzzSeed("zovoru/kelvo/engine/hmm/synthesizer",
                              "pole_scaling_mcep_postfilter_fuzzer",
                              "two_states", text);
  PoleScaleTable table;
  ASSERT_TRUE(LoadScaleFile(&table, path));
  ASSERT_EQ(table.count("a-b+c"), 1u);
  EXPECT_THAT(table["a-b+c"][0], ElementsAre(0.1f));
  EXPECT_THAT(table["a-b+c"][1], ElementsAre(0.2f));

  // Capturing starts after the successful load, so the text checked below comes from the missing
  // file.
  LogCapture log;
  EXPECT_FALSE(LoadScaleFile(&table, path + ".missing"));
  EXPECT_THAT(log.text(), HasSubstr("failed to open scale file"));
}

TEST(ScaleFileTest, ModelKeyAndCentralPhone) {
  std::string phone;
  EXPECT_EQ(ModelKey("a^b-c+d=e", &phone), "^b-c+d");
  EXPECT_EQ(phone, "c");
  EXPECT_EQ(ModelKey("x^y-sil+z=1/A:2", &phone), "^y-sil+z");
  EXPECT_EQ(phone, "sil");
  // `phone` still holds "sil" from the call before, so this also shows that an empty name clears
  // the output.
  EXPECT_EQ(ModelKey("", &phone), "");
  EXPECT_EQ(phone, "");
}

// `params_` is declared before `models_`, so the models, which are built with its address, are
// destroyed first.
class PoleScalingApplyTest : public ::testing::Test {
 protected:
  PoleScalingApplyTest() {
    params_.sample_rate = 16000;
    params_.frame_period = 80;
  }
  // The number of durations sets the number of states. The fixture keeps ownership, and the
  // returned pointer stays valid when `models_` grows, because only the unique_ptrs move.
  Model* MakeModel(const std::string& name,
                   const std::vector<uint32>& durations) {
    models_.push_back(std::make_unique<Model>(
        static_cast<int>(durations.size()), &params_, nullptr));
    Model* model = models_.back().get();
    model->set_name(name);
    for (size_t i = 0; i < durations.size(); ++i) {
      model->states()[i].duration = durations[i];
    }
    return model;
  }

  SynthesisControlParams params_;
  std::vector<std::unique_ptr<Model>> models_;
};

TEST_F(PoleScalingApplyTest, FactorsPerFrameWithSilenceMissingAndShortRows) {
  PoleScaleTable table;
  table["^a-b+c"] = {{0.5f, 9.0f}, {0.25f}};  // one row short of 3 states
  std::vector<Model*> models = {
      MakeModel("x^y-sil+a=1", {1, 1}),   // silence: no entry needed
      MakeModel("a^a-b+c=1", {2, 0, 1}),  // state 1 skipped, state 2 no row
      MakeModel("a^q-r+s=1", {1}),        // missing: logged, 0.0
  };
  MlParameterStream stream;
  // Two entries exist beforehand while the models last 2 + 3 + 1 = 6 frames, so Apply must both
  // reuse entries and add new ones.
  stream.side_tracks.assign(2, std::vector<float>{7.0f, 8.0f});
  LogCapture log;
  PoleScalingMcepPostfilter::Apply(table, models, &stream);
  std::vector<float> firsts;
  for (const auto& entry : stream.side_tracks) {
    ASSERT_EQ(entry.size(), 1u);
    firsts.push_back(entry[0]);
  }
  // Entries that already held several values are cut to their first one.
  EXPECT_THAT(firsts, ElementsAre(7.0f, 7.0f, 0.5f, 0.5f, 0.0f, 0.0f));
  // Only the unknown key is reported; the silence without an entry and the row missing for state 2
  // are silent.
  ASSERT_EQ(log.messages().size(), 1u);
  EXPECT_THAT(log.text(),
              HasSubstr("No scale coefficients found for model '^q-r+s'"));
}

// 41 is one more than kMaxCoefficients. The factors are all 0.5, so scaling would be visible: c[1]
// would become exp(0.5), about 1.65, instead of staying 1.0.
TEST(PoleScalingFrameTest, RefusesMoreCoefficientsThanTables) {
  const PoleScalingMcepPostfilter filter(false, false, 1.0f);
  std::vector<float> history(2, 0.5f);
  std::vector<float> c(41, 1.0f);
  filter.ScaleFrame(41, {0.5f}, c.data(), &history);
  for (float v : c) EXPECT_EQ(v, 1.0f);
}

}  // namespace
}  // namespace hmm
}  // namespace kelvo
}  // namespace zovoru
