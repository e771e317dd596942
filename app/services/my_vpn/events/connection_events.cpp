/*
 * Turns what happens to a tunnel into named property sets and hands them to the analytics
 * recorder. The public operations build the properties, some add time-limited reads of the
 * network, the engine's journal or the quality monitor, and `_send` filters, enriches and records
 * the result. One process-wide state object links the calls: a successful `connectAttempt` opens
 * the session that `disconnected` later closes, `tunnelReconnecting` leaves the mark that
 * `tunnelRestored` needs, and `appError` counts repeats. Failed reads and failed recording end
 * here as missing properties or debug lines, while cancellation is passed on.
 */
#include "services/my_vpn/events/connection_events.h"

#include <algorithm>
#include <ctime>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <utility>

#include "channels/method_result.h"
#include "foundation/cancellation.h"
#include "foundation/exception_text.h"
#include "foundation/json_util.h"
#include "foundation/log.h"
#include "foundation/microtask.h"
#include "foundation/regex.h"
#include "models/lenient_text.h"
#include "services/my_api/app_error_metadata.h"
#include "services/my_vpn/connection_failure_memory.h"
#include "services/my_vpn/events/connection_event_parts.h"
#include "services/my_vpn/protocols/kestrix_attempt_facts.h"
#include "services/my_vpn/protocols/kestrix_vpn_protocol.h"
#include "services/my_vpn/separated_text.h"
#include "services/telemetry/trial_offer_analytics.h"

