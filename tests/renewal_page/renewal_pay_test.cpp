// The one-time renewal: the referral balance and promo rules of the request, the payment watch,
// the refusals and the resume of the application.
#include <gtest/gtest.h>

#include "pages/change_location/change_location_page.h"
#include "renewal_page/renewal_page_fixture.h"
#include "testing/nav_tester.h"

namespace quelvo::testing {
namespace {

using fakes::FakeRequest;
using fakes::FakeResponse;
using nlohmann::json;
using namespace std::chrono_literals;

// Each row opens the page with its own balance and currency, uses the balance if it is offered,
// and checks both the request and what happens after the answer.
TEST_F(RenewalPageTest, TheReferralBalancePaysPartOrAllOfAUsdRenewal) {
  struct Case {
    double balance;
    const char* currency;
    bool paidByBalance;
    std::optional<double> referral;
  };
  // The price is 10.00. A balance of 9.50 sends 9.0, one of 12.0 is capped at 10.0, and in euros
  // the balance takes no part.
  const Case cases[] = {
      {9.50, "USD", false, 9.0}, {12.0, "USD", true, 10.0}, {12.0, "EUR", false, std::nullopt}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.balance) + " " + c.currency);
    balance = c.balance;
    info = suspendedInfo();
    info["currency"] = c.currency;
    // Requests and launched addresses pile up over the rows; clearing them makes index 0 and a
    // size of 1 refer to this row.
    backend->clearRequests();
    platform.urls->launched.clear();
    // Holds a reference to the row, which stays in the table for the whole loop; the next row
    // installs its own handler.
    backend->on("POST", "/orders/renew", [&c](const FakeRequest&) {
      json order = unpaidOrder();
      if (c.paidByBalance) {
        order["paid"] = true;
        // An order paid in full by the balance has no address to open, so the page must not try to
        // launch one.
        order["payment_url"] = nullptr;
      }
      return FakeResponse::success(order);
    });
    auto page = open();
    // The switch may be missing, as the balance does not apply to every currency, so it is tapped
    // only where it exists.
    if (tester->exists(byKey(Key("bonus-use")))) tester->tap(byKey(Key("bonus-use")));
    tester->pump();
    pay();
    ASSERT_TRUE(until([&] { return !backend->requests("POST", "/orders/renew").empty(); }));
    const json sent = backend->requests("POST", "/orders/renew")[0].json();
    if (c.referral) {
      EXPECT_EQ(sent.value("pricing_id", ""), "1479-1m");
      EXPECT_EQ(sent.value("use_referral_balance", false), true);
      EXPECT_DOUBLE_EQ(sent.value("expected_referral_amount", 0.0), *c.referral);
      // The checkout total stays the full price. The balance is stated beside it and not taken off
      // it.
      EXPECT_DOUBLE_EQ(sent.value("expected_checkout_total", 0.0), 10.0);
    } else {
      // The field has to be absent, which is stricter than being false.
      EXPECT_FALSE(sent.contains("use_referral_balance")) << sent.dump();
    }
    const size_t before = infoReads();
    if (c.paidByBalance) {
      // No payment window; the watch runs at once.
      ASSERT_TRUE(until([&] { return watching(); }));
      EXPECT_TRUE(platform.urls->launched.empty());
      // The reload after the order must be applied before the clock moves. The read caused by the
      // five-second tick can then be told apart as the second one.
      ASSERT_TRUE(until([&] { return infoReads() > before && applied(served); }));
      clock.advance(5s);
      EXPECT_TRUE(until([&] { return infoReads() > before + 1; }));
    } else {
      ASSERT_TRUE(until([&] { return platform.urls->launched.size() == 1; }));
    }
    tester->tap(byKey(Key("renewal-back")));
    settle();
    EXPECT_TRUE(page.done());
  }
}

