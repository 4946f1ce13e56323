/*
 * Checks the shared transform helpers on small hand-computed matrices, then drives a voice
 * converter with records whose outcome is known in advance. The converter tests share one
 * instance, initialised once with three substreams at 16000 Hz. It keeps the tables from its first
 * mel-cepstral conversion, so the tests must agree on the block size. Failure paths are judged by
 * the false return and by the text captured from standard error.
 */
#include <cmath>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "zovoru/kelvo/engine/voice_conversion/odfww_common.h"
#include "zovoru/kelvo/engine/voice_conversion/odfww_voice_converter.h"

namespace zovoru {
namespace kelvo {
namespace {

using ::testing::HasSubstr;

// Captures standard error (the program log's ERROR records) for a scope.
class StderrCapture {
 public:
  StderrCapture() { testing::internal::CaptureStderr(); }
  ~StderrCapture() {
    // Ends a capture nobody took, for instance after an ASSERT returned early. Googletest allows
    // one stderr capture at a time, so a leftover would block the next.
    if (!taken_) testing::internal::GetCapturedStderr();
  }
  std::string Take() {
    taken_ = true;
    return testing::internal::GetCapturedStderr();
  }

 private:
  bool taken_ = false;
};

TEST(OdfwwCommonTest, TransformsOfMeansAndVariances) {
  Eigen::MatrixXf a(2, 2);
  a << 1, 2, 0, 3;
  Eigen::MatrixXd data(6, 2);
  data << 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12;
  Eigen::MatrixXd out;
  ASSERT_TRUE(ApplyTransformToMeans(a, data, 3, &out));
  // Each pair of rows is one substream, multiplied separately by the same 2x2 matrix. In column 0
  // of the first pair, row 0 is 1*1 + 2*3 = 7 and row 1 is 3*3 = 9.
  for (int s = 0; s < 3; ++s) {
    EXPECT_TRUE(out.middleRows(2 * s, 2).isApprox(a.cast<double>() *
                                                  data.middleRows(2 * s, 2)));
  }
  Eigen::MatrixXd biased;
  ASSERT_TRUE(
      ApplyTransformAndBiasToMeans(a, Eigen::VectorXd(), data, 3, &biased));
  EXPECT_EQ(biased, out);
  ASSERT_TRUE(ApplyTransformAndBiasToMeans(a, Eigen::Vector2d(10, 20), data, 3,
                                           &biased));
  // The bias reaches the first substream alone: out(0, 1) is 1*2 + 2*4 = 10 and becomes 20, out(1,
  // 0) goes from 9 to 29, and the bottom four rows stay as they were.
  EXPECT_EQ(biased(0, 1), out(0, 1) + 10);
  EXPECT_EQ(biased(1, 0), out(1, 0) + 20);
  EXPECT_EQ(biased.bottomRows(4), out.bottomRows(4));

  Eigen::MatrixXd variances(6, 1);
  variances << 1, 2, 3, 4, 5, 6;
  ASSERT_TRUE(ApplyTransformToVars(Eigen::MatrixXf::Identity(2, 2), variances,
                                   3, &out));
  EXPECT_EQ(out, variances);
  Eigen::MatrixXf single = Eigen::MatrixXf::Zero(2, 2);
  // Variances pass through the squared matrix entries. The single 3 gives 9 times the second
  // variance of each block, 9*2 = 18 and 9*4 = 36, while the zero row yields 0.
  single(0, 1) = 3;
  ASSERT_TRUE(ApplyTransformToVars(single, variances, 3, &out));
  EXPECT_EQ(out(0, 0), 9 * 2);
  EXPECT_EQ(out(2, 0), 9 * 4);
  EXPECT_EQ(out(1, 0), 0);

  StderrCapture capture;
  EXPECT_FALSE(ApplyTransformToMeans(a, data, 2, &out));
  EXPECT_FALSE(ApplyTransformToVars(a, variances, 4, &out));
  EXPECT_FALSE(
      ApplyTransformAndBiasToMeans(a, Eigen::Vector3d(1, 2, 3), data, 3, &out));
  const std::string errors = capture.Take();
  EXPECT_THAT(errors, HasSubstr("Error: !(stream_size == transform_dim * "
                                "number_substreams)"));
  EXPECT_THAT(errors, HasSubstr("Error: !(transform_dim == bias.size())"));
}

// Builds n warping points in radians, with targets 0.1 above their sources: n = 5 gives sources
// 0.5 to 2.5. No frequency weighting is added, which the bias failure below relies on.
FrequencyWarpAndWeightTransform Record(int n) {
  FrequencyWarpAndWeightTransform record;
  for (int i = 0; i < n; ++i) {
    record.add_source_frequency(0.5 * (i + 1));
    record.add_target_frequency(0.5 * (i + 1) + 0.1);
  }
  return record;
}

TEST(OdfwwCommonTest, FrequencyListsFromTheRecord) {
  FrequencyWarpAndWeightTransform record = Record(5);
  std::vector<float> source, target;
  // A nonzero sample rate turns radians into Hz by rate / (2 pi): 0.5 becomes about 1273.2. The
  // null bias pointer leaves the weighting unread, so its absence is no failure.
  ASSERT_TRUE(GetSourceTargetFrequenciesFromProto<std::vector<float>>(
      record, 16000, false, &source, &target, nullptr));
  ASSERT_EQ(source.size(), 5u);
  EXPECT_NEAR(source[0], 0.5 * 16000 / (2 * M_PI), 1e-2);
  EXPECT_NEAR(target[4], 2.6 * 16000 / (2 * M_PI), 1e-2);
  // Rate 0 keeps radians, and the true flag adds the end points 0 and pi, so five points become
  // seven and the first record entry moves to index 1.
  ASSERT_TRUE(GetSourceTargetFrequenciesFromProto<std::vector<float>>(
      record, 0, true, &source, &target, nullptr));
  ASSERT_EQ(source.size(), 7u);
  EXPECT_EQ(source[0], 0);
  EXPECT_FLOAT_EQ(source[1], 0.5f);
  EXPECT_FLOAT_EQ(target.back(), 3.1415927f);

  record.add_frequency_weighting(0.25);
  record.add_frequency_weighting(-1);
  std::vector<float> float_bias;
  Eigen::VectorXd double_bias;
  ASSERT_TRUE(GetSourceTargetFrequenciesFromProto(record, 0, false, &source,
                                                  &target, &float_bias));
  EXPECT_EQ(float_bias, (std::vector<float>{0.25f, -1}));
  ASSERT_TRUE(GetSourceTargetFrequenciesFromProto(record, 0, false, &source,
                                                  &target, &double_bias));
  EXPECT_EQ(double_bias, Eigen::Vector2d(0.25, -1));

  StderrCapture capture;
  EXPECT_FALSE(GetSourceTargetFrequenciesFromProto(Record(2), 0, false, &source,
                                                   &target, &float_bias));
  FrequencyWarpAndWeightTransform uneven = Record(2);
  uneven.add_source_frequency(3);
  EXPECT_FALSE(GetSourceTargetFrequenciesFromProto<std::vector<float>>(
      uneven, 0, false, &source, &target, nullptr));
  // The bias pointer is null here, so the failure can come from the empty frequency lists alone.
  EXPECT_FALSE(GetSourceTargetFrequenciesFromProto<std::vector<float>>(
      Record(0), 0, false, &source, &target, nullptr));
  const std::string errors = capture.Take();
  EXPECT_THAT(errors, HasSubstr("bias_size (0) > 0 (0)."));
  EXPECT_THAT(errors, HasSubstr("num_source_freq (3) == num_target_freq (2)."));
  EXPECT_THAT(errors, HasSubstr("num_source_freq (0) > 0 (0)."));
}

// Holds one converter for the whole suite, with 3 * 40 = 120 rows of cepstral statistics. A test
// that needs an uninitialised object makes its own.
class OdfwwVoiceConverterTest : public ::testing::Test {
 protected:
  static constexpr int kDim = 40;

