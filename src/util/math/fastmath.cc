/*
 * Approximates base-2 logarithms and powers of two for doubles by taking the IEEE 754 bit layout
 * apart, or building it up, instead of calling the math library. The exponent field supplies the
 * integer part of a logarithm and receives that of a power. The next seven bits pick one of 128
 * table rows, and the more exact variants interpolate linearly on the bits below the row. The
 * FastMathDClass methods keep no state beyond these constant tables, so shifts, masks and table
 * scales must change together. Matching single-precision tables for FastMathClass follow, scaled
 * to the 23-bit float mantissa.
 */
#include "util/math/fastmath.h"

#include <cassert>
#include <cmath>
#include <cstring>

namespace {

// Copies the representation with memcpy because reading a double through an integer pointer would
// break the aliasing rules. The value is not converted: 1.0 comes back as 0x3FF0000000000000, not
// as 1. The callers' shifts count on the 64-bit layout of one sign, eleven exponent and 52
// mantissa bits.
uint64 DoubleBits(double d) {
  uint64 bits;
  memcpy(&bits, &d, sizeof(bits));
  return bits;
}

// Inverse of DoubleBits. The exponent functions use it to make a power of two straight from its
// exponent field: 1023 shifted left by 52 yields 1.0, and 1024 yields 2.0.
double BitsToDouble(uint64 bits) {
  double d;
  memcpy(&d, &bits, sizeof(d));
  return d;
}

}  // namespace

// Splits d into 2^e * (1 + m) and returns e plus a piecewise linear estimate of log2(1 + m).
// Within a row the estimate is the chord between two neighbouring table points, so it meets the
// curve at row borders and lies slightly below it between them. The gap is widest in row 0, at
// about 1.1e-5.
double FastMathDClass::FastLog2(double d) const {
  // The bit split presumes a positive, normal number, whose leading one is implied rather than
  // stored. The assertion disappears under NDEBUG, and the mask on the exponent then drops the
  // sign bit, so -8.0 would read just like 8.0.
  assert(d > 0);
  const uint64 bits = DoubleBits(d);
  // The field is biased by 1023, and the bias comes off in the final sum. For 3.0 = 1.5 * 2 it
  // reads 1024, which contributes 1.
  const int exponent = static_cast<int>((bits >> 52) & 0x7FF);
  // The top seven mantissa bits are floor(128 * m). For 3.0, m is 0.5 and the row is 64, where
  // kLogTable holds 0.58496, giving 1.58496 in total.
  const int row = static_cast<int>((bits >> 45) & 0x7F);
  // The 45 mantissa bits below the row are read in two pieces. These are the upper 13, a count
  // from 0 to 8191 in steps of 1/8192 of a row, which is the unit kCoarseSlope is scaled for.
  const double high = static_cast<double>((bits >> 32) & 0x1FFF);
  // The lower 32 bits lose their last one, leaving a 31-bit count whose unit is 2^-31 of a step of
  // high. kFineSlope is scaled for exactly this shift, so changing one requires changing the
  // other.
  const double low = static_cast<double>((bits & 0xFFFFFFFFu) >> 1);
  // For d = 1 + 1/256 the exponent term and row are 0, high is 4096 and low is 0. The sum is 4096
  // * 0x1.6fe5...p-20, about 0.005614, against a true 0.005625. The parentheses fix the order of
  // rounding, with the tiny low term added last; regrouping may alter the last bits of results.
  return low * kFineSlope[row] +
         ((static_cast<double>(exponent - 1023) + kLogTable[row]) +
          high * kCoarseSlope[row]);
}

// Cheaper form of FastLog2 that stops at the table row and ignores the 45 bits below it. The
// result is a step function: apart from table rounding it never exceeds the true logarithm, and it
// falls short by less than kLogTable[1], about 0.0112.
double FastMathDClass::VeryFastLog2(double d) const {
  assert(d > 0);
  const uint64 bits = DoubleBits(d);
  const int exponent = static_cast<int>((bits >> 52) & 0x7FF);
  // The row is cut off, not rounded. Both 10.0 and 10.05, divided by 8, land in row 32, so both
  // give 3 + 0.32193 = 3.32193, which is right for 10.0 and about 0.007 low for 10.05.
  const int row = static_cast<int>((bits >> 45) & 0x7F);
  return static_cast<double>(exponent - 1023) + kLogTable[row];
}

// Lets a float addition do the rounding and the split into integer and fraction, then assembles
// the high word of the result directly. Only a table lookup follows, with no interpolation, so d
// is in effect rounded to the nearest 1/128 and the relative error reaches about 0.27 percent.
double FastMathDClass::VeryFastExp2(double d) const {
  // Outside this range the sum below leaves the span where the bit positions hold, or the integer
  // part stops fitting the exponent field. Nothing clamps d once NDEBUG removes the assertion, so
  // the caller must keep to the range. A NaN fails the comparison too.
  assert(fabs(d) <= 1023);
  // 66559 = 2^16 + 1023: in [65536, 67582] the float spacing is 1/128, so
  // the float sum holds d + 1023 rounded to 1/128: the integer part in bits
  // 7..17 and the row in bits 0..6.
  const float v = static_cast<float>(d + 66559.0);
  // Holds the float's bits. With d = 0.5 the sum is 66559.5, which is 1023.5 above 65536, or
  // 131008 steps of 1/128. That is 1023 in bits 7 to 17 and row 64 in bits 0 to 6.
  uint32 f;
  memcpy(&f, &v, sizeof(f));
  // Shifting by 13 moves the integer part from bits 7..17 to bits 20..30, where a double's high
  // word keeps its exponent. The bias of 1023 is already in the sum, so it needs no adding. The
  // mask clears the row bits, which land in 13..19, and anything in the sign position. Table
  // entries stay below 2^20, so the OR cannot disturb the exponent. Rounding carries by itself: d
  // = 0.998 becomes integer part 1024 with row 0 and gives 2.0.
  const uint64 high =
      ((f << 13) & 0x7FF00000u) | static_cast<uint32>(kExpMantissa[f & 0x7F]);
  // The low 32 mantissa bits stay zero, because the table supplies only the upper 20. For d = 0.5
  // the high word is exponent 1023 with mantissa 434334, about 1.41421.
  return BitsToDouble(high << 32);
}