TEST_F(RenewalPageTest, TheWatchReadsTheRenewalEveryFiveSecondsUntilThePaymentShows) {
  struct Case {
    const char* name;
    const char* paidUntilAtThirdRead;  // none: never changes
    bool confirmed;
    size_t reads;
  };
  // 24 reads, five seconds apart, make the two minutes a watch lasts. A later paid-until date ends
  // it at the read that finds it, while a date that does not parse counts as no change.
  const Case cases[] = {{"later", "2027-01-01T00:00:00Z", true, 3},
                        {"unchanged", nullptr, false, 24},
                        {"unparsable", "soon", false, 24}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    info = suspendedInfo();
    backend->on("POST", "/orders/renew", FakeResponse::success(unpaidOrder()));
    auto page = open();
    pay();
    ASSERT_TRUE(until([&] { return platform.urls->launched.size() == 1; }));
    // The watch starts after the reload that follows the payment window.
    ASSERT_TRUE(until([&] { return watching(); }));
    // Neither served nor the request list is reset between rows, and both count the same reads, so
    // each row measures from here.
    const size_t base = served;
    ASSERT_TRUE(applied(base));
    // 30 ticks go six past the longest watch, so a timer that failed to stop would show up as
    // extra reads.
    for (size_t tick = 1; tick <= 30; ++tick) {
      // Changed just before the third tick, which makes the third read the first to see it.
      if (tick == 3 && c.paidUntilAtThirdRead) info["paid_until"] = c.paidUntilAtThirdRead;
      if (tick == 3 && c.confirmed) info["status"] = "active";
      clock.advance(5s);
      // Each load ends before the next tick, as five seconds apart it would.
      if (tick <= c.reads) {
        ASSERT_TRUE(until([&] { return applied(base + tick); }));
      }
    }
    // A read of our own after the last tick: nothing the watch sent is still on its way.
    const auto own =
        await(ServiceApi::getServiceRenewalInfo("1479", MyAPI::captureAccountRequestScope(), {}));
    ASSERT_TRUE(own.isSuccess());
    // The watch's own reads plus the one made by the test. The extra read has been answered, so an
    // exact count is possible.
    EXPECT_EQ(infoReads(), base + c.reads + 1);
    tester->pump();
    EXPECT_EQ(tester->exists(byText(tr("renewal_confirmed"))), c.confirmed);
    // The next row waits for exactly one launched address and would not get it with this one left
    // in the list.
    platform.urls->launched.clear();
    tester->tap(byKey(Key("renewal-back")));
    settle();
  }
}

TEST_F(RenewalPageTest, RefusalsShowTheirTextAndPrepareTheNextTry) {
  // The options changed: the banner, the term back to the service's own, one reload.
  backend->on("POST", "/orders/renew",
              FakeResponse::json(409, {{"status", "error"},
                                       {"error_code", "renewal_price_changed"},
                                       {"message", "The price has changed."}}));
  auto page = open();
  // A term other than the service's own, so that the return to the own term after the refusal can
  // be seen.
  tester->tap(byKey(Key("renewal-term-1479-3m")));
  tester->pump();
  size_t reads = infoReads();
  pay();
  ASSERT_TRUE(until([&] { return shown("renewal-options-refreshed-banner"); }));
  // Exactly one read: the refusal calls for fresh options, but not for a series of reloads.
  ASSERT_TRUE(until([&] { return infoReads() == reads + 1; }));
  EXPECT_EQ(backend->requests("POST", "/orders/renew")[0].json().value("pricing_id", ""),
            "1479-3m");
  backend->clearRequests();
  pay();
  ASSERT_TRUE(until([&] { return !backend->requests("POST", "/orders/renew").empty(); }));
  // With the term back to the service's own, the request names no expected total.
  EXPECT_FALSE(backend->requests("POST", "/orders/renew")[0].json().contains("expected_total"));
  // This request is refused like the one before and reloads again. The list was cleared, so that
  // reload is read 1, and it has to end before the handler is changed.
  ASSERT_TRUE(until([&] { return infoReads() == 1 && applied(served); }));

  // The card gateway is down and PayPal is offered: PayPal is chosen, no reload.
  backend->on("POST", "/orders/renew", [](const FakeRequest& r) {
    // Answers by the method sent: PayPal gets an order, and anything else is told that the card
    // gateway is down and that PayPal is the alternative.
    if (r.json().value("payment_method", "") == "paypal") {
      return FakeResponse::success(unpaidOrder());
    }
    return FakeResponse::json(
        409, {{"status", "error"},
              {"error_code", "gateway_unavailable"},
              {"data", {{"method", "stripe_card"}, {"alternatives", json::array({"paypal"})}}}});
  });
  // The previous refusal must be finished before the next tap, and the counts below are taken from
  // a page at rest.
  until([&] { return !tester->exists(byKey(Key("renewal-pay-busy"))); });
  backend->clearRequests();
  reads = infoReads();
  pay();
  ASSERT_TRUE(until([&] { return shown("renewal-error"); }));
  EXPECT_EQ(tester->textOf(byKey(Key("renewal-error"))), tr("checkout_gateway_unavailable_body"));
  EXPECT_EQ(backend->requests("POST", "/orders/renew")[0].json().value("payment_method", ""),
            "stripe_card");
  // Unlike a changed price, a gateway that is down says nothing about the options, so they are not
  // read again.
  EXPECT_EQ(infoReads(), reads);
  // No method is tapped in between: the second request carries PayPal because the page chose it
  // from the alternatives.
  pay();
  ASSERT_TRUE(until([&] { return platform.urls->launched.size() == 1; }));
  EXPECT_EQ(backend->requests("POST", "/orders/renew")[1].json().value("payment_method", ""),
            "paypal");
}

