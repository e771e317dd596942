#pragma once
// The interface languages, in their fixed order, and the helpers around them.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "localization/locale_tag.h"

namespace quelvo {

struct AppLanguage {
  std::string_view code;         // ISO 639-1, lower case
  std::string_view nativeName;   // the language's name in itself
  std::string_view countryCode;  // ISO 3166-1 alpha-2 of the flag, upper case

  LocaleTag locale() const { return LocaleTag{std::string(code), "", ""}; }
};

// English first; the order of the translation scope and of the supported-locale list.
std::span<const AppLanguage> appLanguages();
const std::vector<LocaleTag>& appSupportedLocales();
// Sorted by lower-cased native name, code unit by code unit (the language picker's order).
const std::vector<AppLanguage>& appLanguagesAlphabetical();
// The language of appLanguages with this code (after canonicalisation), or nullptr.
const AppLanguage* findAppLanguage(std::string_view code);

// Whether the interface runs right to left in this language (Arabic, Urdu).
bool rightToLeftLanguage(std::string_view code);

// Path prefix of the service's web site for a language: "" for English and unknown codes,
// "/cn" for Chinese, "/" + code for the other interface languages.
std::string websiteLocalePrefix(std::string_view code);

}  // namespace quelvo
