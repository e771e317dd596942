/*
 * Starts speed tests on the live tunnel from two sources: requests fetched from the server, and an
 * automatic test at most about once a day. A connect or an account change begins a poll, which
 * refreshes the requests held in memory and the stored automatic settings, then runs one matching
 * request; after a connect the automatic test follows, once a delay has passed. Both paths share
 * one claim, so a second test cannot start while one holds it. A Capture taken early is checked
 * again after waits, so work begun for an earlier account ends quietly. Times and finished ids are
 * written to prefs before a test starts, so a failed test still counts.
 */
#include "services/quality/speed_test_scheduler.h"

#include <glib.h>

#include <algorithm>

#include "foundation/base64.h"
#include "foundation/cancellation.h"
#include "foundation/log.h"
#include "foundation/scheduler.h"
#include "models/vpn_protocol_type.h"
#include "services/my_api/my_api.h"
#include "services/my_api/trial_analytics_owner.h"
#include "services/my_vpn/my_vpn.h"
#include "services/my_vpn/my_vpn_connect_neighbours.h"
#include "services/my_vpn/stores/active_services_cache.h"
#include "services/prefs/prefs.h"
#include "services/speed_test_gate/speed_test_gate.h"
#include "services/startup/startup_seams.h"
#include "services/telemetry/telemetry_sampling.h"
#include "services/vpn_diagnostics/vpn_diagnostics.h"
#include "utils/wall_clock_ms.h"

