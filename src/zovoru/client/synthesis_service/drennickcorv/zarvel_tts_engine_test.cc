/*
 * Puts scripted controller results behind the engine wrapper and checks what comes out: audio
 * blocks in a recording sink, timepoints in a listener and utterances in the response. A test sets
 * the scripts, then synthesizes a request; in buffered mode the wrapper starts one session per
 * sentence and reads it until the script ends, a step fails or the sink stops it. Scripts are
 * matched to sessions by a running count of starts that goes on over several requests to one
 * controller, so their order matters. Event builders further down make consistent utterances, some
 * of which a test then damages.
 */
#include "zovoru/client/synthesis_service/drennickcorv/zarvel_tts_engine.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "zovoru/client/synthesis_service/drennickcorv/engine_testutil.h"
#include "zovoru/kelvo/public/kelvo.pb.h"
#include "zovoru/tts/public/zarvel_tts_api.pb.h"

namespace zovoru_client_synthesis_service {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Pair;
using testing_util::AudioEvent;
using testing_util::RecordingListener;
using testing_util::RecordingSink;
using testing_util::TestEngine;
using zovoru::tts::SessionParams;
using zovoru::tts::TtsControllerEvent;
using zovoru::tts::TtsSession;

// A controller whose sessions yield scripted (Read result, event) pairs, one
// script per session in the order the sessions start; a session without a
// script ends at once.
class ScriptedController : public zovoru::tts::TtsController {
 public:
  using Script = std::vector<std::pair<int, TtsControllerEvent>>;

  // Text and parameters are recorded before the fail_start test, so a refused start still counts
  // in `started`. The script index comes from that count and runs on over later requests; RunSync
  // adds to it too. Both maps are keyed by address and their entries rewritten at each successful
  // start, so a session that gets the address of a deleted one begins at position 0 of its own
  // script.
  TtsSession* StartSession(const zovoru::tts::Sentence& sentence,
                           const SessionParams& params) override {
    started.push_back(sentence.say_size() > 0 ? sentence.say(0).text() : "");
    session_params.push_back(params);
    if (fail_start) return nullptr;
    TtsSession* session = new TtsSession;
    script_of_[session] = started.size() - 1;
    position_of_[session] = 0;
    return session;
  }

  // The engine reads its sessions through the shared read only: the
  // copying read is not scripted.
  int Read(TtsSession*, TtsControllerEvent*) override {
    ADD_FAILURE() << "the engine read a session through the copying Read";
    return -1;
  }

  // Hands out the next scripted event with its result. Past the end, or with no script for the
  // session, it gives an end-of-stream event and 0, as often as asked; a script thus needs no
  // closing event of its own.
  int ReadShared(TtsSession* session,
                 std::shared_ptr<const TtsControllerEvent>* event) override {
    const size_t index = script_of_[session];
    size_t& position = position_of_[session];
    if (index >= scripts.size() || position >= scripts[index].size()) {
      auto end = std::make_shared<TtsControllerEvent>();
      end->set_read_status(zovoru::tts::READ_STATUS_END_OF_STREAM);
      *event = std::move(end);
      return 0;
    }
    *event = std::make_shared<const TtsControllerEvent>(
        scripts[index][position].second);
    return scripts[index][position++].first;
  }

  bool RunSync(const zovoru::tts::Sentence& sentence,
               const SessionParams& params,
               std::vector<TtsControllerEvent>* events) override {
    started.push_back(sentence.say_size() > 0 ? sentence.say(0).text() : "");
    session_params.push_back(params);
    *events = run_sync_events;
    return run_sync_result;
  }

  std::vector<Script> scripts;
  std::vector<TtsControllerEvent> run_sync_events;
  bool run_sync_result = true;
  bool fail_start = false;
  std::vector<std::string> started;
  std::vector<SessionParams> session_params;

 private:
  std::map<TtsSession*, size_t> script_of_;
  std::map<TtsSession*, size_t> position_of_;
};

// A request whose markup holds one sentence per text.
class MarkupRequest {
 public:
  explicit MarkupRequest(const std::vector<std::string>& sentences,
                         bool buffered = true) {
    // The extension is part of specific_, a member, so the message that `request` is pointed at
    // lives as long as this object. Keep the MarkupRequest in a local until synthesis is over.
    zovoru::kelvo::KelvoRequest* kelvo =
        specific_.MutableExtension(zovoru::kelvo::kelvo_request);
    for (const std::string& text : sentences) {
      kelvo->mutable_tts_markup()->add_sentence()->add_say()->set_text(text);
    }
    if (!buffered) kelvo->mutable_request_params()->set_buffered_mode(false);
    request.SetEngineSpecificRequest(&specific_);
  }
  TtsRequest request;

