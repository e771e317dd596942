/*
 * Reserves and releases speed leases on the backend through a shared recovery journal. The journal
 * gets its storage, clock, random bytes and recovery request from here, and it calls back into the
 * send functions that reserving and releasing supply. Every operation carries an owner, made from
 * the account scope, which is checked before a request is built and again when one fails.
 * Transport errors are reduced to a few failure codes. install() must connect the server clock to
 * the API hooks for clock samples to arrive through them.
 */
#include "services/speed_recovery_journal/speed_lease_api.h"

#include <optional>

#include "channels/plugin_registry.h"
#include "foundation/cancellation.h"
#include "foundation/log.h"
#include "foundation/scheduler.h"
#include "foundation/secure_random.h"
#include "platform/secure_storage.h"
#include "services/my_api/http/http_error.h"
#include "services/my_api/my_api.h"
#include "services/speed_recovery_journal/speed_server_clock.h"
#include "services/startup/startup_seams.h"

namespace quelvo {

namespace {

constexpr Logger kSpeedLeaseApiLog("SpeedLeaseApi");

// Filled on demand by _speedRecovery(). Ownership is shared, so an operation holding the journal
// keeps it alive after a reset empties the slot.
std::shared_ptr<SpeedRecoveryJournal>& speedRecoverySlot() {
  static std::shared_ptr<SpeedRecoveryJournal> slot;
  return slot;
}

// Looked up for each access; a platform without the service fails the journal operation instead of
// passing a null pointer on.
std::shared_ptr<SecureStorage> speedRecoveryKeyring() {
  auto storage = platformService<SecureStorage>();
  if (!storage) throw SpeedRecoveryFailure("journal_unavailable");
  return storage;
}

// The storage pointer stays in the coroutine frame, which keeps the service alive until the read
// has finished. The write and remove below do the same.
Task<std::optional<std::string>> readSpeedRecoveryEntry() {
  auto storage = speedRecoveryKeyring();
  auto reading = storage->read(kSpeedRecoveryKey);
  co_return co_await reading;
}

Task<void> writeSpeedRecoveryEntry(std::string text) {
  auto storage = speedRecoveryKeyring();
  auto writing = storage->write(kSpeedRecoveryKey, std::move(text));
  co_await writing;
}

Task<void> removeSpeedRecoveryEntry() {
  auto storage = speedRecoveryKeyring();
  auto removing = storage->remove(kSpeedRecoveryKey);
  co_await removing;
}

// The reply body of one request; every failure becomes a SpeedRecoveryFailure, and a failure
// that met an owner change is "account_changed".
Task<nlohmann::json> speedSafe(SpeedRecoveryOwner owner, RequestPtr request) {
  std::exception_ptr failure;
  nlohmann::json body;
  try {
    auto sending = MyAPI::_client().fetch(request);
    const HttpResponse response = co_await sending;
    // A reply without JSON leaves the body null and still counts as success.
    if (response.hasJson()) body = response.data();
  } catch (...) {
    // A cancellation passes through as it is, so that callers do not mistake it for a backend
    // failure.
    rethrowIfCancelled();
    failure = std::current_exception();
  }
  if (failure) {
    // Checked before the error is classified: a 409 that arrives after an account switch is
    // reported as the switch, not as "busy".
    owner.requireCurrent();
    throw SpeedLeaseApi::_speedTransportFailure(failure);
  }
  co_return body;
}

// Throws before anything is built if the owner is no longer current, because _speedOptions checks
// that first.
RequestPtr speedRequest(const SpeedRecoveryOwner& owner, std::string method, const char* path,
                        std::optional<nlohmann::ordered_json> body,
                        std::optional<CancelToken> token = std::nullopt) {
  Options options = SpeedLeaseApi::_speedOptions(owner);
  options.method = std::move(method);
  if (token) options.cancelToken = *token;
  // Sent as written: the wire form's key order is part of what the backend is shown.
  RequestBody raw;
  if (body) raw = RequestBody::ofRaw(body->dump(), "application/json");
  return MyAPI::_client().resolve(MyAPI::currentBase() + path, options, std::move(raw));
}

// Sent without a cancel token, so cancelling a reservation does not abort the recovery request
// through that token.
Task<nlohmann::json> recoverSpeedLease(nlohmann::ordered_json wire, SpeedRecoveryOwner owner) {
  auto request = speedRequest(owner, "DELETE", kSpeedRecoverableLeasePath, std::move(wire));
  auto sending = speedSafe(owner, request);
  co_return co_await sending;
}

std::shared_ptr<SpeedRecoveryJournal> newSpeedRecoveryJournal() {
  SpeedRecoveryJournalDeps deps;
  deps.read = readSpeedRecoveryEntry;
  deps.write = writeSpeedRecoveryEntry;
  deps.remove = removeSpeedRecoveryEntry;
  // The base is read at each call, so a change of backend base is followed without rebuilding the
  // journal.
  deps.fixedDeadline = [] {
    return SpeedServerClock::instance().fixedDeadline(MyAPI::currentBase());
  };
  deps.freshClock = &SpeedLeaseApi::_freshSpeedClock;
  deps.recover = recoverSpeedLease;
  deps.randomBytes = [](size_t count) { return secureRandomBytes(count); };
  return std::make_shared<SpeedRecoveryJournal>(std::move(deps));
}

// True while the token is not cancelled and the caller's check, if there is one, agrees. A
// cancelled token settles it without asking the caller.
std::function<bool()> speedReserveGuard(CancelToken token, std::function<bool()> isCurrent) {
  return [token, isCurrent = std::move(isCurrent)] {
    return !token.cancelled() && (!isCurrent || isCurrent());
  };
}

Task<nlohmann::json> reserveThroughJournal(std::string deviceId, std::string region,
                                           CancelToken token, SpeedRecoveryOwner owner,
                                           std::optional<SpeedPreviousGrant> previous) {
  // Holds its own copies of owner and token, since the journal calls it later. The request is
  // built at that moment, so the owner check and the access token are fresh for each send.
  auto send = [owner, token](nlohmann::ordered_json body) {
    return speedSafe(
        owner, speedRequest(owner, "POST", kSpeedRecoverableLeasePath, std::move(body), token));
  };
  auto reserving = SpeedLeaseApi::_speedRecovery()->reserve(
      std::move(deviceId), owner, std::move(send), std::move(region), std::move(previous));
  co_return co_await reserving;
}

}  // namespace

// Creates the journal on first use; later calls share it until resetForTest.
std::shared_ptr<SpeedRecoveryJournal> SpeedLeaseApi::_speedRecovery() {
  auto& slot = speedRecoverySlot();
  if (!slot) slot = newSpeedRecoveryJournal();
  return slot;
}

void SpeedLeaseApi::resetForTest() {
  speedRecoverySlot().reset();
  SpeedServerClock::resetForTest();
}

void SpeedLeaseApi::install() {
  MyAPI::hooks().clocks.observeSpeedClock = [](const SpeedClockSample& sample) {
    SpeedServerClock::instance().observe(sample);
  };
}

// The seam's fallback is fetched before the new function is installed and runs first, so its hooks
// are kept and the clock hook is added after them.
void SpeedLeaseApi::installStartupSeams() {
  auto& s = startupSeams();
  auto apiHooks = s.installApiHooks.fallback();
  s.installApiHooks.install([apiHooks] {
    if (apiHooks) apiHooks();
    install();
  });
}

// The binding is fixed here, while the guard is evaluated anew at each check. An owner therefore
// stops being current once the session changes or the extra guard turns false; an empty extra
// guard passes.
SpeedRecoveryOwner SpeedLeaseApi::_speedOwner(const AccountRequestScope& scope,
                                              std::function<bool()> extraGuard) {
  SpeedRecoveryOwner owner;
  owner.binding = SpeedRecoveryOwner::bindingOf(scope);
  owner.guard = [scope, extraGuard = std::move(extraGuard)] {
    return scope.isCurrentNativeSession() && (!extraGuard || extraGuard());
  };
  return owner;
}

Options SpeedLeaseApi::_speedOptions(const SpeedRecoveryOwner& owner) {
  // Comes first so that a stale owner's request cannot pick up the access token now in place.
  owner.requireCurrent();
  Options options;
  if (const auto& token = MyAPI::_accessToken())
    options.headers.set("Authorization", "Bearer " + *token);
  // Lets the client repeat the ownership check after the options have been built.
  options.extra.set(request_flag::kAccountOwnerGuard,
                    RequestGuard([owner] { return owner.current(); }));
  options.sendTimeout = std::chrono::duration_cast<HttpDuration>(kSpeedRequestTimeout);
  options.receiveTimeout = std::chrono::duration_cast<HttpDuration>(kSpeedRequestTimeout);
  return options;
}

// Rethrows to recover the type. A SpeedRecoveryFailure keeps its code, 403, 409 and 429 get their
// own codes, and the rest, such as a 500 or an error with no status, becomes "unavailable".
SpeedRecoveryFailure SpeedLeaseApi::_speedTransportFailure(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const SpeedRecoveryFailure& f) {
    return f;
  } catch (const HttpClientError& e) {
    if (const auto status = e.status()) {
      if (*status == 403) return SpeedRecoveryFailure("release_pending");
      if (*status == 409) return SpeedRecoveryFailure("busy");
      if (*status == 429) return SpeedRecoveryFailure("rate_limited");
    }
  } catch (...) {
  }
  return SpeedRecoveryFailure("unavailable");
}

