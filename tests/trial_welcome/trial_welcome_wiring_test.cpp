// What the wiring puts into the neighbours' seams: home's welcome from its JSON offer, the
// recurring page's cancel dialog with its answer mapped, and home's context-free protocol warning
// on the application's navigator.
#include "composition/trial_welcome_wiring.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "localization/translations.h"
#include "pages/home/home_seams.h"
#include "pages/home/view/home_view_seams.h"
#include "pages/recurring_subscription_page/recurring_subscription_state.h"
#include "services/purchase_entry_router.h"
#include "services/trial_welcome.h"
#include "testing/nav_tester.h"
#include "testing/widget_tester.h"
#include "widgets/builders.h"
#include "widgets/navigator.h"
#include "widgets/text.h"

namespace quelvo {
namespace {

// Installs the real wiring into freshly reset seams and pumps a root navigator, so each test calls
// a seam the way the neighbouring page would.
class TrialWelcomeWiring : public ::testing::Test {
 protected:
  void SetUp() override {
    // The resets come before the install; in the other order they would wipe out the entries the
    // tests are about.
    HomeViewSeams::resetForTest();
    HomeSeams::resetForTest();
    RecurringSubscriptionSeams::resetForTest();
    PurchaseEntrySeams::resetForTest();
    installTrialWelcomeWiring();
    t.setSize({400, 1400});
    t.pumpWidget(Navigator({.routes = {{"/",
                                        [this](BuildContext&, const RouteSettings&) {
                                          return Builder([this](BuildContext& c) {
                                            // The cancel dialog's seam takes this context, so it
                                            // has to come from a page below the navigator.
                                            page = &c;
                                            return Text("page");
                                          });
                                        }}},
                            .root = true}));
  }
  // The seams are shared by the whole process, so the wiring's entries are removed here and the
  // next test does not inherit them.
  void TearDown() override {
    HomeViewSeams::resetForTest();
    HomeSeams::resetForTest();
    RecurringSubscriptionSeams::resetForTest();
    PurchaseEntrySeams::resetForTest();
  }
  WidgetTester t;
  BuildContext* page = nullptr;
};

TEST_F(TrialWelcomeWiring, HomesJsonOfferBecomesTheWelcomeAndAnUnreadableOneNothing) {
  GatewayTrialOffer g;
  g.price = "4.99";
  // The country "IR" selects the crypto-only form, which gives the test a visible sign that the
  // country came through the JSON.
  const TrialOffer offer(std::make_shared<const GatewayTrialOffer>(g), "IR");
  int shown = 0;
  Widget view = homeViewSeams().trialWelcome(
      {.offer = trialOfferJson(offer), .onShown = [&shown] { ++shown; }});
  // The seam returns an empty widget when it cannot read an offer, so the view is tested before it
  // is pumped.
  ASSERT_TRUE(view);
  t.pumpWidget(view);
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(byTypeName("CryptoOnlyNote")));
  EXPECT_EQ(shown, 1);
  // An empty object has no offer in it, and the caller gets an empty widget rather than a blank
  // welcome.
  EXPECT_FALSE(homeViewSeams().trialWelcome({.offer = nlohmann::json::object()}));
}

TEST_F(TrialWelcomeWiring, TheRecurringPageGetsTheReasonDialogsAnswer) {
  auto answer = recurringSubscriptionSeams().showCancelReasonDialog(
      page, {.title = "Cancel?",
             .body = "body",
             .confirmLabel = "Cancel subscription",
             .keepLabel = "Keep",
             .elementKey = "recurring-cancel-confirm",
             .checkOffer = true});
  t.pumpAndSettle();
  // The check offer appears after this reason is chosen, so the tree has to settle before the next
  // tap.
  t.tap(Key("cancel-reason-not_working"));
  t.pumpAndSettle();
  // Taking the offer closes the dialog by itself, with no tap on the confirm button. The reason
  // chosen earlier still travels with the answer.
  t.tap(Key("cancel-retention-check"));
  t.pumpAndSettle();
  ASSERT_TRUE(answer.done());
  const auto choice = answer.get();
  ASSERT_TRUE(choice);
  EXPECT_EQ(choice->reason, std::optional<std::string>("not_working"));
  EXPECT_TRUE(choice->wantsCheck);
  EXPECT_FALSE(choice->wantsHelp);
}

TEST_F(TrialWelcomeWiring, HomesWarningOpensOnTheApplicationsNavigator) {
  // No context is passed: the dialog has to find the navigator that SetUp pumped as the root one.
  auto answer = homeSeams().showRuProtocolWarningDialog(true);
  t.pumpAndSettle();
  ASSERT_TRUE(dialogShown(t));
  EXPECT_EQ(t.textOf(Key("ru-protocol-warning-keep-kestrix")),
            tr("ru_protocol_warning_keep_kestrix"));
  t.tap(Key("ru-protocol-warning-keep-kestrix"));
  t.pumpAndSettle();
  ASSERT_TRUE(answer.done());
  // false is the primary button's answer and differs from an empty optional, which would mean a
  // dismissal.
  EXPECT_EQ(answer.get(), std::optional<bool>(false));
}

}  // namespace
}  // namespace quelvo
