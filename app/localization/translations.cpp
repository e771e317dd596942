/*
 * Finds interface texts by language and key and fills in their arguments. A language's JSON files
 * are merged into one table on first use and kept; a lookup goes to that table, then to the
 * fallback language, and translate shows the key itself when both lack it. The short tr functions
 * use the current language, which is the chosen one or else the platform's. Tables, choice and
 * folder sit in one process-wide state without a lock, and even a lookup may add a table, so calls
 * must not overlap between threads.
 */
#include "localization/translations.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "foundation/files.h"
#include "foundation/json_util.h"
#include "localization/app_languages.h"
#include "localization/locale_format.h"
#include "quelvo_build_paths.h"

namespace quelvo {
namespace {

namespace fs = std::filesystem;
using Table = std::map<std::string, std::string, std::less<>>;

// An unset assetsDir or chosen is not an error: assetsDir() and locale() then work out a default
// on each call.
struct TranslationState {
  std::optional<std::string> assetsDir;
  std::optional<LocaleTag> chosen;
  std::map<std::string, Table, std::less<>> tables;  // loaded on first use, per language
};

TranslationState& translationState() {
  static TranslationState s;
  return s;
}

// The reference stays valid while other languages are loaded, because map nodes do not move, but
// not after the tables are cleared or this one is erased.
const Table& table(std::string_view language) {
  auto& s = translationState();
  if (auto it = s.tables.find(language); it != s.tables.end()) return it->second;
  Table t;
  // The language becomes a folder name, so an empty one or one with a slash or two dots is not
  // looked up on disk and gets an empty table.
  if (!language.empty() && language.find('/') == std::string_view::npos &&
      language.find("..") == std::string_view::npos) {
    auto loaded =
        loadTranslationFolder(Translations::assetsDir() + "/" + std::string(language), nullptr);
    // The two maps have different comparators, so one cannot be assigned to the other; merge moves
    // the nodes over without copying texts.
    t.merge(loaded);
  }
  // An empty table is stored too, so a language without files does not go back to the disk on
  // every lookup.
  return s.tables.emplace(std::string(language), std::move(t)).first->second;
}

std::optional<std::string> find(std::string_view language, std::string_view key) {
  const Table& t = table(language);
  if (auto it = t.find(key); it != t.end()) return it->second;
  return std::nullopt;
}

std::string countText(double count) {
  // Whole counts print without a fraction, 3.0 as "3", while 2.5 goes through the stream below.
  // The bound keeps the cast within long long, and the finite test keeps infinity and NaN away
  // from it.
  if (std::isfinite(count) && std::floor(count) == count && std::fabs(count) < 1e15) {
    return std::to_string(static_cast<long long>(count));
  }
  std::ostringstream out;
  out << count;
  return out.str();
}

}  // namespace

// Wraps the value in U+2068 and U+2069, so that a Latin name or a number keeps its own direction
// and does not reorder the text around it.
std::string bidiIsolated(std::string_view value) {
  return "\u2068" + std::string(value) + "\u2069";
}

namespace {
// The arguments as a text in language takes them: isolated when it runs right to left.
std::string formatIn(std::string_view language, std::string_view text, TrPositionalArgs positional,
                     TrNamedArgs named) {
  // The arguments came in by value, so the marks go onto copies and the caller's stay as they
  // were.
  if (rightToLeftLanguage(language)) {
    for (auto& v : positional) v = bidiIsolated(v);
    for (auto& [name, v] : named) v = bidiIsolated(v);
  }
  return formatPlaceholders(text, positional, named);
}
}  // namespace

// "{}" takes the next positional argument and "{name}" the named one: "{} of {total}" with "3" and
// total "10" gives "3 of 10". It is a single pass, so braces inside an inserted value are not
// expanded. Surplus arguments are ignored.
std::string formatPlaceholders(std::string_view text, const TrPositionalArgs& positional,
                               const TrNamedArgs& named) {
  std::string out;
  out.reserve(text.size());
  size_t nextPositional = 0;
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '{') {
      const size_t close = text.find('}', i + 1);
      if (close != std::string_view::npos) {
        const std::string_view name = text.substr(i + 1, close - i - 1);
        if (name.empty()) {
          if (nextPositional < positional.size()) {
            out += positional[nextPositional++];
            i = close + 1;
            continue;
          }
        } else {
          auto arg = std::find_if(named.begin(), named.end(),
                                  [&](const auto& a) { return a.first == name; });
          if (arg != named.end()) {
            out += arg->second;
            i = close + 1;
            continue;
          }
        }
      }
    }
    // A brace that matched nothing is copied alone and reading resumes right after it. Unknown
    // placeholders therefore stay visible, and in "{a{}" the inner "{}" is still filled.
    out += text[i++];
  }
  return out;
}

