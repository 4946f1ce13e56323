/*
 * Checks how an HMM voice is written to bytes, read back, compared, shared and refused. Voices
 * built in code by BuildStandardVoice are saved to strings, and the tests load those strings
 * intact, cut short or with one piece replaced. Loading runs in two steps on the same source:
 * VoiceInfo reads the header line, then the voice's Load goes on from where that stopped. Refusals
 * are judged by the return value and mostly also by the log records a LogCapture collects, so the
 * wording of those records is part of what is held. A second group skips loading and calls
 * CheckSynthesisSettings on voices whose type, streams and parameters are set by hand.
 */
#include "zovoru/kelvo/engine/hmm/core/hmm_voice.h"

#include <cmath>
#include <fstream>
#include <memory>
#include <string>

#include "base/fuzz_seed_testutil.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "zovoru/kelvo/engine/common/core/stored_form_testutil.h"
#include "zovoru/kelvo/engine/hmm/core/hmm_voice_testutil.h"
#include "zovoru/kelvo/engine/synthesizer/voice_info.h"

namespace zovoru {
namespace kelvo {
namespace hmm {
namespace {

using ::testing::HasSubstr;
using testutil::BuildStandardVoice;
using testutil::TestVoice;
using ::zovoru::kelvo::testutil::Kind;
using ::zovoru::kelvo::testutil::LogCapture;
using ::zovoru::kelvo::testutil::Saved;
using ::zovoru::kelvo::testutil::SaveToBytes;
using ::zovoru::kelvo::testutil::Source;

// Builds a fresh voice for each call. Tests rely on two calls with the same flags describing the
// same voice, since they search one call's bytes for text and edit them by position.
std::string SaveVoiceBytes(bool with_gv, bool with_classes) {
  TestVoice voice;
  BuildStandardVoice(&voice, with_gv, with_classes);
  return Saved([&](tts::FileResource* f) { return voice.Save(f); });
}

// Loads a whole file the way the voice's users do: header line, then Load.
// An in-memory source must outlive the voice (the mapping is used in place).
bool LoadFrom(Source* source, HmmVoice* voice) {
  VoiceInfo info(VoiceInfo::VOICE_TYPE_UNKNOWN);
  // ReadHeader also moves the source past the header line, so it has to run before Load and on the
  // same file object. Anything but an HMM header stops here, before the voice is touched.
  if (info.ReadHeader(source->get()) != VoiceInfo::VOICE_TYPE_HMM) {
    return false;
  }
  return voice->Load(source->get(), nullptr);
}

// For loads that are expected to fail: the voice is not used afterwards.
bool LoadBytes(Kind kind, const std::string& bytes, HmmVoice* voice) {
  // The source lives until this function returns, so a voice loaded from memory has no mapping
  // behind it once the caller has it back.
  Source source(kind, bytes);
  return LoadFrom(&source, voice);
}

TEST(HmmVoiceLayoutTest, HeaderBytes) {
  TestVoice voice;
  BuildStandardVoice(&voice, false);
  // Type 1 is one digit, like the 0 in the standard voice's header, so the length below does not
  // depend on which of the two is written.
  voice.set_voice_type(1);
  const std::string header =
      Saved([&](tts::FileResource* f) { return voice.SaveHeader(f); });
  // SaveHeader writes neither the 16 bytes of the file's first line nor the 24 bytes of the
  // opening tag line, so both come off the 324 at which a whole file's header ends: 324 - 16 - 24
  // = 284 bytes.
  EXPECT_EQ(header.size(), 324u - 16 - 24);
  const std::string file = SaveVoiceBytes(false, false);
  EXPECT_EQ(file.substr(0, 16), "DUVEDURO-ZIVA2\r\n");
  // The tag line is right-aligned by six spaces: 6 + 17 characters of tag + the newline make the
  // 24 bytes taken off above.
  EXPECT_EQ(file.substr(16, 24), std::string(6, ' ') + "<QUARL-HMM-VOICE>\n");
  EXPECT_EQ(file.substr(testutil::kHeaderEnd, 8), "<TREES>\n");
  // The frequency warping is written with three decimals, 0.420 and not 0.42; a change of format
  // would alter the header's length and bytes.
  EXPECT_NE(file.find("\n0.420\n"), std::string::npos);
  // Sections the voice has no data for are left out whole, with no empty pair of tags.
  EXPECT_EQ(file.find("GLOBAL-VARIANCE"), std::string::npos);
  EXPECT_EQ(file.find("REGRESSION-CLASS-MAP"), std::string::npos);
}

// The tuple holds, in order, the kind of source, whether the voice has global variances and
// whether it has regression classes.
class HmmVoiceRoundTripTest
    : public ::testing::TestWithParam<std::tuple<Kind, bool, bool>> {};

TEST_P(HmmVoiceRoundTripTest, SavesAndLoadsEqualVoice) {
  const Kind kind = std::get<0>(GetParam());
  const bool with_gv = std::get<1>(GetParam());
  const bool with_classes = std::get<2>(GetParam());
  TestVoice built;
  BuildStandardVoice(&built, with_gv, with_classes);
  const std::string bytes =
      Saved([&](tts::FileResource* f) { return built.Save(f); });
  // Declared before the loaded voice on purpose: locals are destroyed in reverse order, so the
  // source outlives the voice that may point into its memory. Swapping the two declarations would
  // break the in-memory variants.
  Source source(kind, bytes);
  TestVoice loaded;
  ASSERT_TRUE(LoadFrom(&source, &loaded));
  // The values are compared with a small tolerance here, while the byte comparison at the end of
  // the test is exact.
  EXPECT_TRUE(loaded.Equals(built, 1e-6f));
  EXPECT_EQ(
      loaded.model_types(),
      (std::vector<ModelType>{MODEL_TYPE_MCP, MODEL_TYPE_LF0, MODEL_TYPE_DUR}));
  // Two of the three model types carry a global variance, mcp and lf0; durations have none.
  EXPECT_EQ(loaded.gv_models().size(), with_gv ? 2u : 0u);
  EXPECT_EQ(loaded.trees_.sets().size(), 3u);
  // The trees pick PDF 0 for the centre phone a, PDF 1 for any other.
  EXPECT_EQ(loaded.FindPdf(MODEL_TYPE_MCP, "x-a+y", 2), 0);
  EXPECT_EQ(loaded.FindPdf(MODEL_TYPE_LF0, "x-b+y", 4), 1);
  EXPECT_EQ(loaded.FindPdf(MODEL_TYPE_DUR, "x-a+y", 0), 0);
  // The duration model answers for state 0, as the line above shows; state 1 finds no PDF and
  // gives -1, which callers must not use as an index.
  EXPECT_EQ(loaded.FindPdf(MODEL_TYPE_DUR, "x-a+y", 1), -1);
  // Five states with two PDFs each, matching the two leaves the trees choose between.
  EXPECT_EQ(loaded.pools_.lf0_.PdfCounts(), std::vector<int32>(5, 2));
  if (with_classes) {
    EXPECT_EQ(loaded.regression_class_mapping().GetRegressionClass(
                  MODEL_TYPE_MCP, 3, -1, 0),
              1);
  }
  // Saving the loaded voice gives the same bytes.
  EXPECT_EQ(Saved([&](tts::FileResource* f) { return loaded.Save(f); }), bytes);
}

// Two kinds of source by two flags by two flags give eight variants.
INSTANTIATE_TEST_SUITE_P(
    Variants, HmmVoiceRoundTripTest,
    ::testing::Combine(::testing::Values(Kind::kStdio, Kind::kMemory),
                       ::testing::Bool(), ::testing::Bool()));

// The seeds of the voice loader's fuzz target: the code-built voice with
// and without its optional sections (global variances, regression classes,
// a description and a Box-Cox lambda; no compression, checksum or gamma
// stage), each of a few kilobytes and loading as the target loads it, over
// the engine's pools.
TEST(HmmVoiceLoadTest, FuzzSeedsLoad) {
  // Edited by hand below, because the saving code writes the three sections that this seed has to
  // lack.
  std::string sparse = SaveVoiceBytes(false, false);
  for (const char* name : {"COMPRESSION", "CHECKSUM", "MGC-GAMMA-STAGE"}) {
    const std::string section = name;
    const size_t open = sparse.find("<" + section + ">");
    // The closing tag and its newline are the section's name plus four characters: "</CHECKSUM>\n"
    // is 8 + 4 = 12 bytes. The end is therefore one past the newline.
    const size_t close =
        sparse.find("</" + section + ">\n") + section.size() + 4;
    // Walks back over the indentation before the opening tag, so that the erased range is whole
    // lines and no stray spaces are left in front of the next tag.
    size_t start = open;
    while (start > 0 && sparse[start - 1] == ' ') --start;
    sparse.erase(start, close - start);
  }
  // The search text includes the indentation of the DSP tag, so the description goes in as lines
  // of its own before it.
  sparse.insert(sparse.find("   <DSP>"),
                "<DESCRIPTION>\nA voice\n</DESCRIPTION>\n");
  sparse.insert(sparse.find("</DSP>"),
                "<F0-BOX-COX-LAMBDA>\n0.5\n</F0-BOX-COX-LAMBDA>\n");
  const std::pair<const char*, std::string> seeds[] = {
      {"plain", SaveVoiceBytes(false, false)},
      {"global_variances", SaveVoiceBytes(true, false)},
      {"regression_classes", SaveVoiceBytes(false, true)},
      {"global_variances_and_classes", SaveVoiceBytes(true, true)},
      {"optional_sections", sparse},
  };
  for (const auto& seed : seeds) {
    SCOPED_TRACE(seed.first);
    EXPECT_LT(seed.second.size(), 16384u);
    TestVoice voice;
    // Loaded twice, once over the test's small pools and once over the engine's. The second is the
    // way the fuzz target loads, so a seed that passed the first alone could still be turned away
    // there.
    EXPECT_TRUE(LoadBytes(Kind::kMemory, seed.second, &voice));
    testutil::StandardPoolsVoice engine_voice;
    EXPECT_TRUE(LoadBytes(Kind::kMemory, seed.second, &engine_voice));
    // Written after the checks on the seed, but not conditional on them: an EXPECT that fails lets
    // the loop go on.
    fuzz_testing::WriteFuzzSeed("zovoru/kelvo/engine/hmm/core",
                                "hmm_voice_fuzzer", seed.first, seed.second);
  }
}

TEST(HmmVoiceLoadTest, TruncatedCopiesAreRefused) {
  const std::string bytes = SaveVoiceBytes(true, true);
  // The first cut keeps just the file's 16-byte first line, so the header line is whole in each
  // copy and the refusal has to come from what follows it. The cuts go 16, 23, 30 and so on; as 7
  // is odd, they fall at odd and even offsets alike, inside binary values as well as between them.
  for (size_t cut = 16; cut < bytes.size(); cut += 7) {
    LogCapture log;
    TestVoice voice;
    EXPECT_FALSE(LoadBytes(Kind::kMemory, bytes.substr(0, cut), &voice)) << cut;
  }
}

TEST(HmmVoiceLoadTest, CorruptedHeadersAreRefusedWithTheirMessage) {
  const std::string good = SaveVoiceBytes(true, false);
  struct Case {
    std::string from;
    std::string to;
    std::string message;
  };
  // An in-memory source goes by the name "buffer" in the log, which is why these cases are tied to
  // Kind::kMemory.
  const std::string refused = "The HMM voice file \"buffer\" is refused: its ";
  // The mcp stream's global variance: its dimension and first mean.
  const std::string gv =
      good.substr(good.find("<mcp>\n", good.find("<GLOBAL-VARIANCE>")), 18);
  const double nan = std::nan("");
  // The 18 bytes cut out above are the 6 of "<mcp>\n", a 4-byte dimension and an 8-byte mean. The
  // case below keeps the first 10 and puts these 8 in place of the mean, so the file's length and
  // the layout after it stay the same.
  const std::string nan_bytes(reinterpret_cast<const char*>(&nan), 8);
  // Each case swaps one piece of text and names the exact record expected. Some results come from
  // the text left behind: replacing the start of the first lf0 window with eight windows leaves
  // the other two in place, hence 10 in the message. A first count of 16 is reported as too wide
  // although one coefficient follows, so the width limit is tested before the count is compared
  // with the coefficients; a count of 2 gets the plain record.
  const Case cases[] = {
      // The header's sections, each named where it is missing, repeated or
      // out of order, or does not end.
      {"<SAMPLE-RATE>", "<SAMPLE-RATX>",
       refused +
           "header holds \"<SAMPLE-RATX>\" where its <SAMPLE-RATE> section "
           "is due"},
      {"</DSP>", "<VOICE-TYPE>\n0\n</VOICE-TYPE>\n</DSP>",
       refused + "header repeats its <VOICE-TYPE> section"},
      {"<VOICE-TYPE>\n0\n</VOICE-TYPE>", "",
       refused +
           "header holds its <SAMPLE-RATE> section where its <VOICE-TYPE> "
           "section is due (missing or out of order)"},
      {"<FREQ-WARPING>", "",
       refused +
           "header holds \"0.420\" where its <FREQ-WARPING> section is due"},
      {"</SAMPLE-RATE>", "</SAMPLE-RATX>",
       refused +
           "header's <SAMPLE-RATE> section does not end in </SAMPLE-RATE>"},
      {"<DSP>", "<DSQ>",
       refused + "header holds \"<DSQ>\" where its <DSP> block is due"},
      {"</DSP>", "<SAMPLE-RATE>\n1\n</SAMPLE-RATE>\n</DSP>",
       refused + "header repeats its <SAMPLE-RATE> section"},
      // The numbers of the windows and of the global variance.
      {"<mcp>\n1 1.000000", "<mcp>\n1 nan",
       refused +
           "mcp windows are invalid: window 1 has the coefficient nan, and "
           "its coefficients may be from -100 to 100"},
      {gv, gv.substr(0, 10) + nan_bytes,
       refused +
           "mcp global variance (<GLOBAL-VARIANCE> <mcp>) holds, at "
           "dimension 0, the mean nan and the variance 1: a finite mean and a "
           "variance above 0 are due, each and their product within a "
           "float's range"},
      {"\n0\n</COMPRESSION>", "\n1\n</COMPRESSION>",
       "Trying to load voice of wrong compression type."},
      {"\n0\n</COMPRESSION>", "\n4\n</COMPRESSION>",
       "Invalid compression type"},
      {"\n0\n</COMPRESSION>", "\n-1\n</COMPRESSION>",
       "Invalid compression type"},
      {"<VOICE-TYPE>\n0\n", "<VOICE-TYPE>\nC\n", "Unknown voice type: \"C\""},
      {"\n16000\n", "\n90000\n", "Invalid sampling rate: 90000 Hz"},
      {"\n80\n</FRAME", "\n0\n</FRAME", "Invalid frame period: 0"},
      {"</DSP>", "</DSQ>", "Closing tag \"DSP\" not found"},
      // A window whose form is wrong (a count that differs from its
      // coefficients, a count of 0 or none) gets the one record for every
      // stream; one past the engine's bounds says which.
      {"<lf0>\n1 1", "<lf0>\n2 1",
       "Failed to initialise mixed excitation regression window"},
      {"<lf0>\n1 1", "<lf0>\n0 1",
       "Failed to initialise mixed excitation regression window"},
      {"<mcp>\n1 1", "<mcp>\nx 1",
       "Failed to initialise mixed excitation regression window"},
      {"<lf0>\n1 1", "<lf0>\n16 1",
       "Failed to initialise mixed excitation regression window: the HMM "
       "voice file \"buffer\" is refused: its lf0 windows are "
       "invalid: window 1 is 16 coefficients wide, more than 15 (at most 8 "
       "windows of 15 coefficients)"},
      {"<lf0>\n1 1", "<lf0>\n1 1\n1 1\n1 1\n1 1\n1 1\n1 1\n1 1\n1 1",
       "Failed to initialise mixed excitation regression window: the HMM "
       "voice file \"buffer\" is refused: its lf0 windows are "
       "invalid: 10 windows, more than 8 (at most 8 windows of 15 "
       "coefficients)"},
      {"</WINDOW-COEFFS>", "</WINDOW-COEFFX>",
       "Closing tag \"WINDOW-COEFFS\" not found"},
      {"</GLOBAL-VARIANCE>", "</GLOBAL-VARIANCX>",
       "Closing tag \"GLOBAL-VARIANCE\" not found"},
      {"</QUARL-HMM-VOICE>", "</QUARL-HMM-VOICX>",
       "Closing tag \"QUARL-HMM-VOICE\" is missing"},
  };
  for (const Case& c : cases) {
    std::string bytes = good;
    // The first match is the one replaced, so a "from" text must be long enough to hit its section
    // first; "<mcp>" alone also opens the global variance. The assert stops a case whose text is
    // no longer in the file from passing for no reason.
    const size_t at = bytes.find(c.from);
    ASSERT_NE(at, std::string::npos) << c.from;
    bytes.replace(at, c.from.size(), c.to);
    LogCapture log;
    TestVoice voice;
    EXPECT_FALSE(LoadBytes(Kind::kMemory, bytes, &voice)) << c.to;
    const std::vector<std::string> texts = log.Texts();
    // One record must equal the message in full, at any position, since a refusal may be followed
    // by records from the callers further up.
    EXPECT_NE(std::find(texts.begin(), texts.end(), c.message), texts.end())
        << log.text();
  }
}

TEST(HmmVoiceLoadTest, LeavesBeyondThePoolsAreRefused) {
  std::string bytes = SaveVoiceBytes(false, false);
  const size_t at = bytes.find("\"lf0_s4_2\"");
  ASSERT_NE(at, std::string::npos);
  // The same length, 10 bytes with the quotes, so nothing else moves. Numbers in leaf names count
  // from 1: with a pool of 2 PDFs, "_2" is the last one that exists and "_3" is the first past it.
  bytes.replace(at, 10, "\"lf0_s4_3\"");
  LogCapture log;
  TestVoice voice;
  EXPECT_FALSE(LoadBytes(Kind::kMemory, bytes, &voice));
  EXPECT_EQ(log.Texts().back(),
            "[hmm decision tree] Leaf \"lf0_s4_3\" of tree 2 names PDF 3; the "
            "pool has 2");
}

TEST(HmmVoiceLoadTest, HugeGvDimensionIsRefused) {
  std::string bytes = SaveVoiceBytes(true, false);
  // The search starts at the global variance section because the windows have an <mcp> tag of
  // their own earlier in the file.
  const size_t at = bytes.find("<mcp>\n", bytes.find("<GLOBAL-VARIANCE>"));
  ASSERT_NE(at, std::string::npos);
  const std::string huge = ::zovoru::kelvo::testutil::Le32(0x10000000);
  // Skips the 6 bytes of the tag line and overwrites the 4-byte dimension with 268435456. At 8
  // bytes a mean, that claims 2 GiB of means in a file of a few kilobytes, and the load has to
  // fail with its record.
  bytes.replace(at + 6, 4, huge);
  LogCapture log;
  TestVoice voice;
  EXPECT_FALSE(LoadBytes(Kind::kMemory, bytes, &voice));
  EXPECT_NE(log.text().find("Failed to load GV model for MCP"),
            std::string::npos);
}

// The static values of each stream a frame, its values over its windows,
// are held to what real voices use; a mixed-excitation voice's bands are
// held like its mel-cepstra (the code-built voices that speak have none).
TEST(HmmVoiceLoadTest, StreamValuesPastTheirBoundAreRefused) {
  TestVoice voice;
  BuildStandardVoice(&voice, false);
  // Type 5 has the mixed-excitation stream that the standard voice lacks. The type is set before
  // BuildStreamList, which works from it, and the window follows once the stream is there.
  voice.set_voice_type(5);
  voice.BuildStreamList();
  voice.SetWindow(MODEL_TYPE_ME, NewDynamicWindow(testutil::kWindowText));
  const std::string path = ::testing::TempDir() + "/mixed.hmm";
  // One newline is enough: the voice is not loaded from this file, whose path is what the records
  // below quote.
  std::ofstream(path).put('\n');
  tts::SimpleFileResource file;
  ASSERT_TRUE(file.Open(path, 0, false));
  // The sizes are totals over a stream's three windows, and the bound is on a third of them: 3 *
  // 64 gives 64 and passes, 3 * 65 gives 65 and is refused. The last case, 3 * 2^40, gives
  // 1099511627776, whose low 32 bits are all zero, so narrowing the count to 32 bits would let it
  // through.
  const struct {
    int64 mcp;
    int64 me;
    std::string record;  // empty: within the bounds
  } cases[] = {
      {3 * 64, 3 * 64, ""},
      {3 * 65, 3 * 5,
       "its frames hold 65 mel-cepstral coefficients, more "
       "than 64"},
      {3 * 35, 3 * 65,
       "its frames hold 65 mixed-excitation values, more "
       "than 64"},
      {3 * 35, int64{3} << 40,
       "its frames hold 1099511627776 mixed-excitation values, more than 64"},
  };
  for (const auto& c : cases) {
    LogCapture log;
    EXPECT_EQ(voice.CheckSynthesisSettings(file, nullptr, c.mcp, c.me),
              c.record.empty());
    if (c.record.empty()) {
      EXPECT_TRUE(log.empty()) << log.text();
    } else {
      EXPECT_EQ(log.Texts(),
                std::vector<std::string>{"The HMM voice file \"" + path +
                                         "\" is refused: " + c.record});
    }
  }
}

// The voice of the frame-synchronous (embedded) road.
class FrameSynchronousTestVoice : public TestVoice {
 public:
  // Stands for the embedded synthesizer in CheckSynthesisSettings; the rest of the voice is the
  // same, so a pair of cases that differs in this flag alone shows what depends on the road.
  bool frame_synchronous() const override { return true; }
};

// The excitation a voice's parameters ask for is held to what its road
// makes and to the streams of its type; a type that synthesis runs no
// excitation for, and a voice with its vocoder off, are refused on both.
TEST(HmmVoiceLoadTest, SettingsNoUtteranceOfTheRoadCouldRunAreRefused) {
  const std::string path = ::testing::TempDir() + "/road.hmm";
  std::ofstream(path).put('\n');
  tts::SimpleFileResource file;
  ASSERT_TRUE(file.Open(path, 0, false));
  const struct {
    int32 type;
    bool frame_synchronous;
    std::string params;
    std::string record;  // empty: runs
    // Last and with a default, so that cases with no gamma stage can leave it out. It matters with
    // a postfilter of 0.0: at stage 1 "harlune_mcep" runs and "ap_embedded" is refused.
    int32 gamma_stage = 0;
  } cases[] = {
      {5, false, "hmms.excitation_type \"ap_embedded\" ;", ""},
      {5, true, "hmms.excitation_type \"ap_embedded\" ;", ""},
      {5, false, "hmms.excitation_type \"ap_embedded_pulses\" ;", ""},
      {5, true, "hmms.excitation_type \"ap_embedded_pulses\" ;",
       "\"ap_embedded_pulses\", an excitation that the embedded "
       "(frame-synchronous) synthesizer does not make"},
      {5, true, "hmms.excitation_type \"harlune_mcep\" ;", ""},
      {5, false, "hmms.excitation_type \"harlune_mcep\" ;",
       "\"harlune_mcep\", an excitation that the HMM synthesizer does not "
       "make"},
      {0, true, "hmms.excitation_type \"harlune_mcep\" ;",
       "\"harlune_mcep\", an excitation that needs a voice with "
       "aperiodicity streams, and the voice's type 0 has none"},
      {0, false, "hmms.excitation_type \"pulses\" ;", ""},
      {5, true, "hmms.no_vocoder true ;",
       "true: the voice would make no audio"},
      {3, false, "", "voice type (<VOICE-TYPE>) is 3"},
      {11, true, "", "voice type (<VOICE-TYPE>) is 11"},
      // The postfilter: the Harlune kinds filter no spectrum of the voice's
      // gamma stage, and only the mel-LSP one post-filters line spectral
      // pairs; a negative coefficient fails every road.
      {5, true,
       "hmms.excitation_type \"harlune_mcep\" ; hmms.postfilter_coef 0.0 ;", "",
       1},
      {5, true,
       "hmms.excitation_type \"harlune_mcep_band_ap\" ; "
       "hmms.postfilter_coef 0.0 ;",
       "", 3},
      {5, true,
       "hmms.excitation_type \"harlune_mlsp_band_ap\" ; "
       "hmms.postfilter_coef 0.0 ;",
       "\"hmms.postfilter_coef\" is 0.000000, and with the excitation "
       "\"harlune_mlsp_band_ap\" (mel line spectral pairs) may be above 0"},
      {5, true,
       "hmms.excitation_type \"harlune_mlsp_band_ap\" ; "
       "hmms.postfilter_coef 0.4 ;",
       ""},
      {5, true,
       "hmms.excitation_type \"ap_embedded\" ; hmms.postfilter_coef 0.0 ;",
       "\"hmms.postfilter_coef\" is 0.000000, and with the voice's gamma stage "
       "of 1",
       1},
      {0, false, "hmms.postfilter_coef -0.3 ;",
       "\"hmms.postfilter_coef\" is -0.300000, and may be from 0 to 0.8"},
      {5, true,
       "hmms.excitation_type \"harlune_mcep\" ; hmms.postfilter_coef -0.3 ;",
       "\"hmms.postfilter_coef\" is -0.300000, and may be from 0 to 0.8"},
      // The Harlune synthesizer's own settings, held where it runs.
      {5, true,
       "hmms.excitation_type \"harlune_mcep\" ; "
       "hmms.harlune_maximum_voiced_frequency 3000 ;",
       "\"hmms.harlune_maximum_voiced_frequency\" is 3000, and with the "
       "excitation \"harlune_mcep\" may be from 3500 to 8000"},
      {5, false, "hmms.harlune_maximum_voiced_frequency 3000 ;", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.type) + " " + c.params +
                 (c.frame_synchronous ? " (frame-synchronous)" : ""));
    std::unique_ptr<TestVoice> voice(
        c.frame_synchronous ? new FrameSynchronousTestVoice : new TestVoice);
    BuildStandardVoice(voice.get(), false);
    // The type and gamma stage go in before the stream list is built, and the mixed-excitation
    // window after it, in the same order as in the test above.
    voice->set_voice_type(c.type);
    voice->set_gamma_stage(c.gamma_stage);
    voice->BuildStreamList();
    voice->SetWindow(MODEL_TYPE_ME, NewDynamicWindow(testutil::kWindowText));
    TreeMap params(c.params);
    LogCapture log;
    // 35 and 5 values a frame lie within the stream bounds, so a refusal here can come only from
    // the type, the road or the parameters.
    EXPECT_EQ(voice->CheckSynthesisSettings(file, &params, 3 * 35, 3 * 5),
              c.record.empty());
    if (c.record.empty()) {
      EXPECT_TRUE(log.empty()) << log.text();
    } else {
      EXPECT_EQ(log.Texts().size(), 1u) << log.text();
      // The size check above does not end the test, so an empty log has to be skipped before its
      // first record is read.
      if (log.Texts().empty()) continue;
      EXPECT_THAT(log.Texts()[0], HasSubstr("\"" + path + "\" is refused"));
      EXPECT_THAT(log.Texts()[0], HasSubstr(c.record));
    }
  }
}

TEST(HmmVoiceLoadTest, OptionalSectionsMayBeLeftOut) {
  std::string bytes = SaveVoiceBytes(false, false);
  for (const char* name : {"COMPRESSION", "CHECKSUM", "MGC-GAMMA-STAGE"}) {
    const std::string section = name;
    const size_t open = bytes.find("<" + section + ">");
    const size_t close =
        bytes.find("</" + section + ">\n") + section.size() + 4;
    size_t start = open;
    while (start > 0 && bytes[start - 1] == ' ') --start;
    bytes.erase(start, close - start);
  }
  const size_t dsp = bytes.find("   <DSP>");
  bytes.insert(dsp, "<DESCRIPTION>\nA voice\n</DESCRIPTION>\n");
  bytes.insert(bytes.find("</DSP>"),
               "<F0-BOX-COX-LAMBDA>\n0.5\n</F0-BOX-COX-LAMBDA>\n");
  LogCapture log;
  TestVoice voice;
  // A value the file does not hold. With the CHECKSUM section gone, the load must leave it as it
  // was, which the check after the load confirms.
  voice.set_checksum(9);
  // Read through stdio because the voice is still examined after LoadBytes has destroyed its
  // source.
  ASSERT_TRUE(LoadBytes(Kind::kStdio, bytes, &voice)) << log.text();
  EXPECT_EQ(voice.checksum(), 9);
  // The one missing section that leaves a record is the gamma stage; the compression and the
  // checksum are passed over silently, and the load succeeds in spite of the record.
  EXPECT_EQ(log.Texts(), std::vector<std::string>{
                             "Opening tag \"MGC-GAMMA-STAGE\" not found"});
}

TEST(HmmVoiceSaveTest, PartialGvIsRefused) {
  TestVoice voice;
  BuildStandardVoice(&voice, false);
  // A global variance for lf0 but none for mcp. The section has to cover both streams, so Save
  // must fail, and must do so before it writes the section's opening tag.
  GvModel* model = new GvModel;
  model->Allocate(3);
  voice.SetGvModel(MODEL_TYPE_LF0, model);
  bool ok = true;
  LogCapture log;
  // SaveToBytes hands back the result of Save through ok together with whatever was written until
  // then, and both are needed here.
  const std::string bytes =
      SaveToBytes([&](tts::FileResource* f) { return voice.Save(f); }, &ok);
  EXPECT_FALSE(ok);
  EXPECT_EQ(bytes.find("GLOBAL-VARIANCE"), std::string::npos);
}

TEST(HmmVoiceTest, EqualsAndSharedCopy) {
  TestVoice a;
  TestVoice b;
  BuildStandardVoice(&a, true, true);
  BuildStandardVoice(&b, true, true);
  // A different checksum is logged but does not make two voices unequal.
  b.set_checksum(5);
  {
    LogCapture log;
    EXPECT_TRUE(a.Equals(b, 0.0f));
    EXPECT_EQ(log.Texts(), std::vector<std::string>{"Checksum values differ"});
  }
  {
    TestVoice copy;
    ASSERT_TRUE(copy.Compress(a));
    // The same pointer, not an equal window: this copy shares the source's data. Equals below
    // still returns false, because it also compares who owns the data.
    EXPECT_EQ(copy.GetWindow(MODEL_TYPE_MCP), a.GetWindow(MODEL_TYPE_MCP));
    LogCapture log;
    EXPECT_FALSE(copy.Equals(a, 0.0f));
    EXPECT_EQ(log.Texts().back(), "Data owner differs");
  }
  // The copy is gone; the source's shared data is intact.
  EXPECT_EQ(a.GetWindow(MODEL_TYPE_MCP)->count, 3);
  EXPECT_EQ(a.GetGvModel(MODEL_TYPE_LF0)->dimension(), 3);
  // Unlike the checksum, the sample rate decides equality. The checksums still differ too, so the
  // sample rate's record is looked for as the last one.
  b.set_sample_rate(8000);
  LogCapture log;
  EXPECT_FALSE(a.Equals(b, 0.0f));
  EXPECT_EQ(log.Texts().back(), "Sample rates differ");
}

TEST(HmmVoiceTest, LoadByPath) {
  // Each write below is a temporary stream, closed at the end of its statement, so the bytes are
  // on disk before Load opens the path.
  const std::string path = ::zovoru::kelvo::testutil::TempPath(".voice");
  { std::ofstream(path, std::ios::binary) << SaveVoiceBytes(true, true); }
  TestVoice voice;
  // This form of Load takes the path and deals with the header line itself, so no VoiceInfo is
  // needed before it.
  EXPECT_TRUE(voice.Load(path, nullptr));
  EXPECT_EQ(voice.GetSampleRate(), 16000);
  { std::ofstream(path, std::ios::binary) << "not a voice\n"; }
  LogCapture log;
  TestVoice other;
  EXPECT_FALSE(other.Load(path, nullptr));
  EXPECT_EQ(log.Texts().back(), "Invalid type. Voice header possibly missing");
  // With the file removed, the last call covers a path that cannot be opened, on a voice whose
  // earlier load had already failed.
  std::remove(path.c_str());
  EXPECT_FALSE(other.Load(path, nullptr));
}

}  // namespace
}  // namespace hmm
}  // namespace kelvo
}  // namespace zovoru