TEST_F(RenewalPageTest, ATypedCodeWithoutAQuoteForThisCartSendsNothing) {
  backend->on("POST", "/orders/renew", FakeResponse::success(unpaidOrder()));
  auto page = open();
  // The code is typed but not applied, so the page holds no quote for it. Paying now would charge
  // a price without the discount the user expects.
  tester->enterText(byKey(Key("promo-code")), "SPRING");
  tester->pump();
  pay();
  ASSERT_TRUE(until([&] { return shown("renewal-error"); }));
  EXPECT_EQ(tester->textOf(byKey(Key("renewal-error"))), tr("promo_apply_first"));
  EXPECT_TRUE(backend->requests("POST", "/orders/renew").empty());
}

// A code on a one-time renewal lowers this payment only: no next payment is named, the term's new
// paid-until day is.
TEST_F(RenewalPageTest, AQuotedCodeNamesNoNextPaymentForAOneTimeTerm) {
  // The amounts are in cents: 1000 less 100 leaves 900, shown as 9.00 USD. next_minor is sent on
  // purpose, so that the missing next-payment line is a choice of the page and not a lack of data.
  backend->on("POST", "/orders/quote",
              FakeResponse::success({{"quote_id", "q-7"},
                                     {"code", "SPRING"},
                                     {"currency", "USD"},
                                     {"original_minor", 1000},
                                     {"discount_minor", 100},
                                     {"total_minor", 900},
                                     {"next_minor", 1000},
                                     {"term_months", 1}}));
  auto page = open();
  tester->enterText(byKey(Key("promo-code")), "SPRING");
  tester->pump();
  tester->tap(byKey(Key("promo-apply")));
  ASSERT_TRUE(until([&] { return shown("promo-applied"); }));
  EXPECT_TRUE(tester->exists(byText("9.00 USD")));
  EXPECT_FALSE(shown("promo-next-payment"));
  // The day comes from the paid_until of the monthly option, 2027-01-01, and not from the quote.
  EXPECT_EQ(tester->textOf(byKey(Key("renewal-new-paid-until"))),
            trArgs("renewal_new_paid_until", {"Jan 1, 2027"}));
}

TEST_F(RenewalPageTest, AResumeWhileAwaitingStartsAWatchAndReloads) {
  backend->on("POST", "/orders/renew", FakeResponse::success(unpaidOrder()));
  auto page = open();
  pay();
  ASSERT_TRUE(until([&] { return watching(); }));
  // The watch ends after its two minutes; the page still waits.
  for (int i = 0; i < 25; ++i) {
    // Taken before each tick, so the wait below is for the read of this tick and its answer is on
    // the page before the next one.
    const size_t before = infoReads();
    clock.advance(5s);
    // The first 24 ticks each bring a read. The 25th does not, so waiting for one there would
    // fail.
    if (i < 24) {
      ASSERT_TRUE(until([&] { return infoReads() > before && applied(served); }));
    }
  }
  ASSERT_FALSE(watching());
  EXPECT_TRUE(shown("renewal-payment-not-completed"));
  const size_t reads = infoReads();
  // The application has to leave the resumed state first, so that coming back counts as a resume.
  setLifecycle(*tester, LifecycleState::inactive);
  setLifecycle(*tester, LifecycleState::resumed);
  // One read comes at once from the resume itself. The one five seconds later shows that a new
  // watch is running as well.
  ASSERT_TRUE(until([&] { return infoReads() == reads + 1 && applied(served); }));
  clock.advance(5s);
  EXPECT_TRUE(until([&] { return infoReads() == reads + 2; }));
}

