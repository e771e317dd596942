/*
 * Runs the notification page's loads, saves, permission ask and test notice as coroutines whose
 * results may arrive late. A generation number ties them together: loads, writes, account changes
 * and closing move it on, and a result that carries an older number is dropped. Writes also
 * remember the account, notice origin and route they began under. After a save these are tested
 * one by one, since clearing the busy flag, showing an error and acting on the answer need
 * different conditions.
 */
#include "pages/settings/notifications_page.h"

#include <utility>

#include "localization/translations.h"
#include "models/wire_name_table.h"
#include "pages/settings/notifications_page_state.h"
#include "services/free_vpn/free_vpn_connection.h"
#include "services/my_api/my_api.h"
#include "services/my_vpn/my_vpn.h"
#include "services/notifications/notification_settings_store.h"
#include "services/notifications/push_permission_gate.h"
#include "services/notifications/push_registrar.h"
#include "services/notifications/reminder_scheduler.h"
#include "services/telemetry/app_action_events.h"

namespace quelvo {

namespace {
constexpr MemberNames<3> kPermissionNames{"granted", "denied", "unknown"};

// Gives the word sent with the permission event, so changing a name changes what is reported.
std::string notificationsPermissionName(NotificationPermission p) {
  return std::string(memberName(kPermissionNames, p, "unknown"));
}
}  // namespace

void NotificationsPageState::initState() {
  accountListener_ = MyAPI::accountRevision().addListener([this] { _onAccountChanged(); });
  spawn(_load(), "notifications page load");
  revisionListener_ =
      NotificationSettingsStore::revision().addListener([this] { _onSettingsChangedElsewhere(); });
  // The planned count follows every planning pass.
  planListener_ = ReminderScheduler::instance().planRevision().addListener([this] {
    // Nothing in the state changes here; the empty update only makes the page draw again.
    if (mounted()) setState([] {});
  });
}

void NotificationsPageState::dispose() {
  // Makes _owns fail for work still running, before the listeners are let go.
  ++generation;
  accountListener_.reset();
  revisionListener_.reset();
  planListener_.reset();
}

// All three must hold. If a load starts as 5 and a switch is flipped, the write becomes 6 and the
// load's result is dropped.
bool NotificationsPageState::_owns(const ReminderAccountScope& scope, int64_t gen) const {
  return mounted() && scope.isCurrent() && gen == generation;
}

// The pointer is weak so that a waiting coroutine doesn't keep a closed route alive.
std::weak_ptr<Route> NotificationsPageState::_route() {
  if (!mounted()) return {};
  Route* route = routeOf(context());
  return route != nullptr ? route->weak_from_this() : std::weak_ptr<Route>();
}

NotificationsWriteTurn NotificationsPageState::_beginWrite() {
  const Alive token = alive();
  NoticeOrigin origin = NoticeOrigin::capture();
  std::weak_ptr<Route> route = _route();
  // Has to be read before the route is moved into the turn. It also tells "there was no route"
  // from "the route has closed", which look the same in an expired pointer.
  const bool hasRoute = !route.expired();
  return {.alive = token,
          .origin = std::move(origin),
          .route = std::move(route),
          .hasRoute = hasRoute,
          .scope = ReminderAccount::capture(),
          .generation = ++generation};
}

bool NotificationsPageState::_ownsWrite(const NotificationsWriteTurn& turn) const {
  // The token is tested first because _owns reads the page's members.
  return turn.alive && _owns(turn.scope, turn.generation);
}

// A page without a route counts as on the current one.
bool NotificationsPageState::_routeCurrent(const std::weak_ptr<Route>& route, bool hadRoute) const {
  if (!hadRoute) return true;
  const auto r = route.lock();
  return r && r->isCurrent();
}

bool NotificationsPageState::_freeConditionMet() const {
  // Only a denial fails the condition; a permission that is still unknown counts as met.
  return settings.allEnabledForFree() && permission != NotificationPermission::denied;
}

bool NotificationsPageState::_onFreeConnection() const {
  const auto& id = MyVPN::state().activeServiceId;
  // Searching backwards from position 0 makes this a prefix test: "free:a" matches, "x-free:a"
  // does not. Without an active service the answer is false.
  return id && id->rfind("free:", 0) == 0;
}

Task<void> NotificationsPageState::_load() {
  const Alive alive = this->alive();
  const ReminderAccountScope scope = ReminderAccount::capture();
  const int64_t gen = ++generation;
  auto reading = NotificationSettingsStore::load(scope);
  const NotificationSettings loaded = co_await reading;
  if (!alive || !_owns(scope, gen)) co_return;
  const NotificationPermission now = LocalNotifier::instance().checkPermission();
  // Tested again so that a change made during the permission query also drops this load.
  if (!_owns(scope, gen)) co_return;
  setState([&] {
    settings = loaded;
    permission = now;
    loading = false;
  });
}

void NotificationsPageState::_onSettingsChangedElsewhere() {
  // A reload moves the generation on. Started during a save, it would make that save lose its turn
  // and return before clearing saving.
  if (!saving) spawn(_load(), "notifications page reload");
}

void NotificationsPageState::_onAccountChanged() {
  if (!mounted()) return;
  ++generation;
  setState([this] {
    settings = NotificationSettings();
    permission = NotificationPermission::unknown;
    loading = true;
    // Reset here because a write of the former account no longer owns its turn and will not clear
    // the flag itself.
    saving = false;
    message.reset();
    errorNotice.reset();
  });
  spawn(_load(), "notifications page account");
}

Task<void> NotificationsPageState::_update(NotificationSettings next) {
  const NotificationsWriteTurn turn = _beginWrite();
  if (!turn.scope.mayStore() || !mounted()) co_return;
  // Kept so that the event can compare the settings before and after the change.
  const NotificationSettings previous = settings;
  setState([&] {
    settings = next;
    saving = true;
  });
  auto storing = NotificationSettingsStore::save(next, true, turn.scope);
  const bool saved = co_await storing;
  // When two changes overlap, the older one stops here and leaves saving set for the newer one to
  // clear.
  if (!_ownsWrite(turn)) co_return;
  setState([this] { saving = false; });
  if (!turn.origin.isCurrent()) co_return;
  if (saved) {
    AppActionEvents::notificationSettings(previous.view(), next.view());
    // The free connection depends on the full set of enabled settings, so saving anything less
    // gives it up.
    if (!next.allEnabledForFree() && _onFreeConnection())
      spawn(FreeVpnConnection::release(), "notifications free release");
    co_return;
  }
  _saveError(turn.origin, turn.route, turn.hasRoute, "notification_settings_save_failed");
}

Task<void> NotificationsPageState::_requestPermission() {
  const NotificationsWriteTurn turn = _beginWrite();
  if (!turn.scope.mayStore() || !mounted()) co_return;
  const NotificationSettings atStart = settings;
  const NotificationPermission answer = LocalNotifier::instance().requestPermission();
  // Used after the system's answer and again after the mark is stored, since the page, account,
  // origin or route may have changed at either point.
  auto stillAsking = [&] {
    return _ownsWrite(turn) && turn.origin.isCurrent() && _routeCurrent(turn.route, turn.hasRoute);
  };
  if (!stillAsking()) co_return;
  auto marking = PushPermissionGate::instance().markAsked();
  co_await marking;
  if (!stillAsking()) co_return;
  setState([this] { saving = true; });
  // Builds on the settings copied before the ask and changes only the requested flag.
  NotificationSettings asked = atStart;
  asked.permissionRequested = true;
  auto storing = NotificationSettingsStore::save(asked, true, turn.scope);
  const bool saved = co_await storing;
  if (!_ownsWrite(turn)) co_return;
  setState([this] { saving = false; });
  if (!turn.origin.isCurrent()) co_return;
  if (!saved) {
    _saveError(turn.origin, turn.route, turn.hasRoute, "notification_permission_save_failed");
    co_return;
  }
  // Leaving the route at this point stops only the push registration and the system settings step.
  // The answer is still reported and shown.
  const bool onRoute = _routeCurrent(turn.route, turn.hasRoute);
  if (answer == NotificationPermission::granted && onRoute)
    spawn(PushRegistrar::registerIfSignedIn(), "notifications push register");
  AppActionEvents::setting("notifications_permission", notificationsPermissionName(answer));
  setState([&] { permission = answer; });
  if (answer == NotificationPermission::denied && onRoute) _openSystemSettings();
}

// The desktop has no notification settings of its own to open.
void NotificationsPageState::_openSystemSettings() {}

Task<void> NotificationsPageState::_enableAllForFree() {
  const Alive alive = this->alive();
  // The save must finish first: the ask copies the current settings and takes a turn of its own,
  // which would cancel a save still running.
  auto updating = _update(settings.withAllEnabledForFree());
  co_await updating;
  if (!alive || !mounted()) co_return;
  if (permission != NotificationPermission::granted && notificationsPermissionAsk.on()) {
    auto asking = _requestPermission();
    co_await asking;
  }
}

Task<void> NotificationsPageState::_sendTest() {
  const Alive alive = this->alive();
  const NoticeOrigin origin = NoticeOrigin::capture();
  const std::weak_ptr<Route> route = _route();
  const bool hasRoute = !route.expired();
  // Read without moving it on, so a test notice doesn't cancel a running load or save.
  const int64_t gen = generation;
  const std::optional<int64_t> notice =
      errorNotice ? std::optional<int64_t>(errorNotice->identity) : std::nullopt;
  if (!_routeCurrent(route, hasRoute)) co_return;
  try {
    auto showing = LocalNotifier::instance().showNow(tr("notifications_test_title"),
                                                     tr("notifications_test_body"));
    co_await showing;
  } catch (const std::exception&) {
    co_return;  // a notice that was not shown leaves the page as it was
  }
  if (!alive || !mounted() || !_routeCurrent(route, hasRoute)) co_return;
  if (!origin.isCurrent() || gen != generation) co_return;
  const std::optional<int64_t> now =
      errorNotice ? std::optional<int64_t>(errorNotice->identity) : std::nullopt;
  // The generation alone would miss a save that began before the test and failed during it. If
  // notice 3 was showing and 4 has replaced it, 4 stays; an unchanged 3 is cleared.
  if (now != notice) co_return;
  setState([this] {
    message.reset();
    errorNotice.reset();
  });
}

void NotificationsPageState::_saveError(const NoticeOrigin& origin, std::weak_ptr<Route> route,
                                        bool hasRoute, const std::string& reason) {
  if (!mounted()) return;
  setState([&] {
    message = tr("unexpected_error");
    // Each error gets a new identity, even when the reason repeats, so _sendTest can tell a fresh
    // one from the one it saw.
    errorNotice = NotificationsErrorNotice{.reason = reason,
                                           .identity = ++nextIdentity_,
                                           .origin = origin,
                                           .route = std::move(route),
                                           .hasRoute = hasRoute};
  });
}

std::unique_ptr<StateBase> NotificationsPage::createState() const {
  return std::make_unique<NotificationsPageState>();
}

Widget MakeNotificationsPage() { return make<NotificationsPage>(); }

}  // namespace quelvo
