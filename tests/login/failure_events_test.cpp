// What the sign-in pages record about refused and failed attempts, as the telemetry pipeline
// delivers it to the backend.
#include <mutex>

#include "auth_pages_fixture.h"
#include "pages/login_page.h"
#include "pages/signup_page.h"
#include "services/my_api/client_diagnostics.h"
#include "services/telemetry/telemetry_caps.h"
#include "services/telemetry/telemetry_switches.h"
#include "services/telemetry/trial_offer_analytics.h"

namespace quelvo::testing {
namespace {

using fakes::FakeResponse;
using nlohmann::json;

// Plays the receiving end of the telemetry pipeline: the fake backend stores each delivered event,
// and the tests read them back after a flush. What is checked is therefore what was sent, not what
// a page meant to record.
class FailureEvents : public AuthPagesTest {
 protected:
  FailureEvents() {
    // Earlier state is cleared before install, so counts and queued events from another test
    // cannot leak into this one.
    TelemetryCaps::resetForTest();
    ClientDiagnostics::resetForTest();
    ClientDiagnostics::install();
    TrialOfferAnalytics::resetForTest(dir.str());
    backend->on("POST", "/events", [this](const fakes::FakeRequest& r) {
      const json batch = r.json().value("events", json::array());
      json ids = json::array();
      // The backend's handler and the test body both use events_, so each takes the lock.
      std::lock_guard<std::mutex> lock(mutex_);
      for (const auto& e : batch) {
        ids.push_back(e["event_id"]);
        events_.push_back(e);
      }
      // Returns the id of every event in the batch, which tells the sender that they all arrived.
      return FakeResponse::success({{"acknowledged_event_ids", ids}});
    });
  }
  ~FailureEvents() override {
    TrialOfferAnalytics::resetForTest(dir.str());
    ClientDiagnostics::resetForTest();
    TelemetryCaps::resetForTest();
  }
  // The properties of every delivered event called name.
  std::vector<json> propsOf(const std::string& name) {
    // Events may still be queued, so a flush is started and the main loop run until it ends. The
    // lock is taken after that wait: holding it earlier would block the handler that the flush
    // depends on.
    Task<void> flushing = TrialOfferAnalytics::flushNow();
    until([&] { return flushing.done(); });
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<json> out;
    for (const auto& e : events_) {
      if (e.value("name", "") == name) out.push_back(e["props"]);
    }
    return out;
  }
  // "method/reason" of every delivered event called name.
  std::vector<std::string> delivered(const std::string& name) {
    std::vector<std::string> out;
    // A missing property becomes an empty string, so an event without a reason shows as "email/"
    // in a failed comparison.
    for (const auto& p : propsOf(name))
      out.push_back(p.value("method", "") + "/" + p.value("reason", ""));
    return out;
  }

  // As members these are forced on before the constructor body runs and stay on until after the
  // destructor body, which covers the whole test.
  TestModeSwitch::Force journal{TelemetrySwitches::journal, true};
  TestModeSwitch::Force anonymous{TelemetrySwitches::anonymous, true};
  TestModeSwitch::Force actions{TelemetrySwitches::appActions, true};

 private:
  std::mutex mutex_;
  std::vector<json> events_;
};

TEST_F(FailureEvents, TheLoginPageRecordsEachRefusalWithItsReason) {
  backend->on("POST", "/sign-in", FakeResponse::refusal(401, "nope"));
  open(kLoginPageRoute, MakeLoginPage());
  // Each try passes one more check than the last: nothing entered, an address with a one-letter
  // ending, a password of five characters, and then a valid pair that reaches the backend and gets
  // its 401.
  const std::vector<std::pair<const char*, const char*>> tries = {
      {"", ""}, {"a@b.c", "secret1"}, {"a@b.cd", "12345"}, {"a@b.cd", "secret1"}};
  for (const auto& [email, password] : tries) {
    tester.enterText(Key("login-email"), email);
    tester.enterText(Key("login-password"), password);
    tester.tap(Key("login-button"));
    // The next round needs the button again, so the loop waits for it before typing.
    ASSERT_TRUE(until([&] { return tester.exists(Key("login-button")); }));
  }
  tester.enterText(Key("login-email"), "");
  tester.tap(Key("login-approval-button"));
  tester.pump();
  // Comparing whole lists checks the order too, and that no attempt was recorded twice.
  EXPECT_EQ(
      delivered("login_failed"),
      (std::vector<std::string>{"email/empty_fields", "email/invalid_email", "email/short_password",
                                "email/http_401", "approval/empty_fields"}));
}

TEST_F(FailureEvents, TheSignUpPageRecordsATakenAddressAndAMismatch) {
  backend->on("POST", "/signup",
              FakeResponse::json(400, {{"message", "Email already registered"}}));
  // The address is filled in beforehand, so the test has only the two passwords to type.
  open(kSignUpPageRoute, MakeSignupPage(std::string("taken@quelvovpn.test"), true));
  tester.enterText(Key("signup-password"), "secret1");
  tester.enterText(Key("signup-confirmation"), "secret2");
  tester.tap(Key("signup-button"));
  tester.pump();
  tester.enterText(Key("signup-confirmation"), "secret1");
  tester.tap(Key("signup-button"));
  // The offer to sign in with this address shows that the refusal has been handled, so its event
  // exists before the flush.
  ASSERT_TRUE(until([&] { return tester.exists(Key("signup_sign_in_with_this_email")); }));
  EXPECT_EQ(delivered("signup_failed"),
            (std::vector<std::string>{"email/password_mismatch", "email/email_taken"}));
}

}  // namespace
}  // namespace quelvo::testing
