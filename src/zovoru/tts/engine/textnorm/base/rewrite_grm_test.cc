/*
 * Runs RewriteGrm over small grammars built in memory and compares the say texts, diagnostics
 * operations and error log it leaves behind. Each grammar goes from a GrammarArchive into a
 * GrmManager, which Setup hands to the rewriter; Apply then changes the utterance in place. The
 * cases cover short texts, texts long enough to be cut into pieces, outputs that grow too much,
 * and set-up without a usable grammar. Expected values for long texts are computed with the
 * tokenizer's own BytePieces, so they follow its piece size.
 */
#include "zovoru/tts/engine/textnorm/base/rewrite_grm.h"

#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "zovoru/tts/engine/textnorm/base/grm_archive_testutil.h"
#include "zovoru/tts/engine/textnorm/base/tokenize_and_classify_grm.h"

namespace zovoru {
namespace tts {
namespace {

using grm_archive_testing::AnyOf;
using grm_archive_testing::Closure;
using grm_archive_testing::Concat;
using grm_archive_testing::Cross;
using grm_archive_testing::GrammarArchive;
using grm_archive_testing::Union;

// Loads one grammar and sets up one rewriter for each test. The ASSERTs in SetUp keep a test body
// from running on a rewriter that has no rule.
class RewriteGrmTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GrammarArchive archive;
    // Lower-case letters and blanks; "&" becomes " and ", "#" becomes blanks
    // and a tab; anything else rejects the text.
    archive.Add("REWRITE",
                Closure(Union({AnyOf("abcdefghijklmnopqrstuvwxyz "),
                               Cross("&", " and "), Cross("#", " \t\n")})));
    archive.Add("OTHER", Concat({AnyOf("a")}));
    ASSERT_TRUE(archive.LoadInto(&grammar_));
    ASSERT_TRUE(rewrite_.Setup(TextnormParams(), &grammar_));
  }

  // Declared before rewrite_, which keeps a pointer to it without owning it: members are destroyed
  // in reverse order, so the grammar outlives its user.
  GrmManager grammar_;
  RewriteGrm rewrite_;
};

TEST_F(RewriteGrmTest, RewritesEachSayText) {
  struct Case {
    std::string text;
    std::string expected;
  } cases[] = {
      {"cats&dogs", "cats and dogs"},
      {"&x&", "and x and"},  // blanks around the output stripped
      {"#", ""},             // white space only becomes empty
      {"Upper", "Upper"},    // rejected: unchanged
      {"", ""},
  };
  Utterance utterance;
  for (const Case& c : cases) {
    utterance.mutable_sentence()->add_say()->set_text(c.text);
  }
  // A say with a pause and no text, at index 5 after the five cases. Apply must skip it and not
  // give it an empty text.
  utterance.mutable_sentence()->add_say()->set_pause(0.5);
  ASSERT_TRUE(rewrite_.Apply(&utterance, false));
  for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
    EXPECT_EQ(utterance.sentence().say(i).text(), cases[i].expected) << i;
  }
  EXPECT_FALSE(utterance.sentence().say(5).has_text());
  // With diagnostics off, Apply works with a null diagnostics pointer, so the message must not
  // even be created.
  EXPECT_FALSE(utterance.has_diagnostics());
}

// A long text is rewritten piece by piece, as the whole would be; a piece
// that the rule rejects stays as it was and the others are rewritten.
TEST_F(RewriteGrmTest, LongTextsAreRewrittenInPieces) {
  std::string text, expected;
  for (int i = 0; i < 300; ++i) {
    text += "cats&dogs ";
    expected += "cats and dogs ";
  }
  // Apply strips trailing white space from the joined output, so the last blank goes; blanks at
  // the inner piece ends must stay.
  expected.pop_back();
  std::string rejected = text;
  // Each repetition is ten bytes, so offset 2000 is the start of the 201st. Five bytes replace the
  // five of "cats&", which keeps the length at 3000; the capital U makes the rule reject the
  // piece.
  rejected.replace(2000, 5, "Upper");
  std::string expected_rejected;
  int rejected_pieces = 0;
  // Builds the expectation from the same cuts that Apply makes: the piece with "Upper" keeps its
  // "&" signs, and in the others each "&" is expanded by hand.
  for (const auto& piece : TokenizeAndClassifyGrm::BytePieces(
           rejected, TokenizeAndClassifyGrm::kDefaultMaxPieceBytes)) {
    std::string part = rejected.substr(piece.first, piece.second - piece.first);
    if (part.find("Upper") != std::string::npos) {
      ++rejected_pieces;
    } else {
      for (size_t at = part.find('&'); at != std::string::npos;
           at = part.find('&', at)) {
        part.replace(at, 1, " and ");
      }
    }
    expected_rejected += part;
  }
  expected_rejected.pop_back();
  // A single rejected piece shows that the failure stays local; the comparison below would prove
  // less if the word fell into none.
  ASSERT_EQ(rejected_pieces, 1);
  Utterance utterance;
  utterance.mutable_sentence()->add_say()->set_text(text);
  utterance.mutable_sentence()->add_say()->set_text(rejected);
  ASSERT_TRUE(rewrite_.Apply(&utterance, true));
  EXPECT_EQ(utterance.sentence().say(0).text(), expected);
  EXPECT_EQ(utterance.sentence().say(1).text(), expected_rejected);
  // One application per piece of each text.
  const StreamDiagnostics& stream =
      utterance.diagnostics().textnorm().stream_diagnostics(0);
  // Both texts add to the same stream. Rewriting each as a whole would leave only two operations.
  EXPECT_GT(stream.operation_size(), 12);
  for (const auto& operation : stream.operation()) {
    EXPECT_LE(operation.grm_application_diagnostic().input().size(),
              TokenizeAndClassifyGrm::kDefaultMaxPieceBytes);
  }
}

