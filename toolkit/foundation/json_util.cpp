#include "foundation/json_util.h"

#include <fmt/format.h>
#include <glib.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <nlohmann/json.hpp>
#include <utility>
#include <vector>

namespace quelvo {
namespace {

using nlohmann::json;
using SysClock = std::chrono::system_clock;

std::string_view trim(std::string_view s) {
  const auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
  return s;
}

std::optional<int64_t> parseInteger(std::string_view text) {
  const std::string s(trim(text));
  if (s.empty()) return std::nullopt;
  const char first = s.front();
  if (!(first == '+' || first == '-' || (first >= '0' && first <= '9'))) return std::nullopt;
  errno = 0;
  char* end = nullptr;
  const long long v = std::strtoll(s.c_str(), &end, 10);
  if (errno == ERANGE || end == s.c_str() || *end != '\0') return std::nullopt;
  return static_cast<int64_t>(v);
}

std::optional<double> parseDouble(std::string_view text) {
  const std::string s(trim(text));
  if (s.empty()) return std::nullopt;
  // strtod would also take "inf", "nan" and hex floats; only plain decimals are numbers here.
  for (const char c : s) {
    if (!((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == 'e' || c == 'E'))
      return std::nullopt;
  }
  char* end = nullptr;
  const double v = g_ascii_strtod(s.c_str(), &end);
  if (end == s.c_str() || *end != '\0' || !std::isfinite(v)) return std::nullopt;
  return v;
}

std::optional<int64_t> truncate(double v) {
  if (!std::isfinite(v)) return std::nullopt;
  const double t = std::trunc(v);
  // 2^63 is exactly representable; anything at or beyond it does not fit.
  if (t >= 9223372036854775808.0 || t < -9223372036854775808.0) return std::nullopt;
  return static_cast<int64_t>(t);
}

// Days since 1970-01-01 of a proleptic Gregorian date.
int64_t daysFromCivil(int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

struct Civil {
  int64_t year;
  unsigned month, day;
};

Civil civilFromDays(int64_t z) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  return {static_cast<int64_t>(yoe) + era * 400 + (m <= 2), m, d};
}

unsigned daysInMonth(int year, unsigned month) {
  static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

// A small cursor over the date text.
struct Cursor {
  std::string_view s;
  size_t i = 0;

  bool atEnd() const { return i == s.size(); }
  bool peek(char c) const { return i < s.size() && s[i] == c; }
  bool take(char c) {
    if (!peek(c)) return false;
    ++i;
    return true;
  }
  bool digitAt(size_t k) const { return k < s.size() && s[k] >= '0' && s[k] <= '9'; }
  // Exactly n digits.
  std::optional<int> digits(size_t n) {
    int v = 0;
    for (size_t k = 0; k < n; ++k) {
      if (!digitAt(i + k)) return std::nullopt;
      v = v * 10 + (s[i + k] - '0');
    }
    i += n;
    return v;
  }
};

struct Fields {
  int year = 0;
  unsigned month = 0, day = 0;
  int hour = 0, minute = 0, second = 0, micros = 0;
  bool hasZone = false;
  int offsetMinutes = 0;  // east of UTC
};

std::optional<Fields> parseFields(std::string_view text) {
  Cursor c{text};
  Fields f;
  auto year = c.digits(4);
  if (!year) return std::nullopt;
  const bool dashed = c.take('-');
  auto month = c.digits(2);
  if (!month || (dashed && !c.take('-')) || (!dashed && c.peek('-'))) return std::nullopt;
  auto day = c.digits(2);
  if (!day) return std::nullopt;
  f.year = *year;
  f.month = static_cast<unsigned>(*month);
  f.day = static_cast<unsigned>(*day);

  if (!c.atEnd()) {
    if (!(c.take('T') || c.take('t') || c.take(' '))) return std::nullopt;
    auto hour = c.digits(2);
    if (!hour) return std::nullopt;
    f.hour = *hour;
    const bool colons = c.peek(':');
    if (c.take(':') || c.digitAt(c.i)) {
      auto minute = c.digits(2);
      if (!minute) return std::nullopt;
      f.minute = *minute;
      if ((colons && c.take(':')) || (!colons && c.digitAt(c.i))) {
        auto second = c.digits(2);
        if (!second) return std::nullopt;
        f.second = *second;
        if (c.take('.') || c.take(',')) {
          if (!c.digitAt(c.i)) return std::nullopt;
          int scale = 100000;
          while (c.digitAt(c.i)) {
            f.micros += (c.s[c.i] - '0') * scale;
            scale /= 10;
            ++c.i;
          }
        }
      }
    }
    // An optional blank before the zone ("2024-05-01 10:20:30 +0300").
    if (c.peek(' ') && c.i + 1 < text.size()) ++c.i;
    if (c.take('Z') || c.take('z')) {
      f.hasZone = true;
    } else if (c.peek('+') || c.peek('-')) {
      int sign = 1;
      if (c.take('-'))
        sign = -1;
      else
        c.take('+');
      auto oh = c.digits(2);
      if (!oh) return std::nullopt;
      int om = 0;
      if (c.take(':') || c.digitAt(c.i)) {
        auto m = c.digits(2);
        if (!m) return std::nullopt;
        om = *m;
      }
      if (*oh > 23 || om > 59) return std::nullopt;
      f.hasZone = true;
      f.offsetMinutes = sign * (*oh * 60 + om);
    }
    if (!c.atEnd()) return std::nullopt;
  }

  if (f.month < 1 || f.month > 12 || f.day < 1 || f.day > daysInMonth(f.year, f.month))
    return std::nullopt;
  if (f.hour > 23 || f.minute > 59 || f.second > 59) return std::nullopt;
  if (f.year < 1) return std::nullopt;
  return f;
}

int localYear(int64_t unixSeconds) {
  GDateTime* local = g_date_time_new_from_unix_local(unixSeconds);
  if (local == nullptr) return 0;
  const int year = g_date_time_get_year(local);
  g_date_time_unref(local);
  return year;
}

}  // namespace

std::string jsonText(const json& value) {
  switch (value.type()) {
    case json::value_t::string:
      return value.get_ref<const std::string&>();
    case json::value_t::null:
      return {};
    case json::value_t::boolean:
      return value.get<bool>() ? "true" : "false";
    case json::value_t::number_integer:
      return std::to_string(value.get<int64_t>());
    case json::value_t::number_unsigned:
      return std::to_string(value.get<uint64_t>());
    case json::value_t::number_float: {
      const double v = value.get<double>();
      if (std::isfinite(v) && v == std::trunc(v) && std::fabs(v) < 1e15) {
        return std::to_string(static_cast<int64_t>(v));
      }
      return value.dump();
    }
    default:
      return value.dump(-1, ' ', false, json::error_handler_t::replace);
  }
}

std::optional<double> jsonNumber(const json& value) {
  if (value.is_number()) {
    const double v = value.get<double>();
    if (!std::isfinite(v)) return std::nullopt;
    return v;
  }
  if (value.is_string()) return parseDouble(value.get_ref<const std::string&>());
  return std::nullopt;
}

std::optional<int64_t> jsonInteger(const json& value) {
  if (value.is_number_unsigned()) {
    const auto v = value.get<uint64_t>();
    if (v > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return std::nullopt;
    return static_cast<int64_t>(v);
  }
  if (value.is_number_integer()) return value.get<int64_t>();
  if (value.is_string()) return parseInteger(value.get_ref<const std::string&>());
  return std::nullopt;
}

std::optional<int64_t> jsonTruncated(const json& value) {
  if (value.is_number_integer() || value.is_number_unsigned()) return jsonInteger(value);
  if (value.is_number_float()) return truncate(value.get<double>());
  if (value.is_string()) {
    const auto& s = value.get_ref<const std::string&>();
    if (auto exact = parseInteger(s)) return exact;
    if (auto real = parseDouble(s)) return truncate(*real);
  }
  return std::nullopt;
}

std::optional<bool> jsonBool(const json& value) {
  if (value.is_boolean()) return value.get<bool>();
  if (value.is_number_integer() || value.is_number_unsigned()) {
    const auto v = value.get<int64_t>();
    if (v == 1) return true;
    if (v == 0) return false;
    return std::nullopt;
  }
  if (value.is_string()) {
    const auto& s = value.get_ref<const std::string&>();
    if (s == "true" || s == "1") return true;
    if (s == "false" || s == "0") return false;
  }
  return std::nullopt;
}

const json* jsonMember(const json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  const auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

std::optional<LenientDate> parseLenientDate(std::string_view text) {
  const auto fields = parseFields(trim(text));
  if (!fields) return std::nullopt;
  const Fields& f = *fields;

  int64_t unixSeconds = 0;
  if (f.hasZone) {
    unixSeconds = daysFromCivil(f.year, f.month, f.day) * 86400 + f.hour * 3600 + f.minute * 60 +
                  f.second - int64_t{f.offsetMinutes} * 60;
  } else {
    GDateTime* local =
        g_date_time_new_local(f.year, static_cast<gint>(f.month), static_cast<gint>(f.day), f.hour,
                              f.minute, static_cast<gdouble>(f.second));
    if (local == nullptr) return std::nullopt;
    unixSeconds = g_date_time_to_unix(local);
    g_date_time_unref(local);
  }

  LenientDate out;
  // The clock's nanoseconds end in 2262; "forever" dates such as 9999-12-31 stop at its end.
  constexpr int64_t kMaxSeconds =
      std::chrono::duration_cast<std::chrono::seconds>(SysClock::duration::max()).count() - 1;
  if (unixSeconds >= kMaxSeconds) {
    out.time = SysClock::time_point::max();
  } else if (unixSeconds <= -kMaxSeconds) {
    out.time = SysClock::time_point::min();
  } else {
    out.time = SysClock::time_point(std::chrono::duration_cast<SysClock::duration>(
        std::chrono::seconds(unixSeconds) + std::chrono::microseconds(f.micros)));
  }
  out.hasZone = f.hasZone;
  const int64_t utcYear =
      civilFromDays(unixSeconds >= 0 ? unixSeconds / 86400 : -((-unixSeconds + 86399) / 86400))
          .year;
  out.forever =
      f.year >= kForeverYear || utcYear >= kForeverYear || localYear(unixSeconds) >= kForeverYear;
  return out;
}

std::optional<LenientDate> jsonDate(const json& value) {
  if (!value.is_string() && !value.is_number()) return std::nullopt;
  const std::string text = jsonText(value);
  if (trim(text).empty()) return std::nullopt;
  return parseLenientDate(text);
}

std::string isoUtc(SysClock::time_point time) {
  const auto ms = std::chrono::floor<std::chrono::milliseconds>(time.time_since_epoch()).count();
  const int64_t secs = ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
  const int64_t milli = ms - secs * 1000;
  const int64_t days = secs >= 0 ? secs / 86400 : -((-secs + 86399) / 86400);
  const int64_t rest = secs - days * 86400;
  const Civil c = civilFromDays(days);
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:03}Z", c.year, c.month, c.day,
                     rest / 3600, (rest % 3600) / 60, rest % 60, milli);
}

std::string isoUtcFine(SysClock::time_point time) {
  const auto micros =
      std::chrono::floor<std::chrono::microseconds>(time.time_since_epoch()).count();
  const int64_t extra = ((micros % 1000) + 1000) % 1000;
  std::string text = isoUtc(time);
  if (extra != 0) text.insert(text.size() - 1, fmt::format("{:03}", extra));
  return text;
}

bool jsonTextNestedDeeperThan(std::string_view text, std::size_t limit) {
  std::size_t depth = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"') {
      for (++i; i < text.size() && text[i] != '"'; ++i) {
        if (text[i] == '\\') ++i;
      }
    } else if (c == '/' && i + 1 < text.size() && text[i + 1] == '*') {
      const auto end = text.find("*/", i + 2);
      if (end == std::string_view::npos) return false;
      i = end + 1;
    } else if (c == '/' && i + 1 < text.size() && text[i + 1] == '/') {
      const auto end = text.find('\n', i + 2);
      if (end == std::string_view::npos) return false;
      i = end;
    } else if (c == '[' || c == '{') {
      if (++depth > limit) return true;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return false;
}

namespace {

template <typename Json>
bool nestedDeeperThan(const Json& value, std::size_t limit) {
  std::vector<std::pair<const Json*, std::size_t>> pending{{&value, 0}};
  while (!pending.empty()) {
    const auto [node, depth] = pending.back();
    pending.pop_back();
    if (!node->is_structured()) continue;
    if (depth + 1 > limit) return true;
    for (const auto& child : *node) pending.emplace_back(&child, depth + 1);
  }
  return false;
}

template <typename Json>
Json parseBounded(std::string_view text, std::string* error) {
  // The parser ends the text at a NUL; a file padded or cut there must not read as its prefix,
  // so anything after a NUL refuses the text.
  const auto nul = text.find('\0');
  if (nul != std::string_view::npos && nul + 1 < text.size()) {
    if (error) *error = "content after a NUL character";
    return Json(Json::value_t::discarded);
  }
  if (jsonTextNestedDeeperThan(text, kJsonMaxDepth)) {
    if (error) *error = kJsonTooDeep;
    return Json(Json::value_t::discarded);
  }
  if (!error) return Json::parse(text, nullptr, false);
  try {
    return Json::parse(text);
  } catch (const typename Json::exception& e) {
    *error = e.what();
    return Json(Json::value_t::discarded);
  }
}

}  // namespace

bool jsonNestedDeeperThan(const json& value, std::size_t limit) {
  return nestedDeeperThan(value, limit);
}

bool jsonNestedDeeperThan(const nlohmann::ordered_json& value, std::size_t limit) {
  return nestedDeeperThan(value, limit);
}

const json& withinJsonDepth(const json& value) {
  static const json kNull;
  return jsonNestedDeeperThan(value, kJsonMaxDepth) ? kNull : value;
}

json parseJsonBounded(std::string_view text, std::string* error) {
  return parseBounded<json>(text, error);
}

nlohmann::ordered_json parseOrderedJsonBounded(std::string_view text, std::string* error) {
  return parseBounded<nlohmann::ordered_json>(text, error);
}

}  // namespace quelvo
