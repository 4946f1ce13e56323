/*
 * Pins down the stored forms of MeanStdDev and the checks, arithmetic and ERROR records of
 * MeanStdDevNormalizer. Stats builds the messages, and each test keeps them alive for as long as
 * its normalizer, which only refers to their lists. The refusal tests capture stderr around the
 * calls and search it for the expected text, so a change to the wording of a record, or to the
 * expression a check prints, breaks them. The arithmetic tests compare floats exactly, with values
 * chosen so that the results are exact or rounded in a known way.
 */
#include "zovoru/lstm/mean_stddev_normalizer.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "google/protobuf/io/coded_stream.h"
#include "google/protobuf/io/zero_copy_stream_impl_lite.h"
#include "google/protobuf/text_format.h"
#include "gtest/gtest.h"

namespace lstm {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Copies the bytes of the float, since reading it through a uint32 pointer would break the
// aliasing rules. The unpacked form below needs these raw bits.
uint32 Bits(float f) {
  uint32 bits;
  std::memcpy(&bits, &f, sizeof(bits));
  return bits;
}

// The two lists may differ in length, which the refusal tests use to build messages with too many
// or too few deviations.
MeanStdDev Stats(const std::vector<float>& means,
                 const std::vector<float>& std_devs) {
  MeanStdDev stats;
  for (float m : means) stats.add_mean(m);
  for (float s : std_devs) stats.add_std_dev(s);
  return stats;
}

// The same content in the three forms a file may have: packed binary (what
// the schema writes), unpacked binary (one fixed32 record per value) and
// text.
TEST(MeanStdDevTest, PackedUnpackedAndTextFormsAgree) {
  const MeanStdDev expected = Stats({1.5f, -2.0f}, {0.5f, 4.0f});

  std::string packed;
  ASSERT_TRUE(expected.SerializeToString(&packed));
  // Field 1 as one length-delimited record of two floats, then field 2.
  ASSERT_EQ(packed.size(), 20u);
  // A tag is the field number times 8 plus the wire type: 1 * 8 + 2 = 0x0a. Tag, length and two
  // floats take 1 + 1 + 8 = 10 bytes, so the second record starts at index 10.
  EXPECT_EQ(packed[0], '\x0a');
  EXPECT_EQ(packed[1], 8);
  EXPECT_EQ(packed[10], '\x12');

  std::string unpacked;
  {
    // The inner block destroys the coded stream before the string is parsed. Its destructor gives
    // back the buffer space it did not use; without that, the string could end in stray bytes.
    google::protobuf::io::StringOutputStream out(&unpacked);
    google::protobuf::io::CodedOutputStream coded(&out);
    for (float m : expected.mean()) {
      // Wire type 5 marks a single 32-bit value: 1 * 8 + 5 = 0x0d here, and 2 * 8 + 5 = 0x15 for
      // the deviations.
      coded.WriteTag(0x0d);  // field 1, fixed 32 bits
      coded.WriteLittleEndian32(Bits(m));
    }
    for (float s : expected.std_dev()) {
      coded.WriteTag(0x15);  // field 2, fixed 32 bits
      coded.WriteLittleEndian32(Bits(s));
    }
  }

  MeanStdDev from_packed, from_unpacked, from_text;
  ASSERT_TRUE(from_packed.ParseFromString(packed));
  ASSERT_TRUE(from_unpacked.ParseFromString(unpacked));
  ASSERT_TRUE(google::protobuf::TextFormat::ParseFromString(
      "mean: 1.5 mean: -2 std_dev: 0.5 std_dev: 4", &from_text));
  // Serialising again compares both lists at once, bit for bit, and shows that the form read
  // leaves no trace in the message.
  for (const MeanStdDev* m : {&from_packed, &from_unpacked, &from_text}) {
    EXPECT_EQ(m->SerializeAsString(), packed);
  }
  // Text bytes are not valid wire data, so a reader falls back to text.
  MeanStdDev not_binary;
  // Read as wire data, 'm' (0x6d) is a tag of type 5 that takes the next four characters, the
  // space (0x20) is a tag whose varint is '1', and '.' (0x2e) has wire type 6, which does not
  // exist.
  EXPECT_FALSE(not_binary.ParseFromString("mean: 1.5"));
}

TEST(MeanStdDevNormalizerTest, ValidStatisticsPass) {
  // 1e-30 is small but greater than 0.
  const MeanStdDev input = Stats({0, 1}, {1e-30f, 2});
  const MeanStdDev output = Stats({3}, {1});
  MeanStdDevNormalizer normalizer(input, output);
  EXPECT_TRUE(normalizer.CheckMeansStdDevs());
  // Passes the single-output check as well, because the output file has one mean.
  EXPECT_TRUE(normalizer.InitDurations());
  EXPECT_EQ(normalizer.input_size(), 2);
  EXPECT_EQ(normalizer.output_size(), 1);
}

TEST(MeanStdDevNormalizerTest, RefusedStatisticsWriteTheirRecord) {
  // Every ordered comparison with NaN is false, so a test for "greater than 0" refuses it, while a
  // test for "0 or less" would let it through.
  const float kNan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    MeanStdDev input;
    MeanStdDev output;
    const char* record;
  };
  // Where a row breaks two rules, the record names the one checked first. The texts hold the
  // printed value, so -0.25 and nan must appear in just this form.
  const Case kCases[] = {
      {Stats({1, 2}, {1, 1, 1}), Stats({0}, {1}),
       "condition failed: input_means_.size() (2) == "
       "input_std_devs_.size() (3)."},
      {Stats({1, 2}, {1}), Stats({0}, {1}),
       "condition failed: input_means_.size() (2) == "
       "input_std_devs_.size() (1)."},
      // The output counts are compared before any deviation is tested.
      {Stats({1}, {0}), Stats({0, 1}, {1}),
       "condition failed: output_means_.size() (2) == "
       "output_std_devs_.size() (1)."},
      {Stats({1, 2}, {1, 0}), Stats({0}, {1}),
       "condition failed: input_std_devs_(i) (0) > 0.0 (0)."},
      {Stats({1}, {-1}), Stats({0}, {1}),
       "condition failed: input_std_devs_(i) (-1) > 0.0 (0)."},
      {Stats({1}, {kNan}), Stats({0}, {1}),
       "condition failed: input_std_devs_(i) (nan) > 0.0 (0)."},
      // Input deviations are tested before output deviations.
      {Stats({1}, {-2}), Stats({0}, {0}),
       "condition failed: input_std_devs_(i) (-2) > 0.0 (0)."},
      {Stats({1}, {1}), Stats({0}, {-0.25f}),
       "condition failed: output_std_devs_(i) (-0.25) > 0.0 (0)."},
  };
  for (const Case& c : kCases) {
    MeanStdDevNormalizer normalizer(c.input, c.output);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(normalizer.InitDurations()) << c.record;
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_THAT(log, HasSubstr(std::string(c.record) + "\n"));
    // The second record comes from InitDurations, which gives up after the failed check. Together
    // with the first it makes the two line ends counted below.
    EXPECT_THAT(log, HasSubstr("Error: !(CheckMeansStdDevs())\n"));
    // Only the first failure is reported.
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 2) << log;
  }
}

