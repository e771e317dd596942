// The deletion flow over a fake gateway and fake time: polling only in the foreground and never
// twice at once, a deadline that only moves earlier, the e-mail code checked before any request,
// an unknown outcome that ends the flow, and nothing for another account or after dispose.
#include <gtest/gtest.h>

#include <deque>

#include "fakes/unsigned_jwt.h"
#include "services/account_deletion_controller.h"
#include "services/my_api/my_api.h"

namespace quelvo::testing {
namespace {

using namespace std::chrono_literals;

// The literal prefix plus 43 more characters, 47 in all, the shape that the record tests accept
// for a challenge id. FakeGateway hands it out as it stands, without going through the parser.
const std::string kDeletionControllerId = "p05_" + std::string(43, 'd');

// Wraps a failure code in a task that is already finished, so that the controller sees the refusal
// without the test moving the clock. T is the type the gateway call would have returned on
// success.
template <class T>
Task<DataOrFailure<T>> failing(const char* code) {
  return readyTask(deletionFailure<T>(code));
}

// Writes down each call before it answers, so that a test can check both the order of the requests
// and that none was sent. The reply settings are public and read at the moment of the call, so a
// test may change them in the middle of a flow and the next call follows them.
class FakeGateway : public AccountDeletionGateway {
 public:
  std::vector<std::string> calls;
  // capability() also derives the provider from this: password mode reports "regular", any other
  // mode reports "google".
  AccountDeletionMode mode = AccountDeletionMode::providerConfirmation;
  // Status answers: held ones wait for the test; otherwise `status` answers at once.
  bool holdStatus = false;
  // A deque leaves earlier completers where they are when another is added, so a test can complete
  // the front one later.
  std::deque<Completer<DataOrFailure<AccountDeletionStatus>>> held;
  std::string statusWord = "created";
  int64_t secondsLeft = 300;
  // While this is set, start() returns its unfinished future, which lets a test change the session
  // before the answer arrives.
  std::optional<Completer<DataOrFailure<AccountDeletionChallenge>>> heldStart;
  // A function and not a stored value, because a reply may have to do something when the request
  // arrives, such as signing the account out.
  std::function<Task<DataOrFailure<Nothing>>()> deleteReply = [] {
    return readyTask(DataOrFailure<Nothing>::data());
  };
  std::function<Task<DataOrFailure<Nothing>>()> enrollReply = [] {
    return readyTask(DataOrFailure<Nothing>::data());
  };

