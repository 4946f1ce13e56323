// The HMM voice resource and the hybrid synthesizer resource built from a
// test's definitions over the code-built test HMM voice.
#include "zovoru/tts/engine/pipeline/resources/hmm_voice_resource.h"

#include <malloc.h>

#include <memory>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "zovoru/kelvo/engine/common/core/stored_form_testutil.h"
#include "zovoru/kelvo/engine/hmm/embedded_synthesizer/specialized_hmm_voice.h"
#include "zovoru/kelvo/engine/hybrid/speaking_hmm_voice_testutil.h"
#include "zovoru/kelvo/engine/ling_arch/linguistic_testutil.h"
#include "zovoru/tts/engine/pipeline/core/tts_error_codes.h"
#include "zovoru/tts/engine/pipeline/resources/kelvo1_hybrid_synthesizer_resource.h"
#include "zovoru/tts/engine/pipeline/resources/resources_testutil.h"
#include "zovoru/tts/engine/pipeline/resources/treemap_config_resource.h"

namespace zovoru {
namespace tts {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing_util::LoadDef;
using testing_util::TestFiles;

const char kVoiceParams[] =
    "[zovoru.tts.HmmVoiceResourceParams.id] { data_source { path: \"%s\" } "
    "treemap_config_ref: \"config\" }";

std::string VoiceParams(const std::string& path) {
  std::string text = kVoiceParams;
  text.replace(text.find("%s"), 2, path);
  return text;
}

class KelvoResourcesTest : public ::testing::Test {
 protected:
  // The configuration resource over the test voice's parameters and
  // `entries`.
  void Config(const std::string& entries) {
    files_.Add("voice/config.txt",
               std::string(kelvo::testutil::kTestVoiceParams) + entries);
    ASSERT_EQ(LoadDef("config", "TreeMapConfigResource",
                      "[zovoru.tts.TreeMapConfigResourceParams.id] { "
                      "data_sources { path: \"config.txt\" } }",
                      &mgr_)
                  .code(),
              0);
  }

  Res Load(const std::string& name, const std::string& classname,
           const std::string& params) {
    ::testing::internal::CaptureStderr();
    Res res = LoadDef(name, classname, params, &mgr_);
    log_ = ::testing::internal::GetCapturedStderr();
    return res;
  }

