#pragma once
// The only road to the desktop's notification server: one initialisation shared by all callers,
// a serial queue so that plug-in calls never overlap, id ranges that say who owns a notice,
// reminder payloads tagged with their owner, the previous owner's notices withdrawn after an
// account change, custody checks for blocked-site notices, and the routing of taps.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "foundation/serial_chain.h"
#include "foundation/task.h"
#include "platform/desktop_notifications.h"
#include "services/notifications/reminder_account.h"
#include "services/notifications/reminder_plan.h"

namespace quelvo {

inline constexpr int kDefaultNoticeId = 42000;
inline constexpr int kReminderIdFirst = 41000, kReminderIdLast = 41999;
inline constexpr int kBlockedIdFirst = 43000, kBlockedIdLast = 43063;
inline constexpr const char* kReminderOwnedIdsKey = "notifications.reminder_owned_ids.v2";
inline constexpr const char* kBlockedExplainAction = "quelvo_blocked_explain";
inline constexpr auto kTimeZoneProbeLimit = std::chrono::seconds(2);

enum class NotificationPermission { granted, denied, unknown };

using LocalNotifierTapHandler = std::function<void(std::string, std::optional<int64_t>)>;
using LocalZoneProbe = std::function<Task<std::optional<std::string>>()>;

// One blocked-site notice under its custody, as the custody hands it over.
struct BlockedOwnedNotice {
  int id = 0;
  std::string title, body, actionTitle, payload;
  std::string ownerEpoch;
  std::function<bool()> ownerCurrent;  // the custody's owner is still current and valid
  bool valid = true;
};

// What the blocked-site custody lends the notifier; the defaults hold no custody.
struct BlockedCustodyHooks {
  std::function<Task<std::vector<int>>()> inventory;
  std::function<Task<void>()> forgetInventory;
  std::function<Task<bool>(BlockedOwnedNotice)> remember;
  std::function<Task<void>(std::string payload, int id, std::optional<std::string> action)>
      handleTap;
  static BlockedCustodyHooks inert();
};

class LocalNotifier {
 public:
  static LocalNotifier& instance();
  static void resetForTest();
  static constexpr bool schedulesOnThisPlatform = false;

  // Replaces the tap handler on every call; joins an initialisation in flight.
  Task<void> init(LocalNotifierTapHandler handler);
  // Fails at once for a blocked-site id or payload; reminder ids need a current owner.
  Task<void> showNow(std::string title, std::string body, int id = kDefaultNoticeId,
                     std::optional<std::string> language = std::nullopt,
                     std::string payload = "home",
                     std::optional<ReminderAccountScope> scope = std::nullopt);
  // This desktop schedules nothing: a pending owner clean-up and the ledger only.
  Task<void> apply(std::vector<PlannedNotification> plan, ReminderAccountScope scope);
  Task<bool> showBlockedOwned(BlockedOwnedNotice notice);
  Task<bool> withdrawBlockedOwner(std::string ownerEpoch);
  NotificationPermission checkPermission() const;
  NotificationPermission requestPermission() const { return checkPermission(); }
  bool initialized() const { return initialized_; }
  // No show, clean-up or initialisation is queued or running.
  bool idle() const { return queue_.idle(); }

  BlockedCustodyHooks& blockedHooks() { return blocked_; }

  // The probe's zone name, or nothing when it fails or takes longer than 2 s.
  static Task<std::optional<std::string>> localTimezoneName(LocalZoneProbe probe);
  static std::optional<std::string> blockedFallbackTarget(const std::string& payload);
  static bool _blockedPayload(const std::string& payload);
  static std::string _payLabel(const std::string& language);
  static DesktopNotificationDetails _details(const std::string& payload,
                                             const std::string& actionKey,
                                             const std::optional<std::string>& language);
  static std::string _ownedPayload(const std::string& owner, const std::string& payload);
  void _dispatchTap(std::string payload, int id, std::optional<std::string> actionKey);

  LocalNotifier();

 private:
  template <class T>
  Task<T> _enqueue(std::function<Task<T>()> task) {
    return queue_.run<T>(std::move(task));
  }
  std::shared_ptr<DesktopNotifications> _plugin() const;
  Task<void> _initTask();
  Task<void> _initializePlugin();
  Task<bool> _initializeLate();
  Task<void> _showTask(std::string title, std::string body, int id,
                       std::optional<std::string> language, std::string payload,
                       ReminderAccountScope scope);
  Task<void> _applyTask(ReminderAccountScope scope);
  Task<bool> _showBlockedTask(BlockedOwnedNotice notice);
  Task<void> _trackOwned(ReminderAccountScope scope, int id);
  Task<bool> _cancelOwned(ReminderAccountScope scope, bool includeDelivered);
  Task<bool> _flushOwnerClear();
  Task<void> _requireOwnerClear();
  Task<bool> _flushBlockedClear();
  void _onResponse(const DesktopNotificationResponse& response);
  void _accountChanged();

  SerialChain queue_;
  std::optional<Task<void>> initInFlight_;
  bool initialized_ = false;
  LocalNotifierTapHandler handler_;
  bool ownerClearPending_ = false;
  bool blockedClearPending_ = true;
  std::optional<std::string> shownBlockedEpoch_;
  std::set<int> tracked_;
  BlockedCustodyHooks blocked_ = BlockedCustodyHooks::inert();
};

}  // namespace quelvo
