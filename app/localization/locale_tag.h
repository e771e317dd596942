#pragma once
// A language tag as the interface uses it: language, optional script and country. Parsing
// replaces deprecated language subtags by their current ones ("iw" -> "he", "in" -> "id",
// "ji" -> "yi"), so every comparison works on the canonical form.

#include <string>
#include <string_view>

namespace quelvo {

struct LocaleTag {
  std::string languageCode;  // lower case, canonical
  std::string scriptCode;    // title case ("Hans") or empty
  std::string countryCode;   // upper case or empty

  // Accepts "zh-Hans-CN", "pt_BR", "iw", "en_US.UTF-8"; an empty or unparsable text gives an
  // empty tag (languageCode empty).
  static LocaleTag parse(std::string_view text);
  // The process's default locale (the environment's LANG/LC_* as the C library reads them).
  static LocaleTag platformDefault();

  // "zh_Hans_CN" form; empty parts are left out.
  std::string name() const;
  bool empty() const { return languageCode.empty(); }
  friend bool operator==(const LocaleTag&, const LocaleTag&) = default;
};

// The canonical language subtag of a locale name, lower case ("iw_IL" -> "he", "EN-us" -> "en").
std::string canonicalLanguageCode(std::string_view localeName);

}  // namespace quelvo
