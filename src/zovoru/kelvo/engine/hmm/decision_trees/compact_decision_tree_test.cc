/*
 * Checks the compact trees against the regular trees they are compiled from, on three levels: the
 * whole registry, the question buffer and single trees. The registry tests parse tree text,
 * compile it, save it to bytes, load these again and compare the walks for a set of labels, or
 * damage the bytes and expect a refusal or bounded walks. Expected sizes, ids and leaf numbers
 * follow from the small tree text at the top, so a change there moves many of the numbers below.
 * Some saved blocks are also written out as seeds for the registry fuzzer.
 */
#include "zovoru/kelvo/engine/hmm/decision_trees/compact_decision_tree.h"

#include <algorithm>
#include <string>
#include <vector>

#include "base/fuzz_seed_testutil.h"
#include "gtest/gtest.h"
#include "zovoru/kelvo/engine/common/core/file_utils.h"
#include "zovoru/kelvo/engine/common/core/stored_form.h"
#include "zovoru/kelvo/engine/common/core/stored_form_testutil.h"
#include "zovoru/kelvo/engine/hmm/core/hmm_voice_testutil.h"
#include "zovoru/kelvo/engine/hmm/decision_trees/compact_decision_tree_registry.h"
#include "zovoru/kelvo/engine/hmm/decision_trees/regular_decision_tree_io.h"

