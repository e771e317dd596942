/*
 * Checks the language layer by example: locale tags, the current app language and its listeners,
 * country and catalog names, translated texts with plurals, and number, date and case formatting.
 * Many tests are tables of inputs and expected results walked by a loop that prints the failing
 * input. AppLocale, Translations and the ICU default locale are process-wide state, so tests that
 * change them reset or restore them for whichever test runs next. The translation tests write
 * small catalogs into a temporary folder, point Translations at it, reset it, and only then look
 * texts up.
 */
#include <gtest/gtest.h>
#include <unicode/locid.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <stdexcept>

#include "foundation/files.h"
#include "foundation/test_mode.h"
#include "localization/app_languages.h"
#include "localization/app_locale.h"
#include "localization/ascii_trim.h"
#include "localization/catalog_names.h"
#include "localization/fixed_point.h"
#include "localization/locale_format.h"
#include "localization/locale_tag.h"
#include "localization/native_menus_locale.h"
#include "localization/text_case.h"
#include "localization/translations.h"
#include "quelvo_build_paths.h"
#include "temp_dir.h"

namespace quelvo {
namespace {

// Takes any iterable whose elements have a code field and keeps its order, so one comparison
// checks both the members and their sequence.
std::vector<std::string> codes(const auto& languages) {
  std::vector<std::string> out;
  for (const auto& lang : languages) out.emplace_back(lang.code);
  return out;
}

// The same twelve languages are checked in two orders. The first starts with English; the second
// sorts by each language's own name, so "de" comes second as Deutsch and "zh" last.
TEST(AppLanguages, FixedOrderAndPickerOrder) {
  EXPECT_EQ(codes(appLanguages()), (std::vector<std::string>{"en", "ru", "zh", "pt", "es", "de",
                                                             "fr", "tr", "it", "id", "ur", "ar"}));
  // Bahasa Indonesia, Deutsch, English, Español, Français, Italiano, Português, Türkçe,
  // Русский, اردو, العربية, 中文.
  EXPECT_EQ(codes(appLanguagesAlphabetical()),
            (std::vector<std::string>{"id", "de", "en", "es", "fr", "it", "pt", "tr", "ru", "ur",
                                      "ar", "zh"}));
  // Has to stop the test on failure, because front() on an empty list is undefined behaviour.
  ASSERT_EQ(appSupportedLocales().size(), 12u);
  EXPECT_EQ(appSupportedLocales().front(), (LocaleTag{"en", "", ""}));
}

// The prefix is not simply the language code: Chinese maps to "/cn", while English, an unsupported
// language such as "ja" and an empty code all give an empty prefix. Case, script and region do not
// matter, so "de_DE" gives "/de".
TEST(AppLanguages, WebsiteLocalePrefix) {
  const std::pair<const char*, const char*> cases[] = {
      {"zh-Hans", "/cn"}, {"EN", ""}, {"de_DE", "/de"}, {"ja", ""}, {"ar", "/ar"}, {"", ""}};
  for (const auto& [code, prefix] : cases) EXPECT_EQ(websiteLocalePrefix(code), prefix) << code;
}

// Both "-" and "_" separate the parts, case is normalised ("EN-us" becomes en, US), and an
// encoding suffix such as ".UTF-8" is dropped. The "C" locale counts as English, but empty text
// and "12" give an empty tag rather than English.
TEST(LocaleTag, ParsesAndReplacesDeprecatedLanguageCodes) {
  struct Case {
    const char* text;
    LocaleTag tag;
  } cases[] = {
      {"iw", {"he", "", ""}},
      {"in_ID", {"id", "", "ID"}},
      {"ji", {"yi", "", ""}},
      {"zh-Hans-CN", {"zh", "Hans", "CN"}},
      {"pt_BR.UTF-8", {"pt", "", "BR"}},
      {"EN-us", {"en", "", "US"}},
      {"C", {"en", "", ""}},
      {"", {}},
      {"12", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(LocaleTag::parse(c.text), c.tag) << c.text;
  EXPECT_EQ(canonicalLanguageCode("iw_IL"), "he");
}

// Keeps the ICU default locale from before the test and puts it back afterwards. AppLocale is
// reset on both sides, so a test starts with no update made, whatever ran before it.
class AppLocaleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = icu::Locale::getDefault();
    AppLocale::resetForTest();
  }
  void TearDown() override {
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(saved_, status);
    AppLocale::resetForTest();
  }
  icu::Locale saved_;
};

// Before any update the code is read from the ICU default, here pt_BR, giving "pt". An update then
// takes over, and the old code "iw" is already "he" once parsed.
TEST_F(AppLocaleTest, CodeFollowsThePlatformUntilTheFirstUpdate) {
  UErrorCode status = U_ZERO_ERROR;
  icu::Locale::setDefault(icu::Locale("pt_BR"), status);
  EXPECT_EQ(AppLocale::code(), "pt");
  AppLocale::update(LocaleTag::parse("iw"));
  EXPECT_EQ(AppLocale::code(), "he");
}

// Listeners run in the order they were added, and the exception from the second one neither
// reaches the caller of update nor keeps the third from running. The first update of a run is
// silent, as is a change of region only.
TEST_F(AppLocaleTest, ListenersHearChangesOnlyAndSurviveAThrowingOne) {
  std::vector<std::string> calls;
  AppLocale::addListener([&] { calls.push_back("a"); });
  AppLocale::addListener([&] { throw std::runtime_error("broken"); });
  AppLocale::addListener([&] {
    calls.push_back("c");
    // Registered during a walk: heard from the next change on.
    AppLocale::addListener([&] { calls.push_back("late"); });
  });

  AppLocale::update(LocaleTag{"en", "", "US"});  // first of the run
  AppLocale::update(LocaleTag{"en", "", "GB"});  // same language
  EXPECT_TRUE(calls.empty());

  AppLocale::update(LocaleTag{"ru", "", ""});
  EXPECT_EQ(calls, (std::vector<std::string>{"a", "c"}));

  calls.clear();
  // The third listener adds another "late" listener on this walk too, but that one also waits for
  // the next change. Only the one added during the "ru" walk is heard, hence a single "late" in
  // the expected list.
  AppLocale::update(LocaleTag{"zh", "", ""});
  EXPECT_EQ(calls, (std::vector<std::string>{"a", "c", "late"}));
}

// The relabel callback is static, shared by every watcher, and a locale that arrives before it is
// set must pass without harm. Afterwards the count goes 0 for no locale, 1 for the first "en",
// still 1 for the repeated "en", and 2 for "ru".
TEST(NativeMenusLocale, RelabelsTheTrayOnTheFirstLocaleAndOnEachChange) {
  int relabels = 0;
  NativeMenusLocale watcher;
  watcher.localeChanged(LocaleTag{"en", "", ""});  // no tray yet
  NativeMenusLocale::setTrayRelabel([&] { ++relabels; });
  // A new watcher is needed here: the first one has already been given "en", and this part checks
  // what a watcher does with its first locale.
  NativeMenusLocale afterStart;
  afterStart.localeChanged(std::nullopt);  // no scope above: nothing
  afterStart.localeChanged(LocaleTag{"en", "", ""});
  afterStart.localeChanged(LocaleTag{"en", "", ""});
  EXPECT_EQ(relabels, 1);
  afterStart.localeChanged(LocaleTag{"ru", "", ""});
  EXPECT_EQ(relabels, 2);
  // The callback holds a reference to the local counter, so it has to be cleared before the
  // counter goes out of scope.
  NativeMenusLocale::setTrayRelabel(nullptr);
}

// Trimming stops at the first character outside the given set: with kLineBlanks the leading form
// feed stays, and so does the space behind it. In the C text case the explicit length of 8 is what
// carries the NUL and the "cd" after it into the string.
TEST(PlainText, TrimsOnlyTheGivenBlanksAndCasesAsciiOrUnicode) {
  struct Case {
    std::string text;
    std::string_view blanks;
    std::string trimmed;
  };
  const Case cases[] = {
      {" \t\r\n ru \f\v", kAsciiBlanks, "ru"},
      {"\f ru \n", kLineBlanks, "\f ru"},
      {" a b ", " ", "a b"},
      {" \t\n ", kAsciiBlanks, ""},
      {"", kAsciiBlanks, ""},
      {"\xC2\xA0ru", kAsciiBlanks, "\xC2\xA0ru"},  // a no-break space is not ASCII
  };
  for (const Case& c : cases) EXPECT_EQ(trimAscii(c.text, c.blanks), c.trimmed) << c.text;
  // As C text: what follows a NUL byte is gone before the blanks go; as in GLib, a vertical tab is
  // not a blank there.
  EXPECT_EQ(trimAsciiCText(std::string(" \tab \0cd", 8)), "ab");
  EXPECT_EQ(trimAsciiCText("\vab\v"), "\vab\v");

  // The ASCII versions leave the bytes of "Москва" alone, so they suit codes but not words.
  // unicodeLower also changes the Cyrillic letters and "Ä".
  EXPECT_EQ(lowerAscii("RU-Москва"), "ru-Москва");
  EXPECT_EQ(upperAscii("ru-Москва"), "RU-Москва");
  EXPECT_EQ(unicodeLower("Русский ÄB"), "русский äb");
  // Not UTF-8: only the ASCII letters change, the stray byte stays.
  EXPECT_EQ(unicodeLower("AB\xFF"), "ab\xFF");
}

// Exact ties go to the even digit: 2.5 gives "2", 0.125 gives "0.12", and 7.5 gives "8" with its
// negative places taken as 0. The value -0.05 is no tie, since its nearest double lies slightly
// further from zero, so it becomes "-0.1".
TEST(Localization, FixedPointWritesPrintfDecimalsWithAPoint) {
  struct Case {
    double value;
    int places;
    const char* text;
  };
  const Case cases[] = {
      {9.99, 2, "9.99"},  {12, 0, "12"},
      {2.5, 0, "2"},  // rounds half to even, as printf
      {-0.05, 1, "-0.1"}, {1234567.891, 2, "1234567.89"},
      {0.125, 2, "0.12"}, {3, 25, "3.00000000000000000000"},  // places beyond 20 are 20
      {7.5, -1, "8"},
  };
  for (const Case& c : cases) EXPECT_EQ(fixedPoint(c.value, c.places), c.text) << c.value;
  // The largest doubles are written whole: a sign, 309 digits, a point and 20 decimals.
  EXPECT_EQ(fixedPoint(-1.7e308, 20).size(), 1 + 309 + 1 + 20u);
}

// Code and language are both trimmed and matched without regard to case, and "cn" is accepted as
// Chinese. An unsupported language, or a country without a name in the language asked for, gives
// the English name; an unknown, overlong or empty code gives no name at all.
TEST(CatalogNames, CountryNameForCode) {
  struct Case {
    const char* code;
    const char* language;
    std::optional<std::string> name;
  } cases[] = {
      {"US", "de-AT", "USA"},     {"us", "ru", "США"},           {"us", "ja", "United States"},
      {"us", "tr", "ABD"},        {"nl", "pt", "Países Baixos"}, {"ch", "id", "Swiss"},
      {"de", "zh_CN", "德国"},    {"de", "cn", "德国"},          {" gb ", " EN ", "United Kingdom"},
      {"am", "fr", "Armenia"},  // no override row: English
      {"xx", "en", std::nullopt}, {"usa", "en", std::nullopt},   {"", "en", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(countryNameForCode(c.code, c.language), c.name) << c.code << " " << c.language;
  }
}

// Several English names may lead to one code, as "Türkiye" and "turkey" do. Matching ignores case
// beyond ASCII too, which "TÜRKIYE" needs, and bytes that are not UTF-8 give no result instead of
// an error.
TEST(CatalogNames, CountryCodeForEnglishName) {
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"  Holland ", "nl"},
      {"Türkiye", "tr"},
      {"TÜRKIYE", "tr"},
      {"turkey", "tr"},
      {"UK", "gb"},
      {"Germany", "de"},
      {"", std::nullopt},
      {"Atlantis", std::nullopt},
      {"\xff\xfe", std::nullopt},
  };
  for (const auto& [name, code] : cases) EXPECT_EQ(countryCodeForEnglishName(name), code) << name;
}

// Entry keys are matched by language, so "zh_Hans" finds "zh-CN" and "zh" finds "cn". Names are
// trimmed and a blank one counts as missing: an empty "ru" entry falls through to the French
// "Berlin ", and entries that are all blank give nothing.
TEST(CatalogNames, LocalizedCatalogName) {
  const CatalogNameEntries germany = {{"ru", "Германия"}, {"en", " Germany "}};
  // The entries hold no German name, so the country code supplies "Deutschland". Without that code
  // the next call settles for the English entry, trimmed.
  EXPECT_EQ(localizedCatalogName(germany, "de", "DE"), "Deutschland");
  EXPECT_EQ(localizedCatalogName(germany, "de"), "Germany");
  EXPECT_EQ(localizedCatalogName(germany, "ru-RU"), "Германия");
  EXPECT_EQ(localizedCatalogName({{"zh-CN", "柏林"}, {"en-US", "Berlin"}}, "zh_Hans"), "柏林");
  EXPECT_EQ(localizedCatalogName({{"cn", "柏林"}}, "zh"), "柏林");
  EXPECT_EQ(localizedCatalogName({{"fr", "Berlin "}, {"ru", ""}}, "ru"), "Berlin");
  EXPECT_EQ(localizedCatalogName({{"en", "  "}, {"ru", ""}}, "en"), std::nullopt);
}

// Writes catalogs that are uneven on purpose. English is split over two files, Russian lacks
// "pair", "only_en" and "bye", Chinese has only the "other" plural form, and broken.json is valid
// JSON but an array, not an object.
class TranslationsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.write("en/a.json", R"({"hello": "Hello, {name}!", "pair": "{} and {}",
                                "files_n.one": "{} file", "files_n.other": "{} files",
                                "only_en": "English only"})");
    dir_.write("en/b.json", R"({"bye": "Bye {name}, see you {when}"})");
    dir_.write("ru/a.json", R"({"hello": "Привет, {name}!", "files_n.one": "{} файл",
                                "files_n.few": "{} файла", "files_n.many": "{} файлов",
                                "files_n.other": "{} файла"})");
    dir_.write("zh/a.json", R"({"files_n.other": "{} 个文件"})");
    dir_.write("zh/broken.json", R"([1, 2])");
    Translations::setAssetsDir(dir_.str());
    Translations::resetForTest();
  }
  void TearDown() override {
    // The folder is static state, so without this line later tests would go on looking in this
    // test's folder.
    Translations::setAssetsDir(QUELVO_SOURCE_DIR "/assets/i18n");
    Translations::resetForTest();
  }
  testing::TempDir dir_;
};

