// The device link page headless against the fake backend: its views in their order, the match
// picker, refusals, the outcome and what closing answers.
#include "pages/device_link_page.h"

#include <glib.h>

#include "login/auth_pages_fixture.h"
#include "services/device_links.h"
#include "services/prefs/prefs.h"
#include "services/startup/startup_seams.h"
#include "utils/app_routes.h"

namespace quelvo::testing {
namespace {

using fakes::FakeRequest;
using fakes::FakeResponse;
using json = nlohmann::json;
using namespace std::chrono_literals;

constexpr const char* kCode = "ABCD-EFGH";

// A pending login request with three numbers to pick from, which is the case with the most on the
// page. Keys in `extra` overwrite these, so a test names only what differs: {"kind", "device"}
// changes the kind and keeps the rest.
json loginFacts(json extra = json::object()) {
  json facts = {{"platform", "linux"},
                {"app_version", "2.5.1"},
                {"install", "setup"},
                {"device_name", "Desk"},
                {"ip", "203.0.113.5"},
                {"status", "pending"},
                {"city", "Riga"},
                {"country", "Latvia"},
                {"kind", "login"},
                {"match_required", true},
                {"match_options", {"17", "42", "93"}}};
  facts.update(extra);
  return facts;
}

// Opens the page for one fixed code and reads back what outlives it: the stored pending code and
// the answer its route was closed with. Startup seams and preferences are static state, so they
// are reset before each test.
class DeviceLinkPageTest : public AuthPagesTest {
 protected:
  DeviceLinkPageTest() {
    StartupSeams::resetForTest();
    Prefs::resetForTest();
    // A fixed wall clock keeps texts that depend on the time from changing with the day of the
    // run.
    clock.setWallClock(WallTime(std::chrono::milliseconds(1'800'000'000'000)));
  }
  ~DeviceLinkPageTest() override { StartupSeams::resetForTest(); }
  void signedIn() { signIn(token("acc-1", "s1"), "refresh-1"); }
  void openPage() {
    open(kDeviceLinkRoute, MakeDeviceLinkPage(kCode));
    ASSERT_TRUE(until([&] { return !tester.exists(Key("device-link-loading")); }));
  }
  bool pendingStored() {
    return Prefs::current()->getString(kDeviceLinkPendingCodeKey).has_value();
  }
  // Waits for the store to finish; otherwise a later check that the code was cleared could pass
  // because it had never been written.
  void storePending() {
    auto storing = DeviceLinks::instance().setPendingCode(kCode);
    ASSERT_TRUE(until([&] { return storing.done(); }));
  }
  // Gives nothing while the route is open, and also when its answer is no bool. Tests wait for a
  // value first and compare it afterwards, so "not closed yet" is never mistaken for false.
  std::optional<bool> closedWith() {
    if (results.empty() || !results.back().done()) return std::nullopt;
    const std::any value = results.back().get();
    // The pointer form of any_cast returns null for another type instead of throwing.
    const bool* b = std::any_cast<bool>(&value);
    return b ? std::optional<bool>(*b) : std::nullopt;
  }
};

TEST_F(DeviceLinkPageTest, SignedOutItOffersSignInAndLoadsTheFactsAfterIt) {
  backend->on("GET", "/device-link/info", FakeResponse::success(loginFacts()));
  openPage();
  EXPECT_TRUE(tester.exists(Key("device-link-sign-in-hint")));
  // Signed out, the page must not ask for the facts at all.
  EXPECT_TRUE(backend->requests("/device-link/info").empty());

  tester.tap(Key("device-link-sign-in"));
  settle();
  EXPECT_EQ(topRoute(), kLoginPageRoute);
  // Coming back without a sign-in leaves the view as it was.
  navigator().pop(std::any(false));
  settle();
  EXPECT_TRUE(tester.exists(Key("device-link-sign-in-hint")));

  tester.tap(Key("device-link-sign-in"));
  settle();
  // The session has to exist before the login route answers true, since the page loads the facts
  // on that answer.
  signedIn();
  navigator().pop(std::any(true));
  ASSERT_TRUE(until([&] { return tester.exists(Key("device-link-match")); }));
  // Exactly one request: neither the opening nor the abandoned sign-in asked for the facts.
  EXPECT_EQ(backend->requests("/device-link/info").size(), 1u);
}

// With numbers to pick, the page shows neither the code nor a plain approve button, as the pick
// itself approves. The facts and the warning must lie above the numbers, so that they are read
// first.
TEST_F(DeviceLinkPageTest, AMatchRequestShowsFactsAndWarningBeforeTheNumbersInTheirOrder) {
  signedIn();
  backend->on("GET", "/device-link/info", FakeResponse::success(loginFacts()));
  openPage();
  EXPECT_EQ(tester.textOf(Key("device-link-title")), tr("login_approval_confirm_title"));
  EXPECT_FALSE(tester.exists(Key("device-link-code")));
  EXPECT_FALSE(tester.exists(Key("device-link-approve")));
  EXPECT_TRUE(tester.exists(byText(tr("login_approval_match_warning"))));
  // Raw values are shown as words: "linux" as Linux and "setup" as Installer.
  EXPECT_NE(tester.textOf(Key("device-link-platform")).find("Linux · 2.5.1 · Installer"),
            std::string::npos);
  EXPECT_NE(tester.textOf(Key("device-link-city")).find("Riga, Latvia"), std::string::npos);
  const double y17 = tester.rectOf(Key("device-link-match-17")).y;
  // The numbers keep the backend's order, from left to right: 17, 42, 93.
  EXPECT_LT(tester.rectOf(Key("device-link-match-17")).x,
            tester.rectOf(Key("device-link-match-42")).x);
  EXPECT_LT(tester.rectOf(Key("device-link-match-42")).x,
            tester.rectOf(Key("device-link-match-93")).x);
  EXPECT_LT(tester.rectOf(Key("device-link-facts")).y, y17);
  EXPECT_LT(tester.rectOf(byText(tr("login_approval_match_warning"))).y, y17);
  // Approving never holds the focus from the start.
  EXPECT_FALSE(tester.hasFocus(Key("device-link-match-17")));
}

// A single option leaves nothing to choose, so the page falls back to the plain approval although
// match_required is still true. Without a city, the place row takes the country's label and value.
TEST_F(DeviceLinkPageTest, OneMatchOptionGivesThePlainApproveAndTheCode) {
  signedIn();
  backend->on("GET", "/device-link/info",
              FakeResponse::success(loginFacts({{"match_options", {"17"}}, {"city", ""}})));
  openPage();
  EXPECT_TRUE(tester.exists(Key("device-link-approve")));
  EXPECT_FALSE(tester.hasFocus(Key("device-link-approve")));
  EXPECT_NE(tester.textOf(Key("device-link-code")).find(kCode), std::string::npos);
  const std::string place = tester.textOf(Key("device-link-city"));
  EXPECT_NE(place.find(tr("login_approval_fact_country")), std::string::npos);
  EXPECT_NE(place.find("Latvia"), std::string::npos);
}

// A wrong number is final: the page moves on to an outcome, offers a password change and forgets
// the pending code. Closing it answers false, since nothing was approved.
TEST_F(DeviceLinkPageTest, AWrongPickEndsInTheMismatchOutcomeAndClearsThePendingCode) {
  signedIn();
  storePending();
  backend->on("GET", "/device-link/info", FakeResponse::success(loginFacts()));
  backend->on("POST", "/device-link/approve",
              FakeResponse::json(403, {{"error_code", "match_mismatch"}}));
  openPage();
  tester.tap(Key("device-link-match-42"));
  ASSERT_TRUE(until([&] { return tester.exists(Key("device-link-outcome-title")); }));
  EXPECT_EQ(tester.textOf(Key("device-link-outcome-title")),
            tr("login_approval_match_denied_title"));
  EXPECT_TRUE(tester.exists(Key("device-link-change-password")));
  EXPECT_FALSE(pendingStored());
  EXPECT_EQ(json::parse(backend->requests("/device-link/approve").at(0).body)["match_code"], "42");
  tester.tap(Key("device-link-done"));
  ASSERT_TRUE(until([&] { return closedWith().has_value(); }));
  EXPECT_EQ(closedWith(), false);
}

// Unlike a mismatch, this refusal is no outcome. The error appears beside the buttons, and the
// pending code stays stored for another try.
TEST_F(DeviceLinkPageTest, ARefusedDecisionKeepsTheButtonsAndThePendingCode) {
  signedIn();
  storePending();
  backend->on("GET", "/device-link/info", FakeResponse::success(loginFacts({{"kind", "device"}})));
  backend->on("POST", "/device-link/approve", FakeResponse::refusal(409, "used"));
  openPage();
  EXPECT_EQ(tester.textOf(Key("device-link-title")), tr("device_link_title"));
  tester.tap(Key("device-link-approve"));
  ASSERT_TRUE(until([&] { return tester.exists(Key("device-link-action-error")); }));
  EXPECT_EQ(tester.textOf(Key("device-link-action-error")), tr("device_link_error_used"));
  EXPECT_TRUE(tester.exists(Key("device-link-approve")));
  EXPECT_TRUE(tester.exists(Key("device-link-deny")));
  EXPECT_TRUE(pendingStored());
}

// match_required is off here, so the plain approve button is used in spite of the three options.
// Closing the outcome answers true, and the request carries deny as false.
TEST_F(DeviceLinkPageTest, ClosingAfterApprovalAnswersTrue) {
  signedIn();
  storePending();
  backend->on("GET", "/device-link/info",
              FakeResponse::success(loginFacts({{"match_required", false}})));
  backend->on("POST", "/device-link/approve", FakeResponse::success());
  openPage();
  tester.tap(Key("device-link-approve"));
  ASSERT_TRUE(until([&] { return tester.exists(Key("device-link-outcome-title")); }));
  EXPECT_EQ(tester.textOf(Key("device-link-outcome-title")), tr("device_link_approved_title"));
  EXPECT_FALSE(pendingStored());
  EXPECT_EQ(json::parse(backend->requests("/device-link/approve").at(0).body)["deny"], false);
  tester.tap(Key("device-link-done"));
  ASSERT_TRUE(until([&] { return closedWith().has_value(); }));
  EXPECT_EQ(closedWith(), true);
}

// The facts load well, but a status other than pending leaves nothing to decide, so the used-link
// error replaces the buttons.
TEST_F(DeviceLinkPageTest, AnAnsweredLinkShowsTheErrorViewAndClosingItAnswersFalse) {
  signedIn();
  backend->on("GET", "/device-link/info",
              FakeResponse::success(loginFacts({{"status", "approved"}})));
  openPage();
  EXPECT_EQ(tester.textOf(Key("device-link-error")), tr("device_link_error_used"));
  tester.tap(Key("device-link-close"));
  ASSERT_TRUE(until([&] { return closedWith().has_value(); }));
  EXPECT_EQ(closedWith(), false);
}

TEST(DeviceLinkRequestTime, CountsLocalCalendarDays) {
  // The expected texts are local times, so the zone is fixed, and tzset makes the C library read
  // it again.
  g_setenv("TZ", "Europe/Riga", TRUE);
  tzset();
  auto local = [](int y, int mo, int d, int h, int mi) {
    GTimeZone* zone = g_time_zone_new_local();
    GDateTime* t = g_date_time_new(zone, y, mo, d, h, mi, 0);
    const auto out =
        std::chrono::system_clock::time_point(std::chrono::seconds(g_date_time_to_unix(t)));
    g_date_time_unref(t);
    g_time_zone_unref(zone);
    return out;
  };
  // Ten past midnight tells calendar days from spans of 24 hours: 23:50 is only 20 minutes earlier
  // and still counts as yesterday, while 00:05 is today.
  const auto now = local(2026, 12, 19, 0, 10);
  EXPECT_EQ(deviceLinkRequestTime(local(2026, 12, 18, 23, 50), now),
            tr("login_approval_yesterday", {{"time", "23:50"}}));
  EXPECT_EQ(deviceLinkRequestTime(local(2026, 12, 19, 0, 5), now),
            tr("login_approval_today", {{"time", "00:05"}}));
  // Anything before yesterday gets the day and month, with zeros padding the time.
  EXPECT_EQ(deviceLinkRequestTime(local(2026, 12, 16, 9, 7), now), "16.12, 09:07");
  g_unsetenv("TZ");
  tzset();
}

}  // namespace
}  // namespace quelvo::testing
