/*
 * Converts small HTS voices built by a fixture, reads the result back through the engine and
 * compares header, windows, global variance, pools, tree answers, parameters and report with known
 * values. Convert parses and converts into a temporary directory, and LoadBack opens the voice
 * from there, so Convert has to succeed first. Further tests damage the fixture or the paths and
 * look for the cause in the error text. The last one converts the voice installed with festival,
 * if it is present.
 */
#include "voicedata/hts/hts_converter.h"

#include <sys/stat.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "gtest/gtest.h"
#include "test_support/required_data.h"
#include "voicedata/hts/hts_voice_testutil.h"
#include "zovoru/kelvo/engine/common/core/tree_map.h"
#include "zovoru/kelvo/engine/hmm/core/hmm_voice_testutil.h"
#include "zovoru/kelvo/engine/synthesizer/voice_info.h"
#include "zovoru/tts/engine/file/simple_file_resource.h"

namespace voicedata {
namespace hts {
namespace {

namespace hmm = zovoru::kelvo::hmm;

// Belongs to an installed system package, so the test that uses it checks for the file first.
constexpr char kFestivalVoice[] =
    "/usr/share/festival/voices/us/cmu_us_slt_arctic_hts/hts/"
    "cmu_us_slt_arctic_hts.htsvoice";
constexpr char kFestivalLicence[] =
    "/usr/share/doc/festvox-us-slt-hts/copyright";

class HtsConverterTest : public ::testing::Test {
 protected:
  // The result of mkdir is ignored, so a directory left by an earlier test is used again, together
  // with the files in it.
  void SetUp() override {
    directory_ = ::testing::TempDir() + "/converted";
    mkdir(directory_.c_str(), 0755);
    licence_ = ::testing::TempDir() + "/copyright";
    // The temporary stream closes at the end of the statement, so the text is on disk before a
    // test copies it.
    std::ofstream(licence_) << "licence text\n";
  }

  // Parse and conversion errors both end up in error_, so a test can check the message without
  // knowing which step failed.
  bool Convert(const testutil::HtsFixture& fixture) {
    HtsVoiceData voice;
    if (!ParseHtsVoice(fixture.Build(), "fixture", &voice, &error_)) {
      return false;
    }
    return ConvertHtsVoice(voice, testutil::TestWordClasses(), directory_,
                           licence_, &report_, &error_);
  }

  // Loads the written voice through the engine's voice reader (real tree
  // registry and standard pools).
  bool LoadBack(hmm::testutil::TestVoice* voice) {
    std::unique_ptr<zovoru::tts::SimpleFileResource> file(
        zovoru::tts::SimpleFileResource::Create(
            directory_ + "/" + kVoiceFileName, 0));
    if (file == nullptr) return false;
    zovoru::kelvo::VoiceInfo info(zovoru::kelvo::VoiceInfo::VOICE_TYPE_UNKNOWN);
    // The header has to be read first: it identifies the kind of voice, and Load carries on with
    // the same open file.
    if (info.ReadHeader(file.get()) != zovoru::kelvo::VoiceInfo::VOICE_TYPE_HMM)
      return false;
    return voice->Load(file.get(), nullptr);
  }