TEST_F(TranslationsTest, NamedAndPositionalArgumentsWithEnglishFallback) {
  Translations::setLocale(LocaleTag::parse("ru_RU"));
  EXPECT_EQ(Translations::language(), "ru");
  EXPECT_EQ(tr("hello", {{"name", "Аня"}}), "Привет, Аня!");
  EXPECT_EQ(tr("only_en"), "English only");  // falls back to English
  EXPECT_EQ(tr("bye", {{"when", "soon"}, {"name", "Bo"}}), "Bye Bo, see you soon");  // 2nd file
  EXPECT_EQ(trArgs("pair", {"salt", "pepper"}), "salt and pepper");
  // A key found in neither the Russian nor the English catalog comes back as its own text.
  EXPECT_EQ(tr("no_such_key"), "no_such_key");
  // One pass: a value that looks like a placeholder stays as given; unknown names stay.
  EXPECT_EQ(tr("bye", {{"name", "{when}"}}), "Bye {when}, see you {when}");
  EXPECT_EQ(trArgs("pair", {"one"}), "one and {}");
}

// Digits, dots and currency signs have weak or no direction of their own, so right-to-left text
// around them can reorder them on screen. Each inserted value is therefore wrapped in U+2068,
// which takes the direction from the value itself, and U+2069, which ends the isolation.
TEST_F(TranslationsTest, ValuesInARightToLeftTextAreIsolated) {
  dir_.write("ar/a.json", R"({"hello": "مرحبا {name}", "pair": "{} و {}",
                              "files_n.other": "{} ملفات"})");
  // SetUp has already reset Translations, so the Arabic catalog written after it calls for another
  // reset.
  Translations::resetForTest();
  const std::string fsi = "\u2068", pdi = "\u2069";
  // An address, an e-mail address and a price keep their order inside the Arabic sentence.
  EXPECT_EQ(Translations::translate("ar", "hello", {}, {{"name", "demo@quelvovpn.test"}}),
            "مرحبا " + fsi + "demo@quelvovpn.test" + pdi);
  EXPECT_EQ(Translations::translate("ar", "pair", {"10.0.0.1", "$4.99"}, {}),
            fsi + "10.0.0.1" + pdi + " و " + fsi + "$4.99" + pdi);
  EXPECT_EQ(Translations::translatePlural("ar", "files_n", 3, {}), fsi + "3" + pdi + " ملفات");
  // The English fallback text under Arabic isolates too; left-to-right languages insert as given.
  EXPECT_EQ(Translations::translate("ar", "bye", {}, {{"name", "Bo"}, {"when", "1:30"}}),
            "Bye " + fsi + "Bo" + pdi + ", see you " + fsi + "1:30" + pdi);
  EXPECT_EQ(Translations::translate("en", "pair", {"10.0.0.1", "$4.99"}, {}), "10.0.0.1 and $4.99");
  // No value is inserted here, so the text carries no isolation marks even under Arabic.
  EXPECT_EQ(Translations::translate("ar", "only_en", {}, {}), "English only");
}

