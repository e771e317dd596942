// Saves free_views_problems.png, free_views_panels.png, free_views_cards.png,
// free_views_period.png, free_views_compare_<width>.png and free_views_dialogs.png in the build
// folder.
#include <gtest/gtest.h>

#include <chrono>

#include "support/screen_shots.h"
#include "widgets/free/free_community_card.h"
#include "widgets/free/free_facts.h"
#include "widgets/free/free_offer_cards.h"
#include "widgets/free/free_offer_dialogs.h"
#include "widgets/free/free_problem_card.h"
#include "widgets/scroll.h"
#include "widgets/semantics.h"

namespace quelvo::testing {
namespace {

// freeGallery paints this ground, and the comparison shots hand the same value to shoot. Both read
// one constant, so a new ground colour can't leave the check looking for the old one.
constexpr uint32_t kFreeGalleryGround = 0x0A1220;

// One view among its neighbours, read as a group of its own.
Widget freeGalleryItem(const std::string& name, Widget child) {
  // The name goes into the semantics label only. This helper draws no caption, so the pictures
  // hold just the views themselves.
  return Semantics({.role = SemanticsRole::group, .label = name, .child = std::move(child)});
}

// Wider than the 400-pixel window: scrolled sideways, so the content keeps its width.
Widget freeGallery(Widgets items, double width = 380) {
  // The fixed width is set on the column before any scroll view wraps it, so the items are laid
  // out at that width even where the window is narrower.
  Widget column = SizedBox({.width = width, .child = Column(std::move(items), {.spacing = 12})});
  // 380 is the 400-pixel window less the 10-pixel padding on both sides. The test is strict: width
  // 380 goes in as it is, while 460 gets the sideways scroll inside the vertical one.
  if (width > 380) column = ScrollView({.axis = Axis::horizontal, .child = std::move(column)});
  return Container(
      {.color = Color::rgb(kFreeGalleryGround),
       .alignment = Alignment::topCenter(),
       .child = ScrollView({.padding = EdgeInsets::all(10), .child = std::move(column)})});
}

// Builds a record with a block reason, limits and an upsell. The reason is stored as given and
// nothing else depends on it, so the cards test can also call this just to get the sample prices.
FreeVpnCapabilitiesPtr freeGalleryBlocked(const std::string& reason) {
  FreeVpnCapabilities c;
  c.blockedReason = reason;
  FreeVpnLimits l;
  l.maxClients = 30;
  l.rateMbps = 10;
  l.periodDays = 14;
  c.limits = l;
  // Filled through this pointer before the record takes it. After the return the record is reached
  // through a pointer to const, so the views that share it can't change it.
  auto u = std::make_shared<FreeUpsell>();
  u->currency = "USD";
  u->sharedMonth = "$2.99";
  u->sharedYear = "$19.99";
  u->trialAvailable = true;
  c.upsell = u;
  return std::make_shared<const FreeVpnCapabilities>(std::move(c));
}

// The card's text is worked out from the reason alone: the error has no server message and
// describe() gets no capabilities. The same reason also travels in the error field, so text and
// error can't disagree.
FreeProblemCardOptions freeGalleryProblem(const std::string& reason) {
  FreeProblemCardOptions o{.text = FreeVpnError{reason, "", {}}.describe().display(),
                           .error = FreeVpnError{reason, "", {}}};
  // The assignment runs from right to left: onRetry takes the lambda and each callback to its left
  // takes the value of its neighbour. Nothing is tapped in this test, so doing nothing is enough.
  o.onTakeover = o.onEnableNotifications = o.onTryShared = o.onCompare = o.onSignIn =
      o.onRetry = [] {};
  return o;
}

class FreeViewsGallery : public ScreenTest {};

// All stages run in one test on one navigator, so each open needs its backToFirst before the next
// view is opened. The shots are checked with EXPECT, so one that falls short doesn't keep the
// later pictures from being taken.
TEST_F(FreeViewsGallery, ProblemsPanelsCardsAndComparison) {
  open("problems",
       freeGallery(
           {freeGalleryItem("notifications",
                            FreeProblemCard(freeGalleryProblem("free_notifications_required"))),
            freeGalleryItem("other device",
                            FreeProblemCard(freeGalleryProblem("free_session_other_device"))),
            freeGalleryItem("no seats", FreeProblemCard(freeGalleryProblem("free_no_seats")))}));
  // Only a lower bound is checked. A card may change its layout without failing here, as long as
  // enough of its own ground colour is still found in the picture.
  EXPECT_GT(shoot("free_views_problems.png", 0x3A1620, 8), 0.02) << "the problem ground shows";
  backToFirst();

  // The two panels differ in more than the reason: the expired one also gets onShared and a route,
  // so the picture shows the panel with and without these options.
  open("panels",
       freeGallery(
           {freeGalleryItem("blocked",
                            FreeUnavailablePanel({.capabilities = freeGalleryBlocked("free_paused"),
                                                  .onSeePaid = [] {}})),
            freeGalleryItem(
                "expired",
                FreeUnavailablePanel({.capabilities = freeGalleryBlocked("free_period_expired"),
                                      .onSeePaid = [] {},
                                      .onShared = [] {},
                                      .route = "Russia · Moscow — Germany · Frankfurt"}))}));
  EXPECT_GT(shoot("free_views_panels.png", 0x1E1B4B, 6), 0.02) << "the expired tint shows";
  backToFirst();

  // The upsell is copied out of a record that lives only for this statement. The cards, the period
  // stage and the notifications dialog below then use the same offer.
  const auto upsell = freeGalleryBlocked("").get()->upsell;
  // The deadline is counted from the scheduler's clock, 23 hours and 30 minutes ahead, so the
  // offer is still running when the card is built whatever the machine's own time is.
  open("cards",
       freeGallery({freeGalleryItem("first hour",
                                    FreeFirstHourOfferCard({.deadline = scheduler().wallNow() +
                                                                        std::chrono::hours(23) +
                                                                        std::chrono::minutes(30),
                                                            .onPersonal = [] {},
                                                            .onShared = [] {},
                                                            .upsell = upsell})),
                    freeGalleryItem(
                        "usage", FreeUsageUpsellCard(
                                     {.upsell = upsell, .onPersonal = [] {}, .onShared = [] {}})),
                    freeGalleryItem("upsell", FreeUpsellCard({.upsell = upsell,
                                                              .onCompare = [] {},
                                                              .onShared = [] {},
                                                              .onPersonal = [] {},
                                                              .onTrial = [] {}}))}));
  EXPECT_GT(shoot("free_views_cards.png", 0x7C5CFF, 10), 0.002) << "the violet actions show";
  backToFirst();

  // Changes only the days left and the unlocked flag on a 30-day period. The upsell is captured by
  // reference, so the lambda must stay within this test.
  auto period = [&](const char* name, std::optional<int64_t> left, bool unlocked) {
    FreeVpnLimits l;
    l.periodDays = 30;
    l.freeDaysLeft = left;
    l.freeUnlockedByPaid = unlocked;
    return freeGalleryItem(
        name, FreePeriodStatusCard(
                  {.limits = l, .onShared = [] {}, .onPersonal = [] {}, .upsell = upsell}));
  };
  // Three states of one card: 21 of 30 days left, 5 of 30 left, and a tariff unlocked by a paid
  // service, which has no day count at all and so passes nullopt rather than 0.
  open("period", freeGallery({period("active", 21, false), period("expiring", 5, false),
                              period("unlocked", std::nullopt, true)}));
  // The bound is 40 times lower than the one for the problem cards (0.0005 against 0.02), since a
  // bar covers far less of the picture than a card's ground.
  EXPECT_GT(shoot("free_views_period.png", 0xF59E0B, 12), 0.0005) << "the amber bar shows";
  backToFirst();

  // Taking off 20 for the padding gives content widths of 380 and 460, so the first round runs
  // without the sideways scroll and the second with it.
  for (const double width : {400.0, 480.0}) {
    FreeVpnLimits l;
    l.maxClients = 30;
    l.rateMbps = 10;
    // The cast keeps decimals out of the file name: to_string on the double would give 400.000000.
    // The string is a local of the loop body because open and shoot take its c_str().
    const std::string name = "free_views_compare_" + std::to_string(int(width)) + ".png";
    open(name.c_str(), freeGallery({FreeTariffComparison({.limits = l})}, width - 20));
    EXPECT_GT(shoot(name.c_str(), kFreeGalleryGround, 4), 0.3);
    backToFirst();
  }

  // The dialogs are built as plain widgets in the column rather than shown over a page, so all
  // three fit in one picture and none has to be closed.
  open("dialogs",
       freeGallery(
           {freeGalleryItem("pre-connect offer", FreePreConnectOfferDialog({.onPersonal = [] {},
                                                                            .onShared = [] {},
                                                                            .onContinue = [] {},
                                                                            .sharedFirst = true})),
            freeGalleryItem("notifications", FreeNotificationsRequiredDialog({.pushEnabled = true,
                                                                              .onEnable = [] {},
                                                                              .onShared = [] {},
                                                                              .onPersonal = [] {},
                                                                              .upsell = upsell})),
            freeGalleryItem("community",
                            FreeCommunityPanel(
                                {.onTelegram = [] {}, .onInvite = [] {}, .onDismiss = [] {}}))}));
  EXPECT_GT(shoot("free_views_dialogs.png", 0x0E1629, 6), 0.1) << "the dialog ground shows";
  backToFirst();
}

}  // namespace
}  // namespace quelvo::testing