namespace quelvo {

namespace {

constexpr Logger kConnectionEventsLog("EVENTS");
constexpr const char* kKestrixWire = "quelvo-kestrix";
// Searched for literally in the journal by `kestrixRestartRequested`, so it must match the
// engine's wording character for character.
constexpr std::string_view kCarrierGaveUp =
    "carrier retry closed: profile exchange kept failing temporarily";

// The service id, protocol and start time describe a session only while `sessionOpen` is true.
// `disconnected` clears the id and protocol but leaves the old start time in place.
struct ConnectionEventsState {
  bool sessionOpen = false;
  std::optional<std::string> sessionServiceId;
  std::string sessionProtocol;
  WallTime sessionStart{};
  // Service whose end was last reported with the system as source. It lets `disconnected` swallow
  // one later call for the same service when no session is open.
  std::optional<std::string> systemStopMarker;
  std::shared_ptr<TunnelQualityMonitor> quality;
  // A monitor can exist without having been started, because `currentQuality` makes one on demand.
  // `disconnected` asks for a final result only when this is set.
  bool qualityStarted = false;
  // Keyed by service id. An entry exists from a reported reconnect until `tunnelRestored` consumes
  // it or a reconnect inside the gap removes it.
  std::map<std::string, WallTime> reconnectingSince;
  // Time of the last reported reconnect for a service. It stays after a restore, so the minimum
  // gap also holds between separate outages.
  std::map<std::string, WallTime> reconnectingSent;
  std::map<std::string, VpnEventProps> appErrorsSeen;
  JournalReader readJournal = [] { return KestrixVPNProtocol::diagnostics(); };
};

ConnectionEventsState& state() {
  static ConnectionEventsState s;
  return s;
}

bool hooksInstalled = false;
UncaughtExceptionHandler previousHandler = nullptr;

WallTime connectionEventsNow() { return scheduler().wallNow(); }

// ---- readers with their limits ----

Task<std::optional<std::string>> network() {
  if (!ConnectionEvents::enabled.on()) co_return std::nullopt;
  try {
    // Our handle keeps the read alive while we wait: the limit holds it only weakly.
    auto read = vpnNeighbours().detectNetworkType();
    auto answer = withTimeout(read, kEventsNetworkLimit);
    co_return co_await answer;
  } catch (...) {
    rethrowIfCancelled();
    co_return std::nullopt;
  }
}

Task<std::vector<std::string>> journal() {
  if (!ConnectionEvents::enabled.on()) co_return std::vector<std::string>{};
  try {
    auto& reader = state().readJournal;
    // `setJournalReader` accepts an empty function, which counts here as an empty journal.
    if (!reader) co_return std::vector<std::string>{};
    auto read = reader();
    auto answer = withTimeout(read, kEventsJournalLimit);
    auto lines = co_await answer;
    // No answer within the limit gives the same empty list as a failed read, so callers cannot
    // tell an empty journal from an unread one.
    co_return lines ? std::move(*lines) : std::vector<std::string>{};
  } catch (...) {
    rethrowIfCancelled();
    co_return std::vector<std::string>{};
  }
}

Task<std::optional<VpnEventProps>> noQuality() { co_return std::nullopt; }

// The network the tunnel is on goes last, read once the other properties are in.
Task<void> sendWithNetwork(std::string name, VpnEventProps props) {
  auto readNetwork = network();
  props["network"] = event_parts::idOrNull(co_await readNetwork);
  auto send = ConnectionEvents::_send(std::move(name), std::move(props));
  co_await send;
}

Task<void> sendFromMonitor(std::string name, VpnEventProps props, std::optional<std::string> owner,
                           std::function<bool()> isCurrent) {
  auto send = ConnectionEvents::_send(std::move(name), std::move(props), std::move(owner),
                                      std::move(isCurrent));
  co_await send;
}

std::shared_ptr<TunnelQualityMonitor> newQualityMonitor(std::optional<std::string> owner,
                                                        std::function<bool()> isCurrent) {
  QualityMonitorParts parts;
  parts.now = [] { return connectionEventsNow(); };
  parts.network = [] { return network(); };
  parts.readQuality = [] { return noQuality(); };
  // Owner and guard are copied into the callback, so events the monitor raises later still carry
  // the session it was made for. Sending is spawned, so the monitor does not wait for the
  // recorder.
  parts.send = [owner, isCurrent](std::string name, VpnEventProps props) {
    spawn(sendFromMonitor(std::move(name), std::move(props), owner, isCurrent), "events");
  };
  try {
    if (auto monitor = vpnNeighbours().newQualityMonitor(std::move(parts))) return monitor;
  } catch (...) {
    kConnectionEventsLog.debug("quality monitor not made: {}",
                               describeCurrentException().logLine());
  }
  // The fallback keeps the result non-null. `openSession` and `disconnected` call methods on the
  // stored monitor without checking it.
  return std::make_shared<TunnelQualityMonitor>();
}

std::shared_ptr<TunnelQualityMonitor>& currentQuality() {
  auto& s = state();
  if (!s.quality) s.quality = newQualityMonitor(std::nullopt, nullptr);
  return s.quality;
}

bool qualityOn() { return TunnelQualityMonitor::enabled.on() && ConnectionEvents::enabled.on(); }

Task<VpnEventProps> connectedQuality() {
  if (!qualityOn()) co_return VpnEventProps::object();
  try {
    // Copying the shared pointer keeps this monitor alive across the wait, even if a new session
    // or a disconnect replaces the one in the state meanwhile.
    auto monitor = currentQuality();
    auto stages = monitor->connectStages();
    auto answer = withTimeout(stages, kEventsQualityLimit);
    auto result = co_await answer;
    if (result && result->is_object()) co_return std::move(*result);
  } catch (...) {
    rethrowIfCancelled();
  }
  co_return VpnEventProps::object();
}

// Replaces whatever session was recorded before. The old monitor is stopped before the new one
// takes its place, and the new one is started only for the premium protocol with both switches on.
// The session start is the moment of this call, not the moment the attempt began.
void openSession(std::optional<std::string> serviceId, std::string protocol,
                 std::optional<std::string> owner, std::function<bool()> isCurrent) {
  auto& s = state();
  s.sessionOpen = true;
  s.sessionServiceId = serviceId;
  s.sessionProtocol = protocol;
  s.sessionStart = connectionEventsNow();
  s.systemStopMarker.reset();
  if (s.quality) s.quality->stop();
  s.quality = newQualityMonitor(std::move(owner), std::move(isCurrent));
  s.qualityStarted = false;
  if (protocol == kKestrixWire && qualityOn()) {
    s.quality->start(serviceId.value_or(""));
    s.qualityStarted = true;
  }
}

// The two codes must match exactly, while the plain phrase matches in any ASCII case: "VPN
// Permission Denied" is caught only by the last test.
bool refusedPermission(const std::string& detail) {
  return detail.find("VPN_PERMISSION_DENIED") != std::string::npos ||
         detail.find("SYSTEM_EXTENSION_APPROVAL_REQUIRED") != std::string::npos ||
         lowerAscii(detail).find("vpn permission denied") != std::string::npos;
}

// Free texts from the daemon and the engine can quote profile lines: scrubbed, then capped.
std::optional<std::string> scrubbedDetail(const std::optional<std::string>& detail) {
  if (!detail) return std::nullopt;
  // Scrubbing has to come before the cut. With the 160-character cap, a 40-character key starting
  // after character 150 would be cut to 10 characters, too short to be recognised as a key-like
  // run of 24 or more.
  return ConnectionEvents::_cap(ConnectionEvents::scrub(*detail), kEventDetailChars);
}

// A missing id and an empty id share one map entry.
std::string key(const std::optional<std::string>& serviceId) { return serviceId.value_or(""); }

void recordFailureLater() { spawn(ConnectionFailureMemory::recordFailure(), "events"); }

std::string errorTextOf(const std::exception_ptr& error) {
  const auto text = describeException(error);
  return text.what.empty() ? text.type : text.type + ": " + text.what;
}

// Rethrowing is how the type behind an `exception_ptr` is tested. The pointer must not be null,
// which `reportUncaught` checks first.
bool isPlatformException(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const PlatformException&) {
    return true;
  } catch (...) {
    return false;
  }
}

// The earlier handler runs first and also sees null errors and cancellations, which are not
// reported here. The report is spawned because this handler is synchronous and `appError` is a
// coroutine.
void reportUncaught(std::exception_ptr error, std::string_view tag) {
  if (previousHandler != nullptr) previousHandler(error, tag);
  // A task whose owner went ends cancelled: that is no fault of the application.
  if (!error || isCancellation(error)) return;
  try {
    if (isPlatformException(error)) {
      spawn(ConnectionEvents::appError(errorTextOf(error), "platform", "unhandled_platform_error"),
            "events");
    } else {
      spawn(ConnectionEvents::appError(errorTextOf(error), std::string(kToolkitErrorOrigin),
                                       std::string(kToolkitErrorCode)),
            "events");
    }
  } catch (...) {
    // The report of an error never raises another.
  }
}

}  // namespace

