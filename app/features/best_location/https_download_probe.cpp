/*
 * Measures one location's download speed over a leased speed point. `measure` runs measurePoint,
 * which runs pointSteps (reserve, connect, warm up, download), then closes the client, releases
 * the lease and sends an event; certain connection failures lead to a second attempt on an
 * alternative point. The coroutines share Core by shared pointer, so a started run can still
 * release its lease after the probe object is gone. A lease that could not be released stays in
 * Core and has to be given back before the next reservation.
 */
#include "features/best_location/https_download_probe.h"

#include <algorithm>

#include "features/best_location/best_location_events.h"
#include "features/best_location/speed_point.h"
#include "features/best_location/speed_point_client.h"
#include "foundation/cancellation.h"
#include "foundation/log.h"
#include "foundation/scheduler.h"
#include "services/my_api/http/http_error.h"
#include "services/my_api/my_api.h"
#include "services/speed_recovery_journal/speed_lease_api.h"
#include "services/speed_test_gate/speed_recovery_failure.h"
#include "services/speed_test_gate/speed_test_gate.h"
#include "services/telemetry/trial_offer_analytics.h"

namespace quelvo {

namespace {

constexpr Logger kLog("HttpsDownloadProbe");
using Micros = std::chrono::microseconds;

// A lease whose release failed blocks the next one.
class ReleasePending : public std::runtime_error {
 public:
  ReleasePending() : std::runtime_error("a speed lease is still to be released") {}
};

// The alternative point is the one that just failed.
class RepeatedEndpoint : public std::runtime_error {
 public:
  RepeatedEndpoint() : std::runtime_error("the alternative speed point is the same") {}
};

// Tells whether a failure may be retried on another point. Kinds outside the four listed count
// when their cause is a socket error; an exception that is no HttpClientError does not.
bool isSocketOrTimeout(const std::exception_ptr& error) {
  const HttpClientError* e = asHttpClientError(error);
  if (!e) return false;
  switch (e->kind()) {
    case HttpErrorKind::connectionTimeout:
    case HttpErrorKind::sendTimeout:
    case HttpErrorKind::receiveTimeout:
    case HttpErrorKind::connectionError:
      return true;
    default:
      return e->cause().isSocket();
  }
}

// Waits `d` or until the token is cancelled, whichever comes first.
Task<void> pauseOrCancel(Duration d, CancelToken token) {
  Completer<void> done;
  TimerHandle timer = scheduler().after(d, [done]() mutable {
    // Timer and token can both fire, so each checks first that the other has not already completed
    // the wait.
    if (!done.isCompleted()) done.complete();
  });
  const size_t listener = token.onCancel([done]() mutable {
    if (!done.isCompleted()) done.complete();
  });
  auto waiting = done.future();
  co_await waiting;
  // Whichever side lost is taken down here; otherwise each busy pause would leave a listener on
  // the token that the next pause uses again.
  timer.cancel();
  token.removeListener(listener);
}

// State of one attempt, shared with the chunk callback. `stage` names the step under way, so after
// a failure it tells where the run stopped; success clears it. `bytes` and `elapsed` keep what was
// reached when a measured download breaks off.
struct PointRun {
  VpnPackage package;
  HttpsDownloadProbe::Progress progress;
  std::optional<SpeedPoint> previous;
  int attempt = 1;
  std::optional<SpeedPoint> point;
  int64_t bytes = 0;
  Micros elapsed{0};
  std::optional<std::string> stage = "reserve";
  MonoTime lastReport;

  void report(DownloadStage s, int64_t b, Micros e) const {
    if (progress) progress(s, b, e);
  }
};

// `point` is handed back even though its lease is over, because a second attempt must name the
// point it replaces.
struct PointOutcome {
  DownloadMeasurement measurement;
  std::optional<SpeedPoint> point;
  bool retry = false;
};

}  // namespace

// State that outlives a single attempt. `measure` resets `cancelled` and the token on each
// accepted call, while `pendingRelease` stays until a release succeeds.
struct HttpsDownloadProbe::Core {
  AccountRequestScope scope;
  std::function<bool()> isCurrent;
  SpeedLeaseOps lease;
  std::shared_ptr<SpeedPointClient> client;
  std::optional<CancelToken> cancelToken;
  bool cancelled = false;
  bool busy = false;
  std::optional<SpeedPoint> pendingRelease;

