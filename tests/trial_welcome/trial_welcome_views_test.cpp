// The trial welcome in its trial and crypto-only forms, its callbacks and the shared trial texts,
// and the protocol warning's answers.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "localization/translations.h"
#include "services/trial_welcome.h"
#include "testing/nav_tester.h"
#include "testing/widget_tester.h"
#include "widgets/builders.h"
#include "widgets/dialogs/ru_protocol_warning_dialog.h"
#include "widgets/navigator.h"
#include "widgets/store_trial_notice.h"
#include "widgets/text.h"
#include "widgets/trial_welcome_banner.h"

namespace quelvo {
namespace {

// The country is handed over as given, blanks included, so a test can leave the normalising to
// TrialOffer.
TrialOffer welcomeOffer(std::string country) {
  GatewayTrialOffer g;
  g.price = "4.99";
  g.currency = "USD";
  g.months = 1;
  g.firstCharge = "2027-01-07";
  return TrialOffer(std::make_shared<const GatewayTrialOffer>(g), std::move(country));
}

// The callbacks capture this, so the counters must outlive the banner. The tests declare them
// before the WidgetTester, which makes them the last to be destroyed.
struct WelcomeCalls {
  int tries = 0, once = 0, later = 0, closes = 0, shown = 0;
  TrialWelcomeBannerOptions options(TrialOffer offer) {
    return {.offer = std::move(offer),
            .onTry = [this] { ++tries; },
            .onOneTime = [this] { ++once; },
            .onLater = [this] { ++later; },
            .onClose = [this] { ++closes; },
            .onShown = [this] { ++shown; }};
  }
};

TEST(TrialWelcomeBanner, TheTrialFormShowsItsTermsAndEveryChoiceInOrder) {
  WelcomeCalls calls;
  WidgetTester t;
  t.setSize({400, 900});
  t.pumpWidget(MakeTrialWelcomeBanner(calls.options(welcomeOffer("NL"))));
  t.pumpAndSettle();
  EXPECT_EQ(t.textOf(Key("trial-offer-badge")), tr("trial_welcome_badge"));
  EXPECT_EQ(t.textOf(Key("trial-offer-title")), tr("trial_welcome_title"));
  EXPECT_TRUE(t.exists(Key("trial-offer-terms")));
  EXPECT_FALSE(t.exists(byTypeName("CryptoOnlyNote")));
  EXPECT_EQ(t.textOf(Key("trial-offer-primary")), tr("store_try_free"));
  EXPECT_EQ(t.textOf(Key("trial-offer-cancel-text")),
            tr("trial_welcome_cancel_gateway", {{"date", "Jan 7, 2027"}}));
  EXPECT_FALSE(t.exists(byTypeName("CryptoHowTo")));
  // Starting at -1 lets the first control sit at the very top, at 0. The comparison is strict, so
  // two controls on the same row would fail.
  double last = -1;
  for (const char* key :
       {"trial-offer-close", "trial-offer-primary", "trial-offer-buy-once", "trial-offer-defer"}) {
    ASSERT_TRUE(t.exists(Key(key))) << key;
    EXPECT_GT(t.rectOf(Key(key)).top(), last) << key;
    last = t.rectOf(Key(key)).top();
  }
  // A lower bound for the height of the defer choice; the line below puts an upper bound on the
  // width of the primary button.
  EXPECT_GE(t.sizeOf(Key("trial-offer-defer")).height, 52);
  EXPECT_LE(t.sizeOf(Key("trial-offer-primary")).width, kTrialWelcomeMaxWidth);

  // The banner reports a choice but does not take itself away, so all four controls can be tapped
  // one after another on the same widget.
  t.tap(Key("trial-offer-primary"));
  t.tap(Key("trial-offer-buy-once"));
  t.tap(Key("trial-offer-defer"));
  t.tap(Key("trial-offer-close"));
  t.pumpAndSettle();
  EXPECT_EQ(calls.tries, 1);
  EXPECT_EQ(calls.once, 1);
  EXPECT_EQ(calls.later, 1);
  EXPECT_EQ(calls.closes, 1);
  EXPECT_EQ(calls.shown, 1);  // once, however often it is drawn again
}

TEST(TrialWelcomeBanner, IranGetsTheCryptoOnlyForm) {
  WelcomeCalls calls;
  WidgetTester t;
  t.setSize({400, 900});
  // The offer takes the round trip through JSON that home's offer takes, so the form is chosen
  // from a country that was both normalised and read back.
  const auto offer = trialOfferFromJson(trialOfferJson(welcomeOffer(" ir ")));
  ASSERT_TRUE(offer);
  t.pumpWidget(MakeTrialWelcomeBanner(calls.options(*offer)));
  t.pumpAndSettle();
  EXPECT_EQ(t.textOf(Key("trial-offer-badge")), tr("crypto_only_badge"));
  EXPECT_EQ(t.textOf(Key("trial-offer-title")), tr("crypto_only_welcome_title"));
  EXPECT_TRUE(t.exists(byTypeName("CryptoOnlyNote")));
  EXPECT_FALSE(t.exists(Key("crypto-only-pay-once")));  // the note comes without its button
  EXPECT_FALSE(t.exists(Key("trial-offer-terms")));
  // The primary button takes over the pay-once wording in this form, which is why the separate
  // buy-once choice is absent below.
  EXPECT_EQ(t.textOf(Key("trial-offer-primary")), tr("crypto_only_pay_once"));
  EXPECT_TRUE(t.exists(byTypeName("CryptoHowTo")));
  EXPECT_FALSE(t.exists(Key("trial-offer-cancel-text")));
  EXPECT_FALSE(t.exists(Key("trial-offer-buy-once")));
  EXPECT_TRUE(t.exists(Key("trial-offer-defer")));
  EXPECT_EQ(calls.shown, 1);
}

TEST(TrialTexts, RenewalAndCancelWordingOfBothBranches) {
  // An empty country is enough here, since the texts under test are built from the price, the
  // period and the first charge.
  const TrialOffer offer = welcomeOffer("");
  // One month becomes the period "P1M", and the label for it comes from the same helper the store
  // notice uses.
  EXPECT_EQ(trialRenewalText(offer),
            tr("store_trial_then",
               {{"price", "4.99 USD"}, {"period", StoreTrialNotice::periodLabel("P1M")}}));
  // The first charge reads as a day of the locale, never as the wire's text.
  EXPECT_EQ(trialCancelText(&offer, "en"),
            tr("trial_welcome_cancel_gateway", {{"date", "Jan 7, 2027"}}));
  // A null offer selects the other wording, with an empty date because there is no first charge to
  // show.
  EXPECT_EQ(trialCancelText(nullptr, "en"), tr("trial_welcome_cancel_apple", {{"date", ""}}));
}

// Hosts the dialog on a root navigator. The dialog needs a context from below that navigator, so
// the page's builder hands its own out through page.
struct WarningHost {
  WidgetTester t;
  BuildContext* page = nullptr;
  // Optional because the task exists only once the dialog is shown. Declared after t, it is
  // destroyed before the widgets it came from.
  std::optional<Task<std::optional<bool>>> answer;
  WarningHost() {
    t.pumpWidget(Navigator({.routes = {{"/",
                                        [this](BuildContext&, const RouteSettings&) {
                                          return Builder([this](BuildContext& c) {
                                            // Set while the constructor pumps the tree, so page
                                            // can be used as soon as the host exists; it stays
                                            // valid only while the page is mounted.
                                            page = &c;
                                            return Text("page");
                                          });
                                        }}},
                            .root = true}));
  }
};

TEST(RuProtocolWarning, EitherPrimaryLabelAnswersFalseContinueTrueADismissalNothing) {
  struct Case {
    const char* name;
    // Picks the label of the primary button: true gives the keep text and false the switch text.
    // Both labels sit on the same key and both answer false.
    bool kestrix;
    std::function<void(WarningHost&)> act;
    // Three outcomes have to stay apart: false for the primary button, true for continue, and no
    // value for the barrier or the back action.
    std::optional<bool> answer;
    const char* primary;
  } cases[] = {
      {"keep", true, [](WarningHost& h) { h.t.tap(Key("ru-protocol-warning-keep-kestrix")); },
       false, "ru_protocol_warning_keep_kestrix"},
      {"switch", false, [](WarningHost& h) { h.t.tap(Key("ru-protocol-warning-keep-kestrix")); },
       false, "ru_protocol_warning_switch_kestrix"},
      {"continue", false, [](WarningHost& h) { h.t.tap(Key("ru-protocol-warning-continue")); },
       true, "ru_protocol_warning_switch_kestrix"},
      {"barrier", true, [](WarningHost& h) { tapBarrier(h.t); }, std::nullopt,
       "ru_protocol_warning_keep_kestrix"},
      {"back", false, [](WarningHost& h) { sendBack(h.t); }, std::nullopt,
       "ru_protocol_warning_switch_kestrix"},
  };
  for (const auto& c : cases) {
    // A new host for each row, so a dialog or an answer left by one case cannot satisfy the next.
    WarningHost h;
    h.answer = showRuProtocolWarningDialog(*h.page, c.kestrix);
    h.t.pumpAndSettle();
    ASSERT_TRUE(h.t.exists(Key("ru-protocol-warning"))) << c.name;
    EXPECT_EQ(h.t.textOf(Key("ru-protocol-warning-keep-kestrix")), tr(c.primary)) << c.name;
    c.act(h);
    // The tap only starts the closing; the dialog's absence and the finished task are checked
    // after everything has settled.
    h.t.pumpAndSettle();
    EXPECT_FALSE(dialogShown(h.t)) << c.name;
    ASSERT_TRUE(h.answer->done()) << c.name;
    // Compared as optionals, so a dismissal with no value does not pass for the answer false.
    EXPECT_EQ(h.answer->get(), c.answer) << c.name;
  }
}

}  // namespace
}  // namespace quelvo