using event_parts::idOrNull;

// ---- recording ----

Task<void> ConnectionEvents::_send(std::string name, VpnEventProps props,
                                   std::optional<std::string> owner,
                                   std::function<bool()> isCurrent) {
  // Nothing would be recorded: the neighbours are not asked either.
  if (!enabled.on()) co_return;
  try {
    // The guard is judged when the event is about to be recorded, not when it was built, so an
    // event of a replaced session is dropped. An empty function means no guard.
    if (isCurrent && !isCurrent()) co_return;
    VpnEventProps kept = VpnEventProps::object();
    if (props.is_object()) {
      for (auto it = props.begin(); it != props.end(); ++it) {
        const auto& value = it.value();
        // Callers may therefore put optional values in unchecked. Zero and false survive:
        // {service_id: null, waited_sec: 0, retried: false} keeps the last two.
        if (value.is_null() || (value.is_string() && value.get_ref<const std::string&>().empty())) {
          continue;
        }
        kept[it.key()] = value;
      }
    }
    // Merged after the filter, so these values replace properties of the same name and are not
    // checked for null or empty.
    const auto correlation = vpnNeighbours().nopayPropsFor(name);
    if (correlation.is_object()) {
      for (auto it = correlation.begin(); it != correlation.end(); ++it)
        kept[it.key()] = it.value();
    }
    // The plain `nlohmann::json` type sorts its members by key, which is why the given order has
    // to be rebuilt below. Given service_id, protocol and an added member called code, the result
    // runs service_id, protocol, code, although the sorted form starts with code.
    const nlohmann::json normalised = AppErrorMetadata::forEvent(name, nlohmann::json(kept));
    // Back in the order the properties were given; normalising only adds or rewrites members.
    VpnEventProps ordered = VpnEventProps::object();
    for (auto it = kept.begin(); it != kept.end(); ++it) {
      if (normalised.contains(it.key())) ordered[it.key()] = VpnEventProps(normalised[it.key()]);
    }
    for (auto it = normalised.begin(); it != normalised.end(); ++it) {
      if (!ordered.contains(it.key())) ordered[it.key()] = VpnEventProps(it.value());
    }
    // Application errors take their own route even if an owner was passed. For other events an
    // owner that is present, even as an empty string, selects the owner's route.
    if (name == "app_error") {
      auto record = TrialOfferAnalytics::recordAnywhere(name, std::move(ordered));
      co_await record;
    } else if (owner) {
      auto record = TrialOfferAnalytics::recordEventForOwner(*owner, name, std::move(ordered));
      co_await record;
    } else {
      auto record = TrialOfferAnalytics::recordEvent(name, std::move(ordered));
      co_await record;
    }
  } catch (...) {
    rethrowIfCancelled();
    kConnectionEventsLog.debug("connection event {} not recorded: {}", name,
                               describeCurrentException().logLine());
  }
}

