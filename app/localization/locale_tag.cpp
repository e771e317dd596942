#include "localization/locale_tag.h"

#include <unicode/locid.h>

#include <algorithm>
#include <cctype>

#include "localization/ascii_trim.h"
#include "localization/text_case.h"

namespace quelvo {
namespace {

// Drops a POSIX codeset or modifier ("en_US.UTF-8@euro") and trims blanks.
std::string stripPosixSuffix(std::string_view text) {
  std::string s = trimAscii(text, kLineBlanks);
  if (auto cut = s.find_first_of(".@"); cut != std::string::npos) s.resize(cut);
  return s;
}

LocaleTag fromIcu(const icu::Locale& locale) {
  LocaleTag tag;
  tag.languageCode = lowerAscii(locale.getLanguage());
  tag.scriptCode = locale.getScript();
  tag.countryCode = upperAscii(locale.getCountry());
  return tag;
}

}  // namespace

LocaleTag LocaleTag::parse(std::string_view text) {
  std::string s = stripPosixSuffix(text);
  if (s.empty() || s == "C" || s == "POSIX")
    return s.empty() ? LocaleTag{} : LocaleTag{"en", "", ""};
  std::replace(s.begin(), s.end(), '-', '_');
  // createCanonical applies the CLDR language aliases (the IANA deprecated subtags among them).
  icu::Locale locale = icu::Locale::createCanonical(s.c_str());
  if (locale.isBogus()) return {};
  LocaleTag tag = fromIcu(locale);
  // Only letters make a language subtag; anything else is not a locale we can use.
  if (tag.languageCode.empty() || !std::all_of(tag.languageCode.begin(), tag.languageCode.end(),
                                               [](unsigned char c) { return std::isalpha(c); })) {
    return {};
  }
  return tag;
}

LocaleTag LocaleTag::platformDefault() {
  const icu::Locale& def = icu::Locale::getDefault();
  LocaleTag tag = parse(def.getName());
  if (tag.empty()) tag.languageCode = "en";
  return tag;
}

std::string LocaleTag::name() const {
  std::string out = languageCode;
  if (!scriptCode.empty()) out += "_" + scriptCode;
  if (!countryCode.empty()) out += "_" + countryCode;
  return out;
}

std::string canonicalLanguageCode(std::string_view localeName) {
  return LocaleTag::parse(localeName).languageCode;
}

}  // namespace quelvo
