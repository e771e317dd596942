/*
 * Mounts the home page with its listeners wired to recorders and scripts, so that a test can raise
 * an event and read what the page told its neighbours. The constructor resets the shared globals
 * and installs the seams; a test then mounts the page, publishes on the wake or autofix source or
 * changes the account, and inspects the counters. Scripts and records live in two globals, because
 * plain functions and captureless lambdas write to them. Seams have to be in place before the page
 * is mounted, and the page has to be gone before the fixture's own event sources are destroyed.
 */
#pragma once
// The mounted home page with the listeners' neighbours recorded, the services read scripted, and
// the network watch, the company key revocation and the fixer's trigger driven by the test.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "../home/home_harness.h"
#include "pages/home/home_hooks.h"
#include "pages/home/home_listeners.h"
#include "services/my_vpn/protocols/kestrix_vpn_protocol.h"

namespace quelvo::testing {

// The services read as a script: counted, answered at once or held.
struct ScriptedServices {
  int reads = 0;
  ActiveServiceList answer;
  // While this is engaged, reads get its future and stay pending until the test completes it.
  // Resetting it lets later reads answer at once again.
  std::optional<Completer<ServicesRead>> hold;
};
inline ScriptedServices gServices;

// The count rises before the hold is looked at, so a read that is still pending is already
// counted.
inline Task<ServicesRead> scriptedServicesRead(AccountRequestScope, OwnerTest) {
  ++gServices.reads;
  if (gServices.hold) return gServices.hold->future();
  return readyTask(ServicesRead::data(gServices.answer));
}

// What the unbuilt neighbours were told.
struct NeighbourCalls {
  int nopayRefreshes = 0;
  int reminderClears = 0;
  int announcementClears = 0;
  int logClears = 0;
  int referralResets = 0;
  int storeRestoreOffers = 0;
  std::vector<std::string> pairEntryConnected;
  // (reason, protocol) of each check finished as skipped.
  std::vector<std::pair<std::string, std::string>> skipped;
  std::optional<std::string> autofixReason;
  std::optional<Completer<std::shared_ptr<TunnelNetworkCheck>>> heldCheck;
};
inline NeighbourCalls gCalls;

// A missing service is recorded as an empty id, so the call still shows up in the list.
inline Task<void> recordPairEntry(ActiveServicePtr service) {
  gCalls.pairEntryConnected.push_back(service ? service->id : "");
  return readyTask();
}

// With a held completer the event is ignored and the test supplies the check itself, at a moment
// of its choosing; otherwise a real check begins.
inline Task<std::shared_ptr<TunnelNetworkCheck>> heldOrBegun(NetworkWakeEvent event) {
  if (gCalls.heldCheck) return gCalls.heldCheck->future();
  return TunnelNetworkCheck::begin(std::move(event));
}

// Hooks whose refresh tells the test.
struct RefreshHooks : NopayHomeHooks {
  using NopayHomeHooks::NopayHomeHooks;
  // Static because the hooks are created inside the factory seam, where a test has no instance to
  // reach. It can be swapped before or after the page is mounted.
  static inline std::function<void()> onRefresh;
  Task<void> refresh() override {
    if (onRefresh) onRefresh();
    return readyTask();
  }
};

class ListenersTest : public HomeHarness {
 protected:
  ListenersTest() {
    // Resets come first, so that state left by an earlier test is gone before the replacements
    // below are installed.
    gServices = {};
    gCalls = {};
    HomeListenerSeams::resetForTest();
    KestrixVPNProtocol::resetEnrolmentForTest();
    homeSeams().performActiveServicesRead.replace(scriptedServicesRead);
    homeSeams().listenNetworkOrWake.replace(
        [this](HomeListener l) { return wake.addListener(std::move(l)); });
    homeSeams().listenCorporateKeyRevoked.replace([](HomeListener l) {
      return KestrixVPNProtocol::corporateKeyRevoked().addListener(std::move(l));
    });
    homeSeams().listenAutofixTrigger.replace(
        [this](HomeListener l) { return autofixTrigger.addListener(std::move(l)); });
    auto& s = homeListenerSeams();
    s.lastNetworkEvent.replace([this] { return wake.value(); });
    s.beginNetworkCheck.replace(heldOrBegun);
    s.finishNetworkCheck.replace([](std::shared_ptr<TunnelNetworkCheck> check, std::string action,
                                    std::string protocol, std::string result,
                                    std::optional<std::string> skipped) {
      // A check finished through this seam must carry action none and result unknown. The reason
      // and protocol are noted, then the finish is passed on to the check, so tests can also see
      // finished() turn true.
      EXPECT_EQ(action, "none");
      EXPECT_EQ(result, "unknown");
      gCalls.skipped.emplace_back(skipped.value_or(""), protocol);
      if (check) spawn(check->finish(action, protocol, result, skipped));
    });
    RefreshHooks::onRefresh = [] { ++gCalls.nopayRefreshes; };
    homeHooksSeams().nopayHooks.replace(
        [](NopayHomeCallbacks c, std::function<void*()> ctx, std::function<void()> rebuild) {
          return std::shared_ptr<NopayHomeHooks>(
              std::make_shared<RefreshHooks>(std::move(c), std::move(ctx), std::move(rebuild)));
        });
    s.clearReminderAccountState.replace([] { ++gCalls.reminderClears; });
    s.clearAnnouncements.replace([] { ++gCalls.announcementClears; });
    s.clearReminderLog.replace([] { ++gCalls.logClears; });
    s.resetReferralLinks.replace([] { ++gCalls.referralResets; });
    homeSeams().offerStoreRestore.replace([] { ++gCalls.storeRestoreOffers; });
    s.pairEntryConnected.replace(recordPairEntry);
    s.homeAutofixReason.replace([](ActiveServicePtr) { return gCalls.autofixReason; });
  }
  ~ListenersTest() override {
    // The page is replaced and its remaining work run off while wake and autofixTrigger still
    // exist and the seams are still replaced. Members are destroyed only after this body.
    tester.pumpWidget(SizedBox(0, 0));
    clock.runUntilIdle();
    HomeListenerSeams::resetForTest();
    KestrixVPNProtocol::resetEnrolmentForTest();
  }