Task<void> ConnectionEvents::connectAttempt(AccountRequestScope scope, std::string attemptId,
                                            std::optional<std::string> owner,
                                            std::optional<std::string> detail,
                                            std::function<bool()> isCurrent,
                                            std::function<bool()> stillLatest, int64_t port,
                                            std::string protocol, ConnectResultReason reason,
                                            std::optional<std::string> serviceId,
                                            WallTime startedAt, bool success) {
  try {
    // Checked again after each wait for a reader, because the account session or the attempt may
    // have changed meanwhile. Once it fails, nothing is reported and no session is opened.
    const auto current = [&] {
      return scope.isCurrentNativeSession() && (!isCurrent || isCurrent());
    };
    // Governs only the journal. An attempt that is no longer the latest is still reported, but
    // without an excerpt: the excerpt has a start time and no end, so it could include lines of
    // the newer attempt.
    const auto latest = [&] { return !stillLatest || stillLatest(); };
    if (!current()) co_return;
    const bool premium = protocol == kKestrixWire;
    const std::string reasonText = reasonName(reason);
    VpnEventProps props = {{"service_id", idOrNull(serviceId)},
                           {"attempt_id", attemptId},
                           {"protocol", protocol},
                           {"port", port},
                           {"reason", reasonText}};
    if (premium) props["port_choice"] = KestrixAttemptFacts::portChoice(key(serviceId));
    if (!success) {
      props["detail"] = idOrNull(scrubbedDetail(detail));
      if (premium) {
        props["error_code"] = KestrixAttemptFacts::errorCode(detail);
        props["ssh_silent_cut"] = idOrNull(KestrixAttemptFacts::sshSilentCut(detail));
        props["start_failure"] = idOrNull(KestrixVPNProtocol::androidStartFailureOf(detail));
      }
    }
    auto readNetwork = network();
    props["network"] = idOrNull(co_await readNetwork);
    if (!current()) co_return;
    if (success && premium) {
      // The stages must be read before `openSession` below, which stops the current monitor and
      // puts a new one in its place.
      auto readStages = connectedQuality();
      const auto stages = co_await readStages;
      if (!current()) co_return;
      for (auto it = stages.begin(); it != stages.end(); ++it) props[it.key()] = it.value();
    }
    if (!success && premium && reason != ConnectResultReason::superseded && latest()) {
      auto readJournal = journal();
      const auto lines = co_await readJournal;
      if (!current()) co_return;
      if (latest()) {
        const auto excerpt = journalExcerpt(lines, startedAt);
        if (!excerpt.empty()) props["journal"] = excerpt;
      }
    }
    // Holds copies, unlike `current`, which refers to this coroutine's own variables.
    // `openSession` hands it to the quality monitor, which can outlive this call.
    const std::function<bool()> stillCurrent = [scope, isCurrent] {
      return scope.isCurrentNativeSession() && (!isCurrent || isCurrent());
    };
    // Runs even when recording is switched off, since only the readers and `_send` check that
    // switch. `sessionOpen()` therefore stays correct without telemetry. The failure memory on the
    // next line does not depend on the switch either.
    if (success) openSession(serviceId, protocol, owner, stillCurrent);
    if (!success && reason != ConnectResultReason::superseded) recordFailureLater();
    // Tested on the raw detail, while the event carries the scrubbed one. This event is sent in
    // addition to "connect_failed" and ahead of it.
    if (!success && detail && refusedPermission(*detail)) {
      VpnEventProps denied = {{"service_id", idOrNull(serviceId)},
                              {"protocol", protocol},
                              {"detail", idOrNull(scrubbedDetail(detail))}};
      auto send = _send("vpn_permission_denied", std::move(denied), owner, stillCurrent);
      co_await send;
    }
    auto send =
        _send(success ? "connected" : "connect_failed", std::move(props), owner, stillCurrent);
    co_await send;
  } catch (...) {
    rethrowIfCancelled();
    kConnectionEventsLog.debug("connect attempt not reported: {}",
                               describeCurrentException().logLine());
  }
}

