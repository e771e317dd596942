#pragma once
// The dates of a service as the account pages show them: lenient parsing of the backend's texts,
// "forever" for the year 2100 on, and the medium year-month-day form of the interface locale.
#include <optional>
#include <string>
#include <string_view>

#include "foundation/scheduler.h"

namespace quelvo {

class Element;
using BuildContext = Element;

// A trimmed ISO date-time (a blank may stand for "T"); none when empty or unparsable. A text
// without a zone is local time.
std::optional<WallTime> parseServiceDate(std::string_view text);
// The year is 2100 or later, locally or in UTC.
bool isForeverDate(WallTime date);
// text without a trailing year word ("г.") and the blank before it, whichever blank.
std::string withoutYearWord(std::string text);
// The medium year-month-day form (yMMMd) of locale, withoutYearWord.
// timeZone as formatDateTimeSkeleton takes it: empty for the local zone.
std::string formatServiceDate(WallTime date, std::string_view locale,
                              std::string_view timeZone = {});
// formatServiceDate, ", " and the 24-hour time ("Hm") in the locale's form.
std::string formatServiceDateTime(WallTime date, std::string_view locale,
                                  std::string_view timeZone = {});
// tr("service_forever") for a forever date, else the formatted date; an unparsable text gives
// its first blank-separated word.
std::string paidUntilLabel(std::string_view text, std::string_view locale);
// The locale the context shows dates in; outside a scope, the interface's current locale.
std::string serviceDateLocale(BuildContext& context);

}  // namespace quelvo
