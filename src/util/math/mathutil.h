// MathUtil: static numeric functions: real roots of degenerate quadratic,
// cubic and quartic polynomials, the extended Euclidean algorithm, an
// asymptotic harmonic number, Stirling's approximation of log n! and the
// logarithm of a binomial coefficient. Double precision, natural logarithms.
#ifndef UTIL_MATH_MATHUTIL_H_
#define UTIL_MATH_MATHUTIL_H_

#include "base/integral_types.h"

class MathUtil {
 public:
  MathUtil() = delete;

  // The roots of b*x + c = 0 seen as a quadratic whose leading coefficient
  // vanished. b = c = 0: *r1 = *r2 = 0, returns 1. b = 0, c != 0: returns 0
  // and leaves the roots alone. Otherwise *r1 = -c/b, *r2 = +infinity,
  // returns 2.
  static int LinearRootsAsQuadratic(double b, double c, double* r1, double* r2);

  // The real roots of x^3 + a*x^2 + b*x + c = 0, unsorted. True when all
  // three are set (three real roots, or a triple root); false when the cubic
  // has one real root, which is then *r1 alone.
  static bool CubicRealRoots(double a, double b, double c, double* r1,
                             double* r2, double* r3);

  // The real roots of x^4 + a*x^3 + b*x^2 + c*x + d = 0 (Ferrari). Stores
  // them in roots[0..n-1] and returns n (0 to 4). A double root of either
  // quadratic factor counts once.
  static int QuarticRealRoots(double a, double b, double c, double d,
                              double roots[4]);

  // The gcd g of a and b, with a * *x + b * *y = g.
  static int ExtendedGcd(int a, int b, int* x, int* y);

  // The n-th harmonic number by its asymptotic series, for n > 0 (a failed
  // check otherwise); *error receives the size of the last term used.
  static double HarmonicNumber(int64 n, double* error);

  // Stirling's approximation of ln(n!).
  static double StirlingLogFactorial(double n);

  // ln(n choose k) for n > 0 and 0 <= k <= n (failed checks otherwise).
  static double LogBinomial(int n, int k);
};

#endif  // UTIL_MATH_MATHUTIL_H_
