/*
 * Matches a query against city and country names after both sides pass through the same
 * normalization, so case, accents and separators do not matter. The query is split into words, and
 * each is looked for as a substring of the combined names.
 */
#include "utils/location_search.h"

#include <glib.h>

namespace quelvo {

namespace {

// The folded form of one lower-case character, or null to keep it.
const char* folded(gunichar c) {
  // Covers lower-case code points only, so the text must be lowered first. Replacements are
  // strings because one letter may become two: "straße" turns into "strasse".
  switch (c) {
    case 0xE0:
    case 0xE1:
    case 0xE2:
    case 0xE3:
    case 0xE4:
    case 0xE5:
      return "a";
    case 0xE8:
    case 0xE9:
    case 0xEA:
    case 0xEB:
      return "e";
    case 0xEC:
    case 0xED:
    case 0xEE:
    case 0xEF:
    case 0x131:
      return "i";
    case 0xF2:
    case 0xF3:
    case 0xF4:
    case 0xF5:
    case 0xF6:
    case 0xF8:
      return "o";
    case 0xF9:
    case 0xFA:
    case 0xFB:
    case 0xFC:
      return "u";
    case 0xE7:
    case 0x107:
    case 0x10D:
      return "c";
    case 0xF1:
    case 0x144:
      return "n";
    case 0x15B:
    case 0x161:
      return "s";
    case 0x17A:
    case 0x17C:
    case 0x17E:
      return "z";
    case 0x142:
      return "l";
    case 0xFD:
    case 0xFF:
      return "y";
    case 0x451:
      return "\xD0\xB5";  // Cyrillic е
    case 0xDF:
      return "ss";
    default:
      return nullptr;
  }
}

bool separator(gunichar c) {
  return g_unichar_isspace(c) || c == '-' || c == '_' || c == 0x2013 || c == 0x2014;
}

}  // namespace

std::string normalizeLocationSearch(std::string_view text) {
  // Invalid bytes are replaced first, because the GLib calls below need valid UTF-8.
  gchar* valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
  gchar* lower = g_utf8_strdown(valid, -1);
  g_free(valid);
  std::string out;
  bool pendingBlank = false;
  for (const gchar* p = lower; *p; p = g_utf8_next_char(p)) {
    const gunichar c = g_utf8_get_char(p);
    // Drops combining marks, so "e" followed by U+0301 ends up the same as the single character
    // "é".
    if (c >= 0x300 && c <= 0x36F) continue;
    if (separator(c)) {
      // A blank is only remembered here and written before the next kept character, so leading and
      // trailing separators vanish: " São - Paulo " becomes "sao paulo".
      pendingBlank = !out.empty();
      continue;
    }
    if (pendingBlank) out += ' ';
    pendingBlank = false;
    if (const char* f = folded(c)) {
      out += f;
    } else {
      out.append(p, static_cast<size_t>(g_utf8_next_char(p) - p));
    }
  }
  g_free(lower);
  return out;
}

std::vector<LocationSearchResult> searchLocations(const std::vector<VpnCountry>& countries,
                                                  std::string_view query,
                                                  std::string_view language) {
  std::vector<std::string> words;
  const std::string normalized = normalizeLocationSearch(query);
  // For "new york" the first pass takes 0 to 3, the second 4 to 8. An empty query leaves no words,
  // so every city with a default package matches.
  for (size_t at = 0; at < normalized.size();) {
    size_t end = normalized.find(' ', at);
    if (end == std::string::npos) end = normalized.size();
    if (end > at) words.push_back(normalized.substr(at, end - at));
    at = end + 1;
  }
  std::vector<LocationSearchResult> results;
  for (const auto& country : countries) {
    std::string countryText = country.displayName(language);
    for (const auto& name : country.names) countryText += " " + name.name;
    for (const auto& city : country.cities()) {
      if (!city.defaultPackage()) continue;
      // The country's names join each city's text, so a query may mix both, as in "germany
      // berlin".
      std::string text = countryText + " " + city.displayName(language);
      for (const auto& name : city.names) text += " " + name.name;
      const std::string searched = normalizeLocationSearch(text);
      bool all = true;
      for (const auto& word : words) all = all && searched.find(word) != std::string::npos;
      if (all) results.push_back({city, country});
    }
  }
  return results;
}

}  // namespace quelvo
