/*
 * Runs one speed test from lease to telemetry event. _run() reserves a point, probes its latency,
 * downloads the budget, gives the lease back, and has buildProps() turn the measures into the
 * event. Ends decided inside the run are thrown as SpeedTestOutcome and meet the other failures in
 * one catch, so that closing the transport and releasing the lease happen in a single place.
 * cancel() reaches a running test through the cancelled_ flag, the reservation's token and the
 * transport.
 */
#include "services/quality/speed_test_runner.h"

#include <algorithm>
#include <cmath>

#include "foundation/cancellation.h"
#include "foundation/exception_text.h"
#include "foundation/log.h"
#include "models/wire_name_table.h"
#include "services/my_api/http/http_error.h"
#include "services/my_api/my_api.h"
#include "services/speed_recovery_journal/speed_lease_api.h"
#include "services/speed_recovery_journal/speed_recovery_journal.h"
#include "services/speed_test_gate/speed_recovery_failure.h"
#include "services/telemetry/app_action_events.h"
#include "services/telemetry/trial_offer_analytics.h"

namespace quelvo {

namespace {

constexpr Logger kSpeedTestRunnerLog("SpeedTestRunner");
// The three budgets are 2, 5 and 25 MiB.
constexpr int64_t kSpeedBudgetSmall = 2097152;
constexpr int64_t kSpeedBudgetMedium = 5242880;
constexpr int64_t kSpeedBudgetLarge = 26214400;

// An end of a run decided inside it.
struct SpeedTestOutcome {
  std::string result;
  std::optional<std::string> reason;
};

struct SpeedTestLease {
  std::string id;
  std::string token;
};

// Read apart from the grant, so a lease whose grant turns out to be unusable can still be given
// back.
std::optional<SpeedTestLease> speedTestLeaseOf(const nlohmann::json& reply) {
  if (!reply.is_object()) return std::nullopt;
  auto id = reply.find("id");
  auto token = reply.find("token");
  if (id == reply.end() || token == reply.end() || !id->is_string() || !token->is_string())
    return std::nullopt;
  return SpeedTestLease{id->get<std::string>(), token->get<std::string>()};
}

int64_t roundHalfAway(double value) { return static_cast<int64_t>(std::llround(value)); }

// Turns a stored exception into the event's result and reason. The flag is needed because a
// cancelled run can surface as different errors, depending on what it was waiting for.
SpeedTestOutcome speedTestFailureOutcome(const std::exception_ptr& error, bool cancelled) {
  try {
    std::rethrow_exception(error);
  } catch (const SpeedTestOutcome& o) {
    return o;
  } catch (const SpeedAbort& a) {
    // A cancelled run can arrive here as "vpn_down", since the runner's keepGoing answers false
    // for both causes; the flag decides.
    return {"aborted", cancelled ? std::string("cancelled") : a.reason()};
  } catch (const SpeedFailure& f) {
    return {f.reason() == "budget_exceeded" ? "budget" : "failed", f.reason()};
  } catch (const SpeedTimeLimit&) {
    return {"timeout", "time_cap"};
  } catch (const HttpClientError& e) {
    // Timeouts are sorted out before the cancelled check, so a request that timed out is reported
    // as a timeout even if the run was also cancelled.
    switch (e.kind()) {
      case HttpErrorKind::connectionTimeout:
      case HttpErrorKind::sendTimeout:
      case HttpErrorKind::receiveTimeout:
        return {"timeout", "time_cap"};
      default:
        break;
    }
    if (cancelled) return {"aborted", "cancelled"};
    // Tested before the socket case, so a TLS cause is reported as "tls_failed" and not as a plain
    // connection failure.
    if (e.kind() == HttpErrorKind::badCertificate || e.cause().isTls())
      return {"failed", "tls_failed"};
    if (e.cause().isSocket() || e.kind() == HttpErrorKind::connectionError)
      return {"failed", "connection_failed"};
    return {"failed", "other"};
  } catch (...) {
    if (cancelled) return {"aborted", "cancelled"};
    return {"failed", "other"};
  }
}

constexpr WireNameTable<SpeedTestTrigger, 3> kTriggerNames{{
    {SpeedTestTrigger::automatic, "auto"},
    {SpeedTestTrigger::agent, "agent"},
    {SpeedTestTrigger::other, "other"},
}};

}  // namespace

std::string_view speedTestTriggerName(SpeedTestTrigger trigger) {
  return wireNameIn(kTriggerNames, trigger).value_or("other");
}

// An automatic test gets no budget, and so does not run, outside Wi-Fi and Ethernet. An agent's
// test shrinks from 5 to 2 MiB there, and the remaining trigger gets 25 MiB on any network.
std::optional<SpeedTestBudget> SpeedTestBudget::forTrigger(SpeedTestTrigger trigger,
                                                           const std::string& network) {
  const bool unmetered = network == "wifi" || network == "ethernet";
  SpeedTestBudget budget;
  switch (trigger) {
    case SpeedTestTrigger::automatic:
      if (!unmetered) return std::nullopt;
      budget.bytes = kSpeedBudgetMedium;
      return budget;
    case SpeedTestTrigger::agent:
      budget.bytes = unmetered ? kSpeedBudgetMedium : kSpeedBudgetSmall;
      return budget;
    case SpeedTestTrigger::other:
      budget.bytes = kSpeedBudgetLarge;
      return budget;
  }
  return std::nullopt;
}

SpeedTestRunnerDeps SpeedTestRunnerDeps::defaults() {
  SpeedTestRunnerDeps deps;
  deps.deviceId = [] { return TrialOfferAnalytics::deviceId(); };
  deps.newTransport = [] { return TunnelSpeedTransport::create(); };
  // The event is spawned, so record returns without waiting for it and the run does not depend on
  // the telemetry pipeline's speed.
  deps.record = [](const nlohmann::ordered_json& props) {
    spawn(TrialOfferAnalytics::recordEvent("speed_test_completed", props), "speed test event");
  };
  deps.reserve = &SpeedLeaseApi::reserveSpeedPoint;
  deps.release = &SpeedLeaseApi::releaseSpeedPoint;
  return deps;
}

SpeedTestRunner::SpeedTestRunner(SpeedTestRunnerDeps deps) : deps_(std::move(deps)) {}

bool SpeedTestRunner::regionPattern(std::string_view region) { return speedRegionValid(region); }

// Four known codes pass through to the event; any other code or exception type becomes
// "unavailable".
std::string SpeedTestRunner::_leaseReason(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const SpeedRecoveryFailure& f) {
    const auto& c = f.code();
    if (c == "busy" || c == "rate_limited" || c == "release_pending" || c == "account_changed")
      return c;
  } catch (...) {
  }
  return "unavailable";
}