// Writes d + 1023 as an integer, a row and a remainder, and multiplies 2^integer, 2^(row/128) and
// a linear estimate of 2^remainder. As the remainder enters as a factor, one slope serves all the
// rows. The chord lies above the curve between row borders, by at most about 3.7e-6 in relative
// terms.
double FastMathDClass::FastExp2(double d) const {
  // Keeps the sum from 2048 to 4094, inside one power of two, so its exponent is constant and each
  // mantissa bit has a fixed weight. A sum of 4096 or more would shift the weights of the bits
  // extracted below.
  assert(fabs(d) <= 1023);
  // 3071 = 2048 + 1023: in [2048, 4094] the mantissa holds d + 1023 in fixed
  // point with 41 fraction bits.
  const uint64 u = DoubleBits(d + 3071.0);
  // The integer part already includes the bias and serves unchanged as the exponent field. For d =
  // 1.5 it is 1024, so power is 2.0. A field of 0 encodes zero, so an integer part of 0, which
  // starts at d = -1023, makes the whole product 0. The top value, 2046, gives 2^1023, which is
  // still finite.
  const double power = BitsToDouble(((u >> 41) & 0x7FF) << 52);
  // These are the first seven of the 41 fraction bits. Negative inputs need no special case, since
  // the added bias makes the sum positive: d = -0.25 becomes 1022.75, which gives power 0.5 and
  // row 96, and the product is about 0.8409.
  const int row = static_cast<int>((u >> 34) & 0x7F);
  // Of the 34 bits below the row, the upper 31 are kept and the last three dropped. The count
  // therefore runs from 0 to 2^31 - 1 across one row, the span kExpStep is scaled for.
  const double fraction = static_cast<double>((u >> 3) & 0x7FFFFFFF);
  // The first factor runs from 1 to just under 2^(1/128), so the end of a row meets the start of
  // the next without a jump. For d = 1.5 the fraction is 0 and the result is 2 * 1.41421 =
  // 2.82843.
  return (fraction * kExpStep + 1.0) * (power * kPowerTable[row]);
}

// Equals (2^(1/128) - 1) / 2^31, the rise of 2^x over one row divided by the number of fraction
// steps in a row. It is the slope of the chord and not of the tangent, which would be ln(2) / 128
// / 2^31, about 2.5217e-12, and would leave a jump at each row border.
const double FastMathDClass::kExpStep = 2.5284947421414435e-12;

// The tables below are the values of the rules given with their
// declarations, evaluated in double precision and then stored in the
// column's type (fastmath_test.cc recomputes and compares them).

// clang-format off
const double FastMathDClass::kLogTable[128] = {
    0x0p+0,               0x1.6fe50b6ef0852p-7, 0x1.6e79685c2d22ap-6,
    0x1.11cd1d5133413p-5, 0x1.6bad3758efd87p-5, 0x1.c4dfab90aab6p-5,
    0x1.0eb389fa29f9bp-4, 0x1.3aa2fdd27f1c3p-4, 0x1.663f6fac91316p-4,
    0x1.918a16e46335bp-4, 0x1.bc84240adabbbp-4, 0x1.e72ec117fa5b2p-4,
    0x1.08c588cda79e4p-3, 0x1.1dcd197552b7cp-3, 0x1.32ae9e278ae1ap-3,
    0x1.476a9f983f74dp-3, 0x1.5c01a39fbd688p-3, 0x1.70742d4ef028p-3,
    0x1.84c2bd02f03b3p-3, 0x1.98edd077e70dfp-3, 0x1.acf5e2db4ec94p-3,
    0x1.c0db6cdd94deep-3, 0x1.d49ee4c32596fp-3, 0x1.e840be74e6a4ep-3,
    0x1.fbc16b902680bp-3, 0x1.0790adbb0300ap-2, 0x1.11307dad30b76p-2,
    0x1.1ac05b291f071p-2, 0x1.24407ab0e0739p-2, 0x1.2db10fc4d9abp-2,
    0x1.37124cea4cdedp-2, 0x1.406463b1b044ap-2, 0x1.49a784bcd1b8bp-2,
    0x1.52dbdfc4c96b3p-2, 0x1.5c01a39fbd688p-2, 0x1.6518fe4677ba7p-2,
    0x1.6e221cd9d0cdfp-2, 0x1.771d2ba7efb3cp-2, 0x1.800a563161c54p-2,
    0x1.88e9c72e0b226p-2, 0x1.91bba891f1709p-2, 0x1.9a802391e232fp-2,
    0x1.a33760a7f6051p-2, 0x1.abe18797f1f49p-2, 0x1.b47ebf73882a1p-2,
    0x1.bd0f2e9e79031p-2, 0x1.c592fad295b57p-2, 0x1.ce0a4923a587dp-2,
    0x1.d6753e032ea0fp-2, 0x1.ded3fd442364dp-2, 0x1.e726aa1e754d2p-2,
    0x1.ef6d67328e22p-2,  0x1.f7a8568cb06cfp-2, 0x1.ffd799a83ff9bp-2,
    0x1.03fda8b97998p-1,  0x1.0809cf27f703ep-1, 0x1.0c10500d63aa7p-1,
    0x1.10113b153c8eap-1, 0x1.140c9faa1e543p-1, 0x1.18028cf72976ap-1,
    0x1.1bf311e95d00ep-1, 0x1.1fde3d30e8126p-1, 0x1.23c41d42727c8p-1,
    0x1.27a4c0585cbf8p-1, 0x1.2b803473f7ad1p-1, 0x1.2f56875eb3f26p-1,
    0x1.3327c6ab49ca7p-1, 0x1.36f3ffb6d9162p-1, 0x1.3abb3faa02167p-1,
    0x1.3e7d9379f7016p-1, 0x1.423b07e986aaap-1, 0x1.45f3a98a20739p-1,
    0x1.49a784bcd1b8bp-1, 0x1.4d56a5b33cec4p-1, 0x1.510118708a8f9p-1,
    0x1.54a6e8ca5438ep-1, 0x1.5848226989d34p-1, 0x1.5be4d0cb51435p-1,
    0x1.5f7cff41e09afp-1, 0x1.6310b8f553048p-1, 0x1.66a008e4788ccp-1,
    0x1.6a2af9e5a0f0ap-1, 0x1.6db196a76194ap-1, 0x1.7133e9b156c7cp-1,
    0x1.74b1fd64e0754p-1, 0x1.782bdbfdda657p-1, 0x1.7ba18f93502e4p-1,
    0x1.7f1322182cf16p-1, 0x1.82809d5be7073p-1, 0x1.85ea0b0b27b26p-1,
    0x1.894f74b06ef8bp-1, 0x1.8cb0e3b4b3bbdp-1, 0x1.900e6160002cep-1,
    0x1.9367f6da0ab2fp-1, 0x1.96bdad2acb5f6p-1, 0x1.9a0f8d3b0e05p-1,
    0x1.9d5d9fd5010b3p-1, 0x1.a0a7eda4c112ep-1, 0x1.a3ee7f38e182p-1,
    0x1.a7315d02f20c8p-1, 0x1.aa708f58014d4p-1, 0x1.adac1e711c833p-1,
    0x1.b0e4126bcc86cp-1, 0x1.b418734a9008cp-1, 0x1.b74948f5532dap-1,
    0x1.ba769b39e4964p-1, 0x1.bda071cc67e6ep-1, 0x1.c0c6d447c5dd4p-1,
    0x1.c3e9ca2e1a056p-1, 0x1.c7095ae91e1c8p-1, 0x1.ca258dca93317p-1,
    0x1.cd3e6a0ca8907p-1, 0x1.d053f6d260896p-1, 0x1.d3663b27f31d5p-1,
    0x1.d6753e032ea0fp-1, 0x1.d9810643d6614p-1, 0x1.dc899ab3ff56dp-1,
    0x1.df8f02086af2dp-1, 0x1.e29142e0e0141p-1, 0x1.e59063c8822cep-1,
    0x1.e88c6b3626a73p-1, 0x1.eb855f8ca88fcp-1, 0x1.ee7b471b3a95p-1,
    0x1.f16e281db763p-1,  0x1.f45e08bcf0656p-1, 0x1.f74aef0efafafp-1,
    0x1.fa34e1177c233p-1, 0x1.fd1be4c7f2afap-1,
};

