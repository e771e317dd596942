// The trial's real objects wired in the composition root's build order over the fakes: the fake
// trial backend on loopback, the fake daemon on a Unix socket, banner ports on loopback, a
// keyring in memory and the fake clock. The outside (`NopayTestWorld`) outlives the app side
// (`NopayTestRuntime`), so a test can drop the runtime and build a new one as a restart.
// The check targets' HEAD probe is scripted in process (no outside site is reached).
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "fakes/fake_backend.h"
#include "fakes/fake_banner_server.h"
#include "fakes/fake_daemon.h"
#include "fakes/nopay_routes.h"
#include "features/nopay/api/nopay_http_transport.h"
#include "features/nopay/api/nopay_observed_api.h"
#include "features/nopay/checks/nopay_checks.h"
#include "features/nopay/checks/ssh_banner_probe.h"
#include "features/nopay/doors/nopay_door_list.h"
#include "features/nopay/doors/nopay_door_txt_resolver.h"
#include "features/nopay/events/nopay_events.h"
#include "features/nopay/home/nopay_trial_build.h"
#include "features/nopay/identity/nopay_trial_store.h"
#include "features/nopay/native/nopay_keys.h"
#include "features/nopay/native/nopay_tunnel_starter.h"
#include "features/nopay/pick/nopay_picker.h"
#include "features/nopay/state/nopay_controller.h"
#include "foundation/microtask.h"
#include "foundation/scheduler.h"
#include "platform/network_interfaces.h"
#include "services/my_vpn/daemon_client.h"
#include "services/prefs/prefs.h"
#include "support/counting_http_overrides.h"
#include "support/daemon_calls.h"

namespace quelvo::testing {

// The keyring in memory; shared by the runtimes of one world.
class NopayMemoryKv : public NopaySecureKv {
 public:
  Task<std::optional<std::string>> read(std::string key) override {
    const auto it = values.find(key);
    if (it == values.end() || it->second.empty()) return readyTask(std::optional<std::string>());
    return readyTask(std::optional<std::string>(it->second));
  }
  Task<void> write(std::string key, std::string value) override {
    values[key] = std::move(value);
    return readyTask();
  }
  Task<void> remove(std::string key) override {
    values.erase(key);
    return readyTask();
  }
  std::map<std::string, std::string> values;
};

// HEAD answers for the check targets: ok after `ms`, or the scripted failures in order.
class NopayScriptedHead : public NopayHeadProbe {
 public:
  struct Answer {
    bool ok = true;
    int64_t ms = 30;
    std::optional<std::string> err;
  };
  Task<NopayHeadOutcome> head(std::string url, Duration) override {
    urls.push_back(url);
    Answer a;
    if (!queued.empty()) {
      a = queued.front();
      queued.erase(queued.begin());
    }
    Task<void> waiting = sleep(Duration(a.ms));
    co_await waiting;
    co_return NopayHeadOutcome{a.ok, a.ms, a.ok ? std::nullopt : a.err};
  }
  Task<std::optional<int64_t>> speed(std::string, Duration) override {
    return readyTask(std::optional<int64_t>(50));
  }
  size_t probes() const { return urls.size(); }
  std::vector<Answer> queued;
  std::vector<std::string> urls;
};

// The events outbox, with every logged event also kept for the test.
class NopayRecordingEvents : public NopayEvents {
 public:
  using NopayEvents::NopayEvents;
  void log(std::string name, NopayJson props) override {
    logged.emplace_back(name, props);
    NopayEvents::log(std::move(name), std::move(props));
  }
  std::vector<NopayJson> named(const std::string& name) const {
    std::vector<NopayJson> out;
    for (const auto& [n, p] : logged) {
      if (n == name) out.push_back(p);
    }
    return out;
  }
  std::vector<std::pair<std::string, NopayJson>> logged;
};

// The trial feed's place: forwards to the outbox.
class NopayForwardingFeed : public NopayEventSink {
 public:
  explicit NopayForwardingFeed(NopayEvents& events) : events_(events) {}
  void log(std::string name, NopayJson props) override {
    events_.log(std::move(name), std::move(props));
  }

