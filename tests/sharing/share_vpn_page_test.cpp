// The page that invites guests, headless against the fake backend: what a shared-tier service
// sends (nothing), which invitation answer applies, the refusals, the e-mail form, the short
// address, copying through the fake clipboard and the events.
#include "pages/settings/share_vpn_page.h"

#include <mutex>

#include "fake/fake_platform.h"
#include "login/auth_pages_fixture.h"
#include "services/my_api/client_diagnostics.h"
#include "services/telemetry/telemetry_caps.h"
#include "services/telemetry/telemetry_switches.h"
#include "services/telemetry/trial_offer_analytics.h"

namespace quelvo::testing {
namespace {

using fakes::FakeRequest;
using fakes::FakeResponse;
using json = nlohmann::json;

// The id is the string "42" here and in the events, but the invitation request carries it as the
// number 42. The tier decides which view opens: the default gets an invitation, "shared" gets the
// fixed view.
ActiveServicePtr shareVpnService(const std::string& tier = "personal") {
  ActiveServiceFields f;
  f.id = "42";
  f.location = "de-fra";
  f.countryNames = {{"en", "Germany"}};
  f.cityNames = {{"en", "Frankfurt"}};
  f.ipv4 = "10.1.2.3";
  f.vpnTier = tier;
  return std::make_shared<const ActiveService>(ActiveService(std::move(f)));
}

// Collects the telemetry the page sends, so that tests can compare events as well as screen and
// requests. The fake backend stores the events it receives, and propsOf() flushes and reads them
// back.
class ShareVpnPageTest : public AuthPagesTest {
 protected:
  // The telemetry state is reset before the stubs and the sign-in, so nothing left by an earlier
  // test reaches this one's events. The stubs stand before the sign-in, so a request that follows
  // from it already finds its answer.
  ShareVpnPageTest() {
    TelemetryCaps::resetForTest();
    ClientDiagnostics::resetForTest();
    TrialOfferAnalytics::resetForTest(dir.str());
    // Stores the batch and acknowledges the event ids it received. The lock covers events_, which
    // propsOf() reads from the test's side. A body without an events list counts as an empty
    // batch.
    backend->on("POST", "/events", [this](const FakeRequest& r) {
      const json batch = r.json().value("events", json::array());
      json ids = json::array();
      std::lock_guard<std::mutex> lock(mutex_);
      for (const auto& e : batch) {
        ids.push_back(e["event_id"]);
        events_.push_back(e);
      }
      return FakeResponse::success({{"acknowledged_event_ids", ids}});
    });
    // Three shares with different reach: the page of service 42 counts the first two, the account
    // page counts the first alone, and the share of service 7 belongs to neither count.
    backend->on("GET", "/shares",
                FakeResponse::success({{"shares",
                                        {{{"id", 1}, {"scope", "account"}},
                                         {{"id", 2}, {"scope", "service"}, {"service_id", "42"}},
                                         {{"id", 3}, {"scope", "service"}, {"service_id", "7"}}}},
                                       {"invites", json::array()}}));
    signIn(token("acc-1", "s1"), "refresh-1");
    MyAPI::_raiseAccountRevision();
  }
  // The empty widget goes in first, so the page is taken down while the fake platform and the
  // forced switches still exist: members are destroyed only after this body. The telemetry resets
  // follow, when no page is left to report.
  ~ShareVpnPageTest() override {
    tester.pumpWidget(SizedBox(0, 0));
    TrialOfferAnalytics::resetForTest(dir.str());
    ClientDiagnostics::resetForTest();
    TelemetryCaps::resetForTest();
  }
  void openPage(ActiveServicePtr service) {
    open("Share VPN Page", MakeShareVpnPage(std::move(service)));
  }
  // Compares with the shortened address, because that is what the page shows. The key is looked up
  // first since the address appears only after the invitation has been answered.
  bool showsUrl(const std::string& url) {
    return until([&] {
      return tester.exists(Key("share-vpn-url")) &&
             tester.textOf(Key("share-vpn-url")) == shareVpnShortUrl(url);
    });
  }
  // Returns the props of the events with this name in arrival order, counting from the start of
  // the test, since nothing clears events_. The flush must end before the lock is taken: the
  // events handler needs the same mutex to store the batch, and holding it while waiting would
  // block that flush.
  std::vector<json> propsOf(const std::string& name) {
    Task<void> flushing = TrialOfferAnalytics::flushNow();
    until([&] { return flushing.done(); });
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<json> out;
    for (const auto& e : events_) {
      if (e.value("name", "") != name) continue;
      // A copy, so erasing session_id leaves the stored event as it was. The session id is dropped
      // because the expected values do not name one.
      json props = e["props"];
      props.erase("session_id");
      out.push_back(props);
    }
    return out;
  }

