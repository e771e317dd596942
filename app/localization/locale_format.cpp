/*
 * Wraps ICU so that callers pass and receive UTF-8 strings without touching ICU types. Each call
 * builds the formatter it needs for the given language and drops it afterwards; what stays between
 * calls is the set of date patterns already found, kept behind a mutex. When ICU fails, plurals
 * fall back to "other", numbers to plain digits, dates to an empty text and currencies to none.
 */
#include "localization/locale_format.h"

#include <unicode/dtptngen.h>
#include <unicode/numfmt.h>
#include <unicode/plurrule.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/ucurr.h>
#include <unicode/unistr.h>

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace quelvo {
namespace {

// ICU wants a NUL-terminated name, which a view does not promise, hence the copy. An empty
// language means English.
icu::Locale icuLocale(std::string_view language) {
  return icu::Locale(std::string(language.empty() ? "en" : language).c_str());
}

// The length is passed along because the view need not end in NUL. Bytes that are not valid UTF-8
// become U+FFFD instead of failing.
icu::UnicodeString ustr(std::string_view s) {
  return icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
}

std::string utf8(const icu::UnicodeString& u) {
  std::string out;
  u.toUTF8String(out);
  return out;
}

// ICU counts time in milliseconds since 1970, held in a double; anything finer is cut off.
UDate toUDate(std::chrono::system_clock::time_point time) {
  return static_cast<UDate>(
      std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count());
}

std::string formatWith(icu::SimpleDateFormat& format, std::chrono::system_clock::time_point time,
                       std::string_view timeZone) {
  // The format takes ownership of the new zone, so it is not deleted here. ICU answers an unknown
  // id with a zone that behaves as GMT, not with an error.
  if (!timeZone.empty()) format.adoptTimeZone(icu::TimeZone::createTimeZone(ustr(timeZone)));
  icu::UnicodeString out;
  format.format(toUDate(time), out);
  return utf8(out);
}

// The language's plain number format; none when ICU cannot make one.
std::unique_ptr<icu::NumberFormat> localeNumberFormat(std::string_view language) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::NumberFormat> format(
      icu::NumberFormat::createInstance(icuLocale(language), status));
  if (U_FAILURE(status)) return nullptr;
  return format;
}

// The locale's pattern for a skeleton. A pattern generator loads the locale's whole calendar data,
// so each pair is asked once: a list of thousands of dated rows would otherwise load it per row.
std::optional<icu::UnicodeString> bestPattern(const icu::Locale& locale,
                                              std::string_view skeleton) {
  static std::mutex guard;
  static std::map<std::pair<std::string, std::string>, std::optional<icu::UnicodeString>> known;
  // Held while the generator loads too, so threads asking for the same pair together do not each
  // load it. The pattern is returned as a copy and can be used after the lock is released.
  const std::lock_guard lock(guard);
  auto key = std::make_pair(std::string(locale.getName()), std::string(skeleton));
  if (const auto it = known.find(key); it != known.end()) return it->second;
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::DateTimePatternGenerator> generator(
      icu::DateTimePatternGenerator::createInstance(locale, status));
  std::optional<icu::UnicodeString> pattern;
  if (U_SUCCESS(status) && generator) {
    icu::UnicodeString best = generator->getBestPattern(ustr(skeleton), status);
    if (U_SUCCESS(status)) pattern = std::move(best);
  }
  // A failure is not kept: it may be a passing shortage of memory.
  if (pattern) known.emplace(std::move(key), pattern);
  return pattern;
}

}  // namespace

// Russian gives "one" for 1, "few" for 2 and "many" for 5, where English gives "one" and then
// "other". "other" is the fallback because every language has that category.
std::string pluralCategory(std::string_view language, double count) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::PluralRules> rules(icu::PluralRules::forLocale(icuLocale(language), status));
  if (U_FAILURE(status) || !rules) return "other";
  return utf8(rules->select(count));
}

