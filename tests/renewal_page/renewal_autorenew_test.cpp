// Automatic renewal from the renewal page, and the sheet a renewal notice opens.
#include <gtest/gtest.h>

#include "localization/locale_format.h"
#include "renewal_page/renewal_page_fixture.h"
#include "utils/service_dates.h"

namespace quelvo::testing {
namespace {

using fakes::FakeRequest;
using fakes::FakeResponse;
using nlohmann::json;

// Builds an answer that offers both ways to pay: the one-time options of suspendedInfo stay, and a
// subscribe offer with two terms is added beside them. The methods array goes in unchanged, so a
// test can pass a list to restrict the choice or an empty array to leave it open.
json renewalAutorenewInfo(json methods) {
  json info = RenewalPageTest::suspendedInfo();
  info["status"] = "active";
  info["paid_until"] = "2027-01-19T10:00:00Z";
  info["renewal_choices"]["subscribe_offer"] = {
      {"available", true},
      {"options", json::array({RenewalPageTest::option("1m", 1, "month", "10.00", ""),
                               RenewalPageTest::option("12m", 1, "year", "99.00", "")})},
      {"first_charge_at", "2027-01-19T10:00:00Z"},
      {"methods", std::move(methods)},
      {"store", false}};
  return info;
}

class RenewalAutorenewTest : public RenewalPageTest {
 protected:
  // The task stays pending while the sheet is open, so a caller can use done() to tell whether the
  // sheet has closed.
  Task<void> sheet(RenewalOpenOptions options = {}) {
    auto task = ServiceRenewalAction::open(home, "1479", false, std::move(options));
    settle();
    return task;
  }
  // Reads the offered methods from the widget keys: "web-method-stripe_card" gives "stripe_card".
  // A method's subtitle and degraded mark carry the same prefix, so without the two checks they
  // would be counted as methods of their own.
  std::vector<std::string> methodIds() const {
    std::vector<std::string> ids;
    for (Element* e : tester->findAll(byKeyPrefix("web-method-"))) {
      // The finder matched on the key, so the widget is sure to have one here.
      const std::string key = e->widget()->key.value();
      if (key.find("-subtitle-") == std::string::npos &&
          key.find("-degraded-") == std::string::npos)
        ids.push_back(key.substr(std::string("web-method-").size()));
    }
    return ids;
  }
};

TEST_F(RenewalAutorenewTest, TheChoiceSendsAnOfferedMethodAndTheOptionsPrice) {
  // The backend copies info at the moment it answers, so info has to be set before the page opens
  // and loads.
  info = renewalAutorenewInfo(json::array({"stripe_card"}));
  backend->on("POST", "/services/1479/subscribe", FakeResponse::success(unpaidOrder()));
  auto page = open();
  ASSERT_TRUE(shown("renewal-autorenew-offer"));
  EXPECT_FALSE(shown("renewal-autorenew-store-offer"));
  tester->tap(byKey(Key("renewal-autorenew-open")));
  tester->pump();
  EXPECT_EQ(methodIds(), std::vector<std::string>{"stripe_card"});
  // The automatic form takes the place of the one-time form, so the one-time pay button is gone
  // while it is open.
  EXPECT_FALSE(shown("renewal-pay"));
  // The yearly option is not the first one. The request must then carry 99.00 and not the 10.00 of
  // the monthly option.
  tester->tap(byKey(Key("renewal-autorenew-term-1479-12m")));
  tester->pump();
  // A method the offer does not list gives way to the first it does.
  auto& state = tester->stateOf<ServiceRenewalPageState>(byTypeName("ServiceRenewalPage"));
  // Written without setState, and with no pump before the tap, so this checks the method that goes
  // into the request. The correction made at layout has its own test in renewal_layout_test.cpp.
  state._subMethod = "paypal";
  tester->tap(byKey(Key("renewal-autorenew-pay")));
  ASSERT_TRUE(until([&] { return platform.urls->launched.size() == 1; }));
  // value() gives the default for a missing field, so a field the page leaves out fails its
  // comparison below instead of throwing.
  const json sent = backend->requests("POST", "/services/1479/subscribe")[0].json();
  EXPECT_EQ(sent.value("payment_method", ""), "stripe_card");
  EXPECT_EQ(sent.value("pricing_id", ""), "1479-12m");
  EXPECT_EQ(sent.value("expected_total", ""), "99.00");

  // While the payment is awaited nothing more is sent; a load finding the gateway shows it done.
  ASSERT_TRUE(until([&] { return watching(); }));
  // Called directly because the form is not on screen while the payment is awaited. A task that is
  // done at once has returned without waiting for a request.
  auto again = state._subscribe();
  EXPECT_TRUE(again.done());
  // Changed before the clock moves: the watch reads every five seconds, and its next read has to
  // find the new action.
  info["renewal_action"] = "gateway";
  clock.advance(std::chrono::seconds(5));
  ASSERT_TRUE(until([&] { return shown("renewal-autorenew-done"); }));
  EXPECT_EQ(backend->requests("POST", "/services/1479/subscribe").size(), 1u);
}

TEST_F(RenewalAutorenewTest, AnOfferWithoutMethodsAllowsEverySubscriptionMethod) {
  info = renewalAutorenewInfo(json::array());
  // initialSubscribe opens the page straight on the automatic form, so no tap on the offer is
  // needed before reading its methods.
  auto page = open({.initialSubscribe = true});
  const auto ids = methodIds();
  EXPECT_EQ(ids.size(), 6u);  // the seven without Apple Pay
  // The count alone would not show which methods were left out, so this one is checked by name.
  EXPECT_EQ(std::count(ids.begin(), ids.end(), "cryptomus"), 0);

  // Back to the one-time form, without the error shown before.
  backend->on("POST", "/services/1479/subscribe",
              FakeResponse::refusal(400, "Not now", "subscribe_refused"));
  // The refusal puts an error on the automatic form. It must be seen first, or its absence after
  // going back would prove nothing.
  tester->tap(byKey(Key("renewal-autorenew-pay")));
  ASSERT_TRUE(until([&] { return shown("renewal-error"); }));
  tester->tap(byKey(Key("renewal-autorenew-back")));
  tester->pump();
  EXPECT_FALSE(shown("renewal-error"));
  EXPECT_TRUE(shown("renewal-pay"));
}

TEST_F(RenewalAutorenewTest, TheSheetsOfferOpensTheChoiceAboveItAndReloadsItAfter) {
  info = renewalAutorenewInfo(json::array({"stripe_card", "paypal"}));
  auto shownSheet = sheet();
  ASSERT_TRUE(shown("renewal-sheet"));
  // Taken after the sheet's own load has ended, so the difference at the end counts just the reads
  // that follow the tap.
  const size_t reads = infoReads();
  tester->tap(byKey(Key("renewal-autorenew-open")));
  settle();
  ASSERT_TRUE(shown("renewal-autorenew-pay"));
  // The choice is a full page on the root navigator, above the sheet. The back button therefore
  // closes the page and leaves the sheet in place.
  EXPECT_EQ(rootNavigator()->current()->name(), kServiceRenewalPageRoute);
  tester->tap(byKey(Key("renewal-back")));
  settle();
  EXPECT_TRUE(shown("renewal-sheet"));
  // The caller's task belongs to the sheet and must not end when the page above it does.
  EXPECT_FALSE(shownSheet.done());
  EXPECT_GE(infoReads(), reads + 2);  // the page's own load and the sheet's reload
}

// Each row edits a fresh suspended answer, opens the sheet and checks it. The check functions
// capture nothing and get the running test as their argument, so they reach its widgets through t.
TEST_F(RenewalAutorenewTest, TheSheetShowsTheNoticeAndTheServicesDates) {
  struct Case {
    const char* name;
    std::function<void(json&)> change;
    std::optional<WallTime> at;
    std::function<void(RenewalAutorenewTest&)> check;
  };
  // Noon UTC, between the fixture's paid_until of 2026-12-01 and its restore_until of 2027-01-31.
  const WallTime noon = WallTime(std::chrono::seconds(1798200000));  // 2026-12-25
  const Case cases[] = {
      {"with at", [](json&) {}, noon,
       [](RenewalAutorenewTest& t) {
         // The service name moves between two places: here the header does not show it and the
         // service line does, and in the other row it is the other way round.
         EXPECT_NE(t.tester->textOf(byKey(Key("renewal-sheet-header"))), "VPN #1479");
         EXPECT_NE(t.tester->textOf(byKey(Key("renewal-sheet-service-line"))).find("VPN #1479"),
                   std::string::npos);
         EXPECT_TRUE(t.shown("renewal-sheet-restore-until"));
         // The given title leaves the status to the service box.
         EXPECT_EQ(t.tester->textOf(byKey(Key("renewal-sheet-status"))), tr("renewal_suspended"));
         // The date, a blank and the 24-hour time.
         const WallTime paid = *parseServiceDate("2026-12-01T00:00:00Z");
         const std::string locale = serviceDateLocale(*t.home);
         EXPECT_EQ(
             t.tester->textOf(byKey(Key("renewal-sheet-paid-until"))),
             trArgs("renewal_paid_until", {formatDateTimeSkeleton(paid, "yMMMd", locale) + " " +
                                           formatDateTimeSkeleton(paid, "Hm", locale)}));
       }},
      {"without at, one option, paid-until soon, active",
       [](json& i) {
         i["status"] = "active";
         // Text that does not parse as a date. The sheet is expected to print it as it came,
         // inside the usual paid-until sentence.
         i["paid_until"] = "soon";
         i["renewal_choices"]["options"] =
             json::array({RenewalPageTest::option("1m", 1, "month", "10.00", "")});
       },
       std::nullopt,
       [](RenewalAutorenewTest& t) {
         EXPECT_EQ(t.tester->textOf(byKey(Key("renewal-sheet-header"))), "VPN #1479");
         EXPECT_EQ(t.tester->textOf(byKey(Key("renewal-sheet-service-line"))).find("VPN #"),
                   std::string::npos);
         // With one option there is nothing to choose, so the sheet lists no terms and shows the
         // price with its period in one line.
         EXPECT_FALSE(t.tester->exists(byKeyPrefix("renewal-term-")));
         EXPECT_EQ(t.tester->textOf(byKey(Key("renewal-sheet-price"))),
                   "10.00 USD / 1 " + tr("renewal_period_month"));
         EXPECT_EQ(t.tester->textOf(byKey(Key("renewal-sheet-paid-until"))),
                   trArgs("renewal_paid_until", {"soon"}));
         // The answer still carries restore_until, so the line is left out by the sheet's own rule
         // and not for lack of a date.
         EXPECT_FALSE(t.shown("renewal-sheet-restore-until"));
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Reset for each row, because change edits the fixture's own info and the edits would
    // otherwise carry over.
    info = suspendedInfo();
    c.change(info);
    auto shownSheet = sheet({.at = c.at, .title = std::string("Your VPN is paused")});
    ASSERT_TRUE(shown("renewal-sheet"));
    EXPECT_EQ(tester->textOf(byKey(Key("renewal-sheet-title"))), "Your VPN is paused");
    c.check(*this);
    // Closes the sheet before the next row; two open sheets would both match the keys looked up
    // here.
    rootNavigator()->pop();
    settle();
  }
}

TEST_F(RenewalAutorenewTest, ABalanceThatPaysEverythingHidesTheSheetsMethods) {
  // More than the 10.00 price, and set before the sheet opens because the referral answer reads it
  // at request time.
  balance = 50;
  auto shownSheet = sheet();
  // The method is there until the balance is switched on, which ties its later absence to the tap.
  ASSERT_TRUE(shown("renewal-sheet-method"));
  tester->tap(byKey(Key("bonus-use")));
  tester->pump();
  EXPECT_FALSE(shown("renewal-sheet-method"));
  EXPECT_EQ(tester->textOf(byKey(Key("renewal-sheet-pay"))), tr("bonus_confirm"));
}

}  // namespace
}  // namespace quelvo::testing
