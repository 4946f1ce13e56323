#include "zovoru/tts/engine/pipeline/neural_network/lstm_synthesizer_stream.h"

#include <memory>
#include <string>
#include <vector>

#include "google/protobuf/text_format.h"
#include "gtest/gtest.h"
#include "zovoru/tts/engine/neural_network/lstm_testutil.h"
#include "zovoru/tts/engine/pipeline/core/text_work_marks.h"
#include "zovoru/tts/engine/pipeline/resources/acoustic_frame_config_resource.h"
#include "zovoru/tts/engine/pipeline/resources/resources_testutil.h"
#include "zovoru/tts/engine/pipeline/vocoder/audio_stages_testutil.h"
#include "zovoru/tts/engine/specification/linguistic_features_testutil.h"
#include "zovoru/vrella3/api/resource_manager.h"
#include "zovoru/vrella3/core/logger.h"
#include "zovoru/vrella3/pipeline/message_object.h"
#include "zovoru/vrella3/pipeline/pipeline.h"
#include "zovoru/vrella3/pipeline/pipeline_builder.h"
#include "zovoru/vrella3/pipeline/stream.h"

namespace zovoru {
namespace tts {
namespace {

using testing_util::ParseText;
using testing_util::Samples;
using testing_util::TestFiles;

// A tiny LSTM voice: 25 amplitude and 5 aperiodicity coefficients, log F0
// and voicing per frame (other sizes given in a FrameShape); the targets
// have one feature (the phoneme's index); the acoustic network sees it with
// a 3-unit position code and the duration value.
struct FrameShape {
  int sample_rate = 16000;
  std::string frame_shift = "0.005";
  int amplitude = 25;
  int aperiodicity = 5;
};

std::string FrameConfigText(const FrameShape& shape) {
  return "sample_rate: " + std::to_string(shape.sample_rate) +
         " frame_shift: " + shape.frame_shift +
         " dsp_type: PROC_TYPE_SWOP_APR_MGC_LF0_D_A amplitude_spec { "
         "dimensionality: " +
         std::to_string(shape.amplitude) +
         " windows {} } aperiodicity_spec { dimensionality: " +
         std::to_string(shape.aperiodicity) +
         " windows {} } log_f0_spec { dimensionality: 1 windows {} } "
         "voicing_spec { dimensionality: 1 windows {} }";
}
constexpr int kAcousticInputs = 5;

const char kResources[] = R"(
  resource { name: "afc" classname: "AcousticFrameConfig"
             params { [zovoru.tts.DataSourceParams.id] { path: "afc" } } }
  resource { name: "ec" classname: "EngineConfig"
             params { [zovoru.tts.DataSourceParams.id] { path: "ec" } } }
  resource { name: "phonology" classname: "Phonology"
             params { [zovoru.tts.DataSourceParams.id] { path: "phonology" } } }
  resource { name: "spec" classname: "AddSpecificationResource"
             params { [zovoru.tts.AddSpecificationResourceParams.id] {
                        phonology_ref: "phonology"
                        data_source { path: "features" }
                        specification_type: PARAMETRIC_SYNTHESIS } } }
  resource { name: "dur" classname: "PortableLstmPredictDurationsResource"
             params { [zovoru.tts.LstmModelResourceParams.id] {
                        acoustic_frame_config_ref: "afc"
                        engine_config_ref: "ec" nn_config: "dur.nn"
                        input_mean_std_dev { path: "dur_in" }
                        output_mean_std_dev { path: "dur_out" } } } }
  resource { name: "acoustic" classname: "PortableLstmPredictZovoruParamsResource"
             params { [zovoru.tts.LstmModelResourceParams.id] {
                        acoustic_frame_config_ref: "afc"
                        engine_config_ref: "ec" nn_config: "acoustic.nn"
                        input_mean_std_dev { path: "ac_in" }
                        output_mean_std_dev { path: "ac_out" } } } }
  resource { name: "vocoding" classname: "Vocoding"
             params { [zovoru.tts.VocodingResourceParams.id] {
                        acoustic_frame_config_ref: "afc"
                        engine_config_ref: "ec" } } })";

const char kStages[] = R"(
  stream { name: "input" classname: "DataQueueStream" }
  stream { name: "lstm" classname: "LstmSynthesizerStream"
           params { [zovoru.tts.ResourceReferenceParams.id] {
                      add_specification_ref: "spec"
                      lstm_dur_model_ref: "dur"
                      lstm_zovoru_model_ref: "acoustic"
                      vocoding_ref: "vocoding" } } }
  connect { from: "input" to: "lstm" })";

std::string Text(const google::protobuf::Message& message) {
  std::string text;
  google::protobuf::TextFormat::PrintToString(message, &text);
  return text;
}

Utterance Sentence(const std::string& pronunciation) {
  Utterance utt;
  utt.set_id(3);
  if (!pronunciation.empty()) {
    testing_util::BuildUtterance(pronunciation, &utt);
  }
  return utt;
}

class LstmSynthesizerStreamTest : public ::testing::Test {
 protected:
  // The voice's files; the acoustic network gives frames_per_step frames
  // per step, each of the shape given.
  void WriteVoice(int frames_per_step,
                  const std::string& durations = "mean: 0.06 std_dev: 0.02",
                  const FrameShape& shape = FrameShape()) {
    files_ = std::make_unique<TestFiles>();
    files_->Add("voice/afc", FrameConfigText(shape));
    files_->Add("voice/ec",
                "vocoder { harlune_params {} } parametric_synthesis { "
                "duration { initial_silence_seconds: 0.055 } }");
    files_->Add("voice/phonology", Text(testing_util::TenPhonemeDefinitions()));
    files_->Add("voice/features", "nf { stream: 'phoneme' feature: 'index' }");
    nusk::NeuralNetworkConfig dur, acoustic;
    testing_util::MakeTinyNetwork(&dur, 1, 1, 3);
    const int frame_size = shape.amplitude + shape.aperiodicity + 2;
    const int outputs = frame_size * frames_per_step;
    testing_util::MakeTinyNetwork(&acoustic, kAcousticInputs, outputs, 4);
    files_->Add("voice/dur.nn", nusk::testing_util::WriteToString(dur));
    files_->Add("voice/acoustic.nn",
                nusk::testing_util::WriteToString(acoustic));
    files_->Add("voice/dur_in", "mean: 2 std_dev: 1.5");
    files_->Add("voice/dur_out", durations);
    files_->Add("voice/ac_in", Text(testing_util::Stats(kAcousticInputs)));
    lstm::MeanStdDev out;
    const int aperiodic_end = shape.amplitude + shape.aperiodicity;
    for (int k = 0; k < frames_per_step; ++k) {
      for (int i = 0; i < frame_size; ++i) {
        const float mean = i == 0                ? 6.0f
                           : i < shape.amplitude ? 0.02f
                           : i < aperiodic_end   ? -15.0f
                           : i == aperiodic_end  ? 5.0f
                                                 : 0.3f;
        out.add_mean(mean);
        out.add_std_dev(i == frame_size - 1 ? 1.0f : 0.05f);
      }
    }
    // Binary, as the files usually are.
    files_->Add("voice/ac_out", out.SerializeAsString());
  }

