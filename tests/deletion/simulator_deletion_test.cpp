// End to end against quelvo-sim: the throwaway account is deleted with its password and can no
// longer sign in, the provider account through the browser page and its grant, and the enrolment
// account links its identity with the e-mailed code first; the demo account is untouched.
#include <gtest/gtest.h>

#include <cstdlib>
#include <nlohmann/json.hpp>

#include "foundation/scheduler.h"
#include "services/my_api/account_deletion_api.h"
#include "services/my_api/account_deletion_gateway.h"
#include "services/my_api/endpoint_config.h"
#include "services/my_api/http/http_client.h"
#include "services/my_api/my_api.h"
#include "services/my_vpn/daemon_client.h"
#include "session/store_fixture.h"
#include "support/simulator_process.h"

namespace quelvo::testing {
namespace {

// Joins the real API client and gateway to a running simulator process, so requests go over actual
// sockets while the app's timers stay on the fake clock. Each test signs in first, because the
// gateway works for the account then signed in.
class SimulatorDeletion : public StoreTest {
 protected:
  SimulatorDeletion() {
    // Copied into a string at once, since the setenv call that follows may invalidate the pointer
    // getenv returned.
    if (const char* saved = std::getenv(kDaemonSocketEnv)) savedSocket_ = saved;
    setenv(kDaemonSocketEnv, sim.env("QUELVOVPN_SOCKET").c_str(), 1);
    MyAPI::resetForTest();
    MyAPI::installSession();
    MyAPI::_setSession(makeStore());
    MyAPI::hooks().endpoint.currentBase = [this] { return sim.desktopBase(); };
    EndpointConfig config = EndpointConfig::builtIn();
    // Challenge links are checked against the configured primary address and built from it. It has
    // to be the simulator's own base, or the browser links would lead elsewhere.
    config.api.primary = sim.desktopBase();
    EndpointConfig::setCurrentForTest(config);
  }
  ~SimulatorDeletion() override {
    MyAPI::resetForTest();
    EndpointConfig::resetForTest();
    // A variable that was unset before must be unset again, not left empty, so that later tests
    // see the same environment.
    if (savedSocket_) {
      setenv(kDaemonSocketEnv, savedSocket_->c_str(), 1);
    } else {
      unsetenv(kDaemonSocketEnv);
    }
  }
  // Socket replies arrive through the main loop and scheduled work through the fake clock, so both
  // are driven in turn until the task is done. Either one alone could leave the task waiting.
  template <class T>
  T await(const Task<T>& task) {
    EXPECT_TRUE(runMainLoopUntil([&] {
      clock.runUntilIdle();
      return task.done();
    })) << "the task did not finish";
    return task.get();
  }
  DataOrFailure<Nothing> signIn(const std::string& email, const std::string& password) {
    Task<DataOrFailure<Nothing>> signingIn =
        MyAPI::signIn(MyAPI::beginAuthenticationAttempt(), email, password);
    return await(signingIn);
  }
  AccountDeletionConfirmation capability() {
    Task<DataOrFailure<AccountDeletionConfirmation>> asking = gateway.capability();
    const auto confirmation = await(asking);
    EXPECT_TRUE(confirmation.isSuccess()) << confirmation.code().value_or("");
    // The check above does not stop the test, so a failure falls back to an empty record here
    // instead of reading a missing value. start() does the same.
    return confirmation.value().value_or(AccountDeletionConfirmation{});
  }
  AccountDeletionChallenge start(bool enroll) {
    Task<DataOrFailure<AccountDeletionChallenge>> starting = gateway.start(enroll, "en");
    const auto challenge = await(starting);
    EXPECT_TRUE(challenge.isSuccess()) << challenge.code().value_or("");
    return challenge.value().value_or(AccountDeletionChallenge{});
  }
  // Folds the status word and the failure code into one string, so a test can compare either with
  // a single check.
  std::string status(const AccountDeletionChallenge& challenge) {
    Task<DataOrFailure<AccountDeletionStatus>> polling = gateway.status(challenge);
    const auto answer = await(polling);
    return answer.isSuccess() ? answer.value()->status : answer.code().value_or("");
  }
  // What the browser does with the challenge's page.
  std::string openInBrowser(const std::string& uri) {
    BaseOptions options;
    // An error page also comes back as text this way, and the test judges the page by its content
    // and not by the HTTP status.
    options.validateStatus = acceptEveryStatus;
    options.responseType = ResponseType::Text;
    HttpClient browser(options);
    Task<HttpResponse> opening = browser.get(uri);
    return await(opening).bodyText();
  }
  DataOrFailure<Nothing> deleteWith(std::optional<AccountDeletionChallenge> challenge,
                                    const AccountDeletionConfirmation& confirmation,
                                    std::optional<std::string> password) {
    // The session is read at the moment of the call, so the request is tied to whoever is signed
    // in then.
    Task<DataOrFailure<Nothing>> deleting =
        gateway.deleteAccount(std::move(challenge), confirmation, std::move(password),
                              AccountDeletionApi::accountDeletionSession());
    return await(deleting);
  }