TEST(MeanStdDevNormalizerTest, DurationModelNeedsExactlyOneOutput) {
  const MeanStdDev input = Stats({0}, {1});
  // An empty file is a valid message with two empty lists.
  for (const MeanStdDev& output : {MeanStdDev(), Stats({0, 0}, {1, 1})}) {
    // The elements of the braced list live until the loop ends, so the references kept here stay
    // valid.
    MeanStdDevNormalizer normalizer(input, output);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(normalizer.InitDurations());
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_THAT(
        log, HasSubstr("condition failed: output_size_ (" +
                       std::to_string(output.mean_size()) + ") == 1 (1).\n"));
    // Both outputs pass the general check, the empty one because 0 deviations match 0 means, so
    // the refusal must come from the size test alone.
    EXPECT_THAT(log, Not(HasSubstr("CheckMeansStdDevs")));
  }
}

TEST(MeanStdDevNormalizerTest, AcousticOutputMustHoldWholeFrames) {
  const MeanStdDev input = Stats({0}, {1});
  const AcousticFrameLayout kLayout{40, 5, 1, true};
  // 40 + 5 + 1 values and one for voicing. Hence 94 outputs are 2 frames, and 95 leave a remainder
  // of 1.
  ASSERT_EQ(kLayout.FrameSize(), 47);
  struct Case {
    AcousticFrameLayout layout;
    int outputs;
    int frames;  // 0: refused
    const char* record;
  };
  const Case kCases[] = {
      {kLayout, 94, 2, nullptr},
      {kLayout, 47, 1, nullptr},
      {kLayout, 95, 0,
       "Inconsistent output size: output_means=95 frame_config=47 "
       "(amplitude=40, ap=5, f0=1, voicing=1)"},
      // A voicing description adds one value; no voicing description adds none.
      {{40, 5, 1, false}, 92, 2, nullptr},
      {{0, 0, 0, true}, 3, 3, nullptr},
      // No frames at all, and a layout without values (no division by 0).
      {kLayout, 0, 0,
       "Inconsistent output size: output_means=0 frame_config=47 "
       "(amplitude=40, ap=5, f0=1, voicing=1)"},
      {{0, 0, 0, false},
       4,
       0,
       "Inconsistent output size: output_means=4 frame_config=0 "
       "(amplitude=0, ap=0, f0=0, voicing=0)"},
  };
  for (const Case& c : kCases) {
    // Deviations of 1 get every row past CheckMeansStdDevs, so that only the output size decides.
    const MeanStdDev output = Stats(std::vector<float>(c.outputs, 0.0f),
                                    std::vector<float>(c.outputs, 1.0f));
    MeanStdDevNormalizer normalizer(input, output);
    testing::internal::CaptureStderr();
    // Zero outputs divide by 47 without a remainder, so the row with none shows that a remainder
    // test alone is not enough.
    EXPECT_EQ(normalizer.InitAcousticFrames(c.layout), c.frames > 0)
        << c.outputs;
    const std::string log = testing::internal::GetCapturedStderr();
    // After a refusal the count must still be 0, the value it has before any Init call.
    EXPECT_EQ(normalizer.frames_per_step(), c.frames) << c.outputs;
    // Accepted layouts must not write any record at all.
    if (c.record == nullptr) {
      EXPECT_EQ(log, "");
    } else {
      EXPECT_THAT(log, HasSubstr(std::string(c.record) + "\n"));
    }
  }
}