Task<void> ConnectionEvents::disconnected(std::string protocol,
                                          std::optional<std::string> serviceId,
                                          DisconnectSource source, bool split) {
  try {
    auto& s = state();
    const bool hadSession = s.sessionOpen;
    WallTime start{};
    if (hadSession) {
      serviceId = s.sessionServiceId;
      protocol = s.sessionProtocol;
      start = s.sessionStart;
    } else {
      // Without a session, a call that names no service and is not a split stop has nothing to
      // report.
      if (!serviceId && !split) co_return;
      // Example: a system stop of service 42 is reported and sets the marker to 42. The next call
      // for 42 without a session clears the marker and returns, and one after that is reported
      // again. The check for a present id matters, since two empty optionals compare equal and a
      // split stop without an id would otherwise be dropped.
      if (serviceId && s.systemStopMarker == serviceId) {
        s.systemStopMarker.reset();
        co_return;
      }
    }
    // From here to the marker update nothing is awaited, so a second call arriving during the
    // later waits finds the session already closed and cannot report it twice. The old monitor is
    // copied out first because its slot is refilled on the way.
    auto old = currentQuality();
    const bool oldStarted = s.qualityStarted;
    s.quality = newQualityMonitor(std::nullopt, nullptr);
    s.qualityStarted = false;
    s.sessionOpen = false;
    s.sessionServiceId.reset();
    s.sessionProtocol.clear();
    if (source == DisconnectSource::system) {
      s.systemStopMarker = serviceId;
    } else {
      s.systemStopMarker.reset();
    }

    const bool premium = protocol == kKestrixWire;
    std::optional<QualityFinish> finished;
    // `finish` is awaited before `stop`. If it throws, the event still goes out, only without the
    // monitor's values.
    if (hadSession && premium && oldStarted && old->serviceId()) {
      try {
        auto finish = old->finish();
        finished = co_await finish;
      } catch (...) {
        rethrowIfCancelled();
      }
    }
    old->stop();

    VpnEventProps props = {{"source", std::string(disconnect_source::wire(source))},
                           {"service_id", idOrNull(serviceId)},
                           {"protocol", protocol}};
    if (split) props["split"] = true;
    if (hadSession) {
      // Whole seconds, cut rather than rounded: 90.9 s is sent as 90.
      props["session_sec"] =
          std::chrono::duration_cast<std::chrono::seconds>(connectionEventsNow() - start).count();
    }
    auto readNetwork = network();
    props["network"] = idOrNull(co_await readNetwork);

    // The monitor's error code takes precedence. The journal is searched for a cause only when
    // there is none and the system ended a premium tunnel.
    std::optional<std::string> lastErrorCode = finished ? finished->lastErrorCode : std::nullopt;
    if (source == DisconnectSource::system && premium) {
      auto readJournal = journal();
      const auto lines = co_await readJournal;
      // Without a session no start time is known, so the excerpt and the cause search get no lower
      // bound. `stopReason` is given the whole journal in both cases.
      const std::optional<WallTime> since =
          hadSession ? std::optional<WallTime>(start) : std::nullopt;
      props["reason"] = idOrNull(stopReason(lines));
      const auto excerpt = journalExcerpt(lines, since);
      if (!excerpt.empty()) props["journal"] = excerpt;
      if (!lastErrorCode) {
        if (const auto cause = carrierCause(lines, since)) {
          lastErrorCode = vpnNeighbours().kestrixLastErrorCode(*cause);
        }
      }
    }
    if (premium) {
      props["last_error_code"] = idOrNull(lastErrorCode);
      // Three states are kept apart: on and off are both sent, and unknown leaves the property
      // out.
      if (finished && finished->batteryOptOn) props["battery_opt_on"] = *finished->batteryOptOn;
    }
    auto send = _send("disconnected", std::move(props));
    co_await send;
  } catch (...) {
    rethrowIfCancelled();
    kConnectionEventsLog.debug("disconnect not reported: {}", describeCurrentException().logLine());
  }
}

Task<void> ConnectionEvents::connectStuck(std::string protocol,
                                          std::optional<int64_t> reconnectingSec, bool retried,
                                          std::optional<std::string> serviceId, int64_t waitedSec) {
  recordFailureLater();
  VpnEventProps props = {{"service_id", idOrNull(serviceId)},
                         {"protocol", protocol},
                         {"waited_sec", waitedSec},
                         {"retried", retried}};
  // Left out when unknown, so that a real 0 stays distinguishable.
  if (reconnectingSec) props["reconnecting_sec"] = *reconnectingSec;
  auto send = sendWithNetwork("connect_stuck", std::move(props));
  co_await send;
}