bool SpeedLeaseApi::speedGrantHasTime(int64_t expires) {
  // Strict: a grant that expires at second 1000 has time at 999 and none at 1000.
  return speedUnixSeconds(SpeedServerClock::instance().current(MyAPI::currentBase())) < expires;
}

// Returns without a request if the clock can already give a deadline. Otherwise it probes the
// health path once and asks the clock again; the reply body is not used.
Task<void> SpeedLeaseApi::_freshSpeedClock(SpeedRecoveryOwner owner) {
  owner.requireCurrent();
  try {
    (void)SpeedServerClock::instance().fixedDeadline(MyAPI::currentBase());
    co_return;
  } catch (const SpeedRecoveryFailure&) {
  }
  CancelToken token;
  std::exception_ptr failure;
  try {
    Options options = _speedOptions(owner);
    options.headers.set("cache-control", "no-cache");
    options.extra.setFlag(request_flag::kEndpointRetried);
    options.sendTimeout = std::chrono::duration_cast<HttpDuration>(kSpeedClockProbeTimeout);
    options.receiveTimeout = std::chrono::duration_cast<HttpDuration>(kSpeedClockProbeTimeout);
    options.cancelToken = token;
    options.responseType = ResponseType::Text;
    auto request = MyAPI::_client().resolve(MyAPI::currentBase() + "/health", options);
    auto probing = withTimeout(speedSafe(owner, request),
                               std::chrono::duration_cast<Duration>(kSpeedClockProbeCap));
    const auto answered = co_await probing;
    token.cancel("speed_clock_request_complete");
    // The optional is empty when the cap ran out first. A plain text reply still fills it, with a
    // null body.
    if (!answered) throw SpeedRecoveryFailure("clock_unavailable");
    // The account may have changed during the wait, so the owner is checked before the clock is
    // asked again.
    owner.requireCurrent();
    (void)SpeedServerClock::instance().fixedDeadline(MyAPI::currentBase());
  } catch (...) {
    rethrowIfCancelled();
    failure = std::current_exception();
  }
  // Failures that jump to the handler skip the cancel above, so the probe is also stopped here.
  token.cancel("speed_clock_request_complete");
  if (!failure) co_return;
  // An owner change outranks the clock failure and is thrown in its place.
  owner.requireCurrent();
  kSpeedLeaseApiLog.info("no usable server clock");
  throw SpeedRecoveryFailure("clock_unavailable");
}

