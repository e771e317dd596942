/*
 * Keeps the languages in one constant table from which the locale list, the sorted list and the
 * lookups are derived, so a new language is added there. The two lists are built on first use and
 * then reused.
 */
#include "localization/app_languages.h"

#include <glib.h>

#include <algorithm>
#include <array>

#include "localization/text_case.h"

namespace quelvo {
namespace {

constexpr std::array<AppLanguage, 12> kLanguages{{
    {"en", "English", "GB"},
    {"ru", "Русский", "RU"},
    {"zh", "中文", "CN"},
    {"pt", "Português", "PT"},
    {"es", "Español", "ES"},
    {"de", "Deutsch", "DE"},
    {"fr", "Français", "FR"},
    {"tr", "Türkçe", "TR"},
    {"it", "Italiano", "IT"},
    {"id", "Bahasa Indonesia", "ID"},
    {"ur", "اردو", "PK"},
    {"ar", "العربية", "SA"},
}};

// UTF-16 code unit order, which differs from UTF-8 byte order only above the BMP; the names
// here are all inside it, but the comparison keeps to the rule anyway.
std::u16string utf16(const std::string& s) {
  glong written = 0;
  gunichar2* units = g_utf8_to_utf16(s.c_str(), -1, nullptr, &written, nullptr);
  std::u16string out(reinterpret_cast<char16_t*>(units), static_cast<size_t>(written));
  g_free(units);
  return out;
}

}  // namespace

std::span<const AppLanguage> appLanguages() { return kLanguages; }

const std::vector<LocaleTag>& appSupportedLocales() {
  static const std::vector<LocaleTag> locales = [] {
    std::vector<LocaleTag> out;
    for (const auto& lang : kLanguages) out.push_back(lang.locale());
    return out;
  }();
  return locales;
}

const std::vector<AppLanguage>& appLanguagesAlphabetical() {
  static const std::vector<AppLanguage> sorted = [] {
    std::vector<AppLanguage> out(kLanguages.begin(), kLanguages.end());
    std::stable_sort(out.begin(), out.end(), [](const AppLanguage& a, const AppLanguage& b) {
      return utf16(unicodeLower(a.nativeName)) < utf16(unicodeLower(b.nativeName));
    });
    return out;
  }();
  return sorted;
}

// The pointer leads into the constant table, so it stays valid and the caller must not free it.
const AppLanguage* findAppLanguage(std::string_view code) {
  const std::string canonical = canonicalLanguageCode(code);
  for (const auto& lang : kLanguages) {
    if (lang.code == canonical) return &lang;
  }
  return nullptr;
}

// Only the part before "-" or "_" counts: "pt_BR" gives "/pt" and "zh-Hans" gives "/cn".
std::string websiteLocalePrefix(std::string_view code) {
  std::string primary = lowerAscii(code);
  if (auto cut = primary.find_first_of("-_"); cut != std::string::npos) primary.resize(cut);
  // Chinese and English are settled before the loop, which would otherwise give "/zh" and "/en".
  if (primary == "zh") return "/cn";
  if (primary == "en") return "";
  for (const auto& lang : kLanguages) {
    if (lang.code == primary) return "/" + primary;
  }
  return "";
}

// Matches exactly, so it expects a bare lower-case code.
bool rightToLeftLanguage(std::string_view code) { return code == "ar" || code == "ur"; }

}  // namespace quelvo
