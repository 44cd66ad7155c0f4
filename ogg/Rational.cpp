#include "ogg/Rational.h"

#include "platform/Saturate.h"

int64_t Rational::Scale(int64_t x) const {
  if (numerator == 0) return 0;
  // x × denominator fits in 127 bits; the quotient is clamped back into 64.
  const __int128 scaled = static_cast<__int128>(x) * denominator + (numerator >> 1);
  return ClampToInt64(scaled / numerator);
}

int64_t Rational::ToInteger() const {
  if (denominator == 0) return 0;
  const __int128 sum = static_cast<__int128>(numerator) + (denominator >> 1);
  return ClampToInt64(sum / denominator);
}

double Rational::ToDouble() const {
  if (denominator == 0) return 0;
  return static_cast<double>(numerator) / static_cast<double>(denominator);
}

Rational Rational::Reduce(int64_t numerator, int64_t denominator) {
  if (denominator == 0) return Rational(0, 0);
  if (numerator == 0) return Rational(0, 1);
  if (numerator == denominator) return Rational(1, 1);
  // 128 bits, so that no step of a hostile pair (the lowest value divided by -1)
  // can overflow.
  __int128 n = numerator, d = denominator;
  while (n % 2 == 0 && d % 2 == 0) {
    n /= 2;
    d /= 2;
  }
  while (n % 3 == 0 && d % 3 == 0) {
    n /= 3;
    d /= 3;
  }
  __int128 a = n > d ? n : d;
  __int128 b = n > d ? d : n;
  __int128 r = a % b;
  while (r > 0) {
    a = b;
    b = r;
    r = a % b;
  }
  n /= b;
  d /= b;
  return Rational(ClampToInt64(n), ClampToInt64(d));
}