// Each entry is the rise of log2(1 + m) from its row to the next, divided by 2^13 for the 13-bit
// high field. Row 0 shows the scale: kLogTable[1] is 0x1.6fe50b6ef0852p-7, and the same digits
// stand here with p-20. Row 127 has no next table entry and rises to 1.0, which joins the curve to
// the next exponent.
const double FastMathDClass::kCoarseSlope[128] = {
    0x1.6fe50b6ef0852p-20, 0x1.6d0dc54969c02p-20, 0x1.6a41a48c72bf8p-20,
    0x1.6780681ef25dp-20,  0x1.64c9d0deeb764p-20, 0x1.621da18ea4f58p-20,
    0x1.5f7b9ec2a914p-20,  0x1.5ce38ed090a98p-20, 0x1.5a5539be90228p-20,
    0x1.57d06933bc3p-20,   0x1.5554e868fcfb8p-20, 0x1.52e2841aa70bp-20,
    0x1.50790a7ab198p-20,  0x1.4e184b23829ep-20,  0x1.4bc0170b4933p-20,
    0x1.49704077df3bp-20,  0x1.47289af32bf8p-20,  0x1.44e8fb400133p-20,
    0x1.42b1374f6d2cp-20,  0x1.408126367bb5p-20,  0x1.3e58a024615ap-20,
    0x1.3c377e590b81p-20,  0x1.3a1d9b1c10dfp-20,  0x1.380ad1b3fdbdp-20,
    0x1.35fefe5df809p-20,  0x1.33f9fe45b6d8p-20,  0x1.31fbaf7dc9f6p-20,
    0x1.3003f0f82d9p-20,   0x1.2e12a27f26eep-20,  0x1.2c27a4ae667ap-20,
    0x1.2a42d8ec6cbap-20,  0x1.286421642e82p-20,  0x1.268b60fef65p-20,
    0x1.24b87b5e7faap-20,  0x1.22eb54d74a3ep-20,  0x1.2123d26b227p-20,
    0x1.1f61d9c3dcbap-20,  0x1.1da5512e423p-20,   0x1.1bee1f952ba4p-20,
    0x1.1a3c2c7cc9c6p-20,  0x1.188f5ffe184cp-20,  0x1.16e7a2c27a44p-20,
    0x1.1544ddff7dfp-20,   0x1.13a6fb72c6bp-20,   0x1.120de55e1b2p-20,
    0x1.10798683964cp-20,  0x1.0ee9ca21fa4cp-20,  0x1.0d5e9bf12324p-20,
    0x1.0bd7e81e987cp-20,  0x1.0a559b4a3d0ap-20,  0x1.08d7a2831a9cp-20,
    0x1.075deb44495ep-20,  0x1.05e86371f198p-20,  0x1.0476f95666cap-20,
    0x1.03099b9f5af8p-20,  0x1.01a0395b29a4p-20,  0x1.003ac1f6390cp-20,
    0x1.fdb24a70e2c8p-21,  0x1.faf6a6859138p-21,  0x1.f8427919c52p-21,
    0x1.f595a3c588cp-21,   0x1.f2f008c5351p-21,   0x1.f0518af5218p-21,
    0x1.edba0dcd76c8p-21,  0x1.eb29755e22a8p-21,  0x1.e89fa64aec08p-21,
    0x1.e61c85c7a5d8p-21,  0x1.e39ff9948028p-21,  0x1.e129e7fa7578p-21,
    0x1.deba37c7d4ap-21,   0x1.dc50d04ce478p-21,  0x1.d9ed9958a29p-21,
    0x1.d7907b3599c8p-21,  0x1.d5395ea6d1a8p-21,  0x1.d2e82ce4d4a8p-21,
    0x1.d09ccf9acd3p-21,   0x1.ce5730e3b808p-21,  0x1.cc173b47abdp-21,
    0x1.c9dcd9b934c8p-21,  0x1.c7a7f792c42p-21,   0x1.c578809431fp-21,
    0x1.c34e60e052p-21,    0x1.c12984fa999p-21,   0x1.bf09d9c4d6cp-21,
    0x1.bcef4c7cf818p-21,  0x1.bad9cabae468p-21,  0x1.b8c9426e619p-21,
    0x1.b6bda1dd0ae8p-21,  0x1.b4b6d7a05598p-21,  0x1.b2b4d2a3a328p-21,
    0x1.b0b78222619p-21,   0x1.aebed5a63888p-21,  0x1.accabd054308p-21,
    0x1.aadb28605638p-21,  0x1.a8f0082152dp-21,   0x1.a7094cf98318p-21,
    0x1.a526e7e003d8p-21,  0x1.a348ca10379p-21,   0x1.a16ee508454p-21,
    0x1.9f992a87a06p-21,   0x1.9dc78c8d9af8p-21,  0x1.9bf9fd5801c8p-21,
    0x1.9a306f61c1p-21,    0x1.986ad561927p-21,   0x1.96a92248b45p-21,
    0x1.94eb4941a85p-21,   0x1.93313daefb3p-21,   0x1.917af32a141p-21,
    0x1.8fc85d820b9p-21,   0x1.8e1970ba8a78p-21,  0x1.8c6e210aaf8p-21,
    0x1.8ac662dbfc78p-21,  0x1.89222ac949f8p-21,  0x1.87816d9dc1dp-21,
    0x1.85e42053e028p-21,  0x1.844a38147ac8p-21,  0x1.82b3aa35cep-21,
    0x1.81206c3a90ap-21,   0x1.7f9073d10c68p-21,  0x1.7e03b6d23d28p-21,
    0x1.7c7a2b40f448p-21,  0x1.7af3c74902ap-21,   0x1.7970813e67p-21,
    0x1.77f04f9c813p-21,   0x1.767329054ac8p-21,  0x1.74f90440942p-21,
    0x1.7381d83b4638p-21,  0x1.720d9c06a83p-21,
};