 private:
  zovoru::SynthesisEngineSpecificRequest specific_;
};

class ZarvelTtsEngineTest : public ::testing::Test {
 protected:
  // SetController alone makes the engine ready, without Init or a file, so the voice's rate has to
  // be filled in by hand. Scripted audio at 16000 Hz then passes unconverted.
  ZarvelTtsEngineTest() : controller_(new ScriptedController) {
    VoiceInfo* voice = engine_.mutable_voice();
    voice->sample_rate = 16000;
    engine_.SetController(controller_);
  }

  int Synthesize(const TtsRequest& request, int* count = nullptr,
                 zovoru::SynthesisEngineSpecificResponse* response = nullptr) {
    return engine_.Synthesize(request, &sink_, buffer_, kBufferLength, count,
                              response, nullptr);
  }

  static constexpr int kBufferLength = 8;
  TestEngine engine_;
  // Valid until a test installs another controller, which deletes this one.
  ScriptedController* controller_;  // Owned by engine_.
  RecordingSink sink_;
  short buffer_[kBufferLength];
};

// Before Init the description exists but is blank apart from the vendor, so a caller must ask
// NumVoices, not GetVoiceInfo, whether there is a voice. SetVoice(0) succeeds in this state too.
TEST(ZarvelTtsEngineBasicsTest, FreshEngineHasNoVoice) {
  ZarvelTtsEngine engine("p.txt", "", "", true);
  EXPECT_EQ(engine.NumVoices(), 0);
  const VoiceInfo* voice = engine.GetVoiceInfo(0);
  ASSERT_NE(voice, nullptr);
  EXPECT_EQ(voice->vendor, "Drennick Corv");
  EXPECT_EQ(voice->name, "");
  EXPECT_EQ(voice->language, "");
  EXPECT_EQ(voice->region, "");
  EXPECT_EQ(voice->sample_rate, 0);
  EXPECT_EQ(voice->quality, 0);
  EXPECT_EQ(voice->gender, 0);
  EXPECT_FALSE(voice->supports_set_sample_rate);
  EXPECT_EQ(engine.GetVoiceInfo(1), nullptr);
  EXPECT_EQ(engine.GetSampleRate(0), 0);
  EXPECT_EQ(engine.ReservedOperation(), -4);
  EXPECT_EQ(engine.Stop(), 0);
  EXPECT_EQ(engine.SetVoice(0), 0);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(engine.SetVoice(1), -1);
  EXPECT_THAT(::testing::internal::GetCapturedStderr(),
              HasSubstr("Voice index 1 is out of range"));

  engine.SetController(new ScriptedController);
  EXPECT_EQ(engine.NumVoices(), 1);
  EXPECT_EQ(engine.Shutdown(), 0);
  EXPECT_EQ(engine.NumVoices(), 0);
}

TEST(ZarvelTtsEngineBasicsTest, EngineLogCallbackKeepsOnlyErrors) {
  ::testing::internal::CaptureStderr();
  ZarvelTtsEngineCommon::EngineLogCallback(4, "kelvo", "secret text");
  ZarvelTtsEngineCommon::EngineLogCallback(3, "kelvo", "a warning");
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_THAT(log, HasSubstr("kelvo: NOTE: [, -] Last query was: \"\"\n"));
  EXPECT_THAT(log, ::testing::Not(HasSubstr("secret")));
  EXPECT_THAT(log, ::testing::Not(HasSubstr("warning")));
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1);
}

