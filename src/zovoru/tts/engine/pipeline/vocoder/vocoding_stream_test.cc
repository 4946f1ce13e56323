/*
 * Runs the vocoding stage in small pipelines built from text definitions and checks what comes
 * out: chunk states and numbers, sample counts and refusal records. The fixture puts the
 * configuration files in place, Build joins the shared resource and stage definitions with a
 * session's parameters, and Run feeds utterances in and gathers the output. A test that builds
 * more than once replaces the pipeline first. The last test uses no pipeline: it loads resource
 * definitions straight into a manager to check the errors of the vocoding resource.
 */
#include "zovoru/tts/engine/pipeline/vocoder/vocoding_stream.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "zovoru/tts/engine/pipeline/core/text_work_marks.h"
#include "zovoru/tts/engine/pipeline/resources/resources_testutil.h"
#include "zovoru/tts/engine/pipeline/vocoder/audio_stages_testutil.h"
#include "zovoru/tts/engine/pipeline/vocoder/vocoding_resource.h"
#include "zovoru/vrella3/api/resource_manager.h"
#include "zovoru/vrella3/core/logger.h"
#include "zovoru/vrella3/pipeline/message_object.h"
#include "zovoru/vrella3/pipeline/pipeline.h"
#include "zovoru/vrella3/pipeline/pipeline_builder.h"
#include "zovoru/vrella3/pipeline/stream.h"

namespace zovoru {
namespace tts {
namespace {

using testing_util::LoadDef;
using testing_util::ParseText;
using testing_util::Samples;
using testing_util::TestFiles;

// A frame is 16000 * 0.005 = 80 samples, the figure behind the sample counts in the tests. With
// three windows each, 75 amplitude dimensions come to 25 values per frame and 15 aperiodicity
// dimensions to 5, the numbers MakeUtterance adds.
const char kFrameConfig[] = R"(
  sample_rate: 16000 frame_shift: 0.005 dsp_type: PROC_TYPE_SWOP_APR_MGC_LF0_D_A
  amplitude_spec { dimensionality: 75 windows {} windows {} windows {} }
  aperiodicity_spec { dimensionality: 15 windows {} windows {} windows {} })";

// The refs of "vocoding" must agree with the names of the two resources above it. No palette is
// named, so these pipelines run without one.
const char kResources[] = R"(
  resource { name: "afc" classname: "AcousticFrameConfig"
             params { [zovoru.tts.DataSourceParams.id] { path: "afc" } } }
  resource { name: "ec" classname: "EngineConfig"
             params { [zovoru.tts.DataSourceParams.id] { path: "ec" } } }
  resource { name: "vocoding" classname: "Vocoding"
             params { [zovoru.tts.VocodingResourceParams.id] {
                        acoustic_frame_config_ref: "afc"
                        engine_config_ref: "ec" } } })";

// The name "vocode" is also passed to RunToEnd, and the stage puts it in its refusal records,
// which a test searches for.
const char kStages[] = R"(
  stream { name: "input" classname: "DataQueueStream" }
  stream { name: "vocode" classname: "VocodingStream"
           params { [zovoru.tts.ResourceReferenceParams.id] {
                      vocoding_ref: "vocoding" } } }
  connect { from: "input" to: "vocode" })";

// With `frames` at 0 the output is still added but holds no frame, so the stage counts 0 frames.
// The id lets a test see that it survives the stage.
Utterance MakeUtterance(int frames, float f0 = 150) {
  Utterance utt;
  utt.set_id(7);
  ParametricSynthesisOutput* output =
      utt.mutable_parametric_synthesis_data()->add_output();
  for (int t = 0; t < frames; ++t) {
    auto* p = output->add_frame()->mutable_vocoder_param();
    // Of each 13 frames the first 4 are unvoiced and the next 9 voiced: 0 to 3 unvoiced, 4 to 12
    // voiced, 13 to 16 unvoiced again. Even the 30-frame utterance thus switches several times.
    const bool voiced = t % 13 > 3;
    p->set_voiced(voiced);
    p->set_log_f0(std::log(f0 + t));
    // The first coefficient is large and the others fall off: 0.05 at i = 1, 0.004 at i = 24.
    for (int i = 0; i < 25; ++i)
      p->add_amplitude(i == 0 ? 6.0f : 0.1f / (i + 1));
    for (float v : {-30.0f, -25.0f, -15.0f, -10.0f, -5.0f}) {
      p->add_aperiodicity(v);
    }
  }
  return utt;
}

class VocodingStreamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    files_.Add("voice/afc", kFrameConfig);
    files_.Add("voice/ec", "vocoder { harlune_params {} }");
    // Read only by the resource test, which names it in its parameters.
    files_.Add(
        "voice/palette",
        "default_speaker_reference: \"a\" speaker { speaker_id: \"a\" }");
  }

  // Works on whatever pipeline_ holds, so a test that calls this again resets pipeline_ first;
  // shared_ stays with the fixture.
  Res Build(const std::string& session) {
    return testing_util::BuildPipeline(std::string(kResources) + kStages,
                                       session, &shared_, pipeline_.get());
  }

  // Queues the utterances and reads until the stream ends or fails.
  std::vector<Utterance> Run(const std::vector<Utterance>& utterances,
                             int* last_status = nullptr) {
    return testing_util::RunToEnd(pipeline_.get(), "vocode", utterances, 10000,
                                  last_status);
  }

  TestFiles files_;
  // Declared before pipeline_ and so destroyed after it: the vocoding stage keeps a raw pointer to
  // data it got from its resource manager.
  std::unique_ptr<vrella::ResourceManager> shared_;
  std::unique_ptr<vrella::Pipeline> pipeline_{new vrella::Pipeline};
};

TEST_F(VocodingStreamTest, WholeUtteranceMode) {
  ASSERT_EQ(Build("").code(), 0);
  const std::vector<Utterance> out = Run({MakeUtterance(30)});
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].streaming_info().state(), StreamingInfo::STATE_COMPLETED);
  EXPECT_EQ(out[0].streaming_info().chunk_number(), 0);
  EXPECT_EQ(out[0].streaming_info().num_chunks(), 1);
  // The stage swaps its utterance into the output, so the id has to come along.
  EXPECT_EQ(out[0].id(), 7u);
  EXPECT_EQ(out[0].audio().sample_rate(), 16000);
  // 30 frames of 80 samples make 2,400. This is a lower bound because the vocoder may add the
  // samples it still holds at the end.
  EXPECT_GE(Samples(out[0].audio()).size(), 30u * 80u);
}

TEST_F(VocodingStreamTest, BufferedChunksCarryTheSameSamples) {
  ASSERT_EQ(Build("").code(), 0);
  const std::vector<Utterance> whole = Run({MakeUtterance(40)});
  ASSERT_EQ(whole.size(), 1u);
  const std::vector<int16> expected = Samples(whole[0].audio());

  // Buffers shorter than one frame's samples: the overflow is carried.
  for (int size : {64, 1000}) {
    pipeline_.reset(new vrella::Pipeline);
    ASSERT_EQ(Build("[zovoru.tts.SessionParams.id] { buffered_mode: true "
                    "audio_buffer_size: " +
                    std::to_string(size) + " }")
                  .code(),
              0);
    // At 64, a frame's 80 samples fill one buffer and leave 16 over; at 1000, a buffer is 12.5
    // frames long. The 3-frame utterance is there to show that the numbering restarts.
    const std::vector<Utterance> chunks =
        Run({MakeUtterance(40), MakeUtterance(3)});
    ASSERT_GE(chunks.size(), 3u);
    EXPECT_EQ(chunks[0].streaming_info().state(), StreamingInfo::STATE_INITIAL);
    EXPECT_FALSE(chunks[0].has_audio());
    std::vector<int16> got;
    // Declared outside the loop because it is needed afterwards: on the break it is the index of
    // the first utterance's last chunk. If no chunk were completed it would reach chunks.size(),
    // and the ASSERT_LT after the loop would fail.
    size_t i = 1;
    for (; i < chunks.size(); ++i) {
      const StreamingInfo& info = chunks[i].streaming_info();
      EXPECT_EQ(info.chunk_number(), static_cast<int>(i));
      const std::vector<int16> s = Samples(chunks[i].audio());
      EXPECT_LE(s.size(), static_cast<size_t>(size));
      got.insert(got.end(), s.begin(), s.end());
      if (info.state() == StreamingInfo::STATE_COMPLETED) {
        // The audio-less chunk 0 counts too, so the total is the last index plus one.
        EXPECT_EQ(info.num_chunks(), static_cast<int>(i) + 1);
        break;
      }
      EXPECT_EQ(info.state(), StreamingInfo::STATE_IN_PROGRESS);
    }
    // Equal sample for sample: cutting the audio into buffers may neither drop the tail nor change
    // a value.
    EXPECT_EQ(got, expected) << size;
    // The next utterance starts again at chunk 0.
    ASSERT_LT(i + 1, chunks.size());
    EXPECT_EQ(chunks[i + 1].streaming_info().chunk_number(), 0);
  }
}