void SpeedTestRunner::cancel() {
  // Set before the token and the transport are touched, so whatever they wake finds the flag
  // already set.
  cancelled_ = true;
  if (token_) token_->cancel("speed_test_cancelled");
  if (transport_) transport_->close();
}

nlohmann::ordered_json SpeedTestRunner::buildProps(const SpeedTestRequest& request,
                                                   const SpeedTestMeasures& m) {
  nlohmann::ordered_json props;
  const auto serviceId = QualityProps::serviceId(request.serviceId);
  props["service_id"] = serviceId ? nlohmann::ordered_json(*serviceId) : nullptr;
  props["protocol"] = request.protocol;
  props["network"] = request.network;
  props["via"] = "tunnel";
  props["trigger"] = std::string(speedTestTriggerName(request.trigger));
  props["region"] = request.region ? nlohmann::ordered_json(*request.region) : nullptr;
  props["result"] = m.result;
  props["reason"] = m.reason ? nlohmann::ordered_json(*m.reason) : nullptr;
  const int64_t measured = m.download ? m.download->measuredBytes : 0;
  const auto transfer = m.download ? m.download->elapsed : std::chrono::microseconds(0);
  props["down_kbps"] = nullptr;
  // Below either floor the rate stays null, while bytes_down still tells what was transferred.
  if (measured >= kSpeedTestMinMeasuredBytes && transfer >= kSpeedTestMinMeasuredTime) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(transfer).count();
    // Bits per millisecond equal kilobits per second: 5226496 bytes in 2000 ms give 20906.
    props["down_kbps"] =
        roundHalfAway(static_cast<double>(measured) * 8.0 / static_cast<double>(ms));
  }
  props["bytes_down"] = m.download ? m.download->bytes : 0;
  props["elapsed_ms"] = std::chrono::duration_cast<std::chrono::milliseconds>(m.elapsed).count();
  props["rtt_ms"] = nullptr;
  props["jitter_ms"] = nullptr;
  if (!m.roundTrips.empty()) {
    // Sorted as a copy, because the jitter below needs the probes in the order they were made.
    auto sorted = m.roundTrips;
    std::sort(sorted.begin(), sorted.end());
    // The median, taking the upper middle of an even count: 30, 10, 20, 40 give 30.
    props["rtt_ms"] = sorted[sorted.size() / 2];
  }
  if (m.roundTrips.size() >= 2) {
    // The mean change between neighbouring probes: 30, 10, 20, 40 differ by 20, 10 and 20, which
    // gives 50 / 3, rounded to 17. A single probe leaves it null.
    double sum = 0;
    for (size_t i = 1; i < m.roundTrips.size(); ++i)
      sum += static_cast<double>(std::llabs(m.roundTrips[i] - m.roundTrips[i - 1]));
    props["jitter_ms"] = roundHalfAway(sum / static_cast<double>(m.roundTrips.size() - 1));
  }
  props["loss_pct"] = nullptr;
  // One lost probe of three gives 33. With no probe sent the share stays null instead of dividing
  // by zero.
  if (m.probesSent > 0)
    props["loss_pct"] = roundHalfAway(static_cast<double>(m.probesLost) * 100.0 /
                                      static_cast<double>(m.probesSent));
  props["request_id"] = nullptr;
  // Only a test started by the agent trigger names a request, even if the field is filled in for
  // another one.
  if (request.trigger == SpeedTestTrigger::agent && request.requestId)
    props["request_id"] = *request.requestId;
  return QualityProps::clean(props);
}

