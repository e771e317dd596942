// The owner's choice of blocked-site notices, the configuration the daemon gets from it, and the
// receipt restored from the preferences after a restart.
#include "foundation/cancellation.h"
#include "models/wire_name_table.h"
#include "services/my_api/my_api.h"
#include "services/my_api/state_error.h"
#include "services/my_api/trial_analytics_owner.h"
#include "services/notifications/blocked_os_custody_state.h"
#include "services/notifications/blocked_os_notifications.h"
#include "services/notifications/local_notifier.h"

namespace quelvo {
namespace {

// Only these two values have a name; for others the lookup is empty and blockedOsPermissionName
// gives "unknown".
constexpr WireNameTable<NotificationPermission, 2> kPermissionNames{{
    {NotificationPermission::granted, "authorized"},
    {NotificationPermission::denied, "denied"},
}};

std::string blockedOsPermissionName(NotificationPermission permission) {
  return std::string(wireNameIn(kPermissionNames, permission).value_or("unknown"));
}

// A best-effort send for setNotifications, which spawns it without waiting. The answer is not
// looked at, and failures other than cancellation are swallowed, so switching off does not depend
// on the daemon.
Task<void> blockedOsConfigureQuietly(BlockedOsReceiptPtr receipt) {
  try {
    nlohmann::ordered_json extra = nlohmann::ordered_json::object();
    extra["configuration"] = receipt->configuration();
    auto sending = BlockedOsNotifications::_request(receipt, "block_notice_configure", extra);
    co_await sending;
  } catch (...) {
    rethrowIfCancelled();
    // The next configuration says it again.
  }
}

// True only while this very receipt is the active one and its owner is current; needed again after
// each suspension before the receipt is changed.
bool blockedOsHolds(const BlockedOsReceiptPtr& receipt) {
  return receipt && receipt->owner->isCurrent() &&
         BlockedOsNotifications::activeReceipt() == receipt;
}

// Both sides must hold the key, and the stored value must be a string. Two missing or two null
// values therefore do not count as the same.
bool blockedOsStoredSame(const nlohmann::json& stored, const nlohmann::json& answer,
                         const char* key) {
  const auto a = stored.find(key);
  const auto b = answer.find(key);
  return a != stored.end() && b != answer.end() && a->is_string() && *a == *b;
}

// Rebuilds a receipt from the stored start record and keeps it only if the daemon's snapshot
// agrees. Each early return leaves the custody without a receipt; once one has been installed, a
// failed check retires it instead.
Task<void> blockedOsRestoreOnce() {
  using N = BlockedOsNotifications;
  // Both scopes are captured before the first co_await, so a change of account during the wait
  // shows up in the checks after it.
  const AccountRequestScope accountScope = MyAPI::captureAccountRequestScope();
  const ReminderAccountScope ownerScope = ReminderAccount::capture();
  if (!MyAPI::captureBlockedNoticeAuthBinding(accountScope) || !ownerScope.mayStore()) co_return;
  auto opening = Prefs::instance();
  Prefs* prefs = co_await opening;
  // Another path may have installed a receipt while the preferences were opening; that one must
  // not be overwritten.
  if (prefs == nullptr || !accountScope.isCurrent() || !ownerScope.mayStore() || N::activeReceipt())
    co_return;
  const auto text = prefs->getString(ownerScope.key(kBlockedOsStartKey));
  if (!text) co_return;
  const auto stored = N::_decode(nlohmann::json(*text));
  if (!stored || !blockedOsHex(stored->value("auth_binding", nlohmann::json()), 64)) co_return;
  const int64_t revision = accountScope.expectedAccountRevision();
  // If the account revision is still the one of the restored session, the record passes as it is.
  // Otherwise it must come from this same process and revision: with a restored revision of 4 and
  // a current one of 5, only a record with this process scope and account_revision 5 is taken.
  if (MyAPI::restoredSessionRevision() != revision) {
    const nlohmann::json process = stored->value("process_scope", nlohmann::json());
    const nlohmann::json storedRevision = stored->value("account_revision", nlohmann::json());
    if (!process.is_string() || process.get<std::string>() != N::_processScope() ||
        !storedRevision.is_number_integer() || storedRevision.get<int64_t>() != revision)
      co_return;
  }
  // Checked up front because the at() and get calls below throw on a missing key or a value that
  // is not a string.
  for (const char* key : {"owner_epoch", "command_nonce", "payload_sha256", "service_id"})
    if (!stored->value(key, nlohmann::json()).is_string()) co_return;
  auto owner = std::make_shared<BlockedOsOwner>(BlockedOsOwner{
      ownerScope, stored->at("owner_epoch").get<std::string>(),
      stored->at("command_nonce").get<std::string>(),
      stored->at("payload_sha256").get<std::string>(), stored->at("service_id").get<std::string>(),
      [accountScope] { return accountScope.isCurrent(); }});
  if (!owner->isValid()) co_return;
  auto& state = blockedOsCustody();
  auto receipt = std::make_shared<BlockedOsReceipt>();
  receipt->owner = owner;
  receipt->authBinding = stored->at("auth_binding").get<std::string>();
  receipt->analyticsOwner = trialAnalyticsOwner();
  receipt->live = true;
  receipt->serial = ++state.serials;
  // The receipt is placed in the custody state before the daemon is asked, so the code below has
  // to retire it if the answer does not fit.
  state.receipt = receipt;
  bool adopted = false;
  try {
    auto asking = N::_request(receipt, "block_notice_snapshot");
    const std::optional<nlohmann::json> snapshot = co_await asking;
    // The snapshot must match the receipt and also the stored profile scope and start generation.
    // These two are compared with the record directly, since they have not been copied into the
    // new receipt.
    if (snapshot && N::_sameSnapshot(receipt, *snapshot, true) &&
        blockedOsStoredSame(*stored, *snapshot, "profile_scope") &&
        blockedOsStoredSame(*stored, *snapshot, "owner_start_history_generation")) {
      N::_adopt(*receipt, *snapshot);
      N::availability().setValue("available");
      adopted = true;
    }
  } catch (...) {
    rethrowIfCancelled();
    adopted = false;
  }
  // A restored receipt serves the history and taps only: never enabled, never polled.
  if (!adopted) spawn(N::retire(receipt), "blocked notice retire");
}

}  // namespace

// The owner's own value wins, then the older key that carries no owner, then the default of true.
// If the scope may not store or the preferences do not open, the answer is false, so notices stay
// off when the choice cannot be read.
Task<bool> BlockedOsNotifications::notificationsOn(std::optional<ReminderAccountScope> given) {
  const ReminderAccountScope scope = given ? *given : ReminderAccount::capture();
  if (!scope.mayStore()) co_return false;
  auto opening = Prefs::instance();
  Prefs* prefs = co_await opening;
  if (prefs == nullptr || !scope.mayStore()) co_return false;
  if (auto owned = prefs->getBool(scope.key(kSplitBlockNotifyOwnerKey))) co_return *owned;
  if (auto legacy = prefs->getBool(kSplitBlockNotifyKey)) co_return *legacy;
  co_return true;
}

// Switching off acts on the receipt at once and stores afterwards; switching on stores first and
// enables only through updatePreference.
Task<void> BlockedOsNotifications::setNotifications(bool on) {
  _install();
  const ReminderAccountScope scope = ReminderAccount::capture();
  const BlockedOsReceiptPtr receipt = activeReceipt();
  // _poll checks enabled at its start, so clearing it here stops further ticks before the write
  // has finished. The owner comparison keeps one account's choice from touching another account's
  // receipt.
  if (!on && receipt && receipt->owner->ownerScope.owner == scope.owner) {
    receipt->enabled = false;
    spawn(blockedOsConfigureQuietly(receipt), "blocked notice configure");
  }
  std::function<Task<bool>(Prefs&)> write = [key = scope.key(kSplitBlockNotifyOwnerKey),
                                             on](Prefs& prefs) { return prefs.setBool(key, on); };
  auto writing = ReminderOwnedPreferences::run<bool>(scope, write);
  const std::optional<bool> written = co_await writing;
  // No result and a false result both throw. After a failed switch-off the receipt nevertheless
  // stays disabled in memory.
  if (!written || !*written) throw StateError("Block preference not saved");
  // Permission is requested only once the choice is stored and only for a receipt that still
  // holds. updatePreference reads the permission again for itself.
  if (on && scope.mayStore() && blockedOsHolds(receipt)) {
    LocalNotifier& notifier = LocalNotifier::instance();
    if (notifier.checkPermission() != NotificationPermission::granted) notifier.requestPermission();
    if (!scope.mayStore()) co_return;
  }
  // Without a held receipt the stored choice is all there is to do; no configuration is sent.
  if (!blockedOsHolds(receipt)) co_return;
  auto updating = updatePreference(receipt);
  co_await updating;
}

// Reads the preference for the receipt's owner, not for whichever account is current, then sends
// the daemon the resulting configuration.
Task<void> BlockedOsNotifications::updatePreference(BlockedOsReceiptPtr receipt) {
  if (!receipt) co_return;
  auto reading = notificationsOn(receipt->owner->ownerScope);
  const bool on = co_await reading;
  const NotificationPermission permission = LocalNotifier::instance().checkPermission();
  if (!blockedOsHolds(receipt)) co_return;
  receipt->permission = blockedOsPermissionName(permission);
  // Needs both the owner's choice and the granted permission, and must be set before
  // configuration() is built below.
  receipt->enabled = on && permission == NotificationPermission::granted;
  // With the choice on and permission denied the fact is "permission_denied"; with the choice off
  // it is "disabled" whatever the permission.
  _fact(receipt, on ? "permission_" + receipt->permission : "disabled");
  nlohmann::ordered_json extra = nlohmann::ordered_json::object();
  extra["configuration"] = receipt->configuration();
  auto sending = _request(receipt, "block_notice_configure", extra);
  const std::optional<nlohmann::json> answer = co_await sending;
  if (!blockedOsHolds(receipt)) co_return;
  bool accepted = false;
  if (answer) {
    const auto it = answer->find("accepted");
    // Only a JSON true counts; a missing answer, a missing key or another value leaves the
    // configuration unaccepted.
    accepted = it != answer->end() && *it == true;
  }
  if (!accepted) {
    // _poll does nothing for a receipt that is not enabled, so no notices are raised under a
    // configuration the daemon did not accept.
    receipt->enabled = false;
    _fact(receipt, "configuration_unavailable", true);
  }
}

// An active receipt is left alone and the task is ready at once. Otherwise the rebuilding goes
// through the custody's shared restore runner rather than being started directly.
Task<void> BlockedOsNotifications::restoreForTap() {
  _install();
  if (activeReceipt()) return readyTask();
  return blockedOsCustody().restore.run([] { return blockedOsRestoreOnce(); });
}

}  // namespace quelvo
