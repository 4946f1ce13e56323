#include "util/math/mathutil.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/logging.h"

namespace {

// Coefficients within this distance of zero count as zero.
const double kQuarticEpsilon = 1e-9;

// Stores the real roots of y^2 + b*y + c = 0 from roots[0] on and returns
// how many count (a double root is written twice and counted once).
int QuadraticRealRoots(double b, double c, double* roots) {
  const double discriminant = b * b - 4 * c;
  const double scale = std::max(std::fabs(4 * c), 2 * b * b);
  if (std::fabs(discriminant) <=
      std::numeric_limits<double>::epsilon() * scale) {
    roots[0] = roots[1] = -b / 2;
    return 1;
  }
  if (discriminant < 0) return 0;
  // The root of larger magnitude first, the other from the product of the
  // roots, which avoids cancellation.
  const double t = b >= 0 ? -0.5 * (b + std::sqrt(discriminant))
                          : -0.5 * (b - std::sqrt(discriminant));
  roots[0] = t;
  roots[1] = c / t;
  return 2;
}

}  // namespace

int MathUtil::LinearRootsAsQuadratic(double b, double c, double* r1,
                                     double* r2) {
  if (b == 0) {
    if (c != 0) return 0;
    *r1 = *r2 = 0;
    return 1;
  }
  *r1 = -c / b;
  *r2 = std::numeric_limits<double>::infinity();
  return 2;
}

bool MathUtil::CubicRealRoots(double a, double b, double c, double* r1,
                              double* r2, double* r3) {
  const double q = (a * a - 3 * b) / 9;
  const double r = ((2 * a * a) * a - (3 * a) * (3 * b) + 27 * c) / 54;
  const double a3 = a / 3;
  const double q3 = q * q * q;
  const double r2_ = r * r;
  if (q3 > r2_) {
    // Three real roots.
    const double theta = std::acos(r / std::sqrt(q3));
    const double t = theta / 3;
    const double m = -2 * std::sqrt(q);
    const double kTwoPiThirds = 2.0943951023931953;
    *r1 = m * std::cos(t) - a3;
    *r2 = m * std::cos(t + kTwoPiThirds) - a3;
    *r3 = m * std::cos(t - kTwoPiThirds) - a3;
    return true;
  }
  const double sign = r < 0 ? -1.0 : (r > 0 ? 1.0 : 0.0);
  const double big_a =
      sign * std::pow(std::fabs(r) + std::sqrt(r2_ - q3), 0.3333333333333333);
  if (big_a == 0) {
    *r1 = *r2 = *r3 = -a3;
    return true;
  }
  *r1 = q / -big_a - big_a - a3;
  return false;
}

int MathUtil::QuarticRealRoots(double a, double b, double c, double d,
                               double roots[4]) {
  // Depress with x = y - a/4: y^4 + p*y^2 + q*y + r = 0.
  const double a2 = a * a;
  const double p = b - 0.375 * a2;
  const double q = c - 0.5 * a * b + 0.125 * a2 * a;
  const double r = d - 0.25 * a * c + 0.0625 * a2 * b - 0.01171875 * a2 * a2;
  int count;
  if (r > -kQuarticEpsilon && r < kQuarticEpsilon) {
    // y * (y^3 + p*y + q): the cubic factor's roots, then the root y = 0.
    count = CubicRealRoots(0, p, q, &roots[0], &roots[1], &roots[2]) ? 3 : 1;
    roots[count++] = 0;
  } else {
    // A root z of the resolvent cubic splits the quartic into two
    // quadratics.
    double z, unused1, unused2;
    CubicRealRoots(-0.5 * p, -r, 0.5 * r * p - 0.125 * q * q, &z, &unused1,
                   &unused2);
    const double big_u = z * z - r;
    const double big_v = 2 * z - p;
    double u = 0, v = 0;
    if (!(big_u > -kQuarticEpsilon && big_u < kQuarticEpsilon)) {
      if (big_u < 0) return 0;
      u = std::sqrt(big_u);
    }
    if (!(big_v > -kQuarticEpsilon && big_v < kQuarticEpsilon)) {
      if (big_v < 0) return 0;
      v = std::sqrt(big_v);
    }
    const double s = q < 0 ? -v : v;
    count = QuadraticRealRoots(s, z - u, &roots[0]);
    count += QuadraticRealRoots(-s, z + u, &roots[count]);
  }
  const double shift = a / 4;
  for (int i = 0; i < count; ++i) roots[i] -= shift;
  return count;
}

int MathUtil::ExtendedGcd(int a, int b, int* x, int* y) {
  *x = 1;
  *y = 0;
  if (b == 0) return a;
  // (x0, y0) and (x1, y1) are the coefficients of the current a and b.
  int x0 = 1, x1 = 0, y0 = 0, y1 = 1;
  for (;;) {
    // b = -1 divides everything; a / -1 would overflow for the most
    // negative a.
    const int remainder = b == -1 ? 0 : a % b;
    if (remainder == 0) break;
    const int quotient = a / b;
    const int x2 = x0 - quotient * x1;
    const int y2 = y0 - quotient * y1;
    x0 = x1;
    x1 = x2;
    y0 = y1;
    y1 = y2;
    a = b;
    b = remainder;
  }
  *x = x1;
  *y = y1;
  return b;
}

double MathUtil::HarmonicNumber(int64 n, double* error) {
  CHECK(n > 0);
  const double d = static_cast<double>(n);
  const double d2 = d * d;
  const double d4 = d2 * d2;
  *error = 1 / (256 * d4);
  return std::log(d) + 0.5772156649 + 1 / (2 * d) - 1 / (12 * d2) +
         1 / (120 * d4) - *error;
}

double MathUtil::StirlingLogFactorial(double n) {
  const double log_n = std::log(n);
  const double kLogTwoPi = 1.8378770664093453;
  return ((log_n + kLogTwoPi) * 0.5 + (n * log_n - n)) + 1 / (12 * n) +
         1 / (-360 * n * n * n);
}

double MathUtil::LogBinomial(int n, int k) {
  CHECK(n >= k);
  CHECK(n > 0);
  CHECK(k >= 0);
  // n choose k = n choose (n - k): use the smaller one.
  const int m = k <= n / 2 ? k : n - k;
  if (m < 16) {
    double sum = 0;
    for (int i = 1; i <= m; ++i) sum += std::log(n - m + i) - std::log(i);
    return sum;
  }
  return StirlingLogFactorial(n) - StirlingLogFactorial(m) -
         StirlingLogFactorial(n - m);
}
