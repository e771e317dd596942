/*
 * Checks what a notice offers its reader: the price on a button, the purchase page behind a
 * payload, the buttons for a template or slug, and the links that may be followed. These are
 * mostly plain functions, tested with tables of input and expected result. The price hint is the
 * exception: it keeps state between calls and depends on the account, so it has a fixture that
 * signs in.
 */
#include <gtest/gtest.h>

#include "inbox_fixture.h"
#include "localization/translations.h"
#include "services/my_api/endpoint_config.h"
#include "services/notifications/notice_links.h"
#include "services/notifications/notice_offer.h"
#include "services/notifications/notice_target.h"
#include "services/shared_price_hint.h"

namespace quelvo::testing {
namespace {

// Builds one country with one package that holds a pricing per quote, in the given order. The
// order matters, as the first usable quote fixes the currency. One term applies to all quotes of
// the call.
VpnCountry noticeOffersCountry(
    std::vector<std::tuple<std::string, std::string, std::string, bool>> quotes,
    std::string term = "1") {
  VpnPackage package;
  for (const auto& [price, currency, period, available] : quotes) {
    Pricing p;
    p.period = period;
    p.term = term;
    p.sharedVpn = SharedVpnQuote{.price = price, .currency = currency, .available = available};
    package.pricing.push_back(p);
  }
  VpnCountry country;
  country.packages.push_back(package);
  return country;
}

class SharedPriceHintTest : public InboxTest {
 protected:
  void SetUp() override {
    InboxTest::SetUp();
    // The hint is static state and would otherwise carry a price over from an earlier test.
    SharedPriceHint::resetForTest();
    signIn("acc-1");
  }
};

TEST_F(SharedPriceHintTest, TheFirstUsableCurrencyDecidesAndTheLowestPriceWins) {
  // " eur " is trimmed and upper-cased, so the first quote fixes EUR, and 4.50 then beats 5.00.
  // The lower prices drop out: 3.00 is in RUB, 1.00 is not available, "abc" and "0" are no usable
  // prices, 2.00 is per year, and 0.50 has the term 12.
  SharedPriceHint::remember({noticeOffersCountry({{"5.00", " eur ", "Month", true},
                                                  {"4.50", "EUR", "month", true},
                                                  {"3.00", "RUB", "month", true},
                                                  {"1.00", "EUR", "month", false},
                                                  {"abc", "EUR", "month", true},
                                                  {"0", "EUR", "month", true},
                                                  {"2.00", "EUR", "year", true}}),
                             noticeOffersCountry({{"0.50", "EUR", "month", true}}, "12")});
  EXPECT_EQ(SharedPriceHint::_price(), 4.5);
  EXPECT_EQ(SharedPriceHint::_currency(), "EUR");
  const auto price = SharedPriceHint::price();
  ASSERT_TRUE(price);
  EXPECT_EQ(noticeButtonLabel("notice_action_shared"),
            tr("notice_action_shared_price", {{"price", *price}}));
  // The price goes into the shared label alone; other labels stay as translated.
  EXPECT_EQ(noticeButtonLabel("notice_action_free"), tr("notice_action_free"));

  signIn("acc-2");
  // Changing the account is enough to withdraw the price, before anything new is remembered.
  EXPECT_FALSE(SharedPriceHint::price());
  SharedPriceHint::remember({noticeOffersCountry({{"4.00", "USD", "month", true}})});
  // The quote is remembered in USD, yet price() offers no text for it here, so the button falls
  // back to the label without a price.
  EXPECT_EQ(SharedPriceHint::_currency(), "USD");
  EXPECT_FALSE(SharedPriceHint::price());
  EXPECT_EQ(noticeButtonLabel("notice_action_shared"), tr("notice_action_shared"));
  // An empty list clears the remembered price instead of keeping the old one.
  SharedPriceHint::remember({});
  EXPECT_FALSE(SharedPriceHint::_price());
}

TEST(NoticeTargets, TheFirstRuleThatAppliesDecides) {
  struct Case {
    const char* name;
    std::string category, invoice, key;
    bool local;
    std::string payload, service, title;
    NoticeTargetKind kind;
    PurchaseTab tab;
  };
  using K = NoticeTargetKind;
  using T = PurchaseTab;
  // The rows show which rule wins when several could apply. The key free_upsell_nudge leads to the
  // free tab, but with service "12" the same key gives an order. In order_free_x the word free
  // beats order. In titles the case counts: "FREE" matches and "free" does not. A local checkout
  // reminder stays an order even with a trial goal in its payload.
  const std::vector<Case> cases = {
      {"shared goal", "", "", "", false, " Checkout:SHARED ", "", "", K::plans, T::shared},
      {"free key", "", "", "free_upsell_nudge", false, "checkout", "", "", K::free, T::free},
      {"order key", "", "", "order_pending", false, "checkout", "", "", K::order, T::personal},
      {"order key about free", "", "", "order_free_x", false, "checkout", "", "", K::free, T::free},
      {"FREE title", "", "", "", false, "checkout", "", "Get FREE VPN", K::free, T::free},
      {"free in lower case", "", "", "", false, "checkout", "", "Get free VPN", K::order,
       T::personal},
      {"service id", "", "", "free_upsell_nudge", false, "checkout", "12", "", K::order,
       T::personal},
      {"invoice id", "", " inv-1 ", "", false, "checkout", "", "", K::order, T::personal},
      {"local checkout with a trial goal", "checkout", "", "", true, "checkout:trial", "", "",
       K::order, T::personal},
      {"local onboarding", "Onboarding", "", "", true, "checkout", "", "", K::plans, T::personal},
      {"trial key", "", "", "first_hour_trial", false, "checkout", "", "", K::trial, T::personal},
      {"onboarding category", "onboarding", "", "", false, "checkout", "", "", K::plans,
       T::personal},
      {"onboarding key", "", "", "onboarding_day3", false, "checkout", "", "", K::plans,
       T::personal},
      {"nothing", "", "", "", false, "checkout", "", "", K::order, T::personal},
  };
  for (const auto& c : cases) {
    // Most of these arguments are strings, so a swapped pair would still compile; the order must
    // follow the signature.
    const NoticeTarget t =
        noticeTargetFor(c.category, c.invoice, c.key, c.local, c.payload, c.service, c.title);
    EXPECT_EQ(t.kind, c.kind) << c.name;
    // An order carries no purchase entry, so the checks below, which read the entry, have to be
    // skipped.
    if (t.kind == K::order) {
      EXPECT_FALSE(t.entry) << c.name;
      continue;
    }
    ASSERT_TRUE(t.entry) << c.name;
    EXPECT_EQ(t.entry->tab, c.tab) << c.name;
    // The trial flag goes with the trial kind alone; plans and free entries must leave it off.
    EXPECT_EQ(t.entry->trial, c.kind == K::trial) << c.name;
    EXPECT_TRUE(t.entry->resumeUnpaid) << c.name;
  }
}

// A missing offer gives an empty list, so comparing goals fails cleanly instead of reading an
// empty optional.
std::vector<NoticeOfferGoal> noticeOffersGoals(const std::optional<NoticeOffer>& offer) {
  std::vector<NoticeOfferGoal> goals;
  if (offer)
    for (const auto& b : offer->buttons) goals.push_back(b.goal);
  return goals;
}

TEST(NoticeOffers, TemplatesAndSlugsPickTheirButtons) {
  using G = NoticeOfferGoal;
  // The key is trimmed and lower-cased before the lookup, and the offer carries the cleaned form.
  const auto renewal = noticeOfferFor(" Renewal_Due_Today ", std::string("42"));
  ASSERT_TRUE(renewal);
  EXPECT_EQ(renewal->templateKey, "renewal_due_today");
  // Asserted, not just expected, because the next lines read buttons[0].
  ASSERT_EQ(noticeOffersGoals(renewal), std::vector<G>{G::renewal});
  EXPECT_EQ(renewal->buttons[0].entry.service, "42");
  EXPECT_TRUE(renewal->buttons[0].entry.renew);
  EXPECT_EQ(noticeOffersGoals(noticeOfferFor("zero_service_nudge", std::nullopt)),
            (std::vector<G>{G::free, G::trial, G::shared}));
  EXPECT_FALSE(noticeOfferFor("unknown_key", std::nullopt));
  EXPECT_FALSE(noticeOfferFor(std::nullopt, std::nullopt));
  // Zero, a letter among the digits and a number beyond the signed 64-bit range are no service
  // ids. The button is still made, but without a service.
  for (const char* id : {"0", "12a", "12345678901234567890"}) {
    EXPECT_FALSE(noticeOfferButton(G::renewal, std::string(id)).entry.service) << id;
  }

  // A known slug may go on after a hyphen, as with "-2025". A letter directly behind it, as in
  // "suspendedx", makes it a different slug.
  EXPECT_EQ(noticeOffersGoals(noticeOfferForAnnouncement("vpn-restore-suspended-2025")),
            std::vector<G>{G::renewal});
  EXPECT_FALSE(noticeOfferForAnnouncement("vpn-restore-suspendedx"));
  const auto trial = noticeOfferForAnnouncement("First-Hour-Trial-Web");
  ASSERT_TRUE(trial);
  // The slug is lower-cased, and the prefix keeps announcement keys apart from template keys.
  EXPECT_EQ(trial->templateKey, "announcement:first-hour-trial-web");
  EXPECT_EQ(trial->buttons[0].label, "notice_action_trial");
  EXPECT_TRUE(trial->buttons[0].entry.trial);
}

TEST(NoticeLinks, BuyMoreChangeIpAndWhatTheBrowserMayOpen) {
  // Taken from the configuration, so the links below stay on an accepted host when it changes;
  // at(0) throws if there is none.
  const std::string site = EndpointConfig::current().siteHosts().at(0);
  EXPECT_TRUE(isBuyMoreLink("quelvovpn://buy"));
  // Neither the case of the scheme nor a query after it matters.
  EXPECT_TRUE(isBuyMoreLink("QuelvoVPN://buy?plan=shared"));
  EXPECT_FALSE(isBuyMoreLink("quelvovpn://renew/5"));
  const std::string page = "https://" + site + "/x/account-page/active-services";
  EXPECT_EQ(changeIpLinkTarget(page + "?change_ip=auto"), "auto");
  // The value is decoded and then trimmed: "%2042%20" becomes " 42 " and then "42".
  EXPECT_EQ(changeIpLinkTarget(page + "?change_ip=%2042%20"), "42");
  // Each link breaks one condition: the id is zero, not a number or missing, the scheme is ftp,
  // the host is foreign, or the path lacks account-page.
  const std::vector<std::string> noTarget = {
      page + "?change_ip=0",
      page + "?change_ip=abc",
      page,
      "ftp://" + site + "/account-page/active-services?change_ip=auto",
      "https://elsewhere.example/account-page/active-services?change_ip=auto",
      "https://" + site + "/active-services?change_ip=auto"};
  for (const std::string& link : noTarget) {
    EXPECT_FALSE(changeIpLinkTarget(link)) << link;
  }
  EXPECT_TRUE(noticeLinkMayOpen("ftp://x/y"));
  // Having no change-IP target does not keep a link from being opened as an ordinary page.
  EXPECT_TRUE(noticeLinkMayOpen(page + "?change_ip=0"));
  for (const char* link : {"steam://run/1", "mailto:a@b", "file:///etc/passwd",
                           "javascript:alert(1)", "data:text/html,x", "not a link"}) {
    EXPECT_FALSE(noticeLinkMayOpen(link)) << link;
  }
}

}  // namespace
}  // namespace quelvo::testing
