// The problem card offers the actions that fit its reason; the unavailable panel explains a
// blocked or an expired tariff.
#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>

#include "foundation/scheduler.h"
#include "localization/translations.h"
#include "services/free_vpn/free_personal_offer.h"
#include "testing/widget_tester.h"
#include "widgets/basic.h"
#include "widgets/free/free_problem_card.h"
#include "widgets/semantics.h"

namespace quelvo {
namespace {

// Checks which actions a free tariff problem offers and how the unavailable panel words a blocked
// or expired tariff. The card tests feed options with each callback set, so what is shown depends
// on the error's reason, and read the visible buttons back through this list of keys. One test
// walks the semantics tree instead, to see what a screen reader is given. The panel tests build
// capabilities with a chosen blocking reason and compare the texts with the translations.
const char* const kFreeProblemKeys[] = {
    "free-enable-notifications", "free-takeover",        "free-sign-in",
    "free-problem-shared",       "free-problem-compare", "free-problem-retry"};

class FreeProblemViews : public ::testing::Test {
 protected:
  void show(Widget w) {
    tester.pumpWidget(Align({.alignment = Alignment::topLeft(),
                             .child = SizedBox({.width = 420, .child = std::move(w)})}));
    tester.pump();
  }
  // The result follows the order of the key list and not the order on the screen, so expected
  // lists must be written in that order too.
  std::vector<std::string> shownActions() {
    std::vector<std::string> out;
    for (const char* k : kFreeProblemKeys)
      if (tester.exists(Key(k))) out.push_back(k);
    return out;
  }
  // Sets each callback the tests look for, so a button that is absent is absent because of the
  // reason. Without a reason the error stays empty.
  FreeProblemCardOptions allCallbacks(std::optional<std::string> reason) {
    FreeProblemCardOptions o{.text = "Something went wrong"};
    if (reason) o.error = FreeVpnError{*reason, "", {}};
    o.onTakeover = o.onEnableNotifications = o.onTryShared = o.onCompare = o.onSignIn =
        o.onRetry = [] {};
    return o;
  }