// Holds the slopes of kCoarseSlope divided by 2^31: the digits are the same and the binary
// exponent is 31 lower, as in p-20 against p-51 for row 0. A change to one table must be carried
// into the other, or the two parts of the interpolation would follow different lines.
const double FastMathDClass::kFineSlope[128] = {
    0x1.6fe50b6ef0852p-51, 0x1.6d0dc54969c02p-51, 0x1.6a41a48c72bf8p-51,
    0x1.6780681ef25dp-51,  0x1.64c9d0deeb764p-51, 0x1.621da18ea4f58p-51,
    0x1.5f7b9ec2a914p-51,  0x1.5ce38ed090a98p-51, 0x1.5a5539be90228p-51,
    0x1.57d06933bc3p-51,   0x1.5554e868fcfb8p-51, 0x1.52e2841aa70bp-51,
    0x1.50790a7ab198p-51,  0x1.4e184b23829ep-51,  0x1.4bc0170b4933p-51,
    0x1.49704077df3bp-51,  0x1.47289af32bf8p-51,  0x1.44e8fb400133p-51,
    0x1.42b1374f6d2cp-51,  0x1.408126367bb5p-51,  0x1.3e58a024615ap-51,
    0x1.3c377e590b81p-51,  0x1.3a1d9b1c10dfp-51,  0x1.380ad1b3fdbdp-51,
    0x1.35fefe5df809p-51,  0x1.33f9fe45b6d8p-51,  0x1.31fbaf7dc9f6p-51,
    0x1.3003f0f82d9p-51,   0x1.2e12a27f26eep-51,  0x1.2c27a4ae667ap-51,
    0x1.2a42d8ec6cbap-51,  0x1.286421642e82p-51,  0x1.268b60fef65p-51,
    0x1.24b87b5e7faap-51,  0x1.22eb54d74a3ep-51,  0x1.2123d26b227p-51,
    0x1.1f61d9c3dcbap-51,  0x1.1da5512e423p-51,   0x1.1bee1f952ba4p-51,
    0x1.1a3c2c7cc9c6p-51,  0x1.188f5ffe184cp-51,  0x1.16e7a2c27a44p-51,
    0x1.1544ddff7dfp-51,   0x1.13a6fb72c6bp-51,   0x1.120de55e1b2p-51,
    0x1.10798683964cp-51,  0x1.0ee9ca21fa4cp-51,  0x1.0d5e9bf12324p-51,
    0x1.0bd7e81e987cp-51,  0x1.0a559b4a3d0ap-51,  0x1.08d7a2831a9cp-51,
    0x1.075deb44495ep-51,  0x1.05e86371f198p-51,  0x1.0476f95666cap-51,
    0x1.03099b9f5af8p-51,  0x1.01a0395b29a4p-51,  0x1.003ac1f6390cp-51,
    0x1.fdb24a70e2c8p-52,  0x1.faf6a6859138p-52,  0x1.f8427919c52p-52,
    0x1.f595a3c588cp-52,   0x1.f2f008c5351p-52,   0x1.f0518af5218p-52,
    0x1.edba0dcd76c8p-52,  0x1.eb29755e22a8p-52,  0x1.e89fa64aec08p-52,
    0x1.e61c85c7a5d8p-52,  0x1.e39ff9948028p-52,  0x1.e129e7fa7578p-52,
    0x1.deba37c7d4ap-52,   0x1.dc50d04ce478p-52,  0x1.d9ed9958a29p-52,
    0x1.d7907b3599c8p-52,  0x1.d5395ea6d1a8p-52,  0x1.d2e82ce4d4a8p-52,
    0x1.d09ccf9acd3p-52,   0x1.ce5730e3b808p-52,  0x1.cc173b47abdp-52,
    0x1.c9dcd9b934c8p-52,  0x1.c7a7f792c42p-52,   0x1.c578809431fp-52,
    0x1.c34e60e052p-52,    0x1.c12984fa999p-52,   0x1.bf09d9c4d6cp-52,
    0x1.bcef4c7cf818p-52,  0x1.bad9cabae468p-52,  0x1.b8c9426e619p-52,
    0x1.b6bda1dd0ae8p-52,  0x1.b4b6d7a05598p-52,  0x1.b2b4d2a3a328p-52,
    0x1.b0b78222619p-52,   0x1.aebed5a63888p-52,  0x1.accabd054308p-52,
    0x1.aadb28605638p-52,  0x1.a8f0082152dp-52,   0x1.a7094cf98318p-52,
    0x1.a526e7e003d8p-52,  0x1.a348ca10379p-52,   0x1.a16ee508454p-52,
    0x1.9f992a87a06p-52,   0x1.9dc78c8d9af8p-52,  0x1.9bf9fd5801c8p-52,
    0x1.9a306f61c1p-52,    0x1.986ad561927p-52,   0x1.96a92248b45p-52,
    0x1.94eb4941a85p-52,   0x1.93313daefb3p-52,   0x1.917af32a141p-52,
    0x1.8fc85d820b9p-52,   0x1.8e1970ba8a78p-52,  0x1.8c6e210aaf8p-52,
    0x1.8ac662dbfc78p-52,  0x1.89222ac949f8p-52,  0x1.87816d9dc1dp-52,
    0x1.85e42053e028p-52,  0x1.844a38147ac8p-52,  0x1.82b3aa35cep-52,
    0x1.81206c3a90ap-52,   0x1.7f9073d10c68p-52,  0x1.7e03b6d23d28p-52,
    0x1.7c7a2b40f448p-52,  0x1.7af3c74902ap-52,   0x1.7970813e67p-52,
    0x1.77f04f9c813p-52,   0x1.767329054ac8p-52,  0x1.74f90440942p-52,
    0x1.7381d83b4638p-52,  0x1.720d9c06a83p-52,
};

// Upper 20 mantissa bits of 2^(row/128), cut off rather than rounded. Row 1 has a mantissa of
// 0x0163da9fb3335, whose first five hex digits, 0x0163d, are 5693; rounding would give 5694. The
// largest entry, 1037250, is below 2^20 = 1048576, which VeryFastExp2 needs when it ORs an entry
// under the exponent.
const int32 FastMathDClass::kExpMantissa[128] = {
    0,       5693,    11418,   17173,   22960,   28779,   34629,   40510,
    46424,   52370,   58348,   64358,   70401,   76477,   82586,   88728,
    94904,   101113,  107355,  113632,  119943,  126288,  132667,  139081,
    145530,  152014,  158533,  165087,  171677,  178303,  184965,  191663,
    198398,  205168,  211976,  218821,  225703,  232622,  239579,  246573,
    253606,  260677,  267786,  274933,  282120,  289345,  296610,  303914,
    311258,  318642,  326066,  333530,  341035,  348580,  356167,  363794,
    371463,  379174,  386927,  394721,  402558,  410438,  418360,  426325,
    434334,  442386,  450482,  458621,  466805,  475034,  483307,  491625,
    499988,  508397,  516851,  525351,  533897,  542490,  551129,  559815,
    568549,  577330,  586158,  595035,  603959,  612932,  621954,  631025,
    640145,  649315,  658534,  667803,  677123,  686494,  695915,  705387,
    714911,  724487,  734114,  743794,  753526,  763312,  773150,  783042,
    792987,  802987,  813041,  823149,  833312,  843531,  853805,  864135,
    874520,  884963,  895462,  906017,  916631,  927302,  938030,  948817,
    959663,  970568,  981531,  992555,  1003638, 1014781, 1025985, 1037250,
};

