#pragma once
// The notification settings page's state: what it shows, the permission, its own save and error
// line, and a generation that drops results of older loads, changes and asks.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "foundation/notifier.h"
#include "foundation/task.h"
#include "pages/settings/notifications_page.h"
#include "services/notifications/local_notifier.h"
#include "services/notifications/notification_settings.h"
#include "services/notifications/reminder_account.h"
#include "widgets/element.h"
#include "widgets/notice_origin.h"
#include "widgets/route.h"

namespace quelvo {

// The notice behind the error line.
struct NotificationsErrorNotice {
  std::string reason;
  int64_t identity = 0;
  NoticeOrigin origin;
  std::weak_ptr<Route> route;
  bool hasRoute = false;
};

// What a write of the settings captures before its first wait: its result lands only while the
// page, the account and the generation are still the ones it started under.
struct NotificationsWriteTurn {
  Alive alive;
  NoticeOrigin origin;
  std::weak_ptr<Route> route;
  bool hasRoute = false;
  ReminderAccountScope scope;
  int64_t generation = 0;
};

class NotificationsPageState : public State<NotificationsPage> {
 public:
  void initState() override;
  void dispose() override;
  Widget build(BuildContext& context) override;

  Task<void> _load();
  void _onSettingsChangedElsewhere();
  void _onAccountChanged();
  Task<void> _update(NotificationSettings next);
  Task<void> _requestPermission();
  void _openSystemSettings();
  Task<void> _enableAllForFree();
  Task<void> _sendTest();
  void _saveError(const NoticeOrigin& origin, std::weak_ptr<Route> route, bool hasRoute,
                  const std::string& reason);
  bool _owns(const ReminderAccountScope& scope, int64_t generation) const;
  bool _freeConditionMet() const;
  bool _onFreeConnection() const;

  bool loading = true;
  NotificationSettings settings;
  NotificationPermission permission = NotificationPermission::unknown;
  bool saving = false;
  std::optional<std::string> message;
  std::optional<NotificationsErrorNotice> errorNotice;
  int64_t generation = 0;

 private:
  std::weak_ptr<Route> _route();
  // Captures the turn and moves the generation on, so older loads and writes drop their results.
  NotificationsWriteTurn _beginWrite();
  bool _ownsWrite(const NotificationsWriteTurn& turn) const;
  bool _routeCurrent(const std::weak_ptr<Route>& route, bool hadRoute) const;
  Widget _content(BuildContext& context);
  Widget _banner(const std::string& locale);
  Widget _switchCard(const std::string& locale);
  Widget _permissionCard();
  Widget _categoriesCard();
  Widget _frequencyCard();
  Widget _quietHoursCard();
  Widget _errorLine(BuildContext& context);

  Subscription accountListener_;
  Subscription revisionListener_;
  Subscription planListener_;
  int64_t nextIdentity_ = 0;
};

}  // namespace quelvo
