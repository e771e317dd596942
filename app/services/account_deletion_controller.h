#pragma once
// One attempt to delete the signed-in account, as a state the delete-account page rebuilds from:
// the proof the backend wants, the browser confirmation polled every 3 s while the application is
// in the foreground, its expiry, an enrolment's e-mail code and the deletion. It is bound to the
// account session of its construction and never acts for another; it never retries a request by
// itself. Backend steps go through an AccountDeletionGateway, the browser through a launcher.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "foundation/lifetime.h"
#include "foundation/notifier.h"
#include "foundation/scheduler.h"
#include "foundation/task.h"
#include "services/account_deletion.h"
#include "services/my_api/account_deletion_gateway.h"

namespace quelvo {

inline constexpr auto kDeletionPollInterval = std::chrono::seconds(3);

enum class AccountDeletionStage {
  loading,
  ready,
  browserPending,
  emailCode,
  enrolled,
  providerVerified,
  deleted,
  failed,
  outcomeUnknown,
};

class AccountDeletionController : public ChangeNotifier {
 public:
  // Opens a URI in the external browser; true when it opened.
  using Launcher = std::function<Task<bool>(std::string uri)>;

  AccountDeletionController(std::shared_ptr<AccountDeletionGateway> gateway, Launcher launcher);
  ~AccountDeletionController() override;

  const AccountDeletionSession& session() const { return session_; }
  const std::optional<AccountDeletionConfirmation>& confirmation() const { return confirmation_; }
  AccountDeletionStage stage() const { return stage_; }
  const std::optional<std::string>& error() const { return error_; }
  bool busy() const { return busy_; }
  const std::optional<AccountDeletionChallenge>& challenge() const { return challenge_; }
  const std::optional<WallTime>& deadline() const { return deadline_; }
  bool inForeground() const { return inForeground_; }

  Task<void> load();
  Task<void> start(std::string language);
  Task<void> poll();
  Task<void> enroll(std::string code);
  Task<void> deleteAccount(std::optional<std::string> password);
  void foreground(bool flag);
  void sessionChanged();
  void dispose();

  // Derived tests.
  bool isAlive() const;
  bool isExpired() const;
  bool isCurrentFor(int64_t generation);

 private:
  void notify();
  void forget();
  void fail(std::string_view code);
  void schedule();
  void cancelTimer();
  // Stops the poll and starts a busy request of a new generation, which it answers.
  int64_t beginRequest();

  std::shared_ptr<AccountDeletionGateway> gateway_;
  Launcher launcher_;
  AccountDeletionSession session_;
  std::optional<AccountDeletionConfirmation> confirmation_;
  AccountDeletionStage stage_ = AccountDeletionStage::loading;
  std::optional<std::string> error_;
  bool busy_ = false;
  bool disposed_ = false;
  bool inForeground_ = true;
  std::optional<int64_t> pollInFlight_;
  int64_t generation_ = 0;
  TimerHandle pollTimer_;
  std::optional<AccountDeletionChallenge> challenge_;
  std::optional<WallTime> deadline_;
  LifetimeGuard lifetime_;
};

}  // namespace quelvo
