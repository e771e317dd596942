// The location sheet's contents as tables: which free cards and strips show, the selected
// service's controls, each row's notice and footer, the home error's code; and the price text of
// the suspended services.
#include <gtest/gtest.h>

#include "../home_sheet/sheet_fixtures.h"
#include "pages/home/home_model.h"
#include "pages/home/view/home_free_facts.h"
#include "pages/home/view/sheet_facts.h"
#include "widgets/suspended_services/suspended_renewal.h"

namespace quelvo {
namespace {

using sheet_test::service;

// The id and the tier are set separately, so a caller passes an id such as "free:a" and the "free"
// tier is added here.
ActiveServicePtr freeService(const std::string& id) {
  return service(id, [](ActiveServiceFields& f) { f.vpnTier = "free"; });
}

// Sets both the first hour deadline and the usage flag, so the two cards compete until a case
// takes one away. The limits are present but hold no values, which lets the fallback test write
// through capabilities->limits.
HomeFreeFacts withDeadline() {
  HomeFreeFacts f;
  f.capabilities = FreeCapabilitiesView{.limits = FreeTariffLimitsView{}};
  f.firstHourDeadline = WallTime{} + std::chrono::hours(1);
  f.usageUpsell = true;
  return f;
}

// Each case starts from a free account that earns the first hour card and the upsell, then changes
// one condition. The plans are compared whole, so a flag left out of the expected plan must be
// false.
TEST(SheetFreeCards, FollowTheAccountAndThePolicy) {
  const auto a = freeService("free:a");
  struct Case {
    const char* name;
    FreeCardsInput in;
    FreeCardsPlan plan;
  };
  // Takes a generic argument because each lambda has a type of its own. It fills a fresh input on
  // each call, so no case sees the changes of another.
  auto in = [&](auto fill) {
    FreeCardsInput i{.services = {a}, .selected = a, .free = withDeadline()};
    fill(i);
    return i;
  };
  const Case cases[] = {
      {"first hour beats usage", in([](auto&) {}), {.firstHour = true, .upsell = true}},
      {"usage without a deadline",
       in([](auto& i) { i.free.firstHourDeadline.reset(); }),
       {.usage = true, .upsell = true}},
      {"upsell flag false hides only the card",
       in([](auto& i) { i.free.upsellCard = false; }),
       {.firstHour = true}},
      {"suppressed upsell shows none", in([](auto& i) { i.free.suppressed = true; }), {}},
      {"a paid service among them", in([](auto& i) { i.services.push_back(service("paid")); }), {}},
      {"no services", in([](auto& i) { i.services.clear(); }), {}},
      {"community while the engine runs the selected free service",
       in([&](auto& i) {
         // The community card needs both a running connection and an engine service id equal to
         // the selected one. With "other" as the engine's id it goes away, while the first hour
         // card and the upsell stay.
         i.connected = true;
         i.engineServiceId = a->id;
       }),
       {.community = true, .firstHour = true, .upsell = true}},
      {"no community for another engine service",
       in([](auto& i) {
         i.connected = true;
         i.engineServiceId = "other";
       }),
       {.firstHour = true, .upsell = true}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(planFreeCards(c.in), c.plan);
  }
}

// The sources are filled from the weakest to the strongest, so each step must win over the values
// already there: the built-in GLOWX35 and 20, then the upsell's UPS and 30, then the limits' LIM
// and 40.
TEST(SheetFreeCards, CodeAndDiscountFallBackInOrder) {
  HomeFreeFacts f = withDeadline();
  // The limits exist here but carry no code, so their mere presence must not stop the fallback.
  EXPECT_EQ(freeOfferCode(f), "GLOWX35");
  EXPECT_EQ(firstHourDiscount(f), 20);
  f.upsell.firstHourPromoCode = "UPS";
  f.upsell.firstHourDiscountPct = 30;
  EXPECT_EQ(freeOfferCode(f), "UPS");
  EXPECT_EQ(firstHourDiscount(f), 30);
  f.capabilities->limits->firstHourPromoCode = "LIM";
  f.capabilities->limits->firstHourDiscountPct = 40;
  EXPECT_EQ(freeOfferCode(f), "LIM");
  EXPECT_EQ(firstHourDiscount(f), 40);
}

TEST(SheetFreeCards, APromoPurchaseCarriesTheCapabilitiesOwnUpsellAndItsExit) {
  auto upsell = std::make_shared<FreeUpsell>();
  upsell->currency = "USD";
  upsell->sharedMonth = "5";
  upsell->exitCountry = "DE";
  auto caps = std::make_shared<FreeVpnCapabilities>();
  caps->upsell = upsell;
  HomeTrialFields trial;
  // Only the raw capabilities are set on the trial; no resolved route is given, which is why the
  // facts below hold a blank sharedMonth.
  trial._freeCapabilities = caps;
  const auto facts = homeFreeFactsOf(trial);
  ASSERT_TRUE(facts);
  // Home shows the sums only once the route resolved them; the purchase gets them all the same.
  EXPECT_EQ(facts->upsell.record->sharedMonth, "");
  // The entry is built from the facts whose display record has its sums blanked, yet it must hand
  // on the capabilities' own upsell, with sharedMonth still "5". Passing the display record
  // instead would lose the price.
  const PurchaseEntry entry = freePromoEntry("GLOWX35", facts->upsell);
  EXPECT_EQ(entry.tab, PurchaseTab::personal);
  EXPECT_FALSE(entry.trial);
  EXPECT_FALSE(entry.renew);
  EXPECT_TRUE(entry.freeRoute);
  EXPECT_EQ(entry.promo, "GLOWX35");
  EXPECT_EQ(entry.upsell, caps->upsell);
  EXPECT_EQ(entry.exitCountry, "DE");
  EXPECT_EQ(entry.exitCity, std::nullopt);  // an empty city is left out
}

// One input is changed step by step and nothing is set back, so each later check runs with the
// earlier flags still on.
TEST(SheetActiveExtras, StripSurvivesTheCardFlagAndEndsAfterTheContinueButtons) {
  const auto a = freeService("free:a");
  FreeCardsInput in{.services = {a}, .selected = a, .connected = true, .free = withDeadline()};
  in.free.upsellCard = false;
  EXPECT_EQ(planActiveExtras(in, false), (ActiveExtrasPlan{.caption = true, .upgradeStrip = true}));
  in.free.collapsedUpsellEnabled = true;
  EXPECT_TRUE(planActiveExtras(in, false).stripPromo);
  in.free.speedCapHit = true;
  EXPECT_TRUE(planActiveExtras(in, false).speedCap);
  // The second argument alone takes the speed cap notice away; speedCapHit is still true.
  EXPECT_FALSE(planActiveExtras(in, true).speedCap);
  // The strip's promo flag and the speed cap are still set, so this shows that an expired period
  // replaces the strip with the continue buttons whatever else is on.
  in.free.periodExpired = true;
  const auto ended = planActiveExtras(in, false);
  EXPECT_TRUE(ended.continueButtons);
  EXPECT_FALSE(ended.upgradeStrip);
  // The services list still holds just the free one, so it is the selected service that decides: a
  // paid selection empties the plan although the input is connected.
  in.selected = service("paid");
  EXPECT_EQ(planActiveExtras(in, false), ActiveExtrasPlan{});
}

TEST(SheetActiveControls, ChipIpv6AndShareLoad) {
  auto shared = [](auto fill) {
    // The tier is set before fill runs, so a case may override any field, the id included. The raw
    // pointer taken with get() stays valid for the call because the temporary owner lives to the
    // end of the full expression.
    return service("sh", [&](ActiveServiceFields& f) {
      f.vpnTier = "shared";
      fill(f);
    });
  };
  // A plain shared service may change its location. Each check after it adds one thing that takes
  // this away: provisioning, guest access, a "nopay:" id, or a tier that is not shared.
  EXPECT_TRUE(planActiveControls(shared([](auto&) {}).get()).changeLocation);
  EXPECT_FALSE(
      planActiveControls(shared([](auto& f) { f.provisioning = ServiceProvisioning{}; }).get())
          .changeLocation);
  EXPECT_FALSE(
      planActiveControls(shared([](auto& f) { f.access = "guest"; }).get()).changeLocation);
  EXPECT_FALSE(planActiveControls(shared([](auto& f) { f.id = "nopay:1"; }).get()).changeLocation);
  EXPECT_FALSE(planActiveControls(service("p").get()).changeLocation);
  const auto loaded = service("p", [](ActiveServiceFields& f) {
    f.ipv6Enabled = true;
    f.shareLoad = ShareLoad{};
  });
  EXPECT_EQ(planActiveControls(loaded.get()),
            (ActiveControlsPlan{.ipv6 = true, .shareLoad = true}));
  // The same share load as above, but on a guest's service: the load is shown to the owner and not
  // to the guest.
  const auto guestLoad = service("g", [](ActiveServiceFields& f) {
    f.access = "guest";
    f.shareLoad = ShareLoad{};
  });
  EXPECT_FALSE(planActiveControls(guestLoad.get()).shareLoad);
  // With no service selected the pointer is null, and the answer must be the empty plan.
  EXPECT_EQ(planActiveControls(nullptr), ActiveControlsPlan{});
}

TEST(SheetRows, NoticeOrderAndGuestFooter) {
  const auto plain = service("p");
  const auto provisioning =
      service("v", [](ActiveServiceFields& f) { f.provisioning = ServiceProvisioning{}; });
  struct Case {
    const char* name;
    ActiveServicePtr s;
    RowNoticeFacts facts;
    RowNoticeKind kind;
  };
  // The order under test is provisioning, then a running operation, then the split exit.
  // Provisioning wins only while no protocol is configured; the last case leaves that fact at its
  // default and gets no notice.
  const Case cases[] = {
      {"nothing", plain, {}, RowNoticeKind::none},
      {"split status", plain, {.splitExitStatus = true}, RowNoticeKind::splitExit},
      {"operation beats split",
       plain,
       {.runningOperation = true, .splitExitStatus = true},
       RowNoticeKind::operation},
      {"provisioning without protocols",
       provisioning,
       {.configuredProtocol = false, .runningOperation = true},
       RowNoticeKind::provisioning},
      {"provisioning with a protocol", provisioning, {}, RowNoticeKind::none},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(sheetRowNoticeKind(*c.s, c.facts), c.kind);
  }
  // A guest row has a footer when its share id is not 0. The last check gives an own service the
  // id 7 and still expects none, so both guest access and the id are needed.
  auto guest = [](int64_t share) {
    return service("g", [share](ActiveServiceFields& f) {
      f.access = "guest";
      f.shareId = share;
    });
  };
  EXPECT_FALSE(sheetRowHasFooter(*guest(0)));
  EXPECT_TRUE(sheetRowHasFooter(*guest(7)));
  EXPECT_FALSE(sheetRowHasFooter(*service("own", [](ActiveServiceFields& f) { f.shareId = 7; })));
}

TEST(SuspendedPrice, TidiesNumbersAndAddsTheCurrencyOnlyWhenGiven) {
  struct Case {
    const char *price, *currency, *text;
  };
  // Text that is a number as a whole loses its spaces and is printed without decimals when
  // integral, else with two: " 7.499 " becomes "7.50". Text that is a number only in part, such as
  // "12abc", passes through unchanged. A blank price stays empty even with a currency, so no lone
  // "USD" appears.
  const Case cases[] = {
      {"12.00", "", "12"},    {"12.5", "", "12.50"}, {"abc", "", "abc"},
      {"  ", "USD", ""},      {"9", "USD", "9 USD"}, {" 7.499 ", "EUR", "7.50 EUR"},
      {"12abc", "", "12abc"}, {"-3", "", "-3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.price);
    EXPECT_EQ(tidyServicePrice(c.price, c.currency), c.text);
  }
}

}  // namespace
}  // namespace quelvo
