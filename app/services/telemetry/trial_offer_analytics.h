#pragma once
// TrialOfferAnalytics: the application's one telemetry pipeline. It builds events, routes them to
// the anonymous queue or the queue of the signed-in account (or to the pending list while the
// account's owner is not known yet), writes them to the on-disk journal after admission on one
// ordered write chain, and delivers the journal to the backend in batches of 50 on a coalescing
// schedule until every event is consumed. Also the installation's device id, the one-time
// "first_open" and "app_open". One pipeline per process: every member is static.
//
//   spawn(TrialOfferAnalytics::recordAnywhere("setting_changed", {{"setting", "ipv6"}}), "tel");
//   co_await TrialOfferAnalytics::flushNow(std::chrono::seconds(2));   // at exit
#include <chrono>
#include <cstdint>
#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>

#include "foundation/scheduler.h"
#include "foundation/task.h"
#include "services/my_purch/store_verification_observation.h"

namespace quelvo {

class JournalAdmission;
using TelemetryProps = nlohmann::ordered_json;
// Builds and routes one event by the routing captured when it was made.
using DiagnosticRecorder =
    std::function<void(const std::string& name, const TelemetryProps& props)>;

inline constexpr size_t kDeliveryBatchSize = 50;
inline constexpr Duration kDeliveryCoalesce = std::chrono::seconds(3);
inline constexpr Duration kPeriodicFlushDelay = std::chrono::seconds(60);
inline constexpr Duration kNextBatchDelay = std::chrono::milliseconds(100);
inline constexpr Duration kFlushNowDefault = std::chrono::seconds(3);
// Events kept in memory after failed journal writes, and pending events kept in preferences.
inline constexpr size_t kStorageRetryMax = 1000;
inline constexpr size_t kPendingMax = 1000;

class TrialOfferAnalytics {
 public:
  // ---- recording (never fails; callers may drop the result) ----
  static Task<void> recordEvent(std::string name, TelemetryProps props);
  static Task<void> recordAnywhere(std::string name, TelemetryProps props);
  static Task<void> recordEventForOwner(std::string owner, std::string name, TelemetryProps props);
  static DiagnosticRecorder captureDiagnosticRecorder();
  // "signed-in|owner-or-null|revision|process".
  static std::string diagnosticRecorderScope();

  // Named recorders with fixed schemas.
  struct TrialOfferFacts {
    TrialOfferFacts() {}
    std::string productId;
    int64_t trialDays = 0;
    int64_t termMonths = 0;
    bool cryptoOnly = false;  // the checkout country allows only crypto payment
  };
  // "trial_offer_shown", "trial_offer_started", ... for the current owner.
  static Task<void> record(std::string name, TrialOfferFacts offer,
                           std::string placement = "first_login_fullscreen",
                           std::optional<std::string> reason = std::nullopt);
  static void screenView(const std::string& screen);
  static void authFailed(const std::string& name, TelemetryProps extra, const std::string& method,
                         const std::optional<std::string>& reason);
  struct PurchaseArgs {
    PurchaseArgs() {}
    std::optional<std::string> detail;
    std::optional<int64_t> elapsedMs;
    std::optional<bool> ok;
    std::optional<std::string> reason;
    // What a store verification observed, written after "reason" with its stage.
    std::optional<StoreVerificationObservation> observation;
    StoreVerificationStage stage = StoreVerificationStage::checkout;
  };
  static Task<void> recordPurchase(std::string name, std::string productId, PurchaseArgs args = {});
  // Tells shared-VPN store products ("vpn_tier" "shared"); none installed: every product is
  // personal.
  static void setSharedProductTest(std::function<bool(const std::string& productId)> test);
  // The live trial attempt's properties for a failed sign-in's event name; none installed: none.
  static void setAuthCorrelation(std::function<TelemetryProps(const std::string& name)> props);

  // ---- delivery ----
  static Task<void> flush();
  // Delivers as much as possible within the limit; never fails.
  static Task<void> flushNow(Duration timeout = kFlushNowDefault);

  // ---- installation ----
  static Task<std::string> deviceId();
  // Records "app_open"; a cold start also queues "first_open" once per installation. A warm
  // return records only when the last app open is 30 min or more ago.
  static Task<void> recordAppOpen(bool cold);
  // One fact of the blocked-site OS notification, written durably; the one operation whose
  // failures reach the caller ("Invalid native notice fact", journal errors).
  static Task<void> appendNativeNoticeFactDurably(std::string eventId, std::string owner,
                                                  std::string state, int64_t ts);
  // The client version "first_open" carries (left out while empty).
  static void setAppVersion(std::string version);

  // ---- internals, public for the diagnostics and the tests ----
  static TelemetryProps _event(const std::string& name, const TelemetryProps& props);
  static Task<void> _enqueue(std::optional<std::string> owner, TelemetryProps event);
  static Task<void> _sendAnonymous(TelemetryProps event);
  static Task<void> _enqueuePending(TelemetryProps event, int64_t revision, std::string process);
  static Task<void> _queueWriter(std::function<Task<void>()> step, bool propagateError = false);
  static Task<void> _deliverJournal();
  static JournalAdmission& journalAdmission();
  static const std::string& processMark();
  static bool deliveryTimerActive();
  static bool periodicTimerActive();
  static bool _deliveryInFlight();

  // Tests: forget every process-wide state and put the journal in `supportDir`.
  static void resetForTest(std::string supportDir);
};

}  // namespace quelvo
