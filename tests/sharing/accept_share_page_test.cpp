// The page of a share invitation headless against the fake backend: its bodies, the sign-in
// first, refusals, the claim and what each way out answers, sends and forgets.
#include "pages/accept_share_page.h"

#include <mutex>

#include "login/auth_pages_fixture.h"
#include "services/my_api/client_diagnostics.h"
#include "services/my_api/share_request.h"
#include "services/my_vpn/stores/active_services_cache.h"
#include "services/prefs/prefs.h"
#include "services/startup/startup_seams.h"
#include "services/telemetry/telemetry_caps.h"
#include "services/telemetry/telemetry_switches.h"
#include "services/telemetry/trial_offer_analytics.h"
#include "utils/app_routes.h"

namespace quelvo::testing {
namespace {

using fakes::FakeRequest;
using fakes::FakeResponse;
using json = nlohmann::json;
using namespace std::chrono_literals;

// Opens the share invitation page over a fake backend and follows one invite token from the
// preview to a claim or a dismissal. The fixture stores the token in Prefs, resets the shared
// services around each test and collects the analytics events that are posted. Replies are set
// before the page opens, because a signed-in page asks for its preview at once. Outcomes are read
// from the keyed widgets, the recorded requests, the pending token, the value the route closed
// with and the flushed events.
constexpr const char* kToken = "QuelvoShareToken_0123456789abcdefghij";
// The page must forget the token under this same key, or the tokenPending checks after a claim or
// dismissal fail.
constexpr const char* kTokenKey = "share_pending_invite_token";

// Builds a preview with ids from 1 up to the given count. Each service has five protocols, one
// more than a row shows, so the cut can be seen.
json preview(int services, const std::string& scope = "account") {
  json list = json::array();
  for (int i = 1; i <= services; ++i) {
    list.push_back({{"id", std::to_string(i)},
                    {"location", "City " + std::to_string(i)},
                    {"protocols", {"WireGuard", "VLESS", "AmneziaWG", "Kestrix", "Extra"}}});
  }
  return {{"scope", scope}, {"owner_email_masked", "***a@x"}, {"services", list}};
}

class AcceptSharePageTest : public AuthPagesTest {
 protected:
  AcceptSharePageTest() {
    StartupSeams::resetForTest();
    // The token is seeded first and the instance awaited after it, so that Prefs::current() can be
    // used without waiting in the tests.
    Prefs::resetForTest({{kTokenKey, std::string(kToken)}});
    (void)await(Prefs::instance());
    ActiveServicesCacheService::resetForTest();
    TelemetryCaps::resetForTest();
    ClientDiagnostics::resetForTest();
    TrialOfferAnalytics::resetForTest(dir.str());
    // Answers each batch by acknowledging all its event ids and keeps the events for propsOf. The
    // lock covers the list that both sides use.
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
  }
  ~AcceptSharePageTest() override {
    // The page is replaced by an empty box first, so it is gone before the services it uses are
    // reset.
    tester.pumpWidget(SizedBox(0, 0));
    TrialOfferAnalytics::resetForTest(dir.str());
    ClientDiagnostics::resetForTest();
    TelemetryCaps::resetForTest();
    ActiveServicesCacheService::resetForTest();
    StartupSeams::resetForTest();
  }
  // The tokens go in before the revision is raised, so whatever reacts to the new revision finds
  // the account signed in.
  void signedIn() {
    signIn(token("acc-1", "s1"), "refresh-1");
    MyAPI::_raiseAccountRevision();
  }
  // Returns once the loading body is gone, whichever body replaced it. A failed assertion here
  // leaves only this helper, and the calling test runs on.
  void openPage() {
    open(kAcceptShareRoute, MakeAcceptSharePage(kToken));
    ASSERT_TRUE(until([&] { return !tester.exists(Key("accept-share-loading")); }));
  }
  bool tokenPending() { return Prefs::current()->getString(kTokenKey).has_value(); }
  // Reads the result of the page opened last. It is empty while that page is open, and also when
  // it closed with something other than a bool, such as the empty value of a plain pop.
  std::optional<bool> closedWith() {
    if (results.empty() || !results.back().done()) return std::nullopt;
    const std::any value = results.back().get();
    const bool* b = std::any_cast<bool>(&value);
    return b ? std::optional<bool>(*b) : std::nullopt;
  }
  // Flushes the queued events and gives the props of those with this name, in order of arrival.
  // The lock is taken only after the flush is done, since the events handler needs it to answer.
  // The session id is dropped so that the props compare with fixed values.
  std::vector<json> propsOf(const std::string& name) {
    Task<void> flushing = TrialOfferAnalytics::flushNow();
    until([&] { return flushing.done(); });
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<json> out;
    for (const auto& e : events_) {
      if (e.value("name", "") != name) continue;
      json props = e["props"];
      props.erase("session_id");
      out.push_back(props);
    }
    return out;
  }