  // Mounted with these services listed and the launch's own load done.
  HomePageState& mountWith(const std::vector<std::string>& ids) {
    // The list is filled before mounting because the launch's own load reads it. An empty ids
    // vector gives a home without services.
    gServices.answer.clear();
    for (const auto& id : ids) gServices.answer.push_back(serviceOf(serviceJson(id)));
    auto& home = mount();
    EXPECT_TRUE(until([&] { return !home.model().services._servicesLoading; }));
    settle();
    return home;
  }
  static std::string selectedId(HomePageState& home) {
    const auto& s = home.model().selection._selectedService;
    return s ? s->id : "";
  }
  static ActiveServicePtr find(HomePageState& home, const std::string& id) {
    for (const auto& s : home.model().services._services) {
      if (s && s->id == id) return s;
    }
    return nullptr;
  }
  // The engine and the control show the tunnel up on `id`.
  void connectedOn(HomePageState& home, const std::string& id) {
    engine->tunnelStatus = TunnelStatus::connected;
    engine->activeService = id;
    // An id that isn't listed yields null here and leaves nothing selected. The field is written
    // directly and becomes visible with the rebuild that follows.
    home.model().selection._selectedService = find(home, id);
    home.rebuild([&] { home.setConnectState(ConnectState::connect); });
  }
  void signOut() {
    // The token is removed before the revision is raised, since listeners look up the current
    // account when they are called.
    MyAPI::_setAccessToken(std::nullopt);
    MyAPI::_raiseAccountRevision();
  }
  void switchTo(const std::string& clientId) {
    // For acc-2 this signs in with session s-acc-2 and refresh token refresh-acc-2, so no two
    // accounts share credentials.
    signIn(token(clientId, "s-" + clientId), "refresh-" + clientId);
    MyAPI::_raiseAccountRevision();
  }

  NetworkWakeEvents wake;
  ChangeNotifier autofixTrigger;
};

}  // namespace quelvo::testing
