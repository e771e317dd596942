#include "foundation/held_time.h"

#include <glib.h>

namespace quelvo {
namespace {

std::optional<std::string>& heldTimeZoneName() {
  static auto* name = new std::optional<std::string>();
  return *name;
}

GTimeZone* heldLocalZone() {
  const auto& name = heldTimeZoneName();
  if (name) {
    GTimeZone* tz = g_time_zone_new_identifier(name->c_str());
    if (tz != nullptr) return tz;
  }
  return g_time_zone_new_local();
}

GDateTime* heldDateTime(const HeldTime& t) {
  const auto micros =
      std::chrono::duration_cast<std::chrono::microseconds>(t.time.time_since_epoch()).count();
  GDateTime* utc = g_date_time_new_from_unix_utc(micros / 1000000);
  if (utc == nullptr) return nullptr;
  if (t.utc) return utc;
  GTimeZone* tz = heldLocalZone();
  GDateTime* local = g_date_time_to_timezone(utc, tz);
  g_time_zone_unref(tz);
  g_date_time_unref(utc);
  return local;
}

}  // namespace

HeldDay heldDay(const HeldTime& t) {
  HeldDay d;
  GDateTime* dt = heldDateTime(t);
  if (dt == nullptr) return d;
  g_date_time_get_ymd(dt, &d.year, &d.month, &d.day);
  g_date_time_unref(dt);
  return d;
}

int heldHour(const HeldTime& t) {
  GDateTime* dt = heldDateTime(t);
  if (dt == nullptr) return 0;
  const int hour = g_date_time_get_hour(dt);
  g_date_time_unref(dt);
  return hour;
}

HeldTime atLocalHourOnDayOf(const HeldTime& t, int hour, int days) {
  const HeldDay d = heldDay(t);
  GDate* date = g_date_new_dmy(static_cast<GDateDay>(d.day), static_cast<GDateMonth>(d.month),
                               static_cast<GDateYear>(d.year));
  if (days > 0) g_date_add_days(date, static_cast<guint>(days));
  if (days < 0) g_date_subtract_days(date, static_cast<guint>(-days));
  GTimeZone* tz = heldLocalZone();
  GDateTime* at = g_date_time_new(tz, g_date_get_year(date), g_date_get_month(date),
                                  g_date_get_day(date), hour, 0, 0);
  g_time_zone_unref(tz);
  g_date_free(date);
  if (at == nullptr) return HeldTime::local(t.time);
  // The calendar reaches the year 9999, the clock only 2262.
  const int64_t seconds = g_date_time_to_unix(at);
  g_date_time_unref(at);
  return HeldTime::local(clampedUnixTime(seconds));
}

std::optional<std::string> localTimeZoneOverride() { return heldTimeZoneName(); }

void setLocalTimeZone(std::optional<std::string> identifier) {
  heldTimeZoneName() = std::move(identifier);
}

ScopedLocalTimeZone::ScopedLocalTimeZone(std::optional<std::string> identifier)
    : previous_(heldTimeZoneName()) {
  setLocalTimeZone(std::move(identifier));
}

ScopedLocalTimeZone::~ScopedLocalTimeZone() { setLocalTimeZone(previous_); }

}  // namespace quelvo
