#include "internal/base/times.h"

#include <fmt/format.h>

#include <algorithm>
#include <ctime>

#include "internal/base/format.h"

namespace quelvovpn::base {
namespace {

std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
  return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

std::string formatZone(std::int32_t offset) {
  if (offset == 0) return "Z";
  const char sign = offset < 0 ? '-' : '+';
  const int a = offset < 0 ? -offset : offset;
  return fmt::format("{}{:02}:{:02}", sign, a / 3600, (a / 60) % 60);
}

// The range four-digit years can write: 0000-01-01T00:00:00 to 9999-12-31T23:59:59.
constexpr std::int64_t kFirstWritable = -62167219200;
constexpr std::int64_t kLastWritable = 253402300799;

// The clock counts nanoseconds in 64 bits: about 1677-09-21 to 2262-04-11.
constexpr std::int64_t kWallSecondsMax =
    std::chrono::duration_cast<std::chrono::seconds>(WallTime::duration::max()).count() - 1;

std::string formatBase(const Time& t) {
  // Times beyond what the text form holds are written as its first or last second, so what is
  // written always reads back.
  const std::int64_t unix = std::clamp(t.unix, kFirstWritable - 86400, kLastWritable + 86400);
  const std::int64_t local = std::clamp(unix + t.offset, kFirstWritable, kLastWritable);
  const std::int64_t days = floorDiv(local, 86400);
  const std::int64_t secs = local - days * 86400;
  const std::chrono::year_month_day ymd{std::chrono::sys_days{std::chrono::days{days}}};
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", static_cast<int>(ymd.year()),
                     static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                     secs / 3600, (secs / 60) % 60, secs % 60);
}

bool digits(std::string_view s, std::size_t pos, std::size_t n, int& out) {
  if (pos + n > s.size()) return false;
  out = 0;
  for (std::size_t i = pos; i < pos + n; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    out = out * 10 + (s[i] - '0');
  }
  return true;
}

}  // namespace

std::int32_t localOffset(std::int64_t unixSeconds) {
  const std::time_t tt = static_cast<std::time_t>(unixSeconds);
  std::tm tm{};
  if (!localtime_r(&tt, &tm)) return 0;
  return static_cast<std::int32_t>(tm.tm_gmtoff);
}

Time Time::fromWall(WallTime t, std::int32_t offset) {
  const auto ns =
      std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
  Time r;
  r.unix = floorDiv(ns, 1000000000);
  r.nanos = static_cast<std::int32_t>(ns - r.unix * 1000000000);
  r.offset = offset;
  return r;
}

Time Time::fromUnix(std::int64_t seconds, std::int32_t offset) {
  Time r;
  r.unix = seconds;
  r.nanos = 0;
  r.offset = offset;
  return r;
}

Time Time::localFromUnix(std::int64_t seconds) { return fromUnix(seconds, localOffset(seconds)); }

WallTime Time::toWall() const {
  if (unix >= kWallSecondsMax) return WallTime::max();
  if (unix <= -kWallSecondsMax) return WallTime::min();
  return WallTime(std::chrono::duration_cast<WallTime::duration>(std::chrono::seconds(unix) +
                                                                 std::chrono::nanoseconds(nanos)));
}

std::string formatRFC3339(const Time& t) { return formatBase(t) + formatZone(t.offset); }

std::string formatRFC3339Nano(const Time& t) {
  std::string s = formatBase(t);
  if (t.nanos != 0) {
    std::string frac = fmt::format("{:09}", t.nanos);
    while (!frac.empty() && frac.back() == '0') frac.pop_back();
    s += "." + frac;
  }
  return s + formatZone(t.offset);
}

