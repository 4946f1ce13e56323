// The English voice with one line of its HMM voice files edited (a setting
// added to its parameters file, a field of its voice file's header or of
// its windows changed), served by tts_serve and started by tts_page as a
// page does, on both synthesis roads: the HMM synthesizer's, which the
// voice's definition names, and the embedded one ("synthesis_method"
// "embedded_hmm" added to the parameters file). A voice that no utterance
// could make sound from is refused at its start, with a record that names
// the file, the field and its value; a voice whose edit is valid speaks;
// and one that cannot speak a given text starts and says, for that text,
// why it made no sound.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "test_support/page_testutil.h"
#include "test_support/required_data.h"
#include "voicedata/voice/reference_compare.h"
#include "voicedata/voice/speech_measure.h"

namespace voicedata {
namespace {

using test_support::Md5Hex;
using test_support::ReadFileBytes;

constexpr char kParams[] = "en_us_slt_hmm.params";
constexpr char kVoice[] = "en_us_slt_hmm.voice";

struct PageRun {
  std::vector<std::string> answers;  // the page's lines but for "percent:"
  std::vector<std::string> errors;   // the ERROR records of its log
  std::string log;
  size_t wav_bytes = 0;
  SpeechMeasure speech;  // of the page's audio
};

// `bytes` with the value of the voice file's field <TAG> (the line after
// the tag) replaced by `value`.
std::string WithField(std::string bytes, const std::string& tag,
                      const std::string& value) {
  const size_t at = bytes.find("<" + tag + ">\n");
  if (at == std::string::npos) return "";
  const size_t from = at + tag.size() + 3;
  bytes.replace(from, bytes.find('\n', from) - from, value);
  return bytes;
}

// `bytes` with the lines of the windows of the stream `stream` ("mcp",
// "lf0") replaced by `lines`.
std::string WithWindows(std::string bytes, const std::string& stream,
                        const std::string& lines) {
  const size_t section = bytes.find("<WINDOW-COEFFS>");
  if (section == std::string::npos) return "";
  const std::string opening = "<" + stream + ">\n";
  const size_t from = bytes.find(opening, section);
  const size_t to = bytes.find("</" + stream + ">", section);
  if (from == std::string::npos || to == std::string::npos) return "";
  bytes.replace(from + opening.size(), to - from - opening.size(), lines);
  return bytes;
}

// `bytes` with the bytes at `offset` past the line of the voice file's
// <MODELS> tag (its binary pools: their state count, the duration PDFs'
// count, then their means and variances) replaced by `value`.
std::string WithModelBytes(std::string bytes, size_t offset,
                           const std::string& value) {
  const size_t at = bytes.find("<MODELS>\n");
  if (at == std::string::npos) return "";
  const size_t from = at + 9 + offset;
  if (from + value.size() > bytes.size()) return "";
  bytes.replace(from, value.size(), value);
  return bytes;
}

// `bytes` with the bytes at `offset` past the line of the mcp tag of the
// voice file's global variance (its dimension count, then its means and
// variances as doubles) replaced by `value`.
std::string WithGlobalVarianceBytes(std::string bytes, size_t offset,
                                    const std::string& value) {
  const size_t section = bytes.find("<GLOBAL-VARIANCE>\n");
  if (section == std::string::npos) return "";
  const size_t at = bytes.find("<mcp>\n", section);
  if (at == std::string::npos) return "";
  const size_t from = at + 6 + offset;
  if (from + value.size() > bytes.size()) return "";
  bytes.replace(from, value.size(), value);
  return bytes;
}

class VoiceEditsPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string data = TTS_VOICEDATA_DIR;
    const std::string pipeline_path =
        std::string(TTS_SOURCE_DIR) + "/data/en_us_voice/en_us.pipeline";
    const std::string pipeline = ReadFileBytes(pipeline_path);
    ASSERT_FALSE(pipeline.empty());
    names_ = test_support::VoiceFileNames("en_us.pipeline", pipeline);
    const std::string missing = test_support::FirstMissingFile(data, names_);
    if (!missing.empty()) {
      TTS_MISSING_DATA() << data << "/" << missing
                         << " is missing; run tools/build_voice_data.sh";
    }
    ASSERT_EQ(access(test_support::ProgramBesideTest("tts_page").c_str(), X_OK),
              0);
    dir_ = ::testing::TempDir() + "/voice_edits";
    std::filesystem::create_directories(dir_ + "/voice");
    for (const std::string& name : names_) {
      const std::string from =
          name == names_[0] ? pipeline_path : data + "/" + name;
      const std::string to = dir_ + "/voice/" + name;
      std::error_code linked;
      std::filesystem::create_hard_link(from, to, linked);
      if (linked) std::filesystem::copy_file(from, to);
      const std::string bytes = ReadFileBytes(to);
      registered_.push_back({Md5Hex(bytes), std::to_string(bytes.size())});
    }
    params_ = ReadFileBytes(data + "/" + kParams);
    voice_ = ReadFileBytes(data + "/" + kVoice);
    ASSERT_FALSE(params_.empty());
    ASSERT_FALSE(voice_.empty());
    // The port file stands beside the folder served (a new one under it
    // would be written there, and served like the voice's files).
    port_ = test_support::ServeFolder(dir_, dir_ + ".port", &server_);
    ASSERT_GE(server_, 0);
    ASSERT_FALSE(port_.empty());
  }

  void TearDown() override {
    if (server_ > 0) {
      kill(server_, SIGTERM);
      waitpid(server_, nullptr, 0);
    }
  }