// Row r holds 2^(r/128), from 1.0 up to about 1.9892. No entry reaches 2, as the doubling comes
// from the exponent field once the row wraps to 0. Row 64 is the square root of two,
// 0x1.6a09e667f3bcdp+0.
const double FastMathDClass::kPowerTable[128] = {
    0x1p+0,               0x1.0163da9fb3335p+0, 0x1.02c9a3e778061p+0,
    0x1.04315e86e7f85p+0, 0x1.059b0d3158574p+0, 0x1.0706b29ddf6dep+0,
    0x1.0874518759bc8p+0, 0x1.09e3ecac6f383p+0, 0x1.0b5586cf9890fp+0,
    0x1.0cc922b7247f7p+0, 0x1.0e3ec32d3d1a2p+0, 0x1.0fb66affed31bp+0,
    0x1.11301d0125b51p+0, 0x1.12abdc06c31ccp+0, 0x1.1429aaea92dep+0,
    0x1.15a98c8a58e51p+0, 0x1.172b83c7d517bp+0, 0x1.18af9388c8deap+0,
    0x1.1a35beb6fcb75p+0, 0x1.1bbe084045cd4p+0, 0x1.1d4873168b9aap+0,
    0x1.1ed5022fcd91dp+0, 0x1.2063b88628cd6p+0, 0x1.21f49917ddc96p+0,
    0x1.2387a6e756238p+0, 0x1.251ce4fb2a63fp+0, 0x1.26b4565e27cddp+0,
    0x1.284dfe1f56381p+0, 0x1.29e9df51fdee1p+0, 0x1.2b87fd0dad99p+0,
    0x1.2d285a6e4030bp+0, 0x1.2ecafa93e2f56p+0, 0x1.306fe0a31b715p+0,
    0x1.32170fc4cd831p+0, 0x1.33c08b26416ffp+0, 0x1.356c55f929ff1p+0,
    0x1.371a7373aa9cbp+0, 0x1.38cae6d05d866p+0, 0x1.3a7db34e59ff7p+0,
    0x1.3c32dc313a8e5p+0, 0x1.3dea64c123422p+0, 0x1.3fa4504ac801cp+0,
    0x1.4160a21f72e2ap+0, 0x1.431f5d950a897p+0, 0x1.44e086061892dp+0,
    0x1.46a41ed1d0057p+0, 0x1.486a2b5c13cdp+0,  0x1.4a32af0d7d3dep+0,
    0x1.4bfdad5362a27p+0, 0x1.4dcb299fddd0dp+0, 0x1.4f9b2769d2ca7p+0,
    0x1.516daa2cf6642p+0, 0x1.5342b569d4f82p+0, 0x1.551a4ca5d920fp+0,
    0x1.56f4736b527dap+0, 0x1.58d12d497c7fdp+0, 0x1.5ab07dd485429p+0,
    0x1.5c9268a5946b7p+0, 0x1.5e76f15ad2148p+0, 0x1.605e1b976dc09p+0,
    0x1.6247eb03a5585p+0, 0x1.6434634ccc32p+0,  0x1.6623882552225p+0,
    0x1.68155d44ca973p+0, 0x1.6a09e667f3bcdp+0, 0x1.6c012750bdabfp+0,
    0x1.6dfb23c651a2fp+0, 0x1.6ff7df9519484p+0, 0x1.71f75e8ec5f74p+0,
    0x1.73f9a48a58174p+0, 0x1.75feb564267c9p+0, 0x1.780694fde5d3fp+0,
    0x1.7a11473eb0187p+0, 0x1.7c1ed0130c132p+0, 0x1.7e2f336cf4e62p+0,
    0x1.80427543e1a12p+0, 0x1.82589994cce13p+0, 0x1.8471a4623c7adp+0,
    0x1.868d99b4492edp+0, 0x1.88ac7d98a6699p+0, 0x1.8ace5422aa0dbp+0,
    0x1.8cf3216b5448cp+0, 0x1.8f1ae99157736p+0, 0x1.9145b0b91ffc6p+0,
    0x1.93737b0cdc5e5p+0, 0x1.95a44cbc8520fp+0, 0x1.97d829fde4e5p+0,
    0x1.9a0f170ca07bap+0, 0x1.9c49182a3f09p+0,  0x1.9e86319e32323p+0,
    0x1.a0c667b5de565p+0, 0x1.a309bec4a2d33p+0, 0x1.a5503b23e255dp+0,
    0x1.a799e1330b358p+0, 0x1.a9e6b5579fdbfp+0, 0x1.ac36bbfd3f37ap+0,
    0x1.ae89f995ad3adp+0, 0x1.b0e07298db666p+0, 0x1.b33a2b84f15fbp+0,
    0x1.b59728de5593ap+0, 0x1.b7f76f2fb5e47p+0, 0x1.ba5b030a1064ap+0,
    0x1.bcc1e904bc1d2p+0, 0x1.bf2c25bd71e09p+0, 0x1.c199bdd85529cp+0,
    0x1.c40ab5fffd07ap+0, 0x1.c67f12e57d14bp+0, 0x1.c8f6d9406e7b5p+0,
    0x1.cb720dcef9069p+0, 0x1.cdf0b555dc3fap+0, 0x1.d072d4a07897cp+0,
    0x1.d2f87080d89f2p+0, 0x1.d5818dcfba487p+0, 0x1.d80e316c98398p+0,
    0x1.da9e603db3285p+0, 0x1.dd321f301b46p+0,  0x1.dfc97337b9b5fp+0,
    0x1.e264614f5a129p+0, 0x1.e502ee78b3ff6p+0, 0x1.e7a51fbc74c83p+0,
    0x1.ea4afa2a490dap+0, 0x1.ecf482d8e67f1p+0, 0x1.efa1bee615a27p+0,
    0x1.f252b376bba97p+0, 0x1.f50765b6e454p+0,  0x1.f7bfdad9cbe14p+0,
    0x1.fa7c1819e90d8p+0, 0x1.fd3c22b8f71f1p+0,
};

