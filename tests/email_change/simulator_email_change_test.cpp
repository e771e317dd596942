// End to end against quelvo-sim: the demo account moves to another address with the code the
// simulator printed in its log, and keeps its session under the new tokens.
#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>

#include "services/email_change_api/email_change_api.h"
#include "services/my_api/my_api.h"
#include "services/my_vpn/daemon_client.h"
#include "session/store_fixture.h"
#include "support/simulator_process.h"

namespace quelvo::testing {
namespace {

// Joins the store fixture to a simulator process of its own, with MyAPI's session and base address
// pointed at that process.
class SimulatorEmailChange : public StoreTest {
 protected:
  SimulatorEmailChange() : sim(true) {
    // The old path is copied into a string before setenv runs, because the pointer from getenv may
    // not survive a change to the environment.
    if (const char* saved = std::getenv(kDaemonSocketEnv)) savedSocket_ = saved;
    setenv(kDaemonSocketEnv, sim.env("QUELVOVPN_SOCKET").c_str(), 1);
    MyAPI::resetForTest();
    MyAPI::installSession();
    MyAPI::_setSession(makeStore());
    MyAPI::hooks().endpoint.currentBase = [this] { return sim.desktopBase(); };
  }
  ~SimulatorEmailChange() override {
    MyAPI::resetForTest();
    // A variable that was unset must become unset again; writing an empty string would leave it
    // defined for later tests.
    if (savedSocket_) {
      setenv(kDaemonSocketEnv, savedSocket_->c_str(), 1);
    } else {
      unsetenv(kDaemonSocketEnv);
    }
  }
  // The simulator answers over the real main loop, while timers sit on the fixture's clock, so the
  // clock is drained at each check of the task.
  template <class T>
  T await(const Task<T>& task) {
    EXPECT_TRUE(runMainLoopUntil([&] {
      clock.runUntilIdle();
      return task.done();
    })) << "the task did not finish";
    return task.get();
  }

  // A success gives nullopt, so comparing with an expected code also fails when the call wrongly
  // went through.
  static std::optional<std::string> failureOf(
      const EmailChangeResult<EmailChangeChallenge>& result) {
    if (!result.failure) return std::nullopt;
    return result.failure->errorCode;
  }

  SimulatorProcess sim;

 private:
  std::optional<std::string> savedSocket_;
};

TEST_F(SimulatorEmailChange, TheDemoAccountMovesWithTheCodeFromTheLog) {
  ASSERT_TRUE(
      await(MyAPI::signIn(MyAPI::beginAuthenticationAttempt(), "demo@quelvovpn.test", "demo1234"))
          .isSuccess());
  // Taken after sign-in and compared again at the end: moving the address must not count as a
  // change of account.
  const int64_t revision = MyAPI::accountRevision().value();
  const EmailChangeApiGateway gateway = EmailChangeApiGateway::overMyApi();

  const auto state = await(gateway.state());
  ASSERT_TRUE(state.ok());
  EXPECT_EQ(state.value->email, "demo@quelvovpn.test");
  EXPECT_EQ(state.value->confirm, EmailChangeConfirm::password);
  // The refused attempt comes first, which also shows that a wrong password does not block the
  // correct start after it.
  EXPECT_EQ(failureOf(await(gateway.start("en", "moved@quelvovpn.test", "wrong", "profile"))),
            "invalid_password");

  const auto started = await(gateway.start("en", "moved@quelvovpn.test", "demo1234", "profile"));
  ASSERT_TRUE(started.ok());
  EXPECT_EQ(started.value->resendIn, 60);
  std::smatch found;
  // The log needs a named string: std::smatch holds iterators into the searched text, and found[1]
  // is still read after the search.
  const std::string log = sim.log();
  ASSERT_TRUE(std::regex_search(log, found, std::regex("moved@quelvovpn\\.test: ([0-9]{6})")))
      << log;

  const auto confirmed = await(gateway.confirm(started.value->challengeId, found[1].str()));
  ASSERT_TRUE(confirmed.ok());
  EXPECT_EQ(confirmed.value->email, "moved@quelvovpn.test");
  // The account key stays the same while the email claim in the access token changes, so the
  // account is not identified by its address.
  EXPECT_EQ(MyAPI::accountKey(), "client-demo-1");
  EXPECT_EQ(MyAPI::_savedClaims(MyAPI::_accessToken()).value("email", ""), "moved@quelvovpn.test");
  EXPECT_EQ(MyAPI::accountRevision().value(), revision);

  // The new tokens are the session's: the backend now knows the account by its new address.
  const auto after = await(gateway.state());
  ASSERT_TRUE(after.ok());
  EXPECT_EQ(after.value->email, "moved@quelvovpn.test");
}

}  // namespace
}  // namespace quelvo::testing