  Task<DataOrFailure<AccountDeletionConfirmation>> capability() override {
    calls.push_back("capability");
    return readyTask(DataOrFailure<AccountDeletionConfirmation>::data(
        {mode == AccountDeletionMode::password ? "regular" : "google", mode, false}));
  }
  // The entry tells an enrolment start from a deletion start, and the purpose in the answer
  // follows the same flag. The 300 seconds of the challenge are where the tests' first deadline
  // comes from.
  Task<DataOrFailure<AccountDeletionChallenge>> start(bool enroll, std::string) override {
    calls.push_back(enroll ? "start enrol" : "start");
    if (heldStart) return heldStart->future();
    return readyTask(DataOrFailure<AccountDeletionChallenge>::data(
        {kDeletionControllerId,
         "https://api.quelvovpn.test/api/account/oauth-action/browser?challenge_id=" +
             kDeletionControllerId,
         enroll ? kDeletionPurposeEnroll : kDeletionPurposeDelete, 300}));
  }
  Task<DataOrFailure<AccountDeletionStatus>> status(AccountDeletionChallenge) override {
    calls.push_back("status");
    if (holdStatus) {
      held.emplace_back();
      return held.back().future();
    }
    return readyTask(DataOrFailure<AccountDeletionStatus>::data({statusWord, secondsLeft}));
  }
  Task<DataOrFailure<Nothing>> enroll(AccountDeletionChallenge, std::string code) override {
    calls.push_back("enroll " + code);
    return enrollReply();
  }
  Task<DataOrFailure<Nothing>> deleteAccount(std::optional<AccountDeletionChallenge> challenge,
                                             AccountDeletionConfirmation,
                                             std::optional<std::string> password,
                                             AccountDeletionSession) override {
    // A challenge takes precedence and the password is then not recorded. Without a challenge the
    // entry carries the password, so "delete secret-pass" proves which one was passed on.
    calls.push_back(challenge ? "delete with challenge" : "delete " + password.value_or(""));
    return deleteReply();
  }
  size_t count(const std::string& call) const {
    return static_cast<size_t>(std::count(calls.begin(), calls.end(), call));
  }
};

// Signs in an account, then builds the controller over the fake gateway with a browser callback
// that only records the link. Time moves only through the fake clock, so a poll can fire only when
// a test lets it.
class DeletionController : public ::testing::Test {
 protected:
  DeletionController() {
    MyAPI::resetForTest();
    signInAs("acc-a", "sid-a");
    controller = std::make_unique<AccountDeletionController>(gateway, [this](std::string uri) {
      opened.push_back(uri);
      // The member is read each time a link is opened, so a test can still turn it off after the
      // controller has been built. The cast hands over a temporary, not the member.
      return readyTask(bool(browserOpens));
    });
    subscription = controller->addListener([this] { ++notified; });
  }
  ~DeletionController() override {
    controller->dispose();
    controller.reset();
    MyAPI::resetForTest();
  }
  // Puts an unsigned token with these two claims in place. Calling it again with the same client
  // id and another sid stands for a new session of the same account.
  void signInAs(const std::string& clientId, const std::string& sid) {
    MyAPI::_setAccessToken(fakes::makeUnsignedJwt({.clientId = clientId, .sid = sid}));
  }
  // Runs what is due now without moving the time forward. A task that still waits for a timer or a
  // held completer therefore fails the check here instead of hanging the test.
  void run(Task<void> task) {
    clock.runUntilIdle();
    ASSERT_TRUE(task.done());
    task.get();
  }
  // Loaded and with an open, polled browser confirmation.
  void startBrowser(AccountDeletionMode mode = AccountDeletionMode::providerConfirmation) {
    // The mode has to be set before load(), which asks for the capability, and start() needs the
    // ready stage that load() leaves. No time passes in here, so on return the first poll is still
    // three seconds away.
    gateway->mode = mode;
    run(controller->load());
    ASSERT_EQ(controller->stage(), AccountDeletionStage::ready);
    run(controller->start("en"));
    ASSERT_EQ(controller->stage(), AccountDeletionStage::browserPending);
    ASSERT_FALSE(controller->busy());
  }
  // Counts from the moment of the call. A deadline that must stay the same across a clock advance
  // has to be stored in a variable first.
  WallTime in(std::chrono::seconds s) const { return clock.wallNow() + s; }