// The frames of each utterance are asked for before they are vocoded,
// charged to its piece of text: a piece of 1 byte may say 5.6 s, so that
// 2,000 frames (10 s) say nothing, with the piece's one record naming the
// stage, and the next piece speaks; 100 and 200 frames speak, their audio
// growing with the frames. A piece whose vocoding would hold more memory
// than a piece may says nothing either, with its record. Whole and
// buffered alike.
TEST_F(VocodingStreamTest, FramesAndMemoryAreChargedToTheirPiece) {
  // `record` is the text expected once in the log, or null where the utterance speaks. The last
  // row has the same 100 frames that speak in the first, so only its bound of 4 << 10 = 4096 bytes
  // can stop it.
  const struct {
    int frames;
    int64_t memory;
    bool spoken;
    const char* record;
  } kCases[] = {
      {100, kPieceMemoryBytes, true, nullptr},
      {200, kPieceMemoryBytes, true, nullptr},
      {2000, kPieceMemoryBytes, false, "stopped: the speech of the piece"},
      {100, int64_t{4} << 10, false, "stopped: the piece of text"},
  };
  for (const bool buffered : {false, true}) {
    std::vector<size_t> spoken;
    for (const auto& c : kCases) {
      SCOPED_TRACE(::testing::Message()
                   << c.frames << " frames, memory " << c.memory
                   << (buffered ? ", buffered" : ""));
      pipeline_.reset(new vrella::Pipeline);
      ASSERT_EQ(Build(buffered ? "[zovoru.tts.SessionParams.id] { "
                                 "buffered_mode: true }"
                               : "")
                    .code(),
                0);
      std::vector<Utterance> out;
      ::testing::internal::CaptureStderr();
      {
        // The bound holds for this block only, so the second pipeline below does not run under it.
        ScopedPieceMemoryBoundForTesting bound(c.memory);
        out = testing_util::RunToEnd(pipeline_.get(), "vocode",
                                     {MakeUtterance(c.frames)}, 10000, nullptr,
                                     {testing_util::PieceMarks(1, "A")});
      }
      const std::string log = ::testing::internal::GetCapturedStderr();
      ASSERT_FALSE(out.empty()) << log;
      // A refused utterance is completed just like a spoken one; it only lacks audio.
      EXPECT_EQ(out.back().streaming_info().state(),
                StreamingInfo::STATE_COMPLETED);
      size_t samples = 0;
      // Summed over the chunks, so that one check serves both modes.
      for (const Utterance& u : out) samples += Samples(u.audio()).size();
      if (c.spoken) {
        EXPECT_GE(samples, static_cast<size_t>(c.frames) * 80);
        spoken.push_back(samples);
      } else {
        EXPECT_EQ(samples, 0u);
      }
      // Rows that speak search for the bare word "stopped", with which both records begin, and so
      // rule out either. Refused rows need their own record exactly once, so a repeated record or
      // the wrong reason fails.
      EXPECT_EQ(
          testing_util::CountOf(
              log, "The stage \"vocode\" " +
                       std::string(c.record == nullptr ? "stopped" : c.record)),
          c.spoken ? 0u : 1u)
          << log;
      // The next piece speaks, within the bounds as they stand.
      pipeline_.reset(new vrella::Pipeline);
      // Whole-utterance mode in both passes, hence the single output.
      ASSERT_EQ(Build("").code(), 0);
      const std::vector<Utterance> after = testing_util::RunToEnd(
          pipeline_.get(), "vocode", {MakeUtterance(100)}, 10000, nullptr,
          {testing_util::PieceMarks(1, "B")});
      ASSERT_EQ(after.size(), 1u);
      EXPECT_GE(Samples(after[0].audio()).size(), 100u * 80);
    }
    ASSERT_EQ(spoken.size(), 2u);
    // Twice the frames should give about twice the samples: from 8,000 the accepted range is
    // 15,200 to 16,800, which leaves room for a tail that does not grow with the frames.
    EXPECT_NEAR(static_cast<double>(spoken[1]), 2.0 * spoken[0],
                0.1 * spoken[0]);
  }
}

