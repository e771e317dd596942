#pragma once
// RFC 3339 times and duration texts as the client's files and messages carry them.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "internal/base/clock.h"
#include "internal/base/errors.h"

namespace quelvovpn::base {

// An instant with the zone offset it is shown in. The zero value is 1 January of the year 1,
// 00:00:00 UTC, which files use for "not known".
struct Time {
  static constexpr std::int64_t kZeroUnix = -62135596800;
  std::int64_t unix = kZeroUnix;  // seconds since 1970 (UTC)
  std::int32_t nanos = 0;
  std::int32_t offset = 0;  // seconds east of UTC

  bool isZero() const { return unix == kZeroUnix && nanos == 0; }
  static Time fromWall(WallTime t, std::int32_t offset = 0);
  static Time fromUnix(std::int64_t seconds, std::int32_t offset = 0);
  // In the local zone of this machine (its offset at that instant).
  static Time localFromUnix(std::int64_t seconds);
  // The clock's nanoseconds cover about 1677 to 2262; earlier and later times give its first or
  // last instant.
  WallTime toWall() const;
  friend bool operator==(const Time&, const Time&) = default;
};

// The local zone's offset from UTC at the given instant, in seconds.
std::int32_t localOffset(std::int64_t unixSeconds);

// "2006-01-02T15:04:05.999999999Z07:00": fraction without trailing zeros, none when whole,
// "Z" for offset 0. Times before the year 0 or after 9999 are written as the first or last
// second of that range, so the text always reads back.
std::string formatRFC3339Nano(const Time& t);
// The same without the fraction.
std::string formatRFC3339(const Time& t);
// Reads an RFC 3339 time with a zone ("Z" or ±hh:mm) and an optional fraction.
std::optional<Time> parseRFC3339(std::string_view s);

// "1h2m3.5s", "90ms", "0s": the short duration text.
std::string formatDuration(std::chrono::nanoseconds d);
// Numbers with units ns, us (µs), ms, s, m, h, such as 90s, 2m, 1m30s, 1.5h, -2s.
Result<std::chrono::nanoseconds> parseDuration(std::string_view s);

}  // namespace quelvovpn::base