  static void SetUpTestSuite() {
    converter_ = new OdfwwVoiceConverter;
    ASSERT_TRUE(converter_->Initialise(0.42f, 3, 16000));
  }
  static void TearDownTestSuite() { delete converter_; }

  // An identity record: linear factor 1, one warping point on the diagonal.
  static FrequencyWarpAndWeightTransform IdentityRecord() {
    FrequencyWarpAndWeightTransform record;
    record.set_linear_factor(1.0);
    record.add_source_frequency(1.0);
    record.add_target_frequency(1.0);
    // One zero per coefficient: the bias must be present and have exactly kDim entries for
    // ConvertMcep to succeed.
    for (int i = 0; i < kDim; ++i) record.add_frequency_weighting(0);
    return record;
  }

  static Eigen::MatrixXd Means() {
    Eigen::MatrixXd means = Eigen::MatrixXd::Zero(3 * kDim, 1);
    // The static block alternates in sign and halves: 0.8, -0.4, 0.2, -0.1. The other blocks hold
    // small values from 0 to 0.06 that differ between neighbouring rows, so mixed-up rows would
    // show.
    for (int k = 0; k < kDim; ++k) means(k, 0) = 0.8 * std::pow(-0.5, k);
    for (int k = kDim; k < 3 * kDim; ++k) means(k, 0) = 0.01 * (k % 7);
    return means;
  }