  kelvo::testutil::RegisterSpeakingVoice speaking_;
  TestFiles files_;
  vrella::ResourceManager mgr_;
  std::string log_;
};

TEST_F(KelvoResourcesTest, LoadsTheVoiceAndAssemblesTheSynthesizer) {
  Config(
      "synthesis_method \"hmm\" ; unit_type \"phone\" ; "
      "hts_features.name \"phone_defs\" ;");
  files_.Add("voice/voice.hmm", kelvo::testutil::SavedSpeakingVoice());
  ASSERT_EQ(
      Load("hmm_voice", "HmmVoiceResource", VoiceParams("voice.hmm")).code(), 0)
      << log_;
  const HmmVoiceResource* voice = nullptr;
  ASSERT_EQ(mgr_.GetResource("hmm_voice", &voice).code(), 0);
  ASSERT_NE(voice->voice, nullptr);
  EXPECT_EQ(voice->voice->GetSampleRate(), 16000);

  // The unit-selection references are not looked at when an HMM voice is
  // named.
  ASSERT_EQ(Load("synth", "Kelvo1HybridSynthesizerResource",
                 "[zovoru.tts.Kelvo1HybridSynthesizerResourceParams.id] { "
                 "treemap_config_ref: \"config\" hmm_voice_ref: \"hmm_voice\" "
                 "composite_audio_ref: \"nowhere\" "
                 "use_linguistic_builder: false }")
                .code(),
            0)
      << log_;
  const Kelvo1HybridSynthesizerResource* synth = nullptr;
  ASSERT_EQ(mgr_.GetResource("synth", &synth).code(), 0);
  EXPECT_EQ(synth->synthesizer->hmm_voice(), voice->voice.get());
  EXPECT_FALSE(synth->synthesizer->owns_hmm_voice());
  EXPECT_NE(synth->synthesizer->linguistic_attributes(), nullptr);
  EXPECT_FALSE(synth->params.use_linguistic_builder());
  EXPECT_EQ(synth->synthesizer->OutputSampleRate(), 16000);
}

TEST_F(KelvoResourcesTest, VoiceFailures) {
  Config("synthesis_method \"hmm\" ;");
  const std::string voice = kelvo::testutil::SavedSpeakingVoice();
  files_.Add("voice/mapped.bin", "DUVEDURO-ZIVA1\r\n" + voice.substr(16));
  files_.Add("voice/plain.txt", "no header\n");
  files_.Add("voice/cut.hmm", voice.substr(0, voice.size() / 2));
  const struct {
    std::string path;
    std::string message;
  } cases[] = {
      {"missing.hmm", "Cannot open \"missing.hmm\" for reading"},
      {"mapped.bin", "Expecting HMM voice"},
      {"plain.txt", "Expecting HMM voice"},
      {"cut.hmm", "Failed to load HMM voice"},
  };
  for (const auto& c : cases) {
    const Res res = Load("v", "HmmVoiceResource", VoiceParams(c.path));
    EXPECT_EQ(res.code(), TTS_INITIALIZATION_ERROR) << c.path;
    EXPECT_THAT(res.ToString(), HasSubstr(c.message)) << c.path;
    const HmmVoiceResource* none = nullptr;
    EXPECT_NE(mgr_.GetResource("v", &none).code(), 0) << c.path;
  }
  // A missing configuration fails before any file is opened.
  const Res res = Load("v", "HmmVoiceResource",
                       "[zovoru.tts.HmmVoiceResourceParams.id] { "
                       "data_source { path: \"missing.hmm\" } "
                       "treemap_config_ref: \"absent\" }");
  EXPECT_NE(res.code(), 0);
  EXPECT_THAT(log_, ::testing::Not(HasSubstr("missing.hmm")));
}

// The configuration's "synthesis_method" chooses the voice family: only
// "embedded_hmm" itself makes the embedded voice, through the embedded
// voice factory; every other value, and none, the HMM synthesizer's voice.
TEST_F(KelvoResourcesTest, SynthesisMethodChoosesTheVoiceFamily) {
  files_.Add("voice/voice.hmm", kelvo::testutil::SavedSpeakingVoice());
  const struct {
    const char* entries;
    bool embedded;
  } cases[] = {
      {"", false},
      {"synthesis_method \"hmm\" ;", false},
      {"synthesis_method \"unit_selection\" ;", false},
      {"synthesis_method \"Embedded_hmm\" ;", false},
      {"synthesis_method \"embedded_hmm\" ;", true},
  };
  int i = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entries);
    const std::string config = "config" + std::to_string(i++) + ".txt";
    files_.Add("voice/" + config,
               std::string(kelvo::testutil::kTestVoiceParams) + c.entries);
    vrella::ResourceManager mgr;
    ASSERT_EQ(LoadDef("config", "TreeMapConfigResource",
                      "[zovoru.tts.TreeMapConfigResourceParams.id] { "
                      "data_sources { path: \"" +
                          config + "\" } }",
                      &mgr)
                  .code(),
              0);
    ASSERT_EQ(
        LoadDef("hmm_voice", "HmmVoiceResource", VoiceParams("voice.hmm"), &mgr)
            .code(),
        0);
    const HmmVoiceResource* voice = nullptr;
    ASSERT_EQ(mgr.GetResource("hmm_voice", &voice).code(), 0);
    const kelvo::hmm::HmmVoice* made = voice->voice.get();
    EXPECT_EQ(dynamic_cast<const kelvo::hmm::embedded::StandardEmbeddedVoice*>(
                  made) != nullptr,
              c.embedded);
    EXPECT_EQ(
        dynamic_cast<const kelvo::testutil::SpeakingHmmVoice*>(made) != nullptr,
        !c.embedded);
    EXPECT_EQ(made->GetSampleRate(), 16000);
  }
}

TEST_F(KelvoResourcesTest, SynthesizerFailures) {
  Config("synthesis_method \"hmm\" ;");
  // An empty HMM voice reference is looked up and fails.
  Res res = Load("synth", "Kelvo1HybridSynthesizerResource",
                 "[zovoru.tts.Kelvo1HybridSynthesizerResourceParams.id] { "
                 "treemap_config_ref: \"config\" hmm_voice_ref: \"\" }");
  EXPECT_NE(res.code(), 0);
  // Without an HMM voice the composite audio and unit-selection voice are
  // needed; a missing one fails the build.
  res = Load("synth", "Kelvo1HybridSynthesizerResource",
             "[zovoru.tts.Kelvo1HybridSynthesizerResourceParams.id] { "
             "treemap_config_ref: \"config\" composite_audio_ref: \"caf\" "
             "usel_voice_ref: \"usel\" }");
  EXPECT_EQ(res.code(), vrella::RESOURCE_NOT_DEFINED);
  const Kelvo1HybridSynthesizerResource* none = nullptr;
  EXPECT_NE(mgr_.GetResource("synth", &none).code(), 0);
}