// The count selects the suffix of the key. In Russian 1 and 21 take "one", 3 takes "few", 5 and 11
// take "many", and the fraction 1.5 takes "other". The count is a double, yet whole numbers are
// written without decimals.
TEST_F(TranslationsTest, PluralFamiliesFollowEachLanguagesRules) {
  struct Case {
    const char* language;
    double count;
    const char* text;
  } cases[] = {
      {"en", 1, "1 file"},      {"en", 0, "0 files"},
      {"en", 21, "21 files"},   {"ru", 1, "1 файл"},
      {"ru", 3, "3 файла"},     {"ru", 5, "5 файлов"},
      {"ru", 21, "21 файл"},    {"ru", 11, "11 файлов"},
      {"ru", 1.5, "1.5 файла"}, {"zh", 1, "1 个文件"},
      {"zh", 7, "7 个文件"},    {"de", 1, "1 file"},  // no German texts: English with English rules
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Translations::translatePlural(c.language, "files_n", c.count, {}), c.text)
        << c.language << " " << c.count;
  }
}

// The shipped texts through the real loader: a count reads as each language says it.
TEST(ShippedPlurals, MinutesAndPeopleReadRightInEnglishAndRussian) {
  // This test does not use the fixture, so it chooses the shipped folder itself and resets to drop
  // whatever an earlier test had loaded.
  Translations::setAssetsDir(QUELVO_SOURCE_DIR "/assets/i18n");
  Translations::resetForTest();
  struct Case {
    const char* language;
    const char* key;
    int count;
    const char* name;
    const char* text;
  } cases[] = {
      {"en", "nopay.a.start_caption", 1, "minutes", "1 minute, no sign-up"},
      {"en", "nopay.a.start_caption", 2, "minutes", "2 minutes, no sign-up"},
      {"en", "nopay.a.start_caption", 5, "minutes", "5 minutes, no sign-up"},
      {"en", "nopay.a.start_caption", 21, "minutes", "21 minutes, no sign-up"},
      {"ru", "nopay.a.start_caption", 1, "minutes", "1 минута, без регистрации"},
      {"ru", "nopay.a.start_caption", 2, "minutes", "2 минуты, без регистрации"},
      {"ru", "nopay.a.start_caption", 5, "minutes", "5 минут, без регистрации"},
      {"ru", "nopay.a.start_caption", 21, "minutes", "21 минута, без регистрации"},
      {"en", "free_offer_subtitle", 1, "clients", "Shared by up to 1 person, no payment needed"},
      {"en", "free_chip_devices", 1, "devices", "1 device"},
      {"en", "free_chip_devices", 3, "devices", "3 devices"},
  };
  for (const auto& c : cases) {
    // The count goes in twice: as a number that selects the plural form, and as text for the named
    // placeholder these catalog entries use instead of "{}".
    EXPECT_EQ(Translations::translatePlural(c.language, c.key, c.count,
                                            {{c.name, std::to_string(c.count)}}),
              c.text)
        << c.language << " " << c.key << " " << c.count;
  }
  Translations::resetForTest();
}

