/*
 * Holds one server date and answers with that date plus the monotonic time since it was observed,
 * so changing the local wall clock does not shift the result. observe() filters samples and stores
 * date, instant and base together; current() refuses another base or an old date. fixedDeadline()
 * builds on current() and throws when it does.
 */
#include "services/speed_recovery_journal/speed_server_clock.h"

#include <gio/gio.h>
#include <libsoup/soup.h>

#include <memory>

#include "foundation/saturating.h"
#include "services/speed_test_gate/speed_recovery_failure.h"
#include "utils/process_instance.h"

namespace quelvo {

namespace {

bool isLoopbackHost(const char* host) {
  if (!host) return false;
  if (g_ascii_strcasecmp(host, "localhost") == 0) return true;
  GInetAddress* address = g_inet_address_new_from_string(host);
  if (!address) return false;
  const bool loopback = g_inet_address_get_is_loopback(address);
  g_object_unref(address);
  return loopback;
}

// https, or plain http to this machine (the local simulator); a Date that crossed any other
// plain link could have been written by anyone on the way.
bool speedClockSchemeAccepted(const std::string& url) {
  GUri* uri = g_uri_parse(url.c_str(), G_URI_FLAGS_NONE, nullptr);
  if (!uri) return false;
  const char* scheme = g_uri_get_scheme(uri);
  const bool ok = g_strcmp0(scheme, "https") == 0 ||
                  (g_strcmp0(scheme, "http") == 0 && isLoopbackHost(g_uri_get_host(uri)));
  g_uri_unref(uri);
  return ok;
}

}  // namespace

SpeedServerClock& SpeedServerClock::instance() { return processInstance<SpeedServerClock>(); }

void SpeedServerClock::resetForTest() { processSlot<SpeedServerClock>().reset(); }

int64_t speedUnixSeconds(WallTime time) {
  // floor rounds down before 1970 too: -0.5 s gives -1, where a plain cast would give 0.
  return std::chrono::floor<std::chrono::seconds>(time.time_since_epoch()).count();
}

std::optional<WallTime> SpeedServerClock::canonicalHttpDate(std::string_view text) {
  const std::string copy(text);
  // The C parser would stop at an embedded NUL and see only part of the text.
  if (copy.empty() || copy.find('\0') != std::string::npos) return std::nullopt;
  GDateTime* parsed = soup_date_time_new_from_http_string(copy.c_str());
  if (!parsed) return std::nullopt;
  GDateTime* utc = g_date_time_to_utc(parsed);
  g_date_time_unref(parsed);
  if (!utc) return std::nullopt;
  char* formatted = soup_date_time_to_string(utc, SOUP_DATE_HTTP);
  // The parser also takes older forms. "Sunday, 06-Nov-94 08:49:37 GMT" comes back as "Sun, 06 Nov
  // 1994 08:49:37 GMT", differs, and is refused.
  const bool canonical = formatted && copy == formatted;
  g_free(formatted);
  const int64_t seconds = g_date_time_to_unix(utc);
  g_date_time_unref(utc);
  if (!canonical) return std::nullopt;
  // HTTP dates run to the year 9999, the clock only to 2262: a later date reads as none.
  return unixTime(seconds);
}

void SpeedServerClock::observe(const SpeedClockSample& sample) {
  if (!speedClockSchemeAccepted(sample.url)) return;
  if (sample.currentBase.empty() || !sample.matchedBase ||
      *sample.matchedBase != sample.currentBase)
    return;
  if (sample.status < 200 || sample.status > 299) return;
  if (sample.elapsed < HttpDuration::zero() || sample.elapsed > kSpeedClockMaxElapsed) return;
  // A nonzero Age means that a cache held the reply, so its Date lies in the past. A missing Age
  // is accepted.
  if (sample.age && *sample.age != "0") return;
  if (!sample.date) return;
  const auto date = canonicalHttpDate(*sample.date);
  if (!date) return;
  serverDate_ = *date;
  observedAt_ = scheduler().now();
  base_ = sample.currentBase;
}

WallTime SpeedServerClock::current(const std::string& base) const {
  if (!serverDate_ || !observedAt_ || base != base_)
    throw SpeedRecoveryFailure("clock_unavailable");
  const auto since = scheduler().now() - *observedAt_;
  // With a date of 12:00:00, 10 s later gives 12:00:10; exactly 30 s still passes and anything
  // longer throws.
  if (since < MonoTime::duration::zero() || since > kSpeedClockFreshFor)
    throw SpeedRecoveryFailure("clock_unavailable");
  return saturatingPlus(*serverDate_, since);
}

int64_t SpeedServerClock::fixedDeadline(const std::string& base) const {
  return speedUnixSeconds(saturatingPlus(current(base), kSpeedLeaseDeadline));
}

}  // namespace quelvo
