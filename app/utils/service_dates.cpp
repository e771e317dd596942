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
  return utcYear >= kForeverYear || localYear >= kForeverYear;
}

std::string formatServiceDate(WallTime date, std::string_view locale, std::string_view timeZone) {
  std::string text = formatDateTimeSkeleton(date, "yMMMd", locale, timeZone);
  // The East Slavic forms end in a year word that the date line does not want.
  for (std::string_view suffix : {" \u0433.", "\u00A0\u0433.", " \u0440.", "\u00A0\u0440."}) {
    if (text.size() >= suffix.size() && text.ends_with(suffix)) {
      text.resize(text.size() - suffix.size());
      break;
    }
  }
  return text;
}

std::string formatServiceDateTime(WallTime date, std::string_view locale,
                                  std::string_view timeZone) {
  return formatServiceDate(date, locale, timeZone) + ", " +
         formatDateTimeSkeleton(date, "jm", locale, timeZone);
}

std::string paidUntilLabel(std::string_view text, std::string_view locale) {
  const std::string trimmed = trimText(text);
  const auto parsed = parseLenientDate(trimmed);
  if (!parsed) {
    const auto blank = trimmed.find_first_of(" \t");
    return trimmed.substr(0, blank);
  }
  if (parsed->forever || isForeverDate(parsed->time)) return tr("service_forever");
  return formatServiceDate(parsed->time, locale);
}

std::string serviceDateLocale(BuildContext& context) {
  const std::string locale = localeOf(context).locale;
  return locale.empty() ? std::string("en") : locale;
}

}  // namespace quelvo
