/*
 * Checks a compactor that stores arc labels as small codes, a label's code being its position in
 * an ascending label list, with one list for input and one for output. The tests go from codes in
 * memory, through the serialized block and back, to blocks that Read must refuse with a logged
 * reason and labels that must end the process. Block builds the bytes by hand, so the stored
 * layout is checked against something other than Write itself.
 */
#include "zovoru/portable/grm/label_densifying_compactor.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace nlp_fst {
namespace {

using fst::StdArc;
using D1124 = LabelDensifyingCompactor<StdArc, uint8, uint8>;
using D2224 = LabelDensifyingCompactor<StdArc, uint16, uint16>;
using D4424 = LabelDensifyingCompactor<StdArc, uint32, uint32>;

// Little-endian bytes of a compactor block.
std::string Block(int32 version, const std::vector<int64>& counts_and_labels) {
  std::ostringstream strm;
  WriteLittleEndian(strm, version);
  // counts are int64, labels int32: the caller interleaves them, a count
  // followed by that many labels.
  size_t i = 0;
  // Position alone decides whether an entry is a count or a label: {3, 0, 7, 65536, 1, 1} gives
  // count 3 with three labels, then count 1 with label 1, 36 bytes with the version.
  while (i < counts_and_labels.size()) {
    const int64 n = counts_and_labels[i++];
    WriteLittleEndian(strm, n);
    // The second condition lets a count promise more labels than follow, which is how the
    // truncated blocks are made; count -1 writes no labels.
    for (int64 k = 0; k < n && i < counts_and_labels.size(); ++k) {
      WriteLittleEndian(strm, static_cast<int32>(counts_and_labels[i++]));
    }
  }
  return strm.str();
}

TEST(LabelDensifyingCompactorTest, CodesFollowAscendingLabels) {
  const D1124 c(std::set<int>{17, 0, 5}, std::set<int>{100000, 3});
  EXPECT_EQ((std::vector<int>{0, 5, 17}), c.InputLabels());
  EXPECT_EQ((std::vector<int>{3, 100000}), c.OutputLabels());
  EXPECT_EQ("low_order_label_densifying_1124", D1124::Type());
  EXPECT_EQ("low_order_label_densifying_4424", D4424::Type());

  // 17 is at index 2 of {0, 5, 17} and 100000 at index 1 of {3, 100000}, so both fit 8-bit codes.
  const D1124::Element e = c.Compact(0, StdArc(17, 100000, 0.25, 9));
  EXPECT_EQ(2, e.ilabel);
  EXPECT_EQ(1, e.olabel);
  const StdArc arc = c.Expand(0, e);
  EXPECT_EQ(17, arc.ilabel);
  EXPECT_EQ(100000, arc.olabel);
  EXPECT_EQ(0.25f, arc.weight.Value());
  EXPECT_EQ(9, arc.nextstate);

  // The final weight keeps the reserved code and never meets the lists.
  const D1124::Element final_element =
      c.Compact(3, StdArc(kNoLabel, kNoLabel, 0.5, kNoStateId));
  EXPECT_EQ(255, final_element.ilabel);
  EXPECT_EQ(kNoLabel, c.Expand(3, final_element).ilabel);
  EXPECT_TRUE(c.ValidElement(final_element));

  D1124::Element outside = e;
  // The output list has codes 0 and 1, so 2 is the first code without a label.
  outside.olabel = 2;
  EXPECT_FALSE(c.ValidElement(outside));
  EXPECT_TRUE(c.ValidElement(e));
}

TEST(LabelDensifyingCompactorTest, BlockRoundTrip) {
  const D2224 c(std::set<int>{0, 65536, 7}, std::set<int>{1});
  std::ostringstream out;
  EXPECT_TRUE(c.Write(out));
  EXPECT_EQ(Block(1, {3, 0, 7, 65536, 1, 1}), out.str());

  std::istringstream in(out.str());
  std::unique_ptr<D2224> read(D2224::Read(in));
  ASSERT_NE(nullptr, read);
  EXPECT_EQ(c.InputLabels(), read->InputLabels());
  EXPECT_EQ(c.OutputLabels(), read->OutputLabels());
  // A read compactor expands what the original compacted.
  const StdArc arc = read->Expand(0, c.Compact(0, StdArc(65536, 1, 2, 4)));
  EXPECT_EQ(65536, arc.ilabel);
  EXPECT_EQ(1, arc.olabel);

  std::istringstream empty(Block(1, {0, 0}));
  read.reset(D2224::Read(empty));
  ASSERT_NE(nullptr, read);
  EXPECT_TRUE(read->InputLabels().empty());
  EXPECT_TRUE(read->OutputLabels().empty());
}

TEST(LabelDensifyingCompactorTest, DamagedBlocksAreRefused) {
  // In the short list, count 3 needs 12 bytes but two labels leave 8. Count 60000 is within the
  // limit of 65535, so only the check against the remaining bytes can refuse it.
  const struct {
    const char* name;
    std::string bytes;
    const char* record;
  } cases[] = {
      {"no version", "", "Failed to read version"},
      // A damaged version byte is an error like the others, not the end of
      // the process.
      {"wrong version", Block(2, {0, 0}),
       "LabelDensifyingCompactor::Read: wrong file version: 2, expecting: 1"},
      {"no count", Block(1, {}), "Failed to read the input-label count"},
      {"short list", Block(1, {3, 1, 2}),
       "3 input labels but only 8 bytes left"},
      {"no output count", Block(1, {1, 4}),
       "Failed to read the output-label count"},
      {"negative count", Block(1, {-1}), "Bad input-label count -1"},
      {"count beyond the codes", Block(1, {0, 70000}),
       "Bad output-label count 70000 (at most 65535)"},
      {"count beyond the stream", Block(1, {60000, 1, 2, 3}),
       "60000 input labels but only 12 bytes left"},
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(t.name);
    std::istringstream in(t.bytes);
    // The capture spans just the Read call, so one case's log cannot satisfy another.
    testing::internal::CaptureStderr();
    std::unique_ptr<D2224> read(D2224::Read(in));
    const std::string records = testing::internal::GetCapturedStderr();
    EXPECT_EQ(nullptr, read);
    EXPECT_NE(std::string::npos, records.find(t.record)) << records;
  }
}

TEST(LabelDensifyingCompactorDeathTest, CodesMustFitTheirFields) {
  std::set<int> labels;
  for (int l = 1000; l < 1256; ++l) labels.insert(l);
  const D1124 c(labels, {0});
  // Codes 0 to 254 compact; the 256th label has code 255.
  EXPECT_EQ(254, c.Compact(0, StdArc(1254, 0, 0, 0)).ilabel);
  // 1255 is in the list, so the lookup succeeds and the range check must stop it: its code 255 is
  // reserved for final weights.
  EXPECT_DEATH(c.Compact(0, StdArc(1255, 0, 0, 0)),
               "internal::Unsigned<CompactILabel>::IsInRange\\(arc.ilabel\\)");
  EXPECT_DEATH(c.Compact(0, StdArc(3, 0, 0, 0)),
               "input label 3 is not in the compactor's input-label list");
}

}  // namespace
}  // namespace nlp_fst