  Res Build(const std::string& session,
            const std::string& resources = kResources) {
    pipeline_.reset(new vrella::Pipeline);
    shared_.reset();
    return testing_util::BuildPipeline(resources + kStages, session, &shared_,
                                       pipeline_.get());
  }

  std::vector<Utterance> Run(const std::vector<Utterance>& utterances,
                             int* last_status = nullptr) {
    return testing_util::RunToEnd(pipeline_.get(), "lstm", utterances, 100000,
                                  last_status);
  }

  // The samples of the chunks of one buffered utterance from chunks[*i]
  // on (its first, audio-less copy included); *i ends after its last.
  static std::vector<int16> Gather(const std::vector<Utterance>& chunks,
                                   size_t* i, int buffer_size) {
    std::vector<int16> got;
    EXPECT_EQ(chunks[*i].streaming_info().state(),
              StreamingInfo::STATE_INITIAL);
    for (++*i; *i < chunks.size(); ++*i) {
      const std::vector<int16> s = Samples(chunks[*i].audio());
      EXPECT_LE(s.size(), static_cast<size_t>(buffer_size));
      got.insert(got.end(), s.begin(), s.end());
      if (chunks[*i].streaming_info().state() ==
          StreamingInfo::STATE_COMPLETED) {
        ++*i;
        return got;
      }
    }
    ADD_FAILURE() << "no completed chunk";
    return got;
  }