std::optional<Time> parseRFC3339(std::string_view s) {
  int y, mo, d, h, mi, se;
  if (s.size() < 20 || !digits(s, 0, 4, y) || s[4] != '-' || !digits(s, 5, 2, mo) || s[7] != '-' ||
      !digits(s, 8, 2, d) || (s[10] != 'T' && s[10] != 't') || !digits(s, 11, 2, h) ||
      s[13] != ':' || !digits(s, 14, 2, mi) || s[16] != ':' || !digits(s, 17, 2, se)) {
    return std::nullopt;
  }
  const std::chrono::year_month_day ymd{std::chrono::year(y),
                                        std::chrono::month(static_cast<unsigned>(mo)),
                                        std::chrono::day(static_cast<unsigned>(d))};
  if (!ymd.ok() || h > 23 || mi > 59 || se > 59) return std::nullopt;
  std::size_t i = 19;
  std::int64_t nanos = 0;
  if (i < s.size() && s[i] == '.') {
    ++i;
    std::size_t n = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
      if (n < 9) nanos = nanos * 10 + (s[i] - '0');
      ++n;
      ++i;
    }
    if (n == 0) return std::nullopt;
    for (std::size_t k = n; k < 9; ++k) nanos *= 10;
  }
  std::int32_t offset = 0;
  if (i < s.size() && (s[i] == 'Z' || s[i] == 'z')) {
    ++i;
  } else if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
    int oh, om;
    if (!digits(s, i + 1, 2, oh) || i + 3 >= s.size() || s[i + 3] != ':' ||
        !digits(s, i + 4, 2, om) || oh > 23 || om > 59) {
      return std::nullopt;
    }
    offset = (oh * 3600 + om * 60) * (s[i] == '-' ? -1 : 1);
    i += 6;
  } else {
    return std::nullopt;
  }
  if (i != s.size()) return std::nullopt;
  const std::int64_t days = std::chrono::sys_days(ymd).time_since_epoch().count();
  Time t;
  t.unix = days * 86400 + h * 3600 + mi * 60 + se - offset;
  t.nanos = static_cast<std::int32_t>(nanos);
  t.offset = offset;
  return t;
}

std::string formatDuration(std::chrono::nanoseconds d) {
  std::int64_t v = d.count();
  if (v == 0) return "0s";
  const bool neg = v < 0;
  std::uint64_t u = neg ? static_cast<std::uint64_t>(-(v + 1)) + 1 : static_cast<std::uint64_t>(v);
  std::string out;
  auto fraction = [](std::uint64_t x, int prec) {
    // x as a number with prec decimals, trailing zeros and a bare point dropped.
    std::string whole = std::to_string(x);
    if (static_cast<int>(whole.size()) <= prec) whole.insert(0, prec - whole.size() + 1, '0');
    std::string ip = whole.substr(0, whole.size() - prec), fp = whole.substr(whole.size() - prec);
    while (!fp.empty() && fp.back() == '0') fp.pop_back();
    return fp.empty() ? ip : ip + "." + fp;
  };
  if (u < 1000000000ULL) {
    if (u < 1000) {
      out = std::to_string(u) + "ns";
    } else if (u < 1000000) {
      out = fraction(u, 3) + "\xC2\xB5s";
    } else {
      out = fraction(u, 6) + "ms";
    }
  } else {
    const std::uint64_t secsNs = u % 60000000000ULL;
    std::uint64_t mins = u / 60000000000ULL;
    out = fraction(secsNs, 9) + "s";
    if (mins > 0) {
      const std::uint64_t hours = mins / 60;
      mins %= 60;
      out = std::to_string(mins) + "m" + out;
      if (hours > 0) out = std::to_string(hours) + "h" + out;
    }
  }
  return neg ? "-" + out : out;
}

Result<std::chrono::nanoseconds> parseDuration(std::string_view s) {
  const std::string orig(s);
  auto bad = [&] { return errorf("time: invalid duration %q", orig); };
  bool neg = false;
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
    neg = s[0] == '-';
    s.remove_prefix(1);
  }
  if (s == "0") return std::chrono::nanoseconds(0);
  if (s.empty()) return bad();
  long double total = 0;
  while (!s.empty()) {
    std::size_t i = 0;
    long double value = 0;
    bool any = false;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
      value = value * 10 + (s[i] - '0');
      ++i;
      any = true;
    }
    if (i < s.size() && s[i] == '.') {
      ++i;
      long double scale = 0.1L;
      while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
        value += (s[i] - '0') * scale;
        scale /= 10;
        ++i;
        any = true;
      }
    }
    if (!any) return bad();
    std::size_t j = i;
    while (j < s.size() && !(s[j] >= '0' && s[j] <= '9') && s[j] != '.') ++j;
    const std::string_view unit = s.substr(i, j - i);
    long double mult;
    if (unit == "ns") {
      mult = 1;
    } else if (unit == "us" || unit == "\xC2\xB5s" || unit == "\xCE\xBCs") {
      mult = 1e3L;
    } else if (unit == "ms") {
      mult = 1e6L;
    } else if (unit == "s") {
      mult = 1e9L;
    } else if (unit == "m") {
      mult = 60e9L;
    } else if (unit == "h") {
      mult = 3600e9L;
    } else if (unit.empty()) {
      return errorf("time: missing unit in duration %q", orig);
    } else {
      return errorf("time: unknown unit %q in duration %q", std::string(unit), orig);
    }
    total += value * mult;
    if (total > 9.223372036854775807e18L) return bad();
    s.remove_prefix(j);
  }
  const auto ns = static_cast<std::int64_t>(total + 0.5L);
  return std::chrono::nanoseconds(neg ? -ns : ns);
}

}  // namespace quelvovpn::base