// A voice whose trees name many long questions holds memory in proportion
// to its file: the questions' names, matched against every model name, are
// kept once more for the search, not as a node per byte. The voice still
// finds its models.
TEST_F(KelvoResourcesTest, LongQuestionNamesCostMemoryInProportionToTheFile) {
  Config("synthesis_method \"hmm\" ;");
  std::string voice = kelvo::testutil::SavedSpeakingVoice();
  const std::string first_question = "QS C-a { \"*-a+*\" }\n";
  const size_t at = voice.find(first_question);
  ASSERT_NE(at, std::string::npos);
  std::string questions;
  for (int i = 0; i < 400; ++i) {
    // Names that part at their first bytes, 1,000 bytes each.
    const std::string name = std::to_string(i) + "_";
    questions += "QS " + name + std::string(1000 - name.size(), 'n') +
                 " { \"*-a+*\" }\n";
  }
  voice.insert(at + first_question.size(), questions);
  files_.Add("voice/long_questions.hmm", voice);

  const size_t before = mallinfo2().uordblks;
  ASSERT_EQ(
      Load("hmm_voice", "HmmVoiceResource", VoiceParams("long_questions.hmm"))
          .code(),
      0)
      << log_;
  const size_t held = mallinfo2().uordblks - before;
  EXPECT_LT(held, 8 * voice.size());
  const HmmVoiceResource* loaded = nullptr;
  ASSERT_EQ(mgr_.GetResource("hmm_voice", &loaded).code(), 0);
  const auto* test_voice =
      dynamic_cast<const kelvo::hmm::testutil::TestVoice*>(loaded->voice.get());
  ASSERT_NE(test_voice, nullptr);
  EXPECT_EQ(test_voice->trees_.query_data().patterns().size(), 401u);
  EXPECT_EQ(test_voice->FindPdf(kelvo::hmm::MODEL_TYPE_MCP, "x^y-a+b=c", 2), 0);
  EXPECT_EQ(test_voice->FindPdf(kelvo::hmm::MODEL_TYPE_MCP, "x^y-b+b=c", 2), 1);
}

// The texts of the engine logger's messages of `level`, without their
// "[file:line] " prefix.
std::vector<std::string> TextsAt(const kelvo::testutil::LogCapture& log,
                                 int level) {
  std::vector<std::string> texts;
  const std::vector<std::string> all = log.Texts();
  for (size_t i = 0; i < all.size(); ++i) {
    if (log.messages()[i].first == level) texts.push_back(all[i]);
  }
  return texts;
}

// The saved test voice with the text of its mcp windows replaced.
std::string WithMcpWindows(const std::string& windows) {
  std::string voice = kelvo::testutil::SavedSpeakingVoice();
  const size_t section = voice.find("<WINDOW-COEFFS>");
  const size_t open = voice.find("<mcp>\n", section);
  const size_t close = voice.find("</mcp>", open);
  if (section == std::string::npos || open == std::string::npos ||
      close == std::string::npos) {
    return std::string();
  }
  voice.replace(open + 6, close - open - 6, windows);
  return voice;
}

// A window of `width` coefficients: zeros around "1 -2 1".
std::string WideWindow(int width) {
  std::string line = std::to_string(width);
  for (int i = 0; i < width; ++i) {
    const int middle = width / 2;
    line += i == middle - 1 || i == middle + 1 ? " 1"
            : i == middle                      ? " -2"
                                               : " 0";
  }
  return line + "\n";
}