  std::unique_ptr<TestFiles> files_;
  std::unique_ptr<vrella::ResourceManager> shared_;
  std::unique_ptr<vrella::Pipeline> pipeline_;
};

TEST_F(LstmSynthesizerStreamTest, WholeAndBufferedGiveTheSameSamples) {
  const char* kText = "sil | k a1 . t o0 | s i1 n | sil";
  for (int frames_per_step : {1, 2}) {
    SCOPED_TRACE(frames_per_step);
    WriteVoice(frames_per_step);
    ASSERT_EQ(Build("").code(), 0);
    const std::vector<Utterance> whole = Run({Sentence(kText)});
    ASSERT_EQ(whole.size(), 1u);
    const Utterance& utt = whole[0];
    EXPECT_EQ(utt.streaming_info().state(), StreamingInfo::STATE_COMPLETED);
    const std::vector<int16> expected = Samples(utt.audio());
    const ParametricSynthesisOutput& output =
        utt.parametric_synthesis_data().output(0);
    const auto& specs = utt.parametric_synthesis_data().input().target_spec();
    ASSERT_EQ(specs.size(), 9);
    // Every target's frames and timing agree, and the timing runs on
    // without gaps to the end of the frames (what word events use).
    for (int s = 0; s < specs.size(); ++s) {
      const int frames =
          specs[s].links().last_child() - specs[s].links().first_child() + 1;
      const TimingInfo& t = output.timing(s);
      EXPECT_NEAR(frames * 0.005f, t.end_seconds() - t.start_seconds(),
                  0.0051f);
      if (s > 0) {
        EXPECT_EQ(t.start_seconds(), output.timing(s - 1).end_seconds());
      }
    }
    EXPECT_NEAR(output.timing(8).end_seconds(), output.frame_size() * 0.005f,
                0.0026f);
    // The initial silence is the first word's pause.
    EXPECT_FLOAT_EQ(specs[0].durations(0), 0.055f);
    // About 80 samples per frame.
    EXPECT_NEAR(static_cast<double>(expected.size()),
                output.frame_size() * 80.0, 400.0);
    if (frames_per_step == 2) {
      EXPECT_EQ(output.frame_size() % 2, 1) << "want an incomplete last step";
    }

    for (int size : {50, 1000}) {
      SCOPED_TRACE(size);
      ASSERT_EQ(Build("[zovoru.tts.SessionParams.id] { buffered_mode: true "
                      "audio_buffer_size: " +
                      std::to_string(size) + " }")
                    .code(),
                0);
      const std::vector<Utterance> chunks =
          Run({Sentence(kText), Sentence(kText)});
      size_t i = 0;
      EXPECT_EQ(Gather(chunks, &i, size), expected);
      // The next utterance starts afresh and ends the same.
      ASSERT_LT(i, chunks.size());
      EXPECT_EQ(Gather(chunks, &i, size), expected);
      // No frames are stored in buffered mode.
      EXPECT_EQ(chunks[0].parametric_synthesis_data().output_size(), 0);
    }
  }
}

TEST_F(LstmSynthesizerStreamTest, UtterancesWithoutTargets) {
  WriteVoice(1);
  ASSERT_EQ(
      Build("[zovoru.tts.SessionParams.id] { buffered_mode: true }").code(), 0);
  const std::vector<Utterance> out = Run({Sentence(""), Sentence("sil | a1")});
  ASSERT_GE(out.size(), 3u);
  EXPECT_EQ(out[0].streaming_info().state(), StreamingInfo::STATE_INITIAL);
  EXPECT_EQ(out[1].streaming_info().state(), StreamingInfo::STATE_COMPLETED);
  EXPECT_EQ(Samples(out[1].audio()).size(), 0u);
  EXPECT_EQ(out[2].streaming_info().state(), StreamingInfo::STATE_INITIAL);
  // Whole mode has no target to predict: the read fails.
  ASSERT_EQ(Build("").code(), 0);
  int status = 0;
  EXPECT_TRUE(Run({Sentence("")}, &status).empty());
  EXPECT_NE(status, 0);
}

TEST_F(LstmSynthesizerStreamTest, OverlongUtterancesAreRefused) {
  // Every unit lasts the longest a unit may (60 s): twelve of them are too
  // long for one utterance.
  WriteVoice(1, "mean: 1e9 std_dev: 1");
  ASSERT_EQ(Build("").code(), 0);
  testing::internal::CaptureStderr();
  int status = 0;
  EXPECT_TRUE(
      Run({Sentence("sil | k a1 . t o0 | s i1 n | l e1 . t a0 | sil")}, &status)
          .empty());
  EXPECT_NE(status, 0);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("exceed 600 seconds"),
            std::string::npos);
}

