#include "zovoru/tts/engine/pipeline/resources/grm_manager_resource.h"

#include <memory>
#include <string>
#include <utility>

#include "gtest/gtest.h"
#include "zovoru/portable/fst/best_path_testutil.h"
#include "zovoru/tts/engine/pipeline/core/tts_error_codes.h"
#include "zovoru/tts/engine/pipeline/resources/resources_testutil.h"
#include "zovoru/tts/engine/textnorm/base/grm_archive_testutil.h"
#include "zovoru/tts/engine/textnorm/base/grm_core.h"
// OpenFst after the engine's logging.
#include <fst/arcsort.h>
#include <fst/fst.h>

namespace zovoru {
namespace tts {
namespace {

using grm_archive_testing::Copy;
using grm_archive_testing::Cross;
using grm_archive_testing::GrammarArchive;
using testing_util::LoadDef;
using testing_util::TestFiles;

const char kLookAheadType[] =
    "compact_low_order_label_densifying_1124_shrunk_array_ilabel_lookahead";

class GrmManagerResourceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GrammarArchive archive;
    archive.Add("A", Cross("a", "x"));
    archive.Add("C", Copy("c"));
    std::unique_ptr<fst::Fst<fst::StdArc>> look_ahead(
        fst::Convert(Cross("l", "y"), kLookAheadType));
    ASSERT_NE(look_ahead, nullptr);
    archive.AddFst("LOOK", *look_ahead);
    files_.Add("voice/g.far", archive.Bytes());
    files_.Add("voice/junk.far", "not an archive");
    // A rule with a loop that reads nothing at a negative cost: a rewrite
    // through it would never end.
    fst::StdVectorFst loop;
    loop.SetStart(loop.AddState());
    loop.SetFinal(0, 0);
    loop.AddArc(0, fst::StdArc(0, 0, -1, 0));
    GrammarArchive looping;
    looping.Add("A", Cross("a", "x"));
    looping.Add("REWRITE", loop);
    files_.Add("voice/loop.far", looping.Bytes());
  }

  Res Load(const std::string& params_text, std::string* log = nullptr) {
    ::testing::internal::CaptureStderr();
    const Res res = LoadDef("grm", "GrmManager", params_text, &mgr_);
    const std::string captured = ::testing::internal::GetCapturedStderr();
    if (log != nullptr) *log = captured;
    return res;
  }

  TestFiles files_;
  vrella::ResourceManager mgr_;
};

TEST_F(GrmManagerResourceTest, LoadsAndChecksTheListedNames) {
  ASSERT_TRUE(Load(R"([zovoru.tts.GrmFarResourceParams.id] {
                        fst_names: "A" fst_names: "A"
                        data_source { path: "g.far" } })")
                  .ok());
  const GrmManager* grammar = nullptr;
  ASSERT_TRUE(mgr_.GetResource("grm", &grammar).ok());
  std::string output;
  EXPECT_TRUE(grammar->RewriteBytes("A", "a", &output, ""));
  EXPECT_EQ(output, "x");
  EXPECT_NE(grammar->GetFst("C"), nullptr);  // served although not listed
  // The look-ahead rule was expanded while loading and still composes with
  // a relabelled input.
  ASSERT_NE(grammar->GetFst("LOOK"), nullptr);
  EXPECT_EQ(grammar->GetFst("LOOK")->Type(), kLookAheadType);
  GrmCore core("test");
  core.set_grm_manager(grammar);
  fst::StdVectorFst input, composed;
  GrmCore::StringToFst("l", &input);
  ASSERT_TRUE(core.RewriteFst("LOOK", GrmCore::kLookAheadRequired, &input,
                              &composed, nullptr));
  ASSERT_TRUE(GrmCore::FstToString(composed, &output));
  EXPECT_EQ(output, "y");
  EXPECT_EQ(const_cast<GrmManager*>(grammar)->ExpandLookAheadFsts(), 0);
}

TEST_F(GrmManagerResourceTest, Failures) {
  const struct {
    std::string params;
    std::string message;
    std::string log;
  } cases[] = {
      {R"([zovoru.tts.GrmFarResourceParams.id] {
            fst_names: "A" fst_names: "B" fst_names: "C"
            data_source { path: "g.far" } })",
       "Failed to find FST with name B", ""},
      {R"([zovoru.tts.DataSourceParams.id] { path: "g.far" })",
       "Failed to parse GRM data source",
       "No path specified for data resource!"},
      {R"([zovoru.tts.GrmFarResourceParams.id] {
            data_source { path: "missing.far" } })",
       "Failed to parse GRM data source", "voice/missing.far"},
      {R"([zovoru.tts.GrmFarResourceParams.id] {
            data_source { path: "junk.far" } })",
       "Failed to load FST from junk.far", "Failed to open FAR from"},
      {R"([zovoru.tts.GrmFarResourceParams.id] {
            data_source { path: "loop.far" } })",
       "Failed to load FST from loop.far",
       "Bad FST in the entry for key \"REWRITE\": no rewrite through it has "
       "a best path: a cycle of arcs that read nothing costs less than "
       "nothing"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.params);
    std::string log;
    const Res res = Load(c.params, &log);
    EXPECT_EQ(res.code(), TTS_INITIALIZATION_ERROR);
    EXPECT_EQ(res.message(), c.message);
    EXPECT_NE(log.find(c.log), std::string::npos) << log;
    const GrmManager* grammar = nullptr;
    EXPECT_FALSE(mgr_.GetResource("grm", &grammar).ok());
  }
}