std::string formatInteger(int64_t value, std::string_view language) {
  const std::unique_ptr<icu::NumberFormat> format = localeNumberFormat(language);
  if (!format) return std::to_string(value);
  icu::UnicodeString out;
  format->format(static_cast<int64_t>(value), out);
  return utf8(out);
}

std::string formatDecimal(double value, std::string_view language, int maxFractionDigits) {
  const std::unique_ptr<icu::NumberFormat> format = localeNumberFormat(language);
  if (!format) return std::to_string(value);
  // This is an upper limit, not a fixed count: with 2, 1234.5 in English is "1,234.5" and 0.126 is
  // "0.13".
  format->setMaximumFractionDigits(maxFractionDigits);
  icu::UnicodeString out;
  format->format(value, out);
  return utf8(out);
}

std::optional<std::string> formatCurrency(double amount, std::string_view currencyCode,
                                          std::string_view locale) {
  // ICU formats any three letters as a currency; only the ISO codes it knows pass.
  if (currencyCode.size() != 3) return std::nullopt;
  UErrorCode status = U_ZERO_ERROR;
  icu::UnicodeString code = ustr(currencyCode);
  // iso points into code's own buffer, so code must stay alive and unchanged until setCurrency has
  // read it.
  const UChar* iso = code.getTerminatedBuffer();
  // The widest date range is asked for, so currencies no longer in use are accepted as well.
  if (!ucurr_isAvailable(iso, U_DATE_MIN, U_DATE_MAX, &status) || U_FAILURE(status)) {
    return std::nullopt;
  }
  std::unique_ptr<icu::NumberFormat> format(
      icu::NumberFormat::createCurrencyInstance(icuLocale(locale), status));
  if (U_FAILURE(status) || !format) return std::nullopt;
  // Replaces the currency the locale itself implies: the locale decides the layout, the code
  // decides the symbol and the usual number of decimals.
  format->setCurrency(iso, status);
  if (U_FAILURE(status)) return std::nullopt;
  icu::UnicodeString out;
  format->format(amount, out);
  return utf8(out);
}

std::string formatDateTimeSkeleton(std::chrono::system_clock::time_point time,
                                   std::string_view skeleton, std::string_view language,
                                   std::string_view timeZone) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Locale locale = icuLocale(language);
  // The skeleton only names the wanted fields; their order and punctuation come from the locale,
  // so "yMMMd" becomes "MMM d, y" in English.
  const std::optional<icu::UnicodeString> pattern = bestPattern(locale, skeleton);
  if (!pattern) return {};
  icu::SimpleDateFormat format(*pattern, locale, status);
  if (U_FAILURE(status)) return {};
  return formatWith(format, time, timeZone);
}

// Here the order and separators are the caller's in every language; the language still supplies
// words such as month names.
std::string formatDateTimePattern(std::chrono::system_clock::time_point time,
                                  std::string_view pattern, std::string_view language,
                                  std::string_view timeZone) {
  UErrorCode status = U_ZERO_ERROR;
  icu::SimpleDateFormat format(ustr(pattern), icuLocale(language), status);
  if (U_FAILURE(status)) return {};
  return formatWith(format, time, timeZone);
}

// The result can be longer than the input: the German "ß" becomes "SS". In Turkish "i" becomes
// "İ".
std::string toUpperCase(std::string_view text, std::string_view language) {
  icu::UnicodeString u = ustr(text);
  u.toUpper(icuLocale(language));
  return utf8(u);
}

std::string upperCaseCode(std::string_view text) {
  icu::UnicodeString u = ustr(text);
  u.toUpper(icu::Locale::getRoot());
  return utf8(u);
}

std::string toLowerCase(std::string_view text, std::string_view language) {
  icu::UnicodeString u = ustr(text);
  u.toLower(icuLocale(language));
  return utf8(u);
}

}  // namespace quelvo