// Duration models whose targets last longer and longer: the frames of an
// utterance are asked for once their durations are known and before any
// of them is made (whole: all of them; buffered: a target's at a time),
// charged to the utterance's piece of text. A hostile model (every target
// 8 s, or as long as a target may last) ends each piece within its
// allowance with its one record naming the stage, and the next piece is
// synthesized as far as its own allowance goes; a valid model speaks, its
// audio growing with the utterance.
TEST_F(LstmSynthesizerStreamTest, FramesAreChargedToTheirPiece) {
  const std::string kShort = "sil | k a1 | sil";
  const std::string kLong = "sil | k a1 . t o0 | s i1 n | sil";
  const struct {
    const char* name;
    const char* durations;
    bool hostile;
  } kCases[] = {
      {"60 ms a target", "mean: 0.06 std_dev: 0.02", false},
      {"8 s a target", "mean: 8 std_dev: 0.01", true},
      {"the longest a target may last", "mean: 1e9 std_dev: 1", true},
  };
  constexpr int64_t kPieceBytes = 10;
  const double allowance = MaxSpeechMilliseconds(kPieceBytes) / 1000.0;
  for (const auto& c : kCases) {
    for (const bool buffered : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (buffered ? ", buffered" : ""));
      WriteVoice(1, c.durations);
      ASSERT_EQ(Build(buffered ? "[zovoru.tts.SessionParams.id] { "
                                 "buffered_mode: true audio_buffer_size: 500 }"
                               : "")
                    .code(),
                0);
      const std::vector<std::string> texts = {kShort, kLong, kShort};
      std::vector<Utterance> in;
      std::vector<UtteranceMarks> marks;
      for (size_t t = 0; t < texts.size(); ++t) {
        in.push_back(Sentence(texts[t]));
        marks.push_back(testing_util::PieceMarks(kPieceBytes,
                                                 "piece " + std::to_string(t)));
      }
      testing::internal::CaptureStderr();
      const std::vector<Utterance> out = testing_util::RunToEnd(
          pipeline_.get(), "lstm", in, 100000, nullptr, marks);
      const std::string log = testing::internal::GetCapturedStderr();
      std::vector<double> seconds;
      size_t i = 0;
      for (size_t t = 0; t < texts.size(); ++t) {
        ASSERT_LT(i, out.size()) << log;
        const size_t samples = buffered ? Gather(out, &i, 500).size()
                                        : Samples(out[i++].audio()).size();
        seconds.push_back(samples / 16000.0);
        EXPECT_LE(seconds.back(), allowance + 0.1);
        EXPECT_EQ(testing_util::CountOf(
                      log,
                      "The stage \"lstm\" with the duration model \"dur\" "
                      "stopped: the speech of the "
                      "piece of text \"piece " +
                          std::to_string(t) + "\""),
                  c.hostile ? 1u : 0u)
            << log;
      }
      EXPECT_EQ(i, out.size());
      if (!c.hostile) {
        EXPECT_GT(seconds[0], 0.1);
        EXPECT_GT(seconds[1], 1.8 * seconds[0]);
        EXPECT_LT(seconds[1], 3.0 * seconds[0]);
        EXPECT_EQ(seconds[2], seconds[0]);
      }
    }
  }
}

