/*
 * Checks the debugger's reports and the text forms of question records against exact strings. The
 * fixture collects two-state models and answer lists by stream, and each report test hands them to
 * a debugger that keeps references to them. Expected times follow from the default 80-sample
 * period at 16000 Hz, which makes a frame 5 ms.
 */
#include "zovoru/kelvo/engine/hmm/synthesizer/hmm_debugger.h"

#include <memory>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "zovoru/kelvo/engine/common/core/stored_form_testutil.h"

namespace zovoru {
namespace kelvo {
namespace {

using ::testing::HasSubstr;
using testutil::LogCapture;
using testutil::Saved;

// Holds everything a debugger refers to, so these objects outlive the debuggers created inside a
// test body.
class HmmDebuggerTest : public ::testing::Test {
 protected:
  // Models of two states with the given durations; the first state voiced.
  void AddModel(const std::string& name, int first, int second) {
    hmm::Model* model = new hmm::Model(2, &params_, nullptr);
    model->set_name(name);
    model->states()[0].duration = first;
    model->states()[0].voiced = true;
    model->states()[0].mcp_pdf_index = 4;
    model->states()[0].lf0_pdf_index = 5;
    model->states()[1].duration = second;
    float carry = 0;
    // The total is set apart from the state durations because the dump prints the model's own
    // duration, not a sum over its states.
    model->SetTotalDuration(first + second, 0, nullptr, &carry);
    models_.models.push_back(model);
    // The debugger prints these totals as stored and does not count them again, so they must be
    // kept in step with the list.
    models_.num_states += 2;
    models_.num_frames += first + second;
  }
  // Gives every record two answers for the first state and one for the second. The count is
  // independent of the number of models, which lets a test create a mismatch.
  void AddAnswers(const std::string& stream, int count) {
    auto list = std::make_unique<std::vector<ModelQuestionAnswers>>();
    for (int m = 0; m < count; ++m) {
      ModelQuestionAnswers record("model" + std::to_string(m), 2);
      AppendStateAnswers(&record, {"C-a", "L-b"}, {true, false});
      AppendStateAnswers(&record, {"C-a"}, {false});
      list->push_back(record);
    }
    answers_[stream] = std::move(list);
  }

  // Models are built with this object's address, so it has to exist before the first AddModel
  // call.
  hmm::SynthesisControlParams params_;
  hmm::UtteranceHmm models_;
  QuestionAnswerMap answers_;
};

TEST_F(HmmDebuggerTest, PrintSettings) {
  AddModel("a-b+c", 2, 3);
  AddModel("b-c+d", 4, 1);
  AddAnswers("f0", 2);
  AddAnswers("mcp", 2);
  HmmDebugger debugger(models_, params_, 2, answers_);
  const std::string text =
      Saved([&](tts::FileResource* f) { return debugger.PrintSettings(f); });
  EXPECT_THAT(text, HasSubstr("sampling frequency                   -> "
                              "16000(Hz)\n"));
  EXPECT_THAT(text, HasSubstr("frame period                           -> "
                              "80(point) 5.00(msec)\n"));
  EXPECT_THAT(text, HasSubstr("number of HMMs        -> 2\n"));
  // 2 + 3 + 4 + 1 = 10 frames of 5 ms each.
  EXPECT_THAT(text, HasSubstr("length of this speech -> 0.050 sec. (10 "
                              "frames)"));
  EXPECT_THAT(text, HasSubstr("1: a-b+c \n            duration -> 5  \n"));
  // The second model's first state starts where the first model ended.
  EXPECT_THAT(text, HasSubstr("  0-state : spectrum -> 4     f0 -> 5     "
                              " 0.025--0.045(sec)   4(frame)   voiced\n"));
  // The last answer ends its own line and the dump adds another newline, hence the blank line
  // after each block.
  EXPECT_THAT(text, HasSubstr("  F0\n    yes\t- C-a\n    no\t- L-b\n\n"));
}

TEST_F(HmmDebuggerTest, WrongAnswerCountAndEmptySequence) {
  // No models and no answers: the record check is skipped and the settings are still written.
  HmmDebugger empty(models_, params_, 2, answers_);
  EXPECT_THAT(
      Saved([&](tts::FileResource* f) { return empty.PrintSettings(f); }),
      HasSubstr("number of HMMs        -> 0\n"));
  AddModel("a", 1, 1);
  // Two "f0" records for one model; a single wrong stream is enough for refusal, even though "mcp"
  // matches.
  AddAnswers("f0", 2);
  AddAnswers("mcp", 1);
  HmmDebugger debugger(models_, params_, 2, answers_);
  LogCapture log;
  // Starts as true, so the false seen below must come from the report.
  bool ok = true;
  testutil::SaveToBytes(
      [&](tts::FileResource* f) { return debugger.PrintSettings(f); }, &ok);
  EXPECT_FALSE(ok);
  EXPECT_THAT(log.text(), HasSubstr("incorrect number of models!"));
}

TEST_F(HmmDebuggerTest, TraceAndDiagnostics) {
  AddModel("a-b+c", 2, 3);
  HmmDebugger debugger(models_, params_, 2, answers_);
  EXPECT_EQ(
      Saved([&](tts::FileResource* f) { return debugger.TraceDurations(f); }),
      "a-b+c 2   2 1   3 0\n");
  HmmDiagsProto diags;
  // An entry from before the call has to survive, so the new model is expected at index 1.
  diags.add_model()->set_name("earlier");
  ASSERT_TRUE(debugger.FillDiagnostics(&diags));
  ASSERT_EQ(diags.model_size(), 2);
  EXPECT_EQ(diags.model(1).name(), "a-b+c");
  EXPECT_EQ(diags.model(1).state(1).num_frames(), 3);
  EXPECT_FALSE(diags.model(1).state(1).voiced());
}

TEST_F(HmmDebuggerTest, TextForms) {
  ModelQuestionAnswers record("m", 2);
  AppendStateAnswers(&record, {"Q1"}, {true});
  EXPECT_EQ(ModelQuestionAnswersToString(record), "");  // one list of two
  AppendStateAnswers(&record, {"Q2"}, {false});
  EXPECT_EQ(ModelQuestionAnswersToString(record),
            "State = 2\n    yes\t- Q1\nState = 3\n    no\t- Q2\n");
  EXPECT_EQ(ModelListToString({record}),
            "m\nState = 2\n    yes\t- Q1\nState = 3\n    no\t- Q2\n");
  QuestionAnswerMap map;
  // A stream with an empty list still prints its name, followed by the blank line that closes each
  // stream.
  map["f0"] = std::make_unique<std::vector<ModelQuestionAnswers>>();
  EXPECT_EQ(QuestionAnswerMapToString(map), "f0\n\n");
  // The second frame is empty and index 2 is past the end; both give an empty string.
  const std::vector<std::vector<float>> frames = {{1.0f, -2.5f}, {}};
  EXPECT_EQ(FrameToString(frames, 0), "1.000000e+00 -2.500000e+00 ");
  EXPECT_EQ(FrameToString(frames, 1), "");
  EXPECT_EQ(FrameToString(frames, 2), "");
}

}  // namespace
}  // namespace kelvo
}  // namespace zovoru
