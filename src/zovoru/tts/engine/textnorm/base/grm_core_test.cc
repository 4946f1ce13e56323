/*
 * Checks GrmCore, partly through a minimal GrmAlgorithm step and partly directly, against a small
 * grammar built in memory for each test. The tests follow a rule application from set-up through
 * the string and FST rewrites to the diagnostics, and look at what remains after a failure: the
 * return value, the untouched output, the log text and the record. Two tests build harder
 * conditions, a rule whose stored bytes lead to a state that does not exist and a text converted
 * under a memory bound that refuses it. Log messages are matched as substrings of the captured
 * stderr, so rewording an error in the core breaks tests here.
 */
#include "zovoru/tts/engine/textnorm/base/grm_core.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>

#include "gtest/gtest.h"
#include "zovoru/portable/compat/base/load_memory_meter.h"
#include "zovoru/portable/compat/base/load_memory_meter_testutil.h"
#include "zovoru/tts/engine/nlp/fst/in_place_const_fst.h"
#include "zovoru/tts/engine/textnorm/base/grm_archive_testutil.h"
#include "zovoru/tts/engine/textnorm/base/textnorm_algorithm.h"
#include "zovoru/tts/platforms/brisel_vesk/vesk_memory_file_resource.h"
// OpenFst after the engine's logging.
#include <fst/const-fst.h>
#include <fst/equal.h>
#include <fst/string.h>
#include <fst/vector-fst.h>

namespace zovoru {
namespace tts {
namespace {

using grm_archive_testing::AnyOf;
using grm_archive_testing::Closure;
using grm_archive_testing::Copy;
using grm_archive_testing::Cross;
using grm_archive_testing::GrammarArchive;
using grm_archive_testing::Union;

// A step that only exposes the base.
class PlainGrm : public GrmAlgorithm {
 public:
  // The name given here is the component name that the diagnostics tests look for.
  PlainGrm() : GrmAlgorithm("plain_grm") {}
  bool Apply(Utterance*, bool) const override { return true; }
};

// The grammar is rebuilt for every test, because gtest makes a new fixture object each time; a
// test may therefore not rely on rules set by another.
class GrmCoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GrammarArchive archive;
    // "ab" -> "x", "abc" -> "y", everything else rejected.
    archive.Add("RULE", Union({Cross("ab", "x"), Cross("abc", "y")}));
    // Any lower-case text, copied, with "a" also read as "A" at a cost.
    archive.Add("MANY", Closure(Union({AnyOf("abc"), Cross("a", "A", 1)})));
    // A fatal assertion in SetUp keeps the test body from running against an empty grammar.
    ASSERT_TRUE(archive.LoadInto(&grammar_));
  }

  // Runs the body at once and returns what it wrote to stderr. The body's result has to leave
  // through a captured variable, which is why the tests keep an `ok` outside the lambda. Calls
  // must not be nested, since gtest allows one stderr capture at a time.
  static std::string Log(const std::function<void()>& body) {
    ::testing::internal::CaptureStderr();
    body();
    return ::testing::internal::GetCapturedStderr();
  }

