#include "features/nopay/home/nopay_trial_build.h"

#include "features/nopay/boot/nopay_boot.h"
#include "features/nopay/home/nopay_quiet_calls.h"
#include "features/nopay/models/nopay_messages.h"
#include "services/startup/client_identity.h"

namespace quelvo {

namespace {

constexpr size_t kNopayOsVersionBytes = 32;

// The feed as the observed API's listener of start and connect answers.
class NopayFeedRoutes : public NopayRouteObserver {
 public:
  explicit NopayFeedRoutes(NopayFeed& feed) : feed_(feed) {}
  void onStart(const NopayStart& start) override { feed_.onStart(start); }
  void onConnect(const NopayConnect& connect) override { feed_.onConnect(connect); }

 private:
  NopayFeed& feed_;
};

Task<bool> nopayTunnelConnected(NopayNative& native) {
  Task<std::optional<NopayTunnelState>> asking = nopayTrialStateOrNone(native);
  const std::optional<NopayTunnelState> state = co_await asking;
  // Unknown counts as up, so the checks still run.
  co_return state ? state->connected : true;
}

Task<bool> nopayOwnTunnelActive(NopayNative& native) {
  Task<std::optional<NopayTunnelState>> asking = nopayTrialStateOrNone(native);
  const std::optional<NopayTunnelState> state = co_await asking;
  co_return state && state->active;
}

}  // namespace

NopayTrial::~NopayTrial() {
  // The controller stops its timers before the parts it borrows go.
  if (controller) controller->dispose();
}

Task<std::shared_ptr<NopayTrial>> nopayBuildTrial(NopayTrialSetup setup,
                                                  std::function<bool()> stillWanted) {
  // A build given up on stops at its next step, before it loads or attaches anything twice.
  const auto goOn = [&stillWanted] {
    if (stillWanted && !stillWanted()) throw NopayBuildStopped();
  };
  auto trial = std::make_shared<NopayTrial>();
  NopayTrial& t = *trial;

  // 1-3. Version, build and channel; the clock and the platform parts; the client info.
  NopayClientInfo info;
  if (setup.info) {
    info = *setup.info;
  } else {
    // The version is read once per process; a build before the start-up read waits for it.
    Task<void> identifying = ClientIdentity::load();
    co_await identifying;
    goOn();
    Task<NopayClientInfo> reading = NopayClientInfo::current(setup.language);
    info = co_await reading;
    goOn();
  }
  t.platform = NopayPlatformParts::of(t.clock, setup.daemonCall);
  info.lang = setup.language.empty() ? info.lang : setup.language;
  info.osVersion = nopayClipBytes(info.osVersion, kNopayOsVersionBytes);
  if (!info.storeHeaders) {
    info.storeHeaders = [] { return readyTask(std::map<std::string, std::string>()); };
  }
  t.info = info;

  // 4. The boot and its singletons.
  if (setup.installBoot) NopayBoot::install();
  t.ownStore = setup.store;
  t.store = t.ownStore ? t.ownStore.get() : &NopayBoot::trialStore();
  t.doors = setup.doors ? setup.doors : NopayBoot::sharedDoors();
  const NopayEndpoints endpoints = setup.endpoints ? *setup.endpoints : NopayBoot::endpoints();
  t.ownInstallKey = setup.installKey;
  t.installKey = t.ownInstallKey ? t.ownInstallKey.get() : &NopayBoot::installKey();
  t.ownOfferCache = setup.offerCache;
  t.offerCache = t.ownOfferCache ? t.ownOfferCache.get() : &NopayBoot::offerCache();

  // 5. The door list, loaded; the pinned transport.
  Task<void> loadingDoors = t.doors->load();
  co_await loadingDoors;
  goOn();
  t.transport = std::make_shared<NopayHttpTransport>(t.doors->sharedPins());

  // 6. The trial's API client.
  NopayTrialStore* store = t.store;
  t.api = std::make_shared<NopayApi>(
      t.transport, endpoints, t.info, t.clock, [store] { return store->credentials(); },
      setup.accessToken);

  // 7. The outbox, loaded.
  NopayApi* api = t.api.get();
  NopayEvents::Post post = [api](std::string deviceId, NopayJson batch) {
    return api->postEvents(std::move(deviceId), std::move(batch));
  };
  t.events = setup.makeEvents ? setup.makeEvents(t.clock, std::move(post))
                              : std::make_unique<NopayEvents>(t.clock, std::move(post));
  Task<void> loadingEvents = t.events->load();
  co_await loadingEvents;
  goOn();

  // 8. The background flush (its platform channel has no handler here).
  t.backgroundFlush = std::make_unique<NopayEventsBackgroundFlush>(*t.events);
  t.backgroundFlush->attach();

  // 9. The feed and the observed API.
  t.feed = std::make_unique<NopayFeed>(*t.events);
  t.routes = std::make_shared<NopayFeedRoutes>(*t.feed);
  t.observed = std::make_unique<NopayObservedApi>(t.api, t.routes);

  // 10-11. The daemon's tunnel and its starter.
  NopayNative& native = *t.platform.native;
  t.starter = std::make_unique<NativeNopayTunnelStarter>(
      native, t.clock, kNopayStarterLimit, kNopayPromptThreshold, kNopayPromptAllowance);

  // 12. The HTTP probe and the checks.
  t.head = setup.head ? setup.head : std::make_shared<HttpNopayHeadProbe>();
  t.checks = std::make_unique<NopayChecks>(t.clock, *t.feed, t.head,
                                           [&native] { return nopayTunnelConnected(native); });

  // 13. Banner probes, the picker and its life-cycle observer.
  t.banner = setup.allowLocalTargets
                 ? std::make_unique<SshBannerProbeRunner>(t.clock, *setup.allowLocalTargets)
                 : std::make_unique<SshBannerProbeRunner>(t.clock);
  t.pickApi = std::make_unique<ObservedNopayPickApi>(*t.observed);
  t.prober = std::make_unique<BannerNopayPickProber>(*t.banner);
  t.pickChecks = std::make_unique<TrialNopayPickChecks>(*t.checks);
  t.picker = std::make_unique<NopayPicker>(*t.pickApi, *t.pickChecks, t.clock, *t.feed, *t.prober,
                                           *t.starter);
  t.pickLifecycle = std::make_unique<NopayPickLifecycle>(*t.picker);
  t.pickLifecycle->attach();

  // 14. The key provider and the machine id.
  t.keys = t.platform.keys ? t.platform.keys : std::make_shared<KestrixNopayKeyProvider>();
  std::function<std::optional<std::string>()> machineId =
      setup.machineId ? setup.machineId : [] { return NopayMachineId::current(); };

  // 15-17. The post-end check, the other-VPN detector and the door record lookup.
  t.postEndNet = std::make_unique<NopayPostEndNet>(t.head, *t.feed, t.clock,
                                                   kNopayPostEndProbeLimit, kNopayPostEndPause);
  t.otherVpn = std::make_unique<OtherVpnDetector>(
      [&native] { return nopayOwnTunnelActive(native); }, setup.interfaces);
  t.txt = std::make_unique<NopayDoorTxtResolver>(t.transport, setup.doorRecord, setup.resolvers,
                                                 kNopayDoorLookupLimit);

  // 18. The controller.
  t.controller = std::make_unique<NopayController>(
      NopayControllerParts{*t.observed, *t.picker, *t.events, *t.store, native, t.clock, *t.keys,
                           *t.installKey, *t.checks, *t.postEndNet, *t.doors, *t.otherVpn, t.info,
                           *t.txt, t.platform.machineId, std::move(machineId)});

  // 19-20. Store prices and the offers.
  t.prices = liveNopayStorePrices(t.clock);
  NopayOfferService::AccountKey accountKey =
      setup.accountKey ? setup.accountKey : [] { return NopayBoot::accountKey(); };
  t.offers = std::make_unique<NopayOfferService>(*t.observed, *t.offerCache, *t.installKey, *t.feed,
                                                 *t.prices, std::move(accountKey),
                                                 NopayClientInfo::parseBuild(t.info.version));
  co_return trial;
}

std::shared_ptr<NopayLiveEngine> nopayLiveEngineOf(std::shared_ptr<NopayTrial> trial) {
  // 21. The engine, which keeps the trial for the rest of its life.
  NopayTrial& t = *trial;
  const std::string language = t.info.lang;
  NopayLiveEngineParts parts{{*t.observed, *t.controller, *t.feed, *t.offers, *t.starter,
                              *t.platform.native, *t.checks, *t.store, *t.events, t.clock},
                             true,
                             [language] { return language; },
                             t.platform.storeName,
                             nullptr};
  parts.headProbe = t.head;
  parts.keys = t.keys.get();
  parts.owned = std::move(trial);
  return std::make_shared<NopayLiveEngine>(std::move(parts));
}

}  // namespace quelvo