TEST(MeanStdDevNormalizerTest, AcousticChecksStartWithMeansStdDevs) {
  const MeanStdDev input = Stats({0}, {0});
  const MeanStdDev output = Stats({0}, {1});
  MeanStdDevNormalizer normalizer(input, output);
  testing::internal::CaptureStderr();
  // The layout has one value per frame and fits the single output, so the zero input deviation is
  // the only reason to refuse.
  EXPECT_FALSE(normalizer.InitAcousticFrames({1, 0, 0, false}));
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_THAT(log, HasSubstr("Error: !(CheckMeansStdDevs())"));
  EXPECT_THAT(log, Not(HasSubstr("Inconsistent output size")));
}

TEST(MeanStdDevNormalizerTest, NormalizesInputsAndMapsOutputsBack) {
  const MeanStdDev input = Stats({2, 0}, {4, 3});
  const MeanStdDev output = Stats({1, 0}, {2, 1});
  MeanStdDevNormalizer normalizer(input, output);
  ASSERT_TRUE(normalizer.CheckMeansStdDevs());

  // Two vectors, one after the other (the columns of a batch).
  float in[] = {10, 5, 2, 0};
  // The first vector gives (10 - 2) / 4 = 2 and (5 - 0) / 3. The second starts again at the first
  // mean: (2 - 2) / 4 = 0 and (0 - 0) / 3 = 0.
  ASSERT_TRUE(normalizer.NormalizeInputs(in, 2, 2));
  EXPECT_EQ(in[0], 2);
  // A true division in single precision: 5 * (1/3) is one bit larger.
  EXPECT_EQ(in[1], 5.0f / 3.0f);
  // Guards the line above: if both ways of computing gave the same float, it could not tell
  // division from multiplication by a reciprocal.
  EXPECT_NE(in[1], 5.0f * (1.0f / 3.0f));
  EXPECT_EQ(in[2], 0);
  EXPECT_EQ(in[3], 0);

  float out[] = {0.5f, 7};
  // 0.5 * 2 + 1 = 2 and 7 * 1 + 0 = 7.
  ASSERT_TRUE(normalizer.DenormalizeOutputs(out, 2, 1));
  EXPECT_EQ(out[0], 2);
  EXPECT_EQ(out[1], 7);
}

TEST(MeanStdDevNormalizerTest, RefusesVectorsOfAnotherSize) {
  const MeanStdDev input = Stats({2, 0}, {4, 3});
  // Deviations missing: no size fits, so nothing past the list is read.
  const MeanStdDev output = Stats({1, 0}, {2});
  MeanStdDevNormalizer normalizer(input, output);
  float values[] = {10, 20, 30};
  testing::internal::CaptureStderr();
  EXPECT_FALSE(normalizer.NormalizeInputs(values, 3, 1));
  // Three vectors of one value cover the same memory as one vector of three; the size per vector
  // is what must match, not the total.
  EXPECT_FALSE(normalizer.NormalizeInputs(values, 1, 3));
  // Size 2 matches the output means but not the single deviation, and size 1 the reverse, so both
  // are refused.
  EXPECT_FALSE(normalizer.DenormalizeOutputs(values, 2, 1));
  EXPECT_FALSE(normalizer.DenormalizeOutputs(values, 1, 1));
  EXPECT_THAT(testing::internal::GetCapturedStderr(),
              HasSubstr("Cannot normalize 1 vectors of size 3 with 2 means "
                        "and 2 standard deviations"));
  EXPECT_EQ(values[0], 10);
  EXPECT_EQ(values[1], 20);
  EXPECT_EQ(values[2], 30);
  // No vectors at all is fine.
  EXPECT_TRUE(normalizer.NormalizeInputs(nullptr, 2, 0));
}

}  // namespace
}  // namespace lstm