// Four says give three operations, since the pause is skipped. The rejected "X" is still recorded,
// as operation 1 with accepted false, and "c" after it is operation 2.
TEST_F(RewriteGrmTest, RecordsOneApplicationPerText) {
  Utterance utterance;
  utterance.mutable_sentence()->add_say()->set_text("a&b");
  utterance.mutable_sentence()->add_say()->set_pause(1);
  utterance.mutable_sentence()->add_say()->set_text("X");
  utterance.mutable_sentence()->add_say()->set_text("c");
  ASSERT_TRUE(rewrite_.Apply(&utterance, true));
  const TextnormDiagnostics& diagnostics = utterance.diagnostics().textnorm();
  ASSERT_EQ(diagnostics.stream_diagnostics_size(), 1);
  const StreamDiagnostics& stream = diagnostics.stream_diagnostics(0);
  EXPECT_EQ(stream.component(), "rewrite_grm");
  ASSERT_EQ(stream.operation_size(), 3);
  EXPECT_EQ(stream.operation(0).grm_application_diagnostic().result(),
            "a and b");
  EXPECT_FALSE(stream.operation(1).grm_application_diagnostic().accepted());
  EXPECT_EQ(stream.operation(2).grm_application_diagnostic().input(), "c");
}

// Apply reaches the sentence through mutable_sentence, which creates it when absent; with no says
// the loop does nothing and the result is still true.
TEST_F(RewriteGrmTest, EmptyUtteranceGetsASentence) {
  Utterance utterance;
  EXPECT_TRUE(rewrite_.Apply(&utterance, false));
  EXPECT_TRUE(utterance.has_sentence());
}

// A rewrite whose output grows past its input by more than a rewrite may
// (each letter written `copies` times) fails with one record and leaves the
// text as it was written; within the bound it rewrites. Each text, and
// each piece of a long one, is bounded by itself: the next text speaks.
TEST(RewriteGrmGrowthTest, OutputsThatGrowPastTheBoundStayAsWritten) {
  // Sets up a rewriter that writes each ASCII letter `copies` times and passes blanks, periods and
  // digits through unchanged, so only letters make a text grow.
  const auto rewriter = [](int copies, GrmManager* grammar,
                           RewriteGrm* rewrite) {
    std::vector<grm_archive_testing::Fst> parts = {AnyOf(" .0123456789")};
    for (char c = 'a'; c <= 'z'; ++c) {
      for (char letter : {c, static_cast<char>(c - 'a' + 'A')}) {
        parts.push_back(
            Cross(std::string(1, letter), std::string(copies, letter)));
      }
    }
    GrammarArchive archive;
    archive.Add("REWRITE", Closure(Union(parts)));
    return archive.LoadInto(grammar) &&
           rewrite->Setup(TextnormParams(), grammar);
  };
  std::string long_text;
  while (long_text.size() < 1500) long_text += "ab 12. ";
  // At 1000 copies the ten letters of "Hello there." would make 10002 bytes out of 12, which is
  // refused, while "12 34." has no letters and passes. At 30 copies "ab" grows from 2 to 60 bytes
  // and is still accepted.
  const struct {
    int copies;
    std::vector<std::string> texts;
    std::vector<std::string> expected;
    int records;
  } cases[] = {
      {1000, {"Hello there.", "12 34."}, {"Hello there.", "12 34."}, 1},
      {1000,
       {long_text, "1."},
       {long_text.substr(0, long_text.size() - 1), "1."},
       // One record for each of its pieces.
       static_cast<int>(
           TokenizeAndClassifyGrm::BytePieces(
               long_text, TokenizeAndClassifyGrm::kDefaultMaxPieceBytes)
               .size())},
      {8, {"Hi."}, {"HHHHHHHHiiiiiiii."}, 0},
      {30, {"ab"}, {std::string(30, 'a') + std::string(30, 'b')}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.copies);
    GrmManager grammar;
    RewriteGrm rewrite;
    ASSERT_TRUE(rewriter(c.copies, &grammar, &rewrite));
    Utterance utterance;
    for (const std::string& text : c.texts) {
      utterance.mutable_sentence()->add_say()->set_text(text);
    }
    ::testing::internal::CaptureStderr();
    // Apply returns true even when a rewrite is stopped, so the failure shows only in the
    // unchanged text and in the captured log.
    ASSERT_TRUE(rewrite.Apply(&utterance, false));
    const std::string log = ::testing::internal::GetCapturedStderr();
    for (size_t i = 0; i < c.texts.size(); ++i) {
      EXPECT_EQ(utterance.sentence().say(i).text(), c.expected[i]) << i;
    }
    int records = 0;
    for (size_t at = log.find("[ERROR]"); at != std::string::npos;
         at = log.find("[ERROR]", at + 1)) {
      ++records;
    }
    EXPECT_EQ(records, c.records) << log;
    if (c.records > 0) {
      EXPECT_THAT(log,
                  ::testing::HasSubstr(
                      "Rewrite with rule REWRITE stopped: its output of "));
    }
  }
}

// Both failures go through the same object: first a null manager, then one into which no rules
// were loaded. Each must return false and leave its own message in the log.
TEST(RewriteGrmSetupTest, RequiresGrammarWithRewriteRule) {
  RewriteGrm rewrite;
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(rewrite.Setup(TextnormParams(), nullptr));
  GrmManager empty;
  EXPECT_FALSE(rewrite.Setup(TextnormParams(), &empty));
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("No grammar manager supplied!"), std::string::npos);
  EXPECT_NE(log.find("Grammar must contain FST \"REWRITE\""),
            std::string::npos);
}

}  // namespace
}  // namespace tts
}  // namespace zovoru