// The rate, time pointing and diagnostics stay absent when the request does not ask for them,
// instead of being written as 0 or false; hence the has_ checks. Buffered mode and the Kelvo2
// utterance are on even for a plain request.
TEST(ZarvelTtsEngineBasicsTest, SessionParamsFollowTheRequest) {
  ZarvelTtsRequest plain;
  SessionParams params;
  ZarvelTtsEngine::FillSessionParams(plain, 4096, &params);
  EXPECT_TRUE(params.buffered_mode());
  EXPECT_EQ(params.audio_buffer_size(), 4096);
  EXPECT_FALSE(params.has_time_pointing());
  EXPECT_FALSE(params.has_output_sample_rate());
  EXPECT_FALSE(params.has_generate_diagnostics());
  EXPECT_TRUE(params.also_output_kelvo2_utterance());

  zovoru::SynthesisEngineSpecificRequest specific;
  zovoru::kelvo::KelvoRequest* kelvo =
      specific.MutableExtension(zovoru::kelvo::kelvo_request);
  kelvo->mutable_tts_markup();
  kelvo->mutable_request_params()->set_buffered_mode(false);
  kelvo->mutable_request_params()->set_generate_diagnostics(true);
  RecordingListener listener;
  ZarvelTtsRequest full;
  full.SetEngineSpecificRequest(&specific);
  full.SetSampleRate(22050);
  full.SetTimepointListener(&listener);
  params.Clear();
  ZarvelTtsEngine::FillSessionParams(full, 100, &params);
  EXPECT_FALSE(params.buffered_mode());
  EXPECT_TRUE(params.generate_diagnostics());
  EXPECT_TRUE(params.time_pointing());
  EXPECT_EQ(params.output_sample_rate(), 22050.0f);
  EXPECT_FALSE(params.has_session_id());
}

// The expected values fit a gain of 10^(2.5 * (v - 1)) for volume v: 0.5 gives 10^-1.25, 1.2 gives
// 10^0.5 and 1.0 leaves the samples as they are. Zero and below are a case apart, since the
// formula at 0 would still give 0.003 and not silence. With 1.2 the sample 7 becomes 22.1 and is
// cut to 22, while 32767 is held at the 16-bit limit.
TEST(ZarvelTtsEngineBasicsTest, ApplyVolumeScalesTruncatesAndClips) {
  const std::vector<short> input = {1000, -1000, 32767, -32768, 7};
  struct Case {
    float volume;
    std::vector<short> expected;
  } cases[] = {
      {1.0f, input},
      {0.0f, {0, 0, 0, 0, 0}},
      {-1.0f, {0, 0, 0, 0, 0}},
      // 10^-1.25 = 0.0562...: 56.2 and -56.2 truncate toward zero.
      {0.5f, {56, -56, 1842, -1842, 0}},
      // 10^0.5 = 3.16...
      {1.2f, {3162, -3162, 32767, -32768, 22}},
  };
  for (const Case& c : cases) {
    std::vector<short> samples = input;
    ZarvelTtsEngine::ApplyVolume(c.volume, samples.data(),
                                 static_cast<int>(samples.size()));
    EXPECT_EQ(samples, c.expected) << c.volume;
  }
}

// Two sessions run one after the other, and the sink is finished once for the request, not per
// sentence. The count is the sum over both, 3 + 0 + 2 = 5, and replaces the -5 put there first.
TEST_F(ZarvelTtsEngineTest, EachSentenceRunsInASessionOfItsOwn) {
  controller_->scripts = {
      {{1, AudioEvent({1, 2, 3}, 16000)}, {1, AudioEvent({}, 16000)}},
      {{1, AudioEvent({4, 5}, 16000)}}};
  MarkupRequest markup({"one", "two"});
  markup.request.SetVolume(1.0f);
  int count = -5;
  EXPECT_EQ(Synthesize(markup.request, &count), 0);
  EXPECT_THAT(controller_->started, ElementsAre("one", "two"));
  EXPECT_EQ(count, 5);
  ASSERT_EQ(sink_.blocks.size(), 3u);  // An empty event is handed on too.
  EXPECT_THAT(sink_.blocks[0].samples, ElementsAre(1, 2, 3));
  EXPECT_EQ(sink_.blocks[0].rate, 16000);
  EXPECT_EQ(sink_.blocks[0].channels, 1);
  EXPECT_TRUE(sink_.blocks[1].samples.empty());
  EXPECT_THAT(sink_.blocks[2].samples, ElementsAre(4, 5));
  EXPECT_EQ(sink_.finishes, 1);
  const SessionParams& params = controller_->session_params[0];
  EXPECT_TRUE(params.buffered_mode());
  EXPECT_EQ(params.audio_buffer_size(), kBufferLength);
}

