/*
 * Exercises the HTS voice reader on a tiny voice that HtsFixture assembles in memory. One test
 * reads the whole voice and spot-checks its header fields, PDFs and trees. Others cut the bytes
 * short, damage one fixture field before Build, or patch a count in the built bytes, and expect a
 * refusal that names the source and the trouble. Tree text, leaf names and node indexes are
 * checked by direct calls with no voice around them.
 */
#include "voicedata/hts/hts_voice_file.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "voicedata/hts/hts_voice_testutil.h"

namespace voicedata {
namespace hts {
namespace {

using testutil::HtsFixture;

TEST(HtsVoiceFileTest, ParsesEverySection) {
  HtsVoiceData voice;
  std::string error;
  ASSERT_TRUE(ParseHtsVoice(HtsFixture().Build(), "fixture", &voice, &error))
      << error;
  EXPECT_EQ(voice.sampling_frequency, 16000);
  EXPECT_EQ(voice.frame_period, 80);
  EXPECT_EQ(voice.num_states, 2);
  EXPECT_EQ(voice.fullcontext_format, "HTS_TTS_ENG");
  ASSERT_EQ(voice.duration_pdfs.size(), 2u);
  EXPECT_EQ(voice.duration_pdfs[1], (HtsPdf{6, 8, 2, 2}));
  ASSERT_EQ(voice.duration_trees.trees.size(), 1u);
  const HtsTree& duration = voice.duration_trees.trees[0];
  // The state is the number in "{*}[2]" as written, not an index from zero.
  EXPECT_EQ(duration.state, 2);
  ASSERT_EQ(duration.nodes.size(), 2u);
  // Nodes keep the order of their lines, so nodes[1] is the line "-1 Seg_Fw<=1 "dur_s2_2"
  // "dur_s2_1"". The no child comes before the yes child, and the quotes are gone.
  EXPECT_EQ(duration.nodes[1].index, -1);
  EXPECT_EQ(duration.nodes[1].question, "Seg_Fw<=1");
  EXPECT_EQ(duration.nodes[1].no_child, "dur_s2_2");
  EXPECT_EQ(duration.nodes[1].yes_child, "dur_s2_1");
  EXPECT_EQ(voice.duration_trees.FindQuestion("Seg_Fw<=1")->patterns,
            (std::vector<std::string>{"*@1_*", "*@x_*"}));

  ASSERT_EQ(voice.streams.size(), 2u);
  const HtsStream* mcp = voice.FindStream("MCP");
  const HtsStream* lf0 = voice.FindStream("LF0");
  ASSERT_NE(mcp, nullptr);
  ASSERT_NE(lf0, nullptr);
  EXPECT_EQ(mcp->vector_length, 2);
  EXPECT_FALSE(mcp->is_msd);
  EXPECT_TRUE(lf0->is_msd);
  EXPECT_EQ(mcp->option, "ALPHA=0.42");
  // The fixture ends each window text with a newline, which must not reach the parsed string.
  EXPECT_EQ(mcp->windows, (std::vector<std::string>{"1 1.0", "3 -0.5 0.0 0.5",
                                                    "3 1.0 -2.0 1.0"}));
  ASSERT_EQ(mcp->pdfs.size(), 2u);
  // The PDFs are indexed by state, then by PDF, then by value: the first state has two MCP PDFs,
  // the second one.
  EXPECT_EQ(mcp->pdfs[0].size(), 2u);
  // 2 coefficients times 3 windows make 6 means, followed by 6 variances, so value 5 is the last
  // mean.
  EXPECT_EQ(mcp->pdfs[1][0][5], 12.0f);
  ASSERT_EQ(lf0->pdfs[0].size(), 2u);
  // 3 means, 3 variances and the voiced weight make 7 values.
  EXPECT_EQ(lf0->pdfs[0][1].size(), 7u);
  EXPECT_EQ(lf0->pdfs[0][1][6], 0.1f);
  // The tree of state 3 is a bare leaf without any node.
  EXPECT_EQ(mcp->trees.trees[1].single_leaf, "mgc_s3_1");
  EXPECT_EQ(lf0->gv_pdfs.size(), 2u);
  EXPECT_EQ(lf0->gv_trees.trees.size(), 1u);
}

TEST(HtsVoiceFileTest, EveryTruncationIsRefusedWithTheFileName) {
  const std::string bytes = HtsFixture().Build();
  // The loop stops one short of the full size, which would parse. Losing even the last byte must
  // fail, because the range of GV_TREE[LF0] ends on it.
  for (size_t size = 0; size < bytes.size(); ++size) {
    HtsVoiceData voice;
    std::string error;
    ASSERT_FALSE(
        ParseHtsVoice(bytes.substr(0, size), "cut.htsvoice", &voice, &error))
        << size;
    // rfind with position 0 tests for a prefix: it can match only at the start.
    EXPECT_EQ(error.rfind("cut.htsvoice: ", 0), 0u) << error;
  }
}

TEST(HtsVoiceFileTest, DamagedVoicesNameWhatIsWrong) {
  // The damage is a plain function pointer, so the lambdas in the table cannot capture anything.
  struct Case {
    const char* what;
    void (*damage)(HtsFixture*);
    const char* message;
  };
  // Overrides apply after Build has computed the positions, so they put the header at odds with
  // unchanged data. With VECTOR_LENGTH[MCP] at 3, for example, a PDF needs 3 * 3 * 2 = 18 floats
  // while the data holds 12 for each.
  const Case cases[] = {
      {"version", [](HtsFixture* f) { f->version = "2.0"; },
       "unsupported HTS_VOICE_VERSION"},
      {"states", [](HtsFixture* f) { f->num_states = "0"; },
       "NUM_STATES has the bad value"},
      {"missing position",
       [](HtsFixture* f) { f->overrides["STREAM_PDF[LF0]"] = ""; },
       "position STREAM_PDF[LF0] is missing"},
      {"reversed range",
       [](HtsFixture* f) { f->overrides["DURATION_PDF"] = "9-3"; },
       "bad range \"9-3\""},
      {"range beyond the data",
       [](HtsFixture* f) { f->overrides["GV_TREE[LF0]"] = "0-999999"; },
       "beyond the end of the data block"},
      {"window count",
       [](HtsFixture* f) { f->overrides["NUM_WINDOWS[MCP]"] = "2"; },
       "lists 3 windows but NUM_WINDOWS[MCP] is 2"},
      {"PDF sizes",
       [](HtsFixture* f) { f->overrides["VECTOR_LENGTH[MCP]"] = "3"; },
       "STREAM_PDF[MCP]: the PDF counts need"},
      {"zero variance", [](HtsFixture* f) { f->duration[0][2] = 0.0f; },
       "DURATION_PDF: PDF 1 of tree 1 has a variance that is not positive"},
      {"voiced weight", [](HtsFixture* f) { f->lf0[1][0][6] = 3.0f; },
       "voiced weight outside 0 to 1"},
      {"undefined question",
       [](HtsFixture* f) { f->mcp_tree = "{*}[2]\n{\n 0 Nope a_1 a_1\n}\n"; },
       "asks the undefined question Nope"},
      {"missing child",
       [](HtsFixture* f) {
         // Node 0 is the only line, so its no child -4 leads nowhere.
         f->duration_tree =
             "QS C-a { \"*-a+*\" }\n{*}[2]\n{\n 0 C-a -4 d_1\n}\n";
       },
       "names the missing child -4"},
      {"leaf without number",
       [](HtsFixture* f) {
         f->mcp_tree = "{*}[2]\n  \"leaf\"\n{*}[3]\n x_1\n";
       },
       "leaf \"leaf\" has no PDF number"},
      {"tree count",
       [](HtsFixture* f) { f->lf0_tree = "{*}[2]\n  \"lf0_s2_1\"\n"; },
       "holds 1 trees but the voice has 2 states"},
      {"unclosed tree",
       [](HtsFixture* f) {
         // The text ends after the node line, without the closing brace.
         f->duration_tree = "QS C-a { \"*-a+*\" }\n{*}[2]\n{\n 0 C-a d_1 d_2\n";
       },
       "tree not closed"},
      {"no data line", [](HtsFixture* f) { f->overrides["[POSITION]"] = ""; },
       ""},
  };
  for (const Case& c : cases) {
    // A fresh fixture for each case keeps one damage from leaking into the next.
    HtsFixture fixture;
    c.damage(&fixture);
    std::string bytes = fixture.Build();
    // An empty message marks the case that also loses everything from "[DATA]" on. Searching for
    // an empty string succeeds at once, so for this case only the refusal and the source prefix
    // are really tested.
    if (std::string(c.message).empty()) {
      bytes = bytes.substr(0, bytes.find("[DATA]"));
    }
    HtsVoiceData voice;
    std::string error;
    EXPECT_FALSE(ParseHtsVoice(bytes, "bad.htsvoice", &voice, &error))
        << c.what;
    EXPECT_NE(error.find(c.message), std::string::npos)
        << c.what << ": " << error;
    EXPECT_EQ(error.rfind("bad.htsvoice: ", 0), 0u) << c.what << ": " << error;
  }
}

TEST(HtsVoiceFileTest, NegativeAndHugeCountsAreRefused) {
  // The larger count overflows 32 bits as soon as it is multiplied by the size of a PDF.
  for (int32_t count : {-1, 0x7fffffff}) {
    std::string bytes = HtsFixture().Build();
    const size_t key = bytes.find("STREAM_PDF[MCP]:");
    // The key with its colon is 16 characters long, and stoul stops at the "-" of the range, which
    // leaves the first offset.
    const size_t first = std::stoul(bytes.substr(key + 16));
    // Positions count from the byte after the 7 characters of "[DATA]\n".
    const size_t data = bytes.find("[DATA]\n") + 7;
    // The section opens with the PDF count of the first state. Swapping 4 bytes for 4 keeps all
    // the other positions valid.
    bytes.replace(data + first, 4, testutil::Int32Bytes(count));
    HtsVoiceData voice;
    std::string error;
    EXPECT_FALSE(ParseHtsVoice(bytes, "bad.htsvoice", &voice, &error));
    EXPECT_NE(error.find("STREAM_PDF[MCP]: "), std::string::npos) << error;
  }
}

TEST(HtsVoiceFileTest, TreeTextForms) {
  HtsTreeSet trees;
  std::string error;
  // Quoted and bare names, a single node line without braces, blank lines.
  ASSERT_TRUE(ParseHtsTrees(
      "QS \"C-a\" { \"*-a+*\", \"*-b+*\" }\nQS C-c {*-c+*}\n\n"
      "{*}[2]\n   0 \"C-a\" x_2 \"x_1\"\n\n{*}[3]\n{\n\n 0 C-a -1 x_1\n"
      " -1 C-c x_3 x_2\n}\n",
      "trees", &trees, &error))
      << error;
  ASSERT_EQ(trees.questions.size(), 2u);
  EXPECT_EQ(trees.questions[0].patterns,
            (std::vector<std::string>{"*-a+*", "*-b+*"}));
  EXPECT_EQ(trees.questions[1].patterns, (std::vector<std::string>{"*-c+*"}));
  ASSERT_EQ(trees.trees.size(), 2u);
  EXPECT_EQ(trees.trees[0].nodes.size(), 1u);
  EXPECT_EQ(trees.trees[1].state, 3);
  EXPECT_EQ(trees.trees[1].nodes[1].no_child, "x_3");

  // Each text breaks one rule. In the cycle, node -1 names itself as a child; in the orphan, node
  // -1 exists but node 0 does not lead to it.
  const char* const bad[] = {
      "QS a { }\n",                                     // no pattern
      "QS a b { \"*\" }\n",                             // blank in the name
      "QS a { \"*\" }\nQS a { \"*\" }\n",               // defined twice
      "hello\n",                                        // neither
      "QS a { \"*\" }\n{*}[2]\n{\n -1 a x_1 x_2\n}\n",  // no root
      "QS a { \"*\" }\n{*}[2]\n{\n 0 a -1 x_1\n -1 a -1 x_1\n}\n",    // cycle
      "QS a { \"*\" }\n{*}[2]\n{\n 0 a x_1 x_1\n -1 a x_1 x_1\n}\n",  // orphan
      "{*}[x]\n a_1\n",  // no state number
      "{*}[2]\n",        // no body
  };
  for (const char* text : bad) {
    EXPECT_FALSE(ParseHtsTrees(text, "trees", &trees, &error)) << text;
    EXPECT_EQ(error.rfind("trees, line ", 0), 0u) << error;
  }
}

TEST(HtsVoiceFileTest, LeafNumbersAndNodeIndexes) {
  // The number follows the last underscore and counts from 1, so 0, a negative or a missing number
  // all give -1.
  EXPECT_EQ(LeafPdfNumber("mgc_s2_12"), 12);
  EXPECT_EQ(LeafPdfNumber("mgc"), -1);
  EXPECT_EQ(LeafPdfNumber("mgc_"), -1);
  EXPECT_EQ(LeafPdfNumber("mgc_0"), -1);
  EXPECT_EQ(LeafPdfNumber("mgc_-3"), -1);
  // Starting from 1 shows that the call really stores -17.
  int index = 1;
  EXPECT_TRUE(IsNodeIndex("-17", &index));
  EXPECT_EQ(index, -17);
  EXPECT_FALSE(IsNodeIndex("dur_1", &index));
}

TEST(HtsVoiceFileTest, MissingFileIsNamed) {
  HtsVoiceData voice;
  std::string error;
  const std::string path = ::testing::TempDir() + "/absent.htsvoice";
  EXPECT_FALSE(ReadHtsVoiceFile(path, &voice, &error));
  EXPECT_NE(error.find(path), std::string::npos);
}

}  // namespace
}  // namespace hts
}  // namespace voicedata
