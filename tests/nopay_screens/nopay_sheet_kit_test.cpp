// The trial's sheet kit: the frame's height rule against the window, every way of closing a sheet
// without a choice answering none, the busy primary button, and the site pages by language.
#include "features/nopay/screens/nopay_sheet_kit.h"

#include <functional>

#include "nopay_screens_fixture.h"
#include "services/my_api/endpoint_config.h"
#include "services/my_api/site_endpoint.h"
#include "widgets/controls.h"
#include "widgets/text.h"

namespace quelvo::testing {
namespace {

constexpr double kWindowHeight = 720;  // the tester's default window

class NopaySheetKit : public NopayScreensTest {
 protected:
  Task<std::optional<int>> open(double bodyHeight, bool tall, bool scrolls = true) {
    auto shown = showNopaySheet<int>(
        *page,
        [bodyHeight](BuildContext&) {
          return SizedBox({.key = Key("body"), .height = bodyHeight, .child = Text("body")});
        },
        scrolls, tall);
    settle();
    return shown;
  }
  double frameHeight() { return tester.sizeOf(Key("nopay-sheet-frame")).height; }
};

TEST_F(NopaySheetKit, TheFrameHoldsItsOwnLimitsWhateverTheBody) {
  struct Case {
    const char* name;
    double body;
    bool tall;
    double atLeast, atMost;
  };
  const Case cases[] = {
      // A short tall sheet still takes 60 % of the window; a short plain one only its content.
      {"short tall", 80, true, 0.6 * kWindowHeight, 0.6 * kWindowHeight + 1},
      {"short plain", 80, false, 80, 80 + 40},
      // Long bodies stop at the frame's caps (never at the toolkit's own 90 %).
      {"long tall", 3000, true, 0.86 * kWindowHeight - 1, 0.86 * kWindowHeight + 1},
      {"long plain", 3000, false, 0.92 * kWindowHeight - 1, 0.92 * kWindowHeight + 1},
  };
  for (const auto& c : cases) {
    auto shown = open(c.body, c.tall);
    ASSERT_TRUE(sheetShown(tester)) << c.name;
    EXPECT_GE(frameHeight(), c.atLeast) << c.name;
    EXPECT_LE(frameHeight(), c.atMost) << c.name;
    // The frame spans the window's width and sits on its bottom edge.
    EXPECT_NEAR(tester.sizeOf(Key("nopay-sheet-frame")).width, tester.view().media().size.width, 1)
        << c.name;
    EXPECT_NEAR(tester.rectOf(Key("nopay-sheet-frame")).bottom(), kWindowHeight, 1) << c.name;
    sendBack(tester);
    settle();
    ASSERT_TRUE(shown.done()) << c.name;
  }
}

TEST_F(NopaySheetKit, ALongBodyScrollsInsideTheFrameAndTheBottomInsetStaysFree) {
  tester.setInsets(EdgeInsets::only(0, 0, 0, 30));
  auto shown = open(3000, false);
  const Rect frame = tester.rectOf(Key("nopay-sheet-frame"));
  const Rect body = tester.rectOf(Key("body"));
  EXPECT_LT(body.y + 0, frame.bottom());
  EXPECT_GT(body.bottom(), frame.bottom());  // the rest is scrolled away, not squeezed
  // Scrolled to its end, the body stops above the bottom inset.
  tester.dragAt({200, frame.y + 200}, {0, -4000}, 20);
  settle();
  const Rect scrolled = tester.rectOf(Key("body"));
  EXPECT_LT(scrolled.y, body.y - 2000);
  EXPECT_NEAR(scrolled.bottom(), frame.bottom() - 30, 1);
  sendBack(tester);
  settle();
}

TEST_F(NopaySheetKit, EveryCloseWithoutAChoiceAnswersNoneAndAChoiceAnswersItsValue) {
  const std::vector<std::pair<const char*, std::function<void()>>> closers = {
      {"barrier", [&] { tapBarrier(tester); }},
      {"drag",
       [&] {
         tester.drag(Key("nopay-sheet-handle"), {0, 500});
       }},
      {"back", [&] { sendBack(tester); }},
  };
  for (const auto& [name, close] : closers) {
    auto shown = open(120, true);
    ASSERT_TRUE(sheetShown(tester)) << name;
    close();
    settle();
    ASSERT_TRUE(shown.done()) << name;
    EXPECT_EQ(shown.get(), std::nullopt) << name;
    EXPECT_FALSE(sheetShown(tester)) << name;
  }
  auto shown = showNopaySheet<int>(*page, [](BuildContext& c) {
    auto close = nopayCloser(c);
    return NopayPrimaryButton(
        {.key = Key("pick"), .label = "Pick", .onTap = [close] { close(std::any(7)); }});
  });
  settle();
  tester.tap(Key("pick"));
  tester.tap(Key("pick"));  // a second tap while it leaves closes nothing else
  settle();
  ASSERT_TRUE(shown.done());
  EXPECT_EQ(shown.get(), std::optional<int>(7));
  EXPECT_EQ(routeNames(tester).size(), 1u);
}

TEST_F(NopaySheetKit, ABusyPrimaryIgnoresTapsAndShowsItsSpinnerUntilItIsFree) {
  int taps = 0;
  const auto mountButton = [&](bool busy) {
    tester.pumpWidget(Column({NopayPrimaryButton(
        {.key = Key("primary"), .label = "Keep", .onTap = [&] { ++taps; }, .busy = busy})}));
    tester.pump();
  };
  mountButton(true);
  tester.tap(Key("primary"));
  EXPECT_EQ(taps, 0);
  EXPECT_FALSE(tester.exists(byText("Keep")));
  EXPECT_TRUE(tester.exists(byType<ProgressBarWidget>()));
  EXPECT_TRUE(tester.exists(byLabel("Keep")));  // still named for a screen reader
  EXPECT_FALSE(tester.isEnabled(Key("primary")));
  mountButton(false);
  EXPECT_TRUE(tester.exists(byText("Keep")));
  EXPECT_FALSE(tester.exists(byType<ProgressBarWidget>()));
  tester.tap(Key("primary"));
  EXPECT_EQ(taps, 1);
}

class NopaySitePage : public NopaySheetKit {
 protected:
  void SetUp() override {
    NopaySheetKit::SetUp();
    // One site base: nothing to choose between, so the link stays on it.
    EndpointConfig config = EndpointConfig::builtIn();
    config.site = {"https://www.quelvovpn.test", ""};
    EndpointConfig::setCurrentForTest(config);
    SiteEndpoint::resetForTest();
  }
  void TearDown() override {
    EndpointConfig::resetForTest();
    SiteEndpoint::resetForTest();
    NopaySheetKit::TearDown();
  }
  void openPrivacy() {
    auto opening = openNopaySitePage(*page, "privacy-policy");
    for (int i = 0; i < 50 && !opening.done(); ++i) {
      tester.pump(Duration(100));
      drainMicrotasks();
    }
    ASSERT_TRUE(opening.done());
  }
};

TEST_F(NopaySitePage, ThePrivacyPageOpensInTheInterfaceLanguageInTheBrowser) {
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"zh_CN", "/cn/privacy-policy"},
      {"en_US", "/privacy-policy"},
      {"ru_RU", "/ru/privacy-policy"},
  };
  for (const auto& [locale, path] : cases) {
    platform.urls->launched.clear();
    platform.urls->modes.clear();
    Translations::setLocale(LocaleTag::parse(locale));
    openPrivacy();
    ASSERT_EQ(platform.urls->launched.size(), 1u) << locale;
    EXPECT_EQ(platform.urls->launched[0], "https://www.quelvovpn.test" + path) << locale;
    EXPECT_EQ(platform.urls->modes[0], UrlLaunchMode::externalApplication) << locale;
  }
  // A legacy language code reads as its current form.
  EXPECT_EQ(nopaySitePageUrl("in", "terms-of-use"), SiteEndpoint::url("/id/terms-of-use"));
}

TEST_F(NopaySitePage, AnAddressThePlatformCannotOpenOrAFailingLauncherShowsNothing) {
  platform.urls->canOpen = false;
  openPrivacy();
  EXPECT_TRUE(platform.urls->launched.empty());
  EXPECT_EQ(platform.urls->asked.size(), 1u);

  platform.urls->canOpen = true;
  platform.urls->answer = false;
  platform.urls->modeAnswers[UrlLaunchMode::externalApplication] = false;
  openPrivacy();
  EXPECT_FALSE(dialogShown(tester));
  EXPECT_TRUE(snackBarMessage(tester).empty());
  EXPECT_TRUE(platform.alerts->shown.empty());
}

}  // namespace
}  // namespace quelvo::testing