Task<void> ConnectionEvents::tunnelNoTraffic(std::string action, std::string protocol,
                                             std::optional<std::string> serviceId,
                                             std::optional<int64_t> nextRetrySec,
                                             std::optional<std::string> trigger) {
  recordFailureLater();
  VpnEventProps props = {{"service_id", idOrNull(serviceId)},
                         {"protocol", protocol},
                         {"action", action},
                         {"trigger", idOrNull(trigger)}};
  if (nextRetrySec) props["next_retry_sec"] = *nextRetrySec;
  auto send = sendWithNetwork("tunnel_no_traffic", std::move(props));
  co_await send;
}

Task<void> ConnectionEvents::tunnelReconnecting(std::string protocol,
                                                std::optional<std::string> serviceId) {
  auto& s = state();
  const std::string id = key(serviceId);
  const WallTime at = connectionEventsNow();
  s.reconnectingSince[id] = at;
  // Reports at most one reconnect per service in 120 s. With reconnects at 0, 100 and 200 s, the
  // first and third are sent: the one at 100 s does not move the sent time, so the third is
  // measured from 0. The suppressed one also removes the pending mark, so no restore is reported
  // for a reconnect that was never sent.
  if (const auto sent = s.reconnectingSent.find(id);
      sent != s.reconnectingSent.end() && at - sent->second < kReconnectingEventGap) {
    s.reconnectingSince.erase(id);
    co_return;
  }
  s.reconnectingSent[id] = at;
  VpnEventProps props = {{"service_id", idOrNull(serviceId)}, {"protocol", protocol}};
  auto send = sendWithNetwork("tunnel_reconnecting", std::move(props));
  co_await send;
}

Task<void> ConnectionEvents::tunnelRestored(std::string protocol,
                                            std::optional<std::string> serviceId) {
  auto& s = state();
  const auto since = s.reconnectingSince.find(key(serviceId));
  // No pending mark means the reconnect was not reported or its restore already was.
  if (since == s.reconnectingSince.end()) co_return;
  // Copied out because erasing the entry invalidates the iterator. Erasing before the wait keeps a
  // second restore from being reported for the same gap.
  const WallTime from = since->second;
  s.reconnectingSince.erase(since);
  VpnEventProps props = {
      {"service_id", idOrNull(serviceId)},
      {"protocol", protocol},
      {"gap_sec",
       std::chrono::duration_cast<std::chrono::seconds>(connectionEventsNow() - from).count()}};
  auto send = sendWithNetwork("tunnel_restored", std::move(props));
  co_await send;
}

Task<void> ConnectionEvents::tunnelSparedOffline(std::string by, std::string deviceOffline,
                                                 std::string protocol,
                                                 std::optional<std::string> serviceId) {
  VpnEventProps props = {{"service_id", idOrNull(serviceId)},
                         {"protocol", protocol},
                         {"device_offline", deviceOffline},
                         {"by", by}};
  auto send = sendWithNetwork("tunnel_spared_offline", std::move(props));
  co_await send;
}

Task<void> ConnectionEvents::protocolSwitched(std::string by, std::string from,
                                              std::optional<std::string> serviceId,
                                              std::string to) {
  if (from == to) co_return;
  VpnEventProps props = {{"service_id", idOrNull(serviceId)},
                         {"protocol", to},
                         {"from", from},
                         {"to", to},
                         {"by", by}};
  auto send = _send("protocol_switched", std::move(props));
  co_await send;
}

Task<void> ConnectionEvents::kestrixKeyRotated(std::optional<std::string> serviceId) {
  VpnEventProps props = {{"service_id", idOrNull(serviceId)}, {"protocol", kKestrixWire}};
  auto send = _send("kestrix_key_rotated", std::move(props));
  co_await send;
}

