#include "zovoru/tts/engine/pipeline/core/text_work_marks.h"

#include <string>

#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace zovoru {
namespace tts {
namespace {

using ::testing::HasSubstr;

// What a stage does with one utterance: opens the piece's budget from the
// marks it came with, charges `work`, and hands on the marks.
UtteranceMarks Work(PieceTextWork* stage, const UtteranceMarks& in,
                    int64_t work, const std::string& text = "the piece") {
  TextWorkBudget* budget = stage->Open(in, text);
  {
    TextWorkScope scope(budget);
    TextWorkScope joined;  // an operation joins the piece's budget
    if (!joined.Charge(work)) joined.budget()->ReportSpent("A rule");
  }
  UtteranceMarks out = in;
  stage->Close(&out);
  return out;
}

// The work of every stage on every utterance of a piece adds up in one
// budget, each stage handing on what was spent on the piece so far.
TEST(PieceTextWorkTest, StagesAndUtterancesOfAPieceShareItsBudget) {
  PieceTextWork tokenize, verbalize, pronounce;
  // Tokenization numbers the piece and spends 5 on it; the piece goes on
  // as two sentences with the same marks.
  const UtteranceMarks piece = Work(&tokenize, UtteranceMarks(), 5);
  ASSERT_TRUE(piece.text_work().has_piece());
  EXPECT_EQ(piece.text_work().spent(), 5);
  EXPECT_EQ(piece.text_work().limit(), kTextWorkBudget);
  const UtteranceMarks first = Work(&verbalize, piece, 10);
  const UtteranceMarks second = Work(&verbalize, piece, 20);
  EXPECT_EQ(first.text_work().spent(), 15);
  EXPECT_EQ(second.text_work().spent(), 35);
  EXPECT_EQ(Work(&pronounce, first, 1).text_work().spent(), 16);
  // 5 + 10 + 20 + 1 + 2: every stage's work on both sentences.
  EXPECT_EQ(Work(&pronounce, second, 2).text_work().spent(), 38);

  // The next piece starts afresh in every stage.
  const UtteranceMarks next = Work(&tokenize, UtteranceMarks(), 3);
  EXPECT_NE(next.text_work().piece(), piece.text_work().piece());
  EXPECT_EQ(Work(&verbalize, next, 4).text_work().spent(), 7);
}

TEST(PieceTextWorkTest, APieceSpendsItsBudgetOnceWithOneRecord) {
  PieceTextWork tokenize, verbalize, pronounce;
  const std::string text(60, 'x');
  const UtteranceMarks piece = Work(&tokenize, UtteranceMarks(), 0, text);
  ::testing::internal::CaptureStderr();
  // The first sentence spends it: the one record, naming the piece.
  const UtteranceMarks first = Work(&verbalize, piece, kTextWorkBudget + 1);
  EXPECT_TRUE(first.text_work().reported());
  // The second sentence of the piece comes with the tokenizer's marks (not
  // reported there): the stage that wrote the record knows, and so do the
  // stages behind it from the marks.
  const UtteranceMarks second = Work(&verbalize, piece, 1);
  EXPECT_TRUE(second.text_work().reported());
  EXPECT_GT(second.text_work().spent(), kTextWorkBudget);
  Work(&pronounce, first, 1);
  Work(&pronounce, second, 1);
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_THAT(log, HasSubstr("A rule stopped: the piece of text \"" +
                             std::string(40, 'x') + "...\" spent its budget"));
  EXPECT_EQ(log.find("stopped"), log.rfind("stopped")) << log;
  // A fresh piece gets a fresh budget.
  const UtteranceMarks next = Work(&verbalize, Work(&tokenize, {}, 0), 1);
  EXPECT_EQ(next.text_work().spent(), 1);
  EXPECT_FALSE(next.text_work().reported());
}

// The work of a stage before on a later utterance of a piece and that of a
// stage on its earlier ones may pass the budget together, though neither
// passed it alone: the stage that opens the piece so finds it spent and
// writes its one record, naming the top spender; the stages after only
// read that it was written.
TEST(PieceTextWorkTest, WorkThatPassesTheBudgetOnlyTogetherGetsOneRecord) {
  PieceTextWork rewrite, tokenize, pronounce, after;
  const int64_t half = kTextWorkBudget / 2 + 1;
  ::testing::internal::CaptureStderr();
  const UtteranceMarks piece = Work(&rewrite, UtteranceMarks(), 1);
  const UtteranceMarks first = Work(&tokenize, piece, 1);
  const UtteranceMarks spoken = Work(&pronounce, first, half);
  EXPECT_FALSE(spoken.text_work().reported());
  // Tokenization spends as much on the piece's next utterance: it hands it
  // on within the budget, which the pronunciation's own half passes.
  const UtteranceMarks second = Work(&tokenize, piece, half);
  EXPECT_FALSE(second.text_work().reported());
  EXPECT_LE(second.text_work().spent(), kTextWorkBudget);
  // Opened spent, with its record written (an operation that finds the
  // budget spent stops without one).
  const TextWorkBudget* budget = pronounce.Open(second, "the piece");
  EXPECT_TRUE(budget->Spent());
  EXPECT_TRUE(budget->reported());
  UtteranceMarks stopped = second;
  pronounce.Close(&stopped);
  EXPECT_TRUE(stopped.text_work().reported());
  EXPECT_GT(stopped.text_work().spent(), kTextWorkBudget);
  Work(&after, spoken, 1);
  Work(&after, stopped, 1);
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_THAT(log, HasSubstr(" stopped: the piece of text \"the piece\" "
                             "spent its budget"));
  EXPECT_EQ(log.find("stopped"), log.rfind("stopped")) << log;
}

// Marks that name no piece (what the rewrite stage hands on) begin one,
// with the work they carry.
TEST(PieceTextWorkTest, UnnumberedMarksBeginAPieceWithTheirWork) {
  PieceTextWork stage;
  UtteranceMarks rewritten;
  rewritten.mutable_text_work()->set_spent(100);
  const UtteranceMarks a = Work(&stage, rewritten, 1);
  const UtteranceMarks b = Work(&stage, rewritten, 1);
  EXPECT_EQ(a.text_work().spent(), 101);
  EXPECT_EQ(b.text_work().spent(), 101);
  EXPECT_NE(a.text_work().piece(), b.text_work().piece());
  // A stage that cuts a text opens a new piece whatever the marks name,
  // with the work they carry.
  EXPECT_EQ(stage.OpenNew(a, "x")->spent(), 101);

  Utterance long_text;
  long_text.mutable_sentence()->add_say()->set_text(std::string(1025, 'a'));
  long_text.mutable_sentence()->add_say()->set_pause(1);
  EXPECT_EQ(TextWorkLimitOf(long_text), 3 * kTextWorkBudget);
  EXPECT_EQ(TextWorkLimitOf(Utterance()), kTextWorkBudget);
  EXPECT_EQ(FirstSayText(long_text), std::string(1025, 'a'));
}

// What a stage makes for a piece: `bytes` made by "A rule".
UtteranceMarks Make(PieceTextWork* stage, const UtteranceMarks& in,
                    int64_t bytes, bool* within) {
  TextWorkBudget* budget = stage->Open(in, "the piece");
  {
    TextWorkScope scope(budget);
    *within = TextMadeWithin(bytes, "A rule");
  }
  UtteranceMarks out = in;
  stage->Close(&out);
  return out;
}

// What every stage makes for every utterance of a piece, its bytes and its
// speech, adds up against one allowance of the piece's bytes as it came
// in (each stage adds its own to what the marks say the stages before it
// made); a piece spent by a later stage stops in the stages before it too,
// with the one record.
TEST(PieceTextWorkTest, WhatTheStagesMakeForAPieceSharesItsAllowance) {
  PieceTextWork tokenize, verbalize, pronounce;
  const UtteranceMarks piece = Work(&tokenize, UtteranceMarks(), 1, "x x x");
  EXPECT_EQ(piece.text_work().bytes(), 5);
  const int64_t allowance = MaxTextOutputBytes(5);
  bool within = false;
  // Two sentences of the piece, together at three quarters of it.
  const UtteranceMarks first = Make(&verbalize, piece, allowance / 2, &within);
  EXPECT_TRUE(within);
  const UtteranceMarks second = Make(&verbalize, piece, allowance / 4, &within);
  EXPECT_TRUE(within);
  EXPECT_EQ(second.text_work().made(), allowance / 2 + allowance / 4);
  // The next stage makes the rest: the allowance whole, with the first
  // sentence's and the second's.
  const UtteranceMarks said = Make(
      &pronounce, first, allowance - allowance / 2 - allowance / 4, &within);
  EXPECT_TRUE(within);
  EXPECT_EQ(said.text_work().made(), allowance - allowance / 4);
  const UtteranceMarks all = Make(&pronounce, second, 0, &within);
  EXPECT_TRUE(within);
  EXPECT_EQ(all.text_work().made(), allowance);
  ::testing::internal::CaptureStderr();
  // One byte more in the last stage passes the allowance: the budget is
  // spent, with its one record.
  const UtteranceMarks third = Make(&pronounce, second, 1, &within);
  EXPECT_FALSE(within);
  EXPECT_TRUE(third.text_work().reported());
  EXPECT_GT(third.text_work().spent(), kTextWorkBudget);
  // The stages before find the piece spent on its next utterance, whatever
  // marks they get.
  const UtteranceMarks again = Work(&tokenize, piece, 1, "x x x");
  EXPECT_TRUE(again.text_work().reported());
  EXPECT_GT(again.text_work().spent(), kTextWorkBudget);
  Make(&verbalize, piece, 1, &within);
  EXPECT_FALSE(within);
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_THAT(log, HasSubstr("A rule stopped: what it made for the piece of "
                             "text \"x x x\" (" +
                             std::to_string(allowance + 1) +
                             " bytes) passes the allowance of its 5 bytes (" +
                             std::to_string(allowance) + " bytes).\n"));
  EXPECT_EQ(log.find("stopped"), log.rfind("stopped")) << log;
  // The spent work counts just past the limit, however many stages spent it.
  EXPECT_EQ(again.text_work().spent(), kTextWorkBudget + 1);
}

// The speech of a piece, charged by the stages that make it (phonemes and
// pauses where words are pronounced, audio where they are synthesized),
// adds up in the piece's allowances: the one that a charge passes spends
// the budget with one record naming what made it, and refuses all speech
// after it; work spent otherwise refuses none.
TEST(PieceTextWorkTest, TheSpeechOfAPieceSharesItsAllowances) {
  const struct {
    const char* name;
    SpeechMade unit;
    int64_t allowance;
  } kCases[] = {
      {"phonemes", {1, 0, 0}, MaxSpeechPhonemes(5)},
      {"pauses", {0, 1, 0}, MaxSpeechMilliseconds(5)},
      {"audio", {0, 0, 1}, MaxSpeechMilliseconds(5)},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    PieceTextWork tokenize, pronounce, synthesize;
    const UtteranceMarks piece = Work(&tokenize, UtteranceMarks(), 1, "x x x");
    const auto speak = [&c](PieceTextWork* stage, const UtteranceMarks& in,
                            int64_t times, bool* within) {
      TextWorkBudget* budget = stage->Open(in, "");
      SpeechMade more;
      more.phonemes = c.unit.phonemes * times;
      more.pause_ms = c.unit.pause_ms * times;
      more.audio_ms = c.unit.audio_ms * times;
      {
        TextWorkScope scope(budget);
        *within = SpeechMadeWithin(more, "A voice file");
      }
      UtteranceMarks out = in;
      stage->Close(&out);
      return out;
    };
    bool within = false;
    const UtteranceMarks half =
        speak(&pronounce, piece, c.allowance / 2, &within);
    EXPECT_TRUE(within);
    // A stage after makes the rest, on the piece's next utterance too.
    const UtteranceMarks full =
        speak(&synthesize, half, c.allowance - c.allowance / 2, &within);
    EXPECT_TRUE(within);
    ::testing::internal::CaptureStderr();
    const UtteranceMarks past = speak(&synthesize, half, 1, &within);
    EXPECT_FALSE(within);
    EXPECT_TRUE(past.text_work().reported());
    EXPECT_GT(past.text_work().spent(), kTextWorkBudget);
    speak(&synthesize, half, 0, &within);
    EXPECT_FALSE(within);
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_THAT(log, HasSubstr("A voice file stopped: the speech of the piece "
                               "of text \"x x x\" passes the allowance of "
                               "its 5 bytes ("));
    EXPECT_EQ(log.find("stopped"), log.rfind("stopped")) << log;
    EXPECT_TRUE(full.text_work().phonemes() + full.text_work().pause_ms() +
                    full.text_work().audio_ms() ==
                c.allowance);
  }
  // A piece whose work was spent still says what it makes.
  TextWorkBudget spent(10);
  spent.set_piece_bytes(5);
  spent.Exhaust();
  EXPECT_TRUE(spent.Speak({1, 1, 1}, "A voice file"));
}

}  // namespace
}  // namespace tts
}  // namespace zovoru