// What a voice's windows admit, its parameter generation costs on every
// sentence after: windows wider than kMaxDynamicWindowWidth coefficients,
// and more than kMaxDynamicWindows of them, are refused at load with one
// record naming the file and the bound; the bound itself loads where the
// stream's values fit the windows (the voice's 12 mel-cepstral values are
// generated over a window count that divides them: 6 load, 8 do not).
TEST_F(KelvoResourcesTest, WindowsPastTheirBoundAreRefusedAtLoad) {
  Config("synthesis_method \"hmm\" ;");
  // A static window and eight differences of frames, each of its own.
  const char* const kWindowLines[] = {"1 1\n",      "2 -1 1\n",   "3 -1 0 1\n",
                                      "3 1 -2 1\n", "3 -1 1 0\n", "3 0 -1 1\n",
                                      "3 1 -1 0\n", "3 0 1 -1\n", "3 -2 1 1\n"};
  auto first = [&kWindowLines](int count) {
    std::string lines;
    for (int i = 0; i < count; ++i) lines += kWindowLines[i];
    return lines;
  };
  const std::string nine = first(9);
  const struct {
    std::string windows;
    std::string record;  // empty: loads
    bool bound = true;   // the record of the windows' bound, else the whole
                         // record of windows that do not fit the stream
  } cases[] = {
      {"1 1\n3 -0.5 0 0.5\n" + WideWindow(15), ""},
      {"1 1\n3 -0.5 0 0.5\n" + WideWindow(16),
       "window 3 is 16 coefficients wide, more than 15"},
      {"1 1\n3 -0.5 0 0.5\n" + WideWindow(60001),
       "window 3 is 60001 coefficients wide, more than 15"},
      {WideWindow(17) + "3 -0.5 0 0.5\n",
       "window 1 is 17 coefficients wide, more than 15"},
      {first(6), ""},
      {first(8),
       "its mcp windows (<WINDOW-COEFFS> <mcp>) are 8, and the HMM "
       "synthesizer generates its mcp stream of 12 values a frame (its "
       "static values times the window count) over a window count that "
       "divides 12",
       false},
      {nine, "9 windows, more than 8"},
  };
  int i = 0;
  for (const auto& c : cases) {
    const std::string path = "w" + std::to_string(i++) + ".hmm";
    SCOPED_TRACE(path + ": " + c.record);
    const std::string voice = WithMcpWindows(c.windows);
    ASSERT_FALSE(voice.empty());
    files_.Add("voice/" + path, voice);
    kelvo::testutil::LogCapture log;
    const Res res = Load(path, "HmmVoiceResource", VoiceParams(path));
    const HmmVoiceResource* loaded = nullptr;
    if (c.record.empty()) {
      ASSERT_EQ(res.code(), 0) << log.text();
      ASSERT_EQ(mgr_.GetResource(path, &loaded).code(), 0);
      EXPECT_TRUE(log.errors().empty()) << log.text();
      continue;
    }
    EXPECT_EQ(res.code(), TTS_INITIALIZATION_ERROR);
    EXPECT_THAT(res.ToString(), HasSubstr("Failed to load HMM voice"));
    if (!c.bound) {
      EXPECT_THAT(TextsAt(log, kelvo::LOGGER_ERROR),
                  ElementsAre("The HMM voice file \"voice/" + path +
                              "\" is refused: " + c.record))
          << log.text();
    } else {
      EXPECT_THAT(
          TextsAt(log, kelvo::LOGGER_ERROR),
          ElementsAre("Failed to initialise mixed excitation regression "
                      "window: the HMM voice file \"voice/" +
                      path + "\" is refused: its mcp windows are invalid: " +
                      c.record + " (at most 8 windows of 15 coefficients)"))
          << log.text();
    }
    EXPECT_NE(mgr_.GetResource(path, &loaded).code(), 0);
  }
  // The next voice loads.
  files_.Add("voice/voice.hmm", kelvo::testutil::SavedSpeakingVoice());
  EXPECT_EQ(
      Load("hmm_voice", "HmmVoiceResource", VoiceParams("voice.hmm")).code(), 0)
      << log_;
}

// Questions repeated by name are left out with one warning for them all, and
// a voice whose trees ask more questions than the query table holds is
// refused with one record naming the file and the bound, before the voice's
// own "Failed to load trees" and its record of the trees that do not read.
TEST_F(KelvoResourcesTest, ManyQuestionsGiveOneRecord) {
  Config("synthesis_method \"hmm\" ;");
  const std::string first_question = "QS C-a { \"*-a+*\" }\n";
  const struct {
    int count;
    bool distinct;
    std::vector<std::string> warnings;
    std::vector<std::string> errors;
  } cases[] = {
      {1, false, {"Question already exists: 'C-a'"}, {}},
      {100000,
       false,
       {"100000 questions already exist, left out (the first: 'C-a')"},
       {}},
      {65534, true, {}, {}},
      {70000,
       true,
       {},
       {"The HMM voice file \"voice/q4.hmm\" is refused: the query table "
        "of its trees' questions would hold 70001 patterns, more than "
        "65535",
        "Failed to load trees",
        "The HMM voice file \"voice/q4.hmm\" is refused: its trees (<TREES>) "
        "do not read: a count of their trees, nodes or questions, or an "
        "index of a node, is out of its range or passes the bytes the file "
        "holds"}},
  };
  int i = 0;
  for (const auto& c : cases) {
    const std::string path = "q" + std::to_string(++i) + ".hmm";
    SCOPED_TRACE(path);
    std::string voice = kelvo::testutil::SavedSpeakingVoice();
    const size_t at = voice.find(first_question);
    ASSERT_NE(at, std::string::npos);
    std::string questions;
    for (int k = 0; k < c.count; ++k) {
      questions += c.distinct ? "QS q" + std::to_string(k) + " { \"*-a+*\" }\n"
                              : first_question;
    }
    voice.insert(at + first_question.size(), questions);
    files_.Add("voice/" + path, voice);
    kelvo::testutil::LogCapture log;
    const Res res = Load(path, "HmmVoiceResource", VoiceParams(path));
    EXPECT_EQ(res.code(), c.errors.empty() ? 0 : TTS_INITIALIZATION_ERROR);
    EXPECT_EQ(TextsAt(log, kelvo::LOGGER_WARN), c.warnings) << log.text();
    EXPECT_EQ(TextsAt(log, kelvo::LOGGER_ERROR), c.errors) << log.text();
  }
}

}  // namespace
}  // namespace tts
}  // namespace zovoru
