#include "zovoru/tts/engine/pipeline/resources/grm_manager_resource.h"

#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "zovoru/portable/fst/best_path_testutil.h"
#include "zovoru/tts/engine/pipeline/core/tts_error_codes.h"
#include "zovoru/tts/engine/pipeline/resources/resources_testutil.h"
#include "zovoru/tts/engine/textnorm/base/grm_archive_testutil.h"
#include "zovoru/tts/engine/textnorm/base/grm_core.h"
// OpenFst after the engine's logging.
#include <fst/arcsort.h>
#include <fst/const-fst.h>
#include <fst/fst.h>

namespace zovoru {
namespace tts {
namespace {

using grm_archive_testing::Copy;
using grm_archive_testing::Cross;
using grm_archive_testing::GrammarArchive;
using grm_archive_testing::NoBitsRuleBytes;
using grm_archive_testing::WithEntries;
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
// negative cost needs about 17,001^2 steps over it), a complete acyclic set
// of 1,201 such states with every arc between them, in the worst order for
// such a look (more than 2^27 steps), and a loop at -1 on a state that
// leads nowhere. The voice's archive loads, and texts rewrite as OpenFst's
// own search (without a bound) rewrites them; through the large acyclic
// set, whose composition with a text copies its 720,601 arcs at every
// position, a text may instead pass the bound of one text's work, and then
// fails with a record that names the rule (a set of 301 states stays
// within it).
TEST_F(GrmManagerResourceTest, NegativeCostsOffNegativeCyclesLoad) {
  GrammarArchive archive;
  archive.Add("REWRITE", nlp_fst::best_path_testing::NegativeChainRule(17001));
  archive.Add("DEAD_END", nlp_fst::best_path_testing::DeadNegativeLoopRule());
  // Its arcs as written: a sort by input label leaves them in no order.
  archive.AddFst(
      "DENSE",
      fst::StdConstFst(nlp_fst::best_path_testing::DenseNegativeDagRule(1200)));
  archive.AddFst(
      "DENSE_SMALL",
      fst::StdConstFst(nlp_fst::best_path_testing::DenseNegativeDagRule(300)));
  files_.Add("voice/negative.far", archive.Bytes());
  std::string log;
  ASSERT_TRUE(Load(R"([zovoru.tts.GrmFarResourceParams.id] {
                        fst_names: "REWRITE" fst_names: "DEAD_END"
                        fst_names: "DENSE" fst_names: "DENSE_SMALL"
                        data_source { path: "negative.far" } })",
                   &log)
                  .ok())
      << log;
  const GrmManager* grammar = nullptr;
  ASSERT_TRUE(mgr_.GetResource("grm", &grammar).ok());
  for (const char* rule : {"REWRITE", "DEAD_END", "DENSE_SMALL", "DENSE"}) {
    for (const std::string text : {"abc", "a cat and 12 dogs"}) {
      SCOPED_TRACE(std::string(rule) + ": " + text);
      std::string output;
      testing::internal::CaptureStderr();
      const bool rewritten = grammar->RewriteBytes(rule, text, &output, "");
      const std::string records = testing::internal::GetCapturedStderr();
      if (rewritten || std::string(rule) != "DENSE") {
        EXPECT_TRUE(rewritten) << records;
        EXPECT_EQ(output, text);
      } else {
        EXPECT_THAT(records,
                    ::testing::HasSubstr(
                        "Rewrite with rule DENSE stopped: its "
                        "composition with this text passes the bound"));
      }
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

// A compact rule that accepts nothing stores its counts in no bits: its few
// hundred bytes may claim millions of arcs or states, which no bytes back.
// All such values of one archive share one budget, so that repeating an
// entry cannot multiply them: an archive past the budget is refused, naming
// the entry and the budget, and one within it loads, its rules as they
// were read (a rule of one arc repeated is sorted, also when its header
// does not say so).
TEST_F(GrmManagerResourceTest, ValuesThatNoBytesBackShareOneBudgetPerArchive) {
  const char kCompactType[] =
      "compact_low_order_label_densifying_1124_shrunk_array";
  constexpr uint32 kBudget = uint32{1} << 22;
  // The size of the budget, and of the rules that take it whole.
  const std::string loops = NoBitsRuleBytes(1, kBudget, false);
  const std::string dead = NoBitsRuleBytes(kBudget - 1, 0, false);
  ASSERT_LT(loops.size(), 300u);
  ASSERT_LT(dead.size(), 300u);
  const std::string half_loops = NoBitsRuleBytes(1, kBudget / 2, false);
  const std::string half_dead = NoBitsRuleBytes(kBudget / 2 - 1, 0);
  const std::string small_loops = NoBitsRuleBytes(1, kBudget / 128);
  GrammarArchive base;
  base.Add("A", Cross("a", "x"));
  base.Add("C", Copy("c"));
  // `count` entries of `bytes` named prefix + index, the index as %03d.
  auto repeated = [](const std::string& prefix, const std::string& bytes,
                     int count) {
    std::vector<std::pair<std::string, std::string>> entries;
    for (int i = 0; i < count; ++i) {
      char name[16];
      std::snprintf(name, sizeof(name), "%03d", i);
      entries.emplace_back(prefix + name, bytes);
    }
    return entries;
  };
  auto both = [](std::vector<std::pair<std::string, std::string>> a,
                 const std::vector<std::pair<std::string, std::string>>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  const struct {
    const char* name;
    std::vector<std::pair<std::string, std::string>> entries;
    // The entry refused (its index among all entries, its key, the values
    // it asks for and those left), or none: the archive loads.
    int refused_index;
    const char* refused_key;
    uint32 asked;
    uint32 left;
  } cases[] = {
      {"the loops twenty times", repeated("LOOPS", loops, 20), 3, "LOOPS001",
       kBudget, 0},
      {"the empty states twenty times", repeated("DEAD", dead, 20), 3,
       "DEAD001", kBudget, 0},
      {"more entries of fewer loops", repeated("MANY", small_loops, 200), 130,
       "MANY128", kBudget / 128, 0},
      {"entries just under the cap",
       repeated("UNDER", NoBitsRuleBytes(1, kBudget - 1), 2), 3, "UNDER001",
       kBudget - 1, 1},
      {"the budget whole, in loops and states",
       both(repeated("HALF", half_loops, 1),
            repeated("DEADHALF", half_dead, 1)),
       -1, "", 0, 0},
      {"the budget and one state more",
       both(repeated("HALF", half_loops, 1),
            {{"DEADHALF", NoBitsRuleBytes(kBudget / 2, 0)}}),
       3, "DEADHALF", kBudget / 2 + 1, kBudget / 2},
      {"the budget in many entries", repeated("MANY", small_loops, 128), -1, "",
       0, 0},
  };
  int archive = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The archive's two rules "A" and "C" come first, then the entries.
    const std::string path = "hostile" + std::to_string(archive++) + ".far";
    files_.Add("voice/" + path, WithEntries(base.Bytes(), c.entries));
    vrella::ResourceManager mgr;
    ::testing::internal::CaptureStderr();
    const Res res = LoadDef("grm", "GrmManager",
                            R"([zovoru.tts.GrmFarResourceParams.id] {
                     fst_names: "A" data_source { path: ")" +
                                path + R"(" } })",
                            &mgr);
    const std::string log = ::testing::internal::GetCapturedStderr();
    const GrmManager* grammar = nullptr;
    if (c.refused_index >= 0) {
      EXPECT_EQ(res.code(), TTS_INITIALIZATION_ERROR);
      EXPECT_EQ(res.message(), "Failed to load FST from " + path);
      const std::string key = c.refused_key;
      EXPECT_NE(log.find("Bad FST in the entry for key \"" + key +
                         "\": " + std::to_string(c.asked) +
                         " values that no bytes back, past what is left (" +
                         std::to_string(c.left) +
                         ") of the archive's budget of 4194304 for all its "
                         "entries!"),
                std::string::npos)
          << log;
      EXPECT_NE(
          log.find("Failed to read entry " + std::to_string(c.refused_index) +
                   " (rule \"" + key + "\")"),
          std::string::npos)
          << log;
      EXPECT_FALSE(mgr.GetResource("grm", &grammar).ok());
      continue;
    }
    ASSERT_TRUE(res.ok()) << log;
    ASSERT_TRUE(mgr.GetResource("grm", &grammar).ok());
    std::string output;
    EXPECT_TRUE(grammar->RewriteBytes("A", "a", &output, ""));
    EXPECT_EQ(output, "x");
    for (const auto& entry : c.entries) {
      const fst::Fst<fst::StdArc>* rule = grammar->GetFst(entry.first);
      ASSERT_NE(rule, nullptr) << entry.first;
      EXPECT_EQ(rule->Type(), kCompactType) << entry.first;
    }
    // A rule without final states rewrites nothing.
    EXPECT_FALSE(grammar->RewriteBytes(c.entries[0].first, "a", &output, ""));
  }
}

}  // namespace
}  // namespace tts
}  // namespace zovoru
