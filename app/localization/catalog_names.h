#pragma once
// Localized names of countries and of catalogue entries, for every page that shows a location.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quelvo {

// The country's name in a language ("de-AT", "zh_CN" and "cn" are understood); English when
// no table has that language; none for codes that are not two letters or unknown.
std::optional<std::string> countryNameForCode(std::string_view code, std::string_view language);

// The lower-case code of an English country name, common aliases included ("Holland" -> "nl").
std::optional<std::string> countryCodeForEnglishName(std::string_view name);

// Picks the name for a language from the per-language names the backend sends with a
// catalogue entry: the entry of that language, else the built-in table's name for countryCode,
// else the English entry, else the first non-blank one.
using CatalogNameEntries = std::vector<std::pair<std::string, std::string>>;
std::optional<std::string> localizedCatalogName(
    const CatalogNameEntries& entries, std::string_view language,
    std::optional<std::string_view> countryCode = std::nullopt);

}  // namespace quelvo
