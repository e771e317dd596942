// Which links are purchase links and what they ask for; the promo code of promo links.
#include "services/purchase_links.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <unordered_set>

#include "foundation/scheduler.h"
#include "services/my_api/endpoint_config.h"
#include "services/prefs/prefs.h"
#include "services/promo_links.h"
#include "services/purchase_entry.h"
#include "services/share_links.h"

namespace quelvo {
namespace {

// Builds the origin from the configured first host, so the rows hold whatever that host is. The
// prefix is 8 characters long, which is why some rows use substr(8) to get the bare host and put
// another scheme or a user name before it.
std::string site() { return "https://" + EndpointConfig::current().mainSiteHosts().at(0); }

// Each row is a link and the whole entry it must become. Fields a row doesn't name keep their
// defaults, so a parser that sets one field too many fails the row too.
TEST(PurchaseLinksGrammar, LinksBecomeTheEntriesTheyAskFor) {
  using T = PurchaseTab;
  const struct {
    // For the term, 12, 6 and 3 are taken and 24 is dropped. The text "%2006%20" decodes to " 06 "
    // and still reads as 6, while "6.0" is not a term. A term_months that is present but empty
    // still hides period=3, so no term is left.
    std::string link;
    // No entry means the link is not a purchase link. A bad parameter usually costs only itself:
    // promo=ab leaves an entry without a code, and service_id=0x keeps renew but loses the
    // service. A resume_invoice of abc, however, refuses the whole link, since nothing else there
    // asks for a purchase. Case matters by field: plan=FREE is taken, free_activate=TRUE is not.
    std::optional<PurchaseEntry> entry;
  } rows[] = {
      {"quelvovpn://buy?plan=shared&term_months=12&promo=welcome1",
       PurchaseEntry{.tab = T::shared, .term = 12, .promo = "WELCOME1", .resumeUnpaid = true}},
      {"QUELVOVPN://BUY?plan=shared&term_months=12&promo=abc1",
       PurchaseEntry{.tab = T::shared, .term = 12, .promo = "ABC1", .resumeUnpaid = true}},
      {"quelvovpn://order?vpn_tier=free", PurchaseEntry{.tab = T::free, .resumeUnpaid = true}},
      {"quelvovpn://gift?plan=shared", std::nullopt},
      {site() + "/ru/account-page/order?trial=yes",
       PurchaseEntry{.tab = T::personal, .trial = true, .resumeUnpaid = true}},
      {site() + "/x/y/account-page/order", PurchaseEntry{.tab = T::personal, .resumeUnpaid = true}},
      {site() + "/account-page/active-services?service_id=42",
       PurchaseEntry{.tab = T::personal, .renew = true, .service = "42"}},
      {site() + "/account-page/active-services?service_id=0x",
       PurchaseEntry{.tab = T::personal, .renew = true}},
      {site() + "/account-page?resume_invoice=1077",
       PurchaseEntry{.tab = T::personal, .invoice = "1077", .resumeUnpaid = true}},
      {site() + "/en/account-page?resume_invoice=1077",
       PurchaseEntry{.tab = T::personal, .invoice = "1077", .resumeUnpaid = true}},
      {site() + "/abc/account-page?resume_invoice=5", std::nullopt},
      {site() + "/account-page?resume_invoice=abc", std::nullopt},
      {site() + "/account-page/active-services?service_id=42&change_ip=1", std::nullopt},
      {site() + "/account-page/settings", std::nullopt},
      {"https://user@" + site().substr(8) + "/account-page/order", std::nullopt},
      {"https://example.com/account-page/order", std::nullopt},
      {"http://" + site().substr(8) + "/account-page/order", std::nullopt},
      {"quelvovpn://buy?term_months=24", PurchaseEntry{.resumeUnpaid = true}},
      {"quelvovpn://buy?period=3", PurchaseEntry{.term = 3, .resumeUnpaid = true}},
      {"quelvovpn://buy?term_months=%2006%20", PurchaseEntry{.term = 6, .resumeUnpaid = true}},
      {"quelvovpn://buy?term_months=6.0", PurchaseEntry{.resumeUnpaid = true}},
      {"quelvovpn://buy?term_months=&period=3", PurchaseEntry{.resumeUnpaid = true}},
      {"quelvovpn://buy?free_activate=TRUE", PurchaseEntry{.resumeUnpaid = true}},
      {"quelvovpn://buy?free_activate=true", PurchaseEntry{.tab = T::free, .resumeUnpaid = true}},
      {"quelvovpn://buy?plan=FREE", PurchaseEntry{.tab = T::free, .resumeUnpaid = true}},
      {"quelvovpn://buy?plan=free&trial=1", PurchaseEntry{.tab = T::free, .resumeUnpaid = true}},
      {"quelvovpn://buy?promo=ab", PurchaseEntry{.resumeUnpaid = true}},
      {"quelvovpn://buy?promo=-ab1", PurchaseEntry{.resumeUnpaid = true}},
      {"quelvovpn://buy?promo=_ab1", PurchaseEntry{.resumeUnpaid = true}},
      {"quelvovpn://buy?invoice_id=inv-1001",
       PurchaseEntry{.invoice = "inv-1001", .resumeUnpaid = true}},
      {"quelvovpn://buy?order_id=a%20b", PurchaseEntry{.resumeUnpaid = true}},
      {"quelvovpn://buy?plan=shared&alt=Trial",
       PurchaseEntry{.tab = T::shared, .resumeUnpaid = true, .freeRoute = true}},
      {"quelvovpn://buy?plan=personal&alt=trial", PurchaseEntry{.resumeUnpaid = true}},
      // A 19-digit id passes as text; nothing reads it as a number.
      {site() + "/account-page/active-services?service=9999999999999999999",
       PurchaseEntry{.renew = true, .service = "9999999999999999999"}},
      {"not a link", std::nullopt},
  };
  for (const auto& row : rows) {
    const auto entry = purchaseEntryFromUri(row.link);
    // Compares optionals, so a refused link and an entry full of defaults are different results.
    EXPECT_EQ(entry, row.entry) << row.link << " -> "
                                << (entry ? entry->toString() : std::string("none"));
  }
  // The value is decoded and trimmed before it is matched: "%20personal" counts as personal.
  EXPECT_EQ(upsellAltOf(std::string("quelvovpn://buy?alt=%20personal")), UpsellAlt::personal);
  EXPECT_EQ(upsellAltOf(std::nullopt), std::nullopt);
}

TEST(PurchaseLinksGrammar, OverlongTextsAreRefusedByBothParsers) {
  std::string link = "quelvovpn://buy?promo=ABC1&x=";
  // The text before the padding has 29 characters, so 2020 are added to land exactly one past the
  // limit.
  link += std::string(2049 - link.size(), 'a');
  ASSERT_EQ(link.size(), 2049u);
  EXPECT_EQ(purchaseEntryFromUri(link), std::nullopt);
  // This link is 31 + 2020 = 2051 characters long. Its order form with a promo is one the code
  // parser takes when short, so only the length can refuse it.
  EXPECT_EQ(PromoLinks::fromText("quelvovpn://order?promo=ABC1&x=" + std::string(2020, 'a')),
            std::nullopt);
  // Cutting one character gives 2048, which still parses: the limit itself is allowed.
  EXPECT_TRUE(purchaseEntryFromUri(link.substr(0, 2048)).has_value());
}

// The buy link gives no code here although purchaseEntryFromUri reads its promo; that code travels
// inside the purchase entry instead. Bare "promo=" text is accepted as well, with spaces around
// it.
TEST(PurchaseLinksGrammar, PromoCodesComeFromSiteAndOrderLinksOnly) {
  const struct {
    std::string text;
    std::optional<std::string> code;
  } rows[] = {
      {"promo=ab1c", "AB1C"},
      {"  promo=ab1c  ", "AB1C"},
      {site() + "/any/path?promo=spring-24", "SPRING-24"},
      {"quelvovpn://order?promo=x_y_z", "X_Y_Z"},
      {"quelvovpn://buy?promo=abc1", std::nullopt},
      {"https://example.com/?promo=abc1", std::nullopt},
      {site() + "/?promo=ab", std::nullopt},
      {site() + "/?other=1", std::nullopt},
  };
  for (const auto& row : rows) EXPECT_EQ(PromoLinks::fromText(row.text), row.code) << row.text;
  EXPECT_EQ(PromoLinks::normalize(" welcome "), "WELCOME");
  // One code of 65 characters is too long, even though every character in it is allowed.
  EXPECT_EQ(PromoLinks::normalize(std::string(65, 'A')), std::nullopt);
}

TEST(PurchaseLinksGrammar, EntriesCompareAndHashWithoutTheUpsell) {
  PurchaseEntry a{.tab = PurchaseTab::shared, .term = 12, .exitCountry = "DE"};
  PurchaseEntry b = a;
  // From here b differs from a in the upsell alone.
  b.upsell = std::make_shared<const FreeUpsell>();
  EXPECT_EQ(a, b);
  // Equal entries must hash alike, or an unordered set could hold both.
  EXPECT_EQ(std::hash<PurchaseEntry>{}(a), std::hash<PurchaseEntry>{}(b));
  // withExit returns a changed copy: b keeps DE, and the copy carries the upsell along.
  const PurchaseEntry moved = b.withExit("NL", "Amsterdam");
  EXPECT_NE(moved, a);
  EXPECT_EQ(moved.upsell, b.upsell);
  // The text leaves out the upsell and resumeUnpaid, so two entries that print alike are not
  // necessarily equal.
  EXPECT_EQ(moved.toString(),
            "PurchaseEntry(tab: shared, trial: false, term: 12, promo: null, invoice: null, "
            "renew: false, service: null, exit: NL/Amsterdam, freeRoute: false)");
  std::unordered_set<PurchaseEntry> set{a, moved, b};
  // Three entries go in and two stay, because b is a duplicate of a while moved has another exit.
  EXPECT_EQ(set.size(), 2u);
}

TEST(PurchaseLinksPending, ANewerLinkReplacesTheWaitingOne) {
  // The pending value is shared by the whole process, so the test empties it before and after
  // itself.
  PurchaseLinks::pending().setValue(std::nullopt);
  // A link that is not a purchase link returns false and leaves the pending value empty.
  EXPECT_FALSE(PurchaseLinks::consider("quelvovpn://free"));
  EXPECT_FALSE(PurchaseLinks::pending().value());
  EXPECT_TRUE(PurchaseLinks::consider("quelvovpn://buy?plan=shared"));
  EXPECT_TRUE(PurchaseLinks::consider("quelvovpn://buy?period=6", "letter"));
  const auto pending = PurchaseLinks::pending().value();
  ASSERT_TRUE(pending);
  // Nothing of the first link survives: its shared plan is gone, and only the term of the second
  // remains.
  EXPECT_EQ(pending->entry, (PurchaseEntry{.term = 6, .resumeUnpaid = true}));
  EXPECT_EQ(pending->link, "quelvovpn://buy?period=6");
  EXPECT_EQ(pending->source, "letter");
  PurchaseLinks::pending().setValue(std::nullopt);
}

TEST(PurchaseLinksPending, PromoCodesAreKeptUntilCleared) {
  ScopedFakeScheduler clock;
  Prefs::resetForTest();
  // Drives the main loop until the task ends, since keeping and clearing a code are asynchronous.
  auto run = [](Task<void> t) { EXPECT_TRUE(runMainLoopUntil([&] { return t.done(); })); };
  // A buy link is not a source of codes, so this must store nothing.
  run(PromoLinks::consider("quelvovpn://buy?promo=abc1"));
  auto none = PromoLinks::pending();
  ASSERT_TRUE(runMainLoopUntil([&] { return none.done(); }));
  EXPECT_EQ(none.get(), std::nullopt);
  run(PromoLinks::consider("promo=abc1"));
  auto kept = PromoLinks::pending();
  ASSERT_TRUE(runMainLoopUntil([&] { return kept.done(); }));
  EXPECT_EQ(kept.get(), "ABC1");
  run(PromoLinks::clear());
  // Looks at the stored key itself, to show that clearing removes it and does not just hide the
  // code from pending().
  EXPECT_EQ(Prefs::current()->getString(kPendingOrderPromoKey), std::nullopt);
  Prefs::resetForTest();
}

TEST(PurchaseLinksPending, DispatchedLinksKeepThePurchaseAndItsPromoForTheRoot) {
  ScopedFakeScheduler clock;
  Prefs::resetForTest();
  PurchaseLinks::pending().setValue(std::nullopt);
  // The two links come one right after the other. The second is a promo link and not a purchase
  // link, so it must store its code without touching the purchase that is already waiting.
  ShareLinks::instance()._handleUri("quelvovpn://buy?plan=shared");
  ShareLinks::instance()._handleUri(site() + "/?promo=late42");
  ASSERT_TRUE(runMainLoopUntil([&] {
    // The preferences may not be loaded yet, so the pointer is tested before it is read.
    return Prefs::current() && Prefs::current()->getString(kPendingOrderPromoKey).has_value();
  }));
  const auto pending = PurchaseLinks::pending().value();
  ASSERT_TRUE(pending);
  EXPECT_EQ(pending->entry.tab, PurchaseTab::shared);
  // The dispatcher names the source itself; the link carries no such field.
  EXPECT_EQ(pending->source, "link");
  EXPECT_EQ(Prefs::current()->getString(kPendingOrderPromoKey), "LATE42");
  PurchaseLinks::pending().setValue(std::nullopt);
  Prefs::resetForTest();
}

}  // namespace
}  // namespace quelvo