  fake::FakePlatform platform;
  // Members are built before the constructor body runs, so the three switches are already forced
  // on when it signs in, and they stay so until the fixture is destroyed.
  TestModeSwitch::Force journal{TelemetrySwitches::journal, true};
  TestModeSwitch::Force anonymous{TelemetrySwitches::anonymous, true};
  TestModeSwitch::Force actions{TelemetrySwitches::appActions, true};

 private:
  std::mutex mutex_;
  std::vector<json> events_;
};

// The scheme is removed whatever its letter case, and it does not count towards the length: 34
// characters after it still fit.
TEST(ShareVpnShortUrl, KeepsShortAddressesAndCutsLongOnes) {
  EXPECT_EQ(shareVpnShortUrl("https://q.test/s/abc"), "q.test/s/abc");
  EXPECT_EQ(shareVpnShortUrl("HTTP://q.test/s/abc"), "q.test/s/abc");
  const std::string s34(34, 'a');
  EXPECT_EQ(shareVpnShortUrl("https://" + s34), s34);
  // 22 + 12 + 6 make 40 characters. The first 22 and the last 6 stay, and an ellipsis stands for
  // the twelve c's between them.
  const std::string s40 = std::string(22, 'b') + std::string(12, 'c') + "XYZ123";
  EXPECT_EQ(shareVpnShortUrl("https://" + s40), std::string(22, 'b') + "…" + "XYZ123");
}

TEST_F(ShareVpnPageTest, ASharedTierServiceShowsTheFixedViewAndSendsNothing) {
  openPage(shareVpnService("shared"));
  EXPECT_TRUE(tester.exists(Key("share-vpn-shared-profile")));
  EXPECT_TRUE(tester.findText("SHARED"));
  // Neither an invitation nor the usage count is requested for this tier.
  EXPECT_TRUE(backend->requests("/shares/invites").empty());
  EXPECT_TRUE(backend->requests("/shares").empty());
}

TEST_F(ShareVpnPageTest, OpensWithALinkAndASwitchSupersedesThePendingInvitation) {
  // The first answer names its id invite_id and the third names it id. The page must read both,
  // which the 11 and 13 in the events below show.
  backend->onSequence("POST", "/shares/invites",
                      {FakeResponse::success({{"invite_id", 11}, {"url", "https://q.test/s/one"}}),
                       FakeResponse::hang(),
                       FakeResponse::success({{"id", 13}, {"url", "https://q.test/s/three"}})});
  openPage(shareVpnService());
  ASSERT_TRUE(showsUrl("https://q.test/s/one"));
  EXPECT_EQ(bodyOf(backend->requests("/shares/invites")[0]),
            (json{{"scope", "service"}, {"service_id", 42}}));
  // The count has its own request, so it may arrive after the link. Of the three stubbed shares,
  // two apply here: the account's and that of service 42.
  ASSERT_TRUE(until([&] {
    return tester.textOf(Key("share-vpn-usage")) == tr("share_manage_count", {{"used", "2"}});
  }));

  tester.tap(Key("share-vpn-scope-account"));  // its answer never comes
  // The fake answers in arrival order: the switch back must reach it second.
  ASSERT_TRUE(until([&] { return backend->requests("/shares/invites").size() == 2; }));
  tester.tap(Key("share-vpn-scope-service"));
  ASSERT_TRUE(showsUrl("https://q.test/s/three"));
  const auto posts = backend->requests("/shares/invites");
  ASSERT_EQ(posts.size(), 3u);
  EXPECT_EQ(bodyOf(posts[1]), (json{{"scope", "account"}}));
  // Three requests but two events: the superseded account invitation never got an answer and
  // reports nothing.
  EXPECT_EQ(propsOf("share_invite_create_submitted"),
            (std::vector<json>{
                {{"scope", "service"}, {"via", "link"}, {"service_id", "42"}, {"invite_id", 11}},
                {{"scope", "service"}, {"via", "link"}, {"service_id", "42"}, {"invite_id", 13}}}));

  tester.tap(Key("share-vpn-copy"));
  ASSERT_TRUE(until([&] { return tester.exists(Key("share-vpn-message")); }));
  // The clipboard gets the full address with its scheme, not the shortened text on the card.
  EXPECT_EQ(platform.clipboard->text, "https://q.test/s/three");
  EXPECT_EQ(tester.textOf(Key("share-vpn-message")), tr("share_link_copied"));
}

TEST_F(ShareVpnPageTest, RefusedInvitationsShowTheirTextInCardAndNote) {
  struct Case {
    FakeResponse reply;
    const char* text;
  };
  // Both refusals have status 409, so the status alone cannot pick the text. The code in the third
  // argument does.
  const Case cases[] = {{FakeResponse::refusal(409, "full", "share_limit"), "share_limit_reached"},
                        {FakeResponse::refusal(409, "off", "inactive"), "share_service_inactive"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // Each round replaces the stub and opens a fresh page, and the pop at the end keeps the
    // previous page's error from satisfying the next wait.
    backend->on("POST", "/shares/invites", c.reply);
    openPage(shareVpnService());
    ASSERT_TRUE(until([&] { return tester.exists(Key("share-vpn-card-error")); }));
    EXPECT_EQ(tester.textOf(Key("share-vpn-card-error")), tr(c.text));
    EXPECT_EQ(tester.textOf(Key("share-vpn-error")), tr(c.text));
    // A new link can still be asked for after a refusal, while send and copy are disabled because
    // there is no address to pass on.
    EXPECT_TRUE(tester.exists(Key("share-vpn-new-link")));
    EXPECT_FALSE(tester.isEnabled(Key("share-vpn-send")));
    EXPECT_FALSE(tester.isEnabled(Key("share-vpn-copy")));
    navigator().pop();
    settle();
  }
}

TEST_F(ShareVpnPageTest, TheAccountPageCountsOnlyAccountSharesAndHasNoSwitch) {
  backend->on("POST", "/shares/invites",
              FakeResponse::success({{"invite_id", 5}, {"url", "https://q.test/s/acc"}}));
  // A null service means the whole account: the request has no service_id, and the page shows
  // neither a location nor a scope switch.
  openPage(nullptr);
  ASSERT_TRUE(showsUrl("https://q.test/s/acc"));
  EXPECT_EQ(bodyOf(backend->requests("/shares/invites")[0]), (json{{"scope", "account"}}));
  EXPECT_FALSE(tester.exists(Key("share-vpn-scope-account")));
  EXPECT_FALSE(tester.exists(Key("share-vpn-location")));
  ASSERT_TRUE(until([&] {
    return tester.textOf(Key("share-vpn-usage")) == tr("share_manage_count", {{"used", "1"}});
  }));
}

TEST_F(ShareVpnPageTest, AnEmailInviteNeedsAnAtSignAndKeepsTheLinkShown) {
  // The page asks for a link as it opens, so the first answer goes to that and the second to the
  // e-mail invitation.
  backend->onSequence(
      "POST", "/shares/invites",
      {FakeResponse::success({{"invite_id", 21}, {"url", "https://q.test/s/link"}}),
       FakeResponse::success({{"invite_id", 22}, {"url", "https://q.test/s/mail"}})});
  openPage(shareVpnService());
  ASSERT_TRUE(showsUrl("https://q.test/s/link"));
  tester.tap(Key("share-vpn-email-open"));
  tester.pump();
  // One entry is blank once trimmed, the other has text but no at sign. The request count stays at
  // 1, the opening link's own.
  for (const char* bad : {"   ", "someone.example"}) {
    tester.enterText(Key("share-vpn-email"), bad);
    tester.tap(Key("share-vpn-email-send"));  // refused before any request
    tester.pump();
  }
  EXPECT_EQ(backend->requests("/shares/invites").size(), 1u) << "no request without an at sign";

  // The surrounding spaces must be gone in the request body as well as in the message.
  tester.enterText(Key("share-vpn-email"), "  friend@example.test ");
  tester.tap(Key("share-vpn-email-send"));
  ASSERT_TRUE(until([&] { return tester.exists(Key("share-vpn-message")); }));
  EXPECT_EQ(tester.textOf(Key("share-vpn-message")),
            tr("share_email_sent", {{"email", "friend@example.test"}}));
  EXPECT_EQ(bodyOf(backend->requests("/shares/invites")[1]),
            (json{{"scope", "service"}, {"service_id", 42}, {"email", "friend@example.test"}}));
  EXPECT_FALSE(tester.exists(Key("share-vpn-email"))) << "the form closed";
  EXPECT_EQ(tester.textOf(Key("share-vpn-url")), shareVpnShortUrl("https://q.test/s/link"));

  // A later event without an id of its own carries the e-mail invitation's.
  tester.tap(Key("share-vpn-copy"));
  // The clipboard holds no value until something is written, so this waits for the copy before the
  // events are read.
  ASSERT_TRUE(until([&] { return platform.clipboard->text.has_value(); }));
  const auto sent = propsOf("share_invite_sent");
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0]["via"], "email");
  EXPECT_EQ(sent[1],
            (json{{"scope", "service"}, {"via", "copy"}, {"service_id", "42"}, {"invite_id", 22}}));
}

TEST_F(ShareVpnPageTest, AnEmailInviteAnsweredAfterThePageClosedIsStillReported) {
  // The delay holds back the e-mail answer long enough for the page to be popped first.
  backend->onSequence("POST", "/shares/invites",
                      {FakeResponse::success({{"invite_id", 21}, {"url", "https://q.test/s/link"}}),
                       FakeResponse::success({{"invite_id", 22}, {"url", "https://q.test/s/mail"}})
                           .after(std::chrono::milliseconds(200))});
  openPage(shareVpnService());
  ASSERT_TRUE(showsUrl("https://q.test/s/link"));
  tester.tap(Key("share-vpn-email-open"));
  tester.pump();
  tester.enterText(Key("share-vpn-email"), "friend@example.test");
  tester.tap(Key("share-vpn-email-send"));
  // Popping before the request has reached the backend would test a different case, a page closed
  // before sending.
  ASSERT_TRUE(until([&] { return backend->requests("/shares/invites").size() == 2; }));
  navigator().pop();
  settle();
  const json expected = {
      {"scope", "service"}, {"via", "email"}, {"service_id", "42"}, {"invite_id", 22}};
  // propsOf() flushes on each try, so an event recorded late is still picked up by a later round.
  ASSERT_TRUE(until([&] { return propsOf("share_invite_sent").size() == 1; }));
  EXPECT_EQ(propsOf("share_invite_sent")[0], expected);
  // The last entry is taken because the opening link, invitation 21, has already reported one of
  // these.
  EXPECT_EQ(propsOf("share_invite_create_submitted").back(), expected);
}

}  // namespace
}  // namespace quelvo::testing