namespace quelvo {

namespace {

constexpr Logger kSpeedTestSchedulerLog("SpeedTestScheduler");
// This key and the next three are used without an account suffix, so the settings, the daily
// limits and the finished requests carry over an account change.
constexpr const char* kAutoCfgKey = "quality.speed.auto_cfg";
constexpr const char* kAutoAtKey = "quality.speed.auto_at";
constexpr const char* kAgentRunsKey = "quality.speed.agent_runs";
constexpr const char* kDoneKey = "quality.speed.done_requests";
// Only a prefix: _pollAndRun adds "." and the account key, so a new account does not have to wait
// out the poll gap of the previous one.
constexpr const char* kPollAtKey = "quality.measure.poll_at";

std::shared_ptr<SpeedTestScheduler>& speedTestSchedulerSlot() {
  static std::shared_ptr<SpeedTestScheduler> slot;
  return slot;
}

// A run on the live tunnel, as the agent's and the automatic trigger both start one.
SpeedTestRequest speedTunnelRequest(SpeedTestTrigger trigger, const SpeedTestTunnel& tunnel,
                                    std::string network, std::optional<std::string> region,
                                    SpeedTestBudget budget) {
  SpeedTestRequest request;
  request.trigger = trigger;
  request.serviceId = tunnel.serviceId;
  request.protocol = tunnel.protocol;
  request.network = std::move(network);
  request.region = std::move(region);
  request.budget = budget;
  return request;
}

// Takes the whole text as a decimal number or gives nothing: "12x" fails because parsing stops at
// the x. Empty text needs its own test, since strtoll would give 0 and stop at the terminator as
// if it had succeeded. errno is cleared first because a successful call leaves an old value there,
// and it is what reveals an overflow.
std::optional<int64_t> speedParseInt(const std::string& text) {
  if (text.empty()) return std::nullopt;
  gchar* end = nullptr;
  errno = 0;
  const gint64 value = g_ascii_strtoll(text.c_str(), &end, 10);
  if (!end || *end != '\0' || errno != 0) return std::nullopt;
  return value;
}

// The entries of the last 24 h (from 0 to just under a day ago).
std::vector<std::string> speedRecent(const std::vector<std::string>& entries, int64_t now) {
  std::vector<std::string> out;
  for (const auto& e : entries) {
    const auto at = speedParseInt(e);
    // An entry that is no number or lies ahead of the clock is dropped, so a clock set back cannot
    // keep a run counted for longer than a day.
    if (at && now - *at >= 0 && now - *at < kSpeedDay.count()) out.push_back(e);
  }
  return out;
}

// Due when no time is stored, when a day has passed, or when the stored time lies in the future;
// without that last case a clock set back would block the test until the old time came round
// again.
bool speedAutoDue(const Prefs& prefs, int64_t now) {
  const auto at = prefs.getInt(kAutoAtKey);
  return !at || *at > now || now - *at >= kSpeedDay.count();
}

// Gives nothing both when no list is cached and when the service is not in it. Null entries are
// skipped, so a returned pointer can be dereferenced.
std::optional<ActiveServicePtr> speedCachedService(const std::string& serviceId) {
  const auto list = ActiveServicesCacheService::lastKnownForCurrentAccount();
  if (!list) return std::nullopt;
  for (const auto& s : *list)
    if (s && s->id == serviceId) return s;
  return std::nullopt;
}

Task<std::optional<SpeedTestTunnel>> speedLiveTunnel() {
  auto& state = MyVPN::state();
  if (!state.activeServiceId) co_return std::nullopt;
  auto reading = MyVPN::status();
  const TunnelStatus status = co_await reading;
  // Read again after the wait, because the active service can change or vanish while the status is
  // being fetched; the test before the wait only saves a needless status call.
  const auto& id = MyVPN::state().activeServiceId;
  const auto protocol = MyVPN::activeProtocolType();
  if (status != TunnelStatus::connected || !id || !protocol) co_return std::nullopt;
  co_return SpeedTestTunnel{std::string(wireName(*protocol)), *id};
}

}  // namespace

SpeedTestSchedulerDeps SpeedTestSchedulerDeps::defaults() {
  SpeedTestSchedulerDeps deps;
  deps.fetchRequests = [] { return MeasurementRequestsApi::getMeasurementRequests(); };
  deps.networkType = [] { return VpnDiagnostics::detectNetworkType(); };
  deps.liveTunnel = speedLiveTunnel;
  // The engine's own record of the open tunnel: its active service while an engine runs.
  deps.liveTunnelUp = [](const std::string& serviceId) {
    const auto& state = MyVPN::state();
    return state._activeEngine != nullptr && state.activeServiceId == serviceId;
  };
  deps.cachedRegion = [](const std::string& serviceId) -> std::optional<std::string> {
    const auto service = speedCachedService(serviceId);
    // A region that does not fit the pattern counts as no region, and the test still runs without
    // it.
    if (!service || !(*service)->serverRegion ||
        !SpeedTestRunner::regionPattern(*(*service)->serverRegion))
      return std::nullopt;
    return (*service)->serverRegion;
  };
  deps.cachedAutoAllowed = [](const std::string& serviceId) {
    const auto service = speedCachedService(serviceId);
    // A service missing from the cache is refused, so the automatic test runs only where the cache
    // shows a service that is not free.
    return service && !(*service)->isFree();
  };
  deps.deviceHash = [] { return TelemetrySampling::deviceHash(); };
  deps.delay = [](Duration d) { return sleep(d); };
  deps.random = [](int64_t maxInclusive) {
    // The upper bound of g_random_int_range is exclusive, hence the + 1: a maximum of 10 gives 0
    // to 10. The sum must fit in 32 bits.
    return static_cast<int64_t>(g_random_int_range(0, static_cast<gint32>(maxInclusive + 1)));
  };
  deps.accountOwner = [] { return trialAnalyticsOwner(); };
  deps.hasToken = [] { return MyAPI::_accessToken().has_value(); };
  return deps;
}

SpeedTestScheduler::SpeedTestScheduler(SpeedTestSchedulerDeps deps,
                                       std::shared_ptr<SpeedTestRunner> runner)
    : deps_(std::move(deps)), runner_(std::move(runner)) {}

std::shared_ptr<SpeedTestScheduler> SpeedTestScheduler::instance() {
  auto& slot = speedTestSchedulerSlot();
  if (!slot)
    slot = std::make_shared<SpeedTestScheduler>(SpeedTestSchedulerDeps::defaults(),
                                                std::make_shared<SpeedTestRunner>());
  return slot;
}

void SpeedTestScheduler::resetForTest(SpeedTestSchedulerDeps deps,
                                      std::shared_ptr<SpeedTestRunner> runner) {
  // A running coroutine can keep the old scheduler alive after the slot is replaced, so its
  // listener is dropped here, or it would go on reacting to account changes.
  if (auto& old = speedTestSchedulerSlot()) old->revisionListener_ = Subscription();
  speedTestSchedulerSlot() =
      std::make_shared<SpeedTestScheduler>(std::move(deps), std::move(runner));
  SpeedTestGate::setCancelHook(nullptr);
}

void SpeedTestScheduler::install() {
  if (!enabled.on()) return;
  instance()->_install();
}

void SpeedTestScheduler::_install() {
  if (installed_) return;
  installed_ = true;
  // The hook and the listener hold the scheduler weakly, so neither keeps it alive, and both do
  // nothing once it is gone.
  std::weak_ptr<SpeedTestScheduler> weak = weak_from_this();
  SpeedTestGate::setCancelHook([weak] {
    if (auto self = weak.lock()) self->cancel();
  });
  lastRevision_ = MyAPI::accountRevision().value();
  revisionListener_ = MyAPI::accountRevision().addListener([weak] {
    auto self = weak.lock();
    if (!self) return;
    const int64_t revision = MyAPI::accountRevision().value();
    // A notification that leaves the revision unchanged must not cancel a running test.
    if (revision == self->lastRevision_) return;
    self->lastRevision_ = revision;
    // Raised before the new poll is started, so that poll captures the new epoch while every older
    // Capture stops being current. The generation also moves on, which ends an automatic test
    // still waiting out its delay.
    ++self->accountEpoch_;
    ++self->connectGeneration_;
    self->cancel();
    // These requests were fetched for the previous account and must not run under the new one.
    self->requests_.clear();
    if (self->deps_.hasToken()) spawn(self->pollAndRun(std::nullopt), "speed test poll");
  });
  if (deps_.hasToken()) spawn(pollAndRun(std::nullopt), "speed test poll");
}

void SpeedTestScheduler::installSeams() {
  startupSeams().installSpeedTestScheduler.install(&SpeedTestScheduler::install);
  myVpnConnectNeighbours().speedTestOnConnected.install(&SpeedTestScheduler::onConnected);
}

void SpeedTestScheduler::onConnected(std::string serviceId, std::string protocol) {
  if (!enabled.on()) return;
  spawn(instance()->handleConnected(std::move(serviceId), std::move(protocol)),
        "speed test on connect");
}

// Encoded so that any owner text can form part of a prefs key. Without an owner the key is that of
// "unknown", so two such accounts look alike here and only the epoch tells them apart.
std::string SpeedTestScheduler::_liveAccountKey() const {
  const auto owner = deps_.accountOwner ? deps_.accountOwner() : std::nullopt;
  return base64Encode(owner.value_or("unknown"), Base64Alphabet::urlSafe, false);
}

// Without a generation the Capture outlives a reconnect, as agent runs need; with one, the next
// connect makes it stale.
SpeedTestScheduler::Capture SpeedTestScheduler::_capture(std::optional<int64_t> generation) const {
  return Capture{_liveAccountKey(), accountEpoch_, generation};
}

// For example, an automatic test armed at generation 5 is dropped once another connect makes it 6,
// while an agent run captured without a generation carries on as long as token, account and epoch
// hold.
bool SpeedTestScheduler::_current(const Capture& c) const {
  if (!deps_.hasToken() || _liveAccountKey() != c.accountKey || accountEpoch_ != c.epoch)
    return false;
  return !c.generation || *c.generation == connectGeneration_;
}

// The test and the set have no suspension between them, so two coroutines on one scheduler thread
// cannot both win. Whoever gets true must call _releaseClaim on every way out, or no later test
// can start.
bool SpeedTestScheduler::_claim() {
  if (claimed_ || SpeedTestGate::bestLocationActive()) return false;
  claimed_ = true;
  return true;
}

void SpeedTestScheduler::cancel() {
  if (claimed_) runner_->cancel();
}

// The poll comes first because it may store new settings that _armAuto then reads, and because an
// agent run in it gives back the claim before the automatic test asks for it. A failed poll is
// logged and does not stop the automatic test.
Task<void> SpeedTestScheduler::handleConnected(std::string serviceId, std::string protocol) {
  auto self = shared_from_this();
  const int64_t generation = ++connectGeneration_;
  const SpeedTestTunnel tunnel{protocol, serviceId};
  try {
    auto polling = _pollAndRun(self, tunnel);
    (void)co_await polling;
  } catch (const std::exception& e) {
    kSpeedTestSchedulerLog.debug("poll ended: {}", e.what());
  }
  try {
    // The Capture is made after the poll but with the generation from before it, so a connect or
    // account change during the poll leaves it already stale.
    auto arming = _armAuto(self, tunnel, self->_capture(generation));
    co_await arming;
  } catch (const std::exception& e) {
    kSpeedTestSchedulerLog.debug("automatic test ended: {}", e.what());
  }
}

// Failures are logged and become an empty result, so callers and the spawned polls see no
// exception from the poll itself.
Task<std::optional<nlohmann::ordered_json>> SpeedTestScheduler::pollAndRun(
    std::optional<SpeedTestTunnel> tunnel) {
  auto self = shared_from_this();
  try {
    auto polling = _pollAndRun(self, std::move(tunnel));
    co_return co_await polling;
  } catch (const std::exception& e) {
    kSpeedTestSchedulerLog.debug("poll ended: {}", e.what());
  }
  co_return std::nullopt;
}

Task<std::optional<nlohmann::ordered_json>> SpeedTestScheduler::_pollAndRun(
    Self self, std::optional<SpeedTestTunnel> tunnel) {
  if (!self->deps_.hasToken()) co_return std::nullopt;
  // Taken before the first wait, so a change of account at any later wait is noticed.
  const Capture capture = self->_capture();
  Prefs* prefs = co_await Prefs::instance();
  if (!self->_current(capture)) co_return std::nullopt;
  const std::string pollKey = std::string(kPollAtKey) + "." + capture.accountKey;
  const int64_t now = wallNowMs();
  const auto last = prefs->getInt(pollKey);
  // Within the gap the fetch is skipped but the requests already in memory can still run, for
  // instance when a tunnel comes up shortly after a poll that found none. A stored time in the
  // future does not count as recent.
  if (!(last && now - *last >= 0 && now - *last < kSpeedPollGap.count())) {
    // Stored before the fetch, so a fetch that fails also waits out the gap instead of being
    // repeated on each connect.
    auto writing = prefs->setInt(pollKey, now);
    co_await writing;
    if (!self->_current(capture)) co_return std::nullopt;
    auto fetching = self->deps_.fetchRequests();
    const auto reply = co_await fetching;
    if (!self->_current(capture)) co_return std::nullopt;
    // No reply empties the request list, while the automatic settings stored earlier stay, since
    // they are written only when there is a reply.
    self->requests_ =
        reply ? MeasurementRequest::parseBody(*reply) : std::vector<MeasurementRequest>{};
    if (!self->requests_.empty()) {
      auto noting = TelemetrySampling::noteTargetedRequest(scheduler().wallNow());
      co_await noting;
    }
    if (reply) {
      auto storing = prefs->setString(kAutoCfgKey, AutoSpeedTestConfig::parse(*reply).encode());
      co_await storing;
    }
    if (!self->_current(capture)) co_return std::nullopt;
  }
  if (self->requests_.empty()) co_return std::nullopt;
  // On a connect the caller passes the tunnel; other polls look for a live one here, and only when
  // there is a request to run.
  if (!tunnel) {
    auto reading = self->deps_.liveTunnel();
    tunnel = co_await reading;
    if (!self->_current(capture)) co_return std::nullopt;
  }
  if (!tunnel) co_return std::nullopt;
  auto running = _runAgent(self, *tunnel, capture);
  co_return co_await running;
}

// Never fails for want of a network type: a timeout or an error gives "unknown". An agent run goes
// on with that, while an automatic one then gets no budget and ends.
Task<std::string> SpeedTestScheduler::_safeNetwork(Self self) {
  try {
    auto capped = withTimeout(self->deps_.networkType(),
                              std::chrono::duration_cast<Duration>(kSpeedNetworkCap));
    const auto network = co_await capped;
    co_return network.value_or("unknown");
  } catch (...) {
    // The catch takes everything, so a cancelled task must be let through here or it would carry
    // on as if only the detection had failed.
    rethrowIfCancelled();
    co_return "unknown";
  }
}

Task<std::optional<std::string>> SpeedTestScheduler::_safeRegion(Self self, std::string serviceId) {
  try {
    co_return self->deps_.cachedRegion(serviceId);
  } catch (...) {
    co_return std::nullopt;
  }
}

Task<std::optional<nlohmann::ordered_json>> SpeedTestScheduler::_runAgent(Self self,
                                                                          SpeedTestTunnel tunnel,
                                                                          Capture capture) {
  if (!self->_current(capture)) co_return std::nullopt;
  Prefs* prefs = co_await Prefs::instance();
  const auto wall = scheduler().wallNow();
  const auto done = prefs->getStringList(kDoneKey).value_or(std::vector<std::string>{});
  // If the service id is not a number this is empty: requests bound to a service then never match,
  // and unbound ones still can.
  const auto tunnelService = speedParseInt(tunnel.serviceId);
  std::optional<MeasurementRequest> picked;
  for (const auto& r : self->requests_) {
    if (r.expiresAt <= wall) continue;
    if (std::find(done.begin(), done.end(), std::to_string(r.id)) != done.end()) continue;
    if (r.serviceId && r.serviceId != tunnelService) continue;
    // The first fitting request in list order wins. It is copied because requests_ can be replaced
    // or cleared during the waits below.
    picked = r;
    break;
  }
  if (!picked) co_return std::nullopt;
  const int64_t now = wallNowMs();
  auto runs =
      speedRecent(prefs->getStringList(kAgentRunsKey).value_or(std::vector<std::string>{}), now);
  // The claim is asked for last, so it is not taken when the daily limit is already reached. A
  // request turned away here is not marked done and stays available to a later poll.
  if (runs.size() >= kSpeedAgentRunsPerDay || !self->_claim()) co_return std::nullopt;
  std::exception_ptr failure;
  std::optional<nlohmann::ordered_json> result;
  try {
    auto again = prefs->getStringList(kDoneKey).value_or(std::vector<std::string>{});
    const std::string id = std::to_string(picked->id);
    if (std::find(again.begin(), again.end(), id) == again.end()) {
      auto networking = _safeNetwork(self);
      const std::string network = co_await networking;
      auto regioning = _safeRegion(self, tunnel.serviceId);
      const auto region = co_await regioning;
      if (self->_current(capture)) {
        SpeedTestRequest request =
            speedTunnelRequest(SpeedTestTrigger::agent, tunnel, network, region,
                               *SpeedTestBudget::forTrigger(SpeedTestTrigger::agent, network));
        request.requestId = picked->id;
        // The id and the run time are stored before the test, so a request whose test fails or is
        // cut short is not run again.
        again.push_back(id);
        // Only the newest ids are kept: with one more than kSpeedDoneKept in the list, the oldest
        // falls off the front.
        if (again.size() > kSpeedDoneKept)
          again.erase(again.begin(), again.end() - static_cast<std::ptrdiff_t>(kSpeedDoneKept));
        auto storingDone = prefs->setStringList(kDoneKey, again);
        co_await storingDone;
        runs.push_back(std::to_string(wallNowMs()));
        auto storingRuns = prefs->setStringList(kAgentRunsKey, runs);
        co_await storingRuns;
        if (self->_current(capture)) {
          // Removed from memory too, so a poll within the gap does not consider it again.
          std::erase_if(self->requests_,
                        [&](const MeasurementRequest& r) { return r.id == picked->id; });
          auto running = _runClaimed(self, request, capture);
          result = co_await running;
        }
      }
    }
  } catch (...) {
    // The error is held so that the claim is given back on success and failure alike, and is
    // thrown on only after that.
    failure = std::current_exception();
  }
  self->_releaseClaim();
  if (failure) std::rethrow_exception(failure);
  co_return result;
}

Task<void> SpeedTestScheduler::_armAuto(Self self, SpeedTestTunnel tunnel, Capture capture) {
  if (!self->deps_.hasToken() || !self->_current(capture)) co_return;
  Prefs* prefs = co_await Prefs::instance();
  const auto config = AutoSpeedTestConfig::decode(prefs->getString(kAutoCfgKey));
  if (!config.enabled) co_return;
  auto hashing = self->deps_.deviceHash();
  const std::string hash = co_await hashing;
  if (!config.includes(hash) || !self->_current(capture)) co_return;
  // Checked before the delay to avoid a pointless wait and again after it, because another
  // automatic test may have been stamped meanwhile.
  if (!speedAutoDue(*prefs, wallNowMs())) co_return;
  const auto wait = std::chrono::duration_cast<Duration>(kSpeedAutoDelayBase) +
                    Duration(self->deps_.random(kSpeedAutoDelaySpreadMs));
  auto waiting = self->deps_.delay(wait);
  co_await waiting;
  // Much can change during the delay: the account, the connection, the tunnel or the last run
  // time, so each is tested anew.
  if (!self->_current(capture) || !self->deps_.liveTunnelUp(tunnel.serviceId) ||
      !speedAutoDue(*prefs, wallNowMs()))
    co_return;
  auto networking = _safeNetwork(self);
  const std::string network = co_await networking;
  const auto budget = SpeedTestBudget::forTrigger(SpeedTestTrigger::automatic, network);
  // Networks other than wifi and ethernet give no budget, and the test ends without being stamped,
  // so a later connect can try again.
  if (!budget) co_return;
  if (!self->deps_.cachedAutoAllowed(tunnel.serviceId) || !self->_current(capture)) co_return;
  // Claimed only after the delay, so a waiting automatic test does not hold up an agent run. If
  // the claim is taken, this attempt is dropped rather than queued.
  if (!self->_claim()) co_return;
  std::exception_ptr failure;
  try {
    auto regioning = _safeRegion(self, tunnel.serviceId);
    const auto region = co_await regioning;
    if (self->_current(capture)) {
      // Stamped before the run, so a failed automatic test also uses up the day.
      auto stamping = prefs->setInt(kAutoAtKey, wallNowMs());
      co_await stamping;
      if (self->_current(capture)) {
        const SpeedTestRequest request =
            speedTunnelRequest(SpeedTestTrigger::automatic, tunnel, network, region, *budget);
        auto running = _runClaimed(self, request, capture);
        (void)co_await running;
      }
    }
  } catch (...) {
    failure = std::current_exception();
  }
  self->_releaseClaim();
  if (failure) std::rethrow_exception(failure);
}

// The caller must hold the claim and release it afterwards. The runner gets two questions it can
// ask at any moment of the run: whether the Capture still holds and whether the tunnel is still
// open. Both hold the scheduler weakly and answer false once it is gone.
Task<std::optional<nlohmann::ordered_json>> SpeedTestScheduler::_runClaimed(
    Self self, SpeedTestRequest request, Capture capture) {
  std::weak_ptr<SpeedTestScheduler> weak = self;
  auto current = [weak, capture] {
    auto s = weak.lock();
    return s && s->_current(capture);
  };
  auto tunnelUp = [weak, current, serviceId = request.serviceId] {
    auto s = weak.lock();
    // Also false when the Capture is stale, so a tunnel opened again for the same service under
    // another account does not count as this run's tunnel.
    return s && current() && s->deps_.liveTunnelUp(serviceId);
  };
  auto running = self->runner_->run(std::move(request), current, tunnelUp);
  co_return co_await running;
}

}  // namespace quelvo