// Costs below zero where no cycle of them lies on a successful path: a
// chain of 17,001 states that read nothing at -1 per arc, every cycle
// through it at +1 or more (a first-in, first-out look for cycles of
// negative cost needs about 17,001^2 steps over it), and a loop at -1 on a
// state that leads nowhere. The voice's archive loads, and texts rewrite as
// OpenFst's own search (without a bound) rewrites them.
TEST_F(GrmManagerResourceTest, NegativeCostsOffNegativeCyclesLoad) {
  GrammarArchive archive;
  archive.Add("REWRITE", nlp_fst::best_path_testing::NegativeChainRule(17001));
  archive.Add("DEAD_END", nlp_fst::best_path_testing::DeadNegativeLoopRule());
  files_.Add("voice/negative.far", archive.Bytes());
  std::string log;
  ASSERT_TRUE(Load(R"([zovoru.tts.GrmFarResourceParams.id] {
                        fst_names: "REWRITE" fst_names: "DEAD_END"
                        data_source { path: "negative.far" } })",
                   &log)
                  .ok())
      << log;
  const GrmManager* grammar = nullptr;
  ASSERT_TRUE(mgr_.GetResource("grm", &grammar).ok());
  for (const char* rule : {"REWRITE", "DEAD_END"}) {
    for (const std::string text : {"abc", "a cat and 12 dogs"}) {
      std::string output;
      EXPECT_TRUE(grammar->RewriteBytes(rule, text, &output, "")) << rule;
      EXPECT_EQ(output, text) << rule;
    }
  }
}

// Unweighted rules store every weight as 0, in no bits, and so do the next
// states of a rule's self-loops: a voice's archive holding such rules of
// more than 2^20 arcs, in the compact grammar type, loads and rewrites.
TEST_F(GrmManagerResourceTest, LargeUnweightedCompactRulesLoad) {
  const char kCompactType[] =
      "compact_low_order_label_densifying_1124_shrunk_array";
  constexpr int kArcs = (1 << 20) + 1000;
  // Lower case to upper case along a chain whose states are all final.
  fst::StdVectorFst chain;
  chain.SetStart(chain.AddState());
  for (int i = 0; i < kArcs; ++i) {
    const int next = chain.AddState();
    chain.AddArc(i, fst::StdArc('a' + i % 26, 'A' + i % 26, 0, next));
    chain.SetFinal(i, 0);
  }
  chain.SetFinal(kArcs, 0);
  // Any lower-case letter, copied, on one state's self-loops.
  fst::StdVectorFst loops;
  loops.SetStart(loops.AddState());
  loops.SetFinal(0, 0);
  for (int i = 0; i < kArcs; ++i) {
    loops.AddArc(0, fst::StdArc('a' + i % 26, 'a' + i % 26, 0, 0));
  }
  // One self-loop over and over, on a state that is not final: a rule that
  // accepts nothing, stored with no bits in any field.
  fst::StdVectorFst same_loops;
  same_loops.SetStart(same_loops.AddState());
  for (int i = 0; i < kArcs; ++i) {
    same_loops.AddArc(0, fst::StdArc('a', 'a', 0, 0));
  }
  GrammarArchive archive;
  archive.Add("A", Cross("a", "x"));
  for (const auto& rule :
       {std::make_pair("CHAIN", &chain), std::make_pair("LOOPS", &loops),
        std::make_pair("SAME_LOOPS", &same_loops)}) {
    fst::ArcSort(rule.second, fst::ILabelCompare<fst::StdArc>());
    std::unique_ptr<fst::Fst<fst::StdArc>> compact(
        fst::Convert(*rule.second, kCompactType));
    ASSERT_NE(compact, nullptr) << rule.first;
    archive.AddFst(rule.first, *compact);
  }
  files_.Add("voice/large.far", archive.Bytes());

  std::string log;
  ASSERT_TRUE(Load(R"([zovoru.tts.GrmFarResourceParams.id] {
                        fst_names: "CHAIN" fst_names: "LOOPS"
                        fst_names: "SAME_LOOPS"
                        data_source { path: "large.far" } })",
                   &log)
                  .ok())
      << log;
  const GrmManager* grammar = nullptr;
  ASSERT_TRUE(mgr_.GetResource("grm", &grammar).ok());
  for (const char* name : {"CHAIN", "LOOPS", "SAME_LOOPS"}) {
    ASSERT_NE(grammar->GetFst(name), nullptr) << name;
    EXPECT_EQ(grammar->GetFst(name)->Type(), kCompactType) << name;
  }
  EXPECT_EQ(grammar->GetFst("SAME_LOOPS")->NumArcs(0), kArcs);
  std::string output;
  EXPECT_TRUE(grammar->RewriteBytes("CHAIN", "abcd", &output, ""));
  EXPECT_EQ(output, "ABCD");
  EXPECT_TRUE(grammar->RewriteBytes("LOOPS", "zebra", &output, ""));
  EXPECT_EQ(output, "zebra");
}

}  // namespace
}  // namespace tts
}  // namespace zovoru
