// Invitation links: which links hold a join token, and the pending invitation kept in the
// preferences and announced, last writer wins.
#include "business_pages_fixture.h"
#include "services/device_links.h"
#include "services/my_api/endpoint_config.h"
#include "services/share_links.h"

namespace quelvo::testing {
namespace {

// Checks invitation links from the raw text to the stored, announced token. A table settles which
// links are accepted; the other tests run consider, pending and clear against test preferences.
// Those calls work in the order they are made, the newest link wins, and clear removes a token
// only if both the generation and the token still match. The last test uses a store that refuses
// writes to show that one failed call does not block the next.
const std::string kBusinessLinksToken(43, 'A');
// 42 letters plus the underscore make 43 characters, so this is a second valid token that differs
// from the first.
const std::string kOther = std::string(42, 'b') + "_";

std::string appLink(const std::string& token) { return "quelvovpn://business/join?token=" + token; }

TEST(BusinessLinkTest, WhichLinksHoldAJoinToken) {
  // Taken from the configuration, so the web rows follow the configured site instead of a fixed
  // host name.
  const std::string site = EndpointConfig::current().siteHosts().front();
  // Six characters plus 37 make 43, the one accepted length; the rows with 42 and 44 mark its two
  // sides.
  const std::string urlSafe = "Az09-_" + std::string(37, 'x');
  struct Row {
    std::string name;
    std::string link;
    bool taken;
  } rows[] = {
      {"app link", appLink(kBusinessLinksToken), true},
      {"every URL-safe character", appLink(urlSafe), true},
      {"42 characters", appLink(std::string(42, 'A')), false},
      {"44 characters", appLink(std::string(44, 'A')), false},
      {"a plus sign", appLink(std::string(42, 'A') + "+"), false},
      {"an escaped slash", appLink(std::string(42, 'A') + "%2F"), false},
      {"web link", "https://" + site + "/business/join?token=" + kBusinessLinksToken, true},
      {"Russian path, trailing slash",
       "https://" + site + "/ru/business/join/?token=" + kBusinessLinksToken, true},
      {"www host in capitals",
       "https://WWW." + site + "/business/join?token=" + kBusinessLinksToken, true},
      {"doubled slashes", "https://" + site + "//business//join?token=" + kBusinessLinksToken,
       true},
      {"other host", "https://example.com/ru/business/join/?token=" + kBusinessLinksToken, false},
      {"plain http", "http://" + site + "/business/join?token=" + kBusinessLinksToken, false},
      {"other path", "https://" + site + "/business/join/now?token=" + kBusinessLinksToken, false},
      {"app host with the web path",
       "quelvovpn://business/business/join?token=" + kBusinessLinksToken, false},
      {"app host other", "quelvovpn://link/join?token=" + kBusinessLinksToken, false},
      {"other scheme", "quelvoconnect://business/join?token=" + kBusinessLinksToken, false},
      {"no token", "quelvovpn://business/join?code=" + kBusinessLinksToken, false},
      {"user info", "https://me@" + site + "/business/join?token=" + kBusinessLinksToken, false},
      {"not a link", kBusinessLinksToken, false},
      {"too long", appLink(kBusinessLinksToken) + "&pad=" + std::string(2100, 'p'), false},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(BusinessLinks::tokenFromUri(row.link).has_value(), row.taken) << row.name;
  }
  // The table compares only whether a token was found; this checks its value. An extra parameter
  // is accepted in a link of 75 + 4 = 79 characters, while the "too long" row, at 75 + 5 + 2100 =
  // 2180, is refused.
  EXPECT_EQ(BusinessLinks::tokenFromUri(appLink(kBusinessLinksToken) + "&x=1"),
            kBusinessLinksToken);
}

using BusinessLinksTest = BusinessPagesTest;

TEST_F(BusinessLinksTest, TheNewestLinkWinsAndAnOlderPageKeepsIt) {
  auto& links = BusinessLinks::instance();
  int announced = 0;
  // sub has to stay in scope, as it keeps the listener attached for the counts below.
  Subscription sub = links.pendingInvitation().addListener([&] { ++announced; });
  EXPECT_FALSE(
      await(links.consider("https://example.com/business/join?token=" + kBusinessLinksToken)));
  // Still 0 after the refused link, so only accepted links move the generation. The value is kept
  // to play a page that was opened before the first link.
  const int64_t beforeFirst = links.generation();
  EXPECT_EQ(beforeFirst, 0);

  // Both calls start before either is awaited, so the second link is known by the time the first
  // is stored. Both return true, but only the second token is announced.
  Task<bool> first = links.consider(appLink(kBusinessLinksToken));
  Task<bool> second = links.consider(appLink(kOther));
  EXPECT_TRUE(await(first));
  EXPECT_TRUE(await(second));
  EXPECT_EQ(links.pendingInvitation().value(), kOther);
  EXPECT_EQ(announced, 1) << "the older link never announced itself";
  EXPECT_EQ(await(links.pending()), kOther);

  // The page opened for the first link finishes: the second stays.
  EXPECT_FALSE(await(links.clear(links.generation(), kBusinessLinksToken)));
  // The token is right this time but the generation is the old 0, and that alone is enough to
  // refuse the removal.
  EXPECT_FALSE(await(links.clear(beforeFirst, kOther)));
  EXPECT_EQ(await(links.pending()), kOther);

  // The same token again is stored again but announces no change.
  EXPECT_TRUE(await(links.consider(appLink(kOther))));
  EXPECT_EQ(announced, 1);

  // Generation and token both match now, so the stored token and the announced value are cleared
  // together.
  EXPECT_TRUE(await(links.clear(links.generation(), kOther)));
  EXPECT_FALSE(await(links.pending()));
  EXPECT_FALSE(links.pendingInvitation().value());
}

// Nothing was considered in this run, so the token comes from the preferences alone. A page must
// still be able to remove it with the current generation, while a different token leaves it in
// place.
TEST_F(BusinessLinksTest, AStoredTokenFromAnEarlierRunIsClearedByItsPage) {
  Prefs::resetForTest({{kBusinessPendingInvitationKey, kBusinessLinksToken}});
  auto& links = BusinessLinks::instance();
  EXPECT_EQ(await(links.pending()), kBusinessLinksToken);
  EXPECT_FALSE(await(links.clear(0, kOther))) << "another token is stored";
  EXPECT_TRUE(await(links.clear(links.generation(), kBusinessLinksToken)));
  EXPECT_FALSE(await(links.pending()));
}

TEST_F(BusinessLinksTest, TheDispatcherTakesInvitationLinksBeforeDeviceLinks) {
  ShareLinks::instance()._handleUri(appLink(kBusinessLinksToken));
  ShareLinks::instance()._handleUri("quelvovpn://link?code=ABCD-EFGH");
  // The dispatcher returns before the link is stored, so the main loop and the test clock are both
  // driven until the token is announced.
  ASSERT_TRUE(runMainLoopUntil([&] {
    clock.runUntilIdle();
    return BusinessLinks::instance().pendingInvitation().value().has_value();
  }));
  EXPECT_EQ(BusinessLinks::instance().pendingInvitation().value(), kBusinessLinksToken);
  EXPECT_EQ(DeviceLinks::instance().code().value(), "ABCD-EFGH") << "the next link is offered too";
}

// A store whose writes and removals never reach the disk.
class RefusingPrefs : public InMemoryPrefsBackend {
 public:
  // The base class does change the value in memory; only the answer is false. That is why
  // pending() can still read the token after the write was refused.
  Task<bool> setValue(std::string type, std::string key, PrefValue value) override {
    Task<bool> storing = InMemoryPrefsBackend::setValue(std::move(type), std::move(key), value);
    (void)storing;
    return readyTask(false);
  }
  // Follows the same pattern: the key leaves the memory, but the caller is told that the removal
  // failed.
  Task<bool> remove(std::string key) override {
    Task<bool> removing = InMemoryPrefsBackend::remove(std::move(key));
    (void)removing;
    return readyTask(false);
  }
};

TEST_F(BusinessLinksTest, RefusedWritesFailTheirCallOnlyAndTheQueueGoesOn) {
  PrefsBackend::install(std::make_shared<RefusingPrefs>());
  // Closes the preferences after the new store is installed, so that their next use opens the
  // refusing one.
  Prefs::closeForTest();
  auto& links = BusinessLinks::instance();
  Task<bool> storing = links.consider(appLink(kBusinessLinksToken));
  // Queued behind the write that will fail; if a failure stopped the queue, this read would never
  // be done and the wait below would fail.
  Task<std::optional<std::string>> reading = links.pending();
  ASSERT_TRUE(runMainLoopUntil([&] {
    clock.runUntilIdle();
    return storing.done() && reading.done();
  }));
  try {
    // get() rethrows the failure of the task, and the handler below compares the exact message as
    // well as the type.
    storing.get();
    ADD_FAILURE() << "a refused write fails";
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), kCouldNotPersistInvitation);
  }
  // The token is announced only after a successful write, so listeners hear nothing of this link.
  EXPECT_FALSE(links.pendingInvitation().value());
  EXPECT_EQ(reading.get(), kBusinessLinksToken) << "the queue went on (the value stays in memory)";
  Task<bool> clearing = links.clear(links.generation(), kBusinessLinksToken);
  ASSERT_TRUE(runMainLoopUntil([&] {
    clock.runUntilIdle();
    return clearing.done();
  }));
  // A refused removal throws, unlike a token or generation that does not match, for which clear
  // returns false.
  EXPECT_THROW(clearing.get(), std::runtime_error);
  // Puts working preferences back in place of the refusing store.
  Prefs::resetForTest();
}

}  // namespace
}  // namespace quelvo::testing
