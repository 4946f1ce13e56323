/*
 * Tests of the diagnostic helpers: a tolerant comparison of two UnitAudio values, the vector
 * printer, the naming of an utterance's streams, and two dump functions. Printed text is checked
 * by capturing standard output around the calls, and each capture is fetched before the next one
 * starts. The smoothing test also compares directory listings taken before and after its calls.
 */
#include "zovoru/kelvo/engine/unit_selection/dsp/diagnostic_tools.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "zovoru/kelvo/engine/ling_arch/linguistic_testutil.h"
#include "zovoru/kelvo/engine/unit_selection/core/voice_test_util.h"

namespace zovoru {
namespace kelvo {
namespace {

using testing_util::LogCapture;

// The names of the entries of `dir`, sorted.
std::vector<std::string> FilesIn(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    names.push_back(entry.path().filename().string());
  }
  // The directory iterator visits entries in no specified order, so without the sort two listings
  // of an unchanged directory could compare unequal.
  std::sort(names.begin(), names.end());
  return names;
}

TEST(DiagnosticToolsTest, EqualToleratesOneStep) {
  UnitAudio a;
  a.samples = {10, 20, 30};
  a.pitchmarks = {1, 2};
  a.voicing = BitVector(2, true);
  a.sampling_rate = 16000;
  UnitAudio b;
  b.samples = {11, 19, 30};
  b.pitchmarks = {1, 3};
  b.voicing = BitVector(2, true);
  b.sampling_rate = 16000;
  LinguisticUtterance utterance;
  // Only b is given a specification item, yet the two must still compare equal: the item takes no
  // part in the comparison.
  b.spec_item = utterance.Specification()->AppendItem();
  EXPECT_TRUE(Equal(a, b));
  testing::internal::CaptureStdout();
  // 30 against 32 is two steps apart, one more than is tolerated. The failed comparison prints
  // both sample vectors in full, including the pairs that were close enough.
  b.samples[2] = 32;
  EXPECT_FALSE(Equal(a, b));
  EXPECT_EQ("audio1.samples = [ 10 20 30 ];\naudio2.samples = [ 11 19 32 ];\n",
            testing::internal::GetCapturedStdout());
  // The samples are restored first so that the sampling rate is the only difference that can fail
  // the comparison. The cases below likewise undo one change before making the next.
  b.samples = a.samples;
  b.sampling_rate = 22050;
  EXPECT_FALSE(Equal(a, b));
  b.sampling_rate = 16000;
  b.voicing.Reset(1);
  EXPECT_FALSE(Equal(a, b));
  b.voicing.Set(1);
  b.mid_frame_centre = 4;
  EXPECT_FALSE(Equal(a, b));
  testing::internal::CaptureStdout();
  // An empty vector prints as "[]" without the closing semicolon that a filled one gets.
  PrintVector("empty", std::vector<int32>());
  PrintVector("v", std::vector<int16>{3, -2});
  EXPECT_EQ("empty = []\nv = [ 3 -2 ];\n",
            testing::internal::GetCapturedStdout());
}

TEST(DiagnosticToolsTest, StreamNamesAndQueueDump) {
  LinguisticUtterance utterance;
  EXPECT_EQ("spec", StreamName(utterance, utterance.Specification()));
  EXPECT_EQ("phrase", StreamName(utterance, utterance.Phrase()));
  EXPECT_EQ("unknown", StreamName(utterance, utterance.Token()));
  EXPECT_FALSE(SaveAudioQueue({nullptr, nullptr, nullptr}, 7));
}

// The side data of a smoothed joint is not written anywhere: the dump
// succeeds without a file, a message or any output.
TEST(DiagnosticToolsTest, SpectralSmoothingDumpWritesNothing) {
  SpectralSmoothingSide side;
  side.left_side = true;
  side.reference_envelope = {1.0f, 2.0f};
  side.current_envelope = {0.5f, 1.5f};
  side.level = 0.8f;
  side.reflection_coefficients = {0.1f, -0.2f};
  side.filter_gain = 0.9f;
  // Neither the test's own directory nor the working directory gains a
  // file.
  const std::string dir = ::testing::TempDir();
  const std::vector<std::string> before = FilesIn(dir);
  const std::vector<std::string> before_here = FilesIn(".");
  LogCapture log;
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  EXPECT_TRUE(SaveSpectralSmoothingDiagnostics(7, side));
  // A default-constructed side must be accepted as readily as a filled one.
  EXPECT_TRUE(SaveSpectralSmoothingDiagnostics(0, SpectralSmoothingSide()));
  EXPECT_EQ("", testing::internal::GetCapturedStderr());
  EXPECT_EQ("", testing::internal::GetCapturedStdout());
  EXPECT_EQ("", log.messages());
  EXPECT_EQ(before, FilesIn(dir));
  EXPECT_EQ(before_here, FilesIn("."));
}

}  // namespace
}  // namespace kelvo
}  // namespace zovoru