namespace zovoru {
namespace kelvo {
namespace hmm {
namespace {

using ::zovoru::kelvo::testutil::Kind;
using ::zovoru::kelvo::testutil::Le32;
using ::zovoru::kelvo::testutil::LogCapture;
using ::zovoru::kelvo::testutil::Saved;
using ::zovoru::kelvo::testutil::SaveToBytes;
using ::zovoru::kelvo::testutil::Source;

// Two streams sharing the question "C-a" (the mcp set is visited first and
// its last question first).
const char kTrees[] =
    "<TREES>\n<mcp>\n"
    "QS C-a { \"*-a+*\" }\n"
    "QS L-sil { \"*^sil-*\",\"*|sil-*\" }\n"
    "QS R-vowel { \"*+a=*\",\"*+e=*\",\"*+i=*\" }\n"
    "{*}[2]\n{\n"
    "   0 C-a -1 -2\n"
    "  -1 R-vowel \"mcp_s2_1\" -3\n"
    "  -2 L-sil \"mcp_s2_2\" \"mcp_s2_3\"\n"
    "  -3 L-sil \"mcp_s2_4\" \"mcp_s2_5\"\n"
    "}\n"
    "{*}[3]\n \"mcp_s3_1\"\n"
    "{*}[4] 0 R-vowel mcp_s4_2 mcp_s4_1\n"
    "</mcp>\n<lf0>\n"
    "QS C-e { \"*-e+*\" }\n"
    "QS C-a { \"*-a+*\" }\n"
    "QS EMPTY { }\n"
    "{*}[2]\n{\n"
    "   0 EMPTY -1 \"lf0_s2_9\"\n"
    "  -1 C-e \"lf0_s2_7\" \"lf0_s2_65533\"\n"
    "}\n"
    "</lf0>\n</TREES>\n";

// The streams of kTrees, used both for reading the text and for going through the loaded sets.
const std::vector<ModelType> kTypes = {MODEL_TYPE_MCP, MODEL_TYPE_LF0};

void LoadRegular(const std::string& text, RegularDecisionTreeRegistry* regular,
                 const std::vector<ModelType>& types = kTypes) {
  Source source(Kind::kMemory, text);
  // A failed ASSERT in a helper returns from the helper alone; the calling test goes on with
  // whatever the registry then holds.
  ASSERT_TRUE(regular->Load(source.get(), types));
}

// Chosen to take different branches. In the first mcp tree the first child is the no branch:
// "x^sil-a+b=c" answers yes to C-a and to L-sil and ends at leaf 3, "x^k-e+a=c" goes no, yes, no
// to leaf 4, and the empty label answers no twice and ends at leaf 1.
const char* kLabels[] = {
    "x^sil-a+b=c", "x|sil-a+e=c", "x^k-a+i=c", "x^k-b+u=c",   "x^sil-b+o=c",
    "x^k-e+a=c",   "sil-a+a=",    "",          "x^sil-e+e=c", "k-q+e=z",
};

class CompactRegistryTest : public ::testing::TestWithParam<Kind> {};

// Runs the full path from text to loaded registry and expects the same leaf from both forms for
// every label and state.
TEST_P(CompactRegistryTest, GivesTheLeavesOfTheRegularTrees) {
  RegularDecisionTreeRegistry regular;
  LoadRegular(kTrees, &regular);
  CompactDecisionTreeRegistry compiled;
  {
    // Takes the messages of the compile, so that the log checked after loading starts empty.
    LogCapture log;
    ASSERT_TRUE(compiled.Compile(regular)) << log.text();
  }
  const std::string bytes =
      Saved([&](tts::FileResource* f) { return compiled.Save(f, kTypes); });
  fuzz_testing::WriteFuzzSeed("zovoru/kelvo/engine/hmm/decision_trees",
                              "compact_decision_tree_registry_fuzzer",
                              "mcp_and_lf0", bytes);
  EXPECT_EQ(bytes.size() % 4, 0u);
  // The file is the 4-byte size field, the encoding and its padding, so EncodingSize must agree
  // with what Save writes.
  EXPECT_EQ(
      static_cast<int32>(bytes.size()),
      4 + compiled.EncodingSize() +
          static_cast<int32>(stored_form::PaddingTo4(compiled.EncodingSize())));
  // The text after the block shows where Load leaves the cursor: if it did not skip the padding,
  // the token read below would not be "tail".
  Source source(GetParam(), bytes + "tail");
  CompactDecisionTreeRegistry loaded;
  LogCapture log;
  ASSERT_TRUE(loaded.Load(source.get(), {})) << log.text();
  EXPECT_TRUE(log.empty()) << log.text();
  EXPECT_EQ(ReadToken(source.get()), "tail");
  // C-a occurs in both streams but counts once, which leaves R-vowel, L-sil, C-a, EMPTY and C-e.
  EXPECT_EQ(loaded.questions().num_questions(), 5);
  // Three patterns of R-vowel, two of L-sil and one each of C-a and C-e; EMPTY adds none.
  EXPECT_EQ(loaded.questions().num_strings(), 7);

  for (ModelType type : kTypes) {
    const RegularDecisionTreeSet* regular_set = regular.GetTreeSet(type);
    const CompactDecisionTreeSet* compact_set = loaded.GetTreeSet(type);
    ASSERT_NE(compact_set, nullptr);
    ASSERT_EQ(compact_set->num_trees(), regular_set->num_trees());
    for (const char* label : kLabels) {
      // One query serves all states of a label, but it must come from the loaded registry, whose
      // string ids the compact trees use.
      TrieSpecQuery query(&loaded.query_data());
      ASSERT_TRUE(query.Initialize(label));
      for (int state = 0; state < regular_set->num_trees(); ++state) {
        int32 expected = -1;
        ASSERT_TRUE(regular_set->FindPdfIndex(&regular, label, state, &expected,
                                              nullptr));
        uint16 pdf = 0;
        ASSERT_TRUE(
            compact_set->FindPdfIndex(&loaded, label, state, &pdf, &query))
            << label;
        EXPECT_EQ(pdf, expected) << label << " " << state;
      }
    }
  }
  // Saving the loaded registry gives the same bytes.
  EXPECT_EQ(Saved([&](tts::FileResource* f) { return loaded.Save(f, {}); }),
            bytes);
  CompactDecisionTreeRegistry other;
  Source again(Kind::kMemory, bytes);
  ASSERT_TRUE(other.Load(again.get(), {}));
  EXPECT_TRUE(other.Equals(loaded));
  // The highest leaves of the three mcp trees are 5, 1 and 2, so these counts just suffice, and 4
  // for the first tree is one too few.
  EXPECT_TRUE(loaded.CheckLeaves(MODEL_TYPE_MCP, {5, 1, 2}));
  EXPECT_FALSE(loaded.CheckLeaves(MODEL_TYPE_MCP, {4, 1, 2}));
  EXPECT_TRUE(loaded.CheckLeaves(MODEL_TYPE_LF0, {65533}));

  TrieSpecQuery query(&loaded.query_data());
  ASSERT_TRUE(query.Initialize("a"));
  uint16 pdf = 0;
  // The mcp set has states 0 to 2, so 3 is the first one without a tree.
  EXPECT_FALSE(loaded.GetTreeSet(MODEL_TYPE_MCP)
                   ->FindPdfIndex(&loaded, "a", 3, &pdf, &query));
  EXPECT_NE(log.text().find("Invalid state ID 3 (models have 3 states)"),
            std::string::npos);
}

TEST_P(CompactRegistryTest, DamagedBlocksAreRefused) {
  RegularDecisionTreeRegistry regular;
  LoadRegular(kTrees, &regular);
  CompactDecisionTreeRegistry compiled;
  {
    LogCapture log;
    ASSERT_TRUE(compiled.Compile(regular));
  }
  const std::string bytes =
      Saved([&](tts::FileResource* f) { return compiled.Save(f, {}); });
  // Every truncation and every single-byte change either loads a registry
  // whose walks stay bounded, or is refused.
  for (size_t cut = 0; cut < bytes.size(); ++cut) {
    // Taken inside the loop so that the messages of each refusal stay out of the test output.
    LogCapture log;
    CompactDecisionTreeRegistry loaded;
    Source source(GetParam(), bytes.substr(0, cut));
    // Even a cut that removes nothing but padding must fail, since Load skips the padding as part
    // of the section.
    EXPECT_FALSE(loaded.Load(source.get(), {})) << cut;
  }
  // Starts behind the size field, so the damage falls on the encoding or its padding; a wrong size
  // is tested on its own below.
  for (size_t at = 4; at < bytes.size(); ++at) {
    // Flips the lowest bit, the highest bit and all bits of the byte.
    for (int flip : {0x01, 0x80, 0xFF}) {
      std::string damaged = bytes;
      damaged[at] = static_cast<char>(damaged[at] ^ flip);
      LogCapture log;
      CompactDecisionTreeRegistry loaded;
      Source source(Kind::kMemory, damaged);
      // Some changes still give a valid block, for example another letter in a pattern; its leaves
      // may differ, so the walks are merely required to end properly.
      if (!loaded.Load(source.get(), {})) continue;
      for (const auto& entry : loaded.sets()) {
        for (const char* label : kLabels) {
          TrieSpecQuery query(&loaded.query_data());
          query.Initialize(label);
          for (int state = 0; state < entry.second->num_trees(); ++state) {
            uint16 pdf = 0;
            if (entry.second->FindPdfIndex(&loaded, label, state, &pdf,
                                           &query)) {
              // Leaves are numbered from 1, so a successful walk must not deliver 0.
              EXPECT_GE(pdf, 1);
            }
          }
        }
      }
    }
  }
  // An encoding size larger than the contents.
  std::string larger = bytes;
  // The size claims 4 bytes more than the fields use, and the zeros appended below make sure these
  // bytes exist. The block so passes the length check in Load and is caught by the comparison at
  // the end of Parse.
  const int32 size = compiled.EncodingSize() + 4;
  std::memcpy(&larger[0], &size, 4);
  larger += std::string(8, '\0');
  LogCapture log;
  CompactDecisionTreeRegistry loaded;
  Source source(GetParam(), larger);
  EXPECT_FALSE(loaded.Load(source.get(), {}));
  EXPECT_NE(log.text().find("Integrity check failed: Encoding size is " +
                            std::to_string(size) + " bytes, but read " +
                            std::to_string(size - 4) + " bytes."),
            std::string::npos)
      << log.text();
}

// Covers both ways Load keeps the bytes: copied from a stdio file and used in place from memory.
INSTANTIATE_TEST_SUITE_P(Kinds, CompactRegistryTest,
                         ::testing::Values(Kind::kStdio, Kind::kMemory),
                         ::zovoru::kelvo::testutil::KindName);

TEST(CompactRegistryTest, EmptyRegistryIsFiveBytesAndPadding) {
  RegularDecisionTreeRegistry regular;
  CompactDecisionTreeRegistry compiled;
  LogCapture log;
  ASSERT_TRUE(compiled.Compile(regular));
  // The five bytes are two 16-bit zeros for strings and questions and a zero stream count; three
  // bytes of padding bring the zeros to eight.
  EXPECT_EQ(Saved([&](tts::FileResource* f) { return compiled.Save(f, {}); }),
            Le32(5) + std::string(4, '\0') + std::string(4, '\0'));
  // A path that cannot be opened must give false and a message naming it.
  EXPECT_FALSE(compiled.Load("/nonexistent/trees"));
  EXPECT_EQ(log.Texts().back(),
            "Failed to open \"/nonexistent/trees\" for reading");
}

TEST(CompactRegistryTest, CompilesTheTestVoiceTrees) {
  testutil::TestVoice voice;
  testutil::BuildStandardVoice(&voice, false);
  CompactDecisionTreeRegistry compiled;
  LogCapture log;
  ASSERT_TRUE(compiled.Compile(voice.trees_));
  const std::string bytes =
      Saved([&](tts::FileResource* f) { return compiled.Save(f, {}); });
  fuzz_testing::WriteFuzzSeed("zovoru/kelvo/engine/hmm/decision_trees",
                              "compact_decision_tree_registry_fuzzer",
                              "test_voice_trees", bytes);
  Source source(Kind::kMemory, bytes);
  CompactDecisionTreeRegistry loaded;
  ASSERT_TRUE(loaded.Load(source.get(), {}));
  // The leaves of the voice's trees must fit the PDF counts of its own pool.
  EXPECT_TRUE(
      loaded.CheckLeaves(MODEL_TYPE_MCP, voice.pools_.mcp_.PdfCounts()));
  for (const char* label : {"x-a+y", "x-b+y"}) {
    TrieSpecQuery query(&loaded.query_data());
    ASSERT_TRUE(query.Initialize(label));
    for (int state = 0; state < testutil::kNumStates; ++state) {
      // An int32 result selects the overload that widens the 16-bit number.
      int32 pdf = 0;
      ASSERT_TRUE(loaded.GetTreeSet(MODEL_TYPE_LF0)
                      ->FindPdfIndex(&loaded, label, state, &pdf, &query));
      // The tree counts PDFs from 1, the test voice from 0.
      EXPECT_EQ(pdf - 1, voice.FindPdf(MODEL_TYPE_LF0, label, state));
    }
  }
}

// Pins the stored bytes themselves, which a round trip cannot do: if Save and Load changed
// together, the other tests would still pass.
TEST(CompactRegistryTest, StoredBlockLayout) {
  RegularDecisionTreeRegistry regular;
  LoadRegular(
      "<TREES>\n<mcp>\nQS C-a { \"*-a+*\" }\n{*}[2] 0 C-a x_2 y_1\n</mcp>\n"
      "</TREES>\n",
      &regular, {MODEL_TYPE_MCP});
  CompactDecisionTreeRegistry compiled;
  LogCapture log;
  ASSERT_TRUE(compiled.Compile(regular));
  // One string of length 5, its bytes, then one question with one pattern, string 0: 13 bytes.
  const std::string questions = ::zovoru::kelvo::testutil::Bytes(
      {1, 0, 5, '*', '-', 'a', '+', '*', 1, 0, 1, 0, 0});
  // Bits 1110000, one block and one word rank (3 bytes of padding), then
  // the root's question id and the yes and no leaves.
  const std::string tree =
      Le32(1) + Le32(7) + Le32(7) + Le32(1) + Le32(0) + Le32(1) +
      std::string(4, '\0') +
      ::zovoru::kelvo::testutil::Bytes({3, 0, 0, 0, 1, 0, 2, 0});
  // Between questions and tree stand the stream count 1, the stream id 1 and the 16-bit tree count
  // 1. The total is 13 + 4 + 36 = 53.
  const std::string block =
      questions + ::zovoru::kelvo::testutil::Bytes({1, 1, 1, 0}) + tree;
  EXPECT_EQ(compiled.EncodingSize(), 53);
  EXPECT_EQ(Saved([&](tts::FileResource* f) { return compiled.Save(f, {}); }),
            Le32(53) + block + std::string(3, '\0'));
}

TEST(CompactQuestionsTest, AssemblesIdsAndStrings) {
  RegularDecisionTreeRegistry regular;
  LoadRegular(kTrees, &regular);
  CompactQuestionBuffer buffer;
  LogCapture log;
  std::unique_ptr<CompactQuestionAssembly> assembly(
      CompileQuestions(&buffer, regular));
  ASSERT_NE(assembly, nullptr);
  // mcp from its last question backwards, then lf0's new name.
  EXPECT_EQ(assembly->question_ids.at("R-vowel"), 0);
  EXPECT_EQ(assembly->question_ids.at("L-sil"), 1);
  EXPECT_EQ(assembly->question_ids.at("C-a"), 2);
  EXPECT_EQ(assembly->question_ids.at("EMPTY"), 3);
  EXPECT_EQ(assembly->question_ids.at("C-e"), 4);
  // The shared pattern is stored once.
  EXPECT_EQ(assembly->strings.Size(), 7);
  EXPECT_EQ(buffer.pattern_count(2), 1);
  EXPECT_EQ(assembly->strings.GetSymbol(buffer.pattern_id(2, 0)), "*-a+*");
  // Ids 0 to 2 went to R-vowel, 3 and 4 to L-sil and 5 to C-a; the C-a of lf0 is already known, so
  // C-e gets 6.
  EXPECT_EQ(assembly->strings.GetSymbol(6), "*-e+*");
  EXPECT_EQ(buffer.pattern_count(3), 0);

  // A name defined twice keeps its first patterns (with a warning); the
  // other patterns still get strings.
  RegularDecisionTreeRegistry twice;
  LoadRegular(
      "<TREES>\n<dur>\nQS C { \"*-x+*\" }\n{*}[2] 0 C a_1 b_2\n</dur>\n"
      "<mcp>\nQS C { \"*-y+*\" }\n{*}[2] 0 C a_1 b_2\n</mcp>\n</TREES>\n",
      &twice, {MODEL_TYPE_DUR, MODEL_TYPE_MCP});
  CompactQuestionBuffer twice_buffer;
  std::unique_ptr<CompactQuestionAssembly> twice_assembly(
      CompileQuestions(&twice_buffer, twice));
  ASSERT_NE(twice_assembly, nullptr);
  EXPECT_EQ(twice_buffer.num_questions(), 1);
  EXPECT_EQ(twice_buffer.num_strings(), 2);
  // String 0 is "*-x+*" from the dur set, which is visited before stream 1.
  EXPECT_EQ(twice_buffer.pattern_id(0, 0), 0);
  EXPECT_NE(log.text().find("Question \"C\" has other patterns in stream 1"),
            std::string::npos);
  EXPECT_EQ(buffer.SerializedSize(),
            Saved([&](tts::FileResource* f) { return buffer.Save(f); }).size());

  // Pattern length limit.
  for (int length : {254, 255}) {
    RegularDecisionTreeRegistry long_regular;
    LoadRegular("<TREES>\n<dur>\nQS Q { \"" + std::string(length, 'p') +
                    "\" }\n{*}[2] 0 Q a_1 b_2\n</dur>\n</TREES>\n",
                &long_regular, {MODEL_TYPE_DUR});
    CompactQuestionBuffer long_buffer;
    std::unique_ptr<CompactQuestionAssembly> long_assembly(
        CompileQuestions(&long_buffer, long_regular));
    // 254 bytes is the longest pattern accepted; with 255 CompileQuestions returns null.
    EXPECT_EQ(long_assembly != nullptr, length == 254);
  }
  // The last error belongs to the 255-byte round, which runs second.
  EXPECT_EQ(log.errors().back().find("is too long (> 254 bytes)") !=
                std::string::npos,
            true);
}

TEST(CompactQuestionsTest, LoadingChecksStringIds) {
  // One string "ab", one question naming strings 0 and 1.
  const std::string block = std::string("\x01\x00\x02", 3) + "ab" +
                            std::string("\x01\x00\x02\x00\x00\x01\x00", 7);
  // The block holds zero bytes, hence the explicit lengths of its string pieces. Offset 7 is the
  // pattern count 2, offsets 8 and 10 start the two string ids.
  CompactQuestionBuffer buffer;
  Source source(Kind::kMemory, block);
  LogCapture log;
  EXPECT_FALSE(buffer.LoadMemoryMapped(source.get()));
  EXPECT_NE(log.text().find("Question 0 names string 1 of 1"),
            std::string::npos);
  std::string good = block;
  // Turns the second id from 1 into 0, the one string there is. The same buffer then loads, so the
  // refusal before has not spoiled it.
  good[10] = 0;
  Source good_source(Kind::kMemory, good);
  ASSERT_TRUE(buffer.LoadMemoryMapped(good_source.get()));
  EXPECT_EQ(Saved([&](tts::FileResource* f) { return buffer.Save(f); }), good);
  Source stdio(Kind::kStdio, good);
  // The buffer points into the resource's bytes and makes no copy, so a stdio file is refused even
  // with a valid block.
  EXPECT_FALSE(buffer.LoadMemoryMapped(stdio.get()));
}

// --- Single trees

std::unique_ptr<RegularDecisionTreeSet> ReadSet(const std::string& text) {
  std::unique_ptr<RegularDecisionTreeSet> set(new RegularDecisionTreeSet);
  Source source(Kind::kMemory, text);
  // An EXPECT, because ASSERT cannot be used in a function that returns a value.
  EXPECT_TRUE(LoadRegularDecisionTreeSet(source.get(), "", set.get()));
  return set;
}

TEST(CompactDecisionTreeTest, ShapesAndStoredSizes) {
  CompactQuestionAssembly assembly;
  assembly.question_ids["Q"] = 0;
  auto leaf = ReadSet("{*}[2] \"x_4\"\n");
  CompactDecisionTree tree;
  ASSERT_TRUE(tree.Build(*leaf->trees()[0], assembly));
  // A lone leaf gives a 1 for itself and a 0 for each of its two absent children.
  EXPECT_EQ(tree.structure().ToString(), "100");
  // This is the smallest tree, and the count check in Parse relies on its 32 bytes as the lower
  // bound.
  EXPECT_EQ(tree.SerializedSize(), 32u);
  const std::string bytes =
      Saved([&](tts::FileResource* f) { return tree.Save(f); });
  EXPECT_EQ(bytes.size(), 32u);
  CompactDecisionTree loaded;
  Source source(Kind::kMemory, bytes);
  ASSERT_TRUE(loaded.Load(source.get()));
  EXPECT_EQ(Saved([&](tts::FileResource* f) { return loaded.Save(f); }), bytes);
  CompactQuestionBuffer questions;
  FastSpecQueryData data;
  // A single leaf asks no question, so the walk must end at its PDF with an empty question buffer
  // and no patterns.
  ASSERT_TRUE(data.Initialize(std::vector<std::string>{}));
  TrieSpecQuery query(&data);
  uint16 pdf = 0;
  ASSERT_TRUE(loaded.FindPdf("any", questions, &pdf, &query));
  EXPECT_EQ(pdf, 4);

  auto pair = ReadSet("QS Q { \"*a*\" }\n{*}[2] 0 Q x_2 y_1\n");
  // Builds into the tree used before; the checks below show that nothing of the single leaf is
  // left.
  ASSERT_TRUE(tree.Build(*pair->trees()[0], assembly));
  EXPECT_EQ(tree.structure().ToString(), "1110000");
  // Node 0 is the root with question id 0; the yes leaf 1 comes before the no leaf 2, although the
  // text names the no branch first.
  EXPECT_EQ(tree.node(0), 0);
  EXPECT_EQ(tree.node(1), 1);
  EXPECT_EQ(tree.node(2), 2);
  EXPECT_TRUE(ValidateCompactTree(*pair->trees()[0], tree, assembly));
}

TEST(CompactDecisionTreeTest, BuildRefusesBadNodes) {
  CompactQuestionAssembly assembly;
  // The table's third case uses a question R, which is left out here so that Build cannot find its
  // id.
  assembly.question_ids["Q"] = 0;
  const struct {
    const char* text;
    bool ok;
    const char* message;
  } cases[] = {
      {"{*}[2] \"x_65533\"\n", true, ""},
      {"{*}[2] \"x_65534\"\n", false,
       "[hmm decision tree] PDF ID is too large. Use a bigger type for nodes"},
      {"QS R { \"a\" }\n{*}[2] 0 R x_1 y_2\n", false,
       "[hmm decision tree] Missing compact version of question \"R\""},
  };
  for (const auto& c : cases) {
    auto set = ReadSet(c.text);
    CompactDecisionTree tree;
    LogCapture log;
    // The limit lies between the first two cases: PDF 65533 still fits a node, 65534 does not.
    EXPECT_EQ(tree.Build(*set->trees()[0], assembly), c.ok) << c.text;
    if (!c.ok) {
      EXPECT_EQ(log.Texts().back(), c.message);
    }
  }
  // A leaf numbered 0 and a one-child node, built by hand.
  RegularDecisionTree tree;
  RegularTreeNode* root = new RegularTreeNode;
  tree.set_root(root);
  CompactDecisionTree compact;
  LogCapture log;
  EXPECT_FALSE(compact.Build(tree, assembly));
  EXPECT_EQ(log.Texts().back(),
            "[hmm decision tree] Invalid PDF for a leaf node");
  // The question is named Q, so Build finds it in the assembly under id 0.
  PattMatchQuestion question;
  question.set_name("Q");
  root->set_question(&question);
  RegularTreeNode* child = new RegularTreeNode;
  child->pdf_index = 3;
  root->set_yes_node(child);
  // Build accepts a node with a single child; it takes ValidateCompactTree to refuse it.
  ASSERT_TRUE(compact.Build(tree, assembly));
  EXPECT_FALSE(ValidateCompactTree(tree, compact, assembly));
  EXPECT_EQ(log.Texts().back(), "[hmm decision tree] Validation failed!");
  // Unhooked before the delete, so that the root keeps no pointer to a freed node.
  root->set_yes_node(nullptr);
  delete child;
  RegularTreeNode* no = new RegularTreeNode;
  no->pdf_index = 2;
  RegularTreeNode* yes = new RegularTreeNode;
  yes->pdf_index = 1;
  root->set_no_node(no);
  root->set_yes_node(yes);
  ASSERT_TRUE(compact.Build(tree, assembly));
  // Only "*text*" patterns without inner wildcards compile.
  for (const char* pattern : {"*-a+*", "-a+*", "*-a+", "*-?+*", "*a*b*", "*"}) {
    // Just the patterns of the source question change. The compact tree is not rebuilt, so the
    // result depends on how ValidateCompactTree judges the pattern.
    question.set_patterns({pattern});
    log.Clear();
    EXPECT_EQ(ValidateCompactTree(tree, compact, assembly),
              std::string(pattern) == "*-a+*")
        << pattern;
  }
  // Inner nodes carry indexes such as 0, -1 and -2 in the tree text; index 1 on a node with a
  // question must make Build fail.
  root->index = 1;
  EXPECT_FALSE(compact.Build(tree, assembly));
  EXPECT_EQ(log.Texts().back(),
            "[hmm decision tree] Invalid non-leaf node index");
}

}  // namespace
}  // namespace hmm
}  // namespace kelvo
}  // namespace zovoru
