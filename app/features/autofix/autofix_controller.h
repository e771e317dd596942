#pragma once
// One automatic fix for one service while the fixer is open: measure, report, the server's
// attempt and its solutions, apply, reconnect and the traffic verdict. It never touches the tunnel
// or the navigation itself: home hands it the operations that do, and it decides when to call
// them. A change notifier; the page rebuilds from its public state.
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "features/autofix/autofix_device_report.h"
#include "features/autofix/autofix_network.h"
#include "foundation/notifier.h"
#include "foundation/task.h"
#include "models/autofix_records.h"
#include "models/vpn_package_model.h"
#include "services/my_api/account_request_scope.h"

namespace quelvo {

inline constexpr auto kAutofixPollInterval = std::chrono::milliseconds(1500);
inline constexpr auto kAutofixPollLimit = std::chrono::seconds(150);
inline constexpr auto kAutofixNetworkCheckLimit = std::chrono::seconds(90);
inline constexpr auto kAutofixReportLimit = std::chrono::seconds(4);
inline constexpr auto kAutofixReconnectLimit = std::chrono::seconds(300);
inline constexpr auto kAutofixAliveCheckLimit = std::chrono::seconds(20);
inline constexpr auto kAutofixForceStopLimit = std::chrono::seconds(40);
inline constexpr auto kAutofixPlaceNamesLimit = std::chrono::seconds(6);
inline constexpr auto kAutofixEntryOptionsLimit = std::chrono::seconds(3);
inline constexpr int kAutofixPollFailuresAllowed = 3;

enum class AutofixPhase {
  idle,
  preparing,
  noInternet,
  starting,
  checking,
  ready,
  noSolution,
  failed,
  applying,
  reconnecting,
  done,
  notHelped,
  unconfirmed,
  checkout,
  tunnelStuck,
  forceStopping
};
// The member name ("tunnelStuck"), as telemetry carries it.
std::string_view phaseName(AutofixPhase phase);
bool isWaitingPhase(AutofixPhase phase);

// The eleven ways the controller calls into home, by what it does with each.
struct AutofixCallbacks {
  std::function<Task<AutofixNetworkFacts>()> networkCheck;
  std::function<Task<std::optional<AutofixDeviceReport>>()> collectDevice;
  std::function<Task<bool>()> aliveNow;
  std::function<Task<std::optional<bool>>()> reconnectForSolution;
  std::function<Task<std::optional<bool>>(std::string)> reconnectWithProtocol;
  std::function<Task<std::optional<bool>>()> reconnectWhenReady;
  std::function<Task<bool>()> forceStop;
  std::function<Task<void>()> restore;
  std::function<bool()> offForCheck;
  std::function<void()> reportedAllOk;
  std::function<Task<void>(AutofixPurchase)> checkout;
};

// Region slug to its catalogue city names (language code, name).
using AutofixPlaceNames = std::map<std::string, std::vector<std::pair<std::string, std::string>>>;

class AutofixController : public ChangeNotifier,
                          public std::enable_shared_from_this<AutofixController> {
 public:
  AutofixController(std::string serviceId, AutofixCallbacks callbacks);
  ~AutofixController() override;

  const std::string& serviceId() const { return serviceId_; }
  const AutofixCallbacks& callbacks() const { return callbacks_; }

  // ---- the flow ----
  virtual void start();
  virtual void apply(int64_t choice);
  virtual void connectWhenReady(bool userAsked = true);
  virtual void stopAndReconnect();
  // Home's window with the tunnel held off ran out: fails a waiting run with "timeout".
  virtual void expireCheck();
  virtual Task<void> restoreIfNeeded();
  void dispose();

  // ---- what the page and home read ----
  virtual AutofixPhase phase() const { return phase_; }
  virtual std::optional<AutofixNetworkFacts> facts() const { return networkFacts_; }
  // The server's state reported "all_ok".
  virtual bool serverAllOk() const { return state_ && state_->allOk; }
  const std::optional<AutofixState>& state() const { return state_; }
  const std::optional<std::string>& error() const { return error_; }
  const std::optional<int64_t>& details() const { return details_; }
  const std::optional<int64_t>& choice() const { return choice_; }
  const std::optional<std::string>& attemptId() const { return attemptId_; }
  std::optional<AutofixDeviceReport> deviceReport() const;
  bool isCurrentAccount() const;
  bool stopFailed() const { return stopFailed_; }
  bool carried() const { return carried_; }
  bool disposed() const { return disposed_; }
  int64_t reconnectGeneration() const { return reconnectGeneration_; }
  const std::optional<std::string>& unknownReason() const { return unknownReason_; }
  // Index 0 the solution, i the alternative i - 1.
  std::optional<AutofixSolution> option(int64_t index) const;
  virtual std::optional<AutofixSolution> chosen() const { return option(choice_.value_or(0)); }
  // "failed" when failed, else the state's status code, "starting" without a state.
  std::string closeStatus() const;
  std::string placeName(const AutofixPlace& place, const std::string& language) const;

  // Handed to each reconnect: true while no later reconnect began.
  virtual bool reconnectWanted() const { return wantedGeneration_ == reconnectGeneration_; }
  virtual void noteUnknownReason(std::string reason) { unknownReason_ = std::move(reason); }

  // Sends an autofix event with the attempt id, the extra properties, the fix id and the kind.
  void event(const std::string& name, const nlohmann::ordered_json& extra = {},
             std::optional<AutofixKind> kind = std::nullopt) const;

  // The device report without network facts (service id, protocol wire name in use).
  static Task<AutofixDeviceReport> collectDevice(std::string serviceId, std::string protocol);
  static Task<AutofixPlaceNames> catalogPlaceNames(std::optional<AccountRequestScope> scope);
  // Matches "zh-Hant-TW" with "cn": the first part of the code, "cn" read as "zh".
  static bool sameLanguage(std::string_view a, std::string_view b);

  // Where the "ui_action" operation events go (the telemetry facade by default).
  using OperationRecorder = std::function<void(std::string name, nlohmann::ordered_json props)>;
  static OperationRecorder& operationRecorder();
  static void resetForTest();

 protected:
  // Stores the phase, reports it and notifies; nothing once disposed or for another account.
  void _set(AutofixPhase phase);
  void _fail(const std::optional<std::string>& code, const std::optional<int64_t>& details = {});
  void _operation(const std::string& reason) const;
  bool _runCurrent(int64_t run) const;

 private:
  Task<void> _start();
  Task<void> _poll(int64_t run, std::string fixId);
  Task<void> _settle(AutofixState state, int64_t run);
  Task<void> _apply(int64_t choice);
  // The checkout phase, and the purchase's checkout when there is one; its failure is ignored.
  Task<void> _checkout(std::optional<AutofixPurchase> purchase);
  Task<void> _connectWhenReady(bool userAsked);
  Task<void> _stopAndReconnect();
  struct Carried {
    std::optional<bool> verdict;
    bool timedOut = false;
  };
  Task<Carried> _carry(std::function<Task<std::optional<bool>>()> operation);
  void _finishTraffic(std::optional<bool> verdict, std::optional<std::string> attemptId,
                      std::optional<std::string> fixId, int64_t run,
                      std::optional<AutofixKind> kind, bool timedOut);
  Task<void> _ensurePlaces();
  // The offer to buy a domestic entry in front of this service in place of a route change; none
  // on any error or for a stale run.
  Task<std::optional<AutofixSolution>> _synthesizePaidRussianRouteSolution(int64_t run);

 protected:
  // The public state; protected so that a scripted stand-in run can set it.
  std::string serviceId_;
  AutofixCallbacks callbacks_;
  int64_t accountRevision_;
  std::string accountOwner_;
  AccountRequestScope scope_;
  AutofixPhase phase_ = AutofixPhase::idle;
  std::optional<AutofixState> state_;
  std::optional<std::string> error_;
  std::optional<int64_t> details_;
  std::optional<int64_t> choice_;
  std::optional<std::string> attemptId_;
  std::optional<AutofixNetworkFacts> networkFacts_;
  std::optional<AutofixDeviceReport> deviceReport_;
  AutofixPlaceNames placeNames_;
  bool placesLoaded_ = false;
  int64_t run_ = 0;
  int64_t reconnectGeneration_ = 0;
  std::optional<std::string> unknownReason_;
  bool carried_ = false;
  bool restored_ = false;
  bool stopFailed_ = false;
  bool disposed_ = false;
  int64_t wantedGeneration_ = 0;
};
using AutofixControllerPtr = std::shared_ptr<AutofixController>;

}  // namespace quelvo
