/*
 * Checks the voice header in both directions: what WriteHeader produces is read back, malformed
 * lines give the unknown type, and ReadVoiceType leaves the file rewound. LogCapture shows which
 * of the failures are reported.
 */
#include "zovoru/kelvo/engine/synthesizer/voice_info.h"

#include <string>

#include "gtest/gtest.h"
#include "zovoru/kelvo/engine/common/core/stored_form_testutil.h"

namespace zovoru {
namespace kelvo {
namespace {

using ::zovoru::kelvo::testutil::Kind;
using ::zovoru::kelvo::testutil::LogCapture;
using ::zovoru::kelvo::testutil::Source;

TEST(VoiceInfoTest, WritesAndReadsHeaders) {
  for (int type : {2, 3}) {
    const std::string bytes = testutil::Saved([&](tts::FileResource* f) {
      VoiceInfo(type).WriteHeader(f);
      return true;
    });
    EXPECT_EQ(bytes, "DUVEDURO-ZIVA" + std::to_string(type) + "\r\n");
    Source source(Kind::kMemory, bytes + "rest");
    VoiceInfo info(VoiceInfo::VOICE_TYPE_UNKNOWN);
    EXPECT_EQ(info.ReadHeader(source.get()), type);
    EXPECT_EQ(info.type(), type);
    // 13 identifier characters, one digit and CR LF make 16 bytes, so "rest" is still unread.
    EXPECT_EQ(source->Tell(), 16);
  }
}

TEST(VoiceInfoTest, HeaderVariants) {
  struct Case {
    std::string line;
    int type;
    bool logged;
  };
  // Blanks around the line are tolerated. "XDUVEDURO-ZIV2" has the right length of 14 but the
  // wrong text, and "\nmore" differs from the empty file in that data follows the empty line,
  // hence the log entry.
  const Case cases[] = {
      {"DUVEDURO-ZIVA2\n", 2, false},
      {"  \tDUVEDURO-ZIVA1  \r\n", 1, false},
      {"DUVEDURO-ZIVA4\r\n", 4, false},
      {"DUVEDURO-ZIVAx\r\n", 4, false},
      {"DUVEDURO-ZIVA22\r\n", 4, true},
      {"DUVEDURO-ZIVA\r\n", 4, true},
      {"XDUVEDURO-ZIV2\r\n", 4, true},
      {"\nmore", 4, true},
      {"", 4, false},
  };
  for (const Case& c : cases) {
    LogCapture log;
    Source source(Kind::kMemory, c.line);
    // Starts from a known type, so the cases expecting 4 also prove that ReadHeader resets it.
    VoiceInfo info(VoiceInfo::VOICE_TYPE_HMM);
    EXPECT_EQ(info.ReadHeader(source.get()), c.type) << c.line;
    EXPECT_EQ(!log.empty(), c.logged) << c.line;
  }
}

TEST(VoiceInfoTest, ReadVoiceTypeAndNames) {
  Source source(Kind::kStdio, "DUVEDURO-ZIVA3\r\nbody");
  EXPECT_EQ(ReadVoiceType(source.get()), 3);
  EXPECT_EQ(source->Tell(), 0);
  EXPECT_EQ(VoiceTypeName(2), "HMM");
  EXPECT_EQ(VoiceTypeName(3), "Compressed HMM");
  EXPECT_EQ(VoiceTypeName(4), "Unknown");
  EXPECT_EQ(VoiceTypeName(17), "Unknown");
}

}  // namespace
}  // namespace kelvo
}  // namespace zovoru
