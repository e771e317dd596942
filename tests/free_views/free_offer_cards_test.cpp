// The offer cards: when each shows (the first-hour deadline, the usage rule, the period), the
// first-hour countdown on the fake clock, and the upsell card's arrangements.
#include "widgets/free/free_offer_cards.h"

#include <gtest/gtest.h>

#include <chrono>

#include "fakes/iso_time.h"
#include "foundation/scheduler.h"
#include "localization/translations.h"
#include "services/free_vpn/free_offer_rules.h"
#include "testing/widget_tester.h"
#include "widgets/basic.h"

namespace quelvo {
namespace {

using namespace std::chrono_literals;

// Tests the rules that decide when an offer is made, then the cards that show it. The rules are
// functions of the limits, the upsell data and a time passed in, so the tests place timestamps
// relative to the fake clock and expect exact results. The cards are mounted in a box 420 wide and
// read back by key. The countdown moves only as far as a test advances the clock, and needs a pump
// before the new text can be read.
std::string freeCardsIso(WallTime t) { return fakes::isoTime(t); }

class FreeOfferCards : public ::testing::Test {
 protected:
  // A fixed wall time, 56 times 365 days after the epoch, makes each run compute the same
  // deadlines.
  FreeOfferCards() { clock.setWallClock(WallTime{} + std::chrono::hours(24 * 365 * 56)); }
  WallTime now() { return clock.wallNow(); }
  void show(Widget w) {
    tester.pumpWidget(Align({.alignment = Alignment::topLeft(),
                             .child = SizedBox({.width = 420, .child = std::move(w)})}));
    tester.pump();
  }