Task<bool> ConnectionEvents::kestrixRestartRequested() {
  auto readJournal = journal();
  const auto lines = co_await readJournal;
  // An unreadable journal gives no lines, and an excerpt without the give-up text means no restart
  // is requested.
  const std::string excerpt = journalExcerpt(lines, connectionEventsNow() - kRestartJournalWindow);
  const size_t gaveUp = excerpt.rfind(kCarrierGaveUp);
  if (gaveUp == std::string::npos) co_return false;
  const size_t ready = excerpt.rfind("carrier ready");
  // Compares the last occurrence of each text. Ready at position 100 and given up at 400 gives
  // true; a later ready at 700 gives false, because the carrier recovered.
  co_return ready == std::string::npos || ready < gaveUp;
}

Task<void> ConnectionEvents::tunnelNetworkCheck(VpnEventProps props) {
  // Assigning the network property by name throws on a JSON array or string, so anything but an
  // object is replaced by an empty one.
  if (!props.is_object()) props = VpnEventProps::object();
  auto send = sendWithNetwork("tunnel_network_check", std::move(props));
  co_await send;
}

Task<void> ConnectionEvents::splitConnectFailed(std::optional<std::string> detail,
                                                std::string reason, int64_t rules) {
  VpnEventProps props = {{"reason", reason},
                         {"rules", rules},
                         {"protocol", "xray"},
                         {"detail", idOrNull(scrubbedDetail(detail))}};
  auto send = sendWithNetwork("split_connect_failed", std::move(props));
  co_await send;
}

Task<void> ConnectionEvents::appError(std::string error, std::string where, std::string code,
                                      std::optional<std::string> stack) {
  try {
    const std::string text = *_cap(scrub(error), kAppErrorTextChars);
    // Built from the scrubbed and capped text, so errors that differ only in a scrubbed value or
    // beyond the cap count as the same error.
    const std::string errorKey = where + "|" + text;
    auto& seen = state().appErrorsSeen;
    const auto previous = seen.find(errorKey);
    const bool repeated = previous != seen.end();
    int64_t index = 0;
    std::string firstSeen = isoUtc(connectionEventsNow());
    if (repeated) {
      // The previous event stores its own index. A first error is sent with index 1 and repeated
      // false; the second reads 1, sends 2 with repeated true and keeps the first time stamp.
      index = previous->second.value("occurrence_index", int64_t{0});
      firstSeen = previous->second.value("first_seen_at", firstSeen);
    }
    VpnEventProps props = {
        {"error", text}, {"code", code}, {"where", *_cap(where, kAppErrorWhereChars)}};
    // Only the first occurrence carries a stack, cut to 20 lines, then scrubbed, then capped by
    // characters.
    if (!repeated && stack) {
      auto lines = separatedCopies(*stack, '\n');
      if (lines.size() > kAppErrorStackLines) lines.resize(kAppErrorStackLines);
      props["stack"] = *_cap(scrub(joinedPieces(lines, "\n")), kAppErrorStackChars);
    }
    props["occurrence_count"] = 1;
    props["occurrence_index"] = index + 1;
    props["repeated"] = repeated;
    props["first_seen_at"] = firstSeen;
    props["last_seen_at"] = isoUtc(connectionEventsNow());
    // Stored before the properties are moved into `_send`, so an occurrence counts even if
    // recording it fails or is switched off.
    seen[errorKey] = props;
    auto send = _send("app_error", std::move(props));
    co_await send;
  } catch (...) {
    rethrowIfCancelled();
    kConnectionEventsLog.debug("app error not reported: {}", describeCurrentException().logLine());
  }
}

void ConnectionEvents::installErrorHooks() {
  // A second installation would get `reportUncaught` back as the previous handler, which would
  // then call itself without end.
  if (hooksInstalled) return;
  hooksInstalled = true;
  // The toolkit's and the platform's uncaught errors both end in the foundation's handler.
  previousHandler = setUncaughtExceptionHandler(reportUncaught);
}

bool ConnectionEvents::sessionOpen() { return state().sessionOpen; }

// Refers to the live state, so the value changes when a session opens or closes. Copy it to keep
// it across a wait.
const std::optional<std::string>& ConnectionEvents::sessionServiceId() {
  return state().sessionServiceId;
}

void ConnectionEvents::setJournalReader(JournalReader reader) {
  state().readJournal = std::move(reader);
}

void ConnectionEvents::resetForTest() {
  // Puts the earlier handler back only if ours was installed, and must do so before the saved
  // pointer is cleared.
  if (hooksInstalled) setUncaughtExceptionHandler(previousHandler);
  hooksInstalled = false;
  previousHandler = nullptr;
  state() = ConnectionEventsState{};
}

}  // namespace quelvo
