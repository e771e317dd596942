/*
 * Drives the deletion of one account from asking for the required proof, through the browser
 * confirmation and its polling, to the final request. load() has to succeed before start() or
 * deleteAccount() does anything, and in provider mode deletion also waits until poll() has seen
 * the challenge verified. The session is read once in the constructor, and a different one later
 * ends the flow. Each request remembers generation_ and checks it after its wait; forget() and
 * beginRequest() raise the number, which makes older answers stale. busy_ keeps requests from
 * overlapping.
 */
#include "services/account_deletion_controller.h"

#include <exception>

#include "foundation/cancellation.h"
#include "foundation/exception_text.h"
#include "foundation/log.h"
#include "foundation/saturating.h"
#include "services/my_api/account_deletion_api.h"

namespace quelvo {
namespace {

constexpr Logger kAccountDeletionControllerLog("ACCOUNT_DELETE");

bool isSixDigits(std::string_view code) {
  if (code.size() != 6) return false;
  for (char c : code)
    if (c < '0' || c > '9') return false;
  return true;
}

// Also covers a successful answer without a value, which carries no code of its own.
std::string codeOf(const std::optional<std::string>& code) {
  return code.value_or(deletion_code::kConfirmationUnavailable);
}

bool browserMode(AccountDeletionMode mode) {
  return mode == AccountDeletionMode::identityEnrollmentRequired ||
         mode == AccountDeletionMode::providerConfirmation;
}

}  // namespace

AccountDeletionController::AccountDeletionController(
    std::shared_ptr<AccountDeletionGateway> gateway, Launcher launcher)
    : gateway_(std::move(gateway)),
      launcher_(std::move(launcher)),
      session_(AccountDeletionApi::accountDeletionSession()) {}

AccountDeletionController::~AccountDeletionController() { cancelTimer(); }

bool AccountDeletionController::isAlive() const {
  return !disposed_ && session_.sameAs(AccountDeletionApi::accountDeletionSession());
}

bool AccountDeletionController::isExpired() const {
  // No deadline means not expired; a deadline equal to the current time already counts as expired.
  return deadline_ && !(*deadline_ > scheduler().wallNow());
}

// Has a side effect: on a changed session it moves the flow to failed before it returns false. A
// merely outdated generation changes nothing.
bool AccountDeletionController::isCurrentFor(int64_t generation) {
  if (!isAlive()) {
    sessionChanged();
    return false;
  }
  return generation == generation_;
}

void AccountDeletionController::notify() {
  if (!disposed_) notifyListeners();
}

void AccountDeletionController::cancelTimer() {
  pollTimer_.cancel();
  pollTimer_ = {};
}

// Drops the challenge and outdates requests in flight. It leaves stage_, busy_, error_ and
// confirmation_ alone, so callers set what they need afterwards.
void AccountDeletionController::forget() {
  cancelTimer();
  challenge_.reset();
  deadline_.reset();
  ++generation_;
}

void AccountDeletionController::fail(std::string_view code) {
  // The listeners are told last, when the whole state is consistent. confirmation_ survives, so
  // start() can be tried again without load().
  forget();
  busy_ = false;
  error_ = std::string(code);
  stage_ = AccountDeletionStage::failed;
  notify();
}

void AccountDeletionController::schedule() {
  // Cancelling first keeps at most one timer. It fires once, and poll() calls schedule() again
  // after a usable answer.
  cancelTimer();
  if (!inForeground_ || disposed_ || !challenge_ || stage_ == AccountDeletionStage::enrolled ||
      stage_ == AccountDeletionStage::deleted)
    return;
  pollTimer_ = scheduler().after(kDeletionPollInterval, [this, alive = lifetime_.token()] {
    if (!alive) return;
    spawn(poll(), "deletion status poll");
  });
}

Task<void> AccountDeletionController::load() {
  if (busy_ || !isAlive()) co_return;
  const auto alive = lifetime_.token();
  forget();
  // Read after forget(), which has just raised the number; read earlier, it would make this
  // request's own answer stale.
  const int64_t g = generation_;
  busy_ = true;
  stage_ = AccountDeletionStage::loading;
  error_.reset();
  notify();
  Task<DataOrFailure<AccountDeletionConfirmation>> asking = gateway_->capability();
  const auto answer = co_await asking;
  if (!alive || !isCurrentFor(g)) co_return;
  busy_ = false;
  if (answer.isSuccess() && answer.value()) {
    confirmation_ = *answer.value();
    stage_ = AccountDeletionStage::ready;
    notify();
    co_return;
  }
  fail(codeOf(answer.code()));
}

Task<void> AccountDeletionController::start(std::string language) {
  if (busy_ || !isAlive() || !confirmation_ || !browserMode(confirmation_->mode) ||
      stage_ == AccountDeletionStage::outcomeUnknown)
    co_return;
  const auto alive = lifetime_.token();
  forget();
  const int64_t g = generation_;
  busy_ = true;
  error_.reset();
  notify();
  const bool enrolling = confirmation_->mode == AccountDeletionMode::identityEnrollmentRequired;
  Task<DataOrFailure<AccountDeletionChallenge>> starting =
      gateway_->start(enrolling, std::move(language));
  const auto answer = co_await starting;
  if (!alive || !isCurrentFor(g)) co_return;
  if (!answer.isSuccess() || !answer.value()) {
    fail(codeOf(answer.code()));
    co_return;
  }
  challenge_ = *answer.value();
  // Counted from the arrival of the answer on the local clock; an expiresIn of 300 gives a
  // deadline five minutes from now.
  deadline_ = saturatingPlus(scheduler().wallNow(), std::chrono::seconds(challenge_->expiresIn));
  stage_ = AccountDeletionStage::browserPending;
  notify();
  bool opened = false;
  try {
    Task<bool> launching = launcher_(challenge_->uri);
    opened = co_await launching;
  } catch (...) {
    // Lets a cancellation pass on. Any other exception leaves opened false and is reported as a
    // browser failure below.
    rethrowIfCancelled();
    kAccountDeletionControllerLog.warn("browser not opened: {}", describeCurrentException().type);
  }
  if (!alive || !isCurrentFor(g)) co_return;
  busy_ = false;
  if (!opened) {
    fail(deletion_code::kConfirmationBrowserFailed);
    co_return;
  }
  notify();
  schedule();
}

Task<void> AccountDeletionController::poll() {
  // pollInFlight_ holds a generation and not a flag, so a poll left over from an earlier challenge
  // doesn't block one for the new challenge.
  if ((pollInFlight_ && *pollInFlight_ == generation_) || busy_ || !inForeground_ || !isAlive() ||
      !challenge_)
    co_return;
  if (isExpired()) {
    fail(deletion_code::kConfirmationExpired);
    co_return;
  }
  const auto alive = lifetime_.token();
  const int64_t g = generation_;
  pollInFlight_ = g;
  Task<DataOrFailure<AccountDeletionStatus>> polling = gateway_->status(*challenge_);
  const auto answer = co_await polling;
  if (!alive) co_return;
  // Clears only its own mark. If poll 3 returns while poll 4 is waiting, the mark stays at 4.
  if (pollInFlight_ == g) pollInFlight_.reset();
  if (!isCurrentFor(g)) co_return;
  // Checked again, because the deadline may have passed during the wait.
  if (isExpired()) {
    fail(deletion_code::kConfirmationExpired);
    co_return;
  }
  if (!answer.isSuccess() || !answer.value()) {
    fail(codeOf(answer.code()));
    co_return;
  }
  const AccountDeletionStatus& status = *answer.value();
  if (status.expiresIn == 0) {
    fail(deletion_code::kConfirmationExpired);
    co_return;
  }
  const WallTime candidate = scheduler().wallNow() + std::chrono::seconds(status.expiresIn);
  // The deadline can only move closer: with 100 seconds left, a reply of 200 changes nothing and a
  // reply of 60 shortens it to 60.
  if (!deadline_ || candidate < *deadline_) deadline_ = candidate;
  if (status.status == "verified") {
    stage_ = confirmation_ && confirmation_->mode == AccountDeletionMode::identityEnrollmentRequired
                 ? AccountDeletionStage::emailCode
                 : AccountDeletionStage::providerVerified;
  } else if (status.status == "failed") {
    fail(deletion_code::kProviderConfirmationFailed);
    co_return;
  } else if (status.status == "consumed") {
    fail(deletion_code::kChallengeAlreadyUsed);
    co_return;
  } else {
    stage_ = AccountDeletionStage::browserPending;
  }
  notify();
  // Polling goes on after "verified" too, so a later expiry or use of the challenge is still
  // noticed.
  schedule();
}

Task<void> AccountDeletionController::enroll(std::string code) {
  if (busy_ || !isAlive() || !challenge_ || stage_ != AccountDeletionStage::emailCode) co_return;
  if (isExpired()) {
    fail(deletion_code::kConfirmationExpired);
    co_return;
  }
  // A malformed code costs no request, and the challenge and the poll timer stay, so the user can
  // type again.
  if (!isSixDigits(code)) {
    error_ = deletion_code::kInvalidAccountCode;
    notify();
    co_return;
  }
  const auto alive = lifetime_.token();
  const int64_t g = beginRequest();
  Task<DataOrFailure<Nothing>> enrolling = gateway_->enroll(*challenge_, std::move(code));
  const auto answer = co_await enrolling;
  if (!alive || !isCurrentFor(g)) co_return;
  busy_ = false;
  if (answer.isSuccess()) {
    forget();
    // The mode changes so that the next start() asks for a deletion challenge instead of another
    // enrollment.
    confirmation_ = AccountDeletionConfirmation{confirmation_->provider,
                                                AccountDeletionMode::providerConfirmation,
                                                confirmation_->grantRequired};
    stage_ = AccountDeletionStage::enrolled;
    notify();
    co_return;
  }
  // A wrong code keeps the challenge and the stage while time remains, and restarts the timer that
  // beginRequest() stopped.
  if (answer.code() == deletion_code::kInvalidAccountCode && !isExpired()) {
    error_ = deletion_code::kInvalidAccountCode;
    notify();
    schedule();
    co_return;
  }
  fail(codeOf(answer.code()));
}

Task<void> AccountDeletionController::deleteAccount(std::optional<std::string> password) {
  if (busy_ || disposed_ || !session_.sameAs(AccountDeletionApi::accountDeletionSession()) ||
      !confirmation_ || stage_ == AccountDeletionStage::outcomeUnknown)
    co_return;
  const AccountDeletionMode mode = confirmation_->mode;
  if (mode == AccountDeletionMode::unavailable ||
      mode == AccountDeletionMode::sessionConfirmationRequired ||
      mode == AccountDeletionMode::identityEnrollmentRequired)
    co_return;
  if (mode == AccountDeletionMode::providerConfirmation) {
    if (stage_ != AccountDeletionStage::providerVerified || !challenge_) co_return;
    if (isExpired()) {
      fail(deletion_code::kConfirmationExpired);
      co_return;
    }
  }
  const auto alive = lifetime_.token();
  const int64_t g = beginRequest();
  std::optional<AccountDeletionChallenge> challenge;
  if (mode == AccountDeletionMode::providerConfirmation) challenge = challenge_;
  Task<DataOrFailure<Nothing>> deleting =
      gateway_->deleteAccount(std::move(challenge), *confirmation_, std::move(password), session_);
  const auto answer = co_await deleting;
  if (!alive || disposed_) co_return;
  const AccountDeletionSession now = AccountDeletionApi::accountDeletionSession();
  // Deletion can sign the user out meanwhile. With revision 7 at the start, revision 8 and no
  // client id is still this flow; revision 8 with a client id isn't.
  const bool signedOut = now.revision == session_.revision + 1 && now.clientId.empty();
  // Tested before the generation, because a sign-out that reached sessionChanged() has raised it,
  // and the confirmed deletion would be lost.
  if (answer.isSuccess() && (session_.sameAs(now) || signedOut)) {
    forget();
    busy_ = false;
    stage_ = AccountDeletionStage::deleted;
    notify();
    co_return;
  }
  if (generation_ != g) co_return;
  if (!isAlive()) {
    sessionChanged();
    co_return;
  }
  const std::string code = codeOf(answer.code());
  if (code == deletion_code::kDeletionStatusUnavailable) {
    forget();
    busy_ = false;
    error_ = code;
    // start() and deleteAccount() refuse this stage, so the request isn't repeated blindly; load()
    // can leave it.
    stage_ = AccountDeletionStage::outcomeUnknown;
    notify();
    co_return;
  }
  fail(code);
}

void AccountDeletionController::foreground(bool flag) {
  inForeground_ = flag;
  cancelTimer();
  // Polls at once on return instead of waiting a full interval.
  if (flag && challenge_ && !busy_) spawn(poll(), "deletion status poll");
}

int64_t AccountDeletionController::beginRequest() {
  cancelTimer();
  // Unlike forget(), this keeps the challenge and its deadline, which the request needs, but drops
  // the answer of a running poll.
  const int64_t g = ++generation_;
  busy_ = true;
  error_.reset();
  notify();
  return g;
}

void AccountDeletionController::sessionChanged() {
  if (disposed_ || session_.sameAs(AccountDeletionApi::accountDeletionSession())) return;
  forget();
  // Without a confirmation, start() and deleteAccount() refuse to run.
  confirmation_.reset();
  busy_ = false;
  stage_ = AccountDeletionStage::failed;
  error_ = deletion_code::kAccountIdentityChanged;
  notify();
}

void AccountDeletionController::dispose() {
  // Set before forget() so that later answers neither notify nor start a timer.
  disposed_ = true;
  forget();
}

}  // namespace quelvo