// A piece whose LSTM synthesis would hold more memory than a piece may is
// refused there, wherever its work is when the bound is reached (bounds
// from 512 bytes up), whole and buffered: it says nothing more, with its
// one record naming the stage and its duration model, and the stage goes
// on to the next piece; a piece within the bound speaks whole.
TEST_F(LstmSynthesizerStreamTest, SynthesisOfAPieceIsHeldToItsMemoryBound) {
  WriteVoice(1);
  const std::string kText = "sil | k a1 | sil";
  for (const bool buffered : {false, true}) {
    const std::string session =
        buffered ? "[zovoru.tts.SessionParams.id] { buffered_mode: true "
                   "audio_buffer_size: 500 }"
                 : "";
    ASSERT_EQ(Build(session).code(), 0);
    size_t whole = 0;
    {
      const std::vector<Utterance> out = Run({Sentence(kText)});
      size_t i = 0;
      ASSERT_FALSE(out.empty());
      whole = buffered ? Gather(out, &i, 500).size()
                       : Samples(out[0].audio()).size();
      ASSERT_GT(whole, 0u);
    }
    int refused = 0;
    for (int64_t bound = 512; bound <= (int64_t{1} << 20); bound *= 2) {
      SCOPED_TRACE(::testing::Message() << (buffered ? "buffered" : "whole")
                                        << ", " << bound << " bytes");
      ASSERT_EQ(Build(session).code(), 0);
      std::vector<Utterance> out;
      testing::internal::CaptureStderr();
      {
        ScopedPieceMemoryBoundForTesting small(bound);
        out = testing_util::RunToEnd(pipeline_.get(), "lstm",
                                     {Sentence(kText), Sentence(kText)}, 100000,
                                     nullptr,
                                     {testing_util::PieceMarks(5, "A"),
                                      testing_util::PieceMarks(5, "B")});
      }
      const std::string log = testing::internal::GetCapturedStderr();
      size_t i = 0;
      for (const char* piece : {"A", "B"}) {
        ASSERT_LT(i, out.size()) << log;
        const size_t samples = buffered ? Gather(out, &i, 500).size()
                                        : Samples(out[i++].audio()).size();
        const size_t records = testing_util::CountOf(
            log, std::string("The stage \"lstm\" with the duration model "
                             "\"dur\" stopped: the piece of text \"") +
                     piece + "\" took more than the " + std::to_string(bound) +
                     " bytes");
        EXPECT_LE(records, 1u) << log;
        if (records == 0) {
          EXPECT_EQ(samples, whole) << piece;
        } else {
          EXPECT_LT(samples, whole) << piece;
          ++refused;
        }
      }
      EXPECT_EQ(i, out.size());
    }
    // The smallest bounds refuse the pieces.
    EXPECT_GE(refused, 2);
  }
}