  // Starts the voice with `params` and `voice` as its two HMM voice files
  // and speaks `text`; the files are registered as memory files, so that
  // the page caches none of them.
  PageRun RunPage(const std::string& params, const std::string& voice,
                  const std::string& text) {
    const std::string run = dir_ + "/run" + std::to_string(++runs_);
    std::filesystem::create_directories(run);
    const std::string server = "http\\://127.0.0.1\\:" + port_ + "/";
    std::string script =
        "setPipelineFileAndPrefix:en_us/en_us.pipeline:en_us\n";
    for (size_t k = 0; k < names_.size(); ++k) {
      const std::string& name = names_[k];
      std::string url = server + "voice/" + name;
      std::string md5 = registered_[k].first;
      std::string size = registered_[k].second;
      if (name == kParams || name == kVoice) {
        const std::string& bytes = name == kParams ? params : voice;
        std::ofstream(run + "/" + name, std::ios::binary) << bytes;
        url = server + "run" + std::to_string(runs_) + "/" + name;
        md5 = Md5Hex(bytes);
        size = std::to_string(bytes.size());
      }
      script += "addMemoryFile:" + url + ":en_us/" + name + ":" + md5 + ":" +
                size + "\n";
    }
    script += "startService\n@wait idle\nspeak:1:1:1:1:" + text +
              "\n@wait end:1\nstatus\n";
    std::ofstream(run + "/script") << script;
    const std::string command =
        test_support::ProgramBesideTest("tts_page") + " --script=" + run +
        "/script --fs_root=" + run + "/fs --wav=" + run +
        "/page.wav --wait_timeout_ms=60000 2>" + run + "/err";
    test_support::PipedPage page(command);
    PageRun result;
    if (!page.started()) return result;
    page.CloseInput();
    page.Finish();
    for (const std::string& line : page.lines()) {
      if (line.compare(0, 8, "percent:") != 0) result.answers.push_back(line);
    }
    result.log = ReadFileBytes(run + "/err");
    std::istringstream log(result.log);
    for (std::string line; std::getline(log, line);) {
      if (line.compare(0, 7, "[ERROR]") == 0) result.errors.push_back(line);
    }
    const std::string wav = ReadFileBytes(run + "/page.wav");
    result.wav_bytes = wav.size();
    Audio audio;
    std::string error;
    if (ParseWav(wav, &audio, &error)) result.speech = MeasureSpeech(audio);
    std::filesystem::remove_all(run);
    return result;
  }

  std::vector<std::string> names_;
  std::vector<std::pair<std::string, std::string>> registered_;
  std::string params_;
  std::string voice_;
  std::string dir_;
  std::string port_;
  pid_t server_ = -1;
  int runs_ = 0;
};

// Whether one of `records` holds every text of `parts`.
bool OneRecordHolds(const std::vector<std::string>& records,
                    const std::vector<std::string>& parts) {
  return std::any_of(
      records.begin(), records.end(), [&parts](const std::string& record) {
        return std::all_of(parts.begin(), parts.end(),
                           [&record](const std::string& part) {
                             return record.find(part) != std::string::npos;
                           });
      });
}