// Single-precision counterpart of the double table, with the same 128 rows of log2(1 + row/128). A
// float has 23 fraction bits, so the sixth hex digit is even throughout: row 1 goes from
// 0x1.6fe50b6ef0852p-7 to 0x1.6fe50cp-7.
const float FastMathClass::kLogTable[128] = {
    0x0p+0f,        0x1.6fe50cp-7f, 0x1.6e7968p-6f, 0x1.11cd1ep-5f,
    0x1.6bad38p-5f, 0x1.c4dfacp-5f, 0x1.0eb38ap-4f, 0x1.3aa2fep-4f,
    0x1.663f7p-4f,  0x1.918a16p-4f, 0x1.bc8424p-4f, 0x1.e72ec2p-4f,
    0x1.08c588p-3f, 0x1.1dcd1ap-3f, 0x1.32ae9ep-3f, 0x1.476aap-3f,
    0x1.5c01a4p-3f, 0x1.70742ep-3f, 0x1.84c2bep-3f, 0x1.98eddp-3f,
    0x1.acf5e2p-3f, 0x1.c0db6cp-3f, 0x1.d49ee4p-3f, 0x1.e840bep-3f,
    0x1.fbc16cp-3f, 0x1.0790aep-2f, 0x1.11307ep-2f, 0x1.1ac05cp-2f,
    0x1.24407ap-2f, 0x1.2db11p-2f,  0x1.37124cp-2f, 0x1.406464p-2f,
    0x1.49a784p-2f, 0x1.52dbep-2f,  0x1.5c01a4p-2f, 0x1.6518fep-2f,
    0x1.6e221cp-2f, 0x1.771d2cp-2f, 0x1.800a56p-2f, 0x1.88e9c8p-2f,
    0x1.91bba8p-2f, 0x1.9a8024p-2f, 0x1.a3376p-2f,  0x1.abe188p-2f,
    0x1.b47ecp-2f,  0x1.bd0f2ep-2f, 0x1.c592fap-2f, 0x1.ce0a4ap-2f,
    0x1.d6753ep-2f, 0x1.ded3fep-2f, 0x1.e726aap-2f, 0x1.ef6d68p-2f,
    0x1.f7a856p-2f, 0x1.ffd79ap-2f, 0x1.03fda8p-1f, 0x1.0809dp-1f,
    0x1.0c105p-1f,  0x1.10113cp-1f, 0x1.140cap-1f,  0x1.18028cp-1f,
    0x1.1bf312p-1f, 0x1.1fde3ep-1f, 0x1.23c41ep-1f, 0x1.27a4cp-1f,
    0x1.2b8034p-1f, 0x1.2f5688p-1f, 0x1.3327c6p-1f, 0x1.36f4p-1f,
    0x1.3abb4p-1f,  0x1.3e7d94p-1f, 0x1.423b08p-1f, 0x1.45f3aap-1f,
    0x1.49a784p-1f, 0x1.4d56a6p-1f, 0x1.510118p-1f, 0x1.54a6e8p-1f,
    0x1.584822p-1f, 0x1.5be4dp-1f,  0x1.5f7dp-1f,   0x1.6310b8p-1f,
    0x1.66a008p-1f, 0x1.6a2afap-1f, 0x1.6db196p-1f, 0x1.7133eap-1f,
    0x1.74b1fep-1f, 0x1.782bdcp-1f, 0x1.7ba19p-1f,  0x1.7f1322p-1f,
    0x1.82809ep-1f, 0x1.85ea0cp-1f, 0x1.894f74p-1f, 0x1.8cb0e4p-1f,
    0x1.900e62p-1f, 0x1.9367f6p-1f, 0x1.96bdaep-1f, 0x1.9a0f8ep-1f,
    0x1.9d5dap-1f,  0x1.a0a7eep-1f, 0x1.a3ee8p-1f,  0x1.a7315ep-1f,
    0x1.aa709p-1f,  0x1.adac1ep-1f, 0x1.b0e412p-1f, 0x1.b41874p-1f,
    0x1.b74948p-1f, 0x1.ba769cp-1f, 0x1.bda072p-1f, 0x1.c0c6d4p-1f,
    0x1.c3e9cap-1f, 0x1.c7095ap-1f, 0x1.ca258ep-1f, 0x1.cd3e6ap-1f,
    0x1.d053f6p-1f, 0x1.d3663cp-1f, 0x1.d6753ep-1f, 0x1.d98106p-1f,
    0x1.dc899ap-1f, 0x1.df8f02p-1f, 0x1.e29142p-1f, 0x1.e59064p-1f,
    0x1.e88c6cp-1f, 0x1.eb856p-1f,  0x1.ee7b48p-1f, 0x1.f16e28p-1f,
    0x1.f45e08p-1f, 0x1.f74afp-1f,  0x1.fa34e2p-1f, 0x1.fd1be4p-1f,
};