// Plain text goes to the controller whole: the engine does not cut at the full stop, so one
// session gets both sentences. At volume 0.5 the gain 0.0562 turns 1000 into 56.
TEST_F(ZarvelTtsEngineTest, PlainTextIsOneSentenceWithTheVolumeApplied) {
  controller_->scripts = {{{1, AudioEvent({1000, -1000}, 16000)}}};
  TtsRequest request;
  request.SetText("Hello. World.");
  request.SetVolume(0.5f);
  EXPECT_EQ(Synthesize(request), 0);
  EXPECT_THAT(controller_->started, ElementsAre("Hello. World."));
  ASSERT_EQ(sink_.blocks.size(), 1u);
  EXPECT_THAT(sink_.blocks[0].samples, ElementsAre(56, -56));
}

// An answer of 0 from the sink means stop, not failure: the result stays 0. It ends the current
// session alone, so the next sentence is still started and offers its first block, which gives 3
// starts and 3 blocks out of 6 scripted.
TEST_F(ZarvelTtsEngineTest, StoppedSinkEndsEachSentenceAtItsFirstBlock) {
  const ScriptedController::Script two_blocks = {{1, AudioEvent({1}, 16000)},
                                                 {1, AudioEvent({2}, 16000)}};
  controller_->scripts = {two_blocks, two_blocks, two_blocks};
  sink_.answers = {0, 0, 0, 0};
  MarkupRequest markup({"a", "b", "c"});
  EXPECT_EQ(Synthesize(markup.request), 0);
  EXPECT_EQ(controller_->started.size(), 3u);
  EXPECT_EQ(sink_.blocks.size(), 3u);
  EXPECT_EQ(sink_.finishes, 1);
}

// An answer of 2 is an error, unlike 0, and ends the whole request: sentence "b" is not started.
// The sink is still finished once.
TEST_F(ZarvelTtsEngineTest, SinkErrorEndsTheRequest) {
  const ScriptedController::Script two_blocks = {{1, AudioEvent({1}, 16000)},
                                                 {1, AudioEvent({2}, 16000)}};
  controller_->scripts = {two_blocks, two_blocks};
  sink_.answers = {2};
  MarkupRequest markup({"a", "b"});
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(Synthesize(markup.request), -1);
  EXPECT_THAT(::testing::internal::GetCapturedStderr(),
              HasSubstr("Failed to generate waveform for input"));
  EXPECT_THAT(controller_->started, ElementsAre("a"));
  EXPECT_EQ(sink_.blocks.size(), 1u);
  EXPECT_EQ(sink_.finishes, 1);

  // A failing Finish fails the request too.
  RecordingSink failing;
  // This request starts the controller's second session and so plays the second script; the
  // failure comes from Finish alone.
  failing.finish_result = 3;
  TtsRequest request;
  request.SetText("x");
  EXPECT_EQ(engine_.Synthesize(request, &failing, buffer_, kBufferLength,
                               nullptr, nullptr, nullptr),
            -1);
}

// The cases fail at three places: an event with 9 samples for a buffer of 8, a read that returns
// -1 and a session that does not start. In each, the second sentence is skipped, no block reaches
// the sink and Finish is still called once.
TEST_F(ZarvelTtsEngineTest, EngineFailuresSkipTheRemainingSentences) {
  struct Case {
    ScriptedController::Script script;
    bool fail_start;
    const char* message;
  } cases[] = {
      {{{1, AudioEvent(std::vector<short>(kBufferLength + 1, 1), 16000)}},
       false,
       "Too many samples (9) for the supplied audio buffer size (8)!"},
      {{{-1, TtsControllerEvent()}},
       false,
       "Failed to generate waveform for input"},
      {{}, true, "Failed to setup synthesis for input \"say {"},
  };
  for (const Case& c : cases) {
    // A new controller starts counting sessions at 0, so its one script belongs to the first
    // sentence. Installing it deletes the earlier one, so controller_ must not be used from here
    // on.
    ScriptedController* controller = new ScriptedController;
    controller->scripts = {c.script};
    controller->fail_start = c.fail_start;
    engine_.SetController(controller);
    RecordingSink sink;
    MarkupRequest markup({"a", "b"});
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(engine_.Synthesize(markup.request, &sink, buffer_, kBufferLength,
                                 nullptr, nullptr, nullptr),
              -1);
    EXPECT_THAT(::testing::internal::GetCapturedStderr(), HasSubstr(c.message));
    EXPECT_EQ(controller->started.size(), 1u) << c.message;
    EXPECT_TRUE(sink.blocks.empty());
    EXPECT_EQ(sink.finishes, 1);
  }
}