  Core(AccountRequestScope s, std::function<bool()> current, SpeedLeaseOps ops)
      : scope(std::move(s)), isCurrent(std::move(current)), lease(std::move(ops)) {}

  bool current() const { return scope.isCurrentNativeSession() && (!isCurrent || isCurrent()); }
  // A pending release takes precedence over the account change, so failureCode reports
  // "release_pending" instead of the "unavailable" that "account_changed" becomes.
  void requireCurrent() const {
    if (current()) return;
    if (pendingRelease) throw ReleasePending();
    throw SpeedRecoveryFailure("account_changed");
  }
  void stopIfCancelled() const {
    if (cancelled) throw SpeedPointError("cancelled");
  }
  // Does nothing without a client, so cancel, measurePoint and measure may each call it in any
  // order.
  void closeClient() {
    if (!client) return;
    client->close();
    client.reset();
  }

  // Reduces an exception to one of a few codes; a cancel outranks whatever error it set off. An
  // HTTP 409 gives "busy", while a status not listed, such as 500, gives "connection_failed" like
  // an error without a status.
  std::string failureCode(const std::exception_ptr& error) const {
    if (cancelled) return "cancelled";
    try {
      std::rethrow_exception(error);
    } catch (const SpeedRecoveryFailure& f) {
      const auto& c = f.code();
      return c == "release_pending" || c == "busy" || c == "rate_limited" ? c : "unavailable";
    } catch (const ReleasePending&) {
      return "release_pending";
    } catch (const HttpClientError& e) {
      if (const auto status = e.status()) {
        if (*status == 409) return "busy";
        if (*status == 429) return "rate_limited";
        if (*status == 503) return "unavailable";
      }
      return "connection_failed";
    } catch (const RepeatedEndpoint&) {
      return "connection_failed";
    } catch (...) {
      return "unavailable";
    }
  }
};

namespace {

using CorePtr = std::shared_ptr<HttpsDownloadProbe::Core>;

// Asks again only after a "busy" refusal, up to kSpeedBusyRetries more times; other errors leave
// at once. The account is checked before each request because it may change during a pause.
Task<nlohmann::json> reservePoint(CorePtr core, std::string deviceId, std::string region,
                                  CancelToken token, std::optional<SpeedPoint> previous) {
  int retries = 0;
  while (!token.cancelled()) {
    if (!core->current()) core->requireCurrent();
    try {
      if (previous) {
        auto asked =
            core->lease.reserveAlternative(deviceId, region, token, previous->id, previous->token);
        co_return co_await asked;
      }
      auto asked = core->lease.reserve(deviceId, region, token);
      co_return co_await asked;
    } catch (const SpeedRecoveryFailure& f) {
      if (f.code() != "busy" || retries >= kSpeedBusyRetries) throw;
    }
    // The pause stands outside the handler because C++ does not allow co_await inside a catch
    // block.
    ++retries;
    auto pause = pauseOrCancel(kSpeedBusyPause, token);
    co_await pause;
  }
  throw SpeedPointError("cancelled");
}

Task<void> download(CorePtr core, std::shared_ptr<PointRun> run, int64_t count, bool measured) {
  core->requireCurrent();
  // The local pointer keeps the client alive until this download returns, even if cancel() closes
  // and drops Core's own during the wait.
  auto client = core->client;
  if (!client) throw SpeedPointError("cancelled");
  auto check = [core] {
    core->stopIfCancelled();
    core->requireCurrent();
  };
  auto onChunk = [run, measured](int64_t total, Micros elapsed) {
    // The warm-up leaves `bytes` and `elapsed` untouched, so its traffic does not enter the speed.
    if (!measured) return;
    run->bytes = total;
    run->elapsed = elapsed;
    const MonoTime now = scheduler().now();
    // Limits progress reports to one per gap; chunks in between still update the run's numbers.
    if (now - run->lastReport > kSpeedProgressGap) {
      run->lastReport = now;
      run->report(DownloadStage::downloading, total, elapsed);
    }
  };
  auto loading = client->download(count, check, onChunk);
  const auto result = co_await loading;
  if (measured) {
    // The client's final figures replace those of the last chunk.
    run->bytes = result.bytes;
    run->elapsed = result.elapsed;
  }
}

// Gives a lease back; false, and a log line naming `what`, when that failed.
Task<bool> releaseSpeedLease(CorePtr core, SpeedPoint point, const char* what) {
  bool released = true;
  try {
    auto releasing = core->lease.release(point.id, point.token);
    co_await releasing;
  } catch (const std::exception& e) {
    kLog.info("{} not released: {}", what, e.what());
    released = false;
  }
  co_return released;
}

// Steps up to the end of the measured download; the caller releases what was reserved.
Task<void> pointSteps(CorePtr core, std::shared_ptr<PointRun> run) {
  run->stage = "reserve";
  core->requireCurrent();
  // An earlier lease is given back before a new one is reserved. `pendingRelease` is cleared only
  // after success, so a failed try is repeated on the next call, and the stage stays "release" for
  // the event.
  if (core->pendingRelease) {
    run->stage = "release";
    run->report(DownloadStage::releasing, 0, Micros(0));
    auto releasing = releaseSpeedLease(core, *core->pendingRelease, "pending speed lease");
    if (!co_await releasing) throw ReleasePending();
    core->pendingRelease.reset();
    run->stage = "reserve";
  }
  core->stopIfCancelled();
  run->report(DownloadStage::waiting, 0, Micros(0));
  auto reading = core->lease.deviceId();
  std::string deviceId = co_await reading;
  // Drops the hyphens: "ab-12" is sent as "ab12".
  std::erase(deviceId, '-');
  core->requireCurrent();
  core->stopIfCancelled();
  const std::string region = run->package.location.value_or("");
  if (region.empty()) throw SpeedPointError("invalid_point");
  const CancelToken token = core->cancelToken.value_or(CancelToken());
  auto reserving = reservePoint(core, deviceId, region, token, run->previous);
  const nlohmann::json reply = co_await reserving;
  SpeedPoint point = SpeedPoint::fromLease(reply);
  if (point.id.empty() || point.token.empty()) throw SpeedPointError("invalid_point");
  // Recorded before the checks that follow: if one of them throws, measurePoint finds the point
  // here and releases its lease.
  run->point = point;
  core->stopIfCancelled();
  core->requireCurrent();
  if (!SpeedPoint::isPointAddress(point.url)) throw SpeedPointError("invalid_endpoint");
  // An alternative at the same address would repeat the failed attempt, so it ends as
  // "connection_failed" before anything is downloaded.
  if (run->previous && point.url == run->previous->url) throw RepeatedEndpoint();
  // The grant must carry exactly the expected byte budget and an expiry with enough time left.
  if (point.maxBytes != kSpeedLeaseBudgetBytes || !point.expires ||
      !core->lease.grantHasTime(*point.expires))
    throw SpeedPointError("invalid_grant");
  // A failure while the client is created falls under this stage, which measurePoint does not
  // retry.
  run->stage = "trust";
  core->client = SpeedPointClient::create(point);
  run->stage = "warmup";
  run->report(DownloadStage::warming, 0, Micros(0));
  auto warming = download(core, run, kSpeedWarmupBytes, false);
  co_await warming;
  run->report(DownloadStage::downloading, 0, Micros(0));
  // Starting the clock here holds back the first chunk reports until a full gap has passed since
  // the report of zero bytes above.
  run->lastReport = scheduler().now();
  run->stage = "download";
  auto measuring = download(core, run, kSpeedMeasuredBytes, true);
  co_await measuring;
}

void sendMeasurementEvent(const PointRun& run, const std::optional<std::string>& reason,
                          const std::optional<std::string>& stage) {
  nlohmann::ordered_json props;
  props["package_id"] = run.package.id;
  // Wrapping the text in ordered_json makes the other branch a JSON null, which
  // sendBestLocationEvent leaves out; reason, stage and lease_id work the same way.
  props["region"] = run.package.location ? nlohmann::ordered_json(*run.package.location) : nullptr;
  props["result"] = reason ? "failed" : "measured";
  props["reason"] = reason ? nlohmann::ordered_json(*reason) : nullptr;
  props["stage"] = stage ? nlohmann::ordered_json(*stage) : nullptr;
  props["bytes"] = run.bytes;
  props["elapsed_ms"] = std::chrono::duration_cast<std::chrono::milliseconds>(run.elapsed).count();
  props["lease_id"] = run.point ? nlohmann::ordered_json(run.point->id) : nullptr;
  // Attempt 0 marks a call that was refused before it ran and is left out of the event.
  props["attempt"] = run.attempt > 0 ? nlohmann::ordered_json(run.attempt) : nullptr;
  sendBestLocationEvent("download_speed_measurement", std::move(props), true);
}

Task<PointOutcome> measurePoint(CorePtr core, std::shared_ptr<PointRun> run) {
  std::exception_ptr failure;
  try {
    auto steps = pointSteps(core, run);
    co_await steps;
  } catch (...) {
    rethrowIfCancelled();
    // The exception is kept for later because the release below needs co_await, which a handler
    // may not contain.
    failure = std::current_exception();
  }
  std::optional<std::string> reason;
  bool retry = false;
  if (!failure) {
    // The same limits as DownloadMeasurement::valid: 65,536 bytes in 500,000 µs just pass, and
    // less of either is "short_sample".
    if (run->bytes < kDownloadMinValidBytes || run->elapsed < kDownloadMinValidElapsed)
      reason = "short_sample";
    run->stage.reset();
  } else {
    reason = core->failureCode(failure);
    // A second attempt has `previous` set and so cannot ask for a third. Failures before the
    // warm-up do not qualify either.
    retry = !run->previous && !core->cancelled &&
            (run->stage == "warmup" || run->stage == "download") && isSocketOrTimeout(failure);
  }
  core->closeClient();
  // Runs after success and failure alike, as soon as a point was recorded.
  if (run->point) {
    run->report(DownloadStage::releasing, run->bytes, run->elapsed);
    auto releasing = releaseSpeedLease(core, *run->point, "speed lease");
    if (!co_await releasing) {
      // A failed release overrides even a good sample: with a reason set, mbps() gives nothing. An
      // earlier failure keeps its own stage, and the retry is dropped because the old lease must
      // go first.
      core->pendingRelease = run->point;
      reason = "release_pending";
      if (!run->stage) run->stage = "release";
      retry = false;
    }
  }
  // Catches a cancel that came during the release, after the reason was chosen. "release_pending"
  // still wins over it.
  if (core->cancelled && reason != "release_pending") {
    reason = "cancelled";
    retry = false;
  }
  if (core->current()) sendMeasurementEvent(*run, reason, run->stage);
  co_return PointOutcome{DownloadMeasurement{run->bytes, run->elapsed, reason}, run->point, retry};
}

}  // namespace

SpeedLeaseOps SpeedLeaseOps::defaults(AccountRequestScope scope, std::function<bool()> isCurrent) {
  // A lease lives and dies with the account it was reserved for: a release after an account
  // change is refused, and the lease stays pending.
  SpeedLeaseOps ops;
  ops.reserve = [scope, isCurrent](std::string deviceId, std::string region, CancelToken token) {
    return SpeedLeaseApi::reserveSpeedPoint(std::move(deviceId), std::move(region), token, scope,
                                            isCurrent);
  };
  ops.reserveAlternative = [scope, isCurrent](std::string deviceId, std::string region,
                                              CancelToken token, std::string previousId,
                                              std::string previousToken) {
    return SpeedLeaseApi::reserveAlternativeSpeedPoint(std::move(deviceId), std::move(region),
                                                       token, std::move(previousId),
                                                       std::move(previousToken), scope, isCurrent);
  };
  // Unlike the two reservations, the release does not take `isCurrent`, so a caller that has moved
  // on can still give its lease back.
  ops.release = [scope](std::string id, std::string token) {
    return SpeedLeaseApi::releaseSpeedPoint(std::move(id), std::move(token), scope);
  };
  ops.deviceId = [] { return TrialOfferAnalytics::deviceId(); };
  ops.grantHasTime = [](int64_t expires) { return SpeedLeaseApi::speedGrantHasTime(expires); };
  return ops;
}

namespace {

// Fills in just the operations left unset, so a caller can replace one and keep the stock versions
// of the others.
SpeedLeaseOps withDefaults(SpeedLeaseOps ops, const AccountRequestScope& scope,
                           const std::function<bool()>& isCurrent) {
  SpeedLeaseOps stock = SpeedLeaseOps::defaults(scope, isCurrent);
  if (!ops.reserve) ops.reserve = std::move(stock.reserve);
  if (!ops.reserveAlternative) ops.reserveAlternative = std::move(stock.reserveAlternative);
  if (!ops.release) ops.release = std::move(stock.release);
  if (!ops.deviceId) ops.deviceId = std::move(stock.deviceId);
  if (!ops.grantHasTime) ops.grantHasTime = std::move(stock.grantHasTime);
  return ops;
}

}  // namespace

HttpsDownloadProbe::HttpsDownloadProbe(HttpsDownloadProbeOptions options) {
  AccountRequestScope scope =
      options.accountScope ? *options.accountScope : MyAPI::captureAccountRequestScope();
  // `options.isCurrent` and `scope` are read here and moved from on the next line, so the two
  // statements cannot be swapped.
  SpeedLeaseOps ops = withDefaults(std::move(options.lease), scope, options.isCurrent);
  core_ = std::make_shared<Core>(std::move(scope), std::move(options.isCurrent), std::move(ops));
}

// Cancels without waiting; a run in progress ends on its own through its share of Core.
HttpsDownloadProbe::~HttpsDownloadProbe() { cancel(); }

bool HttpsDownloadProbe::busy() const { return core_->busy; }
bool HttpsDownloadProbe::releasePending() const { return core_->pendingRelease.has_value(); }

void HttpsDownloadProbe::cancel() {
  // The flag is set before the token and the client are touched, so code woken by either already
  // sees the cancel and failureCode reports "cancelled".
  core_->cancelled = true;
  if (core_->cancelToken) core_->cancelToken->cancel("speed test cancelled");
  core_->closeClient();
}

Task<DownloadMeasurement> HttpsDownloadProbe::measure(VpnPackage package, Progress progress) {
  // The coroutine would otherwise reach Core through `this`, which may be destroyed while it is
  // suspended.
  auto core = core_;
  // An overlapping call is turned away with "release_pending" and leaves the running measurement's
  // state alone.
  if (core->busy) {
    if (core->current()) {
      PointRun refused;
      refused.package = package;
      refused.attempt = 0;
      sendMeasurementEvent(refused, "release_pending", "reserve");
    }
    co_return DownloadMeasurement::releasePending();
  }
  core->busy = true;
  core->cancelled = false;
  core->cancelToken = CancelToken();
  SpeedTestGate::enterBestLocation();
  DownloadMeasurement result;
  std::exception_ptr error;
  try {
    auto run = std::make_shared<PointRun>();
    run->package = package;
    run->progress = progress;
    auto first = measurePoint(core, run);
    const PointOutcome one = co_await first;
    result = one.measurement;
    // The second attempt needs the first lease returned, the same account and no cancel. Its
    // result replaces the first one whole, even when it failed too.
    if (!core->cancelled && core->current() && one.retry && !core->pendingRelease && one.point) {
      auto again = std::make_shared<PointRun>();
      again->package = package;
      again->progress = progress;
      again->previous = one.point;
      again->attempt = 2;
      auto second = measurePoint(core, again);
      result = (co_await second).measurement;
    }
  } catch (...) {
    // Holding the error lets the cleanup below run on both paths: the gate is left once for each
    // entry, and `busy` is cleared so the next call is accepted.
    error = std::current_exception();
  }
  SpeedTestGate::leaveBestLocation();
  core->closeClient();
  core->cancelToken.reset();
  core->busy = false;
  if (error) std::rethrow_exception(error);
  co_return result;
}

}  // namespace quelvo
