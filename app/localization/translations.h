#pragma once
// The translation layer: every text the user sees is a key, resolved at display time in the
// interface language with English as the fallback. Texts come from assets/i18n/<lang>/*.json
// (flat key -> text objects; all files of a language are merged).
//
// Placeholders: "{}" takes the positional arguments in order, "{name}" the named argument
// "name". Arguments are substituted in one pass, so a value that itself contains "{x}" is
// shown as given. In a right-to-left language each value is inserted isolated (bidiIsolated).
// Plural families are keys with a category suffix ("files_n.one",
// "files_n.few", "files_n.other"); the category comes from the language's plural rules.

#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "localization/locale_tag.h"

namespace quelvo {

using TrNamedArgs = std::vector<std::pair<std::string, std::string>>;
using TrPositionalArgs = std::vector<std::string>;

// Resolved in Translations::language().
std::string tr(std::string_view key);
std::string tr(std::string_view key, const TrNamedArgs& named);
std::string trArgs(std::string_view key, const TrPositionalArgs& positional,
                   const TrNamedArgs& named = {});
// The count fills "{}"; named arguments fill the rest.
std::string trPlural(std::string_view key, double count, const TrNamedArgs& named = {});

// Marks a literal as a translation key resolved later (tables of keys, reasons mapped to keys),
// so that the missing-text check sees it. Gives the key unchanged.
constexpr std::string_view TrKey(std::string_view key) { return key; }

// The English texts could not be read at all (the start-up reports the type name).
class TranslationsLoadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Translations {
 public:
  static constexpr std::string_view kFallbackLanguage = "en";

  // The language texts are resolved in: the one set, else the platform's when the interface
  // has it (in test mode: English), else English.
  static std::string language();
  static LocaleTag locale();
  // Languages outside appLanguages fall back to English.
  static void setLocale(const LocaleTag& locale);

  // Reads the English texts now; throws TranslationsLoadError when there are none.
  static void ensureLoaded();
  // Folder holding one folder per language; default: $QUELVO_ASSETS_DIR/i18n, else the
  // assets of the build tree.
  static std::string assetsDir();
  static void setAssetsDir(std::string dir);

  // The text of a key in a language (its own table, then English), or none.
  static std::optional<std::string> lookup(std::string_view language, std::string_view key);
  static bool has(std::string_view language, std::string_view key);

  static std::string translate(std::string_view language, std::string_view key,
                               const TrPositionalArgs& positional, const TrNamedArgs& named);
  static std::string translatePlural(std::string_view language, std::string_view key, double count,
                                     const TrNamedArgs& named);

  // Tests: drop loaded tables and the chosen locale (the assets dir is kept).
  static void resetForTest();
};

// value between the first-strong isolate marks (U+2068 ... U+2069): inside a right-to-left text a
// number, address, code, e-mail address or price keeps its own left-to-right order.
std::string bidiIsolated(std::string_view value);

// Fills "{}" and "{name}" placeholders (exposed for the few texts that are not keys).
std::string formatPlaceholders(std::string_view text, const TrPositionalArgs& positional,
                               const TrNamedArgs& named);

// One catalog file's texts: the members of one flat JSON object that are texts (the last of a
// repeated key), the others named in `notTexts`; nothing when the text is not such an object
// (or nests deeper than kJsonMaxDepth, or goes on after a NUL).
std::optional<std::map<std::string, std::string>> readCatalogText(std::string_view text,
                                                                  std::set<std::string>* notTexts);

// Reads one language folder: every *.json file in name order, merged. Files that cannot be
// read or are not flat objects of strings are reported in `problems` and skipped.
std::map<std::string, std::string> loadTranslationFolder(const std::string& folder,
                                                         std::vector<std::string>* problems);

}  // namespace quelvo