  // Cores hold only a bare pointer to this manager, which is valid because the fixture outlives
  // the locals of a test body.
  GrmManager grammar_;
};

TEST_F(GrmCoreTest, InitRequiresManagerAndRule) {
  PlainGrm no_rule;
  // With no rule set, Init succeeds even without a manager, so a step whose grammar is optional
  // can still be started.
  EXPECT_TRUE(no_rule.Init());
  EXPECT_FALSE(no_rule.IsInitialized());

  PlainGrm no_manager;
  no_manager.set_rule("RULE");
  bool ok = true;
  EXPECT_NE(
      Log([&] { ok = no_manager.Init(); }).find("No grammar manager supplied!"),
      std::string::npos);
  EXPECT_FALSE(ok);
  // A null manager is refused before it is stored, whereas the missing rule below is noticed after
  // the manager has been stored; hence the opposite expectations for IsInitialized().
  EXPECT_FALSE(no_manager.IsInitialized());

  PlainGrm missing;
  missing.set_rule("REWRITE");
  missing.set_grm_manager(&grammar_);
  EXPECT_NE(Log([&] {
              ok = missing.Init();
            }).find("Grammar must contain FST \"REWRITE\""),
            std::string::npos);
  EXPECT_FALSE(ok);
  EXPECT_TRUE(missing.IsInitialized());

  PlainGrm good;
  good.set_grm_manager(&grammar_);
  good.set_rule("RULE");
  EXPECT_TRUE(good.Init());
  EXPECT_TRUE(good.HasRule("MANY"));
  // The empty name passes without a lookup, so no log is captured for it.
  EXPECT_TRUE(good.CheckRuleIfSet(""));
  EXPECT_NE(Log([&] {
              ok = good.CheckRule("NONE");
            }).find("Grammar doesn't contain required rule NONE"),
            std::string::npos);
  EXPECT_FALSE(ok);
}

TEST_F(GrmCoreTest, RewritesAndRecordsEachApplication) {
  PlainGrm step;
  step.set_grm_manager(&grammar_);
  ASSERT_TRUE(step.Init());
  TextnormDiagnostics diagnostics;
  // A value that no rule produces, so that an untouched output can be told from an emptied one.
  std::string output = "kept";
  EXPECT_FALSE(step.Rewrite("RULE", "zz", &output, &diagnostics));
  EXPECT_EQ(output, "kept");
  EXPECT_TRUE(step.Rewrite("RULE", "abc", "", &output, &diagnostics));
  EXPECT_EQ(output, "y");
  // The empty text matches neither "ab" nor "abc". The null record also shows that a rewrite works
  // without diagnostics, and the stream counts below do not include this call.
  EXPECT_FALSE(step.Rewrite("RULE", "", &output, nullptr));

  // Another component in between starts a new stream.
  GrmCore other("other");
  other.set_grm_manager(&grammar_);
  other.Rewrite("RULE", "ab", &output, &diagnostics);
  step.Rewrite("RULE", "ab", &output, &diagnostics);

  // The recorded calls were plain_grm twice, other once, plain_grm once. Only neighbours with the
  // same name are merged, which gives streams of 2, 1 and 1 operations.
  ASSERT_EQ(diagnostics.stream_diagnostics_size(), 3);
  const StreamDiagnostics& first = diagnostics.stream_diagnostics(0);
  EXPECT_EQ(first.component(), "plain_grm");
  ASSERT_EQ(first.operation_size(), 2);
  const GrmApplicationDiagnostics& rejected =
      first.operation(0).grm_application_diagnostic();
  EXPECT_EQ(rejected.rule(), "RULE");
  EXPECT_EQ(rejected.input(), "zz");
  EXPECT_FALSE(rejected.accepted());
  EXPECT_FALSE(rejected.has_result());
  // The time is set explicitly to 0 rather than left out, so presence and value are checked
  // separately.
  EXPECT_TRUE(rejected.has_elapsed_time_ms());
  EXPECT_EQ(rejected.elapsed_time_ms(), 0);
  EXPECT_EQ(first.operation(1).grm_application_diagnostic().result(), "y");
  EXPECT_EQ(diagnostics.stream_diagnostics(1).component(), "other");
  EXPECT_EQ(diagnostics.stream_diagnostics(2).component(), "plain_grm");
}

TEST_F(GrmCoreTest, FstApplicationsKeepEveryPathAndListPathsOnRequest) {
  fst::StdVectorFst input;
  ASSERT_TRUE(GrmCore::StringToFst("ab", &input));
  TextnormDiagnostics diagnostics;

  // The name is the second entry of the input list, so this fails if the list is compared as a
  // whole instead of being split at the commas.
  GrmCore listed("listed", "x,listed", "listed");
  listed.set_grm_manager(&grammar_);
  fst::StdVectorFst output;
  ASSERT_TRUE(listed.ApplyRule("MANY", input, &output, &diagnostics));
  std::string best;
  ASSERT_TRUE(GrmCore::FstToString(output, &best));
  // "Ab" is also an output but costs 1 more than the plain copy, so the best path is "ab".
  EXPECT_EQ(best, "ab");
  const GrmApplicationDiagnostics& record = diagnostics.stream_diagnostics(0)
                                                .operation(0)
                                                .grm_application_diagnostic();
  EXPECT_EQ(record.input(), "ab");
  EXPECT_EQ(record.result(), "ab");
  // A text is a linear acceptor and so has exactly one path.
  ASSERT_EQ(record.input_paths_size(), 1);
  ASSERT_EQ(record.output_paths_size(), 2);  // both readings of "a" kept
  EXPECT_EQ(record.output_paths(0), "Ab");
  EXPECT_EQ(record.output_paths(1), "ab");

  // Default lists name no component: no paths.
  GrmCore plain("plain");
  plain.set_grm_manager(&grammar_);
  fst::StdVectorFst rejected;
  fst::StdVectorFst bad_input;
  GrmCore::StringToFst("zz", &bad_input);
  // "z" is outside the rule's alphabet, so the composition is empty. That is a recorded rejection,
  // not an error.
  EXPECT_FALSE(plain.ApplyRule("MANY", bad_input, "", &rejected, &diagnostics));
  // The rule is a plain vector FST, so nothing can be relabelled; optional mode goes on
  // regardless, while required mode would fail for the same rule.
  ASSERT_TRUE(plain.RewriteFst("MANY", GrmCore::kLookAheadOptional, &input,
                               &output, &diagnostics));
  const StreamDiagnostics& stream = diagnostics.stream_diagnostics(1);
  // The rejection and the accepted rewrite share one stream, since no other core recorded in
  // between.
  ASSERT_EQ(stream.operation_size(), 2);
  EXPECT_FALSE(stream.operation(0).grm_application_diagnostic().has_result());
  EXPECT_FALSE(stream.operation(0).grm_application_diagnostic().accepted());
  EXPECT_EQ(
      stream.operation(1).grm_application_diagnostic().output_paths_size(), 0);
}

TEST_F(GrmCoreTest, RewriteFstFailuresRecordNothing) {
  GrmCore core("core");
  core.set_grm_manager(&grammar_);
  fst::StdVectorFst input, output;
  GrmCore::StringToFst("ab", &input);
  TextnormDiagnostics diagnostics;
  bool ok = true;
  EXPECT_NE(Log([&] {
              // The rule is looked up before anything is composed, so this ends without touching
              // the input.
              ok = core.RewriteFst("NONE", GrmCore::kLookAheadNone, &input,
                                   &output, &diagnostics);
            }).find("Failed to find input FST NONE"),
            std::string::npos);
  EXPECT_FALSE(ok);
  EXPECT_NE(Log([&] {
              ok = core.RewriteFst("MANY", GrmCore::kLookAheadRequired, &input,
                                   &output, &diagnostics);
            }).find("Failed to relabel input FST (unknown type: vector)."),
            std::string::npos);
  EXPECT_FALSE(ok);
  // Both calls ended before a composition was made, and only a finished composition is recorded,
  // so not even an empty stream was added.
  EXPECT_EQ(diagnostics.stream_diagnostics_size(), 0);
}

TEST_F(GrmCoreTest, RulesUsedInPlaceFailWhereTheyAreDamaged) {
  // "ab" -> "x" as the grammar tool stores rules (a const FST, its arrays
  // aligned) in the host's in-memory file table, where it is used in place;
  // its first arc, found by its cost, is made to lead past the states.
  constexpr float kMark = 1234.5f;
  fst::StdVectorFst rule = Cross("ab", "x");
  {
    // The iterator writes the marked weight into the FST itself, so the mark ends up in the
    // archive's bytes, where it can be searched for.
    fst::MutableArcIterator<fst::StdVectorFst> first(&rule, rule.Start());
    fst::StdArc arc = first.Value();
    arc.weight = kMark;
    first.SetValue(arc);
  }
  GrammarArchive archive;
  archive.AddFst("DAMAGED", fst::StdConstFst(rule));
  // The flag is global to the process, so it is changed only while the bytes are written and then
  // put back for the tests that follow.
  const bool align = FLAGS_fst_align;
  FLAGS_fst_align = true;
  std::string bytes = archive.Bytes();
  FLAGS_fst_align = align;
  // Searches for the four raw bytes of the float, which works because the writer stores weights in
  // memory form. The mark must occur nowhere earlier in the archive, or the wrong bytes would be
  // overwritten.
  const size_t mark =
      bytes.find(std::string(reinterpret_cast<const char*>(&kMark), 4));
  ASSERT_NE(mark, std::string::npos);
  const int32 past_the_states = 1000;
  // In a standard arc the next state follows the weight, four bytes further on. Writing 1000 there
  // points the arc past a rule of 4 states while the size of the archive stays the same.
  std::memcpy(&bytes[mark + 4], &past_the_states, 4);
  // The table's bytes stay for the whole process.
  static const std::string* const stored = new std::string(bytes);
  ASSERT_TRUE(VeskMemoryFileResource::AddFile("damaged_rule.far",
                                              stored->data(), stored->size()));
  std::unique_ptr<FileResource> file(
      VeskMemoryFileResource::Create("damaged_rule.far", 0));
  ASSERT_NE(file, nullptr);
  GrmManager grammar;
  // Loading checks every state of the archive's rules and refuses it.
  const std::string load_log =
      Log([&] { EXPECT_FALSE(grammar.LoadArchive(file.get())); });
  EXPECT_NE(load_log.find("leads to state 1000 of 4: the rule \"DAMAGED\""),
            std::string::npos)
      << load_log;
  EXPECT_NE(load_log.find("Bad FST in the entry for key \"DAMAGED\""),
            std::string::npos)
      << load_log;
  // The same rule used in place without that check, as a stage may set it:
  // its damage is found where a rewrite reaches it. The entry's FST follows
  // the archive header and the key.
  std::istringstream entry(*stored);
  entry.seekg(8 + 4 + 7);
  std::string problem;
  grammar.SetFst("DAMAGED",
                 ReadConstFstInPlace(&entry, stored->data(), stored->size(),
                                     "the rule \"DAMAGED\"", &problem));
  ASSERT_NE(grammar.GetFst("DAMAGED"), nullptr) << problem;
  // Makes sure that the rule really is read from the stored bytes; a converted copy would not
  // exercise the check made during composition.
  ASSERT_EQ(grammar.GetFst("DAMAGED")->Type(), InPlaceConstFst::kType);

  GrmCore core("core");
  core.set_grm_manager(&grammar);
  fst::StdVectorFst input, output;
  GrmCore::StringToFst("ab", &input);
  bool ok = true;
  const std::string log = Log([&] {
    // The damaged arc leaves the start state, so composing "ab" is certain to reach it. No
    // look-ahead mode is asked for, so the failure cannot come from relabelling.
    ok = core.RewriteFst("DAMAGED", GrmCore::kLookAheadNone, &input, &output,
                         nullptr);
  });
  EXPECT_FALSE(ok);
  EXPECT_NE(log.find("leads to state 1000 of 4: the rule \"DAMAGED\""),
            std::string::npos)
      << log;
  // Two messages are expected: one from the FST, naming the bad state, and one from RewriteFst,
  // naming the rule after it saw the error property.
  EXPECT_NE(log.find("Failed to apply the damaged rule DAMAGED"),
            std::string::npos)
      << log;
  // The manager's own rewrites through the rule fail as well.
  std::string rewritten;
  EXPECT_NE(Log([&] {
              ok = grammar.RewriteBytes("DAMAGED", "ab", &rewritten, "");
            }).find("Rule DAMAGED is damaged."),
            std::string::npos);
  EXPECT_FALSE(ok);
}

TEST_F(GrmCoreTest, TextsAndFsts) {
  fst::StdVectorFst empty_text;
  ASSERT_TRUE(GrmCore::StringToFst("", &empty_text));
  // A text of n bytes makes n + 1 states, so the empty text still has one, both start and final,
  // and is accepted at no cost.
  EXPECT_EQ(empty_text.NumStates(), 1);
  EXPECT_EQ(empty_text.Final(0), fst::TropicalWeight::One());

  fst::StdVectorFst cross = Cross("ab", "x");
  std::string text = "old";
  // The same FST read from both sides gives "ab" or "x"; the overload without a side takes the
  // output.
  ASSERT_TRUE(GrmCore::FstToString(cross, &text, /*input_side=*/true));
  EXPECT_EQ(text, "ab");
  ASSERT_TRUE(GrmCore::FstToString(cross, &text));
  EXPECT_EQ(text, "x");

  // No states at all, hence no start state and no path to print.
  fst::StdVectorFst nothing;
  bool ok = true;
  EXPECT_NE(Log([&] {
              ok = GrmCore::FstToString(nothing, &text);
            }).find("Failed to print FST to string."),
            std::string::npos);
  EXPECT_FALSE(ok);
  // Still the value from the last successful call: a failed print must not clear the text.
  EXPECT_EQ(text, "x");
}

// A text made into an acceptor inside a load refused at any bound loses
// nothing (the count of a scope around it comes back to where it began),
// and within the bound it is the acceptor of its bytes, NUL among them.
TEST_F(GrmCoreTest, ATextMadeIntoAnAcceptorInARefusedLoadLosesNothing) {
  const char kText[] = "text \0\xff of a rule's marker";
  // The explicit length keeps the NUL inside the text, where a plain C string would end, and the -
  // 1 drops only the terminator.
  const std::string text(kText, sizeof(kText) - 1);
  // Built by the OpenFst compiler directly, without the reservation that StringToFst makes, so the
  // comparison shows that reserving changes nothing in the result.
  fst::StdVectorFst expected;
  ASSERT_TRUE(
      fst::StringCompiler<fst::StdArc>(fst::TokenType::BYTE)(text, &expected));
  // The conversion is repeated under a range of bounds, so that the refusal falls on different
  // allocations; the lambda reports whether each run stayed within its bound.
  const int refused = zovoru::load_testing::SweepLoadBounds([&](int64_t bound) {
    fst::StdVectorFst made;
    std::string refusal;
    const bool within = zovoru::RunWithinLoadBound(
        zovoru::LoadBound::Fixed("the marker", bound),
        [&] { ASSERT_TRUE(GrmCore::StringToFst(text, &made)); }, &refusal);
    // Swapping with a fresh string gives the message's buffer back, which clear() need not do, so
    // that it is not counted as memory lost by the conversion.
    std::string().swap(refusal);
    if (within) {
      EXPECT_TRUE(fst::Equal(made, expected)) << bound;
      // Passing false asks only for properties already known, so the FST must carry the string
      // property without a new computation.
      EXPECT_EQ(made.Properties(fst::kString, false), fst::kString);
    }
    return within;
  });
  // Guards against a sweep that hardly refuses anything and so would prove little.
  EXPECT_GT(refused, 10);
}

}  // namespace
}  // namespace tts
}  // namespace zovoru
