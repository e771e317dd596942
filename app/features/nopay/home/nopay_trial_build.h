#pragma once
// The one build of the whole trial, in its fixed order: clock and platform parts, client info,
// the boot's singletons, door list, transport, API client, outbox, feed, tunnel starter, checks,
// picker, post-end check, other-VPN detector, door lookup, controller, store prices, offers, and
// last the live engine. The desktop runtime and the test world both build through here, so what
// the tests run is what ships; a setup says only where the two differ.
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "features/nopay/api/nopay_api.h"
#include "features/nopay/api/nopay_bases.h"
#include "features/nopay/api/nopay_http_transport.h"
#include "features/nopay/api/nopay_observed_api.h"
#include "features/nopay/checks/nopay_checks.h"
#include "features/nopay/checks/nopay_head_probe.h"
#include "features/nopay/checks/ssh_banner_probe.h"
#include "features/nopay/doors/nopay_door_list.h"
#include "features/nopay/doors/nopay_door_txt_resolver.h"
#include "features/nopay/events/nopay_events.h"
#include "features/nopay/events/nopay_events_background.h"
#include "features/nopay/home/nopay_feed.h"
#include "features/nopay/home/nopay_live_engine.h"
#include "features/nopay/identity/nopay_identity.h"
#include "features/nopay/identity/nopay_trial_store.h"
#include "features/nopay/native/nopay_keys.h"
#include "features/nopay/native/nopay_tunnel_starter.h"
#include "features/nopay/offer/nopay_offer_cache.h"
#include "features/nopay/offer/nopay_offer_service.h"
#include "features/nopay/pick/nopay_pick_lifecycle.h"
#include "features/nopay/pick/nopay_picker.h"
#include "features/nopay/precheck/other_vpn_detector.h"
#include "features/nopay/state/nopay_clock.h"
#include "features/nopay/state/nopay_controller.h"
#include "features/nopay/state/nopay_end_trace.h"
#include "features/nopay/store/nopay_store_prices.h"
#include "foundation/task.h"

namespace quelvo {

inline constexpr auto kNopayStarterLimit = std::chrono::seconds(120);
inline constexpr auto kNopayPromptThreshold = std::chrono::milliseconds(2500);
inline constexpr auto kNopayPromptAllowance = std::chrono::seconds(1);
inline constexpr auto kNopayPostEndProbeLimit = std::chrono::seconds(3);
inline constexpr auto kNopayPostEndPause = std::chrono::seconds(2);
inline constexpr auto kNopayDoorLookupLimit = std::chrono::seconds(4);

// Where a build differs from the desktop's; every field left empty takes the desktop's part.
struct NopayTrialSetup {
  std::string language;
  // None: read from the client identity, the install channel and the operating system.
  std::optional<NopayClientInfo> info;
  // The boot installs the app-wide seams and holds the singletons below when none is given.
  bool installBoot = true;
  std::shared_ptr<NopayTrialStore> store;
  std::shared_ptr<NopayDoorList> doors;
  std::optional<NopayEndpoints> endpoints;
  std::shared_ptr<NopayInstallKey> installKey;
  std::shared_ptr<NopayOfferCache> offerCache;
  NopayApi::AccessTokenProvider accessToken;
  // The outbox; none makes the plain one with the telemetry device id.
  std::function<std::unique_ptr<NopayEvents>(const NopayClock&, NopayEvents::Post)> makeEvents;
  std::shared_ptr<NopayHeadProbe> head;
  NopayDaemonCall daemonCall;
  OtherVpnDetector::InterfaceLister interfaces;
  std::function<std::optional<std::string>()> machineId;
  // The door record and its resolvers; empty: the configured ones.
  std::string doorRecord;
  std::vector<std::string> resolvers;
  std::optional<bool> allowLocalTargets;
  NopayOfferService::AccountKey accountKey;
};

// Everything one build made, owned together for as long as the engine (or a test) holds it.
// Members are destroyed in reverse order: every part goes before what it borrows.
struct NopayTrial {
  NopayClock clock;
  NopayPlatformParts platform;
  NopayClientInfo info;
  std::shared_ptr<NopayTrialStore> ownStore;
  NopayTrialStore* store = nullptr;
  std::shared_ptr<NopayDoorList> doors;
  std::shared_ptr<NopayInstallKey> ownInstallKey;
  NopayInstallKey* installKey = nullptr;
  std::shared_ptr<NopayOfferCache> ownOfferCache;
  NopayOfferCache* offerCache = nullptr;
  std::shared_ptr<NopayHttpTransport> transport;
  std::shared_ptr<NopayApi> api;
  std::unique_ptr<NopayEvents> events;
  std::unique_ptr<NopayEventsBackgroundFlush> backgroundFlush;
  std::unique_ptr<NopayFeed> feed;
  std::shared_ptr<NopayRouteObserver> routes;  // the feed, told each start and connect answer
  std::unique_ptr<NopayObservedApi> observed;
  std::unique_ptr<NativeNopayTunnelStarter> starter;
  std::shared_ptr<NopayHeadProbe> head;
  std::unique_ptr<NopayChecks> checks;
  std::unique_ptr<SshBannerProbeRunner> banner;
  std::unique_ptr<ObservedNopayPickApi> pickApi;
  std::unique_ptr<BannerNopayPickProber> prober;
  std::unique_ptr<TrialNopayPickChecks> pickChecks;
  std::unique_ptr<NopayPicker> picker;
  std::unique_ptr<NopayPickLifecycle> pickLifecycle;
  std::shared_ptr<NopayKeyProvider> keys;
  std::unique_ptr<NopayPostEndNet> postEndNet;
  std::unique_ptr<OtherVpnDetector> otherVpn;
  std::unique_ptr<NopayDoorTxtResolver> txt;
  std::unique_ptr<NopayController> controller;
  std::unique_ptr<NopayStorePrices> prices;
  std::unique_ptr<NopayOfferService> offers;

  NopayTrial() = default;
  ~NopayTrial();
  NopayTrial(const NopayTrial&) = delete;
  NopayTrial& operator=(const NopayTrial&) = delete;
};

// A build nobody waits for any more, stopped after the wait it was in.
class NopayBuildStopped : public std::runtime_error {
 public:
  NopayBuildStopped() : std::runtime_error("the trial build is no longer wanted") {}
};

// Every part but the engine, in the build's order; fails where an await or a part fails. After
// each wait, a build that stillWanted answers false for throws NopayBuildStopped.
Task<std::shared_ptr<NopayTrial>> nopayBuildTrial(NopayTrialSetup setup,
                                                  std::function<bool()> stillWanted = {});
// The live engine over a built trial, holding it; offers for guests are on.
std::shared_ptr<NopayLiveEngine> nopayLiveEngineOf(std::shared_ptr<NopayTrial> trial);

}  // namespace quelvo
