// The dialogs before a free connect: the offer's figures without limits and the order of its
// actions, the notifications condition's price, status rows, languages and its close icon.
#include "widgets/free/free_offer_dialogs.h"

#include <gtest/gtest.h>

#include "foundation/scheduler.h"
#include "localization/translations.h"
#include "testing/nav_tester.h"
#include "testing/widget_tester.h"
#include "widgets/basic.h"
#include "widgets/navigator.h"
#include "widgets/text.h"

namespace quelvo {
namespace {

// Mounts the dialogs shown before a free connect and checks their texts, the order of their
// buttons and the answers they give. Most tests pump a dialog directly as the root widget and
// compare the vertical positions of its keys. The last one goes through a navigator and
// showFreeAnswerDialog, since an answer exists only once a dialog has been opened and closed.
// Texts are compared with the translation calls or text functions fed with the same figures, so
// the figures are what is under test.
class FreeOfferDialogs : public ::testing::Test {
 protected:
  void show(Widget w) {
    tester.setSize({600, 900});
    tester.pumpWidget(std::move(w));
    tester.pump();
  }
  // A smaller value lies higher in the dialog, so the order checks read from top to bottom.
  double top(const char* key) { return tester.rectOf(Key(key)).y; }
  ScopedFakeScheduler clock;
  WidgetTester tester{&clock};
};

TEST_F(FreeOfferDialogs, ThePreConnectOfferReadsItsDefaultsAndKeepsContinueLast) {
  show(FreePreConnectOfferDialog({}));
  // With no limits given the dialog has to fall back to 30 days and a rate of 10.
  const TrNamedArgs defaults{{"days", "30"}, {"rate", "10"}};
  EXPECT_TRUE(tester.exists(byText(trPlural("free_pre_offer_body", 30, defaults))));
  EXPECT_TRUE(tester.exists(byText(trPlural("free_pre_offer_continue_free", 30, defaults))));
  EXPECT_LT(top("free-pre-offer-personal"), top("free-pre-offer-shared"));
  EXPECT_LT(top("free-pre-offer-shared"), top("free-pre-offer-continue"));

  FreeVpnLimits limits;
  limits.periodDays = 14;
  limits.rateMbps = 25;
  // Putting shared first swaps only the two paid actions; continuing for free stays at the bottom.
  show(FreePreConnectOfferDialog({.limits = limits, .sharedFirst = true}));
  EXPECT_TRUE(
      tester.exists(byText(trPlural("free_pre_offer_body", 14, {{"days", "14"}, {"rate", "25"}}))));
  EXPECT_LT(top("free-pre-offer-shared"), top("free-pre-offer-personal"));
  EXPECT_LT(top("free-pre-offer-personal"), top("free-pre-offer-continue"));
}

TEST_F(FreeOfferDialogs, TheNotificationsConditionNamesASharedPriceItCanShow) {
  auto rub = std::make_shared<FreeUpsell>();
  rub->currency = "RUB";
  rub->sharedMonth = "$4.99";
  auto usd = std::make_shared<FreeUpsell>();
  usd->currency = "USD";
  usd->sharedMonth = "$2.99";
  EXPECT_EQ(freeNotificationsPrice(nullptr), "$1.99");
  // The RUB upsell carries a dollar amount, which is passed over: the result is the same $1.99 as
  // for no upsell at all, not its $4.99.
  EXPECT_EQ(freeNotificationsPrice(rub.get()), "$1.99");
  EXPECT_EQ(freeNotificationsPrice(usd.get()), "$2.99");

  // No price is passed, so the dialog must show $1.99. Push on and email off put both status words
  // on the screen at once.
  show(FreeNotificationsRequiredDialog({.pushEnabled = true, .emailEnabled = false}));
  const FreeNotificationTexts en = freeNotificationTexts("en", "$1.99");
  EXPECT_EQ(en.shared, "Choose SHARED ($1.99/mo) — no conditions");
  EXPECT_TRUE(tester.exists(byText(en.shared)));
  EXPECT_TRUE(tester.exists(byText(en.enabled)));
  EXPECT_TRUE(tester.exists(byText(en.disabled)));
  EXPECT_LT(top("free-notifications-push"), top("free-notifications-email"));

  EXPECT_EQ(freeNotificationTexts("ru", "P").disabled, "Выключено");
  EXPECT_EQ(freeNotificationTexts("zh", "P").enabled, "已开启");
  EXPECT_NE(freeNotificationTexts("ru", "123 ₽").body.find("123 ₽/мес. и PERSONAL"),
            std::string::npos);
  // A language without texts of its own gets the English ones. The title contains no price, so the
  // differing price arguments don't matter.
  EXPECT_EQ(freeNotificationTexts("de", "P").title, en.title);
}

TEST_F(FreeOfferDialogs, TheNotificationsCloseIconAnswersFalseAndTheHostsAnswersPassThrough) {
  NavigatorOptions o;
  o.root = true;
  o.routes["/"] = [](BuildContext&, const RouteSettings&) { return Text("home"); };
  // Mounted once for both passes, so the second dialog opens properly only if the first has left
  // the navigator.
  tester.pumpWidget(Navigator(std::move(o)));
  for (const char* key : {"free-notifications-close", "free-notifications-enable"}) {
    auto shown = showFreeAnswerDialog(
        rootNavigator()->context(), "free-notifications", [](std::function<void(bool)> answer) {
          // Only enabling and choosing shared are wired to an answer. The false expected for the
          // close icon therefore has to come without a callback for it from the host.
          return FreeNotificationsRequiredDialog(
              {.onEnable = [answer] { answer(true); }, .onShared = [answer] { answer(false); }});
        });
    tester.pumpAndSettle();
    ASSERT_TRUE(dialogShown(tester));
    tester.tap(Key(key));
    tester.pumpAndSettle();
    drainMicrotasks();
    ASSERT_TRUE(shown.done());
    // The optional must hold a value in both passes: closing gives a real false, which differs
    // from a dialog that ended without an answer.
    EXPECT_EQ(shown.get(), std::optional<bool>(std::string(key) == "free-notifications-enable"));
    EXPECT_FALSE(dialogShown(tester));
  }
}

}  // namespace
}  // namespace quelvo
