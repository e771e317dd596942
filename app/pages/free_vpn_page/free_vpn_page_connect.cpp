// The free page's actions on the tunnel: connecting the chosen route (its checks, the
// notification condition, the pre-connect offer, the pair retry and one retry after a
// configuration conflict), disconnecting and deleting the saved configuration.
#include <algorithm>
#include <utility>

#include "localization/translations.h"
#include "pages/free_vpn_page/free_vpn_page_state.h"
#include "pages/home/view/vpn_permission_dialog.h"
#include "services/free_vpn/free_analytics_events.h"
#include "services/free_vpn/free_pair_fallback.h"
#include "services/my_vpn/my_vpn.h"
#include "services/my_vpn/protocols/kestrix_attempt_facts.h"
#include "utils/my_navigator.h"
#include "widgets/dialogs/confirm_dialog_kinds.h"
#include "widgets/navigator.h"

namespace quelvo {

namespace {

constexpr const char* kFreeConnectUnconfirmed = "free_connect_unconfirmed";

FreeVpnError freeConnectError(std::string reason) {
  return FreeVpnError{std::move(reason), {}, {}};
}

// Clears the flag on every way out while the page is there.
struct FreeFollowingEnd {
  FreeVpnPageState* self;
  Alive alive;
  ~FreeFollowingEnd() {
    if (alive) self->_followingServer = false;
  }
};

}  // namespace

std::string FreeVpnPageState::_permissionHeadline(const std::string&) {
  // No detail on this desktop carries a system-extension mark.
  return tr("vpn_permission_denied");
}

Task<void> FreeVpnPageState::_connect(FreeVpnPageState* self, Alive alive, bool takeover) {
  FreePageStepEnd stepEnd{self, alive};
  const auto isCurrent = currentOf(self, alive);
  if (!isCurrent() || self->_busy || !self->_capabilities || !self->_capabilities->ready() ||
      !self->_policy)
    co_return;
  if (!self->_validSettings()) {
    const bool noSeats = self->_noSeats();
    self->setState([self, noSeats] {
      self->_setProblem(freeConnectError(noSeats ? "free_no_seats" : "free_validation"));
    });
    co_return;
  }
  const auto rules = self->_rulesOrNull();
  if (!rules) {
    self->setState([self] {
      self->_setProblem(freeConnectError("free_validation"), tr("free_split_invalid"));
    });
    co_return;
  }
  const auto ensuring = _ensureFreeNotificationsOrPrompt(self, alive);
  if (!co_await ensuring) co_return;
  const FreeVpnCapabilities& caps = *self->_capabilities;
  if (!takeover && !self->_savedLoaded && !self->_preOfferShown &&
      caps.uiPolicy.preConnectOfferEnabled &&
      !FreeVpnCapabilities::isUpsellSuppressedFor(self->_capabilities.get())) {
    self->_track(free_events::kPreOfferShown);
    const auto offering = _preConnectOffer(self, alive);
    const std::optional<bool> answer = co_await offering;
    if (answer != true || !isCurrent()) co_return;
    self->_preOfferShown = true;
  }
  if (takeover) self->_track(free_events::kTakeoverClick);
  const CityIds route = self->_cityIds;
  const FreeDomesticPolicy policy = *self->_policy;
  self->_track(free_events::kConnectAttempt,
               {{"route_points", route.size()}, {"takeover", takeover}});
  (void)FreeVpnConnection::takeLastSaved();
  self->setState([self] {
    self->_busy = true;
    self->_setProblem(std::nullopt);
    self->_notice.reset();
  });
  const std::string owner = self->accountScope().owner();
  try {
    std::string fingerprint = self->_settingsFingerprint();
    if (!self->_savedLoaded || std::optional<std::string>(fingerprint) != self->_savedFingerprint) {
      const bool homeOutside = std::any_of(
          self->_locations.begin(), self->_locations.end(), [&](const FreeVpnLocation& l) {
            return l.available && l.countryCode == policy.countryCode &&
                   std::find(route.begin(), route.end(), l.cityId) == route.end();
          });
      const auto remembering = FreePairFallback::rememberChoice(route, homeOutside, owner);
      co_await remembering;
    }
    if (isCurrent()) {
      FreeVpnConnection::pendingBaseRevision() = self->_configRevision;
      const auto running = FreeVpnConnection::connectDetailed(
          route, policy, *rules, {.persist = true, .takeover = takeover});
      const FreeConnectOutcome outcome = co_await running;
      FreeVpnConnection::pendingBaseRevision().reset();
      if (isCurrent()) {
        std::optional<std::string> detail = outcome.detail;
        if (!detail && MyVPN::state().lastConnectResult)
          detail = MyVPN::state().lastConnectResult->message();
        const bool pairable = !outcome.connected && outcome.error &&
                              outcome.error->reason == kFreeConnectUnconfirmed &&
                              FreePairFallback::isTunnelFailure(outcome.detail) &&
                              route.size() == 1;
        const auto pair = pairable ? FreePairFallback::pairFor(self->_capabilities.get(), route,
                                                               policy.countryCode, self->_locations)
                                   : std::nullopt;
        bool done = false;
        if (!outcome.connected && isVpnPermissionOrSysextDetail(detail)) {
          done = true;
          const FreeVpnError error =
              outcome.error ? *outcome.error : freeConnectError(kFreeConnectUnconfirmed);
          self->_track(free_events::kConnectFailed, {{"reason", "permission_denied"}});
          self->setState([&] {
            self->_savedLoaded = true;
            self->_savedFingerprint = fingerprint;
            self->_setProblem(error, _permissionHeadline(*detail), *detail);
          });
          if (alive && self->mounted())
            spawn(showVpnPermissionDialog(self->context(), *detail,
                                          [self, alive, takeover] {
                                            if (alive && self->mounted())
                                              spawn(_connect(self, alive, takeover),
                                                    "free page connect");
                                          }),
                  "free page permission");
        } else if (pair) {
          const auto asking = FreePairFallback::isExplicitSingle(owner, route.front());
          const bool explicitSingle = co_await asking;
          if (!isCurrent()) {
            done = true;
          } else {
            const auto pairing = FreeVpnConnection::connectDetailed(
                *pair, policy, *rules, {.persist = false, .takeover = takeover});
            const FreeConnectOutcome second = co_await pairing;
            bool stored = false;
            if (!isCurrent()) {
              done = true;
            } else if (second.connected && !explicitSingle) {
              const auto persisting = FreePairFallback::persist({.exitCityId = route.front(),
                                                                 .cityIds = *pair,
                                                                 .policy = policy,
                                                                 .splitRules = *rules,
                                                                 .explicitSingle = false});
              stored = co_await persisting;
              if (!isCurrent()) done = true;
              if (!done && stored) {
                self->setState([&] {
                  self->_cityIds = *pair;
                  self->_entryCityId = pair->front();
                });
                fingerprint = self->_settingsFingerprint();
              }
            }
            if (!done) {
              FreePairFallback::track(self->placement(), second.connected, explicitSingle, stored,
                                      KestrixAttemptFacts::errorCode(outcome.detail));
              if (second.connected) {
                done = true;
                self->setState([&] {
                  self->_savedLoaded = true;
                  self->_savedFingerprint = fingerprint;
                  self->_notice = tr("free_connected_title");
                });
              }
            }
          }
        }
        if (!done && outcome.connected) {
          done = true;
          self->_track(free_events::kConfigSaved);
          self->setState([&] {
            self->_savedLoaded = true;
            self->_savedFingerprint = fingerprint;
            self->_notice = tr("free_connected_title");
          });
        }
        if (!done && outcome.error) {
          const FreeVpnError error = *outcome.error;
          if (error.reason == "free_config_changed" && !self->_followingServer) {
            spawn(_followServer(self, alive, error, takeover), "free page follow");
          } else {
            self->_track(free_events::kConnectFailed, {{"reason", error.reason}});
            self->setState([&] {
              if (error.reason != kFreeConnectUnconfirmed && error.reason != "free_network") {
                self->_savedLoaded = true;
                self->_savedFingerprint = fingerprint;
              }
              self->_setProblem(error);
            });
          }
        }
      }
    }
  } catch (const std::exception&) {
    if (isCurrent()) {
      self->_track(free_events::kConnectFailed, {{"reason", kFreeConnectUnconfirmed}});
      self->setState([self] { self->_setProblem(freeConnectError(kFreeConnectUnconfirmed)); });
    }
  }
  FreeVpnConnection::pendingBaseRevision().reset();
  if (!alive) co_return;
  self->_adoptOwnSave();
  if (self->mounted()) self->setState([self] { self->_busy = false; });
}

Task<void> FreeVpnPageState::_followServer(FreeVpnPageState* self, Alive alive, FreeVpnError error,
                                           bool takeover) {
  self->_followingServer = true;
  FreeFollowingEnd end{self, alive};
  const auto adopting = _adoptServerConfig(self, alive, !self->_citiesAsLoaded());
  const bool adopted = co_await adopting;
  if (!alive || !self->current() || self->_busy) co_return;
  if (adopted) {
    const auto again = _connect(self, alive, takeover);
    co_await again;
    co_return;
  }
  self->setState([self, error] { self->_setProblem(error); });
}

Task<void> FreeVpnPageState::_release(FreeVpnPageState* self, Alive alive) {
  FreePageStepEnd stepEnd{self, alive};
  const auto isCurrent = currentOf(self, alive);
  if (!isCurrent() || self->_busy) co_return;
  self->setState([self] {
    self->_busy = true;
    self->_setProblem(std::nullopt);
  });
  bool released = false;
  try {
    const auto releasing = FreeVpnConnection::release();
    released = co_await releasing;
  } catch (...) {
    if (alive && self->mounted()) self->setState([self] { self->_busy = false; });
    throw;
  }
  if (!isCurrent()) {
    if (alive && self->mounted()) self->setState([self] { self->_busy = false; });
    co_return;
  }
  if (released) self->_track(free_events::kReleased);
  self->setState([self, released] {
    if (released)
      self->_notice = tr("free_disconnected_ok");
    else
      self->_setProblem(freeConnectError(kFreeConnectUnconfirmed), tr("free_disconnect_failed"));
    self->_busy = false;
  });
}

Task<void> FreeVpnPageState::_confirmDeleteVpn(FreeVpnPageState* self, Alive alive) {
  FreePageStepEnd stepEnd{self, alive};
  const auto isCurrent = currentOf(self, alive);
  if (!isCurrent() || self->_busy) co_return;
  ConfirmDialogExtras extras = dangerConfirmExtras();
  extras.cancelText = tr("free_delete_cancel");
  extras.focusCancel = true;
  const auto asking =
      showAppConfirmDialog(self->context(), tr("free_delete_body"), "free-vpn-delete-confirm",
                           tr("free_delete_confirm"), tr("free_delete_title"), extras);
  const std::optional<bool> answer = co_await asking;
  if (answer != true || !isCurrent()) co_return;
  self->setState([self] {
    self->_busy = true;
    self->_setProblem(std::nullopt);
  });
  const auto deleting = FreeVpnConnection::deleteConfiguration(self->accountScope(), isCurrent);
  const bool deleted = co_await deleting;
  if (!isCurrent()) {
    if (alive && self->mounted()) self->setState([self] { self->_busy = false; });
    co_return;
  }
  if (!deleted) {
    self->setState([self] {
      self->_setProblem(freeConnectError("free_unavailable"), tr("free_delete_failed"));
      self->_busy = false;
    });
    co_return;
  }
  self->_track(free_events::kDeleted);
  NavigatorState* nav = navigatorOf(self->context());
  if (nav && nav->canPop()) nav->pop(std::any(true));
  if (alive && self->mounted()) self->setState([self] { self->_busy = false; });
}

}  // namespace quelvo
