// The shipped translation assets against the keys the application's code uses.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "localization/app_languages.h"
#include "localization/translations.h"
#include "quelvo_build_paths.h"
#include "translation_key_scan.h"

namespace quelvo {
namespace {

const std::string kAssets = QUELVO_SOURCE_DIR "/assets/i18n";

TEST(TranslationKeyScan, FindsEveryCallFormAndSkipsLookalikes) {
  const std::string source = R"(
    auto a = tr("login");
    auto b = tr( "hello", {{"name", n}});
    auto c = trArgs("pair", {x, y});
    auto d = trPlural("files_n", 3);
    constexpr auto e = TrKey("reason_timeout");
    auto f = str("not_a_key"); auto g = attr("nope"); auto h = tr(dynamicKey);
    auto i = npTr("perm_allow"); auto j = npBcTr( "title"); auto k = tr4("pay");
    auto l = xnpTr("no"); auto m = str4("no");
  )";
  auto keys = testing::scanTranslationKeys(source, "x.cpp");
  // The map ignores the order of the results and merges repeated keys, and it holds the plural
  // flag for each.
  std::map<std::string, bool> found;
  for (const auto& k : keys) found[k.key] = k.plural;
  EXPECT_EQ(found, (std::map<std::string, bool>{{"login", false},
                                                {"hello", false},
                                                {"pair", false},
                                                {"files_n", true},
                                                {"reason_timeout", false},
                                                {"nopay.a.perm_allow", false},
                                                {"nopay.a2c.title", false},
                                                {"nopay.a4.pay", false}}));
  // "tr(" is the first form searched and "login" its first match, so this entry leads the list.
  EXPECT_EQ(keys.front().where, "x.cpp:2");
}

TEST(TranslationAssets, EveryKeyUsedInTheAppHasEnglishText) {
  std::vector<std::string> problems;
  const auto english = loadTranslationFolder(kAssets + "/en", &problems);
  EXPECT_TRUE(problems.empty()) << ::testing::PrintToString(problems);
  // Stops here when nothing was loaded, as otherwise each used key would be reported as missing.
  ASSERT_FALSE(english.empty());

  for (const auto& used : testing::scanTranslationKeysInTree(QUELVO_SOURCE_DIR "/app")) {
    // A key that ends in "." or "_" is a family whose member is appended at run time: at least
    // one member must have English text.
    const bool family = !used.key.empty() && (used.key.back() == '.' || used.key.back() == '_');
    // The keys are sorted, so the first one not below the prefix is a member of the family if
    // there is any: for "a." that would be "a.x".
    const auto member = english.lower_bound(used.key);
    // The family test comes first, so a key ending in "." or "_" is looked up by prefix even when
    // it is used as a plural.
    const bool present = family ? member != english.end() && member->first.starts_with(used.key)
                         : used.plural ? english.count(used.key + ".other") > 0
                                       : english.count(used.key) > 0;
    // Does not stop the loop, so one run lists all missing keys with their places.
    EXPECT_TRUE(present) << used.where << ": no English text for \"" << used.key
                         << (used.plural ? ".other" : "") << "\"";
  }
}

// Checks one direction only: a key that English lacks fails, while a key not yet translated does
// not.
TEST(TranslationAssets, OtherLanguagesParseAndHoldNoKeyEnglishLacks) {
  const auto english = loadTranslationFolder(kAssets + "/en", nullptr);
  for (const auto& lang : appLanguages()) {
    const std::string folder = kAssets + "/" + std::string(lang.code);
    // A listed language without a folder is skipped, not reported.
    if (lang.code == "en" || !std::filesystem::exists(folder)) continue;
    std::vector<std::string> problems;
    for (const auto& [key, text] : loadTranslationFolder(folder, &problems)) {
      // A plural category English does not use ("x.few" in Russian) belongs to a family
      // English has ("x.other").
      const auto dot = key.rfind('.');
      // A key without a dot gets an empty suffix. It then matches no category, so the substr with
      // dot below is never reached for it.
      const std::string suffix = dot == std::string::npos ? "" : key.substr(dot + 1);
      const bool category = suffix == "zero" || suffix == "one" || suffix == "two" ||
                            suffix == "few" || suffix == "many" || suffix == "other";
      // For example, "files_n.few" passes when English has "files_n.other".
      const bool known =
          english.count(key) > 0 || (category && english.count(key.substr(0, dot) + ".other") > 0);
      EXPECT_TRUE(known) << lang.code << ": \"" << key << "\" has no English text";
    }
    EXPECT_TRUE(problems.empty()) << ::testing::PrintToString(problems);
  }
}

}  // namespace
}  // namespace quelvo
