// The free-tariff strips' texts and taps, the service caption, the badges, the speed-limit line
// and the home app bar.
#include <gtest/gtest.h>

#include "status_fixture.h"
#include "widgets/home/status/free_home_strips.h"
#include "widgets/home/status/service_badges.h"
#include "widgets/notice_impression.h"
#include "widgets/text.h"

namespace quelvo::testing {
namespace {

using Strip = FreeHomeUpgradeStripOptions;

TEST(FreeUpgradeStrip, TextByLimitsUpsellTrialAndPromo) {
  // Twelve of thirty days left adds the leading part "12 of 30d FREE left". The copy below keeps
  // the same numbers but is unlocked by a paid service, and that alone removes the part while the
  // 5 Mbps cap stays.
  const FreeTariffLimitsView days{.rateMbps = 5, .freeDaysLeft = 12, .periodDays = 30};
  FreeTariffLimitsView unlocked = days;
  unlocked.freeUnlockedByPaid = true;
  const FreeUpsellView usd{.currency = "USD", .sharedMonth = "$3.99"};
  // A RUB currency with a dollar sum does not match, so this price must not appear in the text.
  const FreeUpsellView rubDollars{.currency = "RUB", .sharedMonth = "$3.99"};
  // The text joins the days left, the cap and the unlock offer, in that order. In the brackets a
  // trial wins over both price and code. Otherwise price and code are joined, and a code alone is
  // written as "CODE −20%". The discount is 20 when none is given, 35 in the row that sets it.
  // Without limits the cap falls back to 10 Mbps. The minus is the typographic sign, not a hyphen,
  // so the strings must match exactly.
  const std::vector<std::tuple<Strip, std::string, std::string>> cases = {
      {{}, "en", "FREE cap: 10 Mbps · Unlock up to 400 Mbps →"},
      {{.limits = days}, "en", "12 of 30d FREE left · FREE cap: 5 Mbps · Unlock up to 400 Mbps →"},
      {{.limits = unlocked}, "en", "FREE cap: 5 Mbps · Unlock up to 400 Mbps →"},
      {{.upsell = usd, .trialOffered = true, .promoCode = "CODE"},
       "en",
       "FREE cap: 10 Mbps · Unlock up to 400 Mbps (free trial) →"},
      {{.upsell = usd, .promoCode = "CODE", .discount = 35},
       "en",
       "FREE cap: 10 Mbps · Unlock up to 400 Mbps (from $3.99/mo · −35% (CODE)) →"},
      {{.promoCode = "CODE"}, "en", "FREE cap: 10 Mbps · Unlock up to 400 Mbps (CODE −20%) →"},
      {{.upsell = rubDollars}, "en", "FREE cap: 10 Mbps · Unlock up to 400 Mbps →"},
      {{.limits = days},
       "ru",
       "Осталось 12 из 30 дн. FREE · Лимит FREE: 5 Мбит/с · Включить до 400 Мбит/с →"}};
  for (const auto& [o, lang, text] : cases) EXPECT_EQ(freeUpgradeStripText(o, lang), text);
  // With no sum given there is nothing to show, and a RUB sum written in roubles passes unchanged,
  // in contrast to the dollar sum above.
  EXPECT_FALSE(FreeUpsellView{}.sharedMonthSum());
  EXPECT_EQ(FreeUpsellView({.currency = "RUB", .sharedMonth = "299 ₽"}).sharedMonthSum(),
            std::optional<std::string>("299 ₽"));
}

// The two numbers are the cap and the unlocked speed. Russian translates the unit, Chinese keeps
// "Mbps", and a language without its own texts, here "de", gets the English ones.
TEST(FreeSpeedCap, TextsPerLanguageKeepMbpsInChinese) {
  EXPECT_EQ(freeSpeedCapTexts(10, 400, "en").title,
            "Speed is capped at 10 Mbps — unlock up to 400 Mbps");
  EXPECT_EQ(freeSpeedCapTexts(10, 400, "en").action, "Unlock 400 Mbps →");
  EXPECT_EQ(freeSpeedCapTexts(10, 400, "zh").title, "速度受限于 10 Mbps — 解锁高达 400 Mbps");
  EXPECT_EQ(freeSpeedCapTexts(10, 400, "ru").action, "Ускорить до 400 Мбит/с →");
  EXPECT_EQ(freeSpeedCapTexts(10, 400, "de").action, "Unlock 400 Mbps →");
}

TEST_F(StatusTest, StripsReportTheirTaps) {
  // The strip and the banner share one counter: 1 after the strip, still 1 after the banner's
  // close button, 2 after the banner itself. The middle step is the point, since the close button
  // lies inside the area that reacts to taps.
  int taps = 0, dismissals = 0, shared = 0, personal = 0;
  t.pumpWidget(loose(SizedBox(
      {.width = 380,
       .child = Column(
           {FreeHomeUpgradeStrip({.onTap = [&] { ++taps; }}),
            FreeSpeedCapBanner({.onTap = [&] { ++taps; }, .onDismiss = [&] { ++dismissals; }}),
            FreeHomeContinueButton(
                {.onContinueShared = [&] { ++shared; }, .onTryPersonal = [&] { ++personal; }})},
           {.mainAxisSize = MainAxisSize::min})})));
  t.tap(Key("free-home-upgrade-strip"));
  t.tap(Key("free-speed-cap-dismiss"));
  EXPECT_EQ(taps, 1);
  EXPECT_EQ(dismissals, 1) << "the close button takes its own tap";
  t.tap(Key("free-speed-cap-banner"));
  EXPECT_EQ(taps, 2);
  t.tap(Key("free-home-continue-shared"));
  t.tap(Key("free-home-continue-personal"));
  EXPECT_EQ(shared, 1);
  EXPECT_EQ(personal, 1);
}

// Builds a service from just an id and an optional address, leaving the other fields at their
// defaults. The id decides the kind of caption: "free:1" gets the free tariff texts, while "7"
// gets its address or "No data yet".
ActiveService service(std::string id, std::optional<std::string> ip = std::nullopt) {
  ActiveServiceFields f;
  f.id = std::move(id);
  f.ipv4 = std::move(ip);
  return ActiveService(f);
}

TEST_F(StatusTest, CaptionsForFreeAndOtherServices) {
  const FreeTariffLimitsView limits{
      .rateMbps = 10, .maxClients = 2, .freeDaysLeft = 3, .periodDays = 30};
  FreeTariffLimitsView unlocked = limits;
  unlocked.freeUnlockedByPaid = true;
  const auto freeSvc = service("free:1");
  struct Case {
    std::optional<FreeCapabilitiesView> caps;
    std::string text, key;
  };
  // A service that is not ready shows why. The expired reason has its own text and wins even
  // though limits are present, and an unknown reason falls back to the text supplied with it. With
  // no capabilities at all the caption is just "Free tariff". Ready ones list speed, devices and
  // days, and the days disappear once a paid service unlocks the tariff.
  const std::vector<Case> cases = {
      {FreeCapabilitiesView{
           .ready = false, .limits = limits, .blockedReason = "free_period_expired"},
       "Your free period has ended", "free-caption-ended"},
      {FreeCapabilitiesView{.ready = false, .blockedReason = "x", .blockedText = "Paused"},
       "Paused", "free-caption-paused"},
      {std::nullopt, "Free tariff", ""},
      {FreeCapabilitiesView{.limits = limits},
       "Free · 10 Mbps · up to 2 devices · 3 of 30 days left", ""},
      {FreeCapabilitiesView{.limits = unlocked}, "Free · 10 Mbps · up to 2 devices", ""}};
  for (const auto& c : cases) {
    const ServiceCaption got = serviceConnectionCaption(freeSvc, c.caps);
    EXPECT_EQ(got.text, c.text);
    EXPECT_EQ(got.key, c.key);
  }
  EXPECT_EQ(serviceConnectionCaption(service("7", "10.1.2.3"), std::nullopt).text, "10.1.2.3");
  EXPECT_EQ(serviceConnectionCaption(service("7"), std::nullopt).text, "No data yet");
}

TEST_F(StatusTest, TheSpeedLimitLineRefreshesOnlyForAShare) {
  int refreshes = 0;
  // The seams are one shared object, so whatever is set here stays set for later tests until it is
  // cleared.
  auto& seams = sharedSpeedLimitSeams();
  seams.refresh = [&] { ++refreshes; };
  // Knows a limit only for share 4 together with "s1", so the line appears only if both values are
  // passed through.
  seams.of = [](int64_t share, const std::string& id) -> std::optional<std::string> {
    if (share == 4 && id == "s1") return std::string("10 Mbps");
    return std::nullopt;
  };
  t.pumpWidget(loose(MakeSharedVpnSpeedLimitLine(0, "s1")));
  EXPECT_EQ(refreshes, 0);
  EXPECT_FALSE(t.exists(Key("shared-vpn-speed-limit-s1")));
  // An empty box unmounts the first line, so the next pump mounts a new one. Without this step the
  // second line would be an update of the first, and the refresh made on mounting would not be
  // tested.
  t.pumpWidget(SizedBox(0, 0));
  t.pumpWidget(loose(MakeSharedVpnSpeedLimitLine(4, "s1")));
  EXPECT_EQ(refreshes, 1);
  EXPECT_EQ(t.textOf(Key("shared-vpn-speed-limit-s1")), "The owner limited the speed to 10 Mbps");
  // Both hooks are cleared before the notification. The rebuild then finds no limit and the line
  // vanishes, and the refresh hook, which captures a local counter by reference, does not outlive
  // the test.
  seams.refresh = nullptr;
  seams.of = nullptr;
  seams.changed.notifyListeners();
  t.pump();
  EXPECT_FALSE(t.exists(Key("shared-vpn-speed-limit-s1")));
}

TEST_F(StatusTest, BadgesBannerAndAppBar) {
  int barTaps = 0, actionTaps = 0;
  t.pumpWidget(loose(
      SizedBox({.width = 400,
                .child = Column(
                    {KillSwitchBlockedBanner(), NoIpv6Badge(), KestrixBadge(), KestrixBadge(true),
                     PrimaryAppBar({.leading = Text("lead"),
                                    .actions = {GestureDetector({.key = Key("action"),
                                                                 .onTap = [&] { ++actionTaps; },
                                                                 .child = SizedBox(40, 40)})},
                                    .onTap = [&] { ++barTaps; }})},
                    {.mainAxisSize = MainAxisSize::min})})));
  // Reads the options from the mounted widget, since the reason, severity, presentation and screen
  // are reported data and not drawn text.
  const auto* banner =
      t.find(byType<NoticeImpressionWidget>())->widget().as<NoticeImpressionWidget>();
  EXPECT_EQ(banner->o.reason, "kill_switch_blocked");
  EXPECT_EQ(banner->o.severity, "error");
  EXPECT_EQ(banner->o.presentation, "banner");
  EXPECT_EQ(banner->o.screen, std::optional<std::string>("HomePage"));
  EXPECT_TRUE(t.findText("No IPv6"));
  // The plain badge and the one built with true both draw the same word, hence two matches.
  EXPECT_EQ(t.count(byText("KESTRIX")), 2u);
  EXPECT_EQ(t.sizeOf(Key("primary-app-bar")).height, kPrimaryAppBarHeight);
  // The action sits inside the tappable bar. Its own detector takes the tap and the bar must not
  // count it as well, while the "lead" text has no handler, so a tap there reaches the bar.
  t.tap(Key("action"));
  EXPECT_EQ(actionTaps, 1);
  EXPECT_EQ(barTaps, 0);
  t.tap(byText("lead"));
  EXPECT_EQ(barTaps, 1);
}

}  // namespace
}  // namespace quelvo::testing