 private:
  NopayEvents& events_;
};

class NopayTestWorld {
 public:
  explicit NopayTestWorld(fakes::FakeNopayOptions options = {}) {
    clock.setWallClock(std::chrono::system_clock::now());
    realStartMs_ = std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
    Prefs::resetForTest();
    if (const char* saved = std::getenv(kDaemonSocketEnv)) savedSocket_ = saved;
    setenv(kDaemonSocketEnv, daemon->socketPath().c_str(), 1);
    backend.start();
    options.candidatePort = banners.open(fakes::BannerAnswer::banner);
    auto elapsed = elapsedMs_;
    const int64_t base = realStartMs_;
    options.nowS = [elapsed] { return elapsed->load() / 1000; };
    options.wallMs = [elapsed, base] { return base + elapsed->load(); };
    // The daemon's trial stops are read against the controller's (fake) wall clock.
    daemon->setTrialClock(options.wallMs);
    trial = std::make_unique<fakes::FakeNopayBackend>(backend, options);
    trial->install();
  }
  ~NopayTestWorld() {
    // Detached work still queued (a memory write spawned as the engine went) ends on this test's
    // preferences: left queued, it would resume in the next test, after those were reset.
    drainMicrotasks();
    // Routes read the trial backend and the tests' own state: none may still run once it goes.
    backend.clearRoutes();
    trial.reset();
    daemon.reset();
    if (savedSocket_) {
      setenv(kDaemonSocketEnv, savedSocket_->c_str(), 1);
    } else {
      unsetenv(kDaemonSocketEnv);
    }
  }
  NopayTestWorld(const NopayTestWorld&) = delete;
  NopayTestWorld& operator=(const NopayTestWorld&) = delete;

  // Moves the fake clock and the trial backend's clock together.
  void advance(Duration d) {
    elapsedMs_->fetch_add(d.count());
    clock.advance(d);
  }
  // Real I/O and due work, without moving time, until the condition holds.
  bool pump(const std::function<bool()>& condition) {
    return runMainLoopUntil([&] {
      clock.runUntilIdle();
      return condition();
    });
  }
  // The same, moving time a step a turn while the condition does not hold, for at most `limit`
  // of fake time; answers whether the condition holds at the end.
  bool pumpMoving(const std::function<bool()>& condition,
                  Duration limit = std::chrono::seconds(600), Duration step = Duration(10)) {
    Duration moved{0};
    runMainLoopUntil(
        [&] {
          clock.runUntilIdle();
          if (condition() || moved >= limit) return true;
          advance(step);
          moved += step;
          return condition();
        },
        std::chrono::seconds(60));
    return condition();
  }
  // Nothing on its way: no request unanswered, no daemon call open, no timer due now.
  bool quiet() const {
    if (countedHttp.unanswered() > 0 || daemonCallCount.busy(*daemon)) return false;
    const auto next = clock.nextTimerIn();
    return !next || next->count() > 0;
  }
  // Real I/O and due work until quiet holds for two turns in a row (an answer handled in one
  // turn may send the next request); false past the real-time limit.
  bool rest() {
    int quietTurns = 0;
    return runMainLoopUntil([&] {
      clock.runUntilIdle();
      quietTurns = quiet() ? quietTurns + 1 : 0;
      return quietTurns >= 2;
    });
  }
  // Lets `span` of fake time pass in steps, each once the app is at rest, for a check that
  // nothing more happens in that time.
  void elapse(Duration span, Duration step = Duration(10)) {
    for (Duration moved{0}; moved < span; moved += step) {
      if (!rest()) {
        ADD_FAILURE() << "the app did not come to rest";
        return;
      }
      advance(step);
    }
    EXPECT_TRUE(rest()) << "the app did not come to rest";
  }
  template <class T>
  bool finish(const Task<T>& task) {
    return pumpMoving([&] { return task.done(); });
  }
  size_t requests(std::string_view path) const { return backend.requests(path).size(); }
  size_t daemonCalls(std::string_view method) const { return daemon->requests(method).size(); }
  int64_t wallMs() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(clock.wallNow().time_since_epoch())
        .count();
  }

  ScopedFakeScheduler clock;
  // Made before the trial's clients and daemon calls, so that they are all counted.
  ScopedCountingHttp countedHttp;
  DaemonCallCount daemonCallCount;
  fakes::FakeBackend backend{fakes::FakeBackendOptions{1, false}};
  std::unique_ptr<fakes::FakeDaemon> daemon = fakes::FakeDaemon::started();
  fakes::FakeBannerServer banners;
  std::unique_ptr<fakes::FakeNopayBackend> trial;
  std::shared_ptr<NopayMemoryKv> kv = std::make_shared<NopayMemoryKv>();
  std::shared_ptr<NopayScriptedHead> head = std::make_shared<NopayScriptedHead>();

 private:
  std::shared_ptr<std::atomic<int64_t>> elapsedMs_ = std::make_shared<std::atomic<int64_t>>(0);
  int64_t realStartMs_ = 0;
  std::optional<std::string> savedSocket_;
};

