/*
 * Checks the pair comparison and the list comparison built on it, both by result and by what
 * reaches the log. The log is cleared between steps, so each check sees only the messages of the
 * calls since then.
 */
#include "zovoru/kelvo/engine/hmm/pdf_pools/pdf_comparator.h"

#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "zovoru/kelvo/engine/common/core/stored_form_testutil.h"

namespace zovoru {
namespace kelvo {
namespace hmm {
namespace {

using ::testing::HasSubstr;
using ::zovoru::kelvo::testutil::LogCapture;

TEST(PdfComparatorTest, PairsAndLists) {
  LogCapture log;
  // The means are 0.05 apart, inside a tolerance of 0.1 but outside the 0.01 used below.
  EXPECT_TRUE(PdfComparator::Compare({1.0f, 0.5f}, {1.05f, 0.5f}, 0.1f));
  EXPECT_TRUE(log.empty());
  EXPECT_FALSE(PdfComparator::Compare({1.0f, 0.5f}, {1.05f, 0.5f}, 0.01f));
  EXPECT_THAT(log.text(), HasSubstr("PDF mismatch for means"));
  log.Clear();
  EXPECT_FALSE(PdfComparator::Compare({1.0f, 0.5f}, {1.0f, 0.7f}, 0.1f));
  EXPECT_THAT(log.text(), HasSubstr("PDF mismatch for variances"));
  log.Clear();

  const std::vector<Pdf> a = {{{1.0f, 0.5f}}, {}};
  EXPECT_TRUE(PdfListsEqual(a, a, 0.0f));
  EXPECT_TRUE(PdfListsEqual(std::vector<Pdf>{}, std::vector<Pdf>{}, 0.0f));
  // Different lengths of the lists or of a PDF: unequal, not logged.
  EXPECT_FALSE(PdfListsEqual(a, std::vector<Pdf>{{{1.0f, 0.5f}}}, 0.0f));
  // The first PDFs have one and two pairs, so the sizes settle it before any pair is compared.
  EXPECT_FALSE(PdfListsEqual(
      a, std::vector<Pdf>{{{1.0f, 0.5f}, {0.0f, 0.0f}}, {}}, 0.0f));
  EXPECT_TRUE(log.empty());
  EXPECT_FALSE(PdfListsEqual(a, std::vector<Pdf>{{{1.2f, 0.5f}}, {}}, 0.1f));
  EXPECT_THAT(log.text(), HasSubstr("PDF mismatch for means"));

  // F0 records: only the pairs count.
  F0Pdf voiced;
  voiced.pairs = {{4.5f, 0.1f}};
  voiced.voiced = true;
  voiced.voiced_weight = 1.0f;
  F0Pdf unvoiced = voiced;
  unvoiced.voiced = false;
  unvoiced.voiced_weight = 0.0f;
  // Voicing flag and weight differ, yet the lists are equal even at tolerance 0.
  EXPECT_TRUE(PdfListsEqual(std::vector<F0Pdf>{voiced},
                            std::vector<F0Pdf>{unvoiced}, 0.0f));
}

}  // namespace
}  // namespace hmm
}  // namespace kelvo
}  // namespace zovoru