// Rise of the logarithm per row divided by 2^16, the number of steps that the 16 float mantissa
// bits below a seven-bit row can count. Row 0 thus has p-23 where the rise itself has p-7. The
// last digits are not always those of kCoarseSlope rounded to float: row 2 ends in a6 here, while
// the double starts 0x1.6a41a48. Deriving this table from the other would change values.
const float FastMathClass::kLogSlope[128] = {
    0x1.6fe50cp-23f, 0x1.6d0dc4p-23f, 0x1.6a41a6p-23f, 0x1.678066p-23f,
    0x1.64c9cep-23f, 0x1.621dap-23f,  0x1.5f7b9ep-23f, 0x1.5ce38ep-23f,
    0x1.5a5538p-23f, 0x1.57d07p-23f,  0x1.5554e8p-23f, 0x1.52e27cp-23f,
    0x1.507918p-23f, 0x1.4e1842p-23f, 0x1.4bc01ap-23f, 0x1.49703ap-23f,
    0x1.472894p-23f, 0x1.44e8fp-23f,  0x1.42b128p-23f, 0x1.40812ep-23f,
    0x1.3e58aep-23f, 0x1.3c378cp-23f, 0x1.3a1da8p-23f, 0x1.380adap-23f,
    0x1.35fef8p-23f, 0x1.33f9f6p-23f, 0x1.31fba6p-23f, 0x1.3003d6p-23f,
    0x1.2e12b8p-23f, 0x1.2c279ep-23f, 0x1.2a42f6p-23f, 0x1.286418p-23f,
    0x1.268b78p-23f, 0x1.24b874p-23f, 0x1.22eb48p-23f, 0x1.2123dcp-23f,
    0x1.1f61f4p-23f, 0x1.1da546p-23f, 0x1.1bee26p-23f, 0x1.1a3c12p-23f,
    0x1.188f72p-23f, 0x1.16e794p-23f, 0x1.1544f2p-23f, 0x1.13a6eep-23f,
    0x1.120dd4p-23f, 0x1.10799ap-23f, 0x1.0ee9e4p-23f, 0x1.0d5e8p-23f,
    0x1.0bd7e8p-23f, 0x1.0a5584p-23f, 0x1.08d7a6p-23f, 0x1.075dd2p-23f,
    0x1.05e876p-23f, 0x1.0476eep-23f, 0x1.0309cap-23f, 0x1.01a004p-23f,
    0x1.003ac6p-23f, 0x1.fdb1d6p-24f, 0x1.faf67cp-24f, 0x1.f842f4p-24f,
    0x1.f59598p-24f, 0x1.f2efa2p-24f, 0x1.f0512cp-24f, 0x1.edba3ap-24f,
    0x1.eb29bp-24f,  0x1.e89f56p-24f, 0x1.e61cdcp-24f, 0x1.e39fd6p-24f,
    0x1.e129bcp-24f, 0x1.deb9f4p-24f, 0x1.dc50c6p-24f, 0x1.d9ed5ep-24f,
    0x1.d790dap-24f, 0x1.d53938p-24f, 0x1.d2e866p-24f, 0x1.d09d34p-24f,
    0x1.ce5766p-24f, 0x1.cc17ap-24f,  0x1.c9dc7ap-24f, 0x1.c7a872p-24f,
    0x1.c578f2p-24f, 0x1.c34e54p-24f, 0x1.c129d8p-24f, 0x1.bf09b2p-24f,
    0x1.bceefep-24f, 0x1.bad9cap-24f, 0x1.b8c90cp-24f, 0x1.b6bdaep-24f,
    0x1.b4b686p-24f, 0x1.b2b458p-24f, 0x1.b0b7dap-24f, 0x1.aebebp-24f,
    0x1.acca6ep-24f, 0x1.aadb96p-24f, 0x1.a8ef9ep-24f, 0x1.a708eap-24f,
    0x1.a526d2p-24f, 0x1.a3489cp-24f, 0x1.a16e82p-24f, 0x1.9f98acp-24f,
    0x1.9dc738p-24f, 0x1.9bfa36p-24f, 0x1.9a30a6p-24f, 0x1.986a7ap-24f,
    0x1.96a99cp-24f, 0x1.94eae6p-24f, 0x1.933124p-24f, 0x1.917b18p-24f,
    0x1.8fc874p-24f, 0x1.8e19e6p-24f, 0x1.8c6e06p-24f, 0x1.8ac66ap-24f,
    0x1.892294p-24f, 0x1.878102p-24f, 0x1.85e422p-24f, 0x1.844a5ap-24f,
    0x1.82b404p-24f, 0x1.81207p-24f,  0x1.7f90e4p-24f, 0x1.7e039cp-24f,
    0x1.7c79c6p-24f, 0x1.7af38ep-24f, 0x1.79700ep-24f, 0x1.77f05ep-24f,
    0x1.767388p-24f, 0x1.74f88cp-24f, 0x1.738164p-24f, 0x1.720ep-24f,
};

// Mantissas of 2^(row/128) again, here cut to the 23 bits of a float, so an entry is roughly eight
// times its namesake in FastMathDClass: row 1 is 45549 against 5693. The largest, 8298001, stays
// below 2^23 = 8388608 and so fits the mantissa field without touching the exponent.
const int32 FastMathClass::kExpMantissa[128] = {
    0,       45549,   91345,   137391,  183686,  230233,  277032,  324086,
    371395,  418961,  466785,  514869,  563214,  611822,  660693,  709830,
    759233,  808905,  858847,  909060,  959545,  1010305, 1061340, 1112652,
    1164243, 1216114, 1268267, 1320703, 1373423, 1426430, 1479725, 1533309,
    1587184, 1641351, 1695813, 1750570, 1805625, 1860979, 1916633, 1972590,
    2028850, 2085416, 2142289, 2199470, 2256963, 2314767, 2372885, 2431319,
    2490070, 2549140, 2608531, 2668245, 2728282, 2788646, 2849337, 2910358,
    2971710, 3033396, 3095416, 3157773, 3220469, 3283505, 3346884, 3410606,
    3474675, 3539091, 3603857, 3668975, 3734447, 3800274, 3866458, 3933002,
    3999907, 4067176, 4134809, 4202810, 4271180, 4339922, 4409036, 4478526,
    4548394, 4618640, 4689268, 4760280, 4831677, 4903462, 4975636, 5048203,
    5121164, 5194520, 5268275, 5342431, 5416989, 5491952, 5567322, 5643101,
    5719292, 5795897, 5872917, 5950356, 6028215, 6106497, 6185204, 6264338,
    6343902, 6423898, 6504329, 6585196, 6666502, 6748250, 6830442, 6913080,
    6996166, 7079704, 7163696, 7248143, 7333049, 7418416, 7504247, 7590543,
    7677309, 7764545, 7852255, 7940441, 8029106, 8118253, 8207884, 8298001,
};

