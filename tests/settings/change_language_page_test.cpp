// The language page: its order and mark, what a choice stores and records, the interface that
// follows at once over the routes below, and the stored choice adopted at start.
#include "pages/settings/change_language_page.h"

#include "services/locale_change.h"
#include "settings_fixture.h"
#include "widgets/text_field.h"
#include "widgets/translation_scope.h"

namespace quelvo::testing {
namespace {

// The asset of the last image inside a language's button (its trailing mark).
std::string markOf(WidgetTester& t, const std::string& code) {
  std::string asset;
  std::function<void(Element&)> walk = [&](Element& e) {
    if (auto* image = dynamic_cast<const ImageWidget*>(e.widget().get())) asset = image->o.asset;
    e.visitChildren(walk);
  };
  walk(*t.find(Key("language_" + code)));
  return asset;
}

class LanguagePageTest : public SettingsTest {
 protected:
  LanguagePageTest() {
    Translations::resetForTest();
    static int* asked = nullptr;
    asked = &reminderRefreshes;
    startupSeams().refreshReminders.replace([] { ++*asked; });
    // The app's frame: the translation scope above the navigator, a field on the first route.
    tester.pumpWidget(TranslationScope(
        {.child = Navigator({.routes = {{"/",
                                         [this](BuildContext&, const RouteSettings&) {
                                           return Builder([this](BuildContext& c) {
                                             home = &c;
                                             return Widget(TextField({.key = Key("probe-field"),
                                                                      .controller = &probe}));
                                           });
                                         }}},
                             .root = true})}));
  }
  ~LanguagePageTest() override {
    tester.pumpWidget(SizedBox(0, 0));
    startupSeams().refreshReminders.replace(nullptr);
    Translations::resetForTest();
  }
  void openLanguages() {
    (void)MyNavigator::pushToRightRaw(*home, kChangeLanguagePageRoute, MakeChangeLanguagePage());
    settle();
  }

  TextEditingController probe;
  int reminderRefreshes = 0;
};

TEST_F(LanguagePageTest, ButtonsFollowThePickerOrderAndMarkTheCurrentLanguage) {
  openLanguages();
  std::vector<std::string> labels;
  for (Element* e : tester.findAll(byKeyPrefix("language_"))) {
    labels.push_back(tester.textOf(Key(e->widget()->key)));
  }
  EXPECT_EQ(labels, (std::vector<std::string>{"Bahasa Indonesia", "Deutsch", "English", "Español",
                                              "Français", "Italiano", "Português", "Türkçe",
                                              "Русский", "اردو", "العربية", "中文"}));
  EXPECT_NE(markOf(tester, "en").find("checkmark_fill"), std::string::npos);
  EXPECT_NE(markOf(tester, "de").find("tick"), std::string::npos);
  // Each button spans the page between its margins.
  const double page = tester.rectOf(Key("change-language-page")).width;
  for (const char* code : {"id", "en", "zh"}) {
    EXPECT_NEAR(tester.rectOf(Key(std::string("language_") + code)).width, page - 32, 0.5) << code;
  }

  tester.pumpWidget(SizedBox(0, 0));
  tester.setLocale("in");
  tester.pumpWidget(
      Navigator({.routes = {{"/", [](BuildContext&,
                                     const RouteSettings&) { return MakeChangeLanguagePage(); }}},
                 .root = true}));
  EXPECT_NE(markOf(tester, "id").find("checkmark_fill"), std::string::npos);
  EXPECT_NE(markOf(tester, "en").find("tick"), std::string::npos);
}

TEST_F(LanguagePageTest, AChoiceIsStoredRecordedOnceAndAsksForTheReminders) {
  openLanguages();
  tester.tap(Key("language_en"));                              // the current language
  ASSERT_TRUE(until([&] { return reminderRefreshes == 1; }));  // asked once the choice is done
  EXPECT_FALSE(Prefs::current() && Prefs::current()->containsKey(kLocalePreference));
  EXPECT_EQ(reminderRefreshes, 1);

  tester.tap(Key("language_de"));
  ASSERT_TRUE(until([&] { return reminderRefreshes == 2; }));
  EXPECT_EQ(Prefs::current()->getString(kLocalePreference), std::optional<std::string>("de"));
  EXPECT_EQ(Translations::language(), "de");
  EXPECT_EQ(reminderRefreshes, 2);
  EXPECT_EQ(propsOf("setting_changed", {"setting", "value"}),
            (std::vector<nlohmann::json>{{{"setting", "language"}, {"value", "de"}}}));
  EXPECT_NE(markOf(tester, "de").find("checkmark_fill"), std::string::npos);
  EXPECT_EQ(topRoute(), kChangeLanguagePageRoute);
}

TEST_F(LanguagePageTest, TheInterfaceFollowsAtOnceOverTheRoutesBelow) {
  tester.enterText(Key("probe-field"), "kept text");
  openHub();
  tester.tap(Key("settings-row-language"));
  settle();
  ASSERT_EQ(topRoute(), kChangeLanguagePageRoute);

  tester.tap(Key("language_ru"));
  ASSERT_TRUE(until([&] {
    return reminderRefreshes == 1 && tester.textOf(Key("change-language-title")) == "Язык";
  }));
  EXPECT_EQ(tester.textOf(Key("change-language-title")), "Язык");
  EXPECT_EQ(navigatorOf(*home)->routes().size(), 3u);  // the hub still below
  EXPECT_EQ(tester.textOf(Key("settings-language-badge")), "Русский");

  tester.tap(Key("language_ar"));
  ASSERT_TRUE(until([&] {
    return reminderRefreshes == 2 && Translations::language() == "ar" &&
           tester.textOf(Key("change-language-title")) == tr("change_language");
  }));
  // Right to left: the flag (the first image) at the right end, the mark at the left.
  std::vector<Rect> images;
  std::function<void(Element&)> walk = [&](Element& e) {
    if (dynamic_cast<const ImageWidget*>(e.widget().get())) images.push_back(e.globalRect());
    e.visitChildren(walk);
  };
  walk(*tester.find(Key("language_de")));
  ASSERT_EQ(images.size(), 2u);
  EXPECT_GT(images[0].left(), images[1].right());
  EXPECT_EQ(probe.text(), "kept text");
}

TEST(StoredLanguage, OnlyTheAppsLanguagesAreAdoptedAtStart) {
  ScopedFakeScheduler clock;
  const std::vector<std::pair<PrefValue, std::string>> cases = {
      {std::string("ru"), "ru"}, {std::string("in"), "id"}, {std::string("pt_BR"), "pt"},
      {std::string("he"), "en"}, {std::string("xx"), "en"}, {int64_t{7}, "en"}};
  for (const auto& [stored, language] : cases) {
    Translations::resetForTest();
    Prefs::resetForTest({{kLocalePreference, stored}});
    Task<void> adopting = adoptStoredInterfaceLanguage();
    clock.runUntilIdle();
    ASSERT_TRUE(adopting.done());
    adopting.get();
    EXPECT_EQ(Translations::language(), language);
  }
  Translations::resetForTest();
  Prefs::resetForTest();
}

}  // namespace
}  // namespace quelvo::testing
