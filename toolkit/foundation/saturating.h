#pragma once
// Arithmetic for dates, waits and amounts that came from outside (the backend, the daemon, a
// header, a stored file). Every result stops at the ends of its type instead of overflowing, so a
// date at the clock's end or a count of 9223372036854775807 gives a far but defined answer; the
// caller then decides whether such a value means anything to it.
#include <chrono>
#include <cstdint>
#include <limits>
#include <optional>
#include <ratio>
#include <type_traits>

namespace quelvo {

namespace saturating_detail {
__extension__ using Wide = __int128;

template <class T>
constexpr T clampWide(Wide v) {
  if (v > static_cast<Wide>(std::numeric_limits<T>::max())) return std::numeric_limits<T>::max();
  if (v < static_cast<Wide>(std::numeric_limits<T>::min())) return std::numeric_limits<T>::min();
  return static_cast<T>(v);
}
}  // namespace saturating_detail

constexpr int64_t saturatingAdd(int64_t a, int64_t b) {
  return saturating_detail::clampWide<int64_t>(saturating_detail::Wide{a} + b);
}
constexpr int64_t saturatingSub(int64_t a, int64_t b) {
  return saturating_detail::clampWide<int64_t>(saturating_detail::Wide{a} - b);
}
constexpr int64_t saturatingMul(int64_t a, int64_t b) {
  return saturating_detail::clampWide<int64_t>(saturating_detail::Wide{a} * b);
}

// a ÷ b rounded toward positive infinity (b > 0), without the a + b - 1 that overflows.
constexpr int64_t divideRoundingUp(int64_t a, int64_t b) {
  const int64_t q = a / b;
  return a % b > 0 ? q + 1 : q;
}

// `d` in the unit of `To`, truncated toward zero as duration_cast does, stopping at the ends of
// `To`'s range.
template <class To, class Rep, class Period>
constexpr To saturatingDuration(std::chrono::duration<Rep, Period> d) {
  static_assert(std::is_integral_v<Rep> && std::is_integral_v<typename To::rep>);
  using R = std::ratio_divide<Period, typename To::period>;
  using Wide = saturating_detail::Wide;
  // Any product of two 64-bit factors fits the wide type; a ratio's terms are 64-bit.
  const Wide scaled = Wide{d.count()} * Wide{R::num} / Wide{R::den};
  return To(saturating_detail::clampWide<typename To::rep>(scaled));
}

template <class Rep, class Period>
constexpr std::chrono::duration<Rep, Period> saturatingAdd(std::chrono::duration<Rep, Period> a,
                                                           std::chrono::duration<Rep, Period> b) {
  return std::chrono::duration<Rep, Period>(saturatingAdd(a.count(), b.count()));
}

// The time point `sinceEpoch` after its clock's epoch (stored milliseconds, server seconds), at
// the clock's ends beyond them.
template <class Point, class Rep, class Period>
constexpr Point saturatingTime(std::chrono::duration<Rep, Period> sinceEpoch) {
  return Point(saturatingDuration<typename Point::duration>(sinceEpoch));
}

// t + d and t - d, at the clock's ends where they would pass them.
template <class Clock, class Dur, class Rep, class Period>
constexpr std::chrono::time_point<Clock, Dur> saturatingPlus(std::chrono::time_point<Clock, Dur> t,
                                                             std::chrono::duration<Rep, Period> d) {
  const Dur step = saturatingDuration<Dur>(d);
  return std::chrono::time_point<Clock, Dur>(
      Dur(saturatingAdd(t.time_since_epoch().count(), step.count())));
}
template <class Clock, class Dur, class Rep, class Period>
constexpr std::chrono::time_point<Clock, Dur> saturatingMinus(
    std::chrono::time_point<Clock, Dur> t, std::chrono::duration<Rep, Period> d) {
  const Dur step = saturatingDuration<Dur>(d);
  return std::chrono::time_point<Clock, Dur>(
      Dur(saturatingSub(t.time_since_epoch().count(), step.count())));
}
// a - b, at the duration's ends where the gap does not fit it.
template <class Clock, class Dur>
constexpr Dur saturatingSince(std::chrono::time_point<Clock, Dur> a,
                              std::chrono::time_point<Clock, Dur> b) {
  return Dur(saturatingSub(a.time_since_epoch().count(), b.time_since_epoch().count()));
}

// Whether `t` sits at one of its clock's ends: where the date readers put a date the clock cannot
// hold, and where the functions above stop.
template <class Clock, class Dur>
constexpr bool atClockEnd(std::chrono::time_point<Clock, Dur> t) {
  using Point = std::chrono::time_point<Clock, Dur>;
  return t == Point::max() || t == Point::min();
}

// The time point `sinceEpoch` after the epoch, or nothing when its clock cannot hold it: what a
// stored or sent time the clock cannot hold means is decided by the reader, as for any
// unreadable value.
template <class Point, class Rep, class Period>
constexpr std::optional<Point> representableTime(std::chrono::duration<Rep, Period> sinceEpoch) {
  const Point t = saturatingTime<Point>(sinceEpoch);
  if (atClockEnd(t)) return std::nullopt;
  return t;
}

// Whole Unix seconds as a system clock time, at the clock's ends beyond them.
constexpr std::chrono::system_clock::time_point clampedUnixTime(int64_t seconds) {
  return saturatingTime<std::chrono::system_clock::time_point>(std::chrono::seconds(seconds));
}
// The same, or nothing when the clock cannot hold the instant.
constexpr std::optional<std::chrono::system_clock::time_point> unixTime(int64_t seconds) {
  return representableTime<std::chrono::system_clock::time_point>(std::chrono::seconds(seconds));
}

// A number read from outside as a whole 64-bit count: rounded to the nearest integer (halves away
// from zero), or truncated toward zero; nothing when it is not finite or does not fit 64 bits.
std::optional<int64_t> roundedInt64(double value);
std::optional<int64_t> truncatedInt64(double value);

// Amounts of money in minor units (cents).
// `amount` × 100 rounded to the nearest integer, halves away from zero; nothing when it is not
// finite or the minor units do not fit 64 bits.
std::optional<int64_t> minorUnits(double amount);
// `percent` % of `minor`, halves rounded up: (percent × minor + 50) / 100, remainder dropped,
// computed without overflow and stopping at the ends of the range.
constexpr int64_t percentOfMinor(int64_t minor, int64_t percent) {
  using Wide = saturating_detail::Wide;
  return saturating_detail::clampWide<int64_t>((Wide{percent} * minor + 50) / 100);
}

}  // namespace quelvo