Task<std::optional<nlohmann::ordered_json>> SpeedTestRunner::run(SpeedTestRequest request,
                                                                 std::function<bool()> isCurrent,
                                                                 std::function<bool()> tunnelUp) {
  // The coroutine gets its own shared_ptr and its own copies of the arguments, so the runner stays
  // alive until the run has ended, even if the caller lets go of it.
  return _run(shared_from_this(), std::move(request), std::move(isCurrent), std::move(tunnelUp));
}

Task<std::optional<nlohmann::ordered_json>> SpeedTestRunner::_run(
    std::shared_ptr<SpeedTestRunner> self, SpeedTestRequest request,
    std::function<bool()> isCurrent, std::function<bool()> tunnelUp) {
  const MonoTime start = scheduler().now();
  auto sinceStart = [start] { return scheduler().now() - start; };
  const AccountRequestScope scope = MyAPI::captureAccountRequestScope();
  // A missing callback counts as still current, and a missing tunnelUp as a tunnel that is up.
  auto current = [scope, isCurrent] {
    return scope.isCurrentNativeSession() && (!isCurrent || isCurrent());
  };
  auto up = [tunnelUp] { return !tunnelUp || tunnelUp(); };
  // Cleared at the start, so a runner that was cancelled earlier can be used again.
  self->cancelled_ = false;
  auto transport = self->deps_.newTransport();
  // The member lets cancel() close the transport; the local copy stays valid for this run even if
  // the member changes.
  self->transport_ = transport;
  SpeedTestMeasures measures;
  std::optional<SpeedTestLease> lease;
  std::exception_ptr failure;
  try {
    if (!up()) throw SpeedTestOutcome{"no_vpn", "vpn_down"};
    if (!request.region || !regionPattern(*request.region))
      throw SpeedTestOutcome{"no_lease", "region_unknown"};
    auto reading = self->deps_.deviceId();
    std::string deviceId = co_await reading;
    std::erase(deviceId, '-');
    // Until token_ is set below, cancel() has no reservation to stop, so the flag is checked
    // before one is made.
    if (self->cancelled_) throw SpeedAbort("cancelled");

    CancelToken token;
    self->token_ = token;
    // Declared outside the try because the same task is awaited a second time below if the first
    // wait runs out.
    Task<nlohmann::json> reserving;
    std::exception_ptr leaseFailure;
    std::optional<nlohmann::json> reply;
    try {
      reserving = self->deps_.reserve(deviceId, *request.region, token, scope, current);
      // The overall limit counts from the start of the run, so the time spent reading the device
      // id is already taken off; a negative rest becomes zero.
      const auto left = std::chrono::duration_cast<Duration>(kSpeedTestOverallLimit - sinceStart());
      auto waiting = withTimeout(reserving, std::max(left, Duration::zero()));
      reply = co_await waiting;
    } catch (...) {
      rethrowIfCancelled();
      leaseFailure = std::current_exception();
    }
    if (leaseFailure) {
      if (self->cancelled_) throw SpeedAbort("cancelled");
      throw SpeedTestOutcome{"no_lease", _leaseReason(leaseFailure)};
    }
    // No reply and no failure means that the wait ran out while the reservation was still going.
    // The backend may yet grant the lease, so the task gets a short grace period.
    if (!reply) {
      // Held only so that it can be given back.
      std::optional<nlohmann::json> late;
      try {
        auto grace =
            withTimeout(reserving, std::chrono::duration_cast<Duration>(kSpeedTestLeaseGrace));
        late = co_await grace;
      } catch (...) {
        rethrowIfCancelled();
      }
      // A late lease is only remembered for the release below; the run still ends as a timeout. If
      // nothing came in the grace period either, the token stops the reservation.
      if (late) lease = speedTestLeaseOf(*late);
      if (!late) token.cancel("speed_test_lease_timeout");
      throw SpeedTestOutcome{"timeout", "lease_timeout"};
    }
    // Stored before the grant is checked, so that an invalid grant still leads to the release.
    lease = speedTestLeaseOf(*reply);
    const auto grant = SpeedGrant::parse(*reply);
    if (!grant) throw SpeedTestOutcome{"failed", "invalid_grant"};
    if (self->cancelled_) throw SpeedAbort("cancelled");

    while (measures.probesSent < kSpeedTestProbeCount) {
      if (self->cancelled_) throw SpeedAbort("cancelled");
      if (!up()) throw SpeedAbort("vpn_down");
      const auto elapsed = sinceStart();
      // Using up the probe window is no failure; the run goes on to the download with the probes
      // it has.
      if (elapsed >= kSpeedTestProbeWindow) break;
      // The last probe gets only what is left of the window, so the probes together cannot push
      // the download back much further.
      const auto limit =
          std::min(std::chrono::duration_cast<Duration>(kSpeedTestProbeLimit),
                   std::chrono::duration_cast<Duration>(kSpeedTestProbeWindow - elapsed));
      ++measures.probesSent;
      auto pinging = transport->ping(*grant, limit);
      const auto roundTrip = co_await pinging;
      // A lost probe does not end the run, and even with all of them lost the download is tried. A
      // probe cut short by cancel() is counted as lost too, but the check that follows ends the
      // run.
      if (roundTrip)
        measures.roundTrips.push_back(*roundTrip);
      else
        ++measures.probesLost;
    }
    if (self->cancelled_) throw SpeedAbort("cancelled");
    if (!up()) throw SpeedAbort("vpn_down");
    // The download gets what the reservation and the probes have left of the overall limit.
    const auto rest = std::chrono::duration_cast<Duration>(kSpeedTestOverallLimit - sinceStart());
    if (rest <= Duration::zero()) throw SpeedTestOutcome{"timeout", "time_cap"};
    auto keepGoing = [self, up] { return !self->cancelled_ && up(); };
    auto loading = transport->download(*grant, request.budget.bytes, rest, keepGoing);
    measures.download = co_await loading;
    if (measures.download->bytes > request.budget.bytes)
      throw SpeedTestOutcome{"budget", "budget_exceeded"};
    // These are the same floors as in buildProps(), so a result of "ok" comes with a down_kbps
    // value.
    if (measures.download->measuredBytes < kSpeedTestMinMeasuredBytes ||
        measures.download->elapsed < kSpeedTestMinMeasuredTime)
      throw SpeedTestOutcome{"failed", "short_sample"};
    measures.result = "ok";
    // A download cut off by the time limit is still "ok" if its sample is large enough; the reason
    // only notes the cut.
    if (measures.download->timeCapped) measures.reason = "time_cap";
  } catch (...) {
    // The task's own cancellation is caught here too and rethrown only after the cleanup, since
    // the lease has to be given back in that case as well.
    failure = std::current_exception();
  }
  if (failure) {
    const auto outcome = speedTestFailureOutcome(failure, self->cancelled_);
    measures.result = outcome.result;
    measures.reason = outcome.reason;
  }
  // Taken before the release, so the time that takes does not count towards elapsed_ms.
  measures.elapsed = std::chrono::duration_cast<std::chrono::microseconds>(sinceStart());
  transport->close();
  // Cleared only if it still refers to this run's transport.
  if (self->transport_ == transport) self->transport_.reset();
  self->token_.reset();
  if (lease) {
    try {
      // Uses the scope captured at the start, so the lease is released for the account that
      // reserved it. The cap keeps a slow backend from holding up the result, and a failed release
      // is only logged.
      auto releasing = withTimeout(self->deps_.release(lease->id, lease->token, scope),
                                   std::chrono::duration_cast<Duration>(kSpeedTestReleaseCap));
      co_await releasing;
    } catch (...) {
      rethrowIfCancelled();
      kSpeedTestRunnerLog.info("speed lease not released: {}",
                               describeCurrentException().logLine());
    }
  }
  // The transport is closed and the lease given back also when the run was cancelled.
  rethrowIfCancelled(failure);
  // If the session or the caller's guard changed during the run, the measures are dropped: nothing
  // is recorded and the caller gets nothing.
  if (!current()) co_return std::nullopt;
  auto props = buildProps(request, measures);
  try {
    self->deps_.record(props);
  } catch (const std::exception& e) {
    kSpeedTestRunnerLog.info("speed test event not recorded: {}", e.what());
  }
  // Returned even if recording threw a standard exception; failed and aborted tests return their
  // properties as well.
  co_return props;
}

}  // namespace quelvo
