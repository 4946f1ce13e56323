/*
 * Tests the shared voice base through a stub subclass, and the ownership rules of the synthesis
 * state. The voice tests build parameters from text, pass them to SetParams and read back the
 * diphone mark and the compile result. The state tests fill the pointers and queue with
 * heap-allocated audio, then clear, reset or destroy the state and check what remains.
 */
#include "zovoru/kelvo/engine/unit_selection/core/unit_selection_voice.h"

#include <memory>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "zovoru/kelvo/engine/common/core/logger.h"
#include "zovoru/kelvo/engine/unit_selection/core/unit_selection_synthesis_state.h"

namespace zovoru {
namespace kelvo {
namespace {

// A voice with nothing but the shared base.
class BareVoice : public UnitSelectionVoice {
 public:
  BareVoice() : UnitSelectionVoice(VoiceInfo::VOICE_TYPE_MEMORY_MAPPED) {}
  bool Save(tts::FileResource*) override { return false; }
  bool SaveMemoryMapped(tts::FileResource*) override { return false; }
  bool Load(tts::FileResource*) override { return false; }
  bool LoadMemoryMapped(tts::FileResource*) override { return false; }
  bool Initialize(const TreeMap& params, const LinguisticAttributes&) override {
    return SetParams(params);
  }
  bool CopyFrom(const UnitSelectionVoice&) override { return false; }
  std::string Describe(int, int) override { return ""; }
  void ComputeFastModelFeatures(LinguisticUtterance*,
                                const LinguisticAttributes&) override {}
  void ReleaseUtteranceData(LinguisticUtterance*) override {}
  std::vector<int> GetFileUnits(int) override { return {}; }
};

// The fixed entries are enough for the linguistic attributes to compile, so a case can pass an
// empty `extra` and SetParams still succeeds. `extra` is appended to the same text and has to end
// its own entry with a semicolon.
std::unique_ptr<TreeMap> Params(const std::string& extra) {
  auto params = std::make_unique<TreeMap>();
  EXPECT_TRUE(TreeMap::StringToTreeMap(
      "phone_defs.all { \"a\" } ; word_type.x { \"a\" } ; "
      "features.stress { \"1\" } ; " +
          extra,
      params.get()));
  return params;
}

TEST(UnitSelectionVoiceTest, SetParamsMarksDiphoneVoices) {
  const struct {
    std::string extra;
    bool diphone;
  } cases[] = {
      {"", false},
      {"unit_type \"phone\" ;", false},
      {"unit_type 3 ;", false},
      {"unit_type \"diphone\" ;", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.extra);
    // Each case needs a fresh voice, because SetParams only ever sets the diphone mark and one
    // voice would carry it into the next case.
    BareVoice voice;
    EXPECT_EQ(VoiceInfo::VOICE_TYPE_MEMORY_MAPPED, voice.voice_info().type());
    EXPECT_TRUE(voice.SetParams(*Params(c.extra)));
    EXPECT_EQ(c.diphone, voice.is_diphone());
    EXPECT_TRUE(voice.linguistic_attributes().compiled());
  }
  // A later "phone" does not clear the mark.
  BareVoice voice;
  ASSERT_TRUE(voice.SetParams(*Params("unit_type \"diphone\" ;")));
  ASSERT_TRUE(voice.SetParams(*Params("unit_type \"phone\" ;")));
  EXPECT_TRUE(voice.is_diphone());
}

TEST(UnitSelectionVoiceTest, SetParamsFailsWhenTheAttributesDoNotCompile) {
  SetLogCallback([](int, const char*, const char*) {});
  BareVoice voice;
  // An empty map has none of the entries that Params supplies, so compilation fails and SetParams
  // passes that result on. The do-nothing log callback is in place during the call and set back to
  // null afterwards.
  TreeMap params;
  EXPECT_FALSE(voice.SetParams(params));
  SetLogCallback(nullptr);
}

// Unit audio is a plain record; the sanitizer build's leak check shows
// whether the state releases what it holds.
using CountedAudio = UnitAudio;

TEST(UnitSelectionSynthesisStateTest, FreshState) {
  UnitSelectionSynthesisState state;
  EXPECT_EQ(UnitSelectionSynthesisState::kNotStarted, state.status);
  EXPECT_FALSE(state.use_joint_smoothing);
  EXPECT_TRUE(state.unprocessed_audio_queue.empty());
  EXPECT_EQ(nullptr, state.current_audio);
  EXPECT_EQ(0, state.wave_io_.coding_type());
}

TEST(UnitSelectionSynthesisStateTest, ClearAudioQueueOnlyWhileSmoothing) {
  UnitSelectionSynthesisState state;
  // One entry is enough to tell the cases apart: with smoothing off the size stays 1, whereas a
  // clear that ran would make it 3.
  state.unprocessed_audio_queue.push_back(nullptr);
  state.ClearAudioQueue();
  EXPECT_EQ(1u, state.unprocessed_audio_queue.size());

  // Starting from an empty queue shows that the clear also pads: no entries become three null
  // ones.
  state.unprocessed_audio_queue.clear();
  state.use_joint_smoothing = true;
  state.ClearAudioQueue();
  ASSERT_EQ(3u, state.unprocessed_audio_queue.size());

  state.unprocessed_audio_queue.clear();
  // Five entries exceed the three that are kept, so all five must be freed before the queue is
  // cut; freeing just the surviving three would leak two.
  for (int i = 0; i < 5; ++i) {
    state.unprocessed_audio_queue.push_back(new CountedAudio);
  }
  state.ClearAudioQueue();
  ASSERT_EQ(3u, state.unprocessed_audio_queue.size());
  for (UnitAudio* audio : state.unprocessed_audio_queue) {
    EXPECT_EQ(nullptr, audio);
  }
}

TEST(UnitSelectionSynthesisStateTest, DestructionAndResetReleaseEverything) {
  {
    // The inner scope ends the state's life here, so its destructor has to free four audio
    // objects: current, next and two queued. The null between them checks that an empty queue
    // entry is accepted.
    UnitSelectionSynthesisState state;
    state.use_joint_smoothing = true;
    state.current_audio = new CountedAudio;
    state.next_audio = new CountedAudio;
    state.unprocessed_audio_queue = {new CountedAudio, nullptr,
                                     new CountedAudio};
  }

  // Smoothing stays off in this state, yet the queued audio must still go: Reset releases the
  // queue whatever the flag says, unlike ClearAudioQueue.
  UnitSelectionSynthesisState state;
  state.status = UnitSelectionSynthesisState::kFinished;
  state.units_done = 4;
  state.current_audio = new CountedAudio;
  state.unprocessed_audio_queue = {new CountedAudio};
  state.Reset();
  EXPECT_EQ(UnitSelectionSynthesisState::kNotStarted, state.status);
  EXPECT_EQ(0, state.units_done);
  EXPECT_EQ(nullptr, state.current_audio);
  EXPECT_TRUE(state.unprocessed_audio_queue.empty());
}

}  // namespace
}  // namespace kelvo
}  // namespace zovoru
