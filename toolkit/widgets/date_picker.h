#pragma once
// Date and time pickers: modal dialogs drawn by the toolkit. The date picker shows a month grid
// (previous/next month, days outside [first, last] disabled, the week starting as the locale
// says); the time picker shows hours and minutes. Arrows move, Enter picks, Escape dismisses;
// every day and time is a button named by its value. Each answers the pick, or nothing.
#include <compare>
#include <optional>
#include <string>

#include "foundation/task.h"
#include "widgets/element.h"

namespace quelvo {

// A calendar day in the local time zone.
struct CivilDate {
  int year = 1970, month = 1, day = 1;
  auto operator<=>(const CivilDate&) const = default;
  std::string iso() const;  // "2026-02-14"
  CivilDate addDays(int days) const;
  int weekday() const;  // 0 Sunday .. 6 Saturday
  static int daysInMonth(int year, int month);
};

struct TimeOfDay {
  int hour = 0, minute = 0;
  auto operator<=>(const TimeOfDay&) const = default;
  std::string text() const;  // "18:45"
};

struct DatePickerOptions {
  CivilDate first, last, initial;
};
// Keys: "date-picker-previous", "date-picker-next", "day-<iso>".
Task<std::optional<CivilDate>> showDatePicker(BuildContext& context, DatePickerOptions options);

struct TimePickerOptions {
  TimeOfDay initial;
};
// Keys: "hour-<h>", "minute-<m>" (every five minutes and the initial one), "time-picker-ok".
Task<std::optional<TimeOfDay>> showTimePicker(BuildContext& context, TimePickerOptions options);

// 0 Sunday .. 6 Saturday: where the locale's week begins (Monday when it does not say).
int firstDayOfWeek(const std::string& locale);

}  // namespace quelvo
