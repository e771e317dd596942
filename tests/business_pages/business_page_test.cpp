// The accounts page: saved accounts with the check mark and the companies, the timed switch with
// its time-out and retry, adding an account, and company routes after an account change.
#include "pages/business/business_page.h"

#include <algorithm>
#include <mutex>

#include "business_pages_fixture.h"
#include "fakes/fake_daemon.h"
#include "pages/business/company_details.h"
#include "services/my_vpn/linux_daemon_vpn_protocol.h"
#include "utils/app_routes.h"

namespace quelvo::testing {
namespace {

using fakes::DaemonAnswer;
using fakes::FakeResponse;
using nlohmann::json;

// The outer braces are the argument list and the next pair is one object, so this is an array with
// a single company. Its id "7" comes back in the widget key "business-organization-7" that the
// tests look for.
const json kAcme = json::array({{{"id", "7"}, {"name", "Acme"}, {"role", "admin"}}});

class BusinessPageTest : public BusinessPagesTest {
 protected:
  // The daemon protocol keeps state for the whole process, so it is cleared before a test and
  // again in the destructor. The two tokens belong to clients acc-a and acc-b, and those ids end
  // up in the account card keys.
  BusinessPageTest() {
    LinuxDaemonVPNProtocol::resetProcessStateForTesting();
    accessA = token("acc-a", "a", 3600, "a@quelvovpn.test");
    accessB = token("acc-b", "b", 3600, "b@quelvovpn.test");
    daemon->setTunnel("disconnected", "quelvo", "svc-1");
  }
  // The switch time-out is a static that one test shortens to 2 seconds, so 25 is put back here
  // for whatever test runs next.
  ~BusinessPageTest() override {
    BusinessPage::switchTimeout = std::chrono::seconds(25);
    LinuxDaemonVPNProtocol::resetProcessStateForTesting();
  }
  // The attempt is opened before the tokens are handed over, because adoption takes it as an
  // argument. A test that adopts A and then B leaves B signed in with A as a saved account. A
  // failed assertion here returns from this helper, not from the calling test.
  void adopt(const std::string& access, std::optional<std::string> refresh) {
    auto attempt = MyAPI::beginAuthenticationAttempt();
    Task<bool> adopting = MyAPI::_adoptTokens(access, std::move(refresh), attempt);
    ASSERT_TRUE(await(adopting));
  }
  // Either card ends the first wait, since some tests save one account and others two. The second
  // wait lets the company load finish, so a later check does not race with it.
  void openAccounts() {
    open(kBusinessPageRoute, MakeBusinessPage([this] { ++changing; }));
    ASSERT_TRUE(until([&] {
      return tester.exists(byKey(Key("account-card-acc-b"))) ||
             tester.exists(byKey(Key("account-card-acc-a")));
    }));
    ASSERT_TRUE(until([&] { return !BusinessState::instance().loading; }));
  }
  bool has(const std::string& key) { return tester.exists(byKey(Key(key))); }

  std::string accessA, accessB;
  int changing = 0;
};

TEST_F(BusinessPageTest, OneAccountHasNoSwitchAndTheCurrentOneShowsItsCompanies) {
  serveCompanies(kAcme);
  adopt(accessA, "RA");
  openAccounts();
  EXPECT_TRUE(has("account-current-acc-a"));
  EXPECT_FALSE(has("account-switch-acc-a"));
  ASSERT_TRUE(until([&] { return has("business-organization-7"); }));
  EXPECT_TRUE(tester.exists(byText(tr("business_role_admin"))));

  // A company route built after the account changed shows the notice instead.
  adopt(accessB, "RB");
  // The page was opened under account A and stays open; settling lets it redraw for B. A's card
  // now offers the switch that it lacked as the sole account.
  settle();
  EXPECT_TRUE(has("account-switch-acc-a")) << "the check mark follows the signed-in account";
  EXPECT_TRUE(has("account-current-acc-b"));
}

TEST_F(BusinessPageTest, AGoodSwitchMovesTheCheckMarkAndTimesItsSteps) {
  adopt(accessA, "RA");
  adopt(accessB, "RB");
  resetLogThrottle();  // the same timings of an earlier run in this process would be held back
  std::mutex mutex;
  std::vector<std::string> lines;
  // The sink and the polling predicate below both touch the collected lines, so both take the
  // mutex.
  LogSink previous = setLogSink([&](LogLevel, std::string_view line) {
    std::lock_guard<std::mutex> lock(mutex);
    lines.emplace_back(line);
  });
  openAccounts();
  ASSERT_TRUE(has("account-switch-acc-a"));
  tester.tap(byKey(Key("account-switch-acc-a")));
  // The mark must have moved and the progress sign must be gone. The token, the callback and the
  // timing line are polled separately below, because they need not be ready at the same moment as
  // the mark.
  ASSERT_TRUE(
      until([&] { return has("account-current-acc-a") && !has("account-switching-acc-a"); }));
  ASSERT_TRUE(until([&] {
    std::lock_guard<std::mutex> lock(mutex);
    return MyAPI::_accessToken() == accessA && changing == 1 &&
           std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
             return line.find("ACCOUNT_SWITCH total=") != std::string::npos;
           });
  }));
  // The sink refers to locals of this test, so it is put back before they go out of scope. It is
  // also done before taking the lock, which the sink itself would want for a new line.
  setLogSink(previous);
  std::lock_guard<std::mutex> lock(mutex);
  EXPECT_EQ(MyAPI::_accessToken(), accessA);
  EXPECT_EQ(changing, 1);
  // Without this flag the loop would pass when no timing line was found at all.
  bool logged = false;
  for (const auto& line : lines) {
    if (line.find("ACCOUNT_SWITCH total=") == std::string::npos) continue;
    logged = true;
    EXPECT_NE(line.find("vpn_status:"), std::string::npos) << line;
    EXPECT_NE(line.find("tokens:"), std::string::npos) << line;
    EXPECT_NE(line.find("checkmark:"), std::string::npos) << line;
  }
  EXPECT_TRUE(logged);
}

