#pragma once
// Date-times with the zone they are held in: a text that carried a zone designator is held in
// UTC, one without in local time. Reminders fire "at H:00 on the day of X": the calendar day of
// X in its held zone, at H:00 local time. The local zone is GLib's, replaceable for tests.
#include <chrono>
#include <optional>
#include <string>

#include "foundation/json_util.h"
#include "foundation/saturating.h"

namespace quelvo {

struct HeldTime {
  std::chrono::system_clock::time_point time{};
  bool utc = false;

  static HeldTime local(std::chrono::system_clock::time_point t) { return {t, false}; }
  static HeldTime fromDate(const LenientDate& date) { return {date.time, date.hasZone}; }
  // Stops at the clock's ends: the readers put dates the clock cannot hold there.
  HeldTime plus(std::chrono::seconds d) const { return {saturatingPlus(time, d), utc}; }
  bool operator==(const HeldTime&) const = default;
};

struct HeldDay {
  int year = 1970, month = 1, day = 1;
};

// The calendar day and the hour of `t` in its held zone.
HeldDay heldDay(const HeldTime& t);
int heldHour(const HeldTime& t);
// H:00 local time on the calendar day of `t` in its held zone, `days` calendar days later.
HeldTime atLocalHourOnDayOf(const HeldTime& t, int hour, int days = 0);

// Replaces the local zone (an IANA identifier; nothing: the system's) until it ends.
class ScopedLocalTimeZone {
 public:
  explicit ScopedLocalTimeZone(std::optional<std::string> identifier);
  ~ScopedLocalTimeZone();
  ScopedLocalTimeZone(const ScopedLocalTimeZone&) = delete;
  ScopedLocalTimeZone& operator=(const ScopedLocalTimeZone&) = delete;

 private:
  std::optional<std::string> previous_;
};
// The identifier set now (nothing: the system's zone).
std::optional<std::string> localTimeZoneOverride();
void setLocalTimeZone(std::optional<std::string> identifier);

}  // namespace quelvo