// A refusal, told apart by -2, comes before synthesis: no session is started and, unlike after a
// failed synthesis, the sink is not finished.
TEST_F(ZarvelTtsEngineTest, RefusedRequestSynthesizesNothing) {
  TtsRequest request;
  request.SetText("x");
  request.AddParam("k", "v");
  EXPECT_EQ(Synthesize(request), -2);
  EXPECT_TRUE(controller_->started.empty());
  EXPECT_EQ(sink_.finishes, 0);
}

// Buffers made at another rate than the voice's reach the sink converted
// to the voice's rate; buffers at the voice's rate pass unchanged.
TEST_F(ZarvelTtsEngineTest, BuffersAtAnotherRateAreResampled) {
  std::vector<short> tone(kBufferLength);
  for (int i = 0; i < kBufferLength; ++i) tone[i] = (i % 2) ? 3000 : -3000;
  ScriptedController::Script script;
  // 50 buffers of 8 make 400 samples at 8000 Hz. At the change to 16000 Hz the engine has to flush
  // what the converter still holds before it hands on the last buffer; otherwise the tail would be
  // lost or come after the 7s.
  for (int i = 0; i < 50; ++i) script.push_back({1, AudioEvent(tone, 8000)});
  script.push_back({1, AudioEvent({7, 7, 7}, 16000)});
  controller_->scripts = {script};
  TtsRequest request;
  request.SetText("x");
  int count = 0;
  EXPECT_EQ(Synthesize(request, &count), 0);
  // Counted before conversion: 400 + 3, not the 803 that the sink gets.
  EXPECT_EQ(count, 50 * kBufferLength + 3);
  size_t converted = 0;
  for (const RecordingSink::Block& block : sink_.blocks) {
    EXPECT_EQ(block.rate, 16000);
    EXPECT_LE(block.samples.size(), static_cast<size_t>(kBufferLength));
  }
  ASSERT_FALSE(sink_.blocks.empty());
  for (size_t i = 0; i + 1 < sink_.blocks.size(); ++i) {
    converted += sink_.blocks[i].samples.size();
  }
  // Twice the 400 input samples, the converter's tail included; the
  // 16000 Hz buffer comes last and unchanged.
  EXPECT_EQ(converted, 800u);
  EXPECT_THAT(sink_.blocks.back().samples, ElementsAre(7, 7, 7));
}

// The event's 22050 Hz differs from the voice's 16000, so it would be converted if the voice's
// rate still decided. It arrives unchanged, which shows that the request's rate is passed to the
// session and also becomes the output rate.
TEST_F(ZarvelTtsEngineTest, RequestRateReplacesTheVoiceRateWhenAllowed) {
  engine_.mutable_voice()->supports_set_sample_rate = true;
  controller_->scripts = {{{1, AudioEvent({1, 2}, 22050)}}};
  TtsRequest request;
  request.SetText("x");
  request.SetVoice(&engine_, 0);
  ASSERT_EQ(request.SetSampleRate(22050), 0);
  EXPECT_EQ(Synthesize(request), 0);
  EXPECT_EQ(controller_->session_params[0].output_sample_rate(), 22050.0f);
  ASSERT_EQ(sink_.blocks.size(), 1u);
  EXPECT_EQ(sink_.blocks[0].rate, 22050);
  EXPECT_THAT(sink_.blocks[0].samples, ElementsAre(1, 2));
}

// Here the engine cuts the events itself: 20 samples give blocks of 8, 8 and 4. The sink answers 1
// to the first and 0 to the second, which drops the remaining 4, but the next event still goes
// out. The count stays 23, as it includes the dropped samples.
TEST_F(ZarvelTtsEngineTest, UnbufferedRunHandsOnBlocksOfEachUtterance) {
  controller_->run_sync_events = {AudioEvent(std::vector<short>(20, 1), 16000),
                                  AudioEvent(std::vector<short>(3, 2), 16000)};
  sink_.answers = {1, 0};  // The first event's third block is dropped.
  MarkupRequest markup({"a"}, /*buffered=*/false);
  int count = 0;
  EXPECT_EQ(Synthesize(markup.request, &count), 0);
  EXPECT_EQ(count, 23);
  ASSERT_EQ(sink_.blocks.size(), 3u);
  EXPECT_EQ(sink_.blocks[0].samples.size(), 8u);
  EXPECT_EQ(sink_.blocks[1].samples.size(), 8u);
  EXPECT_THAT(sink_.blocks[2].samples, ElementsAre(2, 2, 2));

  controller_->run_sync_result = false;
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(Synthesize(markup.request), -1);
  EXPECT_THAT(::testing::internal::GetCapturedStderr(),
              HasSubstr("Failed to generate waveform using unbuffered "
                        "synthesis for input"));
}