  static OdfwwVoiceConverter* converter_;
};

OdfwwVoiceConverter* OdfwwVoiceConverterTest::converter_ = nullptr;

TEST_F(OdfwwVoiceConverterTest, F0AndSpeakingRate) {
  ProsodyAdaptation prosody;
  // Row 0 has to move by 5.5 - 5.0 = 0.5 and row 1 by 0.3 - 0.1 = 0.2. The tripled target
  // deviations would spoil these results if they were applied.
  for (double v : {5.0, 0.1}) prosody.add_source_f0_mean(v);
  for (double v : {5.5, 0.3}) prosody.add_target_f0_mean(v);
  for (double v : {1.0, 2.0}) {
    prosody.add_source_f0_std(v);
    prosody.add_target_f0_std(3 * v);
  }
  Eigen::MatrixXd lf0(2, 2);
  lf0 << 5.2, 4.8, 0.0, 0.2;
  ASSERT_TRUE(converter_->ConvertF0(prosody, &lf0));
  // Only the means move, whatever the standard deviations say.
  EXPECT_NEAR(lf0(0, 0), 5.7, 1e-12);
  EXPECT_NEAR(lf0(0, 1), 5.3, 1e-12);
  EXPECT_NEAR(lf0(1, 1), 0.4, 1e-12);
  Eigen::MatrixXd three = Eigen::MatrixXd::Ones(3, 1);
  {
    StderrCapture capture;
    EXPECT_FALSE(converter_->ConvertF0(prosody, &three));
    EXPECT_THAT(capture.Take(),
                HasSubstr("prosody.source_f0_mean().size() == source->rows()"));
  }
  // The size checks run before the first write, so a refused matrix must come back unchanged.
  EXPECT_EQ(three, Eigen::MatrixXd::Ones(3, 1));

  prosody.set_speaking_rate_source(4);
  prosody.set_speaking_rate_target(5);
  Eigen::MatrixXd durations = Eigen::MatrixXd::Constant(2, 3, 10);
  ASSERT_TRUE(converter_->ConvertSpeakingRate(prosody, &durations));
  EXPECT_TRUE(durations.isApprox(Eigen::MatrixXd::Constant(2, 3, 8)));
  prosody.set_speaking_rate_target(0);
  StderrCapture capture;
  EXPECT_FALSE(converter_->ConvertSpeakingRate(prosody, &durations));
  // NaN fails every ordered comparison, so the test for a rate above 0 rejects it along with zero.
  prosody.set_speaking_rate_target(NAN);
  EXPECT_FALSE(converter_->ConvertSpeakingRate(prosody, &durations));
  EXPECT_THAT(capture.Take(), HasSubstr("Error: !(speaking_rate_target > 0)"));
}

TEST_F(OdfwwVoiceConverterTest, McepIdentityBiasAndPower) {
  const Eigen::MatrixXd means = Means();
  const Eigen::MatrixXd variances = Eigen::MatrixXd::Constant(3 * kDim, 1, 0.5);
  Eigen::MatrixXd new_means, new_variances;
  ASSERT_TRUE(converter_->ConvertMcep(IdentityRecord(), means, variances,
                                      &new_means, &new_variances));
  EXPECT_LT((new_means - means).cwiseAbs().maxCoeff(), 2e-3);
  EXPECT_LT((new_variances - variances).cwiseAbs().maxCoeff(), 2e-3);

  // A bias on c1 changes the shape and stays; the power normalisation then
  // restores the power of the unconverted mean, so a bias on c0 makes no
  // difference.
  FrequencyWarpAndWeightTransform record = IdentityRecord();
  record.set_frequency_weighting(1, 0.2);
  ASSERT_TRUE(converter_->ConvertMcep(record, means, variances, &new_means,
                                      &new_variances));
  // c1 goes from -0.4 to about -0.2; the power step changes c0 alone, so the bias stays visible
  // here.
  EXPECT_NEAR(new_means(1, 0), means(1, 0) + 0.2, 2e-3);
  std::vector<float> before(kDim), after(kDim);
  for (int k = 0; k < kDim; ++k) {
    before[k] = static_cast<float>(means(k, 0));
    after[k] = static_cast<float>(new_means(k, 0));
  }
  float ratio = 0;
  ASSERT_TRUE(ComputeMcepPowerRatio(before, after, 0.42f, &ratio));
  EXPECT_NEAR(ratio, 1, 5e-3);
  // An offset on c0 scales the whole spectrum, and the power step takes the extra 0.7 away again.
  // The c1 bias is still set, so both results share one shape.
  record.set_frequency_weighting(0, 0.7);
  Eigen::MatrixXd with_c0_bias;
  ASSERT_TRUE(converter_->ConvertMcep(record, means, variances, &with_c0_bias,
                                      &new_variances));
  EXPECT_LT((with_c0_bias - new_means).cwiseAbs().maxCoeff(), 1e-3);
}

TEST_F(OdfwwVoiceConverterTest, McepFailures) {
  const Eigen::MatrixXd variances = Eigen::MatrixXd::Ones(3 * kDim, 1);
  Eigen::MatrixXd new_means, new_variances;
  StderrCapture capture;
  // 121 rows leave a remainder of 1 over 3 substreams. That check comes before the warper and
  // power table are built, so this call cannot size them for the shared converter.
  EXPECT_FALSE(converter_->ConvertMcep(IdentityRecord(),
                                       Eigen::MatrixXd::Zero(121, 1), variances,
                                       &new_means, &new_variances));
  FrequencyWarpAndWeightTransform record = IdentityRecord();
  // An unset factor reads as 0, which is below the lower limit of 0.25.
  record.clear_linear_factor();
  EXPECT_FALSE(converter_->ConvertMcep(record, Means(), variances, &new_means,
                                       &new_variances));
  record = IdentityRecord();
  record.clear_frequency_weighting();
  EXPECT_FALSE(converter_->ConvertMcep(record, Means(), variances, &new_means,
                                       &new_variances));
  record = IdentityRecord();
  // 41 weights against 40 coefficients: reading the record succeeds, and the mismatch is caught
  // when the bias is applied.
  record.add_frequency_weighting(0);
  EXPECT_FALSE(converter_->ConvertMcep(record, Means(), variances, &new_means,
                                       &new_variances));
  const std::string errors = capture.Take();
  EXPECT_THAT(
      errors,
      HasSubstr("Error: !(number_dimensions % number_substreams_ == 0)"));
  EXPECT_THAT(errors, HasSubstr("frequency_warping_factor (0) > 0.25f"));
  EXPECT_THAT(errors, HasSubstr("bias_size (0) > 0 (0)."));
  EXPECT_THAT(errors, HasSubstr("ApplyTransformAndBiasToMeans"));
}

TEST_F(OdfwwVoiceConverterTest, Aperiodicities) {
  FrequencyWarpAndWeightTransform record;
  record.set_linear_factor(2.0);
  // 1.0 rad -> 1.0 rad: no residual warp. No frequency weighting needed.
  record.add_source_frequency(1.0);
  record.add_target_frequency(1.0);
  // Three substreams of five bands. Each mean equals its row index, so a converted value tells
  // which band it was taken from.
  Eigen::MatrixXd means(15, 1), variances = Eigen::MatrixXd::Ones(15, 1);
  for (int i = 0; i < 15; ++i) means(i, 0) = i;
  Eigen::MatrixXd new_means, new_variances;
  ASSERT_TRUE(converter_->ConvertAperiodicities(record, means, variances,
                                                &new_means, &new_variances));
  // Factor 2 at 16000 Hz: bands 0 and 1 take band 0, band 2 takes band 1,
  // bands 3 and 4 take band 2.
  const double expected[] = {0, 0, 1, 2, 2};
  for (int k = 0; k < 5; ++k) {
    EXPECT_NEAR(new_means(k, 0), expected[k], 1e-2) << k;
    EXPECT_NEAR(new_means(5 + k, 0), expected[k] + 5, 1e-2) << k;
  }
  EXPECT_NEAR(new_variances(3, 0), 1, 1e-2);

  OdfwwVoiceConverter uninitialised;
  StderrCapture capture;
  EXPECT_FALSE(uninitialised.ConvertAperiodicities(record, means, variances,
                                                   &new_means, &new_variances));
  EXPECT_FALSE(uninitialised.Initialise(0.42f, 3, 11025));
}

}  // namespace
}  // namespace kelvo
}  // namespace zovoru