  // Started as a member, so the simulator is already running when the constructor body asks it for
  // its socket and base address.
  SimulatorProcess sim;
  AccountDeletionApiGateway gateway;

 private:
  std::optional<std::string> savedSocket_;
};

TEST_F(SimulatorDeletion, TheThrowawayAccountIsDeletedWithItsPassword) {
  ASSERT_TRUE(signIn("delete-me@quelvovpn.test", "delete1234").isSuccess());
  Task<AccountDeletionBilling> reading = AccountDeletionApi::getAccountDeletionBilling();
  const auto billing = await(reading);
  EXPECT_TRUE(billing.complete);
  EXPECT_EQ(billing.subscriptions.size(), 3u);
  const auto confirmation = capability();
  EXPECT_EQ(confirmation.mode, AccountDeletionMode::password);
  // A wrong password must cost nothing: the same session and confirmation are used again for the
  // deletion that succeeds on the next line.
  EXPECT_EQ(deleteWith(std::nullopt, confirmation, "wrong-pass").code(), "password_rejected");
  ASSERT_TRUE(deleteWith(std::nullopt, confirmation, "delete1234").isSuccess());
  // A successful deletion also signs out locally. The refused sign-in then shows that the account
  // is gone on the server too, and the demo sign-in that the others were left alone.
  EXPECT_FALSE(MyAPI::auth());
  EXPECT_FALSE(signIn("delete-me@quelvovpn.test", "delete1234").isSuccess());
  EXPECT_TRUE(signIn("demo@quelvovpn.test", "demo1234").isSuccess());
}

TEST_F(SimulatorDeletion, TheProviderAccountConfirmsInTheBrowser) {
  ASSERT_TRUE(signIn("provider-delete@quelvovpn.test", "provider1234").isSuccess());
  const auto confirmation = capability();
  ASSERT_EQ(confirmation.mode, AccountDeletionMode::providerConfirmation);
  const auto challenge = start(false);
  EXPECT_EQ(status(challenge), "created");
  // Too early, as nobody has opened the page yet. The refusal does not use up the challenge, which
  // is confirmed and spent below.
  EXPECT_EQ(deleteWith(challenge, confirmation, std::nullopt).code(), "confirmation_required");
  // Fetching the page is the whole confirmation in the simulator; the status moves from created to
  // verified without a further step.
  EXPECT_NE(openInBrowser(challenge.uri).find("Deletion confirmed"), std::string::npos);
  EXPECT_EQ(status(challenge), "verified");
  ASSERT_TRUE(deleteWith(challenge, confirmation, std::nullopt).isSuccess());
  EXPECT_FALSE(MyAPI::auth());
  EXPECT_FALSE(signIn("provider-delete@quelvovpn.test", "provider1234").isSuccess());
}

TEST_F(SimulatorDeletion, TheEnrolmentAccountLinksItsIdentityWithTheMailedCodeFirst) {
  ASSERT_TRUE(signIn("enrol-delete@quelvovpn.test", "enrol1234").isSuccess());
  ASSERT_EQ(capability().mode, AccountDeletionMode::identityEnrollmentRequired);
  const auto enrolment = start(true);
  // The simulator's page shows the code that has to be entered below.
  EXPECT_NE(openInBrowser(enrolment.uri).find("246810"), std::string::npos);
  // A wrong code leaves the enrolment challenge open, so the right one is accepted on the same
  // challenge.
  Task<DataOrFailure<Nothing>> wrongCode = gateway.enroll(enrolment, "111111");
  EXPECT_EQ(await(wrongCode).code(), "invalid_account_code");
  Task<DataOrFailure<Nothing>> enrolling = gateway.enroll(enrolment, "246810");
  ASSERT_TRUE(await(enrolling).isSuccess());
  // Asked again because linking the identity changes the mode on the server, and the deletion must
  // carry the new confirmation.
  const auto confirmation = capability();
  ASSERT_EQ(confirmation.mode, AccountDeletionMode::providerConfirmation);
  // The enrolment challenge has another purpose, so the deletion needs one of its own and a second
  // visit to the browser page.
  const auto challenge = start(false);
  openInBrowser(challenge.uri);
  ASSERT_TRUE(deleteWith(challenge, confirmation, std::nullopt).isSuccess());
  EXPECT_FALSE(MyAPI::auth());
}

}  // namespace
}  // namespace quelvo::testing
