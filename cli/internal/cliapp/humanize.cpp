// Short texts for past times, byte counts and spans.
#include <cinttypes>

#include "internal/base/times.h"
#include "internal/cliapp/app.h"

namespace quelvovpn::cliapp {

std::string Ago(std::string_view stamp, base::WallTime now) {
  const auto t = base::parseRFC3339(stamp);
  if (!t) return std::string(stamp);
  // In whole seconds: the stamp may lie far outside the clock's nanosecond range.
  const std::int64_t nowSeconds =
      std::chrono::floor<std::chrono::seconds>(now.time_since_epoch()).count();
  const std::chrono::seconds d{nowSeconds - t->unix};
  if (d < 1min) return "just now";  // a time in the future too, however far
  if (d < 1h)
    return base::sprintf("%d min ago", std::chrono::duration_cast<std::chrono::minutes>(d).count());
  if (d < 24h)
    return base::sprintf("%d h ago", std::chrono::duration_cast<std::chrono::hours>(d).count());
  if (d >= 24h * 30) {
    // The date in the stamp's own zone.
    const std::string text = base::formatRFC3339(*t);
    return text.substr(0, text.find('T'));
  }
  return base::sprintf("%d d ago", std::chrono::duration_cast<std::chrono::hours>(d).count() / 24);
}

std::string Ago(std::string_view stamp) { return Ago(stamp, base::realClock().wallNow()); }

std::string Bytes(std::int64_t n) {
  constexpr std::int64_t kUnit = 1024;
  if (n < kUnit) return base::sprintf("%d B", n);
  std::int64_t div = kUnit;
  int exp = 0;
  for (std::int64_t q = n / kUnit; q >= kUnit; q /= kUnit) {
    div *= kUnit;
    ++exp;
  }
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.1f %ciB", static_cast<double>(n) / static_cast<double>(div),
                "KMGTPE"[exp]);
  return buf;
}

std::string Elapsed(std::chrono::seconds d) {
  if (d < 0s) return "0s";
  const auto total = d.count();
  const auto h = total / 3600;
  const auto m = total / 60 % 60;
  const auto s = total % 60;
  if (h > 0) return base::sprintf("%dh%dm%ds", h, m, s);
  if (m > 0) return base::sprintf("%dm%ds", m, s);
  return base::sprintf("%ds", s);
}

}  // namespace quelvovpn::cliapp