TEST_F(BusinessPageTest, ASwitchThatTimesOutNeverBeginsTheSelectionAndOffersRetry) {
  // Set before the tap, so the switch started there runs with 2 seconds and the clock step of 2
  // seconds below reaches its limit exactly.
  BusinessPage::switchTimeout = std::chrono::seconds(2);
  adopt(accessA, "RA");
  adopt(accessB, "RB");
  // A connected tunnel with a silent status answer holds the switch at its status step, ahead of
  // choosing the account.
  daemon->setTunnel("connected", "quelvo", "svc-1");
  daemon->on("status", DaemonAnswer::silence());
  openAccounts();
  tester.tap(byKey(Key("account-switch-acc-a")));
  settle();
  EXPECT_TRUE(has("account-switching-acc-a"));
  // The status request has to be out before time moves; otherwise the step would not show a
  // time-out during that wait.
  ASSERT_TRUE(waitFor([&] { return !daemon->requests("status").empty(); }));
  clock.advance(std::chrono::seconds(2));
  ASSERT_TRUE(until([&] { return has("account-switch-retry"); }));
  EXPECT_TRUE(tester.exists(byText(tr("accounts_switch_timeout"))));
  // The status wait ends later; the selection must not follow.
  clock.advance(std::chrono::seconds(30));
  drain();  // the late status must not bring the selection along, however long we wait
  // B was adopted last, so its token still being current, with no call of the callback, shows that
  // A was not selected.
  EXPECT_EQ(MyAPI::_accessToken(), accessB);
  EXPECT_EQ(changing, 0);
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back().second.value("action", ""), "switch");
  EXPECT_EQ(events.back().second.value("reason", ""), "timeout");
}

TEST_F(BusinessPageTest, LeavingTheSignInPageSignsThePreviousAccountInAgain) {
  adopt(accessA, "RA");
  openAccounts();
  // Adding an account signs the current one out before the sign-in page is used, which is why auth
  // is false and the callback has run once by then.
  tester.tap(byKey(Key("accounts-add")));
  ASSERT_TRUE(until([&] { return topRoute() == kLoginPageRoute; }));
  EXPECT_FALSE(MyAPI::auth());
  EXPECT_EQ(changing, 1);
  // Popping with false leaves the sign-in page without a new account; the page then has to bring A
  // back with the very token it had.
  navigator().pop(false);
  ASSERT_TRUE(until([&] { return MyAPI::auth() && has("account-current-acc-a"); }));
  EXPECT_EQ(MyAPI::_accessToken(), accessA);
}

TEST_F(BusinessPageTest, AFailedLoadWithCompaniesOnScreenSaysSo) {
  serveCompanies(kAcme);
  adopt(accessA, "RA");
  openAccounts();
  ASSERT_TRUE(until([&] { return has("business-organization-7"); }));
  // The answer is replaced after the first load, so the refresh fails while Acme is still on
  // screen. The same 500 answers the second page opened below.
  backend->on("GET", "/business/v1/organizations", FakeResponse::json(500, json::object()));
  Task<void> refreshing = BusinessState::instance().refresh();
  await(refreshing);
  settle();
  EXPECT_TRUE(tester.exists(byText(tr("business_profiles_load_failed"))));

  // A failed load with nothing on screen shows no card.
  navigator().pop();
  settle();
  BusinessState::resetForTest();
  // Set again after the reset, in the order the fixture's constructor uses.
  BusinessState::lifecycle = [] { return std::nullopt; };
  open(kBusinessPageRoute, MakeBusinessPage());
  // Waiting for the stored error proves that the load did fail; without it, the missing message
  // could just mean that nothing had been loaded yet.
  ASSERT_TRUE(until([&] { return BusinessState::instance().error.has_value(); }));
  drain();  // the failed load must show no message, however long we wait
  EXPECT_FALSE(tester.exists(byText(tr("business_profiles_load_failed"))));
}

TEST_F(BusinessPageTest, CompanyTapsAfterAnAccountChangeOpenNoDetails) {
  serveCompanies(kAcme);
  adopt(accessA, "RA");
  openAccounts();
  ASSERT_TRUE(until([&] { return has("business-organization-7"); }));
  // Changed before the page rebuilt: the tap opens nothing.
  MyAPI::_raiseAccountRevision();
  tester.tap(byKey(Key("business-organization-7")));
  settle();
  EXPECT_EQ(topRoute(), kBusinessPageRoute);

  ASSERT_TRUE(until([&] { return has("business-organization-7"); }));
  // Changed after the tap but before the route was built: the notice stands in.
  tester.tap(byKey(Key("business-organization-7")));
  MyAPI::_raiseAccountRevision();
  // There is no settle between the tap and the raise, so the route is built here with an outdated
  // revision. It is still pushed under its usual name, with other content.
  settle();
  EXPECT_EQ(topRoute(), kCompanyDetailsRoute);
  EXPECT_TRUE(has("business-company-account-changed"));
  EXPECT_FALSE(has("business-company-title")) << "no details page was built";
}

TEST(CompanyAccountChangedTest, StandsInForTheDetails) {
  ScopedFakeScheduler clock;
  WidgetTester tester(&clock);
  tester.pumpWidget(CompanyAccountChanged());
  EXPECT_EQ(tester.textOf(byKey(Key("business-company-account-changed"))),
            tr("business_error_account_changed"));
}

}  // namespace
}  // namespace quelvo::testing
