/*
 * Checks the playback mark for an absent status, for set values and for a parsed number that the
 * enum does not know.
 */
#include "zovoru/tts/engine/utterance/playback_data_util.h"

#include <string>

#include "gtest/gtest.h"

namespace zovoru {
namespace tts {
namespace {

TEST(PlaybackDataUtilTest, IsMarkedForPlayback) {
  Utterance utterance;
  EXPECT_FALSE(IsMarkedForPlayback(utterance));
  PlaybackData* playback = utterance.mutable_playback_data();
  // Playback data that is present but has no status does not mark the utterance.
  playback->set_last_unit_id(12);
  EXPECT_FALSE(IsMarkedForPlayback(utterance));
  playback->set_status(PlaybackData::NO_PLAYBACK);
  EXPECT_FALSE(IsMarkedForPlayback(utterance));
  playback->set_status(PlaybackData::PLAYBACK_USING_THIS_UTTERANCE);
  EXPECT_TRUE(IsMarkedForPlayback(utterance));
  playback->set_status(PlaybackData::PLAYBACK_USING_OTHER_UTTERANCE);
  EXPECT_TRUE(IsMarkedForPlayback(utterance));
}

TEST(PlaybackDataUtilTest, UnknownStatusNumberDoesNotMark) {
  // Field 1 holding the number 3: kept among the unknown fields.
  const std::string wire("\x08\x03", 2);
  PlaybackData playback;
  // Parsing does not fail on the unknown number; the status simply stays unset.
  ASSERT_TRUE(playback.ParseFromString(wire));
  EXPECT_FALSE(playback.has_status());
  EXPECT_FALSE(IsMarkedForPlayback(playback));
  // The number survives being written out again, so passing the message on loses nothing.
  EXPECT_EQ(playback.SerializeAsString(), wire);
}

}  // namespace
}  // namespace tts
}  // namespace zovoru
