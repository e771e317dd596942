// What the renewal page shows in each state, its managed-service actions and its entries.
#include <gtest/gtest.h>

#include "renewal_page/renewal_page_fixture.h"
#include "utils/my_navigator.h"
#include "utils/seam.h"
#include "utils/service_dates.h"
#include "widgets/buttons/pressable.h"
#include "widgets/home/service_place_flag.h"
#include "widgets/suspended_services/suspended_renewal.h"

namespace quelvo::testing {
namespace {

using fakes::FakeRequest;
using fakes::FakeResponse;
using nlohmann::json;

// Gives the label of the first pressable at or below the keyed element, looking at a parent before
// its children. The result is empty when the key is not on screen, so a comparison with a
// translated text then fails instead of crashing.
std::string renewalLayoutLabel(WidgetTester& t, const std::string& key) {
  Element* e = t.find(byKey(Key(key)));
  if (!e) return {};
  std::string label;
  std::function<void(Element&)> walk = [&](Element& x) {
    // The visit of children goes on after a match, so each later call returns here and the first
    // label stands. A pressable with an empty label does not end the search.
    if (!label.empty()) return;
    if (auto* p = dynamic_cast<const PressableWidget*>(x.widget().get())) label = p->o.label;
    x.visitChildren(walk);
  };
  walk(*e);
  return label;
}

TEST_F(RenewalPageTest, TheFormNamesEveryTermAndItsPayButton) {
  auto page = open();
  // The ids are the service number and the option's name joined: option("12m", ...) gives
  // "1479-12m", and its row has the key "renewal-term-1479-12m".
  for (const char* id : {"1479-1m", "1479-3m", "1479-12m"}) {
    EXPECT_TRUE(shown(std::string("renewal-term-") + id)) << id;
  }
  EXPECT_EQ(renewalLayoutLabel(*tester, "renewal-pay"), tr("renewal_pay"));
  EXPECT_TRUE(shown("renewal-will-be-deleted"));
  EXPECT_TRUE(tester->exists(byKeyPrefix("web-method-")));
  EXPECT_TRUE(shown("promo-code"));
}

TEST_F(RenewalPageTest, AFailedRenewShowsItsErrorInTheBarBesideTheButton) {
  // A short window: the form runs below the fold, the bar stays on screen.
  tester->setSize({480, 560});
  // Both failures must end in the same place: a proxy's HTML page, which holds no message for the
  // user, and a proper refusal with its own text.
  const struct {
    const char* name;
    bool backendAway;
    FakeResponse answer;
  } cases[] = {
      {"backend away", true, FakeResponse::text(502, "<html>Bad gateway</html>", "text/html")},
      {"refused", false,
       FakeResponse::json(400, {{"status", "error"}, {"message", "Renewal is closed."}})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The page needs one good load to show the form, and the row before may have left the backend
    // away.
    infoDown = false;
    backend->on("POST", "/orders/renew", c.answer);
    auto page = open();
    // Switched after the page has loaded, so only the reads that follow the renew request fail.
    infoDown = c.backendAway;
    pay();
    // Waits for the busy mark to go as well, so that the layout is measured after the failed
    // request has been dealt with.
    ASSERT_TRUE(until([&] { return shown("renewal-error") && !shown("renewal-pay-busy"); }));
    settle();
    // Exactly one: the error in the bar must not also appear in the form, where it could be below
    // the fold.
    EXPECT_EQ(tester->count(byKey(Key("renewal-error"))), 1u);
    const Rect bar = tester->rectOf(byKey(Key("checkout-action-bar")));
    const Rect error = tester->rectOf(byKey(Key("renewal-error")));
    EXPECT_GE(error.top(), bar.top());
    EXPECT_LE(error.bottom(), bar.bottom());
    // 560 is the window height set above, so the bar and the error inside it are fully on screen.
    EXPECT_LE(bar.bottom(), 560);
    EXPECT_FALSE(tester->textOf(byKey(Key("renewal-error"))).empty());
    tester->tap(byKey(Key("renewal-back")));
    settle();
  }
}

TEST_F(RenewalPageTest, ABalanceThatPaysEverythingLeavesNoMethodToChoose) {
  // Covers the whole 10.00 price, so the amount left to pay is 0.00 and a payment method would
  // have no use.
  balance = 12;
  auto page = open();
  tester->tap(byKey(Key("bonus-use")));
  tester->pump();
  EXPECT_FALSE(tester->exists(byKeyPrefix("web-method-")));
  EXPECT_TRUE(tester->exists(byText("0.00 USD")));
  EXPECT_EQ(renewalLayoutLabel(*tester, "renewal-pay"), tr("bonus_confirm"));
  EXPECT_TRUE(tester->exists(byText(tr("bonus_use"), true)));
}

TEST_F(RenewalPageTest, WhileAwaitingThePaymentOnlyTheCheckShows) {
  backend->on("POST", "/orders/renew", FakeResponse::success(unpaidOrder()));
  auto page = open();
  pay();
  // This button exists only while a payment is awaited, which makes it the sign that the page has
  // changed state.
  ASSERT_TRUE(until([&] { return shown("renewal-payment-not-completed"); }));
  EXPECT_TRUE(tester->exists(byText(tr("renewal_checking"))));
  EXPECT_FALSE(shown("renewal-pay"));
  EXPECT_FALSE(tester->exists(byKeyPrefix("renewal-term-")));

  // Not completed: a reload that does not show the payment brings the form back.
  tester->tap(byKey(Key("renewal-payment-not-completed")));
  // info was not changed, so the reload still reads a suspended service and the page stops
  // waiting.
  ASSERT_TRUE(until([&] { return shown("renewal-pay"); }));
}

TEST_F(RenewalPageTest, AReminderForAYearPreselectsTheFirstTwelveMonthTermOnly) {
  ServiceRenewalPageState* state = nullptr;
  // Pushes the page with its arguments directly, since the preferred term is one of them, and
  // leaves state pointing at the new page. The pointer is good until that page is popped.
  const auto openWith = [&](std::optional<int> months) {
    ServiceRenewalPageArgs args;
    args.serviceId = "1479";
    args.preferredTermMonths = months;
    (void)MyNavigator::pushToRightRaw(*home, kServiceRenewalPageRoute,
                                      MakeServiceRenewalPage(args));
    settle();
    // The n-th answer has n as the last part of its address, so this waits until the page shows
    // the latest answer and not just until it was sent.
    ASSERT_TRUE(until([&] { return applied(served); }));
    state = &tester->stateOf<ServiceRenewalPageState>(byTypeName("ServiceRenewalPage"));
  };
  // The yearly option is stored as term 1 with period "year". It has to be recognised as twelve
  // months for this to select 1479-12m.
  openWith(12);
  EXPECT_EQ(state->_selectedPricingId, "1479-12m");
  EXPECT_EQ(state->_pricingId(), "1479-12m");
  // The service's current term is 1479-1m, so the preselected year counts as a change of term.
  EXPECT_TRUE(state->_otherTerm());
  // A term the user picks stays over the next load.
  tester->tap(byKey(Key("renewal-term-1479-3m")));
  tester->pump();
  // The next answer will be number answers + 1. Waiting for that one keeps the data already on the
  // page from passing as the reload.
  const size_t answers = served;
  auto reloading = state->_load();
  ASSERT_TRUE(until([&] { return reloading.done() && applied(answers + 1); }));
  EXPECT_EQ(state->_pricingId(), "1479-3m");
  navigatorOf(*home)->pop();
  settle();

  // A three-month option is offered, yet the reminder does not select it. With no selection the
  // page falls back to 1479-1m.
  openWith(3);
  EXPECT_FALSE(state->_selectedPricingId) << "only twelve months preselect";
  EXPECT_EQ(state->_pricingId(), "1479-1m");
}

TEST_F(RenewalPageTest, AChosenTermTheServiceNoLongerOffersFallsBackToTheFirstOption) {
  auto page = open();
  tester->tap(byKey(Key("renewal-term-1479-3m")));
  tester->pump();
  auto& state = tester->stateOf<ServiceRenewalPageState>(byTypeName("ServiceRenewalPage"));
  ASSERT_EQ(state._pricingId(), "1479-3m");
  // The next answer offers 1 and 12 months only.
  info["renewal_choices"]["options"].erase(1);
  // The current term becomes the yearly one while the first option stays monthly. The two
  // fallbacks now differ, so the check below can tell the first option from the service's own
  // term.
  info["renewal_choices"]["current_pricing_id"] = "1479-12m";
  info["pricing_id"] = "1479-12m";
  const size_t answers = served;
  auto reloading = state._load();
  ASSERT_TRUE(until([&] { return reloading.done() && applied(answers + 1); }));
  EXPECT_FALSE(shown("renewal-term-1479-3m"));
  EXPECT_EQ(state._pricingId(), "1479-1m") << "the first option, not the stale one";
  // 1479-1m is now the other term, because the current one has become 1479-12m.
  EXPECT_TRUE(state._otherTerm());
  backend->on("POST", "/orders/renew", FakeResponse::success(unpaidOrder()));
  // The request must carry the same fallback the form shows, not the three-month term picked
  // earlier.
  pay();
  ASSERT_TRUE(until([&] { return !backend->requests("POST", "/orders/renew").empty(); }));
  EXPECT_EQ(backend->requests("POST", "/orders/renew")[0].json().value("pricing_id", ""),
            "1479-1m");
}

TEST_F(RenewalPageTest, AMethodNoLongerOfferedGivesWayToTheFirstAtTheNextLayout) {
  info = suspendedInfo();
  info["status"] = "active";
  info["renewal_choices"]["subscribe_offer"] = {
      {"available", true},
      {"options", json::array({option("1m", 1, "month", "10.00", "")})},
      {"methods", json::array({"paypal", "stripe_card"})}};
  auto page = open();
  auto& state = tester->stateOf<ServiceRenewalPageState>(byTypeName("ServiceRenewalPage"));
  // Read from the page instead of written here, so the test does not depend on the order in which
  // the page lists its methods.
  const std::string first = state._methods().front().first;
  EXPECT_EQ(state._method, first) << "a new page starts with the first offered method";
  // setState asks for a rebuild, and the pump lets it run. The unknown method is replaced during
  // that frame, with no tap and no new load.
  state.setState([&] { state._method = "no_such_method"; });
  tester->pump();
  EXPECT_EQ(state._method, first);

  tester->tap(byKey(Key("renewal-autorenew-open")));
  tester->pump();
  const std::string firstSub = state._subMethods().front().first;
  EXPECT_EQ(state._subMethod, firstSub);
  // Not in the offer's list of paypal and stripe_card, so the automatic form has to replace it in
  // the same way.
  state.setState([&] { state._subMethod = "cryptomus"; });
  tester->pump();
  EXPECT_EQ(state._subMethod, firstSub);
}

// Each row changes one aspect of a fresh answer, opens the page and checks it; the badge and the
// way back are checked for every row.
TEST_F(RenewalPageTest, TheCardAndTermsFollowTheService) {
  struct Case {
    const char* name;
    std::function<void(json&)> change;
    std::function<void(RenewalPageTest&)> check;
  };
  const Case cases[] = {
      {"no options", [](json& i) { i["renewal_choices"]["options"] = json::array(); },
       [](RenewalPageTest& t) {
         // Without options a single row stands for the service's current term. A tap on it must
         // leave it in place, since there is nothing else to change to.
         EXPECT_EQ(t.tester->count(byKeyPrefix("renewal-term-")), 1u);
         EXPECT_TRUE(t.shown("renewal-term-current"));
         t.tester->tap(byKey(Key("renewal-term-current")));
         t.tester->pump();
         EXPECT_TRUE(t.shown("renewal-term-current"));
       }},
      {"forever",
       [](json& i) {
         i["status"] = "active";
         // A date this far ahead is shown as a service that does not end, so neither a day nor a
         // deletion warning appears.
         i["paid_until"] = "2100-01-01T00:00:00Z";
       },
       [](RenewalPageTest& t) {
         EXPECT_TRUE(t.tester->exists(byText(tr("service_forever"))));
         EXPECT_FALSE(t.shown("renewal-will-be-deleted"));
       }},
      {"restoring", [](json& i) { i["renewal_action"] = "restoring"; },
       [](RenewalPageTest& t) {
         // While the service is being restored there is nothing to pay; the page offers a reload
         // instead, so the user can see when it is done.
         EXPECT_TRUE(t.tester->exists(byText(tr("renewal_restoring"))));
         EXPECT_FALSE(t.shown("renewal-will-be-deleted"));
         EXPECT_FALSE(t.shown("renewal-pay"));
         EXPECT_TRUE(t.shown("renewal-reload"));
       }},
      {"unavailable", [](json& i) { i["renewal_action"] = "unavailable"; },
       [](RenewalPageTest& t) {
         EXPECT_TRUE(t.tester->exists(byText(tr("renewal_unavailable"))));
         EXPECT_FALSE(t.shown("renewal-pay"));
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    info = suspendedInfo();
    c.change(info);
    auto page = open();
    // The card's badge is a letter: no country goes to the place, whose title is the text.
    Element* flag = tester->find(byTypeName("ServicePlaceFlag"));
    // The element is dereferenced in the next step, so a missing one has to end the test here.
    ASSERT_NE(flag, nullptr);
    const auto& badge = dynamic_cast<const ServicePlaceFlagWidget&>(*flag->widget()).o;
    EXPECT_EQ(badge.countryCode, std::nullopt);
    EXPECT_EQ(badge.name, "Warsaw, Poland");
    c.check(*this);
    tester->tap(byKey(Key("renewal-back")));
    settle();
    // Going back must also end the task given to the opener, or its caller would wait on a page
    // that is gone.
    EXPECT_TRUE(page.done());
  }
}

// A service renewed through the gateway shows the pay form only if the opener forces it and the
// answer allows it. Otherwise the same button opens the recurring page, whose answer decides what
// the button does next.
TEST_F(RenewalPageTest, AManagedServiceIsPaidHereOnlyWhenAskedAndAllowed) {
  struct Case {
    bool forcePay;
    bool canPay;
    std::optional<bool> recurringAnswer;
    const char* label;  // after the tap, when the seam answered
    bool reloads;
  };
  // Static, so that the replacement opener can reach both without a capture. They outlive each row
  // and are set again at the start of every one.
  static std::optional<bool> answer;
  static int recurringOpened = 0;
  serviceRenewalPageSeams().openRecurringPage.replace(
      [](BuildContext*, std::string, AccountRequestScope,
         std::function<std::optional<bool>()>) -> Task<std::optional<bool>> {
        ++recurringOpened;
        return readyTask(answer);
      });
  // The first row pays here, so its answer is not used. In the others an answer of true turns the
  // button into pay with no reload, and false keeps it at manage and reloads once.
  const Case cases[] = {{true, true, std::nullopt, "renewal_pay", false},
                        {true, false, false, "renewal_manage", true},
                        {false, true, true, "renewal_pay", false},
                        {false, true, false, "renewal_manage", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.forcePay) + std::to_string(c.canPay));
    info = suspendedInfo();
    info["status"] = "active";
    info["renewal_action"] = "gateway";
    info["renewal_choices"]["can_pay"] = c.canPay;
    answer = c.recurringAnswer;
    recurringOpened = 0;
    auto page = open({.forcePay = c.forcePay});
    const bool paysHere = c.forcePay && c.canPay;
    EXPECT_EQ(renewalLayoutLabel(*tester, "renewal-pay"),
              tr(paysHere ? "renewal_pay" : "renewal_manage"));
    if (!paysHere) {
      // Counted just before the tap, so the page's first load is left out of the comparison after
      // it.
      const size_t reads = infoReads();
      pay();
      settle();
      EXPECT_EQ(recurringOpened, 1);
      EXPECT_EQ(renewalLayoutLabel(*tester, "renewal-pay"), tr(c.label));
      EXPECT_EQ(infoReads(), reads + (c.reloads ? 1 : 0));
    }
    tester->tap(byKey(Key("renewal-back")));
    settle();
  }
}

TEST_F(RenewalPageTest, HomesSuspendedServiceOpensTheRealPageUnderItsRoute) {
  EXPECT_TRUE(pages().has(kServiceRenewalPageRoute));
  auto opened = suspendedRenewalSeams().openRenewalPage(
      home, "1479", MyAPI::captureAccountRequestScope(), [] { return true; });
  settle();
  ASSERT_NE(rootNavigator()->current(), nullptr);
  EXPECT_EQ(rootNavigator()->current()->name(), kServiceRenewalPageRoute);
  EXPECT_TRUE(shown("renewal-page"));
  tester->tap(byKey(Key("renewal-back")));
  settle();
  EXPECT_TRUE(opened.done());

  // An opener that no longer holds opens nothing.
  auto refused = ServiceRenewalAction::openPage(
      home, "1479", std::nullopt, {.isCurrent = [] { return std::optional<bool>(false); }});
  settle();
  // The task must end at once although no page was shown; a caller waiting on it would otherwise
  // hang.
  EXPECT_TRUE(refused.done());
  EXPECT_FALSE(shown("renewal-page"));
}

TEST_F(RenewalPageTest, WithoutTheGatewayTheStoreNoteNamesTheLastDayToRenewOnTheSite) {
  const std::string until = "2027-01-31T23:59:59Z";
  const std::string onSite =
      tr("renewal_store_restore_on_site",
         {{"date", formatServiceDateTime(*parseServiceDate(until), serviceDateLocale(*home))}});
  const std::string newVpn = tr("renewal_store_new_vpn_or_site");
  struct Case {
    bool fullPage;
    const char* status;
    const char* restoreUntil;
    // A reference to one of the two texts above, which must outlive the table. The same goes for
    // the date pointers taken from until.
    const std::string& text;
  };
  // The text with the last day needs both a suspended service and a date that parses. "soon" fails
  // the second and "active" the first, and both then get the general text. The sheet and the page
  // follow the same rule.
  const Case cases[] = {
      {true, "suspended", until.c_str(), onSite}, {false, "suspended", until.c_str(), onSite},
      {true, "suspended", "soon", newVpn},        {true, "active", until.c_str(), newVpn},
      {false, "active", until.c_str(), newVpn},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.fullPage ? "page " : "sheet ") + c.status + " " + c.restoreUntil);
    info = suspendedInfo();
    info["status"] = c.status;
    info["restore_until"] = c.restoreUntil;
    // Both forms are held by the same state class, so the steps after this work for either.
    auto page = c.fullPage ? open() : ServiceRenewalAction::open(home, "1479", false);
    settle();
    auto& state = tester->stateOf<ServiceRenewalPageState>(byTypeName("ServiceRenewalPage"));
    EXPECT_FALSE(shown("renewal-store-note")) << "the gateway is allowed";
    // The flag is set on the open page, so the note has to appear from a rebuild alone, without a
    // new load.
    state.setState([&] { state._gatewayAllowed = false; });
    tester->pump();
    EXPECT_TRUE(shown("renewal-store-note"));
    EXPECT_TRUE(tester->exists(byText(c.text)));
    // Popping the root navigator closes the page and the sheet alike, which the page's own back
    // button could not be relied on to do.
    rootNavigator()->pop();
    settle();
  }
}

}  // namespace
}  // namespace quelvo::testing
