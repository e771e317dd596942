// The link dispatcher headless on the fake clock: the share token reader and its pending token,
// the handlers' order (read from the seam log), the e-mail re-entry, and the link reception's
// arguments, first-frame repeat and buffered later links.
#include "services/share_links.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "features/gift/gift_links.h"
#include "foundation/scheduler.h"
#include "services/link_reception.h"
#include "services/my_api/endpoint_config.h"
#include "services/prefs/prefs.h"
#include "services/promo_links.h"
#include "services/purchase_links.h"
#include "services/referral_links.h"
#include "services/startup/startup_seams.h"

namespace quelvo {
namespace {

// Sends links through the dispatcher and the link reception, and checks which handlers are reached
// and what is left pending. StartupSeams keeps a log of calls; this set picks the handler names
// out of it, so reached() can compare their order. dispatch() clears the log, hands over one link
// and runs the fake clock until idle, so a check after it sees that link's full effect. Handlers,
// preferences and pending values are global, which is why the fixture resets them around a test.
const std::set<std::string> kHandlerNames = {
    "LetterClickLinks::consider",    "FreeVpnLinks::consider",
    "PurchaseLinks::consider",       "BusinessLinks::tokenFromUri",
    "BusinessLinks::consider",       "ExternalServerLinks::payloadFromText",
    "ExternalServerLinks::consider", "GiftLinks::codeFromText",
    "GiftLinks::consider",           "PromoLinks::consider",
    "DeviceLinks::consider",         "ReferralLinks::consider"};

std::string siteHost() { return EndpointConfig::current().siteHosts().front(); }
std::string token(std::size_t n, char c = 'a') { return std::string(n, c); }

std::vector<std::pair<std::string, std::string>> gPurchases;

class ShareLinksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Prefs::resetForTest();
    StartupSeams::resetForTest();
    ShareLinks::resetForTest();
    ReferralLinks::resetForTest();
    LinkReception::resetForTest();
    resetLinkHandlersForTest();
    // Installed after the resets above, since a reset that came later could undo the installation.
    installShareLinks();
    PurchaseLinks::pending().setValue(std::nullopt);
    gPurchases.clear();
    subscription_ = startupSeams().shareTokenPending.addListener([this] { ++notified; });
  }
  // The singletons outlive the fixture, so replaced handlers and pending values would otherwise
  // leak into the next test.
  void TearDown() override {
    resetLinkHandlersForTest();
    PurchaseLinks::pending().setValue(std::nullopt);
    startupSeams().shareTokenPending.setValue(std::nullopt);
    Prefs::resetForTest();
  }
  void settle() { clock.runUntilIdle(); }
  // The handlers the dispatch reached, in order.
  std::vector<std::string> reached() {
    std::vector<std::string> out;
    for (const auto& name : StartupSeams::calls())
      if (kHandlerNames.count(name)) out.push_back(name);
    return out;
  }
  void dispatch(const std::string& link) {
    // Cleared first, so that reached() reports this dispatch alone and not the ones before it in
    // the same test.
    StartupSeams::clearCalls();
    ShareLinks::instance()._handleUri(link);
    settle();
  }
  std::optional<std::string> stored(const char* key) {
    return Prefs::current() ? Prefs::current()->getString(key) : std::nullopt;
  }

  ScopedFakeScheduler clock;
  int notified = 0;
  // Declared last and so destroyed first, before the counter its listener writes to.
  Subscription subscription_;
};

TEST(ShareLinkTokens, TheFirstFittingFormDecidesAndTheShapeIsWhole) {
  const std::string t43 = token(43, 'Q'), t32 = token(32), t64 = token(64, '9');
  const std::string site = "https://" + siteHost();
  // 601 characters after trimming, with a valid token inside; one fewer is still read.
  const std::string pad601 =
      site + "/x?pad=" + token(601 - site.size() - 7 - 13 - 43, 'p') + "&share_token=" + t43;
  // The filler makes the sum come out: the site, 7 characters of "/x?pad=", the padding, 13 of
  // "&share_token=" and the 43 of the token. pad600 then leaves out one padding character, which
  // puts the two samples on either side of the length limit.
  ASSERT_EQ(pad601.size(), 601u);
  const std::string pad600 = pad601.substr(0, 7 + site.size()) + pad601.substr(8 + site.size());
  // A token is accepted bare, as a share_token parameter, or as the path of an app or site link.
  // The scheme and host must fit too: a foreign host and ftp on the right host both give nothing.
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"quelvovpn://s/" + t43, t43},
      {"  quelvovpn://S/" + t43 + "  ", t43},
      {site + "/s/" + t43, t43},
      {site + "/any/where?share_token=" + t43, t43},
      {"https://elsewhere.test/s/" + t43, std::nullopt},
      {token(31), std::nullopt},
      {t32, t32},
      {t64, t64},
      {token(65), std::nullopt},
      {"share_token=" + t43, t43},
      {"share_token=" + token(31), std::nullopt},
      {pad601, std::nullopt},
      {pad600, t43},
      // Host "s" with one bad segment is final: the valid query token is not tried.
      {"quelvovpn://s/bad!?share_token=" + t43, std::nullopt},
      {"ftp://" + siteHost() + "/s/" + t43, std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [text, expected] : cases)
    EXPECT_EQ(ShareLinks::tokenFromText(text), expected) << text;
  EXPECT_EQ(ShareLinks::tokenFromText(std::nullopt), std::nullopt);
}