  std::string directory_;
  std::string licence_;
  ConversionReport report_;
  std::string error_;
};

TEST_F(HtsConverterTest, ConvertedVoiceLoadsBackThroughTheEngine) {
  ASSERT_TRUE(Convert(testutil::HtsFixture())) << error_;
  hmm::testutil::TestVoice voice;
  ASSERT_TRUE(LoadBack(&voice));
  EXPECT_EQ(voice.voice_type(), 0);
  EXPECT_EQ(voice.GetSampleRate(), 16000);
  EXPECT_EQ(voice.GetFramePeriod(), 80);
  EXPECT_FLOAT_EQ(voice.frequency_warping(), 0.42f);
  ASSERT_NE(voice.GetWindow(hmm::MODEL_TYPE_MCP), nullptr);
  EXPECT_EQ(voice.GetWindow(hmm::MODEL_TYPE_LF0)->count, 3);

  // Global variance: the variance is stored as a precision; for log F0 the
  // tree's every-question-no leaf (gv_lf0_2) is taken.
  const hmm::GvModel* mcp_gv = voice.GetGvModel(hmm::MODEL_TYPE_MCP);
  ASSERT_NE(mcp_gv, nullptr);
  ASSERT_EQ(mcp_gv->dimension(), 2);
  EXPECT_DOUBLE_EQ(mcp_gv->mean()[1], 0.25);
  // The stored value is one divided by the variance, so 0.25 here stands for a variance of 4, and
  // the 4.0 expected for log F0 below for a variance of 0.25.
  EXPECT_DOUBLE_EQ(mcp_gv->variance()[1], 0.25);
  const hmm::GvModel* lf0_gv = voice.GetGvModel(hmm::MODEL_TYPE_LF0);
  ASSERT_NE(lf0_gv, nullptr);
  EXPECT_DOUBLE_EQ(lf0_gv->mean()[0], 2.0);
  EXPECT_DOUBLE_EQ(lf0_gv->variance()[0], 4.0);
  EXPECT_EQ(report_.gv_choice.at("LF0"), "2 (gv_lf0_2) of 2");

  // Pools.
  const hmm::testutil::TestPools& pools = voice.pools_;
  EXPECT_EQ(pools.num_states_, 2);
  ASSERT_EQ(pools.duration_.num_pdfs(1), 2);
  // The first argument is the state, the second the PDF. With 2 states a duration PDF has 4
  // values, and state 1 takes values 1 and 3 as its mean and variance.
  EXPECT_EQ(pools.duration_.pdf(1, 1)[0], std::make_pair(8.0f, 2.0f));
  // Two coefficients under three windows.
  EXPECT_EQ(pools.mcp_.dimension(), 6);
  // The states have different numbers of PDFs, so a mix-up of states would show.
  EXPECT_EQ(pools.mcp_.PdfCounts(), (std::vector<int32>{2, 1}));
  // The last dimension, made of values 5 and 11 of the HTS PDF: a wrong offset to the variances
  // would show here.
  EXPECT_EQ(pools.mcp_.pdf(0, 1)[5], std::make_pair(-6.0f, 0.2f));
  EXPECT_EQ(pools.lf0_.dimension(), 3);
  EXPECT_TRUE(pools.lf0_.pdf(0, 0).voiced);
  EXPECT_FALSE(pools.lf0_.pdf(0, 1).voiced);
  EXPECT_EQ(pools.lf0_.pdf(1, 0).pairs[0], std::make_pair(5.0f, 0.02f));

  // The trees answer over the engine's labels.
  const std::string stressed_a = "<sil^b-a+c=d>/PF:1:/sS:1:";
  const std::string unstressed_b = "<sil^b-b+c=d>/PF:2:/sS:0:";
  // Durations: C-a and Seg_Fw<=1 give PDF 1, all else PDF 2.
  EXPECT_EQ(voice.FindPdf(hmm::MODEL_TYPE_DUR, stressed_a, 0), 0);
  EXPECT_EQ(voice.FindPdf(hmm::MODEL_TYPE_DUR, unstressed_b, 0), 1);
  // Here the phone matches but the position is 2, so the second condition fails; in the next label
  // the phone itself is not a.
  EXPECT_EQ(voice.FindPdf(hmm::MODEL_TYPE_DUR, "<x^b-a+c=d>/PF:2:", 0), 1);
  EXPECT_EQ(voice.FindPdf(hmm::MODEL_TYPE_DUR, "<x^b-sil+c=d>", 0), 1);
  EXPECT_EQ(voice.FindPdf(hmm::MODEL_TYPE_MCP, stressed_a, 0), 0);
  EXPECT_EQ(voice.FindPdf(hmm::MODEL_TYPE_MCP, unstressed_b, 0), 1);
  // The same label in the second state, which has one PDF, so 0 is the one valid answer.
  EXPECT_EQ(voice.FindPdf(hmm::MODEL_TYPE_MCP, unstressed_b, 1), 0);
  // Log F0: a next word "the" (det) gives PDF 1, else LL-pau PDF 2.
  EXPECT_EQ(voice.FindPdf(hmm::MODEL_TYPE_LF0, "<sil^a-b+c=d>/n1wT:c:", 0), 1);
  // Differs from the label before just in the phone two back: sil gives PDF 2, a gives PDF 1.
  EXPECT_EQ(voice.FindPdf(hmm::MODEL_TYPE_LF0, "<a^a-b+c=d>/n1wT:c:", 0), 0);
  EXPECT_EQ(voice.FindPdf(hmm::MODEL_TYPE_LF0, "<a^a-b+c=d>/n1wT:the:", 0), 0);

  // The parameter file and the licence are beside the voice.
  std::unique_ptr<zovoru::tts::SimpleFileResource> params_file(
      zovoru::tts::SimpleFileResource::Create(
          directory_ + "/" + kParameterFileName, 0));
  ASSERT_NE(params_file, nullptr);
  zovoru::kelvo::TreeMap params;
  ASSERT_TRUE(params.Read(params_file.get()));
  EXPECT_EQ(params.GetPath("unit_type")->AsString(), "phone");
  // The output compressor that keeps the voice's peaks within full scale.
  ASSERT_TRUE(params.ContainsPath("dynamic_range_compression_type"));
  EXPECT_EQ(params.GetPath("dynamic_range_compression_type")->AsString(),
            "linear");
  // The word types are the words of the word classes given.
  EXPECT_EQ(params.GetPath("word_type.in")->AsStringList(),
            testutil::TestWordClasses().at("in"));
  // The class holds a single word, so the list must have exactly one entry.
  EXPECT_EQ(params.GetPath("word_type.pps")->AsStringList(),
            std::vector<std::string>{"his"});
  std::ifstream licence(directory_ + "/" + kLicenceFileName);
  std::stringstream text;
  text << licence.rdbuf();
  EXPECT_EQ(text.str(), "licence text\n");

  // The report counts the nodes of each approximation: the x value of
  // Seg_Fw<=1 (one duration node) and the word class of R-Word_GPOS==det
  // (one log-F0 node).
  EXPECT_EQ(report_.questions, 5);
  EXPECT_EQ(report_.nodes, 5);
  EXPECT_EQ(report_.approximation_uses.at("not_applicable"), 1);
  EXPECT_EQ(report_.approximation_uses.at("word_class"), 1);
  EXPECT_EQ(
      report_.approximation_questions.at("word_class").at("R-Word_GPOS==det"),
      1);
  EXPECT_NE(report_.ToString().find("R-Word_GPOS==det (1)"), std::string::npos);
}

// The report lists every kind of approximation the rewriting knows, with
// the tree nodes that use it (none for most in the fixture).
TEST_F(HtsConverterTest, ReportListsEveryApproximation) {
  testutil::HtsFixture fixture;
  // The columns of a node line are index, question, no child and yes child. The root's no child is
  // node -1, so both questions are asked by one node each, and each approximation is expected
  // once.
  fixture.mcp_tree =
      "QS C-Phrase_Num-Words<=1 { \"*=x@*\",\"*=1@*\" }\n"
      "QS Pos_C-Phrase_in_Utterance(Bw)==1 { \"*=1|*\" }\n"
      "\n{*}[2]\n{\n"
      "   0 C-Phrase_Num-Words<=1 -1 \"mgc_s2_1\"\n"
      "  -1 Pos_C-Phrase_in_Utterance(Bw)==1 \"mgc_s2_2\" \"mgc_s2_1\"\n"
      "}\n\n{*}[3]\n   \"mgc_s3_1\"\n";
  ASSERT_TRUE(Convert(fixture)) << error_;
  EXPECT_EQ(report_.approximation_uses.at("phrase_counts"), 1);
  EXPECT_EQ(report_.approximation_uses.at("phrase_numbers"), 1);
  const std::string text = report_.ToString();
  for (const auto& kind : ApproximationNotes()) {
    const auto uses = report_.approximation_uses.find(kind.first);
    // Built from the same table as the report, with the count first looked up in report_, so a
    // kind that is not used must still appear with 0.
    const std::string line =
        "- " + kind.first + ", used by " +
        std::to_string(
            uses == report_.approximation_uses.end() ? 0 : uses->second) +
        " tree nodes: " + kind.second + "\n";
    EXPECT_NE(text.find(line), std::string::npos) << kind.first << "\n" << text;
  }
  // The match runs from "questions:" to the line end, so it also proves that no other question is
  // listed under this kind.
  EXPECT_NE(text.find("questions: C-Phrase_Num-Words<=1 (1)\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("questions: Pos_C-Phrase_in_Utterance(Bw)==1 (1)\n"),
            std::string::npos)
      << text;
}

TEST_F(HtsConverterTest, FailuresNameTheirCause) {
  // `damage` is a plain function pointer, so the lambdas cannot capture anything; they get the
  // fixture and the licence path as arguments and change one of them.
  struct Case {
    const char* what;
    void (*damage)(testutil::HtsFixture*, std::string* licence);
    const char* message;
  };
  const Case cases[] = {
      {"unmappable question",
       [](testutil::HtsFixture* f, std::string*) {
         // The pattern contains a mark the rewriting cannot map. The question has to be used by a
         // node, as questions nobody asks are skipped.
         f->mcp_tree =
             "QS Odd { \"*~q~*\" }\n{*}[2]\n{\n 0 Odd m_1 m_2\n}\n"
             "{*}[3]\n m_1\n";
       },
       "STREAM_TREE[MCP]: question Odd: the pattern \"*~q~*\""},
      {"leaf beyond the pool",
       [](testutil::HtsFixture* f, std::string*) {
         // The second state has one mel-cepstral PDF, so leaf number 2 in its tree is out of
         // range.
         f->mcp_tree = "{*}[2]\n m_1\n{*}[3]\n m_2\n";
       },
       "STREAM_TREE[MCP]: tree 2 names leaf \"m_2\" but that state has 1"},
      {"context format",
       [](testutil::HtsFixture* f, std::string*) {
         f->fullcontext_format = "HTS_TTS_JPN";
       },
       "unsupported FULLCONTEXT_FORMAT"},
      {"missing licence",
       [](testutil::HtsFixture*, std::string* licence) {
         *licence += ".absent";
       },
       "copyright.absent: No such file or directory (the licence file"},
  };
  for (const Case& c : cases) {
    testutil::HtsFixture fixture;
    std::string licence = licence_;
    c.damage(&fixture, &licence);
    // Convert reads the path from licence_, so the changed path is swapped in for the call and
    // swapped back after it. The next case then starts from the valid path again.
    licence_.swap(licence);
    EXPECT_FALSE(Convert(fixture)) << c.what;
    licence_.swap(licence);
    EXPECT_NE(error_.find(c.message), std::string::npos)
        << c.what << ": " << error_;
  }
}

TEST_F(HtsConverterTest, OutputDirectoryMustExist) {
  // The fixture itself is valid, so the conversion gets as far as its first write. That is the
  // voice file, which is why the message names it.
  directory_ += "/not/there";
  EXPECT_FALSE(Convert(testutil::HtsFixture()));
  EXPECT_NE(error_.find("cannot write " + directory_ +
                        "/en_us_slt_hmm.voice: No such file or directory"),
            std::string::npos)
      << error_;
}

// The voice that Debian's festvox-us-slt-hts ships converts completely and
// loads back.
TEST_F(HtsConverterTest, ConvertsFestivalsVoice) {
  struct stat info;
  if (stat(kFestivalVoice, &info) != 0) {
    TTS_MISSING_DATA() << "festvox-us-slt-hts is not installed";
  }
  HtsVoiceData voice;
  ASSERT_TRUE(ReadHtsVoiceFile(kFestivalVoice, &voice, &error_)) << error_;
  ASSERT_TRUE(ConvertHtsVoice(voice, testutil::TestWordClasses(), directory_,
                              kFestivalLicence, &report_, &error_))
      << error_;
  EXPECT_GT(report_.questions, 1000);
  EXPECT_GT(report_.approximation_uses.at("accent"), 0);
  hmm::testutil::TestVoice engine_voice;
  ASSERT_TRUE(LoadBack(&engine_voice));
  EXPECT_EQ(engine_voice.GetSampleRate(), voice.sampling_frequency);
  // 45 coefficients under 3 windows.
  EXPECT_EQ(engine_voice.pools_.mcp_.dimension(), 135);
  // Every state of a pause label finds a PDF.
  const std::string label =
      "<sil^sil-sil+hh=ah>/PB:1:/PF:1:/n1sNP:3:/n1sS:1:/sS:sil:/wT:sil:";
  // Durations are looked up once, at index 0, since one duration PDF covers all states; the
  // streams have a tree for each state and are checked state by state. A result of 0 or more is a
  // PDF index.
  EXPECT_GE(engine_voice.FindPdf(hmm::MODEL_TYPE_DUR, label, 0), 0);
  for (int state = 0; state < voice.num_states; ++state) {
    EXPECT_GE(engine_voice.FindPdf(hmm::MODEL_TYPE_MCP, label, state), 0);
    EXPECT_GE(engine_voice.FindPdf(hmm::MODEL_TYPE_LF0, label, state), 0);
  }
}

}  // namespace
}  // namespace hts
}  // namespace voicedata
