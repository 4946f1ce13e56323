/*
 * Checks the byte layout of written tags and sections, what the readers make of well-formed and
 * broken sections, and the names of the voice, compression and model types. The layout cases save
 * into a string and compare sizes and text. The reader cases run once per source kind and read
 * several sections in sequence from one source, so each expectation depends on the reads before
 * it.
 */
#include "zovoru/kelvo/engine/hmm/core/io_section_tags.h"

#include <string>

#include "gtest/gtest.h"
#include "zovoru/kelvo/engine/common/core/file_utils.h"
#include "zovoru/kelvo/engine/common/core/stored_form_testutil.h"
#include "zovoru/kelvo/engine/hmm/core/types.h"

namespace zovoru {
namespace kelvo {
namespace hmm {
namespace {

using ::zovoru::kelvo::testutil::Kind;
using ::zovoru::kelvo::testutil::LogCapture;
using ::zovoru::kelvo::testutil::Saved;
using ::zovoru::kelvo::testutil::Source;

TEST(SectionTagsTest, PaddedLinesAndSections) {
  struct Case {
    std::string bytes;
    size_t length;
  };
  // Each length is 4 plus the text size rounded up to a multiple of 4. The regression-class tag
  // has 22 characters, rounded to 24, which gives 28; the compression section has 30 with its
  // inner line feeds, rounded to 32, which gives 36.
  const Case cases[] = {
      {Saved([](tts::FileResource* f) { return WriteTag(f, "<DSP>"); }), 12},
      {Saved([](tts::FileResource* f) { return WriteTag(f, "<me>"); }), 8},
      {Saved([](tts::FileResource* f) { return WriteTag(f, "</MODELS>"); }),
       16},
      {Saved([](tts::FileResource* f) {
         return WriteTag(f, OpeningTag(kSectionRegressionClasses));
       }),
       28},
      {Saved([](tts::FileResource* f) {
         return WriteSection(f, kSectionCompression, 0u);
       }),
       36},
      {Saved([](tts::FileResource* f) {
         return WriteSection(f, kSectionFreqWarping, 0.42f);
       }),
       40},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.bytes.size(), c.length) << c.bytes;
    EXPECT_EQ(c.bytes.size() % 4, 0u);
  }
  EXPECT_EQ(cases[1].bytes, "   <me>\n");
  EXPECT_EQ(cases[4].bytes, "     <COMPRESSION>\n0\n</COMPRESSION>\n");
  EXPECT_NE(cases[5].bytes.find("\n0.420\n"), std::string::npos);
  EXPECT_NE(Saved([](tts::FileResource* f) {
              return WriteSection(f, "X", -0.1f);
            }).find("\n-0.100\n"),
            std::string::npos);
}

class ReadSectionTest : public ::testing::TestWithParam<Kind> {};

TEST_P(ReadSectionTest, ReadsValuesAsWritten) {
  const std::string bytes = Saved([](tts::FileResource* f) {
                              WriteSection(f, "A", 4294967295u);
                              WriteSection(f, "B", std::string("\n\na\n\nb"));
                              return true;
                            }) +
                            "<C> 5\n</C>\n<D>\n16000 Hz\n</D>";
  Source source(GetParam(), bytes);
  int32 a = 0;
  ASSERT_TRUE(ReadSection(source.get(), "A", &a, true));
  EXPECT_EQ(a, -1);
  // The two leading empty lines of B disappear, while the one between a and b is kept.
  std::string b;
  ASSERT_TRUE(ReadSection(source.get(), "B", &b, true));
  EXPECT_EQ(b, "a\n\nb");
  // The value of C stands on the same line as its opening tag, and its leading space is stripped.
  int32 c = 0;
  ASSERT_TRUE(ReadSection(source.get(), "C", &c, true));
  EXPECT_EQ(c, 5);
  // Text after the number is ignored, and the closing tag of D is the last thing in the data, with
  // no line feed after it.
  int32 d = 0;
  ASSERT_TRUE(ReadSection(source.get(), "D", &d, true));
  EXPECT_EQ(d, 16000);
}

TEST_P(ReadSectionTest, MissingAndUnterminatedSections) {
  LogCapture log;
  // B comes first, so asking for A consumes "<B>" and fails without a message.
  Source source(GetParam(), "<B>\n1\n</B>\n<A>\n7\n");
  int32 value = 3;
  EXPECT_FALSE(ReadSection(source.get(), "A", &value, false));
  EXPECT_TRUE(log.empty());
  // The next read starts after the token that was consumed.
  EXPECT_EQ(ReadToken(source.get()), "1");
  Source cut(GetParam(), "<A>\n7\n");
  EXPECT_FALSE(ReadSection(cut.get(), "A", &value, false));
  // Neither failed read has touched the initial 3.
  EXPECT_EQ(value, 3);
  ASSERT_FALSE(log.Texts().empty());
  EXPECT_EQ(log.Texts().back(), "Closing tag \"A\" not found");
}

INSTANTIATE_TEST_SUITE_P(Kinds, ReadSectionTest,
                         ::testing::Values(Kind::kStdio, Kind::kMemory),
                         testutil::KindName);

TEST(TypeNamesTest, Names) {
  EXPECT_EQ(VoiceTypeFromName("11"), 11);
  // Near misses of a valid name: a number past the last type, a leading zero, a leading space, a
  // fraction and nothing at all.
  for (const char* bad : {"12", "01", " 1", "1.0", ""}) {
    EXPECT_EQ(VoiceTypeFromName(bad), kVoiceTypeUnknown) << bad;
  }
  EXPECT_EQ(CompressionTypeName(7), "flexible");
  EXPECT_EQ(CompressionTypeName(3), "lossless binary");
  // Capturing starts here, so the single message expected below comes from the unknown model type,
  // and the valid one adds none.
  LogCapture log;
  EXPECT_EQ(ModelTypeName(static_cast<ModelType>(5)), "UNKNOWN!");
  EXPECT_EQ(ModelTypeName(MODEL_TYPE_SUPRA_SEGMENTAL), "supra_segmental");
  EXPECT_EQ(log.Texts(), std::vector<std::string>{"Unknown model type"});
}

}  // namespace
}  // namespace hmm
}  // namespace kelvo
}  // namespace zovoru
