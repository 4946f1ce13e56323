/*
 * Checks the text form of tree sets and the registry section by loading small texts, looking up
 * phone names and comparing the PDF numbers, the log messages and the text saved again. Many tests
 * run on a memory source and on a stdio source, since the two are read in different ways but must
 * give the same result. Random trees cover node numbering and line order, and a load under refused
 * allocations covers ownership. The later tests cover the registry, the token limit and the
 * integer lists.
 */
#include "zovoru/kelvo/engine/hmm/decision_trees/regular_decision_tree.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "base/fuzz_seed_testutil.h"
#include "gtest/gtest.h"
#include "zovoru/kelvo/engine/common/core/file_utils.h"
#include "zovoru/kelvo/engine/common/core/stored_form_testutil.h"
#include "zovoru/kelvo/engine/hmm/decision_trees/fast_spec_query.h"
#include "zovoru/kelvo/engine/hmm/decision_trees/regular_decision_tree_io.h"
#include "zovoru/kelvo/engine/hmm/decision_trees/regular_decision_tree_registry.h"
#include "zovoru/portable/compat/base/load_memory_meter.h"
#include "zovoru/portable/compat/base/load_memory_meter_testutil.h"

namespace zovoru {
namespace kelvo {
namespace hmm {
namespace {

using ::zovoru::kelvo::testutil::Kind;
using ::zovoru::kelvo::testutil::LogCapture;
using ::zovoru::kelvo::testutil::Saved;
using ::zovoru::kelvo::testutil::Source;

// Two trees: state 2 asks about the centre phone and then the left phone;
// state 3 is a single leaf. The second header carries a stream list.
const char kSetText[] =
    "QS \"C-a\" { \"*-a+*\",\"*-aa+*\" }\n"
    "QS L-sil { \"sil-*\" }\n"
    "QS C-a { \"*-x+*\" }\n"
    "{*}[2]\n"
    "{\n"
    "   0 C-a -1 \"mcp_s2_3\"\n"
    "  -1 L-sil \"mcp_s2_1\" \"mcp_s2_2\"\n"
    "}\n"
    "{*}[3].stream[1,2,3]\n"
    "   \"mcp_s3_7\"\n";

// The empty stop token makes the set run to the end of the text. The source is gone when this
// returns, while the tests go on using the set, so the set must not depend on the source staying
// alive.
bool LoadSet(const std::string& text, RegularDecisionTreeSet* set,
             Kind kind = Kind::kMemory) {
  Source source(kind, text);
  return LoadRegularDecisionTreeSet(source.get(), "", set);
}

// Looks up without a registry or a prepared query. The state counts the trees of these sets from 0
// and is not the header's number: 0 reaches the tree of {*}[2] in kSetText, and also a lone
// {*}[4].
int32 Lookup(const RegularDecisionTreeSet& set, const std::string& name,
             uint16 state) {
  // No leaf can carry -7, as PDF numbers start at 1, so getting it back means that the lookup left
  // the output untouched.
  int32 pdf = -7;
  set.FindPdfIndex(nullptr, name, state, &pdf, nullptr);
  return pdf;
}

TEST(RegularDecisionTreeTest, LooksUpLeavesByPattern) {
  LogCapture log;
  RegularDecisionTreeSet set;
  ASSERT_TRUE(LoadSet(kSetText, &set));
  // The repeated C-a is reported but does not fail the load.
  EXPECT_EQ(log.Texts(),
            std::vector<std::string>{"Question already exists: 'C-a'"});
  ASSERT_EQ(set.num_trees(), 2);
  EXPECT_EQ(set.trees()[0]->state, 2);
  EXPECT_TRUE(set.trees()[0]->streams.empty());
  EXPECT_EQ(set.trees()[0]->name, "mcp");
  EXPECT_EQ(set.trees()[1]->state, 3);
  EXPECT_EQ(set.trees()[1]->streams, (std::vector<int32>{1, 2, 3}));
  // Expected PDFs, traced from the root: "sil-a+b" answers yes to C-a and ends at mcp_s2_3.
  // "sil-x+b" answers no, goes to node -1, answers yes to L-sil and ends at mcp_s2_2; had the
  // second C-a replaced the first, it would give 3. "k-b+c" answers no twice and ends at mcp_s2_1.
  const struct {
    const char* name;
    uint16 state;
    int32 pdf;
  } cases[] = {
      {"sil-a+b", 0, 3},   // the question's first pattern
      {"x-aa+b", 0, 3},    // its second pattern
      {"sil-x+b", 0, 2},   // the first question's duplicate is ignored
      {"k-b+c", 0, 1},     //
      {"anything", 1, 7},  // a single leaf
      {"k-b+c", 2, -7},    // no tree for the state: untouched
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Lookup(set, c.name, c.state), c.pdf) << c.name << c.state;
  }
  std::vector<std::string> questions;
  std::vector<bool> answers;
  int32 pdf = 0;
  // The trace lists questions and answers from the root down: no to C-a, then yes to L-sil, which
  // leads to PDF 2.
  ASSERT_TRUE(set.FindPdfIndexWithTrace(nullptr, "sil-b+c", 0, &pdf, &questions,
                                        &answers));
  EXPECT_EQ(pdf, 2);
  EXPECT_EQ(questions, (std::vector<std::string>{"C-a", "L-sil"}));
  EXPECT_EQ(answers, (std::vector<bool>{false, true}));
  // A single leaf asks nothing. The vectors still hold the previous trace, so the call has to
  // empty them.
  ASSERT_TRUE(
      set.FindPdfIndexWithTrace(nullptr, "z", 1, &pdf, &questions, &answers));
  EXPECT_TRUE(questions.empty());
}

TEST(RegularDecisionTreeTest, WritesAndReadsBackTheSameSet) {
  RegularDecisionTreeSet set;
  {
    LogCapture log;
    ASSERT_TRUE(LoadSet(kSetText, &set));
  }
  // The saved text differs in spacing from kSetText, so it is compared with a second save below
  // and not with the input.
  const std::string text = Saved(
      [&](tts::FileResource* f) { return SaveRegularDecisionTreeSet(f, set); });
  EXPECT_NE(text.find("{*}[3].stream[1,2,3]\n \"mcp_s3_7\"\n\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("{*}[2]\n{\n  0 C-a"), std::string::npos) << text;
  EXPECT_NE(text.find("     -1    "), std::string::npos) << text;
  for (Kind kind : {Kind::kStdio, Kind::kMemory}) {
    RegularDecisionTreeSet again;
    ASSERT_TRUE(LoadSet(text, &again, kind));
    // Saving the reloaded set must give the same bytes, which also covers what the lookups below
    // do not reach, such as the stream list.
    EXPECT_EQ(Saved([&](tts::FileResource* f) {
                return SaveRegularDecisionTreeSet(f, again);
              }),
              text);
    for (const char* name : {"sil-a+b", "sil-x+b", "k-b+c"}) {
      EXPECT_EQ(Lookup(again, name, 0), Lookup(set, name, 0));
    }
  }
  // The descending key order puts the root, 0, ahead of the negative inner nodes.
  std::map<int32, const RegularTreeNode*, std::greater<int32>> inner;
  CollectInnerNodes(set.trees()[0]->root_node(), &inner);
  std::vector<int32> order;
  for (const auto& entry : inner) order.push_back(entry.first);
  EXPECT_EQ(order, (std::vector<int32>{0, -1}));
}

TEST(RegularDecisionTreeTest, ReadsTheCompactForms) {
  // A single node line without braces; a comma inside quotes splits tokens.
  RegularDecisionTreeSet set;
  // E has empty braces and F has none at all; both become questions without patterns. The tree
  // body starts on the header's own line, and leaf names may stand in single or double quotes.
  ASSERT_TRUE(LoadSet(
      "QS Q { \"a,b\" }\nQS E {}\nQS F x\n{*}[4] 0 Q 'n_2' \"y_1\"\n", &set));
  ASSERT_EQ(set.num_trees(), 1);
  EXPECT_EQ(set.trees()[0]->state, 4);
  const auto* q = static_cast<const PattMatchQuestion*>(set.questions().Get(0));
  // The comma ends the first token even though a quote is open. The second token does not start
  // with a quote, so the closing quote stays in it as an ordinary character.
  EXPECT_EQ(q->patterns(), (std::vector<std::string>{"a", "b\""}));
  EXPECT_TRUE(static_cast<const PattMatchQuestion*>(set.questions().Get(1))
                  ->patterns()
                  .empty());
  EXPECT_TRUE(static_cast<const PattMatchQuestion*>(set.questions().Get(2))
                  ->patterns()
                  .empty());
  // "a" matches the first pattern and takes the yes child y_1. "b" differs from the second pattern
  // by the quote kept in it, so it takes the no child n_2.
  EXPECT_EQ(Lookup(set, "a", 0), 1);
  EXPECT_EQ(Lookup(set, "b", 0), 2);
}

TEST(RegularDecisionTreeTest, BrokenSetsAreRefused) {
  // Each text is paired with the start of a message its load must log. For example, a line for
  // node -2 fails when no earlier line named -2 as a child, and a node -1 that is named but never
  // described stays without children and so has no PDF. The last text makes two nodes numbered -1,
  // under 0 and under -1, but has three lines for -1.
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"QS Q { \"a\" }\n", "No trees loaded!"},
      {"{*}[2] { 0 Q a_1 b_2 }", "No question for \"Q\""},
      {"QS Q { \"a\" }\n{*}[2] { 0 Q -1 b_2\n -2 Q a_1 c_3 }",
       // Then the file's path.
       "Can't find node \"-2\" under leaf b_2 in tree  in "},
      // A childless inner node and a leaf numbered 0 have no PDF.
      {"QS Q { \"a\" }\n{*}[2] { 0 Q -1 b_2 }",
       "[hmm decision tree] Leaf \"\" of tree 2 has no PDF number above 0"},
      {"QS Q { \"a\" }\n{*}[2] { 0 Q a_0 b_2 }",
       "[hmm decision tree] Leaf \"a_0\" of tree 2 has no PDF number above 0"},
      {"QS Q { \"a\" }\n{*}[2] { 0 Q a_1 b_2 \n 0 Q a_1 b_2 \n 0 Q c_1",
       "Failed to load tree!"},
      {"QS Q { \"a", "No trees loaded!"},
      {"{*}[2] \"leaf", "File end within quoted string"},
      {"QS Q { \"a\" }\n{*}[2] { 0 Q -1 b_2 \n -1 Q -1 c_3\n -1 Q a_1 d_4\n"
       " -1 Q e_5 f_6 }",
       "[hmm decision tree] Node -1 described twice in tree a"},
  };
  // Read in place from memory and byte by byte from a file alike.
  for (Kind kind : {Kind::kStdio, Kind::kMemory}) {
    SCOPED_TRACE(kind == Kind::kStdio ? "stdio" : "memory");
    for (const auto& c : cases) {
      LogCapture log;
      RegularDecisionTreeSet set;
      EXPECT_FALSE(LoadSet(c.text, &set, kind)) << c.text;
      const std::vector<std::string> texts = log.Texts();
      const std::string message = c.message;
      // One matching record is enough, as a failure may log several. Comparing the beginning alone
      // allows for endings such as the file's path.
      EXPECT_TRUE(std::any_of(texts.begin(), texts.end(),
                              [&message](const std::string& text) {
                                return text.compare(0, message.size(),
                                                    message) == 0;
                              }))
          << c.text << "\n"
          << log.text();
    }
    // 1500 bytes without a separator cannot fit the token buffer, and that has to be the first
    // thing reported.
    LogCapture log;
    RegularDecisionTreeSet set;
    EXPECT_FALSE(LoadSet(std::string(1500, 'x'), &set, kind));
    EXPECT_EQ(log.Texts().front(), "String too long");
  }
}

// Random trees whose inner nodes carry indexes of every kind (the usual
// 0, -1, -2 ... in any order, indexes far below them, positive ones) and
// whose lines come in any order that names a node after the line that
// made it: each reads back as written, the leaves' PDF numbers too, from
// memory and from a file alike.
TEST(RegularDecisionTreeTest, ReadsTreesWhoseLinesComeInAnyOrder) {
  // The fixed seed makes the generator give the same numbers on each run, so a failing round can
  // be repeated.
  std::mt19937 random(20261231);
  const char* const kQuestions[] = {"Q0", "Q1", "Q2", "Q3"};
  std::string questions;
  for (const char* name : kQuestions) {
    questions += std::string("QS ") + name + " { \"*-" + name + "+*\" }\n";
  }
  for (int round = 0; round < 200; ++round) {
    SCOPED_TRACE(round);
    // Inner nodes 0 .. n-1 (0 the root); a child is an inner node's number
    // or, below 0, the leaf -1 - child.
    struct Inner {
      int32 index;
      int question;
      int no, yes;
    };
    // Between 1 and 60 inner nodes; a single one gives a root with two leaves.
    const int n = 1 + static_cast<int>(random() % 60);
    std::vector<Inner> inner(n);
    std::vector<int32> indexes;
    // The pool holds -1 down to -(3n + 9), more values than there are nodes, so after the shuffle
    // the indexes used have gaps and no order.
    for (int i = 1; i < 3 * n + 10; ++i) indexes.push_back(-i);
    std::shuffle(indexes.begin(), indexes.end(), random);
    for (int i = 1; i < n; ++i) {
      // About a quarter of the indexes leave the pool. Adding i, which is below 60, to a multiple
      // of 1000 keeps them distinct: with i = 5 and a random part of 2 the far negative one is
      // -1002005 and the positive one 2006. The pool never goes below -189, so it cannot meet
      // either range.
      switch (random() % 8) {
        case 0:
          indexes[i] =
              -1000000 - static_cast<int32>(random() % 1000) * 1000 - i;
          break;
        case 1:
          indexes[i] = 1 + static_cast<int32>(random() % 1000) * 1000 + i;
          break;
        default:
          break;
      }
    }
    indexes[0] = 0;
    // The lowest int32 is written as a subtraction because 2147483648 does not fit an int before
    // the minus sign is applied.
    if (n > 2 && round % 5 == 0) indexes[n - 1] = -2147483647 - 1;
    int leaves = 0;
    // Open child slots: (node, 0 for no, 1 for yes).
    std::vector<std::pair<int, int>> open = {{0, 0}, {0, 1}};
    for (int i = 0; i < n; ++i) {
      inner[i].index = indexes[i];
      inner[i].question = static_cast<int>(random() % 4);
      inner[i].no = inner[i].yes = 0;
    }
    // Node i goes into a random slot of a node numbered below i, so the result is one connected
    // tree without cycles.
    for (int i = 1; i < n; ++i) {
      const size_t pick = random() % open.size();
      // Copied, because the erase below moves the later slots down.
      const std::pair<int, int> slot = open[pick];
      open.erase(open.begin() + pick);
      (slot.second == 0 ? inner[slot.first].no : inner[slot.first].yes) = i;
      open.push_back({i, 0});
      open.push_back({i, 1});
    }
    // The remaining slots get leaves, numbered in list order: leaf 0 is stored as -1 and leaf 3 as
    // -4, which keeps them apart from inner nodes, stored as 0 and up.
    for (const std::pair<int, int>& slot : open) {
      (slot.second == 0 ? inner[slot.first].no : inner[slot.first].yes) =
          -1 - leaves++;
    }
    // PDF numbers start at 1, so leaf 3 is named mcp_s2_4.
    auto leaf_name = [](int leaf) {
      return "mcp_s2_" + std::to_string(leaf + 1);
    };
    // An inner child is written by its random index and not by its place in the array; the reader
    // knows nothing of the latter.
    auto child_token = [&](int child) {
      return child >= 0 ? std::to_string(inner[child].index)
                        : "\"" + leaf_name(-1 - child) + "\"";
    };
    // Lines in an order where every node's line follows its parent's.
    std::string text = questions + "{*}[2]\n{\n";
    // Holds the nodes already named by a written line but not yet described. Drawing from it at
    // random mixes the branches without putting a child's line before its parent's.
    std::vector<int> ready = {0};
    while (!ready.empty()) {
      const size_t pick = random() % ready.size();
      const int i = ready[pick];
      ready.erase(ready.begin() + pick);
      text += " " + std::to_string(inner[i].index) + " " +
              kQuestions[inner[i].question] + " " + child_token(inner[i].no) +
              " " + child_token(inner[i].yes) + "\n";
      if (inner[i].no >= 0) ready.push_back(inner[i].no);
      if (inner[i].yes >= 0) ready.push_back(inner[i].yes);
    }
    text += "}\n";
    for (Kind kind : {Kind::kStdio, Kind::kMemory}) {
      RegularDecisionTreeSet set;
      ASSERT_TRUE(LoadSet(text, &set, kind)) << text;
      ASSERT_EQ(set.num_trees(), 1);
      // Both walked side by side.
      std::vector<std::pair<const RegularTreeNode*, int>> stack = {
          {set.trees()[0]->root_node(), 0}};
      int seen_leaves = 0;
      while (!stack.empty()) {
        const RegularTreeNode* node = stack.back().first;
        const int child = stack.back().second;
        stack.pop_back();
        ASSERT_NE(node, nullptr);
        // For a leaf stored as -4 the name must be mcp_s2_4 and the PDF 4, which is why the
        // expected number is simply -child.
        if (child < 0) {
          ASSERT_TRUE(node->IsLeaf());
          EXPECT_EQ(node->name, leaf_name(-1 - child));
          EXPECT_EQ(node->pdf_index, -child);
          ++seen_leaves;
          continue;
        }
        ASSERT_FALSE(node->IsLeaf()) << inner[child].index;
        EXPECT_EQ(node->index, inner[child].index);
        EXPECT_EQ(node->QuestionName(), kQuestions[inner[child].question]);
        stack.push_back({node->no(), inner[child].no});
        stack.push_back({node->yes(), inner[child].yes});
      }
      // Each branch was walked to its end, so the count must equal the number of leaves handed
      // out.
      EXPECT_EQ(seen_leaves, leaves);
    }
  }
}

TEST(RegularDecisionTreeTest, ChecksLeavesAgainstPoolCounts) {
  RegularDecisionTreeSet set;
  {
    LogCapture log;
    ASSERT_TRUE(LoadSet(kSetText, &set));
  }
  // One count per tree: the largest PDF is 3 in the first tree and 7 in the second, so {3, 7} just
  // fits. The three calls below fail because 7 exceeds 6, 3 exceeds 2, and the second tree has no
  // count; each must log one error.
  EXPECT_TRUE(set.CheckLeaves({3, 7}));
  LogCapture log;
  EXPECT_FALSE(set.CheckLeaves({3, 6}));
  EXPECT_FALSE(set.CheckLeaves({2, 7}));
  EXPECT_FALSE(set.CheckLeaves({3}));
  EXPECT_EQ(log.errors().size(), 3u);
  std::unordered_map<int32, std::string> leaves;
  // The single-leaf tree of state 3 cannot be listed.
  EXPECT_FALSE(set.CollectAllLeaves(&leaves));
}

TEST(RegularDecisionTreeTest, CollectsAllLeavesWithOffsets) {
  RegularDecisionTreeSet set;
  ASSERT_TRUE(LoadSet(
      "QS Q { \"a\" }\n{*}[2] 0 Q a_1 b_2\n{*}[3] 0 Q c_1 d_2\n", &set));
  std::unordered_map<int32, std::string> leaves;
  // PDF numbers restart in each tree, so the keys of the second tree are shifted by the two leaves
  // of the first: c_1 gets 3 and d_2 gets 4. Without the shift both trees would claim 1 and 2.
  ASSERT_TRUE(set.CollectAllLeaves(&leaves));
  EXPECT_EQ(leaves.size(), 4u);
  EXPECT_EQ(leaves[1], "a_1");
  EXPECT_EQ(leaves[4], "d_2");
}

// --- Registry

std::string Section(const std::string& dur, const std::string& mcp) {
  // The dur subsection comes first, so a list of streams passed to Load has to name dur before
  // mcp.
  return "<TREES>\n<dur>\n" + dur + "</dur>\n<mcp>\n" + mcp +
         "</mcp>\n</TREES>\n";
}

// The parameter chooses the kind of source, so each registry test runs once on stdio and once in
// memory.
class RegularRegistryTest : public ::testing::TestWithParam<Kind> {};

TEST_P(RegularRegistryTest, ReadsWritesAndLooksUp) {
  const std::string text =
      Section("QS D { \"*-a+*\" }\n{*}[2] 0 D d_2 d_1\n", kSetText);
  const std::vector<ModelType> types = {MODEL_TYPE_DUR, MODEL_TYPE_MCP};
  RegularDecisionTreeRegistry registry;
  {
    LogCapture log;
    // The extra word shows that loading stops right behind the section's closing tag and leaves
    // what follows to the next reader.
    Source source(GetParam(), text + "rest");
    ASSERT_TRUE(registry.Load(source.get(), types));
    EXPECT_EQ(ReadToken(source.get()), "rest");
  }
  EXPECT_EQ(registry.sets().size(), 2u);
  EXPECT_EQ(registry.GetTreeSet(MODEL_TYPE_LF0), nullptr);
  // The query data holds the question names without stars.
  EXPECT_EQ(registry.query_data().patterns().size(), 3u);
  TrieSpecQuery query(&registry.query_data());
  // The query is prepared for one phone name and must be given the same name in the lookup.
  // "sil-a+b" matches D, so the yes child d_1 gives PDF 1.
  ASSERT_TRUE(query.Initialize("sil-a+b"));
  int32 pdf = 0;
  ASSERT_TRUE(registry.GetTreeSet(MODEL_TYPE_DUR)
                  ->FindPdfIndex(&registry, "sil-a+b", 0, &pdf, &query));
  EXPECT_EQ(pdf, 1);
  const std::string saved =
      Saved([&](tts::FileResource* f) { return registry.Save(f, types); });
  // The saved section also serves as a starting input for the registry's fuzzer.
  fuzz_testing::WriteFuzzSeed("zovoru/kelvo/engine/hmm/decision_trees",
                              "regular_decision_tree_registry_fuzzer",
                              "saved_dur_and_mcp", saved);
  EXPECT_EQ(saved.substr(0, 14), "<TREES>\n<dur>\n");
  EXPECT_EQ(saved.substr(saved.size() - 16), "</mcp>\n</TREES>\n");
  RegularDecisionTreeRegistry again;
  Source source(GetParam(), saved);
  ASSERT_TRUE(again.Load(source.get(), types));
  EXPECT_EQ(Saved([&](tts::FileResource* f) { return again.Save(f, types); }),
            saved);
  // The refusal must leave the two loaded sets in place.
  EXPECT_FALSE(again.Compile(registry));
  EXPECT_EQ(again.sets().size(), 2u);
  EXPECT_TRUE(again.CheckLeaves(MODEL_TYPE_DUR, {2}));
  LogCapture log;
  EXPECT_FALSE(again.CheckLeaves(MODEL_TYPE_LF0, {2}));
  // Starts as true so that the false expected below has to come from the save, which finds no set
  // for the stream.
  bool ok = true;
  ::zovoru::kelvo::testutil::SaveToBytes(
      [&](tts::FileResource* f) { return again.Save(f, {MODEL_TYPE_LF0}); },
      &ok);
  EXPECT_FALSE(ok);
}

TEST_P(RegularRegistryTest, BrokenSectionsAreRefused) {
  const std::string set = "QS D { \"a\" }\n{*}[2] 0 D d_2 d_1\n";
  // The first text swaps the 8 bytes of the opening line for a wrong tag. The second asks for mcp
  // where dur comes first, the third has a dur part without a tree, and the fourth asks for dur
  // alone, so the mcp tag stands where the section should close.
  const struct {
    std::string text;
    std::vector<ModelType> types;
    std::string message;
  } cases[] = {
      {"<TREEZ>\n" + Section(set, set).substr(8),
       {MODEL_TYPE_DUR},
       "Opening tag \"TREES\" not found"},
      {Section(set, set), {MODEL_TYPE_MCP}, "Opening tag \"mcp\" not found"},
      {Section("QS D { \"a\" }\n", set),
       {MODEL_TYPE_DUR},
       "Failed to load regular tree \"dur\""},
      {Section(set, set), {MODEL_TYPE_DUR}, "Closing tag \"TREES\" not found"},
  };
  for (const auto& c : cases) {
    LogCapture log;
    RegularDecisionTreeRegistry registry;
    Source source(GetParam(), c.text);
    EXPECT_FALSE(registry.Load(source.get(), c.types));
    // The registry's message comes last; the set reader may have logged its own reason before it.
    EXPECT_EQ(log.Texts().back(), c.message) << log.text();
  }
  // A stream listed twice: the second subsection is read and dropped.
  RegularDecisionTreeRegistry registry;
  Source source(GetParam(), "<TREES>\n<dur>\n" + set +
                                "</dur>\n<dur>\nQS E { \"b\" }\n"
                                "{*}[2] 0 E e_3 e_4\n</dur>\n</TREES>\n");
  ASSERT_TRUE(registry.Load(source.get(), {MODEL_TYPE_DUR, MODEL_TYPE_DUR}));
  // PDF 1 shows that the first set was kept: D answers yes for "a" and leads to d_1, while E would
  // answer no and lead to e_3.
  EXPECT_EQ(Lookup(*registry.GetTreeSet(MODEL_TYPE_DUR), "a", 0), 1);
}

INSTANTIATE_TEST_SUITE_P(Kinds, RegularRegistryTest,
                         ::testing::Values(Kind::kStdio, Kind::kMemory),
                         ::zovoru::kelvo::testutil::KindName);

// Tokens of up to 1023 bytes fit the buffer; a 1024th byte is refused.
// Each case reads tokens until one fails and records them with the file's
// position after each read; memory files (read in place) and stdio files
// (read byte by byte) must agree.
// A set of many trees loaded while an allocation fails (the load's bound
// refusing at points all along the load, among them the growths of the
// list of trees) leaves nothing behind once the set is gone: each tree is
// owned by the load until the set's list has taken it.
TEST(RegularDecisionTreeTest, ALoadThatAnAllocationStopsLeavesNothingBehind) {
  std::string text = "QS C-a { \"*-a+*\" }\n";
  // Forty trees, for states 2 to 41, are enough to make the list of trees grow while loading.
  for (int state = 2; state < 42; ++state) {
    text += "{*}[" + std::to_string(state) + "]\n{\n   0 C-a \"mcp_s" +
            std::to_string(state) + "_1\" \"mcp_s" + std::to_string(state) +
            "_2\"\n}\n";
  }
  {
    RegularDecisionTreeSet set;
    // A load without refusals comes first, to show that the text itself is good.
    ASSERT_TRUE(LoadSet(text, &set));
    ASSERT_EQ(set.trees().size(), 40u);
  }
  // The result is ignored because a refused load may fail. The set is created inside the callback,
  // so it is destroyed before the callback ends and whatever is still allocated then was left
  // behind.
  load_testing::RefuseBelowThePeak(60, [&text] {
    RegularDecisionTreeSet set;
    LoadSet(text, &set);
  });
}

TEST(RegularDecisionTreeTest, TokensAtTheBufferLimit) {
  const std::string fits(1023, 'x');
  const std::string over(1024, 'x');
  const struct {
    const char* name;
    std::string text;
  } cases[] = {
      {"bare, then a comma", " " + fits + ",b"},
      {"bare at the end", fits},
      {"bare too long", over + " b"},
      {"bare too long at the end", over},
      {"quoted", "\"" + fits + "\" b"},
      {"quoted, closed by a comma", "'" + fits + ",b'"},
      {"quoted too long", "\"" + over + "\" b"},
      {"quoted, 1023 bytes, then the end", "\"" + fits},
      {"quoted, 1024 bytes, then the end", "\"" + over},
      {"quoted, empty, then the end", "'"},
      {"commas and white space", "\t, ,a,,'b' \n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string read[2];
    for (Kind kind : {Kind::kStdio, Kind::kMemory}) {
      Source source(kind, c.text);
      LogCapture log;
      char buffer[kTokenBufferSize];
      // The comparison gives 0 for stdio and 1 for memory, so each kind fills its own string.
      std::string& tokens = read[kind == Kind::kMemory];
      while (ReadPatternToken(source.get(), buffer)) {
        // Notes the first three bytes, the length and the position after the read. The "quoted"
        // case gives [xxx:1023@1025], as both quotes are consumed.
        tokens += "[" + std::string(buffer).substr(0, 3) + ":" +
                  std::to_string(std::strlen(buffer)) + "@" +
                  std::to_string(source->Tell()) + "]";
      }
      // The position at the failure and the messages are added too, so the two kinds must also
      // agree on how reading ends.
      tokens += "end@" + std::to_string(source->Tell());
      for (const std::string& text : log.Texts()) tokens += " " + text;
    }
    EXPECT_EQ(read[0], read[1]);
  }
  // What the byte-by-byte reading gives, for two of them.
  Source bare(Kind::kMemory, over + " b");
  LogCapture log;
  char buffer[kTokenBufferSize];
  EXPECT_FALSE(ReadPatternToken(bare.get(), buffer));
  EXPECT_EQ(log.Texts().front(), "String too long");
  // The token is refused once its 1024th byte has been read; the rest of the input stays unread.
  EXPECT_EQ(bare->Tell(), 1024);
  Source quoted(Kind::kMemory, "'" + fits + "' b");
  ASSERT_TRUE(ReadPatternToken(quoted.get(), buffer));
  EXPECT_EQ(std::string(buffer), fits);
  EXPECT_EQ(quoted->Tell(), 1025);
}

TEST(IntListTest, ParsesAndJoins) {
  std::vector<int32> values;
  // Empty items between commas are skipped, so joining the values again gives a shorter text than
  // the one parsed.
  EXPECT_TRUE(ParseIntList("1,,2,-3", &values));
  EXPECT_EQ(values, (std::vector<int32>{1, 2, -3}));
  EXPECT_EQ(JoinIntList(values), "1,2,-3");
  EXPECT_FALSE(ParseIntList(",,", &values));
  FillIntRange(&values, 3, 5);
  EXPECT_EQ(values, (std::vector<int32>{3, 4, 5}));
  EXPECT_TRUE(ContainsInt(values, 4));
  // A range whose first value lies above its last is empty, and the values from the call before
  // are still removed.
  FillIntRange(&values, 3, 2);
  EXPECT_TRUE(values.empty());
}

}  // namespace
}  // namespace hmm
}  // namespace kelvo
}  // namespace zovoru