namespace {

// One catalog file's texts, read without building its tree (a language holds thousands): the
// members of one flat object, the last of a repeated key kept, as a parsed object keeps it.
// Members that are not texts are noted and left out; nesting deeper than any JSON the program
// reads stops the reading.
class CatalogReader : public nlohmann::json_sax<nlohmann::json> {
 public:
  // A key is in texts or in notTexts, never in both, because each setter removes it from the
  // other: a text followed by a number under the same key ends in notTexts alone.
  std::map<std::string, std::string> texts;
  std::set<std::string> notTexts;
  bool object = false;

  bool null() override { return scalar(); }
  bool boolean(bool) override { return scalar(); }
  bool number_integer(number_integer_t) override { return scalar(); }
  bool number_unsigned(number_unsigned_t) override { return scalar(); }
  bool number_float(number_float_t, const string_t&) override { return scalar(); }
  bool binary(binary_t&) override { return scalar(); }
  bool string(string_t& value) override {
    // Depth 0 is outside the root, so a bare string is refused; depth 1 is a member of the root
    // object. Deeper strings belong to a nested value already noted and are passed over.
    if (depth_ == 0) return false;
    if (depth_ == 1) {
      texts[key_] = std::move(value);
      notTexts.erase(key_);
    }
    return true;
  }
  bool start_object(std::size_t) override {
    if (depth_ == 0) object = true;
    return open();
  }
  bool key(string_t& name) override {
    // Nested keys are ignored so that key_ keeps naming the root member being read.
    if (depth_ == 1) key_ = std::move(name);
    return true;
  }
  bool end_object() override { return --depth_, true; }
  bool start_array(std::size_t) override { return depth_ > 0 && open(); }
  bool end_array() override { return --depth_, true; }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }

 private:
  // Returning false stops the parser, which is how a root that is a bare number, boolean or null
  // is refused.
  bool scalar() {
    if (depth_ == 1) notText();
    return depth_ > 0;
  }
  // A nested object or array counts as a non-text member once, at its opening, before the depth
  // grows.
  bool open() {
    if (depth_ == 1) notText();
    return ++depth_ <= kJsonMaxDepth;
  }
  void notText() {
    texts.erase(key_);
    notTexts.insert(key_);
  }
  std::size_t depth_ = 0;
  std::string key_;
};

}  // namespace

std::optional<std::map<std::string, std::string>> readCatalogText(std::string_view text,
                                                                  std::set<std::string>* notTexts) {
  // The parser takes a NUL for the end: a file cut there must not read as its prefix.
  const auto nul = text.find('\0');
  // A single NUL as the very last byte is let through, since nothing is lost by ending there.
  if (nul != std::string_view::npos && nul + 1 < text.size()) return std::nullopt;
  CatalogReader reader;
  if (!nlohmann::json::sax_parse(text, &reader) || !reader.object) return std::nullopt;
  if (notTexts) *notTexts = std::move(reader.notTexts);
  return std::move(reader.texts);
}

// A missing folder gives an empty map. Files that cannot be read or parsed are skipped and the
// rest still count; problems may be null, which changes the reporting but not the result.
std::map<std::string, std::string> loadTranslationFolder(const std::string& folder,
                                                         std::vector<std::string>* problems) {
  std::map<std::string, std::string> merged;
  std::error_code ec;
  std::vector<fs::path> files;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->path().extension() == ".json" && it->is_regular_file(ec)) files.push_back(it->path());
  }
  // Directory order is unspecified, and the first file to define a key wins, so sorting keeps the
  // winner the same on every run.
  std::sort(files.begin(), files.end());
  for (const auto& file : files) {
    std::set<std::string> notTexts;
    const auto bytes = readFile(file.string());
    if (!bytes) {
      if (problems) problems->push_back("cannot read catalog: " + bytes.error().message);
      continue;
    }
    auto texts = readCatalogText(*bytes, &notTexts);
    if (!texts) {
      if (problems) problems->push_back(file.string() + ": not a JSON object");
      continue;
    }
    if (problems)
      for (const auto& key : notTexts)
        problems->push_back(file.string() + ": \"" + key + "\" is not a text");
    for (auto& [key, value] : *texts) {
      // try_emplace leaves value untouched when the key already exists, so it can still be
      // compared on the next line.
      auto [it, inserted] = merged.try_emplace(key, std::move(value));
      if (!inserted && it->second != value && problems) {
        problems->push_back(file.string() + ": \"" + key + "\" differs from another file");
      }
    }
  }
  return merged;
}

