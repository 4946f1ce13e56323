/*
 * Builds pools with CopyFrom, saves them to bytes, loads the bytes back and checks values, sizes,
 * read position and ownership, mostly once through stdio and once from memory. The two sources
 * take different paths: an in-memory load points into the source's bytes, while a stdio load owns
 * a copy. In the round trips the Source is therefore declared before the pool that loads from it,
 * so that it outlives the pool. Damaged or cut bytes must make Load return false. The last tests
 * cover the scalar quantizer and the compression option.
 */
#include "zovoru/kelvo/engine/hmm/pdf_pools/binary_pdf_pool.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "zovoru/kelvo/engine/common/core/stored_form_testutil.h"
#include "zovoru/kelvo/engine/hmm/pdf_pools/scalar_quantizer.h"

namespace zovoru {
namespace kelvo {
namespace hmm {
namespace {

using ::zovoru::kelvo::testutil::Kind;
using ::zovoru::kelvo::testutil::LogCapture;
using ::zovoru::kelvo::testutil::Saved;
using ::zovoru::kelvo::testutil::SaveToBytes;
using ::zovoru::kelvo::testutil::Source;

// S states; state s has s + 1 PDFs of dimension 2; PDF j voiced when even.
StandardF0PdfPool MakeF0Pool(int states) {
  StandardF0PdfPool pool;
  pool.set_dimension(2);
  pool.mutable_states()->resize(states);
  for (int s = 0; s < states; ++s) {
    for (int j = 0; j <= s; ++j) {
      F0Pdf pdf;
      // The second pair alone tells state and index apart, so a lookup that lands on the wrong PDF
      // shows. State 2, PDF 1 holds (2.5, 0.1) and (-1, 0.6).
      pdf.pairs = {{s + 0.5f * j, 0.1f}, {-1.0f * j, 0.2f * (s + 1)}};
      pdf.voiced = j % 2 == 0;
      (*pool.mutable_states())[s].push_back(pdf);
    }
  }
  return pool;
}

class BinaryPdfPoolTest : public ::testing::TestWithParam<Kind> {};

TEST_P(BinaryPdfPoolTest, F0PoolRoundTripsWithPadding) {
  // The pool records take 2, 252 and 350 bytes, so the voicing record needs 2, 0 and 2 bytes of
  // padding before it.
  for (int states : {0, 5, 6}) {
    const StandardF0PdfPool standard = MakeF0Pool(states);
    BinaryF0PdfPool pool;
    ASSERT_TRUE(pool.CopyFrom(standard));
    const std::string bytes =
        Saved([&](tts::FileResource* f) { return pool.Save(f, states); });
    EXPECT_EQ(bytes.size(), pool.EncodedSize());
    EXPECT_EQ(bytes.size() % 4, 0u);
    const size_t record = 2 + 2 * states + 8 * 2 * (states * (states + 1) / 2);
    // Taking off the pool record, the two 4-byte voicing counts and the voicing words leaves only
    // the padding.
    EXPECT_EQ(bytes.size() - record - 8 - 4 * pool.voicing().bits().num_words(),
              states % 2 == 0 ? 2u : 0u)
        << states;
    // The extra bytes show that Load stops at the end of its own record instead of reading to the
    // end of the file.
    Source source(GetParam(), bytes + "tail");
    BinaryF0PdfPool loaded;
    ASSERT_TRUE(loaded.Load(source.get(), states));
    EXPECT_EQ(source->Tell(), static_cast<int64>(bytes.size()));
    EXPECT_EQ(loaded.owns_data(), GetParam() == Kind::kStdio);
    for (int s = 0; s < states; ++s) {
      ASSERT_EQ(loaded.num_pdfs(s), s + 1);
      for (int j = 0; j <= s; ++j) {
        Pdf pdf;
        bool voiced = false;
        ASSERT_TRUE(loaded.GetPdf(s, j, &pdf, &voiced));
        EXPECT_EQ(pdf, standard.pdf(s, j).pairs);
        EXPECT_EQ(voiced, j % 2 == 0);
      }
      Pdf pdf;
      // State s has PDFs 0 to s, so s + 1 is the first index past its end.
      EXPECT_FALSE(loaded.GetPdf(s, s + 1, &pdf, nullptr));
    }
    EXPECT_EQ(
        Saved([&](tts::FileResource* f) { return loaded.Save(f, states); }),
        bytes);
    // Ownership takes part in the comparison.
    LogCapture log;
    // The copied pool owns its data, so only the stdio load can equal it. Tolerance 0 asks for the
    // very same floats.
    EXPECT_EQ(loaded.Equals(pool, 0.0f), GetParam() == Kind::kStdio);
  }
}

TEST(BinaryPdfPoolTest, VoicingOfLoadedAndCopiedPoolsDiffer) {
  const StandardF0PdfPool standard = MakeF0Pool(3);
  BinaryF0PdfPool pool;
  ASSERT_TRUE(pool.CopyFrom(standard));
  const std::string bytes =
      Saved([&](tts::FileResource* f) { return pool.Save(f, 3); });
  // Both sources hold the same bytes, so ownership is all that can set the two voicings apart.
  Source memory(Kind::kMemory, bytes);
  Source stdio(Kind::kStdio, bytes);
  BinaryF0PdfPool mapped;
  BinaryF0PdfPool copied;
  ASSERT_TRUE(mapped.Load(memory.get(), 3));
  ASSERT_TRUE(copied.Load(stdio.get(), 3));
  LogCapture log;
  EXPECT_FALSE(mapped.voicing().Equals(copied.voicing()));
  EXPECT_EQ(log.Texts(), std::vector<std::string>{"Voicing differs!"});
  EXPECT_TRUE(copied.Equals(pool, 0.0f));
}

TEST_P(BinaryPdfPoolTest, RegularPoolRoundTripsAndDamageIsRefused) {
  StandardPdfPool standard;
  standard.set_dimension(3);
  *standard.mutable_states() = {{Pdf{{1, 2}, {3, 4}, {5, 6}}}, {}};
  BinaryPdfPool pool;
  ASSERT_TRUE(pool.CopyFrom(standard));
  const std::string bytes =
      Saved([&](tts::FileResource* f) { return pool.Save(f, 2); });
  // Dimension, two counts and three float pairs make 30 bytes. The plain pool record ends there,
  // without padding to a multiple of 4.
  EXPECT_EQ(bytes.size(), 2 + 4 + 24u);
  {
    Source source(GetParam(), bytes);
    BinaryPdfPool loaded;
    ASSERT_TRUE(loaded.Load(source.get(), 2));
    EXPECT_EQ(loaded.PdfCounts(), (std::vector<int32>{1, 0}));
    Pdf pdf;
    ASSERT_TRUE(loaded.GetPdf(0, 0, &pdf));
    EXPECT_EQ(pdf, (Pdf{{1, 2}, {3, 4}, {5, 6}}));
  }
  // S = 0 reads only the dimension.
  Source empty(GetParam(), std::string("\x03\x00", 2));
  BinaryPdfPool none;
  EXPECT_TRUE(none.Load(empty.get(), 0));
  // Every proper prefix is tried, so the cut falls inside the dimension, the counts and the floats
  // in turn.
  for (size_t cut = 0; cut < bytes.size(); ++cut) {
    LogCapture log;
    Source source(GetParam(), bytes.substr(0, cut));
    BinaryPdfPool loaded;
    EXPECT_FALSE(loaded.Load(source.get(), 2)) << cut;
  }
  // Huge counts and dimensions.
  std::string huge = bytes;
  // The dimension becomes 65535, so the single PDF would need 524280 bytes where only 24 are left.
  huge[0] = huge[1] = static_cast<char>(0xFF);
  LogCapture log;
  Source source(GetParam(), huge);
  BinaryPdfPool loaded;
  EXPECT_FALSE(loaded.Load(source.get(), 2));
  Source states(GetParam(), bytes);
  // The bytes are intact here. The state count alone, above 65535, is what Load must refuse.
  EXPECT_FALSE(loaded.Load(states.get(), 70000));
}

TEST_P(BinaryPdfPoolTest, ShortVoicingIsRefused) {
  BinaryF0PdfPool pool;
  ASSERT_TRUE(pool.CopyFrom(MakeF0Pool(3)));
  std::string bytes =
      Saved([&](tts::FileResource* f) { return pool.Save(f, 3); });
  // The bit count of the voicing record (6 PDFs) made 5.
  const size_t bit_count =
      bytes.size() - 4 * pool.voicing().bits().num_words() - 4;
  ASSERT_EQ(bytes[bit_count], 6);
  // State 2 starts at offset 1 + 2 = 3, so its PDF 2 owns bit 5, which a count of 5 bits (0 to 4)
  // no longer covers.
  bytes[bit_count] = 5;
  LogCapture log;
  Source source(GetParam(), bytes);
  BinaryF0PdfPool loaded;
  EXPECT_FALSE(loaded.Load(source.get(), 3));
  for (size_t cut = 0; cut < bytes.size(); cut += 3) {
    Source truncated(GetParam(), bytes.substr(0, cut));
    EXPECT_FALSE(loaded.Load(truncated.get(), 3));
  }
}

TEST(BinaryPdfPoolTest, SavingToAReadOnlyFileFails) {
  BinaryPdfPool pool;
  StandardPdfPool standard;
  standard.set_dimension(1);
  *standard.mutable_states() = {{Pdf{{1, 2}}}};
  ASSERT_TRUE(pool.CopyFrom(standard));
  // The in-memory source takes no writes, so Save must report the failure of its first one.
  Source source(Kind::kMemory, "");
  EXPECT_FALSE(pool.Save(source.get(), 1));
}

// Each TEST_P above runs once per kind; the plain TEST cases run once and pick their own sources.
INSTANTIATE_TEST_SUITE_P(Kinds, BinaryPdfPoolTest,
                         ::testing::Values(Kind::kStdio, Kind::kMemory),
                         ::zovoru::kelvo::testutil::KindName);

// --- Quantizer and compression option

TEST(ScalarQuantizerTest, LloydPasses) {
  std::vector<float> codebook;
  // The codewords settle on the means of {1, 2} and {3, 4}.
  ScalarQuantizer::Quantize({1, 2, 3, 4}, 2, 100, &codebook, false, 1e-6f);
  EXPECT_EQ(codebook, (std::vector<float>{1.5f, 3.5f}));
  // Fewer values than codewords: all go to codeword 0.
  ScalarQuantizer::Quantize({5, 7}, 4, 100, &codebook, false, 1e-6f);
  EXPECT_EQ(codebook, (std::vector<float>{6, 0, 0, 0}));
  // Empty input also clears what the previous call left in the codebook.
  ScalarQuantizer::Quantize({}, 4, 100, &codebook, false, 1e-6f);
  EXPECT_TRUE(codebook.empty());
  // A codebook that fits exactly runs to the pass limit and logs.
  LogCapture log;
  ScalarQuantizer::Quantize({1, 1, 2, 2}, 2, 3, &codebook, true, 1e-6f);
  EXPECT_EQ(codebook, (std::vector<float>{1, 2}));
  EXPECT_EQ(log.Texts(), std::vector<std::string>{"Done. rmqe: 0.000000"});
  float nearest = 0.0f;
  // 2.5 is equally far from both codewords, and the tie goes to the lower index.
  EXPECT_EQ(ScalarQuantizer::FindNearest({2, 3}, &nearest, 2.5f), 0);
  EXPECT_EQ(nearest, 2.0f);
  EXPECT_EQ(ScalarQuantizer::FindNearest({}, &nearest, 2.5f), -1);
}

TEST(CompressionTypeTest, ReadsOnlyKnownKinds) {
  TreeMap params;
  EXPECT_EQ(GetCompressionType(params), 0);
  for (int kind : {4, -1, 0, 2, 3}) {
    // Each value overwrites the one before. Kinds 1 to 3 read back as they are, while 4 and -1
    // read as 0, the same as an unset option.
    SetCompressionType(&params, kind);
    EXPECT_EQ(GetCompressionType(params), kind >= 1 && kind <= 3 ? kind : 0);
  }
  // The loop left kind 3 stored, so reading 0 shows that the string replaced it and is not parsed
  // as a number, whereas the float below is accepted.
  params.Set("hmm_compression", new Val(Val::MakeString("2")));
  EXPECT_EQ(GetCompressionType(params), 0);
  params.Set("hmm_compression", new Val(Val::MakeFloat(1.0f)));
  EXPECT_EQ(GetCompressionType(params), 1);
}

}  // namespace
}  // namespace hmm
}  // namespace kelvo
}  // namespace zovoru
