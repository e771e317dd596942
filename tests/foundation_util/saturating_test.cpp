// Arithmetic on outside dates and numbers stops at the ends of its type.
#include "foundation/saturating.h"

#include <gtest/gtest.h>

#include <limits>

#include "foundation/held_time.h"
#include "foundation/json_util.h"

namespace quelvo {
namespace {

using namespace std::chrono;
constexpr int64_t kTop = std::numeric_limits<int64_t>::max();
constexpr int64_t kBottom = std::numeric_limits<int64_t>::min();
using Point = system_clock::time_point;

// The results sit at or next to the ends of int64_t, where plain arithmetic would overflow. For
// example, 0 - kBottom is 2^63, one more than kTop. Rounding up means toward positive infinity, so
// -90 / 60 gives -1, and kTop / 60 must not be computed by first adding 59.
TEST(Saturating, WholeNumbersStopAtTheEnds) {
  struct Row {
    int64_t got, want;
  };
  const Row rows[] = {
      {saturatingAdd(kTop, 1), kTop},
      {saturatingAdd(kBottom, -1), kBottom},
      {saturatingAdd(40, 2), 42},
      {saturatingSub(kBottom, 1), kBottom},
      {saturatingSub(0, kBottom), kTop},
      {saturatingMul(kTop, 60), kTop},
      {saturatingMul(kBottom, 60), kBottom},
      {saturatingMul(-7, 6), -42},
      {divideRoundingUp(kTop, 60), kTop / 60 + 1},
      {divideRoundingUp(61, 60), 2},
      {divideRoundingUp(60, 60), 1},
      {divideRoundingUp(-90, 60), -1},
      {divideRoundingUp(kBottom, 60), kBottom / 60},
  };
  // The rows hold only results, so the index is what leads back to the failing call.
  for (size_t i = 0; i < std::size(rows); ++i) EXPECT_EQ(rows[i].got, rows[i].want) << "row " << i;
}

TEST(Saturating, DurationsAndTimesStopAtTheClocksEnds) {
  // The seconds would need a factor of 10^9 to become nanoseconds, far beyond 64 bits, so the
  // result stops at the largest duration.
  EXPECT_EQ(saturatingDuration<nanoseconds>(seconds(kTop)), nanoseconds::max());
  EXPECT_EQ(saturatingDuration<milliseconds>(seconds(-kTop)), milliseconds::min());
  EXPECT_EQ(saturatingDuration<seconds>(milliseconds(-1500)), seconds(-1));  // toward zero
  EXPECT_EQ(saturatingDuration<milliseconds>(seconds(3)), milliseconds(3000));

  const Point end = Point::max(), start = Point::min();
  EXPECT_EQ(saturatingPlus(end - hours(1), hours(24)), end);
  EXPECT_EQ(saturatingMinus(start + hours(1), hours(24)), start);
  EXPECT_EQ(saturatingPlus(Point{}, seconds(kTop)), end);
  EXPECT_EQ(saturatingPlus(Point{}, seconds(5)), Point{} + seconds(5));
  // The distance from the clock's first point to an hour past the epoch is longer than a duration
  // can hold; the swapped call stops at the other end.
  EXPECT_EQ(saturatingSince(Point{} + hours(1), start), Point::duration::max());
  EXPECT_EQ(saturatingSince(start, Point{} + hours(1)), Point::duration::min());
  EXPECT_TRUE(atClockEnd(end) && atClockEnd(start) && !atClockEnd(Point{}));

  // 2262-04-11T23:47:16Z is the clock's last whole second.
  EXPECT_EQ(unixTime(9223372036), Point(seconds(9223372036)));
  EXPECT_EQ(unixTime(9223372037), std::nullopt);
  EXPECT_EQ(unixTime(-9223372037), std::nullopt);
  EXPECT_EQ(clampedUnixTime(253402300799), end);  // 9999-12-31T23:59:59Z
}

TEST(Saturating, HeldTimesPastTheClockStopAtItsEnd) {
  // Has to come before the dates are read: they carry no zone, and the expected hours are those of
  // UTC.
  ScopedLocalTimeZone zone{std::string("UTC")};
  const HeldTime last = HeldTime::fromDate(*parseLenientDate("2262-04-11"));
  EXPECT_EQ(isoUtc(atLocalHourOnDayOf(last, 10).time), "2262-04-11T10:00:00.000Z");
  // Ten o'clock on the same day still lies before the clock's end at 23:47:16; one day later does
  // not.
  EXPECT_EQ(atLocalHourOnDayOf(last, 10, 1).time, Point::max());
  EXPECT_EQ(last.plus(hours(24 * 365)).time, Point::max());
  EXPECT_EQ(HeldTime::fromDate(*parseLenientDate("9174-02-01")).plus(hours(1)).time, Point::max());
}

// 2^63 is the first double too large for int64_t, whereas -2^63 is exactly kBottom and valid. kTop
// has no exact double and converts to 2^63, so a range check of the form value <= kTop would let
// that number through. Halves round away from zero.
TEST(Saturating, OutsideNumbersAsWholeCounts) {
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    double value;
    std::optional<int64_t> rounded, truncated;
  } cases[] = {
      {2.5, 3, 2},
      {-2.5, -3, -2},
      {-0.4, 0, 0},
      {9.2e18, 9'200'000'000'000'000'000, 9'200'000'000'000'000'000},
      {-9223372036854775808.0, kBottom, kBottom},
      {9223372036854775808.0, std::nullopt, std::nullopt},  // 2^63
      {-9.3e18, std::nullopt, std::nullopt},
      {1e300, std::nullopt, std::nullopt},
      {inf, std::nullopt, std::nullopt},
      {-inf, std::nullopt, std::nullopt},
      {std::numeric_limits<double>::quiet_NaN(), std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(roundedInt64(c.value), c.rounded) << c.value;
    EXPECT_EQ(truncatedInt64(c.value), c.truncated) << c.value;
  }
}

// Amounts that do not fit give no value: 1e17 would be 1e19 minor units, over the limit of about
// 9.22e18. Percentages round to the nearest unit (20% of 499 is 99.8, so 100) and stop at the ends
// instead.
TEST(Saturating, MoneyInMinorUnits) {
  EXPECT_EQ(minorUnits(4.99), 499);
  EXPECT_EQ(minorUnits(-0.125), -13);  // halves away from zero
  EXPECT_EQ(minorUnits(1e16), 1'000'000'000'000'000'000);
  EXPECT_EQ(minorUnits(1e17), std::nullopt);
  EXPECT_EQ(minorUnits(-1e17), std::nullopt);
  EXPECT_EQ(minorUnits(std::numeric_limits<double>::infinity()), std::nullopt);
  EXPECT_EQ(minorUnits(std::numeric_limits<double>::quiet_NaN()), std::nullopt);
  EXPECT_EQ(percentOfMinor(499, 20), 100);
  // The product 2.5e19 overflows 64 bits although the result fits, so multiplying first in int64_t
  // would go wrong.
  EXPECT_EQ(percentOfMinor(1'000'000'000'000'000'000, 25), 250'000'000'000'000'000);
  EXPECT_EQ(percentOfMinor(kTop, 200), kTop);
  EXPECT_EQ(percentOfMinor(kBottom, 200), kBottom);
}

}  // namespace
}  // namespace quelvo