  ScopedFakeScheduler clock;
  WidgetTester tester{&clock};
};

TEST_F(FreeOfferCards, TheFirstHourDeadlineNeverFallsBackFromAnExplicitEnd) {
  FreeVpnLimits l;
  l.freeStartedAt = freeCardsIso(now() - 10min);
  // The start ten minutes ago would still leave 23 h 50 min, so a deadline returned here would
  // have come from the start and not from the explicit end.
  l.firstHourOfferUntil = freeCardsIso(now() - 1s);
  EXPECT_FALSE(freeFirstHourOfferDeadline(&l, nullptr, now()));
  // An end that can't be parsed still counts as given: there is no offer, and no fallback to the
  // start.
  l.firstHourOfferUntil = "soon";
  EXPECT_FALSE(freeFirstHourOfferDeadline(&l, nullptr, now()));
  // With no end given, the deadline is the start plus 24 hours: 23 h 59 min have passed, so one
  // minute is left.
  l.firstHourOfferUntil.reset();
  l.freeStartedAt = freeCardsIso(now() - (23h + 59min));
  const auto end = freeFirstHourOfferDeadline(&l, nullptr, now());
  ASSERT_TRUE(end);
  EXPECT_EQ(*end - now(), 1min);
  FreeUpsell suppressed;
  suppressed.suppressUpsell = true;
  EXPECT_FALSE(freeFirstHourOfferDeadline(&l, &suppressed, now()));
  l.freeUnlockedByPaid = true;
  EXPECT_FALSE(freeFirstHourOfferDeadline(&l, nullptr, now()));
}

TEST_F(FreeOfferCards, UsageAndPeriodDecisions) {
  FreeVpnLimits l;
  l.freeActiveDays = 2;
  // One byte below 2 GiB and then exactly 2 GiB: the threshold itself already counts, with two
  // active days.
  EXPECT_FALSE(shouldShowFreeUsageUpsell(&l, nullptr, now(), 2'147'483'647));
  EXPECT_TRUE(shouldShowFreeUsageUpsell(&l, nullptr, now(), 2'147'483'648));
  FreeVpnLimits counted;
  counted.periodDays = 30;
  // Without a stored count the active days are derived: 30 - 28 = 2 days used up, plus the current
  // one, gives 3. That is enough for the upsell without any traffic figure.
  counted.freeDaysLeft = 28;
  EXPECT_EQ(freeActiveDays(&counted, nullptr), 3);
  EXPECT_TRUE(shouldShowFreeUsageUpsell(&counted, nullptr, now()));
  // One hour after the start the 24-hour offer is still open, and the usage card must give way to
  // it.
  counted.freeStartedAt = freeCardsIso(now() - 1h);  // the first-hour offer goes first
  EXPECT_FALSE(shouldShowFreeUsageUpsell(&counted, nullptr, now()));

  // The bar is the share of the period used: 7 of 30 days left gives 23/30. Seven days left is
  // already expiring, eight is not. With 40 left the share would be negative, so the bar stops at
  // 0.08. Unlocked wins over expiring even with 2 days left, and fills the bar.
  struct Case {
    int64_t period;
    std::optional<int64_t> left;
    bool unlocked;
    FreePeriodLook look;
    double bar;
  } cases[] = {
      {30, 7, false, FreePeriodLook::expiring, 23.0 / 30},
      {30, 8, false, FreePeriodLook::active, 22.0 / 30},
      {30, 40, false, FreePeriodLook::active, 0.08},
      {0, 30, false, FreePeriodLook::active, 0.08},  // a period of 0 counts as 30
      {30, 2, true, FreePeriodLook::unlocked, 1.0},
  };
  for (const auto& c : cases) {
    FreeVpnLimits p;
    p.periodDays = c.period;
    p.freeDaysLeft = c.left;
    p.freeUnlockedByPaid = c.unlocked;
    const FreePeriodFacts f = freePeriodFacts(p);
    EXPECT_EQ(f.look, c.look) << c.period << "/" << c.left.value_or(-1);
    EXPECT_NEAR(f.bar, c.bar, 1e-9) << c.period << "/" << c.left.value_or(-1);
  }
  FreeVpnCapabilities expired;
  expired.blockedReason = "free_period_expired";
  EXPECT_TRUE(freePeriodExpired(&expired));
  EXPECT_FALSE(freePeriodExpired(nullptr));
}

TEST_F(FreeOfferCards, TheFirstHourCardCountsDownOnTheFakeClock) {
  // Held in a named local so that ticking stays forced on until the test ends.
  TestModeSwitch::Force ticking(freeFirstHourTicker(), true);
  show(FreeFirstHourOfferCard({.deadline = now() + 23h, .onPersonal = [] {}, .onShared = [] {}}));
  // With exactly 23 hours left the first hour still counts as running. One second later the badge
  // changes its wording along with the time.
  EXPECT_EQ(tester.textOf(Key("free-first-hour-badge")),
            "FIRST HOUR ON FREE · −20% (GLOWX35) · 23:00:00");
  clock.advance(1s);
  tester.pump();
  EXPECT_EQ(tester.textOf(Key("free-first-hour-badge")),
            "24H FREE OFFER · −20% (GLOWX35) · 22:59:59");
  // The second step shows that the countdown goes on after its first tick.
  clock.advance(1s);
  tester.pump();
  EXPECT_EQ(tester.textOf(Key("free-first-hour-badge")),
            "24H FREE OFFER · −20% (GLOWX35) · 22:59:58");

  show(FreeFirstHourOfferCard(
      {.deadline = now() + 500ms, .promoCode = "BLUM83", .discountPct = 25}));
  // Half a second is no whole second to count down, so the card is not shown at all.
  EXPECT_FALSE(tester.exists(Key("free-first-hour")));
  // The remaining time is held between zero and 24 hours, so a late or a far deadline can't
  // produce an odd clock.
  EXPECT_EQ(freeFirstHourRemaining(-5s), "00:00:00");
  EXPECT_EQ(freeFirstHourRemaining(100h), "24:00:00");
  const auto ru = freeFirstHourTexts("ru", 2h, "BLUM83", 25, "299 ₽");
  EXPECT_EQ(ru.badge, "ПРЕДЛОЖЕНИЕ 24 Ч · −25% (BLUM83) · 02:00:00");
  EXPECT_TRUE(ru.body.ends_with(" или тариф SHARED за 299 ₽/мес."));
  // Without a price the sentence ends at the tariff's name and leaves no gap where the amount
  // would be.
  EXPECT_TRUE(
      freeFirstHourTexts("en", 2h, "X", 20, std::nullopt).body.ends_with(" or choose SHARED."));
}

TEST_F(FreeOfferCards, TheUsageCardNamesTheCodeItsHostApplies) {
  show(FreeUsageUpsellCard({.code = "BLUM83", .discountPct = 25}));
  EXPECT_EQ(tester.textOf(Key("free-usage-personal")), "Get Your Own Server (−25% BLUM83)");
  // With no options the card names its own default code and discount, so both must change together
  // when a host passes others.
  show(FreeUsageUpsellCard({}));
  EXPECT_EQ(tester.textOf(Key("free-usage-personal")), "Get Your Own Server (−20% GLOWX35)");
}

TEST_F(FreeOfferCards, TheUpsellCardArrangesItsActions) {
  auto upsell = std::make_shared<FreeUpsell>();
  upsell->currency = "USD";
  upsell->sharedMonth = "$2.99";
  FreeUpsellCardOptions o{
      .upsell = upsell, .speedMbps = 400, .onShared = [] {}, .onPersonal = [] {}};
  // Neither the upsell nor the options name a code, so the −25% BLUM83 is a default, and a
  // different one from the usage card's.
  EXPECT_EQ(freeUpsellBadge(o), tr("free_upsell_speed_short", {{"speed", "400"}}) + " • " +
                                    tr("free_upsell_shared_short", {{"price", "$2.99"}}) +
                                    " • −25% BLUM83");
  show(FreeUpsellCard(o));
  EXPECT_TRUE(tester.exists(Key("free-upsell-pair")));
  const Rect shared = tester.rectOf(Key("free-upsell-shared"));
  const Rect personal = tester.rectOf(Key("free-upsell-personal"));
  // Same width and same top edge: the two buttons share one row.
  EXPECT_NEAR(shared.width, personal.width, 1.0);
  EXPECT_NEAR(shared.y, personal.y, 0.5);

  // The callbacks that are set decide the arrangement. A third action breaks up the pair, and the
  // options are reused so that each step adds one callback to the last.
  o.onCompare = [] {};
  show(FreeUpsellCard(o));
  EXPECT_FALSE(tester.exists(Key("free-upsell-pair")));
  EXPECT_TRUE(tester.exists(Key("free-upsell-compare")));

  o.onTrial = [] {};
  EXPECT_TRUE(freeUpsellBadge(o).starts_with(tr("free_upsell_trial_short") + " • "));
  show(FreeUpsellCard(o));
  EXPECT_TRUE(tester.exists(Key("free-upsell-trial")));
}

}  // namespace
}  // namespace quelvo
