/*
 * Checks how LowOrderCompactor packs a StdArc into a small element and unpacks it again, for five
 * combinations of label widths. The tests pin the element's byte layout and type names, then the
 * round trip through Compact and Expand, including the loss of weight precision. The last two
 * cover values that do not fit: Compact ends the process, while Compatible returns false and logs
 * a record naming the arc.
 */
#include "zovoru/portable/fst/low_order_compactor.h"

#include <fst/vector-fst.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace nlp_fst {
namespace {

using fst::StdArc;
using C1124 = LowOrderCompactor<StdArc, uint8, uint8>;
using C1224 = LowOrderCompactor<StdArc, uint8, uint16>;
using C2124 = LowOrderCompactor<StdArc, uint16, uint8>;
using C2224 = LowOrderCompactor<StdArc, uint16, uint16>;
using C4424 = LowOrderCompactor<StdArc, uint32, uint32>;

// Size, then the byte offsets of weight, ilabel, olabel and nextstate.
template <class E>
std::vector<size_t> LayoutOf() {
  return {sizeof(E), offsetof(E, weight), offsetof(E, ilabel),
          offsetof(E, olabel), offsetof(E, nextstate)};
}

TEST(LowOrderCompactorTest, ElementLayoutAndTypeNames) {
  using Layout = std::vector<size_t>;
  // Without padding the fields fill 2 + 1 + 1 + 4 = 8 bytes.
  EXPECT_EQ((Layout{8, 0, 2, 3, 4}), LayoutOf<C1124::Element>());
  // A 16-bit output label cannot start at byte 3, so byte 3 is padding; bytes 6 and 7 pad again to
  // align the next state at 8.
  EXPECT_EQ((Layout{12, 0, 2, 4, 8}), LayoutOf<C1224::Element>());
  EXPECT_EQ((Layout{12, 0, 2, 4, 8}), LayoutOf<C2124::Element>());
  EXPECT_EQ((Layout{12, 0, 2, 4, 8}), LayoutOf<C2224::Element>());
  EXPECT_EQ((Layout{16, 0, 4, 8, 12}), LayoutOf<C4424::Element>());

  // The digits are the byte widths of input label, output label, weight and next state, in that
  // order, which is not the order in memory.
  EXPECT_EQ("low_order_1124", C1124::Type());
  EXPECT_EQ("low_order_1224", C1224::Type());
  EXPECT_EQ("low_order_2124", C2124::Type());
  EXPECT_EQ("low_order_2224", C2224::Type());
  EXPECT_EQ("low_order_4424", C4424::Type());
}

TEST(LowOrderCompactorTest, BytesBetweenFieldsAreZero) {
  const C1224::Element e1224 = C1224().Compact(0, StdArc(7, 300, 1, 9));
  // Weight 1 is the half float 0x3C00 and label 300 is 0x012C, both low byte first. Bytes 3, 6 and
  // 7 are padding, so the memcmp fails if Compact leaves them unset.
  const unsigned char want1224[12] = {0x00, 0x3C, 7, 0, 0x2C, 0x01,
                                      0,    0,    9, 0, 0,    0};
  EXPECT_EQ(0, std::memcmp(want1224, &e1224, sizeof(want1224)));
  const C4424::Element e4424 =
      C4424().Compact(0, StdArc(kNoLabel, kNoLabel, 0.5, kNoStateId));
  const unsigned char want4424[16] = {0x00, 0x38, 0,    0,    0xFF, 0xFF,
                                      0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                      0xFF, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(0, std::memcmp(want4424, &e4424, sizeof(want4424)));
}

TEST(LowOrderCompactorTest, CompactAndExpand) {
  const C1124 c;
  // Largest storable labels and a large next state survive unchanged.
  StdArc arc = c.Expand(3, c.Compact(3, StdArc(254, 0, 0.5, 2000000000)));
  // 254 is the limit for an 8-bit label because 255 stands for kNoLabel.
  EXPECT_EQ(254, arc.ilabel);
  EXPECT_EQ(0, arc.olabel);
  EXPECT_EQ(0.5f, arc.weight.Value());
  EXPECT_EQ(2000000000, arc.nextstate);

  // A final weight travels as an arc without labels or next state; the narrow 255 must widen back
  // to kNoLabel, not to label 255.
  arc = c.Expand(0, c.Compact(0, StdArc(kNoLabel, kNoLabel, 3, kNoStateId)));
  EXPECT_EQ(kNoLabel, arc.ilabel);
  EXPECT_EQ(kNoLabel, arc.olabel);
  EXPECT_EQ(3.0f, arc.weight.Value());
  EXPECT_EQ(kNoStateId, arc.nextstate);

  // The input field alone marks a final weight.
  C1124::Element e;
  // 0x3C00 is 1.0 as a half float. Output label 4 and next state 7 are leftovers that Expand must
  // ignore once the input field is 255.
  e.weight = 0x3C00;
  e.ilabel = 255;
  e.olabel = 4;
  e.nextstate = 7;
  EXPECT_EQ(kNoLabel, c.Expand(0, e).ilabel);
  EXPECT_EQ(kNoLabel, c.Expand(0, e).olabel);
  EXPECT_EQ(kNoStateId, c.Expand(0, e).nextstate);
  EXPECT_EQ(1.0f, c.Expand(0, e).weight.Value());

  const C4424 wide;
  // 70000 exceeds 16 bits, and 2147483647 is the largest label an int can hold.
  arc = wide.Expand(0, wide.Compact(0, StdArc(2147483647, 70000, 1, 5)));
  EXPECT_EQ(2147483647, arc.ilabel);
  EXPECT_EQ(70000, arc.olabel);
}

TEST(LowOrderCompactorTest, WeightsAreTruncatedToHalfPrecision) {
  const float inf = std::numeric_limits<float>::infinity();
  // Half floats keep 10 fraction bits. 1.000732421875 is 1 + 0.75/1024, which rounding to nearest
  // would lift to 1 + 1/1024; truncation gives 1. Likewise 65535 drops to 65504, the largest
  // finite half, whereas 70000 is beyond the range and becomes infinity.
  const struct {
    float in;
    float out;
  } cases[] = {{0.5f, 0.5f},
               {1.000732421875f, 1.0f},
               {0.7f, 0.69970703125f},
               {0.1f, 0.0999755859375f},
               {65535.0f, 65504.0f},
               {70000.0f, inf},
               {inf, inf},
               {0.0f, 0.0f}};
  const C2224 c;
  for (const auto& t : cases) {
    SCOPED_TRACE(t.in);
    EXPECT_EQ(t.out,
              c.Expand(0, c.Compact(0, StdArc(1, 1, t.in, 0))).weight.Value());
  }
}

TEST(LowOrderCompactorDeathTest, ValuesOutsideTheFieldsEndTheProcess) {
  const C1124 c;
  // The pattern matches the text of the failed check, so renaming a variable or type inside that
  // check breaks this test too.
  EXPECT_DEATH(c.Compact(0, StdArc(255, 0, 0, 0)),
               "Check failed: "
               "internal::Unsigned<CompactILabel>::IsInRange\\(arc.ilabel\\)");
  EXPECT_DEATH(c.Compact(0, StdArc(0, 255, 0, 0)),
               "internal::Unsigned<CompactOLabel>::IsInRange\\(arc.olabel\\)");
  EXPECT_DEATH(
      c.Compact(0, StdArc(0, 0, 0, -1)),
      "internal::Unsigned<CompactStateId>::IsInRange\\(arc.nextstate\\)");
  // An input label of kNoLabel marks a final weight, which must have neither an output label nor a
  // next state; this case and the next each break one half of that rule.
  EXPECT_DEATH(c.Compact(0, StdArc(kNoLabel, 300, 0, 0)),
               "Check failed: kNoLabel == arc.olabel");
  EXPECT_DEATH(c.Compact(0, StdArc(kNoLabel, kNoLabel, 0, 0)),
               "Check failed: kNoStateId == arc.nextstate");
  EXPECT_DEATH(C2224().Compact(0, StdArc(65535, 0, 0, 0)),
               "IsInRange\\(arc.ilabel\\)");
  // Even with 32-bit fields, kNoLabel is the one negative label accepted.
  EXPECT_DEATH(C4424().Compact(0, StdArc(-2, 0, 0, 0)),
               "IsInRange\\(arc.ilabel\\)");
}

TEST(LowOrderCompactorTest, CompatibleNamesTheFirstArcThatDoesNotFit) {
  fst::StdVectorFst fst;
  fst.AddState();
  fst.AddState();
  fst.SetStart(0);
  // Output label 254 is the largest that fits, so the base FST passes and each case below fails
  // only through the arc it adds.
  fst.AddArc(0, StdArc(0, 254, 0, 1));
  EXPECT_TRUE(C1124().Compatible(fst));

  const struct {
    StdArc arc;
    const char* record;
  } cases[] = {
      {StdArc(255, 0, 0, 1),
       "Incompatible input label 255 on arc from state 1 to state 1"},
      {StdArc(0, 255, 0, 1),
       "Incompatible output label 255 on arc from state 1 to state 1"},
      {StdArc(0, 0, 0, -4),
       "Incompatible target state id  on arc from state 1 to state -4"},
  };
  for (const auto& t : cases) {
    fst::StdVectorFst bad(fst);
    bad.AddArc(1, t.arc);
    // Capture has to start before Compatible runs, since the record is read back from stderr.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(C1124().Compatible(bad));
    EXPECT_NE(std::string::npos,
              testing::internal::GetCapturedStderr().find(t.record))
        << t.record;
  }
}

}  // namespace
}  // namespace nlp_fst