TEST_F(VoiceEditsPageTest, AVoiceThatCouldNeverSoundIsRefusedAtItsStart) {
  enum Outcome {
    kSpeaks,   // starts, speaks the text, and no ERROR record
    kRefused,  // "loading", "error", with the record
    kSilent,   // starts; the text makes no sound, with the record
  };
  const std::string params_file = "\"en_us/en_us_slt_hmm.params\" is refused";
  const std::string params_file_read =
      "Failed to load tree map config: the parameters file "
      "\"en_us/en_us_slt_hmm.params\" is refused: its line";
  const std::string voice_file = "\"en_us/en_us_slt_hmm.voice\" is refused";
  const std::string cepstral = "\"hmms.excitation_type\" is ";
  const std::string aperiodicity = "needs a voice with aperiodicity streams";
  const float nan = std::nanf("");
  const std::string nan_bytes(reinterpret_cast<const char*>(&nan), 4);
  const float minus_one = -1.0f;
  const std::string minus_one_bytes(reinterpret_cast<const char*>(&minus_one),
                                    4);
  const double gv_huge = 1e300;
  const std::string gv_huge_bytes(reinterpret_cast<const char*>(&gv_huge), 8);
  const float huge = 1e20f;
  const std::string huge_bytes(reinterpret_cast<const char*>(&huge), 4);
  // Past the line of the <MODELS> tag: the first mcp PDF's mean at
  // dimension 1 at 41196, its variance there at 41736.
  auto float_bytes = [](float value) {
    return std::string(reinterpret_cast<const char*>(&value), 4);
  };
  const std::string mean_past_bytes = float_bytes(88.8f);
  const std::string mean_below_bytes = float_bytes(-88.8f);
  const std::string tiny_variance_bytes = float_bytes(1e-38f);
  const struct {
    std::string params;  // added to the parameters file ("TEXT => BY":
                         // its first TEXT replaced by BY)
    std::string tag;     // a field of the voice file ("" none; "mcp",
                         // "lf0": the lines of that stream's windows;
                         // "=" and a text: that text of the file;
                         // "models": the first duration PDF's mean,
                         // "models:N" the bytes N past the line of the
                         // <MODELS> tag; "gv:N" the bytes N past the line
                         // of the global variance's <mcp> tag)
    std::string value;   // the field's new value
    Outcome outcome;
    std::vector<std::string> record;  // the parts of its one record
    Outcome embedded = kRefused;      // on the embedded road, when it differs
    bool same = true;                 // both roads alike
    // How many times faster than the shipped voice's the speech goes (its
    // frames made shorter): its voiced frames are as many times fewer.
    double pace = 1;
    // The text a voice that speaks is heard speaking, when not the
    // sentences below.
    std::string text = "";
    // A setting that speaks with samples at full scale (the docs give
    // how many); every other one that speaks has none.
    bool clips = false;
  } kCases[] = {
      {"hmms.excitation_type \"harlune_mcep\" ;",
       "",
       "",
       kRefused,
       {params_file, cepstral + "\"harlune_mcep\"", aperiodicity}},
      {"hmms.excitation_type \"ap_embedded\" ;",
       "",
       "",
       kRefused,
       {params_file, cepstral + "\"ap_embedded\"", aperiodicity}},
      {"hmms.excitation_type \"harlune_mlsp_band_ap\" ;",
       "",
       "",
       kRefused,
       {params_file, cepstral + "\"harlune_mlsp_band_ap\"", aperiodicity}},
      {"hmms.excitation_type \"pulses_and_noise\" ;", "", "", kSpeaks, {}},
      {"hmms.no_vocoder true ;",
       "",
       "",
       kRefused,
       {params_file, "\"hmms.no_vocoder\" is true", "no audio"}},
      {"hmms.no_vocoder false ;", "", "", kSpeaks, {}},
      {"hmms.use_gv false ; hmms.sils_duration 1000000000.0 ;",
       "",
       "",
       kRefused,
       {params_file, "\"hmms.sils_duration\" is 1000000000", "600 seconds"}},
      // Long pauses at the ends of every utterance: with the mel-cepstral
      // global variance on their frames make the speech between them loud.
      {"hmms.use_gv false ; hmms.sils_duration 2000 ;", "", "", kSpeaks, {}},
      {"hmms.sils_duration 250 ;", "", "", kSpeaks, {}},
      {"hmms.sils_duration 375 ;", "", "", kSpeaks, {}},
      {"hmms.mcep_gvweight 0.5 ; hmms.sils_duration 750 ;",
       "",
       "",
       kSpeaks,
       {}},
      {"hmms.sils_duration 500 ;",
       "",
       "",
       kRefused,
       {params_file, "\"hmms.sils_duration\" is 500",
        "at most 375 ms divided by the MCEP GV weight"}},
      {"hmms.sils_duration 2000 ;",
       "",
       "",
       kRefused,
       {params_file, "\"hmms.sils_duration\" is 2000",
        "at most 375 ms divided by the MCEP GV weight"}},
      {"dynamic_range_compression_type \"bogus\" ;",
       "",
       "",
       kRefused,
       {params_file, "\"dynamic_range_compression_type\" is \"bogus\""}},
      {"dynamic_range_compression_type \"linear\" ;", "", "", kSpeaks, {}},
      // Every utterance is made 0.1 seconds long: the text's states do not
      // fit in it.
      {"hmms.total_length_secs 0.1 ;",
       "",
       "",
       kSilent,
       {"\"hmms.total_length_secs\"", "0.1 seconds",
        "longer than the voice allows"}},
      // A gamma stage filters through line spectral pairs, whose postfilter
      // takes none of the voice's coefficient of 0.
      {"",
       "MGC-GAMMA-STAGE",
       "1",
       kRefused,
       {params_file, "\"hmms.postfilter_coef\" is 0", "gamma stage of 1"}},
      // With a postfilter it takes, the stage still reads the voice's
      // mel-cepstra as line spectral pairs, which they are not: the filter
      // makes a burst and then nothing.
      {"hmms.postfilter_coef 0.4 ;",
       "MGC-GAMMA-STAGE",
       "1",
       kRefused,
       {voice_file, "gamma stage (<MGC-GAMMA-STAGE>) is 1",
        "line spectral pairs", "mcp PDF 0 of state 0 holds, at dimension"}},
      {"hmms.postfilter_coef 0.01 ;",
       "MGC-GAMMA-STAGE",
       "10",
       kRefused,
       {voice_file, "gamma stage (<MGC-GAMMA-STAGE>) is 10",
        "line spectral pairs"}},
      {"",
       "SAMPLE-RATE",
       "0",
       kRefused,
       {voice_file, "<SAMPLE-RATE>", "is 0 Hz"}},
      {"",
       "SAMPLE-RATE",
       "96000",
       kRefused,
       {voice_file, "<SAMPLE-RATE>", "is 96000 Hz"}},
      {"",
       "SAMPLE-RATE",
       "200000",
       kRefused,
       {voice_file, "<SAMPLE-RATE>", "is 200000 Hz"}},
      {"",
       "FRAME-PERIOD",
       "0",
       kRefused,
       {voice_file, "<FRAME-PERIOD>", "is 0 samples"}},
      {"",
       "FRAME-PERIOD",
       "100000",
       kRefused,
       {voice_file, "<FRAME-PERIOD>", "is 100000 samples"}},
      {"",
       "FRAME-PERIOD",
       "-160",
       kRefused,
       {voice_file, "<FRAME-PERIOD>", "is -160 samples"}},
      {"",
       "FREQ-WARPING",
       "-2.0",
       kRefused,
       {voice_file, "<FREQ-WARPING>", "is -2"}},
      {"",
       "VOICE-TYPE",
       "1",
       kRefused,
       {voice_file, "<VOICE-TYPE>", "is 1", "none of me"}},
      {"",
       "VOICE-TYPE",
       "9",
       kRefused,
       {voice_file, "<VOICE-TYPE>", "is 9", "none of me"}},
      // A type of no voice the engine knows, and a setting past the range
      // that synthesis checks: each named with its value.
      {"",
       "VOICE-TYPE",
       "12",
       kRefused,
       {voice_file, "<VOICE-TYPE>", "is \"12\""}},
      {"",
       "VOICE-TYPE",
       "abc",
       kRefused,
       {voice_file, "<VOICE-TYPE>", "is \"abc\""}},
      {"hmms.dur_factor 8 ;",
       "",
       "",
       kRefused,
       {params_file, "\"hmms.dur_factor\" is 8", "[-7.0; 7.0]"}},
      // Speech seven times as slow: its long sentences' stop closures
      // hold tens of milliseconds of digital silence.
      {"hmms.dur_factor 7 ;",
       "",
       "",
       kSpeaks,
       {},
       kRefused,
       true,
       1,
       "Hello there. How are you?"},
      {"hmms.dur_factor 0.5 ;", "", "", kSpeaks, {}},
      {"",
       "mcp",
       "0 1.000000 \n3 -0.5 0 0.5 \n3 1 -2 1 \n",
       kRefused,
       {voice_file, "mcp windows", "window 1 starts with \"0\""}},
      {"",
       "mcp",
       "\n",
       kRefused,
       {voice_file, "mcp windows", "holds no window"}},
      // Frames of 160 seconds, and of 1 second: longer than any text may
      // make its speech. Frames of 10 milliseconds speak.
      {"",
       "SAMPLE-RATE",
       "1",
       kRefused,
       {voice_file, "<FRAME-PERIOD> 160 samples", "<SAMPLE-RATE> 1 Hz",
        "last 160 seconds", "at most 1 second"}},
      {"",
       "SAMPLE-RATE",
       "159",
       kRefused,
       {voice_file, "<FRAME-PERIOD> 160 samples", "<SAMPLE-RATE> 159 Hz",
        "at most 1 second"}},
      {"", "SAMPLE-RATE", "16000", kSpeaks, {}},
      // The HMM road generates the voice's log F0 stream of 3 values, and
      // its mel-cepstral stream of 135, over as many windows as make their
      // values; the embedded road generates what the values hold of a
      // frame's static values over their windows, a log F0 value over at
      // most 3.
      {"",
       "lf0",
       "1 1.000000 \n3 -0.5 0 0.5 \n",
       kRefused,
       {voice_file, "lf0 windows", "are 2", "stream of 3 values",
        "over 3 windows"},
       kSpeaks,
       false},
      {"",
       "lf0",
       "1 1.000000 \n3 -0.5 0 0.5 \n3 1 -2 1 \n3 -0.5 1 -0.5 \n",
       kRefused,
       {voice_file, "lf0 windows", "are 4", "stream of 3 values"}},
      {"", "lf0", "1 1.000000 \n3 -0.4 0 0.4 \n3 1 -2 1 \n", kSpeaks, {}},
      {"",
       "mcp",
       "1 1.000000 \n3 -0.5 0 0.5 \n3 1 -2 1 \n3 -0.5 1 -0.5 \n",
       kRefused,
       {voice_file, "mcp windows", "are 4", "stream of 135 values",
        "divides 135"},
       kSpeaks,
       false},
      {"", "mcp", "1 1.000000 \n3 -0.4 0 0.4 \n3 1 -2 1 \n", kSpeaks, {}},
      // Only the frame-synchronous road looks ahead by these frames.
      {"hmms.num_rls_delay_frame 17 ;",
       "",
       "",
       kSpeaks,
       {params_file, "\"hmms.num_rls_delay_frame\" is 17"},
       kRefused,
       false},
      // Numbers that are none, or past what synthesis can make sound of,
      // whichever setting holds them.
      {"hmms.total_length_secs nan ;",
       "",
       "",
       kRefused,
       {params_file, "\"hmms.total_length_secs\" is nan",
        "not a finite number"}},
      {"hmms.mcep_gvweight nan ;",
       "",
       "",
       kRefused,
       {params_file, "\"hmms.mcep_gvweight\" is nan", "not a finite number"}},
      {"hmms.mcep_gvweight inf ;",
       "",
       "",
       kRefused,
       {params_file, "\"hmms.mcep_gvweight\" is inf", "not a finite number"}},
      {"hmms.mcep_gvweight 1e30 ;",
       "",
       "",
       kRefused,
       {params_file, "\"hmms.mcep_gvweight\"", "[0.0; 1.5]"}},
      // From a weight of 1.75 on samples clip, from 6 on the HMM road makes
      // a burst and then zeros.
      {"hmms.mcep_gvweight 1.75 ;",
       "",
       "",
       kRefused,
       {params_file, "\"hmms.mcep_gvweight\" is 1.75", "[0.0; 1.5]"}},
      {"hmms.mcep_gvweight 6 ;",
       "",
       "",
       kRefused,
       {params_file, "\"hmms.mcep_gvweight\" is 6", "[0.0; 1.5]"}},
      {"hmms.mcep_gvweight 1.5 ;", "", "", kSpeaks, {}},
      {"hmms.use_gv false ; hmms.mcep_gvweight 6 ;", "", "", kSpeaks, {}},
      {"hmms.postfilter_coef nan ;",
       "",
       "",
       kRefused,
       {params_file, "\"hmms.postfilter_coef\" is nan", "not a finite number"}},
      {"hmms.sils_duration inf ;",
       "",
       "",
       kRefused,
       {params_file, "\"hmms.sils_duration\" is inf", "not a finite number"}},
      {"hmms.varscale_f0 1e30 ;",
       "",
       "",
       kRefused,
       {params_file, "\"hmms.varscale_f0\"", "[0.0; 8.0]"}},
      // From 9 on the embedded road's speech has holes of silence.
      {"hmms.varscale_f0 9 ;",
       "",
       "",
       kRefused,
       {params_file, "\"hmms.varscale_f0\" is 9", "[0.0; 8.0]"}},
      {"hmms.varscale_f0 15 ;",
       "",
       "",
       kRefused,
       {params_file, "\"hmms.varscale_f0\" is 15", "[0.0; 8.0]"}},
      {"hmms.varscale_f0 8 ;", "", "", kSpeaks, {}},
      {"",
       "mcp",
       "1 nan \n3 -0.5 0 0.5 \n3 1 -2 1 \n",
       kRefused,
       {voice_file, "mcp windows", "window 1 has the coefficient nan"}},
      {"",
       "lf0",
       "1 1.0 \n3 -0.5 0 1e30 \n3 1 -2 1 \n",
       kRefused,
       {voice_file, "lf0 windows", "window 2 has the coefficient 1e30",
        "from -100 to 100"}},
      // A window after the first that is no difference of frames: the
      // pitch, or the spectrum, is pulled towards 0.
      {"",
       "lf0",
       "1 1.0 \n3 -0.5 0 0.5 \n3 100 -2 1 \n",
       kRefused,
       {voice_file, "lf0 windows", "window 3 has coefficients that sum to 99",
        "difference of frames"}},
      {"",
       "mcp",
       "1 1.0 \n3 -0.5 0 0.5 \n3 100 -2 1 \n",
       kRefused,
       {voice_file, "mcp windows", "window 3 has coefficients that sum to 99"}},
      {"",
       "models",
       nan_bytes,
       kRefused,
       {voice_file, "models (<MODELS>) are invalid",
        "dur PDF 0 of state 0 holds, at dimension 0, the mean nan"}},
      // A top-level all-pass constant takes the place of the voice's
      // warping, and is held as the warping is.
      {"alpha nan ;",
       "",
       "",
       kRefused,
       {params_file, "\"alpha\" is nan", "not a finite number"}},
      {"alpha 1 ;",
       "",
       "",
       kRefused,
       {params_file, "\"alpha\" is 1", "[0.0; 0.9996]"}},
      {"alpha -1 ;",
       "",
       "",
       kRefused,
       {params_file, "\"alpha\" is -1", "[0.0; 0.9996]"}},
      {"alpha true ;",
       "",
       "",
       kRefused,
       {params_file, "\"alpha\" is true", "[0.0; 0.9996]"}},
      {"alpha 0.55 ;", "", "", kSpeaks, {}},
      {"",
       "FREQ-WARPING",
       "1.0",
       kRefused,
       {voice_file, "<FREQ-WARPING>", "is 1.0", "from 0 to 0.9996"}},
      // Towards 1 the speech fades: at 0.9997 half of it is left.
      {"",
       "FREQ-WARPING",
       "0.99999994",
       kRefused,
       {voice_file, "<FREQ-WARPING>", "is 0.99999994", "from 0 to 0.9996"}},
      {"",
       "FREQ-WARPING",
       "0.9997",
       kRefused,
       {voice_file, "<FREQ-WARPING>", "is 0.9997", "from 0 to 0.9996"}},
      {"alpha 0.9997 ;",
       "",
       "",
       kRefused,
       {params_file, "\"alpha\" is 0.9997", "[0.0; 0.9996]"}},
      // A warping other than the 0.45 its mel-cepstra were analysed with
      // reshapes their spectrum: at 0.99 up to a quarter of the samples
      // clip.
      {"", "FREQ-WARPING", "0.99", kSpeaks, {}, kRefused, true, 1, "", true},
      {"", "FREQ-WARPING", "0.9996", kSpeaks, {}},
      {"", "FREQ-WARPING", "0", kSpeaks, {}},
      // Names the synthesizer does not run an HMM voice by.
      {"synthesis_method \"abc\" ;",
       "",
       "",
       kRefused,
       {params_file, "\"synthesis_method\" is \"abc\"",
        "\"hmm\" or \"embedded_hmm\""}},
      {"synthesis_method \"HMM\" ;",
       "",
       "",
       kRefused,
       {params_file, "\"synthesis_method\" is \"HMM\""}},
      {"synthesis_method \"unit_selection\" ;",
       "",
       "",
       kRefused,
       {params_file, "\"synthesis_method\" is \"unit_selection\""}},
      // A negative postfilter coefficient filters nothing: every frame
      // would fail it.
      {"hmms.postfilter_coef -0.3 ;",
       "",
       "",
       kRefused,
       {params_file, "\"hmms.postfilter_coef\" is -0.3", "from 0 to 0.8"}},
      // The postfilter sharpens the spectrum that the global variance has
      // lifted: at 0.8 a tenth of the samples clip.
      {"hmms.postfilter_coef 0.8 ;",
       "",
       "",
       kSpeaks,
       {},
       kRefused,
       true,
       1,
       "",
       true},
      // The Harlune excitations filter no spectrum of the voice's gamma
      // stage: what refuses them is the voice's lack of their streams.
      {"hmms.excitation_type \"harlune_mcep\" ; hmms.postfilter_coef 0.0 ;",
       "MGC-GAMMA-STAGE",
       "1",
       kRefused,
       {params_file, cepstral + "\"harlune_mcep\"", aperiodicity}},
      // The header's sections missing, repeated and out of order, named.
      {"",
       "=     <SAMPLE-RATE>\n32000\n</SAMPLE-RATE>\n",
       "",
       kRefused,
       {voice_file, "header holds its <FRAME-PERIOD> section",
        "where its <SAMPLE-RATE> section is due"}},
      {"",
       "=     </DSP>\n",
       "   <FREQ-WARPING>\n0.45\n</FREQ-WARPING>\n     </DSP>\n",
       kRefused,
       {voice_file, "header repeats its <FREQ-WARPING> section"}},
      {"",
       "=   <VOICE-TYPE>\n0\n</VOICE-TYPE>\n",
       "",
       kRefused,
       {voice_file, "header holds its <SAMPLE-RATE> section",
        "where its <VOICE-TYPE> section is due"}},
      {"",
       "=      <DSP>\n",
       "",
       kRefused,
       {voice_file, "header holds its <VOICE-TYPE> section",
        "where its <DSP> block is due"}},
      // Frames of a second and of a quarter: the speech of a short text
      // is longer than its allowance, which the record says; none of its
      // words was left out. So is that of silences of 25 seconds.
      {"",
       "SAMPLE-RATE",
       "160",
       kSilent,
       {"speech of the piece of text \"Hello there.\" passes the allowance"}},
      {"",
       "=<SAMPLE-RATE>\n32000\n</SAMPLE-RATE>\n     <FRAME-PERIOD>\n160\n",
       "<SAMPLE-RATE>\n8000\n</SAMPLE-RATE>\n     <FRAME-PERIOD>\n2000\n",
       kSilent,
       {"speech of the piece of text \"Hello there.\" passes the allowance"}},
      {"hmms.use_gv false ; hmms.sils_duration 25000 ;",
       "",
       "",
       kSilent,
       {"speech of the piece of text \"Hello there.\" passes the allowance"}},
      // Frames of 20 samples or fewer: the text's speech is a click. Frames
      // of 21 speak, eight times as fast as the voice's own.
      {"",
       "FRAME-PERIOD",
       "20",
       kRefused,
       {voice_file, "frames last 0.000625 seconds each",
        "<FRAME-PERIOD> 20 samples", "at least 0.00065 second"}},
      {"",
       "FRAME-PERIOD",
       "1",
       kRefused,
       {voice_file, "<FRAME-PERIOD> 1 samples", "at least 0.00065 second"}},
      {"", "FRAME-PERIOD", "32", kSpeaks, {}, kRefused, true, 5},
      // Speech so fast that the global variance lifts its peaks past what
      // the compressor holds: samples clip.
      {"", "FRAME-PERIOD", "21", kSpeaks, {}, kRefused, true, 8, "", true},
      // Whole numbers written with a fraction of zeros, or a sign.
      {"", "FRAME-PERIOD", "160.0", kSpeaks, {}},
      {"", "SAMPLE-RATE", "32000.0", kSpeaks, {}},
      {"", "COMPRESSION", "+0", kSpeaks, {}},
      // A header number is read whole, or refused as it is written.
      {"",
       "FRAME-PERIOD",
       "1.6e2",
       kRefused,
       {voice_file, "frame period (<FRAME-PERIOD>) is \"1.6e2\"",
        "not a whole number"}},
      {"",
       "FRAME-PERIOD",
       "1e308",
       kRefused,
       {voice_file, "frame period (<FRAME-PERIOD>) is \"1e308\"",
        "not a whole number"}},
      {"",
       "SAMPLE-RATE",
       "3.2e4",
       kRefused,
       {voice_file, "sample rate (<SAMPLE-RATE>) is \"3.2e4\"",
        "not a whole number"}},
      {"",
       "FREQ-WARPING",
       "0.45abc",
       kRefused,
       {voice_file, "frequency warping (<FREQ-WARPING>) is \"0.45abc\"",
        "not a number"}},
      {"",
       "COMPRESSION",
       "7",
       kRefused,
       {voice_file, "compression (<COMPRESSION>) is \"7\"", "from 0 to 3"}},
      {"",
       "COMPRESSION",
       "-1",
       kRefused,
       {voice_file, "compression (<COMPRESSION>) is \"-1\"", "from 0 to 3"}},
      {"",
       "COMPRESSION",
       "0x",
       kRefused,
       {voice_file, "compression (<COMPRESSION>) is \"0x\""}},
      // A count of the global variance's dimensions past its bytes.
      {"",
       "=      <GLOBAL-VARIANCE>\n      <mcp>\n-",
       "      <GLOBAL-VARIANCE>\n      <mcp>\n\xff",
       kRefused,
       {voice_file, "mcp global variance (<GLOBAL-VARIANCE> <mcp>)",
        "does not read", "count of dimensions"}},
      // A global variance past a float's range (every mcp variance 1e300
      // made every frame's refinement no number).
      {"",
       "gv:364",
       gv_huge_bytes,
       kRefused,
       {voice_file, "mcp global variance (<GLOBAL-VARIANCE> <mcp>) holds",
        "the variance 1e+300", "within a float's range"}},
      // Values of the parameters file that it cannot read: the record
      // names the file, the line and the entry as written.
      {"hmms.dur_factor 1,5 ;",
       "",
       "",
       kRefused,
       {params_file_read,
        "the value of \"hmms.dur_factor\", \"1,5\", is none"}},
      {"hmms.dur_factor 0.5abc ;",
       "",
       "",
       kRefused,
       {params_file_read, "the value of \"hmms.dur_factor\", \"0.5abc\""}},
      {"hmms.excitation_type \"abc ;",
       "",
       "",
       kRefused,
       {params_file_read, "the value of \"hmms.excitation_type\"",
        "\"\"abc ;\", opens a quote that does not close"}},
      // Names that no code knows, and a refinement the voice cannot run.
      {"specification.segment.this { "
       "\"forward_position_of_phoneme_in_syllable\" "
       "\"backward_position_of_phoneme_in_syllabe\" } ;",
       "",
       "",
       kRefused,
       {params_file, "\"specification.segment.this\"",
        "names the feature \"backward_position_of_phoneme_in_syllabe\"",
        "none of the linguistic features"}},
      // Every other hybrid type changes nothing; every unit type but
      // "diphone" makes phones.
      {"hybrid_type \"vinsek\" ;", "", "", kSpeaks, {}},
      {"hybrid_type \"hts\" ;", "", "", kSpeaks, {}},
      // The relations and positions of the `specification` lists, the
      // features' codes, and a leaf naming a PDF its pool does not hold.
      {"specification.wrd.prev { \"word_type\" } ;",
       "",
       "",
       kRefused,
       {params_file, "\"specification.wrd\"", "names the relation \"wrd\""}},
      {"specification.word.prv { \"word_type\" } ;",
       "",
       "",
       kRefused,
       {params_file, "\"specification.word.prv\"",
        "names the position \"prv\""}},
      {"specification.utterance.prev { \"num_words_in_utterance\" } ;",
       "",
       "",
       kRefused,
       {params_file, "\"specification.utterance.prev\"",
        "names the position \"prev\""}},
      // A code that no list names writes nothing, and the voice speaks; a
      // misspelt key leaves the feature it misspells without a code.
      {"hts_features.word_class_custom \"WCC\" ;", "", "", kSpeaks, {}},
      {"hts_features.stress  => hts_features.stres ",
       "",
       "",
       kRefused,
       {params_file, "names the feature \"stress\"",
        "to which \"hts_features\" gives no code as text"}},
      // The labels pass over the unit's own "phon_pos" entry, not the
      // feature of a list, which needs a code as every other one.
      {"specification.segment.next { \"phon_pos\" } ;",
       "",
       "",
       kRefused,
       {params_file, "\"specification.segment.next\"",
        "names the feature \"phon_pos\"",
        "to which \"hts_features\" gives no code as text"}},
      {"specification.segment.next { \"phon_pos\" } ; "
       "hts_features.phon_pos \"PP\" ;",
       "",
       "",
       kSpeaks,
       {}},
      {"hts_features.stress \"S\" ; => ",
       "",
       "",
       kRefused,
       {params_file, "names the feature \"stress\"",
        "to which \"hts_features\" gives no code as text"}},
      {"unit_type \"phone\" ; => ",
       "",
       "",
       kRefused,
       {"The HMM voice configuration is refused: its parameter "
        "\"unit_type\" is missing"}},
      {"",
       "=\"mcep_s2_1\"",
       "\"mcep_s2_99999\"",
       kRefused,
       {voice_file, "mcp trees (<TREES>) are invalid",
        "leaf \"mcep_s2_99999\" of tree 1 names PDF 99999"}},
      {"",
       "=\"logF0_s2_1\"",
       "\"logF0_s2_99999\"",
       kRefused,
       {voice_file, "lf0 trees (<TREES>) are invalid",
        "leaf \"logF0_s2_99999\"", "names PDF 99999"}},
      {"hybrid_type \"vinsak\" ;",
       "",
       "",
       kRefused,
       {params_file, "\"hybrid_type\" is \"vinsak\"", "natural spectrum track",
        "no utterance of a text holds one"},
       kSpeaks,
       false},
      {"hybrid_type \"none\" ;", "", "", kSpeaks, {}},
      {"unit_type \"phonme\" ;", "", "", kSpeaks, {}},
      {"unit_type \"phones\" ;", "", "", kSpeaks, {}},
      // Model values that no frame survives: a mel-cepstral mean more than
      // 88.7 from 0 (at 88.8 or -88.8 every sentence is a burst, then
      // silence). A variance of 1e-38 speaks.
      {"",
       "models:41196",
       mean_past_bytes,
       kRefused,
       {voice_file, "mcp PDF 0 of state 0 holds, at dimension 1, the mean 88.8",
        "at most 88.7 from 0"}},
      {"",
       "models:41196",
       mean_below_bytes,
       kRefused,
       {voice_file,
        "mcp PDF 0 of state 0 holds, at dimension 1, the mean -88.8",
        "at most 88.7 from 0"}},
      {"", "models:41736", tiny_variance_bytes, kSpeaks, {}},
      {"",
       "models:28",
       minus_one_bytes,
       kRefused,
       {voice_file, "models (<MODELS>) are invalid", "the variance -1",
        "every variance is above 0"}},
      {"",
       "models",
       huge_bytes,
       kRefused,
       {voice_file, "models (<MODELS>) are invalid",
        "dur PDF 0 of state 0 holds, at dimension 0, the mean 1e+20",
        "frames of the longest utterance"}},
      // Windows that make no frames on the HMM road, whose generator
      // solves every frame from them: no window weighs a frame's constant
      // part, or a window repeats another.
      {"",
       "mcp",
       "1 0.0 \n3 -0.5 0 0.5 \n3 1 -2 1 \n",
       kRefused,
       {voice_file, "mcp windows", "sum to 0"},
       kSpeaks,
       false},
      {"",
       "mcp",
       "1 1.0 \n1 1.0 \n1 1.0 \n1 1.0 \n1 1.0 \n",
       kRefused,
       {voice_file, "mcp windows", "window 2 repeats window 1"}},
      // Windows written with rounded decimals speak as the exact ones; a sum
      // of 0.01 leaves holes of silence.
      {"",
       "mcp",
       "1 1.0 \n3 -0.5 0 0.5 \n3 0.3333 -0.6667 0.3333 \n",
       kSpeaks,
       {}},
      {"",
       "lf0",
       "1 1.0 \n3 -0.5 0 0.5 \n3 0.3333 -0.6667 0.3333 \n",
       kSpeaks,
       {}},
      {"",
       "lf0",
       "1 1.0 \n3 -0.5 0 0.5 \n3 1 -2 1.01 \n",
       kRefused,
       {voice_file, "lf0 windows",
        "window 3 has coefficients that sum to 0.01"}},
      // Windows of an even width reach one frame further on one side.
      {"", "mcp", "1 1.0 \n2 -0.5 0.5 \n3 1 -2 1 \n", kSpeaks, {}},
      {"", "lf0", "1 1.0 \n2 -0.5 0.5 \n3 1 -2 1 \n", kSpeaks, {}},
      // A delta window wider than the window after it: the embedded road's
      // generator updates every frame it holds with each window, at any
      // delay that the windows' reach allows.
      {"hmms.num_rls_delay_frame 2 ;",
       "mcp",
       "1 1.0 \n5 -0.2 -0.1 0 0.1 0.2 \n3 1 -2 1 \n",
       kSpeaks,
       {}},
      {"hmms.num_rls_delay_frame 16 ;",
       "mcp",
       "1 1.0 \n5 -0.2 -0.1 0 0.1 0.2 \n3 1 -2 1 \n",
       kSpeaks,
       {}},
      // The lattice filter takes fewer sections than its conversion's
      // points.
      {"hmms.mcep_wlf true ; hmms.wlf_filter_order 64 ; "
       "hmms.wlf_conversion_fft_order 64 ;",
       "",
       "",
       kRefused,
       {params_file, "\"hmms.wlf_filter_order\" is 64",
        "less than \"hmms.wlf_conversion_fft_order\""}},
      {"hmms.mcep_wlf true ; hmms.wlf_filter_order 63 ; "
       "hmms.wlf_conversion_fft_order 64 ;",
       "",
       "",
       kSpeaks,
       {}},
  };
  // What a voice that speaks is heard speaking: sentences of several
  // kinds (a statement, dialogue, numbers), about 9 seconds.
  const std::string speech =
      "Hello there, this is a test of the voice. \"Are you coming "
      "tonight?\" she asked. Please call 555-0123 before 9\\:30 am on March "
      "14, or send $45.99 by mail.";
  // The shipped voice's speech of it on each road.
  int shipped_voiced[2] = {0, 0};
  for (const bool embedded : {false, true}) {
    std::string params = params_ + "\n";
    if (embedded) params += "synthesis_method \"embedded_hmm\" ;\n";
    const PageRun run = RunPage(params, voice_, speech);
    ASSERT_EQ(SpeechFault(run.speech), "");
    EXPECT_LT(run.speech.peak, 32767 / 32768.0);
    shipped_voiced[embedded] = run.speech.voiced_frames;
    ASSERT_GT(shipped_voiced[embedded], 150) << run.log;
  }
  for (const auto& c : kCases) {
    for (const bool embedded : {false, true}) {
      SCOPED_TRACE(c.params + " " + c.tag + " " + c.value +
                   (embedded ? " (embedded)" : ""));
      // The edit comes last: it may name the synthesis method itself.
      std::string params = params_ + "\n";
      if (embedded) params += "synthesis_method \"embedded_hmm\" ;\n";
      // "TEXT => BY" replaces the first TEXT of the file by BY.
      const size_t arrow = c.params.find(" => ");
      if (arrow == std::string::npos) {
        params += c.params + "\n";
      } else {
        const std::string text = c.params.substr(0, arrow);
        const size_t at = params.find(text);
        ASSERT_NE(at, std::string::npos) << text;
        params.replace(at, text.size(), c.params.substr(arrow + 4));
      }
      std::string voice = voice_;
      if (c.tag.compare(0, 1, "=") == 0) {
        const size_t at = voice.find(c.tag.substr(1));
        voice = at == std::string::npos
                    ? ""
                    : voice.replace(at, c.tag.size() - 1, c.value);
      } else if (c.tag.compare(0, 3, "gv:") == 0) {
        voice = WithGlobalVarianceBytes(voice, std::stoul(c.tag.substr(3)),
                                        c.value);
      } else if (c.tag.compare(0, 6, "models") == 0) {
        voice = WithModelBytes(
            voice, c.tag.size() > 7 ? std::stoul(c.tag.substr(7)) : 8, c.value);
      } else if (c.tag == "mcp" || c.tag == "lf0") {
        voice = WithWindows(voice, c.tag, c.value);
      } else if (!c.tag.empty()) {
        voice = WithField(voice, c.tag, c.value);
      }
      ASSERT_FALSE(voice.empty());
      const Outcome outcome = embedded && !c.same ? c.embedded : c.outcome;
      const std::string text = outcome != kSpeaks ? "Hello there."
                               : c.text.empty()   ? speech
                                                  : c.text;
      const PageRun run = RunPage(params, voice, text);
      const std::string answers = ::testing::PrintToString(run.answers);
      ASSERT_GE(run.answers.size(), 2u) << answers << run.log;
      EXPECT_EQ(run.answers[0], "loading");
      if (outcome == kRefused) {
        EXPECT_EQ(run.answers, (std::vector<std::string>{"loading", "error"}))
            << run.log;
        EXPECT_TRUE(OneRecordHolds(run.errors, c.record)) << run.log;
        continue;
      }
      ASSERT_EQ(run.answers[1], "idle") << answers << run.log;
      EXPECT_NE(std::find(run.answers.begin(), run.answers.end(), "end:1"),
                run.answers.end())
          << answers;
      // Half a second of the page's 44.1 kHz two-channel audio.
      const size_t half_second = 44 + 44100 * 2 * 2 / 2;
      if (outcome == kSpeaks) {
        EXPECT_THAT(run.errors, ::testing::IsEmpty());
        // Speech heard through every sentence: no hole of digital silence
        // inside it, and at least half as many voiced frames as the
        // shipped voice's speech of the text (at the pace of its frames).
        EXPECT_EQ(SpeechFault(run.speech), "");
        if (!c.clips) {
          EXPECT_LT(run.speech.peak, 32767 / 32768.0);
        }
        EXPECT_GE(run.speech.voiced_frames,
                  (c.text.empty() ? shipped_voiced[embedded] : 20) / 2 / c.pace)
            << "of " << shipped_voiced[embedded];
        continue;
      }
      EXPECT_LT(run.wav_bytes, half_second);
      EXPECT_TRUE(OneRecordHolds(run.errors, c.record)) << run.log;
      // The words reached synthesis (which failed them, or stopped them
      // with the record): none of them was left out.
      EXPECT_TRUE(OneRecordHolds(
          run.errors,
          {"Nothing of the text of 12 bytes was spoken: its synthesis"}))
          << run.log;
      EXPECT_THAT(
          run.log,
          ::testing::Not(::testing::HasSubstr("its words were left out")));
    }
  }
}

}  // namespace
}  // namespace voicedata