  // As members, these are set before the constructor's body runs and released after the
  // destructor's body, so the switches hold through both rounds of resets.
  TestModeSwitch::Force journal{TelemetrySwitches::journal, true};
  TestModeSwitch::Force anonymous{TelemetrySwitches::anonymous, true};
  TestModeSwitch::Force actions{TelemetrySwitches::appActions, true};

 private:
  std::mutex mutex_;
  std::vector<json> events_;
};

TEST_F(AcceptSharePageTest, SignedOutItAsksForASignInFirstAndPreviewsAfterIt) {
  backend->on("GET", "/shares/preview", FakeResponse::success(preview(2, "service")));
  openPage();
  EXPECT_TRUE(tester.exists(Key("accept-share-login-first")));
  // The token must not be sent to the backend while nobody is signed in.
  EXPECT_TRUE(backend->requests("/shares/preview").empty());

  tester.tap(Key("accept-share-login"));
  settle();
  EXPECT_EQ(topRoute(), kLoginPageRoute);
  // This plays the login page: the account is signed in while that page is on top, and the pop
  // with true then brings the invitation back.
  signedIn();
  navigator().pop(std::any(true));
  ASSERT_TRUE(until([&] { return tester.exists(Key("accept-share-accept")); }));
  EXPECT_EQ(backend->requests("/shares/preview").size(), 1u);
  EXPECT_EQ(backend->requests("/shares/preview")[0].param("token"), kToken);
  EXPECT_EQ(tester.textOf(Key("accept-share-title")), tr("accept_title", {{"owner", "***a@x"}}));
  // The preview has the service scope, so the account line with its count stays away.
  EXPECT_FALSE(tester.exists(Key("accept-share-scope")));
}

TEST_F(AcceptSharePageTest, RefusedPreviewsShowTheirTextInTheErrorBody) {
  signedIn();
  struct Case {
    FakeResponse reply;
    const char* text;
  };
  // A 409 is told apart by its code: already_member has its own text, and without a code it means
  // the limit. The other refusals here go by status alone.
  const std::vector<Case> cases = {
      {FakeResponse::refusal(404, "x"), "accept_invalid"},
      {FakeResponse::refusal(403, "x"), "accept_email_mismatch"},
      {FakeResponse::refusal(409, "x", "already_member"), "accept_already"},
      {FakeResponse::refusal(409, "x"), "accept_limit"},
      {FakeResponse::refusal(410, "x"), "accept_expired"},
  };
  for (const auto& c : cases) {
    backend->on("GET", "/shares/preview", c.reply);
    openPage();
    EXPECT_EQ(tester.textOf(Key("accept-share-error")), tr(c.text)) << c.text;
    EXPECT_TRUE(tester.exists(Key("accept-share-error-close")));
    // Closing the page by hand lets the next case open a new one with its own reply.
    navigator().pop(std::any(false));
    settle();
  }
}

TEST_F(AcceptSharePageTest, AnAccountPreviewShowsSixRowsOfFourProtocolsAndTheRest) {
  signedIn();
  // Nine services give six rows and a remainder of 3.
  backend->on("GET", "/shares/preview", FakeResponse::success(preview(9)));
  openPage();
  EXPECT_EQ(tester.textOf(Key("accept-share-scope")), tr("accept_scope_account", {{"count", "9"}}));
  EXPECT_TRUE(tester.exists(Key("accept-share-service-6")));
  EXPECT_FALSE(tester.exists(Key("accept-share-service-7")));
  EXPECT_EQ(tester.textOf(Key("accept-share-more")), "+3");
  EXPECT_TRUE(tester.exists(byText("WireGuard · VLESS · AmneziaWG · Kestrix")));
  EXPECT_EQ(tester.textOf(Key("accept-share-avatar")), "A");
}

TEST(AcceptShareAvatar, TakesTheFirstLetterOrDigitLeftAfterTheMask) {
  // A mask with nothing behind it gives a question mark, and a digit counts as well as a letter.
  // The Cyrillic letter is raised to upper case, while é is passed over and the x after the at
  // sign is taken.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"***a@x", "A"}, {"***", "?"}, {"", "?"}, {"**7b@x", "7"}, {"*ж**@x", "Ж"}, {"*é@x", "X"}};
  for (const auto& [masked, letter] : cases) EXPECT_EQ(acceptShareAvatarLetter(masked), letter);
}

TEST_F(AcceptSharePageTest, AClaimReportsRefreshesForgetsAndClosesWithTrueAfter900Ms) {
  signedIn();
  backend->on("GET", "/shares/preview", FakeResponse::success(preview(2)));
  backend->on(
      "POST", "/shares/claim",
      FakeResponse::success({{"share_id", 77}, {"scope", "account"}, {"service_ids", {"1", "2"}}}));
  openPage();
  // Read before the tap, because the counter is shared and only its rise by one says something
  // about this claim.
  const int64_t refreshes = ActiveServicesCacheService::refreshRequests().value();
  tester.tap(Key("accept-share-accept"));
  ASSERT_TRUE(until([&] { return tester.exists(Key("accept-share-success")); }));
  EXPECT_EQ(ActiveServicesCacheService::refreshRequests().value(), refreshes + 1);
  EXPECT_FALSE(tokenPending());
  EXPECT_FALSE(tester.exists(Key("accept-share-later")));
  // The two steps pin the delay: the page is still open at 899 ms and closes with the next one.
  tester.pump(Duration(899));
  EXPECT_FALSE(closedWith());
  tester.pump(Duration(1));
  ASSERT_TRUE(until([&] { return closedWith().has_value(); }));
  EXPECT_EQ(closedWith(), true);
  EXPECT_TRUE(tester.exists(Key("accept-share-done"))) << "the page below keeps the word";
  // The services figure is the length of service_ids in the claim's answer, here two.
  EXPECT_EQ(propsOf("share_invite_accepted"),
            (std::vector<json>{{{"share_id", 77}, {"scope", "account"}, {"services", 2}}}));
}

TEST_F(AcceptSharePageTest, TheCloseIconAfterTheClaimIsADismissal) {
  signedIn();
  backend->on("GET", "/shares/preview", FakeResponse::success(preview(1)));
  // This answer has an id but no share_id, scope or service list, and it still counts as a
  // success.
  backend->on("POST", "/shares/claim", FakeResponse::success({{"id", 5}}));
  openPage();
  tester.tap(Key("accept-share-accept"));
  ASSERT_TRUE(until([&] { return tester.exists(Key("accept-share-success")); }));
  // The tap comes within the 900 ms in which the success body waits to close by itself.
  tester.tap(Key("accept-share-close"));
  ASSERT_TRUE(until([&] { return closedWith().has_value(); }));
  EXPECT_EQ(closedWith(), false);
  // Runs past the 900 ms. If the pending close still fired, it would act on a navigator whose page
  // is already gone, so the depth is checked after it.
  tester.pump(Duration(1000));
  EXPECT_EQ(depth(), 1u);
  // The claim does not change the reported state: it is still preview, and both an accepted and a
  // declined event are sent.
  EXPECT_EQ(propsOf("share_invite_declined"), (std::vector<json>{{{"state", "preview"}}}));
  EXPECT_EQ(propsOf("share_invite_accepted").size(), 1u);
}

TEST_F(AcceptSharePageTest, AClaimEndingAfterThePageClosedIsIgnored) {
  signedIn();
  backend->on("GET", "/shares/preview", FakeResponse::success(preview(1)));
  backend->on("POST", "/shares/claim",
              FakeResponse::success({{"share_id", 8}}).after(std::chrono::milliseconds(200)));
  openPage();
  const int64_t refreshes = ActiveServicesCacheService::refreshRequests().value();
  tester.tap(Key("accept-share-accept"));
  // The claim has to reach the backend before the page is popped, or nothing would be under way
  // when it closes.
  ASSERT_TRUE(until([&] { return !backend->requests("/shares/claim").empty(); }));
  Task<DataOrFailure<ShareClaimResult>> later = ShareApi::claimShareInvite(kToken);
  navigator().pop(std::any());
  settle();
  // A second claim behind the first: once it is answered, so is the page's.
  ASSERT_TRUE(until([&] { return later.done(); }));
  settle();
  // The claim succeeded, but with the page gone its end is not acted on: the token stays, no
  // refresh is asked for and no event is sent.
  EXPECT_TRUE(tokenPending());
  EXPECT_EQ(ActiveServicesCacheService::refreshRequests().value(), refreshes);
  EXPECT_TRUE(propsOf("share_invite_accepted").empty());
  EXPECT_EQ(depth(), 1u);
}

TEST_F(AcceptSharePageTest, AFailedClaimKeepsThePreviewForAnotherTry) {
  signedIn();
  backend->on("GET", "/shares/preview", FakeResponse::success(preview(1)));
  // The own_invite code gives a 409 yet another text.
  backend->on("POST", "/shares/claim", FakeResponse::refusal(409, "x", "own_invite"));
  openPage();
  tester.tap(Key("accept-share-accept"));
  ASSERT_TRUE(until([&] { return tester.exists(Key("accept-share-error")); }));
  EXPECT_EQ(tester.textOf(Key("accept-share-error")), tr("accept_own"));
  // The error joins the preview instead of replacing it, and the token is kept so that the claim
  // can be repeated.
  EXPECT_TRUE(tester.exists(Key("accept-share-accept")));
  EXPECT_TRUE(tokenPending());
}

TEST_F(AcceptSharePageTest, EveryDismissalReportsItsStateForgetsAndClosesWithFalse) {
  struct Case {
    bool signedIn;
    FakeResponse reply;
    const char* control;
    const char* state;
  };
  // The signed-out case comes first, because a sign-in lasts for the rest of the test.
  const std::vector<Case> cases = {
      {false, FakeResponse::success(preview(1)), "accept-share-later", "signed_out"},
      {true, FakeResponse::refusal(404, "x"), "accept-share-error-close", "invalid"},
      {true, FakeResponse::success(preview(1)), "accept-share-later", "preview"},
      {true, FakeResponse::success(preview(1)), "accept-share-close", "preview"},
  };
  std::vector<json> expected;
  for (const auto& c : cases) {
    // The case before has made the page forget the token, so it is stored again below. Without
    // that, the check after the tap would pass with nothing forgotten.
    if (c.signedIn) signedIn();
    (void)Prefs::current()->setString(kTokenKey, kToken);
    backend->on("GET", "/shares/preview", c.reply);
    openPage();
    tester.tap(Key(c.control));
    ASSERT_TRUE(until([&] { return closedWith().has_value(); })) << c.control;
    EXPECT_EQ(closedWith(), false);
    EXPECT_FALSE(tokenPending());
    expected.push_back({{"state", c.state}});
  }
  // The events gather over all cases and are compared once, so their order and number count too.
  EXPECT_EQ(propsOf("share_invite_declined"), expected);
}

}  // namespace
}  // namespace quelvo::testing
