/*
 * Checks the pools against records spelled out byte by byte, so that a matching mistake in Save
 * and Load cannot hide in a round trip. Good records are saved, compared, reloaded and compared
 * again; damaged ones must be refused, in some cases with a given message. The tests run once for
 * each kind of source listed at the end.
 */
#include "zovoru/kelvo/engine/hmm/pdf_pools/standard_pdf_pool.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "zovoru/kelvo/engine/common/core/stored_form_testutil.h"

namespace zovoru {
namespace kelvo {
namespace hmm {
namespace {

using ::zovoru::kelvo::testutil::Kind;
using ::zovoru::kelvo::testutil::Le32;
using ::zovoru::kelvo::testutil::LogCapture;
using ::zovoru::kelvo::testutil::Saved;
using ::zovoru::kelvo::testutil::Source;

// Copies the bit pattern instead of casting the pointer, which would break the aliasing rules;
// Le32 then writes it like any other 32-bit field.
std::string F32(float v) {
  uint32 bits;
  std::memcpy(&bits, &v, 4);
  return Le32(bits);
}

std::string Floats(std::initializer_list<float> values) {
  std::string s;
  for (float v : values) s += F32(v);
  return s;
}

// Two states: state 0 with two PDFs, state 1 with one; D = 2.
StandardPdfPool MakePool() {
  // All twelve values differ, so a swapped mean and variance, dimension or state shows up in the
  // expected bytes. The unequal PDF counts do the same for the count fields.
  StandardPdfPool pool;
  pool.set_dimension(2);
  *pool.mutable_states() = {{Pdf{{1, 2}, {3, 4}}, Pdf{{5, 6}, {7, 8}}},
                            {Pdf{{9, 10}, {11, 12}}}};
  return pool;
}

class StandardPdfPoolTest : public ::testing::TestWithParam<Kind> {};

TEST_P(StandardPdfPoolTest, PerStateRecordRoundTrips) {
  const StandardPdfPool pool = MakePool();
  const std::string bytes =
      Saved([&](tts::FileResource* f) { return pool.Save(f, 2, false); });
  // Dimension 2, counts 2 and 1, then each PDF with its means before its variances: the pairs (1,
  // 2), (3, 4) are stored as 1, 3, 2, 4.
  EXPECT_EQ(bytes, Le32(2) + Le32(2) + Le32(1) + Floats({1, 3, 2, 4}) +
                       Floats({5, 7, 6, 8}) + Floats({9, 11, 10, 12}));
  Source source(GetParam(), bytes);
  StandardPdfPool loaded;
  ASSERT_TRUE(loaded.Load(source.get(), 2, false));
  EXPECT_TRUE(loaded.Equals(pool, 0.0f));
  EXPECT_EQ(loaded.PdfCounts(), (std::vector<int32>{2, 1}));
  Pdf pdf;
  ASSERT_TRUE(loaded.GetPdf(0, 1, &pdf));
  EXPECT_EQ(pdf, (Pdf{{5, 6}, {7, 8}}));
  // State 1 has one PDF, so index 1 is just past its end; the next two lines try a state past the
  // end and a negative index.
  EXPECT_FALSE(loaded.GetPdf(1, 1, &pdf));
  EXPECT_FALSE(loaded.GetPdf(2, 0, &pdf));
  EXPECT_FALSE(loaded.GetPdf(0, -1, &pdf));
}

TEST_P(StandardPdfPoolTest, DurationRecordRoundTrips) {
  StandardPdfPool pool;
  // Must be 1 for the comparison below, since loading a duration record sets that dimension and
  // Equals compares it.
  pool.set_dimension(1);
  *pool.mutable_states() = {{Pdf{{1, 2}}, Pdf{{3, 4}}},
                            {Pdf{{5, 6}}, Pdf{{7, 8}}}};
  const std::string bytes =
      Saved([&](tts::FileResource* f) { return pool.Save(f, 2, true); });
  EXPECT_EQ(bytes, Le32(2) + Floats({1, 5, 2, 6, 3, 7, 4, 8}));
  Source source(GetParam(), bytes);
  StandardPdfPool loaded;
  ASSERT_TRUE(loaded.Load(source.get(), 2, true));
  EXPECT_TRUE(loaded.Equals(pool, 0.0f));
  // N = 0: S states without PDFs.
  Source empty(GetParam(), Le32(0));
  // Reuses the filled pool on purpose: three empty states show that the two earlier ones were
  // dropped.
  ASSERT_TRUE(loaded.Load(empty.get(), 3, true));
  EXPECT_EQ(loaded.PdfCounts(), (std::vector<int32>{0, 0, 0}));
}

TEST_P(StandardPdfPoolTest, DamagedRecordsAreRefused) {
  const std::string good =
      Saved([&](tts::FileResource* f) { return MakePool().Save(f, 2, false); });
  // A null message means that only the refusal is checked. In the first duration case, 8 * 2^30 *
  // 4 is 2^35 bytes, a product that would wrap to 0 in 32 bits and pass the size check.
  const struct {
    std::string bytes;
    int32 states;
    bool duration;
    const char* message;
  } cases[] = {
      {"", 2, false, "Failed to read dimension"},
      {Le32(2) + Le32(2), 2, false, "Failed to read number of pdfs"},
      {good.substr(0, good.size() - 4), 2, false, nullptr},
      {Le32(2) + Le32(0x7FFFFFFF) + Le32(0), 2, false, nullptr},
      {Le32(-3) + Le32(1) + Le32(1), 2, false, "Invalid dimension: -3"},
      {Le32(1 << 30) + Le32(1) + Le32(1), 2, false, nullptr},
      {Le32(2) + Le32(-1) + Le32(1), 2, false, "Invalid number of pdfs: -1"},
      // Dimension 0 with a huge count is bounded by the file.
      {Le32(0) + Le32(0x7FFFFFFF) + Le32(0), 2, false, nullptr},
      {Le32(0x40000000), 4, true, nullptr},
      {Le32(-1), 4, true, nullptr},
      {Le32(1) + Floats({1, 2}), 2, true, nullptr},
      {good, -1, false, "Invalid number of states: -1"},
  };
  for (const auto& c : cases) {
    LogCapture log;
    Source source(GetParam(), c.bytes);
    StandardPdfPool pool;
    EXPECT_FALSE(pool.Load(source.get(), c.states, c.duration))
        << c.bytes.size();
    if (c.message != nullptr) {
      const std::vector<std::string> texts = log.Texts();
      // Searched for among all messages, as one failure may log several: a count of -1 is reported
      // by ReadCounts and then again by Load.
      EXPECT_NE(std::find(texts.begin(), texts.end(), c.message), texts.end())
          << log.text();
    }
  }
  // Truncated inside the variances: refused before anything is read.
  LogCapture log;
  // The header takes 12 bytes and the three PDFs 48; with the last float cut off, 44 remain for
  // the bodies.
  Source source(GetParam(), good.substr(0, good.size() - 4));
  StandardPdfPool pool;
  EXPECT_FALSE(pool.Load(source.get(), 2, false));
  EXPECT_NE(log.text().find("Truncated PDF pool"), std::string::npos);
}

TEST_P(StandardPdfPoolTest, F0RecordsReadTheirVoicing) {
  // Multi-space: D = 1, one state with three PDFs.
  const std::string multi =
      Le32(1) + Le32(3) + Floats({4.5f, 0.1f, 0.6f, 0.395f}) +
      Floats({4.6f, 0.2f, 0.5f, 0.5f}) + Floats({4.7f, 0.3f, 0.0f, 1.0f});
  Source source(GetParam(), multi);
  StandardF0PdfPool pool;
  ASSERT_TRUE(pool.Load(source.get(), 1, false));
  EXPECT_TRUE(pool.pdf(0, 0).voiced);
  EXPECT_FLOAT_EQ(pool.pdf(0, 0).voiced_weight, 0.6f);
  // An even split lies on the threshold and must come out as unvoiced.
  EXPECT_FALSE(pool.pdf(0, 1).voiced);
  Pdf pdf;
  bool voiced = true;
  ASSERT_TRUE(pool.GetPdf(0, 2, &pdf, &voiced));
  EXPECT_FALSE(voiced);
  EXPECT_EQ(pdf, (Pdf{{4.7f, 0.3f}}));
  // Saved and reloaded: voiced PDFs get weight 1.
  const std::string saved =
      Saved([&](tts::FileResource* f) { return pool.Save(f, 1); });
  Source again_source(GetParam(), saved);
  StandardF0PdfPool again;
  ASSERT_TRUE(again.Load(again_source.get(), 1, false));
  // Holds although the first weight changed from 0.6 to 1, because Equals looks at the voicing and
  // not at the weight.
  EXPECT_TRUE(again.Equals(pool, 0.0f));
  EXPECT_FLOAT_EQ(again.pdf(0, 0).voiced_weight, 1.0f);

  // Weights that do not sum to one are refused.
  Source bad(GetParam(), Le32(1) + Le32(1) + Floats({4.5f, 0.1f, 0.6f, 0.3f}));
  EXPECT_FALSE(pool.Load(bad.get(), 1, false));
  Source negative(GetParam(),
                  Le32(1) + Le32(1) + Floats({4.5f, 0.1f, -0.1f, 1.1f}));
  // These weights do add up to one, so only the sign check can refuse them.
  EXPECT_FALSE(pool.Load(negative.get(), 1, false));

  // GTD: D = 3, voiced when the weight is at most 0.5.
  const std::string gtd = Le32(3) + Le32(2) + Floats({1, 2, 3, 4, 5, 6, 0.5f}) +
                          Floats({1, 2, 3, 4, 5, 6, 0.7f});
  Source gtd_source(GetParam(), gtd);
  ASSERT_TRUE(pool.Load(gtd_source.get(), 1, true));
  // The weight 0.5 sits on the GTD threshold and is voiced, unlike the even split in the
  // multi-space record above.
  EXPECT_TRUE(pool.pdf(0, 0).voiced);
  EXPECT_FALSE(pool.pdf(0, 1).voiced);
  EXPECT_EQ(pool.pdf(0, 1).pairs, (Pdf{{1, 4}, {2, 5}, {3, 6}}));
  LogCapture log;
  // The count is 0, so the size check would have nothing to object to; the dimension alone must
  // cause the refusal.
  Source wrong(GetParam(), Le32(1) + Le32(0));
  EXPECT_FALSE(pool.Load(wrong.get(), 1, true));
  EXPECT_EQ(log.Texts(),
            std::vector<std::string>{"hmm: Expecting GTD F0 distribution"});
}

INSTANTIATE_TEST_SUITE_P(Kinds, StandardPdfPoolTest,
                         ::testing::Values(Kind::kStdio, Kind::kMemory),
                         ::zovoru::kelvo::testutil::KindName);

}  // namespace
}  // namespace hmm
}  // namespace kelvo
}  // namespace zovoru