  // Declared first, so it exists before the controller is built and is destroyed after it.
  ScopedFakeScheduler clock;
  std::shared_ptr<FakeGateway> gateway = std::make_shared<FakeGateway>();
  std::vector<std::string> opened;
  bool browserOpens = true;
  std::unique_ptr<AccountDeletionController> controller;
  Subscription subscription;
  int notified = 0;
};

// The 30 seconds in the background would hold ten polls, and none may be sent. Coming back polls
// at once without any time passing, and the interval counts anew from there: nothing after 2.9 s,
// the next poll at 3.0 s.
TEST_F(DeletionController, PollsEveryThreeSecondsOnlyInTheForeground) {
  startBrowser();
  EXPECT_EQ(opened.size(), 1u);
  EXPECT_EQ(gateway->count("status"), 0u);
  clock.advance(3s);
  EXPECT_EQ(gateway->count("status"), 1u);
  controller->foreground(false);
  clock.advance(30s);
  EXPECT_EQ(gateway->count("status"), 1u) << "polled in the background";
  controller->foreground(true);
  clock.runUntilIdle();
  EXPECT_EQ(gateway->count("status"), 2u) << "no poll on return";
  clock.advance(2900ms);
  EXPECT_EQ(gateway->count("status"), 2u);
  clock.advance(100ms);
  EXPECT_EQ(gateway->count("status"), 3u);
}

// Counted from the start, the deadline is 300 s. The poll at 3 s reports 200 s left, which gives
// 203 s and is taken. The poll at 6 s reports 250 s left, which would give 256 s and is ignored.
TEST_F(DeletionController, TheDeadlineOnlyMovesEarlierAndZeroSecondsLeftExpires) {
  startBrowser();
  EXPECT_EQ(controller->deadline(), in(300s));
  gateway->statusWord = "verified";
  gateway->secondsLeft = 200;
  clock.advance(3s);
  EXPECT_EQ(controller->stage(), AccountDeletionStage::providerVerified);
  const WallTime earlier = clock.wallNow() + 200s;
  EXPECT_EQ(controller->deadline(), earlier);
  gateway->secondsLeft = 250;
  clock.advance(3s);
  EXPECT_EQ(controller->deadline(), earlier);
  // At 9 s the stored deadline is still 194 s away, so it is the backend's zero that ends the flow
  // here, not the controller's own clock.
  gateway->secondsLeft = 0;
  clock.advance(3s);
  EXPECT_EQ(controller->stage(), AccountDeletionStage::failed);
  EXPECT_EQ(controller->error(), "confirmation_expired");
  const size_t polls = gateway->count("status");
  clock.advance(30s);
  EXPECT_EQ(gateway->count("status"), polls) << "a failed flow went on polling";
}

TEST_F(DeletionController, TheEmailCodeIsCheckedBeforeAnyRequestAndEnrolmentSwitchesTheMode) {
  startBrowser(AccountDeletionMode::identityEnrollmentRequired);
  EXPECT_EQ(gateway->calls.at(1), "start enrol");
  gateway->statusWord = "verified";
  clock.advance(3s);
  ASSERT_EQ(controller->stage(), AccountDeletionStage::emailCode);
  // One digit short, one too many, a letter, and six digits that are not ASCII. The last would
  // pass a check that counts characters or accepts any Unicode digit.
  for (const char* code : {"12345", "1234567", "12345a", "١٢٣٤٥٦"}) {
    SCOPED_TRACE(code);
    run(controller->enroll(code));
    EXPECT_EQ(controller->error(), "invalid_account_code");
    EXPECT_EQ(controller->stage(), AccountDeletionStage::emailCode);
  }
  EXPECT_EQ(gateway->count("enroll 12345"), 0u);
  const size_t polls = gateway->count("status");
  // A refused code must leave the poll timer running, because the challenge is still open while
  // the user corrects the code.
  clock.advance(3s);
  EXPECT_EQ(gateway->count("status"), polls + 1) << "polling stopped";

  // A well-formed code that the backend refuses ends in the same state as one refused locally, so
  // the user can try again on the same challenge.
  gateway->enrollReply = [] { return failing<Nothing>("invalid_account_code"); };
  run(controller->enroll("654321"));
  EXPECT_EQ(controller->error(), "invalid_account_code");
  EXPECT_EQ(controller->stage(), AccountDeletionStage::emailCode);
  gateway->enrollReply = [] { return readyTask(DataOrFailure<Nothing>::data()); };
  run(controller->enroll("123456"));
  EXPECT_EQ(controller->stage(), AccountDeletionStage::enrolled);
  // The fake would still answer identityEnrollmentRequired, so the new mode comes from the
  // controller itself and not from asking for the capability again.
  EXPECT_EQ(controller->confirmation()->mode, AccountDeletionMode::providerConfirmation);
  EXPECT_FALSE(controller->challenge());
  const size_t after = gateway->count("status");
  clock.advance(30s);
  EXPECT_EQ(gateway->count("status"), after) << "polled after the enrolment";
  // With the switched mode the next start must ask for a deletion challenge, recorded as "start"
  // and not as "start enrol".
  run(controller->start("en"));
  EXPECT_EQ(gateway->calls.back(), "start");
}

TEST_F(DeletionController, TheCheckButtonDuringATimedPollSendsNothing) {
  startBrowser();
  gateway->holdStatus = true;
  clock.advance(3s);
  ASSERT_EQ(gateway->count("status"), 1u);
  // run() requires this task to finish although the first poll is still held, so a second poll has
  // to return at once and not wait for the running one.
  run(controller->poll());
  controller->foreground(true);  // a resume while the poll runs
  clock.runUntilIdle();
  EXPECT_EQ(gateway->count("status"), 1u);
  // "launched" keeps the flow in browserPending, so the controller has to arm the timer for
  // another poll once this answer is in.
  gateway->held.front().complete(DataOrFailure<AccountDeletionStatus>::data({"launched", 290}));
  clock.runUntilIdle();
  EXPECT_EQ(controller->stage(), AccountDeletionStage::browserPending);
  clock.advance(3s);
  EXPECT_EQ(gateway->count("status"), 2u) << "the timer was not armed again after the poll";
}

// In the background no poll reports the expiry, so the stage still says verified. At 403 s the 300
// s deadline has passed, and deleteAccount() must notice this itself before it sends anything.
TEST_F(DeletionController, AProviderDeletionAfterTheDeadlineSendsNothing) {
  startBrowser();
  gateway->statusWord = "verified";
  clock.advance(3s);
  ASSERT_EQ(controller->stage(), AccountDeletionStage::providerVerified);
  controller->foreground(false);
  clock.jumpWallClock(400s);
  run(controller->deleteAccount(std::nullopt));
  EXPECT_EQ(controller->error(), "confirmation_expired");
  EXPECT_EQ(gateway->count("delete with challenge"), 0u);
}

// After this code the account may or may not be gone, so neither a second deletion nor a new start
// may reach the gateway. Comparing the whole call list catches a request of any kind.
TEST_F(DeletionController, AnUnknownOutcomeEndsTheFlowForStartAndDelete) {
  gateway->mode = AccountDeletionMode::password;
  run(controller->load());
  gateway->deleteReply = [] { return failing<Nothing>("deletion_status_unavailable"); };
  run(controller->deleteAccount("secret-pass"));
  EXPECT_EQ(controller->stage(), AccountDeletionStage::outcomeUnknown);
  EXPECT_EQ(controller->error(), "deletion_status_unavailable");
  const auto calls = gateway->calls;
  run(controller->deleteAccount("secret-pass"));
  run(controller->start("en"));
  EXPECT_EQ(gateway->calls, calls);
}

TEST_F(DeletionController, ADeletionThatSignedUsOutCountsAsDone) {
  gateway->mode = AccountDeletionMode::password;
  run(controller->load());
  // Drops the token and raises the revision before the success is returned. The controller then
  // sees a session other than the one it began with, and must still report deleted and not
  // account_identity_changed.
  gateway->deleteReply = [] {
    MyAPI::_setAccessToken(std::nullopt);
    MyAPI::_raiseAccountRevision();
    return readyTask(DataOrFailure<Nothing>::data());
  };
  run(controller->deleteAccount("secret-pass"));
  EXPECT_EQ(gateway->calls.back(), "delete secret-pass");
  EXPECT_EQ(controller->stage(), AccountDeletionStage::deleted);
  EXPECT_FALSE(controller->busy());
}

TEST_F(DeletionController, AnotherAccountEndsTheFlowAndLaterResultsAreIgnored) {
  gateway->mode = AccountDeletionMode::providerConfirmation;
  run(controller->load());
  gateway->heldStart.emplace();
  Task<void> starting = controller->start("en");
  // The client id stays the same and only the sid differs, which is enough to end the flow.
  signInAs("acc-a", "sid-other");  // the same account's new session
  controller->sessionChanged();
  EXPECT_EQ(controller->stage(), AccountDeletionStage::failed);
  EXPECT_EQ(controller->error(), "account_identity_changed");
  EXPECT_FALSE(controller->confirmation());
  // The answer to the old session's start arrives after the flow has failed. It must not open the
  // browser or bring the flow back to life, yet the waiting task still has to finish.
  gateway->heldStart->complete(DataOrFailure<AccountDeletionChallenge>::data(
      {kDeletionControllerId, "https://api.quelvovpn.test/x", kDeletionPurposeDelete, 300}));
  run(std::move(starting));
  EXPECT_TRUE(opened.empty());
  EXPECT_EQ(controller->stage(), AccountDeletionStage::failed);
  // The failed stage is final for this controller: neither call adds to the two requests made
  // before the session changed.
  run(controller->load());
  run(controller->deleteAccount("x"));
  EXPECT_EQ(gateway->calls, (std::vector<std::string>{"capability", "start"}));
}

// The gateway did hand out a challenge, but a page nobody could see is no use, so the controller
// drops it along with the failure.
TEST_F(DeletionController, ABrowserThatDoesNotOpenFailsTheStart) {
  browserOpens = false;
  gateway->mode = AccountDeletionMode::providerConfirmation;
  run(controller->load());
  run(controller->start("en"));
  EXPECT_EQ(controller->error(), "confirmation_browser_failed");
  EXPECT_FALSE(controller->challenge());
}

TEST_F(DeletionController, AfterDisposeNoTimerFiresAndNoListenerHears) {
  startBrowser();
  // Taken before dispose(), so a notification sent by dispose() itself would also fail the test.
  // The fixture's destructor disposes once more, so a second call has to be harmless.
  const int before = notified;
  controller->dispose();
  clock.advance(30s);
  EXPECT_EQ(gateway->count("status"), 0u);
  run(controller->load());
  controller->foreground(true);
  clock.runUntilIdle();
  EXPECT_EQ(notified, before);
}

}  // namespace
}  // namespace quelvo::testing
