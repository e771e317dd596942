#pragma once
// The tap on the main control and the one connect operation every home flow uses: capture who
// owns the connect, admit it, resolve a fresh copy of the service, call the engine under a cap,
// re-check ownership after every wait, and turn the outcome into the control's state and the
// home error.
#include <chrono>
#include <memory>
#include <string>

#include "pages/home/home_context.h"

namespace quelvo {

constexpr auto kKestrixConnectCap = std::chrono::seconds(180);
constexpr auto kConnectCap = std::chrono::seconds(75);
constexpr auto kFreshServicesLimit = std::chrono::seconds(8);
constexpr auto kFreshServicesFastLimit = std::chrono::milliseconds(2500);
inline constexpr const char* kOwnershipChanged = "Autofix ownership changed";

// The home error key of a refused connect's failure text, first matching row first.
std::string failureKeyFor(const std::string& text, const ActiveService& service);

class ConnectOperation {
 public:
  explicit ConnectOperation(HomeContext& context) : ctx_(context) {}

  Task<void> _pressConnectButton();
  Task<void> _connect(HomeConnectArgs args);
  Task<ActiveServicePtr> _freshServiceForConnect(OwnerCheck isCurrent);
  Task<bool> _nopayConnectOwn();

  struct Run;

 private:
  static Task<void> _connectIssued(std::shared_ptr<Run> run);
  static Task<void> refused(std::shared_ptr<Run> run, ActiveServicePtr service,
                            ConnectResult result);
  static void cancelPreAdmission(const std::shared_ptr<Run>& run);
  static void cancelPending(const std::shared_ptr<Run>& run);
  // Hands the caller the cancel of the attempt and its test (the run's `pending` flag).
  static void offerPendingAttempt(const std::shared_ptr<Run>& run,
                                  void (*cancel)(const std::shared_ptr<Run>&), bool Run::*pending);
  static Task<void> observeCancelledProducer(std::shared_ptr<Run> run);
  static Task<void> followEngineCall(std::shared_ptr<Run> run, Task<ConnectResult> call);
  static Task<void> checkOffline(std::shared_ptr<Run> run);
  static Task<void> abortConnectOffline(std::shared_ptr<Run> run);
  static Task<void> awaitPendingAbort(std::shared_ptr<Run> run);
  // The operation lost its owner: awaits the pending abort and, when the account changed under
  // it and nothing newer took the control, shows the tunnel as the engine reads it.
  static Task<void> endQuietly(std::shared_ptr<Run> run);
  Task<ActiveServicePtr> applyFreshAnswer(ServicesRead answer, std::string selectedId,
                                          bool background);

  HomeContext& ctx_;
};

}  // namespace quelvo