// No locale is set here, so the language follows the ICU default. It is not remembered from the
// first call: the switch to ja_JP shows up without a reset.
TEST_F(TranslationsTest, DefaultLanguageIsThePlatformsInTestModeToo) {
  // The TranslationsTest fixture does not restore the ICU default, so this test saves it and puts
  // it back itself.
  const icu::Locale saved = icu::Locale::getDefault();
  UErrorCode status = U_ZERO_ERROR;
  EXPECT_EQ(Translations::language(), "en");  // the test defaults' locale
  icu::Locale::setDefault(icu::Locale("ru_RU"), status);
  {
    TestModeOverride testMode(true);
    EXPECT_EQ(Translations::language(), "ru");
  }
  {
    TestModeOverride production(false);
    EXPECT_EQ(Translations::language(), "ru");
    icu::Locale::setDefault(icu::Locale("ja_JP"), status);
    EXPECT_EQ(Translations::language(), "en");  // not an interface language
  }
  icu::Locale::setDefault(saved, status);
}

TEST_F(TranslationsTest, UnsupportedLocaleFallsBackToEnglishAndBadFilesAreReported) {
  Translations::setLocale(LocaleTag::parse("ja_JP"));
  EXPECT_EQ(Translations::language(), "en");

  std::vector<std::string> problems;
  // The broken file costs only itself: the one text in zh/a.json still loads, and the single
  // problem names the file at fault.
  auto zh = loadTranslationFolder(dir_.file("zh"), &problems);
  EXPECT_EQ(zh.size(), 1u);
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_NE(problems[0].find("broken.json"), std::string::npos);

  testing::TempDir empty;
  Translations::setAssetsDir(empty.str());
  // A missing language falls back to English, but a folder without any catalogs leaves nothing to
  // fall back to, so loading throws.
  EXPECT_THROW(Translations::ensureLoaded(), TranslationsLoadError);
}