// A folder given to setAssetsDir is used as it is; the environment variable and then the built-in
// path get "/i18n" added. An empty variable counts as unset.
std::string Translations::assetsDir() {
  auto& s = translationState();
  if (s.assetsDir) return *s.assetsDir;
  if (const char* env = std::getenv("QUELVO_ASSETS_DIR"); env && *env) {
    return std::string(env) + "/i18n";
  }
  return std::string(QUELVO_ASSETS_DIR) + "/i18n";
}

void Translations::setAssetsDir(std::string dir) {
  translationState().assetsDir = std::move(dir);
  // The tables came from the previous folder, so they are dropped and read again on demand.
  translationState().tables.clear();
}

// Throws when the fallback language has no texts. The empty table has to be erased first, or the
// next call would find it cached and never look at the disk again.
void Translations::ensureLoaded() {
  if (table(kFallbackLanguage).empty()) {
    translationState().tables.erase(std::string(kFallbackLanguage));  // try again on the next call
    throw TranslationsLoadError("no English texts in " + assetsDir());
  }
}

// The platform's language is not stored, so it is asked for again until setLocale has made a
// choice. Script and country are left out of the result.
LocaleTag Translations::locale() {
  if (translationState().chosen) return *translationState().chosen;
  const LocaleTag platform = LocaleTag::platformDefault();
  if (findAppLanguage(platform.languageCode)) return LocaleTag{platform.languageCode, "", ""};
  return LocaleTag{std::string(kFallbackLanguage), "", ""};
}

std::string Translations::language() { return locale().languageCode; }

// An unsupported language selects the fallback language; it does not keep the earlier choice.
void Translations::setLocale(const LocaleTag& locale) {
  if (findAppLanguage(locale.languageCode)) {
    translationState().chosen = LocaleTag{locale.languageCode, "", ""};
  } else {
    translationState().chosen = LocaleTag{std::string(kFallbackLanguage), "", ""};
  }
}

std::optional<std::string> Translations::lookup(std::string_view language, std::string_view key) {
  if (auto text = find(language, key)) return text;
  if (language != kFallbackLanguage) return find(kFallbackLanguage, key);
  return std::nullopt;
}

bool Translations::has(std::string_view language, std::string_view key) {
  return find(language, key).has_value();
}

std::string Translations::translate(std::string_view language, std::string_view key,
                                    const TrPositionalArgs& positional, const TrNamedArgs& named) {
  // A missing key shows itself: visible in the interface and caught by the key check.
  const std::string text = lookup(language, key).value_or(std::string(key));
  // Without arguments the text is returned as it stands, placeholders included.
  if (positional.empty() && named.empty()) return text;
  return formatIn(language, text, positional, named);
}

// For "files" with 2 in Russian the order is "files.few", "files.other", then the fallback
// language's forms, then plain "files" in either language, and last the key itself.
std::string Translations::translatePlural(std::string_view language, std::string_view key,
                                          double count, const TrNamedArgs& named) {
  const std::string base(key);
  auto pick = [&](std::string_view lang) -> std::optional<std::string> {
    // The category is worked out for the language being searched, because the same count can be
    // "few" in one and "other" in another.
    if (auto text = find(lang, base + "." + pluralCategory(lang, count))) return text;
    return find(lang, base + ".other");
  };
  std::optional<std::string> text = pick(language);
  if (!text && language != kFallbackLanguage) text = pick(kFallbackLanguage);
  if (!text) text = lookup(language, key);
  // The count is the one positional argument, so the first "{}" in the text shows it.
  return formatIn(language, text.value_or(base), {countText(count)}, named);
}

// A folder set with setAssetsDir stays in force.
void Translations::resetForTest() {
  translationState().chosen.reset();
  translationState().tables.clear();
}

// The current language is read on each call, so a text fetched after setLocale is already in the
// new one.
std::string tr(std::string_view key) {
  return Translations::translate(Translations::language(), key, {}, {});
}

std::string tr(std::string_view key, const TrNamedArgs& named) {
  return Translations::translate(Translations::language(), key, {}, named);
}

std::string trArgs(std::string_view key, const TrPositionalArgs& positional,
                   const TrNamedArgs& named) {
  return Translations::translate(Translations::language(), key, positional, named);
}

std::string trPlural(std::string_view key, double count, const TrNamedArgs& named) {
  return Translations::translatePlural(Translations::language(), key, count, named);
}

}  // namespace quelvo
