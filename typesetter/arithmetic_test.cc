/*
 * Checks the integer routines twice over: first against tables of hand-worked cases, then against
 * reference functions or plain wide division on pseudo-random inputs. Most references compute the
 * exact value in 128 bits and round it in a separate step, so they share little with the code they
 * judge. Table cases use EXPECT, which reports every mismatch, while the sweeps use ASSERT and
 * stop at the first. The routines report overflow and remainders through the global arithmetic
 * state, so tests that read the flag clear it before the call and leave it clear at the end.
 */
#include "typesetter/arithmetic.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace zav {
namespace {

using int128 = __int128;

constexpr int32_t MIN32 = INT32_MIN;
constexpr int32_t MAX32 = INT32_MAX;
// One more than DIMEN_LIMIT: the first magnitude that scale_ratio refuses and that
// glue_ratio_times caps.
constexpr int32_t TWO30 = 1 << 30;

// Deterministic pseudo-random numbers (splitmix64), biased toward the values where integer
// arithmetic goes wrong: the extremes, powers of two and their neighbours, small numbers.
class Sweep {
 public:
  // The state advances by a fixed odd step modulo 2^64, so it takes every 64-bit value before
  // repeating. The mixing rounds work on the copy z and never feed back into the state. Unsigned
  // wraparound is part of the method.
  uint64_t next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // Uniform in lo..hi.
  int64_t range(int64_t lo, int64_t hi) {
    // Needs lo <= hi, and a span below 2^64 so that the divisor is not zero. range(-3, 3) takes
    // next() % 7, which is 0..6, and adds -3. For the spans used here the bias of the modulo is
    // negligible.
    return lo + static_cast<int64_t>(next() % static_cast<uint64_t>(hi - lo + 1));
  }
  // Picks one of six classes with about equal chance. The classes use up different numbers of
  // next() calls, so changing one of them shifts all the values that follow in a sweep.
  int32_t value() {
    switch (next() % 6) {
      // Keeps the low 32 bits and reads them as a signed number, so every bit pattern can occur.
      case 0: return static_cast<int32_t>(static_cast<uint32_t>(next()));
      case 1: return static_cast<int32_t>(range(-1000, 1000));
      case 2: {  // +-2^k + small
        // Formed in 64 bits because k = 31 gives up to 2^31 + 3. The clamp below then turns such a
        // value into MAX32, or its negation into MIN32.
        const int64_t v = (int64_t{1} << range(0, 31)) + range(-3, 3);
        const int64_t s = next() % 2 ? v : -v;
        return static_cast<int32_t>(std::clamp<int64_t>(s, MIN32, MAX32));
      }
      case 3: return next() % 2 ? MIN32 + static_cast<int32_t>(range(0, 3))
                                : MAX32 - static_cast<int32_t>(range(0, 3));
      case 4: return static_cast<int32_t>(range(-(int64_t{1} << 24), int64_t{1} << 24));
      // Reaches just past the dimension limit on both sides, so legal dimensions and the first
      // illegal ones both turn up.
      default: return static_cast<int32_t>(range(-TWO30 - 4, TWO30 + 4));
    }
  }