// A catalog file is read as a flat object of texts: what is not a text is reported and left out,
// a file that is not such an object (or nests deeper than any JSON the program reads, or goes on
// after a NUL) gives nothing, and a key given twice keeps its last text.
TEST_F(TranslationsTest, CatalogFilesKeepTheirTextsAndReportTheRest) {
  // Each expected problem is a fragment to be found in the message at the same position. The first
  // case expects them by key, "l", "n", "o", not in file order. In the second, the null under "c"
  // goes unreported because a later "c" replaces it.
  struct Case {
    std::string text;
    std::map<std::string, std::string> kept;
    std::vector<std::string> problems;
  } cases[] = {
      {R"({"a": "A", "n": 3, "o": {"x": "X"}, "l": ["L"], "b": "B"})",
       {{"a", "A"}, {"b", "B"}},
       {"\"l\" is not a text", "\"n\" is not a text", "\"o\" is not a text"}},
      {R"({"a": "first", "a": "last", "c": null, "c": "C"})", {{"a", "last"}, {"c", "C"}}, {}},
      {R"("just a text")", {}, {"not a JSON object"}},
      {R"({"a": "A")", {}, {"not a JSON object"}},
      {std::string(R"({"a": "A"})") + '\0' + R"({"b": "B"})", {}, {"not a JSON object"}},
      {R"({"a": "A", "deep": )" + std::string(70, '[') + std::string(70, ']') + "}",
       {},
       {"not a JSON object"}},
  };
  for (const auto& c : cases) {
    testing::TempDir dir;
    dir.write("x/one.json", c.text);
    std::vector<std::string> problems;
    EXPECT_EQ(loadTranslationFolder(dir.file("x"), &problems), c.kept) << c.text;
    // Has to stop the test on a mismatch, since the loop below indexes both lists by the same
    // position.
    ASSERT_EQ(problems.size(), c.problems.size()) << c.text;
    for (size_t i = 0; i < problems.size(); ++i)
      EXPECT_NE(problems[i].find(c.problems[i]), std::string::npos) << problems[i];
  }

  // A file past the reader's cap is skipped as unreadable, not mistaken for bad JSON.
  testing::TempDir dir;
  dir.write("x/a.json", R"({"a": "A"})");
  dir.write("x/huge.json", R"({"h": "H"})");
  // Growing the file pads it with NUL bytes. If it were read after all, the problem would be "not
  // a JSON object", so the message checked below shows that the size alone stopped it.
  std::filesystem::resize_file(dir.file("x/huge.json"), kDefaultReadCap + 1);
  std::vector<std::string> problems;
  EXPECT_EQ(loadTranslationFolder(dir.file("x"), &problems),
            (std::map<std::string, std::string>{{"a", "A"}}));
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_NE(problems[0].find("cannot read catalog: reading "), std::string::npos) << problems[0];
  EXPECT_NE(problems[0].find("huge.json"), std::string::npos) << problems[0];
}

