/*
 * Parses the backend's service dates and writes them for display. paidUntilLabel joins the steps:
 * lenient parsing, the forever test, then formatting for the locale, with a piece of the raw text
 * when parsing fails.
 */
#include "utils/service_dates.h"

#include <glib.h>

#include "foundation/json_util.h"
#include "localization/locale_format.h"
#include "localization/translations.h"
#include "models/lenient_text.h"
#include "widgets/inherited.h"

namespace quelvo {

std::optional<WallTime> parseServiceDate(std::string_view text) {
  const std::string trimmed = trimText(text);
  if (trimmed.empty()) return std::nullopt;
  const auto parsed = parseLenientDate(trimmed);
  if (!parsed) return std::nullopt;
  return parsed->time;
}

bool isForeverDate(WallTime date) {
  // Answered before GLib is asked: depending on the clock's tick the maximum can lie past year
  // 9999, where GDateTime gives null and both years would stay 0.
  if (date == WallTime::max()) return true;
  const auto seconds =
      std::chrono::duration_cast<std::chrono::seconds>(date.time_since_epoch()).count();
  int utcYear = 0, localYear = 0;
  if (GDateTime* utc = g_date_time_new_from_unix_utc(seconds)) {
    utcYear = g_date_time_get_year(utc);
    g_date_time_unref(utc);
  }
  if (GDateTime* local = g_date_time_new_from_unix_local(seconds)) {
    localYear = g_date_time_get_year(local);
    g_date_time_unref(local);
  }
  // Either calendar is enough: 2099-12-31T22:00Z is already 2100 in a zone at +03:00, and
  // 2100-01-01T02:00Z is 2100 in UTC while a zone at -05:00 still has 2099.
  return utcYear >= kForeverYear || localYear >= kForeverYear;
}

std::string withoutYearWord(std::string text) {
  // ICU writes a no-break or (from ICU 72) a narrow no-break blank before the year word.
  static constexpr std::string_view kBlanks[] = {" ", "\u00A0", "\u202F", "\u2009", "\u2007"};
  static constexpr std::string_view kWord = "\u0433.";
  if (!text.ends_with(kWord)) return text;
  const std::string_view before = std::string_view(text).substr(0, text.size() - kWord.size());
  for (std::string_view blank : kBlanks) {
    if (!before.ends_with(blank)) continue;
    // Sizes are in bytes, two for U+00A0 and three for U+202F, so the length to cut comes from the
    // blank that matched.
    text.resize(before.size() - blank.size());
    return text;
  }
  // The word with no known blank before it stays, so "2025г." comes back whole.
  return text;
}

std::string formatServiceDate(WallTime date, std::string_view locale, std::string_view timeZone) {
  // The Russian form ends in a year word that the date line does not want.
  return withoutYearWord(formatDateTimeSkeleton(date, "yMMMd", locale, timeZone));
}

std::string formatServiceDateTime(WallTime date, std::string_view locale,
                                  std::string_view timeZone) {
  // Both halves take the same zone; otherwise, near midnight, the date could belong to another day
  // than the time.
  return formatServiceDate(date, locale, timeZone) + ", " +
         formatDateTimeSkeleton(date, "Hm", locale, timeZone);
}

std::string paidUntilLabel(std::string_view text, std::string_view locale) {
  const std::string trimmed = trimText(text);
  const auto parsed = parseLenientDate(trimmed);
  if (!parsed) {
    // An unparsable "soon maybe" shows as "soon". Without a blank the position is npos and substr
    // keeps the whole text.
    const auto blank = trimmed.find_first_of(" \t");
    return trimmed.substr(0, blank);
  }
  // The instant decides, not the year as written: 2100-01-01T00:30+03:00 is still 2099 in UTC.
  if (isForeverDate(parsed->time)) return tr("service_forever");
  return formatServiceDate(parsed->time, locale);
}

std::string serviceDateLocale(BuildContext& context) {
  const std::string locale = localeOf(context).locale;
  return locale.empty() ? Translations::locale().name() : locale;
}

}  // namespace quelvo