TEST_F(ShareLinksTest, ATokenIsStoredWithOneNotificationUntilCleared) {
  const std::string link = "quelvovpn://s/" + token(43, 'T');
  dispatch(link);
  EXPECT_EQ(stored(kSharePendingTokenKey), token(43, 'T'));
  EXPECT_EQ(notified, 1);
  dispatch(link);
  EXPECT_EQ(notified, 1) << "the same token again notifies nobody";
  Task<void> clearing = ShareLinks::instance().clearPendingToken();
  settle();
  EXPECT_TRUE(clearing.done());
  EXPECT_EQ(stored(kSharePendingTokenKey), std::nullopt);
  // Clearing notifies as well. It also makes the token new again, so the same link counts once
  // more below.
  EXPECT_EQ(notified, 2);
  dispatch(link);
  EXPECT_EQ(notified, 3);
  Task<std::optional<std::string>> reading = startupSeams().pendingShareToken();
  settle();
  EXPECT_EQ(reading.get(), token(43, 'T'));
}

TEST_F(ShareLinksTest, HandlersAreReachedInTheirFixedOrder) {
  // The order is a chain that stops at the first handler to claim the link. Names ending in
  // tokenFromUri, payloadFromText or codeFromText only read the link; the matching consider
  // follows when they find something.
  const std::vector<std::string> upToPromo = {"LetterClickLinks::consider",
                                              "FreeVpnLinks::consider",
                                              "PurchaseLinks::consider",
                                              "BusinessLinks::tokenFromUri",
                                              "ExternalServerLinks::payloadFromText",
                                              "GiftLinks::codeFromText",
                                              "PromoLinks::consider"};
  auto withTail = upToPromo;
  withTail.push_back("DeviceLinks::consider");
  withTail.push_back("ReferralLinks::consider");

  dispatch("quelvovpn://free");
  EXPECT_EQ(reached(),
            (std::vector<std::string>{"LetterClickLinks::consider", "FreeVpnLinks::consider"}));

  // Two handlers act on this link without ending the chain: the purchase stays pending, the promo
  // code is stored in capitals (spring10 becomes SPRING10), and the tail is still reached.
  dispatch("https://" + EndpointConfig::current().mainSiteHosts().at(0) +
           "/account-page/order?promo=spring10");
  EXPECT_EQ(reached(), withTail);
  EXPECT_TRUE(PurchaseLinks::pending().value().has_value());
  EXPECT_EQ(stored(kPendingOrderPromoKey), "SPRING10");

  // A foreign host's share link is no token: it falls through to the tail.
  dispatch("https://elsewhere.test/s/" + token(43));
  EXPECT_EQ(reached(), withTail);
  EXPECT_EQ(notified, 0);

  dispatch("quelvovpn://business/join?token=" + token(43, 'B'));
  EXPECT_EQ(reached(),
            (std::vector<std::string>{"LetterClickLinks::consider", "FreeVpnLinks::consider",
                                      "PurchaseLinks::consider", "BusinessLinks::tokenFromUri",
                                      "BusinessLinks::consider"}));

  auto& h = linkHandlers();
  h.externalServerPayload.replace(
      [](std::string text) { return text.rfind("quelvoconnect://", 0) == 0; });
  h.externalServerLinks.replace([](std::string) { return readyTask(true); });
  dispatch("quelvoconnect://connect#payload");
  // The first five names end with payloadFromText; since it recognises the link, its consider
  // comes next and neither gift nor promo is asked.
  auto connect = std::vector<std::string>(upToPromo.begin(), upToPromo.begin() + 5);
  connect.push_back("ExternalServerLinks::consider");
  EXPECT_EQ(reached(), connect);

  // A token beside a referral code: only the token.
  dispatch("quelvovpn://s/" + token(40, 'Z') + "?ref=ABCD23");
  // The share token is taken after the promo step, which ends the chain before the device and
  // referral handlers; that is why no referral code gets stored.
  EXPECT_EQ(reached(), upToPromo);
  EXPECT_EQ(notified, 1);
  EXPECT_EQ(stored(kReferralPendingCodeKey), std::nullopt);

  // The gift entry declines until the gift links install themselves.
  dispatch("quelvovpn://gift/abcd-efgh-ijkl-mnop");
  // The code reader is asked but finds nothing yet, so GiftLinks::consider is missing and the link
  // runs on to the tail.
  EXPECT_EQ(reached(), withTail);
  installGiftLinks();
  dispatch("quelvovpn://gift/abcd-efgh-ijkl-mnop");
  auto gift = std::vector<std::string>(upToPromo.begin(), upToPromo.begin() + 6);
  gift.push_back("GiftLinks::consider");
  EXPECT_EQ(reached(), gift);
  // The hyphens are removed and the letters raised: four groups of four become 16 characters.
  EXPECT_EQ(startupSeams().giftCodePending.value(), "ABCDEFGHIJKLMNOP");
}