// Entry i is 2^(i/32768) in float precision, so the 256 entries divide one 1/128 row into 256
// equal steps of the exponent. Entry 1 is 1 + 354/2^24, about 1.0000211. The last, 0x1.016276p+0,
// is one step short of 2^(1/128), about 0x1.0163dap+0, where the next row begins.
const float FastMathClass::kFineFactor[256] = {
    0x1p+0f,        0x1.000162p+0f, 0x1.0002c6p+0f, 0x1.000428p+0f,
    0x1.00058cp+0f, 0x1.0006eep+0f, 0x1.000852p+0f, 0x1.0009b4p+0f,
    0x1.000b18p+0f, 0x1.000c7ap+0f, 0x1.000ddep+0f, 0x1.000f4p+0f,
    0x1.0010a4p+0f, 0x1.001206p+0f, 0x1.00136ap+0f, 0x1.0014ccp+0f,
    0x1.00163p+0f,  0x1.001792p+0f, 0x1.0018f6p+0f, 0x1.001a58p+0f,
    0x1.001bbcp+0f, 0x1.001d1ep+0f, 0x1.001e82p+0f, 0x1.001fe4p+0f,
    0x1.002148p+0f, 0x1.0022aap+0f, 0x1.00240ep+0f, 0x1.00257p+0f,
    0x1.0026d4p+0f, 0x1.002838p+0f, 0x1.00299ap+0f, 0x1.002afep+0f,
    0x1.002c6p+0f,  0x1.002dc4p+0f, 0x1.002f26p+0f, 0x1.00308ap+0f,
    0x1.0031ecp+0f, 0x1.00335p+0f,  0x1.0034b4p+0f, 0x1.003616p+0f,
    0x1.00377ap+0f, 0x1.0038dcp+0f, 0x1.003a4p+0f,  0x1.003ba4p+0f,
    0x1.003d06p+0f, 0x1.003e6ap+0f, 0x1.003fccp+0f, 0x1.00413p+0f,
    0x1.004294p+0f, 0x1.0043f6p+0f, 0x1.00455ap+0f, 0x1.0046bep+0f,
    0x1.00482p+0f,  0x1.004984p+0f, 0x1.004ae8p+0f, 0x1.004c4ap+0f,
    0x1.004daep+0f, 0x1.004f12p+0f, 0x1.005074p+0f, 0x1.0051d8p+0f,
    0x1.00533ap+0f, 0x1.00549ep+0f, 0x1.005602p+0f, 0x1.005766p+0f,
    0x1.0058c8p+0f, 0x1.005a2cp+0f, 0x1.005b9p+0f,  0x1.005cf2p+0f,
    0x1.005e56p+0f, 0x1.005fbap+0f, 0x1.00611cp+0f, 0x1.00628p+0f,
    0x1.0063e4p+0f, 0x1.006548p+0f, 0x1.0066aap+0f, 0x1.00680ep+0f,
    0x1.006972p+0f, 0x1.006ad4p+0f, 0x1.006c38p+0f, 0x1.006d9cp+0f,
    0x1.006fp+0f,   0x1.007062p+0f, 0x1.0071c6p+0f, 0x1.00732ap+0f,
    0x1.00748ep+0f, 0x1.0075fp+0f,  0x1.007754p+0f, 0x1.0078b8p+0f,
    0x1.007a1cp+0f, 0x1.007b8p+0f,  0x1.007ce2p+0f, 0x1.007e46p+0f,
    0x1.007faap+0f, 0x1.00810ep+0f, 0x1.00827p+0f,  0x1.0083d4p+0f,
    0x1.008538p+0f, 0x1.00869cp+0f, 0x1.0088p+0f,   0x1.008964p+0f,
    0x1.008ac6p+0f, 0x1.008c2ap+0f, 0x1.008d8ep+0f, 0x1.008ef2p+0f,
    0x1.009056p+0f, 0x1.0091bap+0f, 0x1.00931cp+0f, 0x1.00948p+0f,
    0x1.0095e4p+0f, 0x1.009748p+0f, 0x1.0098acp+0f, 0x1.009a1p+0f,
    0x1.009b72p+0f, 0x1.009cd6p+0f, 0x1.009e3ap+0f, 0x1.009f9ep+0f,
    0x1.00a102p+0f, 0x1.00a266p+0f, 0x1.00a3cap+0f, 0x1.00a52ep+0f,
    0x1.00a692p+0f, 0x1.00a7f4p+0f, 0x1.00a958p+0f, 0x1.00aabcp+0f,
    0x1.00ac2p+0f,  0x1.00ad84p+0f, 0x1.00aee8p+0f, 0x1.00b04cp+0f,
    0x1.00b1bp+0f,  0x1.00b314p+0f, 0x1.00b478p+0f, 0x1.00b5dcp+0f,
    0x1.00b74p+0f,  0x1.00b8a4p+0f, 0x1.00ba06p+0f, 0x1.00bb6ap+0f,
    0x1.00bccep+0f, 0x1.00be32p+0f, 0x1.00bf96p+0f, 0x1.00c0fap+0f,
    0x1.00c25ep+0f, 0x1.00c3c2p+0f, 0x1.00c526p+0f, 0x1.00c68ap+0f,
    0x1.00c7eep+0f, 0x1.00c952p+0f, 0x1.00cab6p+0f, 0x1.00cc1ap+0f,
    0x1.00cd7ep+0f, 0x1.00cee2p+0f, 0x1.00d046p+0f, 0x1.00d1aap+0f,
    0x1.00d30ep+0f, 0x1.00d472p+0f, 0x1.00d5d6p+0f, 0x1.00d73ap+0f,
    0x1.00d89ep+0f, 0x1.00da02p+0f, 0x1.00db66p+0f, 0x1.00dccap+0f,
    0x1.00de2ep+0f, 0x1.00df92p+0f, 0x1.00e0f8p+0f, 0x1.00e25cp+0f,
    0x1.00e3cp+0f,  0x1.00e524p+0f, 0x1.00e688p+0f, 0x1.00e7ecp+0f,
    0x1.00e95p+0f,  0x1.00eab4p+0f, 0x1.00ec18p+0f, 0x1.00ed7cp+0f,
    0x1.00eeep+0f,  0x1.00f044p+0f, 0x1.00f1a8p+0f, 0x1.00f30ep+0f,
    0x1.00f472p+0f, 0x1.00f5d6p+0f, 0x1.00f73ap+0f, 0x1.00f89ep+0f,
    0x1.00fa02p+0f, 0x1.00fb66p+0f, 0x1.00fccap+0f, 0x1.00fe2ep+0f,
    0x1.00ff94p+0f, 0x1.0100f8p+0f, 0x1.01025cp+0f, 0x1.0103cp+0f,
    0x1.010524p+0f, 0x1.010688p+0f, 0x1.0107eep+0f, 0x1.010952p+0f,
    0x1.010ab6p+0f, 0x1.010c1ap+0f, 0x1.010d7ep+0f, 0x1.010ee2p+0f,
    0x1.011048p+0f, 0x1.0111acp+0f, 0x1.01131p+0f,  0x1.011474p+0f,
    0x1.0115d8p+0f, 0x1.01173ep+0f, 0x1.0118a2p+0f, 0x1.011a06p+0f,
    0x1.011b6ap+0f, 0x1.011ccep+0f, 0x1.011e34p+0f, 0x1.011f98p+0f,
    0x1.0120fcp+0f, 0x1.01226p+0f,  0x1.0123c4p+0f, 0x1.01252ap+0f,
    0x1.01268ep+0f, 0x1.0127f2p+0f, 0x1.012956p+0f, 0x1.012abcp+0f,
    0x1.012c2p+0f,  0x1.012d84p+0f, 0x1.012ee8p+0f, 0x1.01304ep+0f,
    0x1.0131b2p+0f, 0x1.013316p+0f, 0x1.01347cp+0f, 0x1.0135ep+0f,
    0x1.013744p+0f, 0x1.0138a8p+0f, 0x1.013a0ep+0f, 0x1.013b72p+0f,
    0x1.013cd6p+0f, 0x1.013e3cp+0f, 0x1.013fap+0f,  0x1.014104p+0f,
    0x1.01426ap+0f, 0x1.0143cep+0f, 0x1.014532p+0f, 0x1.014698p+0f,
    0x1.0147fcp+0f, 0x1.01496p+0f,  0x1.014ac6p+0f, 0x1.014c2ap+0f,
    0x1.014d8ep+0f, 0x1.014ef4p+0f, 0x1.015058p+0f, 0x1.0151bcp+0f,
    0x1.015322p+0f, 0x1.015486p+0f, 0x1.0155eap+0f, 0x1.01575p+0f,
    0x1.0158b4p+0f, 0x1.015a1ap+0f, 0x1.015b7ep+0f, 0x1.015ce2p+0f,
    0x1.015e48p+0f, 0x1.015facp+0f, 0x1.016112p+0f, 0x1.016276p+0f,
};
// clang-format on