// A Kelvo2 utterance whose words end at the given token positions, each
// word with one syllable of one phoneme whose synthesis target ends at the
// given time.
TtsControllerEvent Kelvo2Event(
    int64 id, const std::vector<std::pair<int, float>>& words) {
  TtsControllerEvent event;
  zovoru::kelvo::UtteranceP* utterance = event.mutable_utterance();
  utterance->set_id(id);
  // Entry i of one list points to entry i of the next, so word i leads through syllable i and
  // phoneme i to specification i, whose end is the word's time. Several words may share a token
  // end.
  for (size_t i = 0; i < words.size(); ++i) {
    utterance->add_tokens()->set_end_index(words[i].first);
    zovoru::kelvo::Word* word = utterance->add_words();
    word->set_parent(i);
    word->set_first_daughter(i);
    word->set_last_daughter(i);
    zovoru::kelvo::Syllable* syllable = utterance->add_syllables();
    syllable->set_first_daughter(i);
    syllable->set_last_daughter(i);
    utterance->add_phonemes()->set_first_daughter(i);
    utterance->add_specifications()->set_end(words[i].second);
  }
  return event;
}

// A word yields a point when its token end lies beyond the last position reported: the second word
// at 3 and the repeated 9 add nothing. The position carries over to the second session, where 14
// is skipped; the time does not, and 0.3 follows 1.5.
TEST_F(ZarvelTtsEngineTest, Kelvo2TimepointsAdvanceThroughTheRequest) {
  controller_->scripts = {
      {{1, Kelvo2Event(1, {{3, 0.5f}, {3, 0.6f}, {9, 1.0f}})},
       {1, Kelvo2Event(2, {{9, 1.2f}, {14, 1.5f}})}},
      {{1, Kelvo2Event(3, {{14, 0.1f}, {20, 0.3f}})}}};
  RecordingListener listener;
  MarkupRequest markup({"a", "b"});
  markup.request.SetTimepointListener(&listener);
  zovoru::SynthesisEngineSpecificResponse response;
  EXPECT_EQ(Synthesize(markup.request, nullptr, &response), 0);
  EXPECT_THAT(listener.points,
              ElementsAre(Pair(0.0f, 0), Pair(0.5f, 3), Pair(1.0f, 9),
                          Pair(1.5f, 14), Pair(0.3f, 20)));
  EXPECT_TRUE(controller_->session_params[0].time_pointing());
  EXPECT_EQ(
      response.GetExtension(zovoru::kelvo::kelvo_response).utterance_size(), 3);
}

TEST_F(ZarvelTtsEngineTest, NoListenerNoTimepoints) {
  controller_->scripts = {{{1, Kelvo2Event(1, {{3, 0.5f}})}}};
  TtsRequest request;
  request.SetText("x");
  EXPECT_EQ(Synthesize(request), 0);
  EXPECT_FALSE(controller_->session_params[0].has_time_pointing());
}

// A pipeline utterance with one word per (start, end) token span, each word
// with one syllable of one phoneme whose first child is its index.
TtsControllerEvent OutputEvent(uint64 id,
                               const std::vector<std::pair<int, int>>& spans) {
  TtsControllerEvent event;
  zovoru::tts::Utterance* utterance = event.mutable_output();
  utterance->set_id(id);
  zovoru::tts::LinguisticStructure* structure = utterance->mutable_linguistic();
  for (size_t i = 0; i < spans.size(); ++i) {
    zovoru::tts::Token* token = structure->add_tokens();
    token->set_start_index(spans[i].first);
    token->set_end_index(spans[i].second);
    // Indices are the same at each level, so word i reaches phoneme i and, as that one's first
    // child, unit i of the timing.
    auto set_links = [i](zovoru::tts::Links* links) {
      links->set_parent(i);
      links->set_first_child(i);
      links->set_last_child(i);
    };
    set_links(structure->add_words()->mutable_links());
    set_links(structure->add_syllables()->mutable_links());
    set_links(structure->add_phonemes()->mutable_links());
  }
  return event;
}