TEST_F(RenewalPageTest, AReloadByHandDuringAnOutageKeepsTheWatchUntilThePaymentShows) {
  backend->on("POST", "/orders/renew", FakeResponse::success(unpaidOrder()));
  // The page has two ways to reload by hand, and both must leave the watch alone.
  for (const char* button : {"renewal-reload", "renewal-retry"}) {
    SCOPED_TRACE(button);
    info = suspendedInfo();
    infoDown = false;
    auto page = open();
    pay();
    ASSERT_TRUE(until([&] { return watching(); }));
    // The backend goes away; the watch's next read fails and the page says so.
    infoDown = true;
    size_t reads = infoReads();
    clock.advance(5s);
    // Failed answers do not raise the served number, so the wait counts requests and looks for the
    // error instead of an applied answer.
    ASSERT_TRUE(until([&] { return infoReads() > reads && shown("renewal-error"); }));
    settle();
    // The user reloads by hand while it is still away: one read, and the watch goes on.
    reads = infoReads();
    tester->tap(byKey(Key(button)));
    settle();
    // The reload makes one read, and its failure must not be taken to mean that the payment was
    // not made.
    EXPECT_EQ(infoReads(), reads + 1);
    ASSERT_TRUE(watching());
    EXPECT_TRUE(shown("renewal-payment-not-completed"));
    // The payment was made meanwhile; the backend returns and the next tick shows it.
    info["paid_until"] = "2027-01-01T00:00:00Z";
    // Both fields are set while the backend is still away, so the first good answer already shows
    // the payment.
    info["status"] = "active";
    infoDown = false;
    clock.advance(5s);
    EXPECT_TRUE(until([&] { return tester->exists(byText(tr("renewal_confirmed"))); }));
    tester->tap(byKey(Key("renewal-back")));
    settle();
  }
}

TEST_F(RenewalPageTest, ASignOutWhileTheRequestRunsChangesNothing) {
  // The sign-out happens inside the handler, before its answer is returned. The order therefore
  // reaches a page whose account is gone.
  backend->on("POST", "/orders/renew", [](const FakeRequest&) {
    MyAPI::_setAccessToken(std::nullopt);
    return FakeResponse::success(unpaidOrder());
  });
  auto page = open();
  pay();
  ASSERT_TRUE(until([&] { return !backend->requests("POST", "/orders/renew").empty(); }));
  settle();
  // The order has a payment address, but it belongs to the account that has left, so it must not
  // be opened.
  EXPECT_TRUE(platform.urls->launched.empty());
  // The page stays just as it was when the request was sent: still busy, with no payment awaited.
  EXPECT_TRUE(shown("renewal-pay-busy"));
  EXPECT_FALSE(shown("renewal-payment-not-completed"));
}

// The arguments the new-order catalogue was last opened with.
std::optional<ChangeLocationArgs> newOrderOpened;

TEST_F(RenewalPageTest, PayWithoutTheGatewayOrdersANewVpnForThisAccount) {
  // The variable lives outside the test, so a value from an earlier run would end the wait below
  // too soon.
  newOrderOpened.reset();
  // Puts a recorder in place of the catalogue page. It keeps the arguments and shows an empty box,
  // so the checks need nothing from the real page.
  pages().add<ChangeLocationArgs>(kAddNewServerPageRoute, [](const ChangeLocationArgs& args) {
    newOrderOpened = args;
    return SizedBox(1, 1);
  });
  auto page = open();
  auto& state = tester->stateOf<ServiceRenewalPageState>(byTypeName("ServiceRenewalPage"));
  state.setState([&] { state._gatewayAllowed = false; });
  tester->pump();
  pay();
  ASSERT_TRUE(until([&] { return newOrderOpened.has_value(); }));
  // Still set while the new page is open above this one.
  EXPECT_TRUE(state._navigating);
  EXPECT_TRUE(backend->requests("POST", "/orders/renew").empty());
  ASSERT_TRUE(newOrderOpened->accountScope);
  // The order has to be tied to the account capture the renewal page itself holds, not to one
  // taken anew at the tap.
  EXPECT_TRUE(newOrderOpened->accountScope->sameCapture(*state._consumerAccount));
  EXPECT_FALSE(newOrderOpened->service) << "a new order, not a move of this service";
  EXPECT_FALSE(newOrderOpened->showFreeEntry);
  // Checked before the call: calling an empty std::function throws.
  ASSERT_TRUE(newOrderOpened->isCurrent);
  EXPECT_EQ(newOrderOpened->isCurrent(), std::optional<bool>(true));
  // Signing out changes the answer of the same callback, so it looks at the account on each call
  // and does not keep the result from when the page was opened.
  MyAPI::_setAccessToken(std::nullopt);
  EXPECT_EQ(newOrderOpened->isCurrent(), std::optional<bool>(false)) << "it follows the account";
}

}  // namespace
}  // namespace quelvo::testing
