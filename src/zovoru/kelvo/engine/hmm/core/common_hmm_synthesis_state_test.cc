/*
 * Runs a table of voice types and requested excitations through Initialize and checks the derived
 * flags, on failure as well as on success.
 */
#include "zovoru/kelvo/engine/hmm/core/common_hmm_synthesis_state.h"

#include "gtest/gtest.h"
#include "zovoru/kelvo/engine/hmm/core/hmm_voice_testutil.h"

namespace zovoru {
namespace kelvo {
namespace hmm {
namespace {

TEST(CommonHmmSynthesisStateTest, VoiceTypesSetExcitationAndPitch) {
  struct Case {
    int voice_type;
    int excitation;  // -1: the default
    bool ok;
    bool mixed;
    bool hertz;
    bool gtd;
  };
  // Types 6 and 7 are mixed without pitch in hertz, and only 8 sets gtd. Type 0 fails for
  // excitations 0 and 1 but passes for 4 and -3.
  const Case cases[] = {
      {5, -1, true, true, true, false},   {8, -1, true, true, true, true},
      {6, -1, true, true, false, false},  {7, -1, true, true, false, false},
      {0, -1, true, false, true, false},  {0, 0, false, false, true, false},
      {0, 1, false, false, true, false},  {0, 4, true, false, true, false},
      {0, -3, true, false, true, false},  {1, -1, false, false, false, false},
      {2, -1, false, false, true, false}, {11, -1, false, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.voice_type << "/" << c.excitation);
    testutil::TestVoice voice;
    voice.set_voice_type(c.voice_type);
    TreeMap params;
    LinguisticUtterance utterance;
    CommonHmmSynthesisState state(&voice, &params, &utterance);
    // Set after construction, because the constructor fills the control parameters from the voice
    // and the map.
    if (c.excitation != -1) state.params()->excitation_type = c.excitation;
    EXPECT_EQ(state.utterance_hmm(), nullptr);
    EXPECT_EQ(state.Initialize(), c.ok);
    ASSERT_NE(state.utterance_hmm(), nullptr);
    EXPECT_EQ(state.has_mixed_excitation(), c.mixed);
    EXPECT_EQ(state.pitch_in_hertz(), c.hertz);
    EXPECT_EQ(state.f0_gtd(), c.gtd);
    // A refused type 0 has already set its excitation to none, while 1, 2 and 11 leave it unset,
    // so the value is compared only on success.
    if (c.ok) {
      EXPECT_EQ(state.voice_excitation_type(), c.mixed ? 0 : 2);
    }
  }
}

}  // namespace
}  // namespace hmm
}  // namespace kelvo
}  // namespace zovoru