// The same utterance with unit-selection timing: unit i ends at `ends`[i].
TtsControllerEvent TimedOutputEvent(
    uint64 id, const std::vector<std::pair<int, int>>& spans,
    const std::vector<float>& ends) {
  TtsControllerEvent event = OutputEvent(id, spans);
  zovoru::tts::UnitSelectionOutput* output =
      event.mutable_output()->mutable_unit_selection_data()->add_output();
  for (float end : ends) {
    output->add_selected()->mutable_timing()->set_end_seconds(end);
  }
  return event;
}

// The first utterance of id 5 is kept as the reference and reports nothing; the second one carries
// the timing. Its first word gives the opening (0, 0) and its end (0.4, 4), the next word its
// start and end, both at 0.9. In the response an id is listed once, although 5 came twice.
TEST_F(ZarvelTtsEngineTest, PipelineTimepointsComeFromTheSecondUtterance) {
  const std::vector<std::pair<int, int>> spans = {{0, 4}, {6, 10}};
  controller_->scripts = {{
      {1, OutputEvent(5, spans)},
      {1, TimedOutputEvent(5, spans, {0.4f, 0.9f})},
      // A new id starts over: its first utterance reports nothing.
      {1, TimedOutputEvent(6, {{12, 15}}, {0.2f})},
  }};
  RecordingListener listener;
  TtsRequest request;
  request.SetText("x");
  request.SetTimepointListener(&listener);
  zovoru::SynthesisEngineSpecificResponse response;
  EXPECT_EQ(Synthesize(request, nullptr, &response), 0);
  EXPECT_THAT(listener.points, ElementsAre(Pair(0.0f, 0), Pair(0.4f, 4),
                                           Pair(0.9f, 6), Pair(0.9f, 10)));
  const zovoru::tts::UtteranceList& list =
      response.GetExtension(zovoru::tts::zarvel_tts_response)
          .GetExtension(zovoru::tts::utterance_list);
  ASSERT_EQ(list.utterance_size(), 2);  // Once per id.
  EXPECT_EQ(list.utterance(1).id(), 6u);
}