// The token is used twice: it aborts the request, and through the guard it makes the owner stale,
// so later steps stop as well.
Task<nlohmann::json> SpeedLeaseApi::reserveSpeedPoint(std::string deviceId, std::string region,
                                                      CancelToken token, AccountRequestScope scope,
                                                      std::function<bool()> isCurrent) {
  auto owner = _speedOwner(scope, speedReserveGuard(token, std::move(isCurrent)));
  return reserveThroughJournal(std::move(deviceId), std::move(region), token, std::move(owner),
                               std::nullopt);
}

// Differs from reserveSpeedPoint by the previous grant's id and token, which go to the journal
// with the new reservation.
Task<nlohmann::json> SpeedLeaseApi::reserveAlternativeSpeedPoint(
    std::string deviceId, std::string region, CancelToken token, std::string previousId,
    std::string previousToken, AccountRequestScope scope, std::function<bool()> isCurrent) {
  auto owner = _speedOwner(scope, speedReserveGuard(token, std::move(isCurrent)));
  return reserveThroughJournal(std::move(deviceId), std::move(region), token, std::move(owner),
                               SpeedPreviousGrant{std::move(previousId), std::move(previousToken)});
}

Task<void> SpeedLeaseApi::releaseSpeedPoint(std::string id, std::string token,
                                            AccountRequestScope scope) {
  auto owner = _speedOwner(scope, {});
  nlohmann::ordered_json body;
  // The body takes copies before `id` and `token` are moved into the journal call below.
  body["id"] = id;
  body["token"] = token;
  // Copies the body on each call, so the journal can send the same release more than once.
  auto send = [owner, body] {
    return speedSafe(owner, speedRequest(owner, "DELETE", kSpeedLeasePath, body));
  };
  auto releasing =
      _speedRecovery()->release(std::move(id), owner, std::move(send), std::move(token));
  co_await releasing;
}

}  // namespace quelvo