TEST_F(VocodingStreamTest, FramelessUtterancesAndBypass) {
  ASSERT_EQ(
      Build("[zovoru.tts.SessionParams.id] { buffered_mode: true }").code(), 0);
  // ShouldBypassStreaming wants in_domain both set and true.
  Utterance in_domain = MakeUtterance(5);
  in_domain.mutable_statistical_concatenative_data()->set_in_domain(true);
  const std::vector<Utterance> out =
      Run({MakeUtterance(0), in_domain, MakeUtterance(5)});
  // Two chunks for the frameless utterance, one for the bypassed one and at least two for the
  // last.
  ASSERT_GE(out.size(), 5u);
  EXPECT_EQ(out[0].streaming_info().state(), StreamingInfo::STATE_INITIAL);
  EXPECT_EQ(out[1].streaming_info().state(), StreamingInfo::STATE_COMPLETED);
  // The initial chunk and an empty completed one: with no frames, FillBuffer asks for no allowance
  // and the first buffer already ends the utterance.
  EXPECT_EQ(out[1].streaming_info().num_chunks(), 2);
  EXPECT_EQ(Samples(out[1].audio()).size(), 0u);
  // Bypassed unchanged; the next input is vocoded again.
  EXPECT_FALSE(out[2].has_streaming_info());
  EXPECT_EQ(out[3].streaming_info().state(), StreamingInfo::STATE_INITIAL);

  pipeline_.reset(new vrella::Pipeline);
  ASSERT_EQ(Build("").code(), 0);
  int status = 0;
  // In whole-utterance mode the same frameless input is an error: nothing comes out and the status
  // is not 0.
  EXPECT_TRUE(Run({MakeUtterance(0)}, &status).empty());
  EXPECT_NE(status, 0);
}

TEST_F(VocodingStreamTest, ResourceFailures) {
  vrella::ResourceManager mgr;
  ASSERT_TRUE(LoadDef("afc", "AcousticFrameConfig",
                      "[zovoru.tts.DataSourceParams.id] { path: \"afc\" }",
                      &mgr)
                  .ok());
  ASSERT_TRUE(LoadDef("ec", "EngineConfig",
                      "[zovoru.tts.DataSourceParams.id] { path: \"ec\" }", &mgr)
                  .ok());
  // This configuration has no vocoder part, and the next has one without harlune_params; each must
  // be told apart by its message.
  files_.Add("voice/ec_none", "");
  ASSERT_TRUE(LoadDef("ec_none", "EngineConfig",
                      "[zovoru.tts.DataSourceParams.id] { path: \"ec_none\" }",
                      &mgr)
                  .ok());
  files_.Add("voice/ec_empty", "vocoder {}");
  ASSERT_TRUE(LoadDef("ec_empty", "EngineConfig",
                      "[zovoru.tts.DataSourceParams.id] { path: \"ec_empty\" }",
                      &mgr)
                  .ok());
  files_.Add("voice/bad_palette", "not a palette");
  // Each row is wrong in one part only, so its message can come from no other. An empty message
  // means that only the code is checked.
  const struct {
    std::string params, message;
  } kCases[] = {
      {"acoustic_frame_config_ref: \"afc\"", ""},  // lookup of ""
      {"acoustic_frame_config_ref: \"afc\" engine_config_ref: \"ec_none\"",
       "No vocoder config found in engine config."},
      {"acoustic_frame_config_ref: \"afc\" engine_config_ref: \"ec_empty\"",
       "No harlune params found in engine config."},
      {"acoustic_frame_config_ref: \"afc\" engine_config_ref: \"ec\" "
       "morphing_palette { path: \"missing\" }",
       "Failed to open morphing params data resource."},
      {"acoustic_frame_config_ref: \"afc\" engine_config_ref: \"ec\" "
       "morphing_palette { path: \"bad_palette\" }",
       "Failed to read morphing params data resource."},
  };
  int n = 0;
  for (const auto& c : kCases) {
    // The names v0 to v4 keep the cases apart within the one manager.
    const Res res = LoadDef(
        "v" + std::to_string(n++), "Vocoding",
        "[zovoru.tts.VocodingResourceParams.id] { " + c.params + " }", &mgr);
    EXPECT_NE(res.code(), 0) << c.params;
    if (!c.message.empty()) {
      EXPECT_EQ(res.message(), c.message);
    }
  }
  // Parameters without the vocoding extension are refused with a message of their own.
  EXPECT_EQ(LoadDef("nope", "Vocoding", "", &mgr).message(),
            "Invalid resource params!");
  // A palette whose default the parameters replace.
  ASSERT_TRUE(LoadDef("good", "Vocoding",
                      "[zovoru.tts.VocodingResourceParams.id] { "
                      "acoustic_frame_config_ref: \"afc\" engine_config_ref: "
                      "\"ec\" morphing_palette { path: \"palette\" } "
                      "default_target_speaker_reference: \"b\" }",
                      &mgr)
                  .ok());
  const VocodingData* data = nullptr;
  ASSERT_TRUE(mgr.GetResource("good", &data).ok());
  // The file's default is "a". The replacement is accepted although the palette lists no speaker
  // "b".
  EXPECT_EQ(data->morphing_palette().default_speaker_reference(), "b");
  EXPECT_EQ(data->amplitude_size(), 25);
  // The configuration's harlune_params is empty, so this pins a default rather than a value read
  // from a file here.
  EXPECT_EQ(data->harlune_params().maximum_voiced_frequency(), 7000);
}

}  // namespace
}  // namespace tts
}  // namespace zovoru
