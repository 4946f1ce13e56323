/*
 * Checks the voice converter against a small hand-built mapping and morphing record, using numbers
 * simple enough to follow by hand. The fixture rebuilds both for each test; a test then makes its
 * own converter, initialises it and compares whole PDFs, written as lists of mean and variance
 * pairs. The last test needs no converter, since the nearest-class search is static.
 */
#include "zovoru/kelvo/engine/hmm/core/voice_converter.h"

#include "gtest/gtest.h"

namespace zovoru {
namespace kelvo {
namespace hmm {
namespace {

class VoiceConverterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mcp PDF 0 -> class 0 -> transform 1 (scale 2); mcp PDF 1 -> class 1 ->
    // no transform; lf0 sub-streams of PDF 0 -> class 2 -> transform 2.
    mapping_.Add(RegressionClassMapping::MakeKey(MODEL_TYPE_MCP, 0, -1, 0), 0);
    mapping_.Add(RegressionClassMapping::MakeKey(MODEL_TYPE_MCP, 0, -1, 1), 1);
    for (int s = 3; s <= 5; ++s) {
      mapping_.Add(RegressionClassMapping::MakeKey(MODEL_TYPE_LF0, 0, s, 0), 2);
    }
    // A fatal failure here keeps the test body from running, so no test works on a half-made
    // mapping.
    ASSERT_TRUE(mapping_.Build(RegressionClassMapping::kDefaultBuildFlags));
    HmmTransform* xforms = record_.mutable_hmm_xforms();
    LinearTransformProto* scale = xforms->add_transforms();
    auto* block = scale->add_blocks();
    for (float v : {2.0f, 0.0f, 0.0f, 2.0f}) block->add_vals(v);
    scale->add_bias(0);
    scale->add_bias(0);
    LinearTransformProto* shift = xforms->add_transforms();
    shift->add_blocks()->add_vals(1.0f);
    shift->add_bias(1.0f);
    // The list is indexed by class and holds transform numbers counted from 1, with 0 for none:
    // class 0 takes the first transform, class 1 stays unadapted and class 2 takes the second.
    for (uint32 t : {1u, 0u, 2u}) xforms->add_classes_to_xforms(t);
  }

