#pragma once
#include <cstdint>

// An exact rate: frames or samples per second as a fraction. A zero numerator or
// denominator never divides: the conversions then give 0.
class Rational {
 public:
  Rational() = default;
  explicit Rational(int64_t numerator) : numerator(numerator) {}
  Rational(int64_t numerator, int64_t denominator) : numerator(numerator), denominator(denominator) {}

  // x / rate, rounded to the nearest integer (halves upward for positive values).
  int64_t Scale(int64_t x) const;
  // The rate rounded to an integer.
  int64_t ToInteger() const;
  double ToDouble() const;
  // The fraction in lowest terms, by the steps the stream headers were written for.
  static Rational Reduce(int64_t numerator, int64_t denominator);

  int64_t numerator = 0;
  int64_t denominator = 1;
};
