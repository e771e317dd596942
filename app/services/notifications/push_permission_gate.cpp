/*
 * Tracks whether the notification permission was already asked and runs the connect-time step,
 * which here only probes for support. wasAsked looks at the global preference and then at the
 * account's settings, while markAsked writes the global one alone. Errors in the preferences or
 * the probe are logged and not passed to the caller, except for cancellation, which goes on up.
 */
#include "services/notifications/push_permission_gate.h"

#include <exception>
#include <memory>

#include "foundation/cancellation.h"
#include "foundation/exception_text.h"
#include "foundation/log.h"
#include "services/notifications/notification_settings_store.h"
#include "services/prefs/prefs.h"
#include "utils/lasting_process_slot.h"

namespace quelvo {
namespace {

Task<bool> pushPermissionUnsupported() { return readyTask(false); }

void logPushPermissionGate(const char* prefix, const std::exception_ptr& error) {
  logLine(LogLevel::warn, prefix + describeException(error).logLine());
}

}  // namespace

PushPermissionGate& PushPermissionGate::instance() {
  auto& slot = lastingProcessSlot<PushPermissionGate>();
  if (!slot) {
    slot = std::make_unique<PushPermissionGate>();
    // The default probe is set only on creation, so a probe put in by a test stays until
    // resetForTest drops the object.
    slot->supportedProbe = pushPermissionUnsupported;
  }
  return *slot;
}

void PushPermissionGate::resetForTest() { lastingProcessSlot<PushPermissionGate>().reset(); }

Task<bool> PushPermissionGate::wasAsked() {
  bool flag = false;
  try {
    auto opening = Prefs::instance();
    Prefs* prefs = co_await opening;
    flag = prefs != nullptr && prefs->getBool(kPushPermissionAskedKey).value_or(false);
  } catch (...) {
    rethrowIfCancelled();
    logPushPermissionGate("PushPermissionGate.wasAsked: ", std::current_exception());
  }
  // An unreadable or missing global flag counts as not asked, and the account's own record then
  // decides.
  if (flag) co_return true;
  auto loading = NotificationSettingsStore::load();
  const NotificationSettings settings = co_await loading;
  co_return settings.permissionRequested;
}

Task<void> PushPermissionGate::markAsked() {
  try {
    auto opening = Prefs::instance();
    Prefs* prefs = co_await opening;
    // Missing preferences and a refused write are both turned into exceptions so that they end in
    // the one warning below; the caller is not told.
    if (prefs == nullptr) throw std::runtime_error("preferences unavailable");
    auto writing = prefs->setBool(kPushPermissionAskedKey, true);
    if (!co_await writing) throw std::runtime_error("preference write failed");
  } catch (...) {
    rethrowIfCancelled();
    logPushPermissionGate("PushPermissionGate.markAsked: ", std::current_exception());
  }
}

Task<void> PushPermissionGate::onVpnConnected(bool fresh) {
  // A connect during a running ask is dropped, not queued.
  if (busy_) co_return;
  busy_ = true;
  try {
    auto asking = _onVpnConnected(fresh);
    co_await asking;
  } catch (...) {
    rethrowIfCancelled();
    logPushPermissionGate("PushPermissionGate: ", std::current_exception());
  }
  busy_ = false;
}

Task<void> PushPermissionGate::_onVpnConnected(bool) {
  // The probe may be left empty; calling an empty std::function would throw, so the default takes
  // its place.
  auto probing = supportedProbe ? supportedProbe() : pushPermissionUnsupported();
  const bool supported = co_await probing;
  // Push permission is never asked on this desktop; a platform that had it would ask here.
  (void)supported;
}

Task<void> openSystemNotificationSettings() { return readyTask(); }

}  // namespace quelvo
