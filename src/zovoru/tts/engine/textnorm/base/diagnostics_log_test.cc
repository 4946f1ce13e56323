/*
 * Checks the shape of the diagnostics tree after notes, repeated components and nested scopes are
 * recorded. Most tests write through the root message and then compare either a compact listing of
 * streams or the text of one note. One test deliberately sets an inconsistent mark and reads the
 * error output, while another covers the switch that decides whether a record exists at all.
 */
#include "zovoru/tts/engine/textnorm/base/diagnostics_log.h"

#include <string>

#include "gtest/gtest.h"
#include "zovoru/tts/engine/textnorm/base/textnorm_algorithm.h"

namespace zovoru {
namespace tts {
namespace {

// Lists one level without descending: each stream gives its component, its operation count and a
// space, so "A2 B1 " means two operations of A followed by one of B. Expected strings need the
// trailing space.
std::string Components(const TextnormDiagnostics& diagnostics) {
  std::string text;
  for (const StreamDiagnostics& stream : diagnostics.stream_diagnostics()) {
    text += stream.component() + std::to_string(stream.operation_size()) + " ";
  }
  return text;
}

TEST(DiagnosticsLogTest, SwitchOffWritesNothing) {
  Utterance utterance;
  EXPECT_EQ(TextnormAlgorithm::GetTextnormDiagnostics(&utterance, false),
            nullptr);
  // With the switch off, even the enclosing diagnostics message must not be created.
  EXPECT_FALSE(utterance.has_diagnostics());
  TextnormDiagnostics* first =
      TextnormAlgorithm::GetTextnormDiagnostics(&utterance, true);
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(utterance.diagnostics().has_textnorm());
  // A second request returns the same message, so successive steps add to one record.
  EXPECT_EQ(TextnormAlgorithm::GetTextnormDiagnostics(&utterance, true), first);
}

TEST(DiagnosticsLogTest, RunsOfOneComponentShareAStream) {
  TextnormDiagnostics diagnostics;
  for (const char* component : {"A", "A", "B", "A"}) {
    DiagnosticsLog::AddOperation(component, &diagnostics);
  }
  // The last A opens a new stream because B stands between it and the first two.
  EXPECT_EQ(Components(diagnostics), "A2 B1 A1 ");
}

TEST(DiagnosticsLogTest, AppendsTextNotesWithoutLinksOrPositions) {
  TextnormDiagnostics diagnostics;
  TextnormOperation* operation =
      DiagnosticsLog::AddOperation("step", &diagnostics);
  // Gives the first operation another kind of content; the log below must leave it alone and write
  // into operation 1 of the same stream.
  operation->mutable_grm_application_diagnostic()->set_rule("R");
  Token token;
  token.set_name("x");
  token.mutable_links()->set_own_index(3);
  token.set_start_index(1);
  token.set_end_index(2);
  Word word;
  word.set_id("w");
  word.mutable_links()->set_parent(0);
  // Appending to the last operation through a second log on the same stream
  // is not possible; the log writes into its own new operation.
  DiagnosticsLog log("step", &diagnostics);
  // The cast selects the const char* overload; a null pointer there must add nothing, not even a
  // separator. The value 0.5f is printed as "0.5".
  log.Append("n=").Append(0.5f).Append(" ").AppendToken(token).Append(
      static_cast<const char*>(nullptr));
  log.Append(" ").AppendWord(word).Append(std::string(" t"));
  ASSERT_EQ(diagnostics.stream_diagnostics(0).operation_size(), 2);
  EXPECT_EQ(diagnostics.stream_diagnostics(0).operation(1).code_diagnostic(),
            "n=0.5 name: \"x\" id: \"w\" t");
}

TEST(DiagnosticsLogTest, AppendReplacesAGrammarApplication) {
  TextnormDiagnostics diagnostics;
  // A log's operation starts empty; an Append makes it a text note even
  // after something else was put there.
  DiagnosticsLog log("step", &diagnostics);
  // This is the very operation the log points to, reached through the tree, so the change happens
  // behind the log's back.
  TextnormOperation* operation =
      diagnostics.mutable_stream_diagnostics(0)->mutable_operation(0);
  operation->mutable_grm_application_diagnostic()->set_rule("R");
  log.Append("note");
  EXPECT_FALSE(operation->has_grm_application_diagnostic());
  EXPECT_EQ(operation->code_diagnostic(), "note");
}

TEST(DiagnosticsLogTest, ScopesNestAndVanishWhenEmpty) {
  TextnormDiagnostics diagnostics;
  { RecursiveDiagnosticsScope scope("outer", &diagnostics); }
  // Closing an unused scope must remove its operation, the stream opened for it and the mark,
  // leaving the root with no field set.
  EXPECT_EQ(diagnostics.DebugString(), "");

  {
    RecursiveDiagnosticsScope outer("outer", &diagnostics);
    {
      RecursiveDiagnosticsScope inner("inner", &diagnostics);
      // Given the root, the note still lands two levels down, because both the root and the level
      // under "outer" are marked at this moment.
      DiagnosticsLog("leaf", &diagnostics).Append("deep");
    }
    // The inner scope has closed, so this goes beside "inner" in the level under "outer".
    DiagnosticsLog("mid", &diagnostics).Append("middle");
  }
  DiagnosticsLog("top", &diagnostics).Append("top");
  // The mark must be absent rather than set to false, which would still show in the printed
  // record.
  EXPECT_FALSE(diagnostics.has_append_recursively());
  EXPECT_EQ(Components(diagnostics), "outer1 top1 ");
  const TextnormDiagnostics& nested =
      diagnostics.stream_diagnostics(0).operation(0).recursive_diagnostic();
  EXPECT_EQ(Components(nested), "inner1 mid1 ");
  EXPECT_EQ(nested.stream_diagnostics(0)
                .operation(0)
                .recursive_diagnostic()
                .stream_diagnostics(0)
                .operation(0)
                .code_diagnostic(),
            "deep");

  // Covers the destructor too, which runs at the end of the test with no level to close.
  RecursiveDiagnosticsScope null_scope("none", nullptr);  // does nothing
}

TEST(DiagnosticsLogTest, BrokenNestingRecordsAtTheLevelReached) {
  TextnormDiagnostics diagnostics;
  // Sets the mark by hand with no nested level behind it, a state that an open scope does not
  // produce.
  diagnostics.set_append_recursively(true);
  ::testing::internal::CaptureStderr();
  // The tree is still empty, so the first error is logged and the operation is added to the root.
  // The next call finds that operation without a nested level, which gives the second error.
  DiagnosticsLog::AddOperation("A", &diagnostics);
  // Now the last operation is not a nested level.
  DiagnosticsLog::AddOperation("A", &diagnostics);
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("but noStreamDiagnostics protos present!"),
            std::string::npos);
  EXPECT_NE(log.find("has no recursive TextnormDiagnostics!"),
            std::string::npos);
  // Both operations stayed at the root and share one stream, so neither was lost to the broken
  // nesting.
  EXPECT_EQ(Components(diagnostics), "A2 ");
}

}  // namespace
}  // namespace tts
}  // namespace zovoru
