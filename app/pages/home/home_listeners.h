#pragma once
// What home does when one of the sources it follows notifies: each listener returns at once and
// leaves the work it starts running. Four start real work: the account change (reset and reload),
// a refresh request of the services cache, the return of the network and a network change or
// wake-up (the auto-resume nudge and one tunnel check 20 s later, never two waiting).
#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "foundation/task.h"
#include "pages/home/home_context.h"
#include "services/my_vpn/watch/network_wake_watch.h"
#include "services/my_vpn/watch/tunnel_network_check.h"
#include "utils/seam.h"

namespace quelvo {

inline constexpr auto kNetworkCheckDelay = std::chrono::seconds(20);

// The neighbours the listeners reach that are not built yet, and the network watch's latest event.
struct HomeListenerSeams : SeamTable {
  // NetworkWakeWatch: the latest event, none before the first.
  Seam<std::optional<NetworkWakeEvent>()> lastNetworkEvent;
  // TunnelNetworkCheck::begin and finish (action, protocol wire, result, skip reason).
  Seam<Task<std::shared_ptr<TunnelNetworkCheck>>(NetworkWakeEvent)> beginNetworkCheck;
  Seam<void(std::shared_ptr<TunnelNetworkCheck>, std::string, std::string, std::string,
            std::optional<std::string>)>
      finishNetworkCheck;
  // Sign-out: ReminderScheduler::clearAccountState, Announcements::clear, ReminderLog::clear,
  // ReferralLinks::reset.
  Seam<void()> clearReminderAccountState;
  Seam<void()> clearAnnouncements;
  Seam<void()> clearReminderLog;
  Seam<void()> resetReferralLinks;
  // PairEntryWatch::onConnected: confirms a pending entry switch that targets this service.
  Seam<Task<void>(ActiveServicePtr)> pairEntryConnected;
  // _homeAutofixReason: the fixer card's reason for the selected service, none without one.
  Seam<std::optional<std::string>(ActiveServicePtr)> homeAutofixReason;

  HomeListenerSeams();

  static void resetForTest();
};

HomeListenerSeams& homeListenerSeams();

class HomeListeners {
 public:
  explicit HomeListeners(HomeContext& context) : ctx_(context) {}

  // Rebuild only (the status design, the company state, the five dismissal stores).
  void _onStatusDesign();
  void _onBusinessChanged();
  void _onSplitDismissChanged();

  void _onServicesChanged();
  void _onAccountChanged();
  void _onNetworkBack();
  void _onNetworkOrWake();
  void _onUpdaterReconnect();
  void _onCorporateDeviceRevoked();
  void _onConnectionHistoryChanged();
  void _onPurchasedServiceIntentChanged();
  void _onAutofixTriggerChanged();

  // The check begun by the latest taken event, with its timer.
  struct PendingCheck;

 private:
  void rebuildIfMounted();
  void signedOut();
  void signedIn();
  static Task<void> runNetworkCheck(HomeContext* ctx, Alive alive,
                                    std::shared_ptr<PendingCheck> pending);

  HomeContext& ctx_;
};

}  // namespace quelvo