  ScopedFakeScheduler clock;
  WidgetTester tester{&clock};
};

TEST_F(FreeProblemViews, TheMessageIsTheLiveRegionAndEachActionItsOwnControl) {
  show(FreeProblemCard(allCallbacks("free_no_seats")));
  int live = 0, controlsInLive = 0;
  std::vector<std::string> controls;
  // A std::function, because the lambda has to call itself by name.
  std::function<void(const SemanticsNode&, bool)> walk = [&](const SemanticsNode& n, bool inLive) {
    if (n.data.live) ++live;
    if (n.data.onPress) {
      if (inLive) ++controlsInLive;
      controls.push_back(n.data.label);
    }
    // The flag is passed on to the whole subtree, so a button at any depth below a live node is
    // counted. Such a button would be read out as part of the message.
    for (const auto& c : n.children) walk(c, inLive || n.data.live);
  };
  walk(collectSemantics(tester.view()), false);
  EXPECT_EQ(live, 1);
  EXPECT_EQ(controlsInLive, 0);
  // The labels are gathered in tree order, so this also fixes the order in which the actions are
  // reached.
  EXPECT_EQ(controls,
            (std::vector<std::string>{tr("free_action_try_shared"), tr("free_action_compare"),
                                      tr("free_action_retry")}));
}

TEST_F(FreeProblemViews, EachReasonGetsItsActions) {
  using V = std::vector<std::string>;
  // Retrying is offered where trying again may help and left out where the user must first do
  // something, such as signing in or taking over the session. With no error there is no action,
  // even with each callback set.
  struct Case {
    std::optional<std::string> reason;
    V actions;
  } cases[] = {
      {"free_notifications_required",
       {"free-enable-notifications", "free-problem-shared", "free-problem-compare"}},
      {"free_session_other_device", {"free-takeover", "free-problem-compare"}},
      {"free_sign_in_required", {"free-sign-in"}},
      {"free_no_seats", {"free-problem-shared", "free-problem-compare", "free-problem-retry"}},
      {"free_client_outdated", {"free-problem-retry"}},
      {"free_period_expired",
       {"free-problem-shared", "free-problem-compare", "free-problem-retry"}},
      {"free_exit_in_home_country", {"free-problem-retry"}},
      {std::nullopt, {}},
  };
  for (const auto& c : cases) {
    show(FreeProblemCard(allCallbacks(c.reason)));
    EXPECT_EQ(shownActions(), c.actions) << c.reason.value_or("<none>");
    EXPECT_EQ(tester.textOf(Key("free-problem-text")), "Something went wrong");
  }
  FreeProblemCardOptions signIn = allCallbacks("free_sign_in_required");
  // A fitting reason is not enough: without its callback the button is left out, and nothing takes
  // its place.
  signIn.onSignIn = nullptr;
  show(FreeProblemCard(signIn));
  EXPECT_TRUE(shownActions().empty());
}

TEST_F(FreeProblemViews, TheNotificationLabelFollowsTheInterfaceLanguage) {
  EXPECT_EQ(freeEnableNotificationsLabel("ru"), "Включить Push и Email для FREE");
  EXPECT_EQ(freeEnableNotificationsLabel("zh"), "开启 Push 与邮件通知以启用 FREE");
  EXPECT_EQ(freeEnableNotificationsLabel("de"), "Enable Push & Email for FREE");
}

// Builds capabilities that carry a blocking reason, limits and an upsell, so the panel has figures
// to show. Only the reason, the period and the trial vary between the tests.
FreeVpnCapabilitiesPtr blockedWith(const std::string& reason, int64_t period = 30,
                                   bool trial = false) {
  FreeVpnCapabilities c;
  c.blockedReason = reason;
  FreeVpnLimits l;
  l.maxClients = 1;
  l.rateMbps = 10;
  l.periodDays = period;
  c.limits = l;
  auto u = std::make_shared<FreeUpsell>();
  u->currency = "USD";
  u->sharedYear = "$19.99";
  u->trialAvailable = trial;
  c.upsell = u;
  return std::make_shared<const FreeVpnCapabilities>(std::move(c));
}

TEST_F(FreeProblemViews, ThePanelExplainsABlockedOrExpiredTariff) {
  int seePaid = 0;
  show(FreeUnavailablePanel(
      {.capabilities = blockedWith("free_paused"), .onSeePaid = [&] { ++seePaid; }}));
  EXPECT_EQ(tester.textOf(Key("free-unavailable")), tr("free_unavailable_title"));
  EXPECT_EQ(tester.textOf(Key("free-unavailable-reason")), tr("free_error_free_paused"));
  EXPECT_TRUE(tester.exists(byText(tr("free_unavailable_hint"))));
  EXPECT_FALSE(tester.exists(Key("free-expired-shared")));
  tester.tap(Key("free-see-paid"));
  EXPECT_EQ(seePaid, 1);

  // A period of 14 days, so that a panel using the usual 30 would fail the title and badge checks.
  const auto expired = blockedWith("free_period_expired", 14, true);
  show(FreeUnavailablePanel({.capabilities = expired,
                             .onSeePaid = [] {},
                             .onShared = [] {},
                             .route = "Russia · Moscow — Netherlands · Amsterdam"}));
  EXPECT_EQ(tester.textOf(Key("free-unavailable")),
            trPlural("free_period_expired_title", 14, {{"days", "14"}}));
  EXPECT_TRUE(tester.exists(byText(tr("free_period_expired_badge", {{"days", "14"}}))));
  const Rect shared = tester.rectOf(Key("free-expired-shared"));
  const Rect paid = tester.rectOf(Key("free-see-paid"));
  // Accepts both arrangements: shared above paid when stacked, or to its left when both are in one
  // row.
  EXPECT_TRUE(shared.y < paid.y || (shared.y == paid.y && shared.x < paid.x));  // shared first
  EXPECT_EQ(tester.textOf(Key("free-expired-shared")), sharedOfferLabel(expired->upsell.get()));
  // The upsell has a trial available, so the paid button takes the trial wording.
  EXPECT_EQ(tester.textOf(Key("free-see-paid")), tr("free_period_cta_personal_trial"));

  // Without capabilities there is no reason to name, and the panel falls back to the general title
  // and text.
  show(FreeUnavailablePanel({.onSeePaid = [] {}}));
  EXPECT_EQ(tester.textOf(Key("free-unavailable")), tr("free_unavailable_title"));
  EXPECT_EQ(tester.textOf(Key("free-unavailable-reason")), tr("free_error_free_unavailable"));
}

}  // namespace
}  // namespace quelvo