TEST_F(ShareLinksTest, AResolvedLetterLinkIsDispatchedAgainAsTheLetters) {
  auto& h = linkHandlers();
  h.letterClickLinks.replace([](std::string link, LinkHandlers::Reenter reenter) {
    if (link.find("/__api/m/t/c/") == std::string::npos) return false;
    reenter("quelvovpn://buy?plan=shared", "letter");
    return true;
  });
  h.purchaseLinks.replace([](std::string link, std::string source) {
    gPurchases.emplace_back(link, source);
    return true;
  });
  dispatch("https://" + siteHost() + "/__api/m/t/c/" + token(32, 'f'));
  EXPECT_EQ(gPurchases, (std::vector<std::pair<std::string, std::string>>{
                            {"quelvovpn://buy?plan=shared", "letter"}}));
}

TEST(LinkReceptionArgs, TheFirstOtherArgumentIsTheLinkWhenItIsOne) {
  const std::string share = "quelvovpn://s/" + token(43);
  // Arguments starting with two hyphens are skipped, and the first other one decides alone: after
  // "README" or an empty argument the valid share link is not looked at. The scheme must stand at
  // the very start, and a link over the maximum length is refused.
  const std::vector<std::pair<std::vector<std::string>, std::optional<std::string>>> cases = {
      {{"--quelvo-login"}, std::nullopt},
      {{"--television", share}, share},
      {{"--quelvo-login", "https://" + siteHost() + "/r/ABCD23"},
       "https://" + siteHost() + "/r/ABCD23"},
      {{"quelvoconnect://connect#x"}, "quelvoconnect://connect#x"},
      {{"README"}, std::nullopt},
      {{"file:///x"}, std::nullopt},
      {{"/home/user/quelvovpn://s/x"}, std::nullopt},
      {{"", share}, std::nullopt},
      {{"README", share}, std::nullopt},
      {{"https://" + token(kIncomingLinkMaxLength, 'h')}, std::nullopt},
      {{}, std::nullopt},
  };
  for (const auto& [args, link] : cases) {
    // Used as a label on failure; the empty case is split off because back() on an empty vector is
    // undefined.
    const std::string shown = args.empty() ? "<none>" : args.back();
    EXPECT_EQ(LinkReception::linkFromArgs(args), link) << shown;
  }
}

TEST_F(ShareLinksTest, TheRepeatIsDroppedOnceAndEarlierLinksFollowTheInitialOne) {
  auto& h = linkHandlers();
  // Returning false lets the link travel on, so this handler merely records what is dispatched,
  // with its source.
  h.purchaseLinks.replace([](std::string link, std::string source) {
    gPurchases.emplace_back(link, source);
    return false;
  });
  const std::string first = "quelvovpn://s/" + token(43, 'A');
  const std::string later = "quelvovpn://s/" + token(43, 'B');
  auto& reception = LinkReception::instance();
  reception.setEntryArgs({"--television", first});
  // A later launch before the first frame, then the first frame's repeat.
  reception.onCommandLine(std::vector<std::string>{later});
  reception.onCommandLine(std::vector<std::string>{"--television", first});
  EXPECT_TRUE(gPurchases.empty()) << "nothing is dispatched before the start";

  Task<void> starting = startupSeams().startShareLinks();
  Task<void> ready = startupSeams().initialLinkHandled();
  settle();
  EXPECT_TRUE(starting.done());
  EXPECT_TRUE(ready.done());
  // The entry link comes first although the later launch was received before the start, and the
  // repeat of the entry arguments has left no third record.
  EXPECT_EQ(gPurchases,
            (std::vector<std::pair<std::string, std::string>>{{first, "link"}, {later, "link"}}));
  // The same arguments again are a later launch now.
  reception.onCommandLine(std::vector<std::string>{"--television", first});
  // The drop applies once, so identical arguments now count. There is no settle() before this
  // check: the link reaches the handler within the call.
  EXPECT_EQ(gPurchases.size(), 3u);

  StartupSeams::clearCalls();
  reception.onCommandLine(std::vector<std::string>{"README"});
  reception.onCommandLine(std::vector<std::string>{"file:///x"});
  reception.onCommandLine(std::nullopt);
  settle();
  EXPECT_TRUE(reached().empty());
}

TEST_F(ShareLinksTest, WithoutAnInitialLinkTheStartStillCompletesReady) {
  LinkReception::instance().setEntryArgs({"--quelvo-login"});
  StartupSeams::clearCalls();
  Task<void> starting = ShareLinks::instance().start();
  Task<void> ready = ShareLinks::instance().ready();
  settle();
  // ready() has to complete even with no link to handle, or whoever awaits it at startup would
  // wait forever.
  EXPECT_TRUE(ready.done());
  EXPECT_TRUE(reached().empty()) << "no link, no handler";
}

}  // namespace
}  // namespace quelvo
