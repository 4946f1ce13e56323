/*
 * Checks how quantized pools decode, compare, save and load. The first tests fill pools by hand
 * with codebooks whose values reveal which entry was read. The parameterized ones quantize or fill
 * a pool, save it to a string and load it back from both a stdio and a memory source, since Load
 * takes a different path for each. They also pin down exact record sizes and the refusal of
 * damaged records.
 */
#include "zovoru/kelvo/engine/hmm/pdf_pools/quantized_pdf_pool.h"

#include <cmath>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "zovoru/kelvo/engine/common/core/stored_form_testutil.h"

namespace zovoru {
namespace kelvo {
namespace hmm {
namespace {

using ::testing::HasSubstr;
using ::zovoru::kelvo::testutil::Kind;
using ::zovoru::kelvo::testutil::LogCapture;
using ::zovoru::kelvo::testutil::Saved;
using ::zovoru::kelvo::testutil::Source;

// Codebooks whose entry i of dimension d is 1000 d + i (means) and
// -(1000 d + i) (variances), so that a decoded value names its entry.
template <typename T>
void NamedCodebooks(int dimension, std::vector<float>* means,
                    std::vector<float>* variances) {
  // Both vectors are dimension-major, as Fill expects. The step of 1000 exceeds the largest book
  // of 256 entries, so values of different dimensions cannot be confused: 2026 can only be entry
  // 26 of dimension 2.
  for (int d = 0; d < dimension; ++d) {
    for (int i = 0; i < QuantizedPdfPool<T>::kMeanEntries; ++i) {
      means->push_back(1000.0f * d + i);
    }
    for (int i = 0; i < QuantizedPdfPool<T>::kVarianceEntries; ++i) {
      variances->push_back(-(1000.0f * d + i));
    }
  }
}

TEST(QuantizedPdfPoolTest, CodesDecodeToTheirEntries) {
  {
    std::vector<float> means, variances;
    NamedCodebooks<uint16>(3, &means, &variances);
    QuantizedPdfPool<uint16> pool;
    const uint16 code = (26 << 8) | 7;
    // One state with a single PDF of three codes. The code under test sits in the last dimension,
    // so a wrong offset into either codebook would show in the value.
    ASSERT_TRUE(pool.Fill(3, {{0, 0, code}}, means, variances));
    Pdf pdf;
    ASSERT_TRUE(pool.GetPdf(0, 0, &pdf));
    EXPECT_EQ(pdf[2].first, 2026.0f);
    EXPECT_EQ(pdf[2].second, -2007.0f);
    // Index 1 is past the only PDF, and state 1 past the only state, for which num_pdfs gives 0.
    EXPECT_FALSE(pool.GetPdf(0, 1, &pdf));
    EXPECT_FALSE(pool.GetPdf(1, 0, &pdf));
  }
  {
    std::vector<float> means, variances;
    NamedCodebooks<uint8>(1, &means, &variances);
    QuantizedPdfPool<uint8> pool;
    // 0xFF has all bits set and decodes to the last entries, 31 and 7. 0x08 is the lowest mean bit
    // alone: entry 1 of the means and entry 0 of the variances, stored as -0.0f, which compares
    // equal to 0.0f.
    ASSERT_TRUE(pool.Fill(1, {{0xFF, 0x08}}, means, variances));
    Pdf pdf;
    ASSERT_TRUE(pool.GetPdf(0, 0, &pdf));
    EXPECT_EQ(pdf[0], std::make_pair(31.0f, -7.0f));
    ASSERT_TRUE(pool.GetPdf(0, 1, &pdf));
    EXPECT_EQ(pdf[0], std::make_pair(1.0f, 0.0f));
  }
}

TEST(QuantizedPdfPoolTest, EqualsReportsFirstDifference) {
  std::vector<float> means, variances;
  NamedCodebooks<uint16>(2, &means, &variances);
  QuantizedPdfPool<uint16> a, b;
  // One state with two PDFs of dimension 2; the pools differ in the last code.
  ASSERT_TRUE(a.Fill(2, {{1, 2, 3, 4}}, means, variances));
  ASSERT_TRUE(b.Fill(2, {{1, 2, 3, 5}}, means, variances));
  LogCapture log;
  // A differing code: unequal without a message of its own.
  EXPECT_FALSE(a.Equals(b, 0.0f));
  EXPECT_TRUE(log.empty());
  std::vector<float> shifted = variances;
  // The first variance follows 2 * 256 means, hence id 512 in the message below. The shift of 0.5
  // is exact in binary, so the comparison at the tolerance itself is reliable.
  shifted[0] += 0.5f;
  ASSERT_TRUE(b.Fill(2, {{1, 2, 3, 4}}, means, shifted));
  // A difference equal to the tolerance passes.
  EXPECT_TRUE(a.Equals(b, 0.5f));
  EXPECT_FALSE(a.Equals(b, 0.25f));
  EXPECT_THAT(log.text(), HasSubstr("Quantized PDF codebook (id 512)"));
  // The same four codes split over two states: the number of states is compared before any code.
  ASSERT_TRUE(b.Fill(2, {{1, 2}, {3, 4}}, means, variances));
  EXPECT_FALSE(a.Equals(b, 0.0f));
  EXPECT_THAT(log.text(), HasSubstr("Number of states mismatch: (this 1) vs "
                                    "(other 2)"));
}

// States with 2, 1 and 1 PDFs of dimension 3; PDF j voiced when even.
StandardF0PdfPool MakeF0Pool() {
  // The counter n runs on across the states, from 0 to 3, and gives each PDF its own values, while
  // j starts again in each state. Thus the only unvoiced PDF is the second one of state 0.
  StandardF0PdfPool pool;
  pool.set_dimension(3);
  pool.mutable_states()->resize(3);
  int n = 0;
  for (int s = 0; s < 3; ++s) {
    for (int j = 0; j < (s == 0 ? 2 : 1); ++j, ++n) {
      F0Pdf pdf;
      pdf.pairs = {{4.5f + 0.1f * n, 0.01f * (n + 1)},
                   {-0.2f * n, 0.5f},
                   {0.3f * n, 0.02f + 0.01f * n}};
      pdf.voiced = j % 2 == 0;
      (*pool.mutable_states())[s].push_back(pdf);
    }
  }
  return pool;
}

// The parameter chooses the source of the record: with kStdio the loaded pool owns copies, with
// kMemory it points into the source, which must therefore live as long as the pool.
class QuantizedPoolKindTest : public ::testing::TestWithParam<Kind> {};

TEST_P(QuantizedPoolKindTest, F0PoolRoundTripsAndMatchesFloatPool) {
  const StandardF0PdfPool standard = MakeF0Pool();
  QuantizedF0PdfPool<uint16> pool;
  ASSERT_TRUE(pool.Quantize(standard));
  LogCapture log;
  const std::string bytes =
      Saved([&](tts::FileResource* f) { return pool.Save(f, 3); });
  // Index 2 + 6 + 24 bytes, codebooks 3 x 2048, voicing 12.
  EXPECT_EQ(bytes.size(), 6188u);
  // The pool record takes 32 + 6144 = 6176 bytes and the voicing 12 more.
  EXPECT_THAT(log.text(), HasSubstr("(F0 pdf) Encoded in 6188 bytes"));

  // The extra bytes show that Load stops at the end of its own record instead of consuming
  // whatever is left.
  Source source(GetParam(), bytes + "tail");
  QuantizedF0PdfPool<uint16> loaded;
  ASSERT_TRUE(loaded.Load(source.get(), 3));
  EXPECT_EQ(source->Tell(), static_cast<int64>(bytes.size()));
  EXPECT_EQ(loaded.owns_data(), GetParam() == Kind::kStdio);
  // Ownership takes part in the comparison: a pool used in place differs.
  EXPECT_EQ(loaded.Equals(pool, 0.0f), GetParam() == Kind::kStdio);
  // Few distinct values: the codebooks hold each of them exactly.
  for (int s = 0; s < 3; ++s) {
    for (int j = 0; j < standard.num_pdfs(s); ++j) {
      Pdf pdf;
      bool voiced = false;
      ASSERT_TRUE(loaded.GetPdf(s, j, &pdf, &voiced));
      EXPECT_EQ(voiced, standard.pdf(s, j).voiced);
      ASSERT_EQ(pdf.size(), 3u);
      for (int d = 0; d < 3; ++d) {
        EXPECT_NEAR(pdf[d].first, standard.pdf(s, j).pairs[d].first, 1e-5);
        EXPECT_NEAR(pdf[d].second, standard.pdf(s, j).pairs[d].second, 1e-5);
      }
    }
  }
  // Saving the loaded pool gives the same bytes for both kinds, as Save reads through the pointers
  // whoever owns the data.
  EXPECT_EQ(Saved([&](tts::FileResource* f) { return loaded.Save(f, 3); }),
            bytes);

  // Every cut is refused, the codebooks included.
  for (size_t cut : {size_t{1}, size_t{7}, size_t{40}, bytes.size() - 20}) {
    // The cuts fall inside the dimension (1), the last count (7) and the codebooks (40, which is 8
    // bytes past the index of 32). The last one removes the 12 voicing bytes and 8 bytes of
    // codebooks.
    Source truncated(GetParam(), bytes.substr(0, cut));
    QuantizedF0PdfPool<uint16> broken;
    EXPECT_FALSE(broken.Load(truncated.get(), 3)) << cut;
  }
  // A count far beyond the bytes present is refused before it sizes anything.
  std::string huge = bytes;
  // Bytes 2 and 3 hold the count of state 0, which becomes 65535. The total of 65537 PDFs would
  // need 65537 * 3 * 2 = 393222 bytes of codes, far more than the record has.
  huge[2] = '\xFF';
  huge[3] = '\xFF';
  Source bad(GetParam(), huge);
  QuantizedF0PdfPool<uint16> broken;
  EXPECT_FALSE(broken.Load(bad.get(), 3));
}

TEST_P(QuantizedPoolKindTest, EightBitPoolQuantizesManyValues) {
  // 40 distinct means 0.05 apart in one dimension: 32 entries approximate
  // them within two steps.
  StandardPdfPool standard;
  standard.set_dimension(1);
  standard.mutable_states()->resize(2);
  // Even j go to state 0 and odd j to state 1, 20 PDFs each. The 40 means exceed the 32 entries
  // and go through the quantizer, while the 8 distinct variances fit their book exactly, hence the
  // much tighter bound on them below.
  for (int j = 0; j < 40; ++j) {
    (*standard.mutable_states())[j % 2].push_back(
        Pdf{{0.05f * j, 0.001f * (j % 8 + 1)}});
  }
  QuantizedPdfPool<uint8> pool;
  ASSERT_TRUE(pool.Quantize(standard));
  const std::string bytes =
      Saved([&](tts::FileResource* f) { return pool.Save(f, 2); });
  // The record has 2 + 4 + 40 = 46 bytes of index, 2 of padding and 40 floats of codebooks, 208
  // bytes in all.
  EXPECT_EQ(bytes.size(), pool.EncodedSize());
  EXPECT_EQ(bytes.size() % 4, 0u);
  Source source(GetParam(), bytes);
  QuantizedPdfPool<uint8> loaded;
  ASSERT_TRUE(loaded.Load(source.get(), 2));
  for (int s = 0; s < 2; ++s) {
    for (int j = 0; j < 20; ++j) {
      Pdf pdf;
      ASSERT_TRUE(loaded.GetPdf(s, j, &pdf));
      EXPECT_NEAR(pdf[0].first, standard.pdf(s, j)[0].first, 0.11);
      EXPECT_NEAR(pdf[0].second, standard.pdf(s, j)[0].second, 1e-6);
    }
  }
}

TEST_P(QuantizedPoolKindTest, EmptyPoolsAreDimensionPaddingAndNoCodebooks) {
  QuantizedPdfPool<uint16> pool;
  // With dimension 0 and no states, empty codebooks have the right size. The record is then the
  // two-byte dimension and two bytes of padding.
  ASSERT_TRUE(pool.Fill(0, {}, {}, {}));
  const std::string bytes =
      Saved([&](tts::FileResource* f) { return pool.Save(f, 0); });
  EXPECT_EQ(bytes, std::string(4, '\0'));
  Source source(GetParam(), bytes);
  QuantizedPdfPool<uint16> loaded;
  ASSERT_TRUE(loaded.Load(source.get(), 0));
  EXPECT_EQ(loaded.dimension(), 0);
}

// Runs each of the parameterized tests above once per kind of source.
INSTANTIATE_TEST_SUITE_P(Kinds, QuantizedPoolKindTest,
                         ::testing::Values(Kind::kStdio, Kind::kMemory));

}  // namespace
}  // namespace hmm
}  // namespace kelvo
}  // namespace zovoru