// The setup of a build in this world: its keyring, door list, base, HEAD answers and ids.
inline NopayTrialSetup nopayTestSetup(NopayTestWorld& world,
                                      std::function<std::vector<NetworkInterface>()> interfaces,
                                      std::function<std::string()> accountKey) {
  NopayTrialSetup setup;
  setup.language = "en";
  NopayClientInfo info;
  info.version = "1.4.0+212";
  info.install = "deb";
  info.lang = "en";
  info.osVersion = "Debian GNU/Linux 12";
  info.storeHeaders = [] { return readyTask(std::map<std::string, std::string>()); };
  setup.info = info;
  setup.installBoot = false;
  setup.store = std::make_shared<NopayTrialStore>(world.kv);
  setup.doors = std::make_shared<NopayDoorList>();
  NopayEndpoints endpoints;
  endpoints.primary = world.backend.apiBase(0);
  setup.endpoints = endpoints;
  setup.installKey =
      std::make_shared<NopayInstallKey>([] { return readyTask(std::string("device-test-1")); });
  setup.offerCache = std::make_shared<NopayOfferCache>();
  setup.accessToken = [] { return std::optional<std::string>(); };
  setup.makeEvents = [](const NopayClock& clock, NopayEvents::Post post) {
    return std::make_unique<NopayRecordingEvents>(
        clock, std::move(post), [] { return readyTask(std::string("device-test-1")); });
  };
  setup.head = world.head;
  setup.interfaces = std::move(interfaces);
  setup.machineId = [] { return std::optional<std::string>("machine-digest-1"); };
  setup.doorRecord = "_doors.test";
  setup.resolvers = {world.backend.apiBase(0) + "/dns-query"};
  setup.allowLocalTargets = true;
  setup.accountKey = std::move(accountKey);
  return setup;
}

// The trial as the composition root builds it, over this world; the live engine on demand.
class NopayTestRuntime {
 public:
  explicit NopayTestRuntime(NopayTestWorld& world)
      : world_(world),
        trial(
            build(world, nopayTestSetup(
                             world, [this] { return interfaces; }, [this] { return accountKey; }))),
        clock(trial->clock),
        platform(trial->platform),
        info(trial->info),
        store(trial->store),
        doors(trial->doors.get()),
        transport(trial->transport),
        api(trial->api),
        events(static_cast<NopayRecordingEvents*>(trial->events.get())),
        feed(trial->feed.get()),
        observed(trial->observed.get()),
        starter(trial->starter.get()),
        checks(trial->checks.get()),
        picker(trial->picker.get()),
        installKey(trial->installKey),
        postEndNet(trial->postEndNet.get()),
        otherVpn(trial->otherVpn.get()),
        controller(trial->controller.get()),
        offers(trial->offers.get()) {}
  ~NopayTestRuntime() {
    // Requests and daemon calls still on their way end while the trial lives: an answer that came
    // after it would resume its callers on freed objects, in whichever test runs next. The trial's
    // sends count from the gate they may wait at to the decoded answer.
    world_.rest();
    world_.pump([this] { return transport->inFlight() == 0; });
    engine_.reset();
    trial.reset();
  }
  NopayTestRuntime(const NopayTestRuntime&) = delete;
  NopayTestRuntime& operator=(const NopayTestRuntime&) = delete;

  // The live engine over this trial, made at the first call.
  NopayLiveEngine& engine() {
    if (!engine_) engine_ = nopayLiveEngineOf(trial);
    return *engine_;
  }

  // A start with the backend's offer.
  NopayStartParams startParams(std::string attemptId = "attempt-1") {
    NopayStartParams p;
    p.offer = NopayOffer::fromJson(NopayJson(world_.trial->offer(true)));
    p.priceShown.currency = "USD";
    p.priceShown.one = "4.99";
    p.priceShown.route = "gateway";
    p.attemptId = std::move(attemptId);
    p.refreshOffer = [this]() -> Task<NopayOffer> {
      ++offerRefreshes;
      co_return NopayOffer::fromJson(NopayJson(world_.trial->offer(true)));
    };
    return p;
  }

 private:
  NopayTestWorld& world_;
  static std::shared_ptr<NopayTrial> build(NopayTestWorld& world, NopayTrialSetup setup) {
    Task<std::shared_ptr<NopayTrial>> building = nopayBuildTrial(std::move(setup));
    world.pump([&] { return building.done(); });
    return building.get();
  }
  std::shared_ptr<NopayLiveEngine> engine_;

 public:
  // The machine's interfaces as the other-VPN detector sees them; the signed-in account's key.
  std::vector<NetworkInterface> interfaces;
  std::string accountKey;
  std::shared_ptr<NopayTrial> trial;
  NopayClock& clock;
  NopayPlatformParts& platform;
  NopayClientInfo& info;
  NopayTrialStore* store;
  NopayDoorList* doors;
  std::shared_ptr<NopayHttpTransport> transport;
  std::shared_ptr<NopayApi> api;
  NopayRecordingEvents* events;
  NopayFeed* feed;
  NopayObservedApi* observed;
  NativeNopayTunnelStarter* starter;
  NopayChecks* checks;
  NopayPicker* picker;
  NopayInstallKey* installKey;
  NopayPostEndNet* postEndNet;
  OtherVpnDetector* otherVpn;
  NopayController* controller;
  NopayOfferService* offers;
  int offerRefreshes = 0;
};

}  // namespace quelvo::testing