// What a frame configuration asks the back ends to run on every frame and
// sample is held at load to what real voices use: each size at its largest
// allowed value loads and speaks, the audio as long at every sample rate
// (but for 64 aperiodicity values, which load: the vocoder reads as many
// bands as its layout of the sample rate has, 5 at 16 kHz, 11 at 48 kHz);
// one past it is refused when the definition is built, with the one record
// of the build naming the file and what passes its bound; the next voice
// builds and speaks.
TEST_F(LstmSynthesizerStreamTest, FrameSizesAreHeldAtLoad) {
  const char* kText = "sil | k a1 . t o0 | s i1 n | sil";
  const std::string refused =
      "The acoustic frame configuration \"afc\" is refused: ";
  const struct {
    FrameShape shape;
    std::string record;  // empty: loads and speaks
  } kCases[] = {
      {{48000, "0.005", 25, 11}, ""},
      {{48001, "0.005", 25, 5},
       "its sample rate is 48001 Hz, and may be from 1 to 48000"},
      {{0, "0.005", 25, 5},
       "its sample rate is 0 Hz, and may be from 1 to 48000"},
      {{16000, "0.125", 25, 5}, ""},
      {{16000, "0.126", 25, 5},
       "its frame shift of 0.126 seconds is not 1 to 2000 samples at its "
       "sample rate"},
      {{16000, "1e30", 25, 5},
       "its frame shift of 1e+30 seconds is not 1 to 2000 samples at its "
       "sample rate"},
      {{16000, "0", 25, 5},
       "its frame shift of 0 seconds is not 1 to 2000 samples at its sample "
       "rate"},
      {{16000, "nan", 25, 5},
       "its frame shift of nan seconds is not 1 to 2000 samples at its "
       "sample rate"},
      {{16000, "0.005", 64, 5}, ""},
      {{16000, "0.005", 65, 5},
       "its amplitude frames hold 65 values over 1 windows, and may hold 0 "
       "to 64 static values"},
      {{16000, "0.005", 25, 64}, ""},
      {{16000, "0.005", 25, 65},
       "its aperiodicity frames hold 65 values over 1 windows, and may hold "
       "0 to 64 static values"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(FrameConfigText(c.shape));
    WriteVoice(1, "mean: 0.06 std_dev: 0.02", c.shape);
    testing::internal::CaptureStderr();
    const Res res = Build("");
    const std::string log = testing::internal::GetCapturedStderr();
    if (!c.record.empty()) {
      EXPECT_EQ(res.code(), TTS_INITIALIZATION_ERROR);
      EXPECT_EQ(res.message(), refused + c.record);
      EXPECT_EQ(testing_util::CountOf(log, "[ERROR]"), 1u) << log;
      EXPECT_EQ(testing_util::CountOf(log, refused + c.record), 1u) << log;
      continue;
    }
    ASSERT_EQ(res.code(), 0) << log;
    if (c.shape.aperiodicity == kMaxFrameStaticValues) continue;
    const std::vector<Utterance> whole = Run({Sentence(kText)});
    ASSERT_EQ(whole.size(), 1u);
    const int frames =
        whole[0].parametric_synthesis_data().output(0).frame_size();
    const double seconds = frames * std::stod(c.shape.frame_shift);
    EXPECT_NEAR(
        static_cast<double>(Samples(whole[0].audio()).size()),
        seconds * whole[0].audio().sample_rate(),
        5 * std::stod(c.shape.frame_shift) * whole[0].audio().sample_rate());
  }
  WriteVoice(1);
  ASSERT_EQ(Build("").code(), 0);
  EXPECT_EQ(Run({Sentence(kText)}).size(), 1u);
}

TEST_F(LstmSynthesizerStreamTest, ResourcesRefuseBadDefinitions) {
  struct Case {
    std::string from, to;  // replaced in the resource definitions
    const char* message;
  };
  const Case cases[] = {
      {"specification_type: PARAMETRIC_SYNTHESIS", "",
       "needs a specification_type"},
      {"specification_type: PARAMETRIC_SYNTHESIS", "specification_type: NONE",
       "needs a specification_type"},
      {"path: \"features\"", "path: \"nothing\"",
       "Failed to open feature set source"},
      {"input_mean_std_dev { path: \"dur_in\" }", "",
       "Failed to read input mean/std dev file."},
      {"output_mean_std_dev { path: \"ac_out\" }",
       "output_mean_std_dev { path: \"afc\" }",
       "Failed to read output mean/std dev file."},
      {"nn_config: \"dur.nn\"", "nn_config: \"afc\"",
       "Failed to read NeuralNetworkConfig."},
      // Statistics that do not fit the network.
      {"path: \"dur_in\"", "path: \"ac_in\"",
       "Failed to initialize LstmModelResourece"},
  };
  WriteVoice(1);
  files_->Add("voice/bad_ec", "vocoder { harlune_params {} }");
  for (const Case& c : cases) {
    std::string resources = kResources;
    const size_t at = resources.find(c.from);
    ASSERT_NE(at, std::string::npos) << c.from;
    resources.replace(at, c.from.size(), c.to);
    testing::internal::CaptureStderr();
    const Res res = Build("", resources);
    testing::internal::GetCapturedStderr();
    EXPECT_NE(res.code(), 0) << c.message;
    EXPECT_NE(res.message().find(c.message), std::string::npos)
        << res.message();
  }
  // Parameters without the model extension.
  for (const char* classname : {"PortableLstmPredictDurationsResource",
                                "PortableLstmPredictZovoruParamsResource",
                                "AddSpecificationResource"}) {
    vrella::ResourceManager mgr;
    const Res res = testing_util::LoadDef(
        "x", classname, "[zovoru.tts.DataSourceParams.id] { path: \"afc\" }",
        &mgr);
    EXPECT_EQ(res.message(), "Invalid resource params!") << classname;
  }
  // An engine configuration without the parametric synthesis part.
  std::string resources = kResources;
  resources.replace(resources.find("path: \"ec\""), 10, "path: \"bad_ec\"");
  const Res res = Build("", resources);
  EXPECT_NE(res.message().find("No parametric_synthesis config"),
            std::string::npos)
      << res.message();
}

}  // namespace
}  // namespace tts
}  // namespace zovoru