// The voice's pipeline cuts a plain text into sentences that follow each
// other in one session, all with the session's utterance id and each timed
// from its own start: the times of each sentence follow the audio of those
// finished before it, on both roads, and the positions go on through the
// whole text.
TEST_F(ZarvelTtsEngineTest, SentencesOfOneSessionContinueTheTimes) {
  // Half a second of audio at 16 samples a second, in two blocks, from a
  // voice of that rate.
  engine_.mutable_voice()->sample_rate = 16;
  const std::vector<short> block(4, 1);
  // The finished mark sits on an event that has audio too, so these 4 samples still belong to the
  // sentence that ends.
  auto finished = [&block]() {
    TtsControllerEvent event = AudioEvent(block, 16);
    event.set_event_type(zovoru::tts::TTS_EVENT_AUDIO_FINISHED);
    return event;
  };
  auto kelvo2 = [](const std::vector<std::pair<int, float>>& words,
                   zovoru::tts::TtsControllerEventType type) {
    TtsControllerEvent event = Kelvo2Event(7, words);
    event.set_event_type(type);
    return event;
  };
  controller_->scripts = {{
      {1, kelvo2({{3, 0.2f}, {9, 0.4f}},
                 zovoru::tts::TTS_EVENT_PRONUNCIATIONS_READY)},
      {1, AudioEvent(block, 16)},
      {1, finished()},
      {1, kelvo2({{14, 0.1f}, {20, 0.3f}},
                 zovoru::tts::TTS_EVENT_PRONUNCIATIONS_READY)},
      {1, AudioEvent(block, 16)},
      {1, finished()},
  }};
  RecordingListener listener;
  TtsRequest request;
  request.SetText("x");
  request.SetTimepointListener(&listener);
  EXPECT_EQ(Synthesize(request), 0);
  // The second sentence's own times 0.1 and 0.3 are moved by the 8 samples of the first, 8 / 16 =
  // 0.5 s, to 0.6 and 0.8.
  EXPECT_THAT(listener.points,
              ElementsAre(Pair(0.0f, 0), Pair(0.2f, 3), Pair(0.4f, 9),
                          Pair(0.6f, 14), Pair(0.8f, 20)));
  EXPECT_EQ(controller_->started.size(), 1u);

  // The pipeline road: each sentence's timed utterance is read against that
  // sentence's first utterance, not the first of the session, and goes on
  // from the last position reported, without a second start of speech.
  const std::vector<std::pair<int, int>> first = {{0, 4}};
  const std::vector<std::pair<int, int>> second = {{6, 10}};
  // Timing, audio and the finished mark come in one event. Its point at 0.4 is not shifted by its
  // own audio, so an event's audio must be added to the offset after its times are reported.
  TtsControllerEvent first_done = TimedOutputEvent(5, first, {0.4f});
  first_done.set_event_type(zovoru::tts::TTS_EVENT_AUDIO_FINISHED);
  // 16 bytes are 8 samples of 16 bits, which last 0.5 s at 16 a second and move the next
  // sentence's 0.3 to 0.8.
  first_done.mutable_audio()->set_samples(std::string(16, '\0'));
  first_done.mutable_audio()->set_sample_rate(16);
  controller_->scripts.push_back({
      {1, OutputEvent(5, first)},
      {1, first_done},
      {1, OutputEvent(5, second)},
      {1, TimedOutputEvent(5, second, {0.3f})},
  });
  RecordingListener pipeline_listener;
  TtsRequest pipeline_request;
  pipeline_request.SetText("y");
  pipeline_request.SetTimepointListener(&pipeline_listener);
  EXPECT_EQ(Synthesize(pipeline_request), 0);
  EXPECT_THAT(
      pipeline_listener.points,
      ElementsAre(Pair(0.0f, 0), Pair(0.4f, 4), Pair(0.8f, 6), Pair(0.8f, 10)));
}

// The gap matters when the second utterance is read against the first, and the listener then gets
// no point, not even the opening one. Reading goes on, so the audio after it still reaches the
// sink; the sentence counts as failed afterwards, which keeps "b" from starting.
TEST_F(ZarvelTtsEngineTest, TimepointFailureFailsTheSentenceButAudioFlows) {
  // The first utterance of the id, against which later ones are read, lacks
  // a start position.
  TtsControllerEvent broken = OutputEvent(5, {{0, 4}});
  broken.mutable_output()
      ->mutable_linguistic()
      ->mutable_tokens(0)
      ->clear_start_index();
  controller_->scripts = {{{1, broken},
                           {1, TimedOutputEvent(5, {{0, 4}}, {0.4f})},
                           {1, AudioEvent({1}, 16000)}}};
  RecordingListener listener;
  MarkupRequest markup({"a", "b"});
  markup.request.SetTimepointListener(&listener);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(Synthesize(markup.request), -1);
  ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(sink_.blocks.size(), 1u);
  EXPECT_THAT(controller_->started, ElementsAre("a"));
  EXPECT_TRUE(listener.points.empty());
}

TEST_F(ZarvelTtsEngineTest,
       InconsistentKelvo2LinksFailTheSentenceNotTheProcess) {
  // The second word names a token that does not exist.
  TtsControllerEvent broken = Kelvo2Event(1, {{3, 0.5f}, {9, 1.0f}});
  // The utterance has two tokens, 0 and 1. The links have to be checked before the utterance's
  // points go out: the valid first word, which ends at 3, is not reported either.
  broken.mutable_utterance()->mutable_words(1)->set_parent(7);
  controller_->scripts = {{{1, broken}, {1, AudioEvent({1}, 16000)}}};
  RecordingListener listener;
  MarkupRequest markup({"a"});
  markup.request.SetTimepointListener(&listener);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(Synthesize(markup.request), -1);
  EXPECT_THAT(::testing::internal::GetCapturedStderr(),
              HasSubstr("word's token index 7"));
  EXPECT_EQ(sink_.blocks.size(), 1u);
  // Only the opening point; nothing of the broken utterance.
  EXPECT_THAT(listener.points, ElementsAre(Pair(0.0f, 0)));
}

}  // namespace
}  // namespace zovoru_client_synthesis_service