 private:
  // A fixed start, the same for each Sweep object, so a failure found in a sweep comes back on the
  // next run.
  uint64_t state_ = 0x5EED;
};

constexpr int SWEEP = 200000;

// Floor division, independent of the truncating operators.
int128 floor_div(int128 a, int128 b) {
  // Built-in division truncates toward zero, which is one too high when the exact quotient is
  // negative and not whole. floor_div(-1, 2) starts with q = 0 and remainder -1; the signs differ,
  // so it returns -1. b must not be zero.
  int128 q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

// ---------------------------------------------------------------------------------------------

int64_t halve_reference(int32_t x) { return static_cast<int64_t>(floor_div(int128{x} + 1, 2)); }

// The reference uses floor((x + 1) / 2) for even and odd x alike: -4 gives floor(-3 / 2) = -2, the
// same as -4 / 2, and -3 gives -2 / 2 = -1. MAX32 is the case where x + 1 needs more than 32 bits.
TEST(Halve, RoundsHalvesUpwardOverTheWholeRange) {
  struct Case { int32_t x; int32_t expected; };
  const Case cases[] = {{-3, -1}, {-4, -2}, {5, 3},           {-1, 0},        {1, 1},
                        {0, 0},   {2, 1},   {MAX32, 1 << 30}, {MIN32, -TWO30}, {MIN32 + 1, -TWO30 + 1}};
  for (const Case& c : cases) EXPECT_EQ(halve(c.x), c.expected) << c.x;
  Sweep sweep;
  for (int i = 0; i < SWEEP; ++i) {
    const int32_t x = sweep.value();
    ASSERT_EQ(halve(x), halve_reference(x)) << x;
  }
}

// ---------------------------------------------------------------------------------------------

std::vector<uint8_t> digits_of(const std::string& text) {
  // The text must hold digits only; nothing is checked, and a '.' would wrap to 254.
  std::vector<uint8_t> d;
  for (char ch : text) d.push_back(static_cast<uint8_t>(ch - '0'));
  return d;
}

// The fraction .d0 d1 ... rounded to units of 2^-16, halves up.
int64_t decimal_fraction_reference(const std::vector<uint8_t>& d) {
  // Builds the fraction exactly as number / scale. Thirty digits, the longest the sweep makes,
  // keep the products near 10^35, well inside 128 bits.
  int128 number = 0;
  int128 scale = 1;
  for (uint8_t digit : d) {
    number = number * 10 + digit;
    scale *= 10;
  }
  // floor(x + 1/2) with everything multiplied by 2 * scale to stay in integers. For the digit 1
  // this is (2 * 65536 + 10) / 20 = 131082 / 20, giving 6554.
  return static_cast<int64_t>(floor_div(2 * number * FIXED_ONE + scale, 2 * scale));
}

TEST(DecimalFraction, IsCorrectlyRounded) {
  struct Case { const char* digits; int32_t expected; };
  const Case cases[] = {
      {"", 0},
      {"5", 32768},
      {"25", 16384},
      {"1", 6554},                  // 6553.6
      {"00001", 1},                 // 0.65536
      {"000005", 0},                // 0.327...
      {"00000762939453125", 1},     // exactly 2^-17: the half rounds up
      {"00000762939453124", 0},     // just below the half
      {"99999", 65535},             // 65535.34
      {"99999999999999999", 65536}, // rounds up to one whole point
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> d = digits_of(c.digits);
    EXPECT_EQ(decimal_fraction(d), c.expected) << c.digits;
    // Both overloads must agree. With no digits k is 0, the loop in decimal_fraction does not run
    // and the result is (0 + 1) / 2 = 0.
    EXPECT_EQ(decimal_fraction(d.data(), static_cast<int>(d.size())), c.expected) << c.digits;
  }
  Sweep sweep;
  for (int i = 0; i < SWEEP / 4; ++i) {
    // Lengths run past the 17 digits the scanner passes, since the result is promised to be exact
    // for any k.
    std::vector<uint8_t> d(static_cast<size_t>(sweep.range(0, 30)));
    for (uint8_t& digit : d) digit = static_cast<uint8_t>(sweep.range(0, 9));
    ASSERT_EQ(decimal_fraction(d), decimal_fraction_reference(d));
  }
}

// ---------------------------------------------------------------------------------------------

// The digits after the point: the shortest decimal (at least one digit) that reads back to the
// fraction f/65536, taking the nearest one of that length (halves up).
std::string fraction_reference(int64_t f) {
  int64_t scale = 1;
  for (int k = 1; k <= 6; ++k) {
    scale *= 10;
    // For f = 1 the nearest values at one to four digits are 0 and read back as 0. At five digits
    // 1.53 rounds to 2, which reads back as 1.31, rounded to 1, so the digits are 00002.
    const int64_t nearest = (2 * f * scale + FIXED_ONE) / (2 * FIXED_ONE);
    const int64_t read_back = (2 * nearest * FIXED_ONE + scale) / (2 * scale);
    if (read_back == f) {
      std::string text = std::to_string(nearest);
      // Restores the leading zeros that to_string drops. The subtraction cannot wrap: a nearest
      // value of 10^k would read back as 65536, which is never equal to a fraction f below 65536.
      return std::string(static_cast<size_t>(k) - text.size(), '0') + text;
    }
  }
  // Not reached for f in 0..65535: five-digit decimals lie closer together than 2^-16, so the
  // nearest one always reads back.
  return "?";
}

std::string format_reference(int32_t s) {
  // The sign comes from s and not from the integer part, so -1, whose integer part is 0, still
  // gets its minus. Widening before the negation gives MIN32 the magnitude 2^31.
  const int64_t magnitude = s < 0 ? -int64_t{s} : s;
  std::string text = s < 0 ? "-" : "";
  text += std::to_string(magnitude / FIXED_ONE);
  text += '.';
  text += fraction_reference(magnitude % FIXED_ONE);
  return text;
}

// Reads a printed value back as the scanner does: the integer part plus decimal_fraction of the
// digits after the point.
int64_t read_fixed(const std::string& text) {
  // Expects a '.' in the text. The sign is applied only after both parts are joined: -1.5 is read
  // as 65536 + 32768 and then negated. Negating the integer part alone would give -0.5.
  size_t i = 0;
  const bool negative = text[0] == '-';
  if (negative) ++i;
  const size_t point = text.find('.');
  const int64_t whole = std::stoll(text.substr(i, point - i));
  const std::vector<uint8_t> d = digits_of(text.substr(point + 1));
  const int64_t value = whole * FIXED_ONE + decimal_fraction(d);
  return negative ? -value : value;
}

TEST(FormatFixed, PrintsTheShortestDecimalThatReadsBack) {
  struct Case { int32_t s; const char* text; };
  const Case cases[] = {
      {65536, "1.0"},          {65537, "1.00002"},     {32768, "0.5"},
      {-1, "-0.00002"},        {0, "0.0"},             {MIN32, "-32768.0"},
      {MAX32, "32767.99998"},  {6554, "0.1"},          {-98304, "-1.5"},
      {655360, "10.0"},        {16384, "0.25"},
      {1024, "0.01563"},  // 0.015625 exactly: both five-digit neighbours read back, the upper is printed
  };
  for (const Case& c : cases) EXPECT_EQ(format_fixed(c.s), c.text) << c.s;

  // Every fraction, once positive and once negative.
  for (int32_t f = 0; f < FIXED_ONE; ++f) {
    // The printed digits after the point depend only on value mod 65536, so this loop covers every
    // possible fraction; the sweep below adds varied integer parts.
    ASSERT_EQ(format_fixed(3 * FIXED_ONE + f), format_reference(3 * FIXED_ONE + f)) << f;
    ASSERT_EQ(format_fixed(-f), format_reference(-f)) << f;
  }
  Sweep sweep;
  for (int i = 0; i < SWEEP; ++i) {
    const int32_t s = sweep.value();
    const std::string text = format_fixed(s);
    ASSERT_EQ(text, format_reference(s)) << s;
    // Ties format_fixed to decimal_fraction, since read_fixed calls the latter: printing and
    // scanning must return the same value.
    ASSERT_EQ(read_fixed(text), s) << text;
  }
}

// ---------------------------------------------------------------------------------------------

struct MultAdd { int32_t result; bool overflow; };

// n*x + y within limit. When |y| <= limit that is exactly |n*x + y| <= limit; for a larger |y|
// the bounds limit - y and limit + y are divided by n with truncation, so a bound below zero
// is rounded toward zero and admits up to n - 1 more.
MultAdd mult_add_reference(int32_t n0, int32_t x0, int32_t y, int32_t limit) {
  int128 n = n0, x = x0;
  // Moves the sign of n into x, which leaves the product unchanged and makes n positive for the
  // bounds below.
  if (n < 0) { n = -n; x = -x; }
  // Returns y untouched even when y lies beyond the limit, because scaled_mult_add leaves before
  // its limit tests.
  if (n == 0) return {y, false};
  const int128 p = n * x + y;
  bool ok;
  if ((y < 0 ? -int128{y} : int128{y}) <= limit) {
    ok = p <= limit && p >= -int128{limit};
  } else {
    const int128 above = int128{limit} - y, below = int128{limit} + y;
    // For a negative bound b, x <= b / n with truncation means n * x <= b + n - 1. With n = 3, a
    // bound of -2 allows n * x up to 0, and a bound of -5 allows it only up to -3.
    ok = n * x <= above + (above < 0 ? n - 1 : 0) && -n * x <= below + (below < 0 ? n - 1 : 0);
  }
  // The cast loses nothing when ok holds. With |y| <= limit, p is within the limit; with a larger
  // |y|, the violated bound forces n * x to be zero or point back toward zero, so p does not go
  // beyond y.
  return ok ? MultAdd{static_cast<int32_t>(p), false} : MultAdd{0, true};
}

TEST(ScaledMultAdd, DetectsOverflowAgainstTheLimit) {
  struct Case { int32_t n, x, y, limit; int32_t result; bool overflow; };
  const Case cases[] = {
      {3, 1 << 29, 0, DIMEN_LIMIT, 0, true},
      {1, DIMEN_LIMIT, 0, DIMEN_LIMIT, DIMEN_LIMIT, false},
      {1, DIMEN_LIMIT, 1, DIMEN_LIMIT, 0, true},
      {-1, DIMEN_LIMIT, 0, DIMEN_LIMIT, -DIMEN_LIMIT, false},
      {-3, -5, 7, DIMEN_LIMIT, 22, false},
      {0, MIN32, -12, DIMEN_LIMIT, -12, false},
      {-1, MIN32, 0, MAX32, 0, true},         // 2^31
      {-1, MIN32, -1, MAX32, MAX32, false},   // 2^31 - 1
      {MIN32, 1, 0, MAX32, 0, true},
      {MIN32, -1, 0, MAX32, 0, true},
      {46340, 46340, 0, MAX32, 2147395600, false},
      {46341, 46341, 0, MAX32, 0, true},
      {4, 1 << 29, -1, MAX32, MAX32, false},     // limit - y passes 32 bits
      // y beyond the limit: (limit - y) div n truncates toward zero, so -2 div 3 admits x = 0
      // and -5 div 3 does not.
      {3, 0, DIMEN_LIMIT + 2, DIMEN_LIMIT, DIMEN_LIMIT + 2, false},
      {3, 0, DIMEN_LIMIT + 5, DIMEN_LIMIT, 0, true},
  };
  for (const Case& c : cases) {
    arithmetic.overflow = false;
    EXPECT_EQ(scaled_mult_add(c.n, c.x, c.y, c.limit), c.result) << c.n << " " << c.x;
    EXPECT_EQ(arithmetic.overflow, c.overflow) << c.n << " " << c.x;
  }
  // The flag is only ever set, never cleared.
  arithmetic.overflow = true;
  EXPECT_EQ(scaled_mult_add(2, 3, 4, DIMEN_LIMIT), 10);
  EXPECT_TRUE(arithmetic.overflow);

  Sweep sweep;
  for (int i = 0; i < SWEEP; ++i) {
    // Half of the multipliers are small, because two full-range factors nearly always overflow and
    // would leave the exact results hardly tested.
    const int32_t n = sweep.next() % 2 ? sweep.value() : static_cast<int32_t>(sweep.range(-9, 9));
    const int32_t x = sweep.value(), y = sweep.value();
    // A random limit is often smaller than |y|, which reaches the truncated-bound branch of the
    // reference. The other draws use the two limits that the wrappers pass.
    const int32_t limit = sweep.next() % 3 == 0 ? static_cast<int32_t>(sweep.range(0, MAX32))
                                                 : (sweep.next() % 2 ? DIMEN_LIMIT : MAX32);
    const MultAdd expected = mult_add_reference(n, x, y, limit);
    arithmetic.overflow = false;
    ASSERT_EQ(scaled_mult_add(n, x, y, limit), expected.result) << n << " " << x << " " << y;
    ASSERT_EQ(arithmetic.overflow, expected.overflow) << n << " " << x << " " << y;

    const MultAdd dimen = mult_add_reference(n, x, y, DIMEN_LIMIT);
    arithmetic.overflow = false;
    ASSERT_EQ(add_scaled_product(n, x, y), dimen.result);
    ASSERT_EQ(arithmetic.overflow, dimen.overflow);

    const MultAdd product = mult_add_reference(n, x, 0, MAX32);
    arithmetic.overflow = false;
    ASSERT_EQ(multiply_integers(n, x), product.result);
    ASSERT_EQ(arithmetic.overflow, product.overflow);
  }
  arithmetic.overflow = false;
}

// ---------------------------------------------------------------------------------------------

TEST(DivideScaled, TruncatesWithTheRemainderOfTheDividend) {
  struct Case { int32_t x, n, quotient, remainder; bool overflow; };
  const Case cases[] = {
      // The sign table.
      {7, 2, 3, 1, false},
      {-7, 2, -3, -1, false},
      {7, -2, -3, 1, false},
      {-7, -2, 3, -1, false},
      {6, -3, -2, 0, false},
      // Division by zero keeps the dividend as the remainder.
      {5, 0, 0, 5, true},
      {MIN32, 0, 0, MIN32, true},
      // The most negative dividend.
      {MIN32, 1, MIN32, 0, false},
      {MIN32, 2, -TWO30, 0, false},
      {MIN32, 3, -715827882, -2, false},
      {MIN32, MIN32, 1, 0, false},
      {MAX32, MIN32, 0, MAX32, false},
      {MAX32, -1, -MAX32, 0, false},
      {MIN32, -1, 0, 0, true},  // 2^31 has no 32-bit form
  };
  for (const Case& c : cases) {
    arithmetic.overflow = false;
    // A value that no row expects, so a row with remainder 0 shows that the routine really stored
    // it.
    arithmetic.remainder = 12345;
    EXPECT_EQ(divide_scaled(c.x, c.n), c.quotient) << c.x << "/" << c.n;
    EXPECT_EQ(arithmetic.remainder, c.remainder) << c.x << "/" << c.n;
    EXPECT_EQ(arithmetic.overflow, c.overflow) << c.x << "/" << c.n;
  }
  Sweep sweep;
  for (int i = 0; i < SWEEP; ++i) {
    const int32_t x = sweep.value();
    int32_t n = sweep.next() % 2 ? sweep.value() : static_cast<int32_t>(sweep.range(-1000, 1000));
    // These two inputs set the overflow flag, which the sweep asserts to be clear, and a zero
    // divisor would also make the expected quotient undefined. The table above covers both.
    if (n == 0 || (x == MIN32 && n == -1)) n = 7;
    arithmetic.overflow = false;
    ASSERT_EQ(divide_scaled(x, n), int64_t{x} / n) << x << "/" << n;
    ASSERT_EQ(arithmetic.remainder, int64_t{x} % n) << x << "/" << n;
    ASSERT_FALSE(arithmetic.overflow);
  }
  arithmetic.overflow = false;
}

// ---------------------------------------------------------------------------------------------

TEST(ScaleRatio, IsExactAndOverflowsAtTwoToTheThirty) {
  struct Case { int32_t x, n, d, result, remainder; bool overflow; };
  // For 1001 * 7227 / 100, t = 7234227 splits into 220 * 32768 + 25267. Then u = 220 gives 2 with
  // 20 left over, v = 20 * 32768 + 25267 = 680627, and the result is 2 * 32768 + 6806 = 72342 with
  // remainder 27.
  const Case cases[] = {
      {3 * FIXED_ONE, 1, 3, FIXED_ONE, 0, false},
      {-7, 1, 2, -3, -1, false},
      {7, 1, 2, 3, 1, false},
      {12345, 0, 7, 0, 0, false},
      {-1, 65536, 65536, -1, 0, false},
      {DIMEN_LIMIT, 65536, 65536, DIMEN_LIMIT, 0, false},
      {-DIMEN_LIMIT, 65535, 65536, -1073725439, -1, false},
      {1000, 7227, 100, 72270, 0, false},
      {1001, 7227, 100, 72342, 27, false},
      {TWO30, 1, 1, 0, 0, true},
      {MIN32, 1, 2, 0, 0, true},        // magnitude 2^30
      {MIN32, 1, 3, -715827882, -2, false},
      {MIN32, 65536, 65536, 0, 0, true},
      {MAX32, 65536, 65536, 0, 0, true},
      {MAX32, 1, 65536, 32767, 65535, false},
  };
  for (const Case& c : cases) {
    arithmetic.overflow = false;
    EXPECT_EQ(scale_ratio(c.x, c.n, c.d), c.result) << c.x << "*" << c.n << "/" << c.d;
    EXPECT_EQ(arithmetic.remainder, c.remainder) << c.x << "*" << c.n << "/" << c.d;
    EXPECT_EQ(arithmetic.overflow, c.overflow) << c.x << "*" << c.n << "/" << c.d;
  }
  Sweep sweep;
  for (int i = 0; i < SWEEP; ++i) {
    const int32_t x = sweep.value();
    const int32_t n = static_cast<int32_t>(sweep.range(0, 65536));
    // Small divisors make large quotients, so the overflow path is taken often. Both ranges stay
    // inside the domain that scale_ratio documents.
    const int32_t d = static_cast<int32_t>(sweep.next() % 2 ? sweep.range(1, 65536) : sweep.range(1, 20));
    const int64_t p = int64_t{x} * n;
    const int64_t q = p / d;
    // Tested on the truncated quotient. In scale_ratio v / d is always below 32768, so u / d >=
    // 32768 holds exactly when the quotient reaches 2^30.
    const bool overflow = q >= TWO30 || q <= -TWO30;
    arithmetic.overflow = false;
    ASSERT_EQ(scale_ratio(x, n, d), overflow ? 0 : q) << x << "*" << n << "/" << d;
    ASSERT_EQ(arithmetic.overflow, overflow);
    ASSERT_EQ(arithmetic.remainder, overflow ? 0 : p % d);
  }
  arithmetic.overflow = false;
}

// ---------------------------------------------------------------------------------------------

int32_t badness_reference(int32_t t0, int32_t s) {
  // Takes the same route as compute_badness, because its value for large amounts depends on that
  // route. Only the switch is written differently: 7230584 * 297 = 2147483448 still fits in 32
  // bits, and one more unit of t does not.
  const int64_t t = t0 < 0 ? -int64_t{t0} : t0;
  if (t == 0) return 0;
  if (s <= 0) return BADNESS_INFINITE;
  // The ratio in units of 1/297, through the 32-bit-safe route for large amounts.
  const int64_t r = t * 297 <= int64_t{MAX32} ? t * 297 / s : (s > 1663496 ? t / (s / 297) : t);
  if (r > 1290) return BADNESS_INFINITE;
  // 2^18 is close to 297^3 / 100, which is what scales the result to 100 for t = s: r = 297 gives
  // (26198073 + 131072) / 262144 = 100.
  return static_cast<int32_t>(floor_div(int128{r} * r * r + (1 << 17), 1 << 18));
}

TEST(ComputeBadness, FollowsTheCubeUpToItsThresholds) {
  struct Case { int32_t t, s, badness; };
  const Case cases[] = {
      {0, 0, 0},
      {1, 0, 10000},
      {5, -3, 10000},
      {1, 1, 100},
      {65536, 65536, 100},
      {7230584, 7230584, 100},
      {100000000, 100000000, 100},
      {2 * 65536, 65536, 800},
      {-65536, 65536, 100},    // a negative amount counts by its magnitude
      {1290, 297, 8189},       // r = 1290: the largest finite badness
      {1291, 297, 10000},      // r = 1291
      {7230584, 1663496, 8189},   // the last amount multiplied by 297 directly
      {7230585, 1663496, 10000},  // too little available for the divided route
      {7230585, 1663497, 8189},   // 1663497 = 297 * 5601
      {MIN32, MAX32, 100},
      {MAX32, 1, 10000},
  };
  for (const Case& c : cases) EXPECT_EQ(compute_badness(c.t, c.s), c.badness) << c.t << " " << c.s;
  Sweep sweep;
  for (int i = 0; i < SWEEP; ++i) {
    const int32_t s = sweep.value();
    // Amounts up to about 13 times what is available, where the cube still matters.
    const int64_t near = sweep.range(-13 * 297, 13 * 297) * int64_t{s} / 297;
    // Half of the amounts are derived from s, so that their ratio falls on both sides of 1290 /
    // 297, about 4.34, where the finite values end. The derived amount can exceed 32 bits, hence
    // the clamp.
    const int32_t t = sweep.next() % 2 ? sweep.value()
                                       : static_cast<int32_t>(std::clamp<int64_t>(near, MIN32, MAX32));
    const int32_t result = compute_badness(t, s);
    ASSERT_EQ(result, badness_reference(t, s)) << t << " " << s;
    ASSERT_GE(result, 0);
    ASSERT_LE(result, BADNESS_INFINITE);
  }
}

// ---------------------------------------------------------------------------------------------

TEST(GlueRatio, HasOnePositiveDenominatorForm) {
  struct Case { int32_t num, den, expected_num, expected_den; };
  const Case cases[] = {
      {1, 2, 1, 2},
      {1, -2, -1, 2},
      {-1, -2, 1, 2},
      {0, 0, 0, FIXED_ONE},
      {7, 0, 0, FIXED_ONE},
      {MIN32, 3, MIN32, 3},              // no flip needed
      {MIN32, -4, TWO30, 2},             // halved exactly
      {-4, MIN32, 2, TWO30},
      {MIN32, MIN32, TWO30, TWO30},
      {MIN32, -1, MAX32, 1},             // 2^31 / 1 becomes its neighbour
      {3, MIN32, -3, MAX32},             // -3 / 2^31 likewise
  };
  for (const Case& c : cases) {
    const GlueRatio g(c.num, c.den);
    EXPECT_EQ(g.numerator(), c.expected_num) << c.num << "/" << c.den;
    EXPECT_EQ(g.denominator(), c.expected_den) << c.num << "/" << c.den;
  }
  // Equality compares the stored terms, not the values. The constructor does not reduce fractions,
  // so 1/2 and 2/4 are unequal although they scale alike.
  EXPECT_EQ(GlueRatio::zero(), GlueRatio(0, FIXED_ONE));
  EXPECT_EQ(GlueRatio::one(), GlueRatio(FIXED_ONE, FIXED_ONE));
  EXPECT_EQ(GlueRatio(), GlueRatio::zero());
  // Evaluated by the compiler, so the build fails if the constructor stops being usable in
  // constant expressions.
  static_assert(GlueRatio::one().denominator() == FIXED_ONE);

  Sweep sweep;
  for (int i = 0; i < SWEEP; ++i) {
    const int32_t num = sweep.value(), den = sweep.value();
    const GlueRatio g(num, den);
    // glue_ratio_times converts the denominator to unsigned and divides by it, so it relies on
    // this being positive.
    ASSERT_GT(g.denominator(), 0);
    if (den == 0) {
      ASSERT_EQ(g, GlueRatio::zero());
    } else if (num != MIN32 && den != MIN32) {
      // Cross-multiplying compares the two ratios without rounding, and it holds for a negative
      // den because both signs were flipped together. MIN32 is left out since one term may have
      // been replaced by its neighbour.
      ASSERT_EQ(int128{g.numerator()} * den, int128{num} * g.denominator()) << num << "/" << den;
    }
  }
}

// v * num / den to the nearest integer, halves away from zero, at most 2^30 - 1 in magnitude.
int32_t glue_reference(int32_t v, GlueRatio g) {
  const int128 p = int128{v} * g.numerator();
  const int128 magnitude = p < 0 ? -p : p;
  // Rounds the magnitude half up and restores the sign afterwards, which moves halves away from
  // zero: -3 * 1/2 gives (6 + 2) / 4 = 2, then -2.
  int128 q = (2 * magnitude + g.denominator()) / (2 * int128{g.denominator()});
  // The cap comes after rounding, so a quotient of 2^30 - 1.5 rounds to exactly DIMEN_LIMIT and is
  // kept.
  if (q > DIMEN_LIMIT) q = DIMEN_LIMIT;
  return static_cast<int32_t>(p < 0 ? -q : q);
}

TEST(GlueRatioTimes, RoundsHalvesAwayFromZeroAndCaps) {
  struct Case { int32_t v; GlueRatio ratio; int32_t expected; };
  const Case cases[] = {
      {1, GlueRatio(1, 3), 0},
      {1, GlueRatio(2, 3), 1},
      {1, GlueRatio(1, 2), 1},
      {1, GlueRatio(-1, 2), -1},
      {-1, GlueRatio(1, 2), -1},
      {3, GlueRatio(1, 2), 2},
      {-3, GlueRatio(1, -2), 2},
      {5, GlueRatio(1, 4), 1},
      {-5, GlueRatio(1, 4), -1},
      {65536, GlueRatio(3, 2), 98304},
      {MAX32, GlueRatio::zero(), 0},
      {MIN32, GlueRatio::zero(), 0},
      {DIMEN_LIMIT - 1, GlueRatio::one(), DIMEN_LIMIT - 1},
      {DIMEN_LIMIT, GlueRatio::one(), DIMEN_LIMIT},
      {TWO30, GlueRatio::one(), DIMEN_LIMIT},
      {MIN32, GlueRatio::one(), -DIMEN_LIMIT},
      {MAX32, GlueRatio(MAX32, 1), DIMEN_LIMIT},    // quotient beyond 32 bits
      {MIN32, GlueRatio(MIN32, 1), DIMEN_LIMIT},
      {MIN32, GlueRatio(MAX32, 1), -DIMEN_LIMIT},
      {1, GlueRatio(MAX32, 2), DIMEN_LIMIT},
      {1, GlueRatio(2 * (DIMEN_LIMIT - 1) + 1, 2), DIMEN_LIMIT},  // rounds up onto the cap
  };
  for (const Case& c : cases) {
    EXPECT_EQ(glue_ratio_times(c.v, c.ratio), c.expected)
        << c.v << " * " << c.ratio.numerator() << "/" << c.ratio.denominator();
  }
  Sweep sweep;
  for (int i = 0; i < SWEEP; ++i) {
    const int32_t v = sweep.value();
    // Ratios with denominators 1..8 produce exact halves often, while full-range terms seldom do;
    // the full-range terms exercise the cap and the wide products.
    const GlueRatio g = sweep.next() % 2
                            ? GlueRatio(sweep.value(), sweep.value())
                            : GlueRatio(static_cast<int32_t>(sweep.range(-40, 40)),
                                        static_cast<int32_t>(sweep.range(1, 8)));
    ASSERT_EQ(glue_ratio_times(v, g), glue_reference(v, g))
        << v << " * " << g.numerator() << "/" << g.denominator();
  }
}

// ---------------------------------------------------------------------------------------------

int32_t slant_reference(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e, int32_t f) {
  const int128 difference = int128{a} * b - int128{c} * d;
  const int128 shifted = floor_div(difference, 1 << 15);
  // The low 32 bits, read as a signed number.
  int128 low = shifted % (int128{1} << 32);
  // The % operator keeps the sign of the dividend, so low is first brought into 0..2^32 - 1, and
  // then values from 2^31 up become negative, as the cast in slant_shift does. For 2^48 - 2^16 the
  // low part is 2^32 - 65536, read as -65536.
  if (low < 0) low += int128{1} << 32;
  if (low >= int128{1} << 31) low -= int128{1} << 32;
  const int128 shift = floor_div(low + e - f + 1, 2);
  // The 32-bit wrap applies to the shifted difference alone; the final sum saturates instead. With
  // e = MAX32 and f = MIN32 it is 2^32, whose half, 2^31, becomes MAX32.
  if (shift > MAX32) return MAX32;
  if (shift < MIN32) return MIN32;
  return static_cast<int32_t>(shift);
}

TEST(SlantShift, CentresTheAccentWithTheSlantCorrection) {
  const int32_t pt = FIXED_ONE;
  struct Case { int32_t a, b, c, d, e, f, expected; };
  // In the second row the products differ by 2^30. Shifting by 15 gives 32768, and (32768 + 1) >>
  // 1 = 16384, a quarter point. With e = 3 the sum is 32772 and the result is two units more.
  const Case cases[] = {
      {pt, 0, 0, 0, 10 * pt, 5 * pt, 5 * pt / 2},          // no slant: half the width difference
      {5 * pt, pt / 4, 4 * pt, pt / 4, 0, 0, pt / 4},       // one point higher at slant 1/4
      {4 * pt, pt / 4, 5 * pt, pt / 4, 0, 0, -pt / 4},
      {5 * pt, pt / 4, 4 * pt, pt / 4, 3, 0, pt / 4 + 2},
      {MIN32, MIN32, MIN32, MAX32, 0, 0, -32768},           // 2^63 - 2^31 before the shift
      {0, 0, 0, 0, MAX32, 0, TWO30},                        // e + 1 passes 32 bits
      {0, 0, 0, 0, MAX32, MIN32, MAX32},                    // 2^31 saturates
      {0, 0, 0, 0, MIN32, MAX32, MIN32 + 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(slant_shift(c.a, c.b, c.c, c.d, c.e, c.f), c.expected) << c.a << " " << c.c;
  }
  Sweep sweep;
  for (int i = 0; i < SWEEP; ++i) {
    // One declaration per value matters here: declarators are evaluated from left to right, so
    // each argument gets a fixed place in the sequence.
    const int32_t a = sweep.value(), b = sweep.value(), c = sweep.value(), d = sweep.value();
    const int32_t e = sweep.value(), f = sweep.value();
    ASSERT_EQ(slant_shift(a, b, c, d, e, f), slant_reference(a, b, c, d, e, f))
        << a << " " << b << " " << c << " " << d << " " << e << " " << f;
  }
}

}  // namespace
}  // namespace zav
