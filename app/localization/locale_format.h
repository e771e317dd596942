#pragma once
// Locale-aware formatting through ICU: plural categories, numbers, dates and case mapping.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quelvo {

// "zero", "one", "two", "few", "many" or "other" for a count in a language.
std::string pluralCategory(std::string_view language, double count);

// Grouped digits as the language writes them ("1,234" in English, "1 234" in Russian).
std::string formatInteger(int64_t value, std::string_view language);
std::string formatDecimal(double value, std::string_view language, int maxFractionDigits = 2);
// An amount with the currency's symbol in the locale's way ("4,99 €" for "de", "€4.99" for "en");
// none for a currency code ICU does not know. locale is "lang" or "lang_COUNTRY".
std::optional<std::string> formatCurrency(double amount, std::string_view currencyCode,
                                          std::string_view locale);

// A date/time from an ICU skeleton ("yMMMd", "Hm", "yMMMdjm"): the language's own order
// and separators. timeZone is an Olson id; empty means the system's zone.
std::string formatDateTimeSkeleton(std::chrono::system_clock::time_point time,
                                   std::string_view skeleton, std::string_view language,
                                   std::string_view timeZone = {});
// The same with an explicit pattern ("dd.MM.yyyy HH:mm").
std::string formatDateTimePattern(std::chrono::system_clock::time_point time,
                                  std::string_view pattern, std::string_view language,
                                  std::string_view timeZone = {});

// Case mapping with the language's rules (Turkish dotted and dotless i).
std::string toUpperCase(std::string_view text, std::string_view language);
std::string toLowerCase(std::string_view text, std::string_view language);
// A code (a promo, gift or device-link code) by Unicode's own rules, the same in every interface
// language: a Turkish user's "i" still becomes "I".
std::string upperCaseCode(std::string_view text);

}  // namespace quelvo
