/*
 * Checks the one-byte weight's arithmetic at its limits, then the arc's byte layout and its
 * passage through serialized form. One line FST is converted to each registered type, written to a
 * memory stream, read back and compared. Conversion and reading both find the type by name, so the
 * registrations in int8_arc.cc must be linked in.
 */
#include "zovoru/portable/fst/int8_arc.h"

#include <memory>
#include <sstream>

#include "base/logging.h"
// OpenFst after the engine's logging.
#include <fst/equal.h>
#include <fst/register.h>

#include "gtest/gtest.h"

namespace zovoru {
namespace {

TEST(Int8WeightTest, TimesSaturatesAndKeepsInvalid) {
  const struct {
    int a, b, product;
  } kCases[] = {{5, 7, 12},     {100, 100, 127}, {-100, -100, -128},
                {127, 5, 127},  {-128, 5, -128}, {5, -128, -128},
                {127, -5, 127}, {0, -7, -7},     {-128, 127, -128}};
  for (const auto& c : kCases) {
    // Zero absorbs before any sum is taken: 127 with -5 stays 127, not 122. The invalid check
    // comes earlier still, so -128 with 127 gives -128.
    EXPECT_EQ(Times(Int8Weight(c.a), Int8Weight(c.b)).Value(), c.product)
        << c.a << " * " << c.b;
  }
  EXPECT_EQ(Plus(Int8Weight(3), Int8Weight(-2)), Int8Weight(-2));
  EXPECT_EQ(Plus(Int8Weight::Zero(), Int8Weight(9)), Int8Weight(9));
  EXPECT_FALSE(Plus(Int8Weight::NoWeight(), Int8Weight(9)).Member());
  EXPECT_EQ(Int8Weight::Type(), "int8");
}

TEST(Int8ArcTest, LayoutAndFilesRoundTripThroughTheRegister) {
  EXPECT_EQ(Int8Arc::Type(), "int8");
  const Int8Arc arc(-61, 97, 3);
  const auto* bytes = reinterpret_cast<const signed char*>(&arc);
  EXPECT_EQ(bytes[0], -61);
  EXPECT_EQ(bytes[1], 97);
  // The three-argument constructor fills in weight One, stored as 0.
  EXPECT_EQ(bytes[2], 0);
  EXPECT_EQ(bytes[3], 3);

  // The longest line whose state count NumStates can still express: 127
  // states, byte labels from 0x80 on (a string, so every type takes it).
  fst::VectorFst<Int8Arc> line;
  for (int i = 0; i < 127; ++i) line.AddState();
  line.SetStart(0);
  for (int i = 0; i < 126; ++i) {
    // Labels run from -128 to -3 (0x80 to 0xFD), so neither epsilon (0) nor kNoLabel (-1) occurs.
    const int8 label = static_cast<int8>(0x80 + i);
    line.AddArc(i, Int8Arc(label, label, i + 1));
  }
  line.SetFinal(126, Int8Weight::One());
  ASSERT_EQ(line.NumStates(), 127);

  for (const std::string type : {"vector", "const", "compact_string"}) {
    SCOPED_TRACE(type);
    std::unique_ptr<fst::Fst<Int8Arc>> converted(fst::Convert(line, type));
    ASSERT_NE(converted, nullptr);
    std::stringstream stream;
    ASSERT_TRUE(converted->Write(stream, fst::FstWriteOptions("test")));
    std::unique_ptr<fst::Fst<Int8Arc>> read(
        fst::Fst<Int8Arc>::Read(stream, fst::FstReadOptions("test")));
    ASSERT_NE(read, nullptr);
    // The generic Read chooses the class from the type name in the stream's header.
    EXPECT_EQ(read->Type(), type);
    EXPECT_EQ(fst::Fst<Int8Arc>::Arc::Type(), "int8");
    EXPECT_TRUE(fst::Equal(line, *read));
  }
}

}  // namespace
}  // namespace zovoru
