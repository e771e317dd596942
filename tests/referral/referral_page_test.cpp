// The referral page headless against the fake backend: the money texts and sizes, the payout
// amount reader, the tariff options with the invitee discount, the plan choice while one saves,
// an older load finishing last, cancelling payouts, sharing, the tabs' events and the payout
// sheet's checks and its one request.
#include "pages/settings/referral_page.h"

#include "pages/settings/referral_page_state.h"
#include "services/service_renewal_action.h"
#include "sharing/sharing_pages_fixture.h"
#include "utils/page_registry.h"
#include "widgets/tabs.h"

namespace quelvo::testing {
namespace {

using fakes::FakeResponse;
using json = nlohmann::json;
using referral_page::ReferralPageState;

// The plan list holds three distinct cases: available, unavailable with the reason sold_out, and
// unavailable with no reason. The balance 12.4 lies above min_payout 10.0, so the amount prefilled
// in the payout sheet passes the minimum check as it stands.
json referralPageSummary() {
  return {{"code", "QVDEMO42"},
          {"link", "https://quelvovpn.test/r/QVDEMO42"},
          {"invite_plan", "personal"},
          {"invite_plans",
           {{{"plan", "personal"}, {"available", true}},
            {{"plan", "shared"}, {"available", false}, {"reason", "sold_out"}},
            {{"plan", "choice"}, {"available", false}}}},
          {"tier", 1},
          {"rate_bps", 1000},
          {"balance", 12.4},
          {"can_spend", true},
          {"min_payout", 10.0},
          {"invitee_promo",
           {{"code", "QVDEMO20"}, {"percent", 20}, {"enabled", true}, {"available", true}}}};
}

// One package with two price rows and no shared quote. The year's 30 would come to 2.50 a month,
// below 4.99, yet the option test expects $4.99: a yearly row is not spread over its months when
// the personal price is picked.
json referralPageCatalog() {
  json price = {{"price", "4.99"}, {"currency", "USD"}, {"term", "1"}, {"period", "month"}};
  json yearly = {{"price", "30"}, {"currency", "USD"}, {"term", "1"}, {"period", "Year"}};
  return json::array({{{"id", "de"},
                       {"packages", json::array({{{"id", "de-1"},
                                                  {"location", "de-1"},
                                                  {"pricing", json::array({price, yearly})}}})}}});
}

// Passing {} makes a null json, so people and rewards answer with "items" set to null, while
// payouts() passes a real array.
json referralPageItems(json items) { return {{"items", std::move(items)}}; }

// The constructor registers an answer for each list and the summary before a page exists. A test
// that needs another answer registers the same route again, and does so before openPage() when the
// first load has to see it.
class ReferralPageTest : public SharingPagesTest {
 protected:
  ReferralPageTest() {
    tester.setSize({480, 2600});  // the whole page, tabs included, inside the window
    backend->on("GET", "/referral", FakeResponse::success(referralPageSummary()));
    backend->on("GET", "/referral/people", FakeResponse::success(referralPageItems({})));
    backend->on("GET", "/referral/rewards", FakeResponse::success(referralPageItems({})));
    payouts(json::array());
    backend->on("GET", "/packages/full-list", FakeResponse::success(referralPageCatalog()));
  }
  void payouts(json items) {
    backend->on("GET", "/referral/payouts", FakeResponse::success(referralPageItems(items)));
  }
  // Waits for the invite card, after which the tests read _summary; the catalogue prices may still
  // be on their way. A failed ASSERT leaves just this helper, so the calling test carries on with
  // its own checks.
  void openPage() {
    open(kReferralPageRoute, MakeReferralPage());
    ASSERT_TRUE(untilKey("referral-invite-card"));
  }
  // Looks the state up in the mounted page on each call, so openPage() has to come first.
  ReferralPageState& state() { return tester.stateOf<ReferralPageState>(byType<ReferralPage>()); }
};

TEST(ReferralPageTexts, TabHeightsMoneyLinksAndPayoutAmounts) {
  // Row count to height: an empty list gets 160, one row 90, and 6 and 7 rows both give 460, so
  // the height has stopped growing by then.
  const std::pair<size_t, double> heights[] = {{0, 160}, {1, 90}, {6, 460}, {7, 460}};
  for (const auto& [n, h] : heights) EXPECT_EQ(referralTabHeight(n), h) << n;
  EXPECT_EQ(referralMoney(12.4), "$12.40");
  EXPECT_EQ(referralLinkWithoutScheme("https://q.test/r/AB"), "q.test/r/AB");
  EXPECT_EQ(referralLinkWithoutScheme("quelvovpn://r/AB"), "quelvovpn://r/AB");

  // A decimal as typed, "," read as "."; "nan" and "inf" are no amount.
  const std::pair<const char*, double> amounts[] = {
      {"12.40", 12.4}, {" 10,5 ", 10.5}, {"9.999", 9.999}, {"nan", 0},   {"inf", 0},
      {"1e3", 1000},   {"-5", -5},       {"+12", 12},      {"1.2.3", 0}, {"abc", 0},
      {".", 0},        {"1e999", 0},     {"", 0}};
  // Text that is no number gives 0 as a whole: "1.2.3" is not cut to 1.2, and "1e999", too large
  // for a double, is 0 as well. "-5" keeps its sign and "9.999" is not rounded, so the caller's
  // minimum check is what turns them away.
  for (const auto& [text, value] : amounts)
    EXPECT_DOUBLE_EQ(referralPayoutAmount(text), value) << text;

  // The scheme decides, in either letter case: https is shown, while http, another scheme, a bare
  // host and an empty text are not.
  const std::pair<const char*, bool> resumable[] = {
      {"https://pay.test/i/7", true}, {"HTTPS://pay.test/i/7", true},
      {"http://pay.test/i/7", false}, {"javascript:alert(1)", false},
      {"pay.test/i/7", false},        {"", false}};
  for (const auto& [url, shown] : resumable) EXPECT_EQ(referralResumable(url), shown) << url;
}

TEST(ReferralPageTexts, PricingSourcesReadTermsAndYears) {
  // Months are the term times 12 for a year. An unreadable term counts as 1, so "x" with "YEARly"
  // gives 12, and " 2 " is trimmed, giving 24. The period is not trimmed: " year" is not taken for
  // a year and leaves 1. A negative term passes through as -1.
  const struct {
    const char* term;
    const char* period;
    int64_t months;
  } terms[] = {{"3", "month", 3},   {"x", "YEARly", 12}, {" 2 ", "year", 24},
               {"-1", "month", -1}, {"+1", "month", 1},  {"1", " year", 1}};
  VpnPackage package;
  for (const auto& t : terms)
    package.pricing.push_back(
        {.price = "4.99", .currency = "USD", .term = t.term, .period = t.period});
  package.pricing[1].sharedVpn = SharedVpnQuote{.price = "9", .currency = "USD", .available = true};
  VpnCountry country;
  country.packages = {package};
  const auto sources = referralPricingSources({country});
  // One source comes out per price row, in order, so sources[i] belongs to terms[i]. This stops
  // the test before the fixed indexes below if rows were dropped.
  ASSERT_EQ(sources.size(), std::size(terms));
  for (size_t i = 0; i < sources.size(); ++i)
    EXPECT_EQ(sources[i].months, terms[i].months) << terms[i].term << " " << terms[i].period;
  // Row 0 has no shared quote and so no shared price; row 1 carries its quote over.
  EXPECT_FALSE(sources[0].sharedPrice);
  EXPECT_EQ(sources[1].sharedPrice, "9");
  EXPECT_TRUE(sources[1].sharedAvailable);
}

TEST_F(ReferralPageTest, ThePromoPricesThePersonalOptionAndSoldOutIsNotSoon) {
  openPage();
  // The prices come from the catalogue request, separate from the summary that openPage() waits
  // for. Without this wait the options could be built with no price.
  ASSERT_TRUE(until([&] { return state()._prices.has_value(); }));
  const auto options = state()._tariffOptions(*state()._summary);
  // Guards the indexes used below; the exact count is checked afterwards.
  ASSERT_GE(options.size(), 3u);
  EXPECT_EQ(options[0].price, "$4.99");
  // 20 percent off 4.99 is 3.992, shown as $3.99.
  EXPECT_EQ(options[0].promoPrice, "$3.99");
  EXPECT_TRUE(options[0].available);
  EXPECT_FALSE(options[1].available);
  EXPECT_FALSE(options[1].soon) << "sold out reads as unavailable";
  EXPECT_TRUE(options[2].soon);
  EXPECT_EQ(options.size(), 3u) << "no free option without the free tariff";

  // The override wins over the summary, whose promo is still enabled, and the option then has no
  // promo price at all.
  state()._promoOverride = false;
  EXPECT_FALSE(state()._tariffOptions(*state()._summary)[0].promoPrice);
}

TEST_F(ReferralPageTest, TheShownPlanSelectsNothingAndASecondChoiceWaits) {
  int puts = 0;
  // The fake answers "choice" whatever was asked, so the final plan alone would not reveal a
  // second PUT for "shared". The counter does.
  backend->on("PUT", "/referral/settings", [&](const fakes::FakeRequest&) {
    ++puts;
    json s = referralPageSummary();
    s["invite_plan"] = "choice";
    return FakeResponse::success(s);
  });
  openPage();
  // personal is already the summary's plan, so the call ends without starting a save.
  spawn(state()._selectInvitePlan(InviteTariff::personal), "test");
  EXPECT_FALSE(state()._planSaving);
  spawn(state()._selectInvitePlan(InviteTariff::choice), "test");
  EXPECT_EQ(state()._planPending, "choice") << "shown at once";
  // Comes while the save of "choice" is still running and is dropped, not queued: one PUT and one
  // setting_changed event are expected once _planSaving clears.
  spawn(state()._selectInvitePlan(InviteTariff::shared), "test");
  ASSERT_TRUE(until([&] { return !state()._planSaving; }));
  EXPECT_EQ(puts, 1);
  EXPECT_EQ(state()._summary->invitePlan, "choice");
  EXPECT_EQ(propsOf("setting_changed").size(), 1u);
}

TEST_F(ReferralPageTest, AnOlderLoadFinishingLastChangesNothing) {
  openPage();
  auto calls = std::make_shared<int>(0);
  // Registered after openPage(), so the page's own first load is not counted and call 1 is the
  // older load below.
  backend->on("GET", "/referral", [calls](const fakes::FakeRequest&) {
    json s = referralPageSummary();
    const int call = ++*calls;
    s["balance"] = call == 1 ? 1.0 : 2.0;
    FakeResponse answer = FakeResponse::success(s);
    // The first load's answer comes after the second load has finished.
    if (call == 1) answer.after(std::chrono::milliseconds(700));
    return answer;
  });
  Task<void> older = state()._load();
  // The second load may start only once the backend has seen the first request. Otherwise the two
  // could be numbered the other way round and the delay would fall on the newer one.
  ASSERT_TRUE(until([&] { return *calls == 1; }));
  Task<void> newer = state()._load();
  ASSERT_TRUE(until([&] { return newer.done(); }));
  EXPECT_DOUBLE_EQ(state()._summary->balance, 2.0);
  // The older answer carries balance 1.0 and arrives last. The balance staying at 2.0 shows that a
  // load overtaken by a newer one drops its result.
  ASSERT_TRUE(until([&] { return older.done(); }));
  EXPECT_DOUBLE_EQ(state()._summary->balance, 2.0);
}

TEST_F(ReferralPageTest, ARequestedPayoutCancelsAtOnceAndAPaidOneDoesNothing) {
  const std::string at = "2026-12-20T09:30:00Z";
  payouts(json::array({{{"id", 7}, {"amount", 12}, {"status", "requested"}, {"requested_at", at}},
                       {{"id", 8}, {"amount", 15}, {"status", "paid"}, {"requested_at", at}}}));
  backend->on("DELETE", "/referral/payouts/7", FakeResponse::success(json::object()));
  openPage();
  tester.tap(Key("referral-tab-2"));
  settle();
  ASSERT_TRUE(showsKey("referral-payout-8"));
  // The paid row is tapped first. By the time the notice for payout 7 is up, a request for payout
  // 8 would have had its chance to go out, which gives the empty check below its meaning.
  tester.tap(Key("referral-payout-8"));
  tester.tap(Key("referral-payout-7"));
  ASSERT_TRUE(untilKey("referral-notice"));
  EXPECT_EQ(backend->requests("/referral/payouts/7").size(), 1u);
  EXPECT_TRUE(backend->requests("/referral/payouts/8").empty());
  EXPECT_EQ(propsOf("referral_payout_cancelled").size(), 1u);
}

TEST_F(ReferralPageTest, PayoutDestinationsShowOnlyTheirLastFourWhateverTheBackendEchoes) {
  const std::string at = "2026-12-20T09:30:00Z";
  // Mask characters and spaces do not count towards the four: "4111 **** **** 1234" keeps 1234,
  // and "***" has nothing left to show but the bullets. A destination that is not a number is cut
  // the same way, down to "test".
  const std::pair<const char*, const char*> cases[] = {{"4111111111111111", "•••• 1111"},
                                                       {"4111 **** **** 1234", "•••• 1234"},
                                                       {"me@paypal.test", "•••• test"},
                                                       {"***", "••••"}};
  json items = json::array();
  // These items have no status, and the rows are expected in the list all the same.
  for (size_t i = 0; i < std::size(cases); ++i)
    items.push_back(
        {{"id", 20 + i}, {"amount", 12}, {"destination", cases[i].first}, {"requested_at", at}});
  payouts(items);
  openPage();
  tester.tap(Key("referral-tab-2"));
  settle();
  for (const auto& [echoed, shown] : cases) {
    EXPECT_TRUE(tester.findText(shown)) << echoed;
    EXPECT_FALSE(tester.findText(echoed)) << echoed;
  }
}

TEST_F(ReferralPageTest, SpendingNeedsABalanceAndShareOpensTheSheetWithTheLink) {
  json empty = referralPageSummary();
  // can_spend stays true in this copy, so the zero balance alone is what hides the spend button.
  empty["balance"] = 0;
  backend->on("GET", "/referral", FakeResponse::success(empty));
  openPage();
  EXPECT_FALSE(showsKey("bonus-services"));
  EXPECT_TRUE(showsKey("referral-payout-request")) << "always there, unfilled below the minimum";
  tester.tap(Key("referral-share"));
  ASSERT_TRUE(untilKey("share-sheet-text"));
  EXPECT_NE(tester.textOf(Key("share-sheet-text")).find("https://quelvovpn.test/r/QVDEMO42"),
            std::string::npos);
  EXPECT_EQ(propsOf("referral_link_shared"), (std::vector<json>{json{{"channel", "share_sheet"}}}));
}

TEST_F(ReferralPageTest, SpendingOnAServiceOpensTheCompactRenewalWithTheBalanceAndNoScope) {
  // Static so that the captureless page builder below can reach it. It outlives a run of the test,
  // hence the clear().
  static std::vector<ServiceRenewalPageArgs> opened;
  opened.clear();
  pages().add<ServiceRenewalPageArgs>(kServiceRenewalPageRoute,
                                      [](const ServiceRenewalPageArgs& args) {
                                        opened.push_back(args);
                                        return Widget(SizedBox(1, 1));
                                      });
  services(json::array({{{"id", "42"}, {"location", "de-fra"}, {"label", "Frankfurt"}}}));
  backend->on("GET", "/services/suspended",
              FakeResponse::json(200, {{"status", "success"}, {"data", json::array()}}));
  openPage();
  tester.tap(Key("bonus-services"));
  ASSERT_TRUE(untilKey("bonus-service-42"));
  settle();  // taps reach the dialog once it has opened
  tester.tap(byText("Frankfurt"));
  ASSERT_TRUE(until([&] { return !opened.empty(); }));
  EXPECT_EQ(opened[0].serviceId, "42");
  EXPECT_FALSE(opened[0].fullPage) << "the compact layout, as a page of its own";
  EXPECT_FALSE(opened[0].accountScope) << "the page takes its own scope";
  EXPECT_FALSE(opened[0].isCurrent);
  EXPECT_TRUE(opened[0].useReferralBalance);
}

TEST_F(ReferralPageTest, OpeningRecordsOnceAndEachSettledTabChangeOnce) {
  openPage();
  tester.tap(Key("referral-tab-1"));
  // Long enough for the first switch to begin, too short for it to settle.
  tester.pump(Duration(100));
  tester.tap(Key("referral-tab-2"));  // before the first switch settled: only the last counts
  settle();
  // A swipe moves the controller in animation steps; only the settled tab is heard.
  state()._tabs->animateTo(1);
  tester.pump(Duration(100));
  settle();
  EXPECT_EQ(propsOf("referral_section_opened").size(), 1u);
  // Had the first tap been recorded, "rewards" would also stand before "payouts". The later
  // "rewards" comes from animateTo(), so a change without a tap is recorded too.
  EXPECT_EQ(propsOf("referral_tab_selected"),
            (std::vector<json>{json{{"tab", "payouts"}}, json{{"tab", "rewards"}}}));
}

class ReferralPayoutSheetTest : public ReferralPageTest {
 protected:
  void openSheet() {
    openPage();
    tester.tap(Key("referral-payout-request"));
    ASSERT_TRUE(untilKey("referral-payout-sheet"));
    settle();  // the sheet takes taps once it is up
  }
  // Amount errors, destination errors and the backend's refusal all appear under this one key.
  std::string error() { return tester.textOf(Key("referral-payout-error")); }
};

TEST_F(ReferralPayoutSheetTest, TheAmountStartsAtTheBalanceAndIsCheckedBeforeTheDestination) {
  openSheet();
  EXPECT_EQ(tester.textOf(Key("referral-payout-amount")), "12.40");
  const std::string tooSmall = tr("referral_payout_too_small", {{"min", "$10.00"}});
  // "9.999" must not be rounded up to the minimum of 10.00, and "nan" and "abc" are read as 0. The
  // destination is still empty in each round, so the amount error showing proves that the amount
  // is checked first.
  for (const char* amount : {"9.99", "9.999", "nan", "abc"}) {
    tester.enterText(Key("referral-payout-amount"), amount);
    tester.tap(Key("referral-payout-submit"));
    settle();
    EXPECT_EQ(error(), tooSmall) << amount;
  }
  // Read as 10.5, this lies between the minimum 10 and the balance 12.40, so the check moves on to
  // the destination, where blanks alone count as empty.
  tester.enterText(Key("referral-payout-amount"), "10,5");
  tester.enterText(Key("referral-payout-destination"), "   ");
  tester.tap(Key("referral-payout-submit"));
  settle();
  EXPECT_EQ(error(), tr("referral_payout_destination_required"));
  EXPECT_TRUE(backend->requests("POST", "/referral/payouts").empty());
}

TEST_F(ReferralPayoutSheetTest, TheChosenMethodGoesOnceAndARefusalShowsItsText) {
  int posts = 0;
  backend->on("POST", "/referral/payouts", [&](const fakes::FakeRequest&) {
    ++posts;
    return FakeResponse::refusal(409, "no balance");
  });
  openSheet();
  tester.tap(Key("referral-payout-method-crypto"));
  settle();
  // The destination field's label follows the chosen method.
  EXPECT_TRUE(tester.exists(byLabel(tr("referral_payout_destination_crypto"))));
  tester.enterText(Key("referral-payout-destination"), "  TXwallet  ");
  tester.tap(Key("referral-payout-submit"));
  // No settle() between the two taps, so the second arrives while the first request is under way
  // and must not send another.
  tester.tap(Key("referral-payout-submit"));
  ASSERT_TRUE(untilKey("referral-payout-error"));
  EXPECT_EQ(error(), tr("referral_payout_no_balance"));
  EXPECT_EQ(posts, 1);
  const auto sent = backend->requests("POST", "/referral/payouts");
  ASSERT_EQ(sent.size(), 1u);
  const json body = bodyOf(sent[0]);
  EXPECT_EQ(body["method"].get<std::string>(), "crypto");
  EXPECT_EQ(body["destination"].get<std::string>(), "TXwallet");
  // Looks at the raw text because parsing would hide how the number was written. The comma right
  // after 12.4 shows that it is a plain number with no further digits and no quotes.
  EXPECT_NE(sent[0].body.find("\"amount\":12.4,"), std::string::npos) << sent[0].body;
}

}  // namespace
}  // namespace quelvo::testing