// A skeleton such as "yMMMd" names only the fields and lets the language choose order and wording,
// while a pattern is followed literally. Russian groups digits with a no-break space, so a plain
// space in the expected text would not match.
TEST(LocaleFormat, NumbersDatesAndCaseFollowTheLanguage) {
  EXPECT_EQ(formatInteger(1234567, "en"), "1,234,567");
  EXPECT_EQ(formatInteger(1234567, "ru"), "1\u00a0234\u00a0567");
  EXPECT_EQ(formatDecimal(3.14159, "de"), "3,14");

  // 2026-03-05 14:07:00 UTC
  const auto t = std::chrono::system_clock::time_point(std::chrono::seconds(1772719620));
  EXPECT_EQ(formatDateTimeSkeleton(t, "yMMMd", "en", "UTC"), "Mar 5, 2026");
  EXPECT_EQ(formatDateTimeSkeleton(t, "yMMMd", "zh", "UTC"), "2026年3月5日");
  EXPECT_EQ(formatDateTimeSkeleton(t, "Hm", "ru", "UTC"), "14:07");
  // Moscow is three hours ahead of UTC, so 14:07 reads as 17:07.
  EXPECT_EQ(formatDateTimePattern(t, "dd.MM.yyyy HH:mm", "ru", "Europe/Moscow"),
            "05.03.2026 17:07");

  // Turkish pairs "i" with the dotted "İ", so the same word has a different upper case there than
  // in English; the language must be passed along.
  EXPECT_EQ(toUpperCase("istanbul", "tr"), "İSTANBUL");
  EXPECT_EQ(toUpperCase("istanbul", "en"), "ISTANBUL");
  EXPECT_EQ(toLowerCase("ПРИВЕТ", "ru"), "привет");
}

}  // namespace
}  // namespace quelvo