  SynthesisControlParams params_;
  RegressionClassMapping mapping_;
  ZovoruMorphingTransform record_;
};

TEST_F(VoiceConverterTest, WithoutARecordNothingChanges) {
  VoiceConverter converter(&params_, nullptr, &mapping_);
  ASSERT_TRUE(converter.Initialize());
  const Pdf original = {{1.5f, 0.25f}, {-2.0f, 3.0f}};
  Pdf pdf = original;
  EXPECT_TRUE(converter.TransformLf0Pdf(0, 0, "x", &pdf));
  EXPECT_TRUE(converter.TransformMcpPdf(0, 0, "x", &pdf));
  EXPECT_TRUE(converter.TransformMePdf(0, 0, "x", &pdf));
  EXPECT_EQ(pdf, original);
}

TEST_F(VoiceConverterTest, AdaptationByRegressionClass) {
  VoiceConverter converter(&params_, &record_, &mapping_);
  ASSERT_TRUE(converter.Initialize());
  Pdf pdf = {{1.0f, 1.0f}, {2.0f, 0.5f}};
  ASSERT_TRUE(converter.TransformMcpPdf(0, 0, "x", &pdf));
  // Means are scaled by 2 and variances by 2 * 2: 1 becomes 4 and 0.5 becomes 2.
  EXPECT_EQ(pdf, (Pdf{{2.0f, 4.0f}, {4.0f, 2.0f}}));

  Pdf untouched = {{1.0f, 1.0f}, {2.0f, 0.5f}};
  ASSERT_TRUE(converter.TransformMcpPdf(1, 0, "x", &untouched));
  EXPECT_EQ(untouched, (Pdf{{1.0f, 1.0f}, {2.0f, 0.5f}}));

  Pdf lf0 = {{5.0f, 1.0f}, {0.5f, 2.0f}, {0.0f, 3.0f}};
  ASSERT_TRUE(converter.TransformLf0Pdf(0, 0, "x", &lf0));
  // The bias of 1 is subtracted from the means, as 5 - 1 = 4 shows; with a scale of 1 the
  // variances stay.
  EXPECT_EQ(lf0, (Pdf{{4.0f, 1.0f}, {-0.5f, 2.0f}, {-1.0f, 3.0f}}));

  // No class for the PDF, and a transform of the wrong size: refused, the
  // PDF left as it was.
  Pdf me = {{1.0f, 1.0f}};
  EXPECT_FALSE(converter.TransformMePdf(0, 0, "x", &me));
  Pdf wrong_size = {{1.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, 1.0f}};
  EXPECT_FALSE(converter.TransformMcpPdf(0, 0, "x", &wrong_size));
  EXPECT_EQ(wrong_size, (Pdf{{1.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, 1.0f}}));
}

TEST_F(VoiceConverterTest, FrequencyWarpingShiftsLf0MeansOnly) {
  ProsodyAdaptation* prosody =
      record_.mutable_frequency_warp_weight()->mutable_prosody();
  for (int i = 0; i < 3; ++i) {
    prosody->add_source_f0_mean(5.0);
    prosody->add_target_f0_mean(i == 0 ? 5.5 : 5.0);
    prosody->add_source_f0_std(1.0);
    prosody->add_target_f0_std(1.0);
  }
  VoiceConverter converter(&params_, &record_, &mapping_);
  ASSERT_TRUE(converter.Initialize());
  Pdf lf0 = {{5.0f, 1.0f}, {0.5f, 2.0f}, {0.0f, 3.0f}};
  // PDF 7 has no class in the mapping, so success here shows that the linear path was not taken.
  ASSERT_TRUE(converter.TransformLf0Pdf(7, 0, "x", &lf0));
  // Only the first sub-stream has a target mean that differs from its source: (5 - 5) * 1 + 5.5 =
  // 5.5.
  EXPECT_EQ(lf0, (Pdf{{5.5f, 1.0f}, {0.5f, 2.0f}, {0.0f, 3.0f}}));
}

TEST(NearestClassTest, PicksTheNearestAndRefusesLongClassMeans) {
  google::protobuf::RepeatedPtrField<FrequencyWarpAndWeightTransform> local;
  for (double m : {0.0, 2.0, 2.0}) {
    auto* c = local.Add();
    c->add_source_mcep_class_mean(m);
    c->add_source_mcep_class_mean(m);
  }
  Eigen::MatrixXd mean(3, 1);
  // Over the two shared coefficients, class 0 is at 2 * 1.9 * 1.9 = 7.22 and classes 1 and 2 both
  // at 0.02. The third value has no counterpart in the class means, which is allowed.
  mean << 1.9, 1.9, 100.0;
  int index = -5;
  ASSERT_TRUE(VoiceConverter::GetNearestOdfwwClass(local, mean, &index));
  EXPECT_EQ(index, 1);  // ties go to the earlier class

  google::protobuf::RepeatedPtrField<FrequencyWarpAndWeightTransform> none;
  EXPECT_FALSE(VoiceConverter::GetNearestOdfwwClass(none, mean, &index));
  EXPECT_EQ(index, -1);

  // Class 2 now has four coefficients against the three of the mean. That one class makes the
  // whole search fail, although class 1 is still a close match.
  local.Mutable(2)->add_source_mcep_class_mean(0.0);
  local.Mutable(2)->add_source_mcep_class_mean(0.0);
  EXPECT_FALSE(VoiceConverter::GetNearestOdfwwClass(local, mean, &index));
}

}  // namespace
}  // namespace hmm
}  // namespace kelvo
}  // namespace zovoru
