/*
 * Loads, saves and syncs the settings record, which sits under an account-scoped key with its
 * owner written inside. Each operation works for one account scope and checks it again after its
 * waits, so a result that arrives after an account change is not handed out as the new account's.
 * A pushed save notes its time and owner in process-wide state, and syncFromServer looks there
 * before asking the backend, so that an older server copy does not undo a fresh change.
 */
#include "services/notifications/notification_settings_store.h"

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>

#include "foundation/json_util.h"
#include "foundation/log.h"
#include "foundation/scheduler.h"
#include "services/my_api/my_api.h"
#include "services/my_api/notification_prefs_api.h"
#include "utils/lasting_process_slot.h"

namespace quelvo {
namespace {

constexpr Logger kNotificationSettingsStoreLog("NotificationSettings");

// The last pushed save. There is one slot for the whole process, so a push by another owner
// replaces it and ends the first owner's quiet time.
struct LocalNotificationChange {
  MonoTime at;
  std::string owner;
};

struct NotificationSettingsStoreState {
  ValueNotifier<int64_t> revision{0};
  std::optional<LocalNotificationChange> lastLocalChange;
};

NotificationSettingsStoreState& notificationSettingsStoreState() {
  return lastingProcessInstance<NotificationSettingsStoreState>();
}

// The stored record when it is this owner's and well-formed, else the defaults.
NotificationSettings readStoredNotificationSettings(Prefs& prefs,
                                                    const ReminderAccountScope& scope) {
  const auto text = prefs.getString(scope.key(kNotificationSettingsKey));
  if (!text || text->empty()) return {};
  const nlohmann::json stored = parseJsonBounded(*text);
  if (!stored.is_object()) return {};
  const nlohmann::json* owner = jsonMember(stored, "owner");
  const nlohmann::json* settings = jsonMember(stored, "settings");
  // The owner inside the record must match even though the key is already scoped; a mismatch reads
  // as nothing stored.
  if (owner == nullptr || !owner->is_string() || owner->get<std::string>() != scope.owner ||
      settings == nullptr || !settings->is_object()) {
    return {};
  }
  // One switch of the wrong type discards the whole record, so a half-read mix of stored values
  // and defaults is not returned.
  try {
    return NotificationSettings::fromJson(*settings);
  } catch (const NotificationSettingsFormatError& e) {
    kNotificationSettingsStoreLog.debug("stored record ignored: {}", e.what());
    return {};
  }
}

// The scope and settings are taken by value because they must live in the coroutine across the
// wait; the preferences are only referenced and must outlive the write.
Task<bool> writeStoredNotificationSettings(Prefs& prefs, ReminderAccountScope scope,
                                           NotificationSettings settings) {
  if (!scope.mayStore()) co_return false;
  nlohmann::ordered_json record = nlohmann::ordered_json::object();
  record["owner"] = scope.owner;
  record["settings"] = settings.toJson();
  auto writing = prefs.setString(scope.key(kNotificationSettingsKey), record.dump());
  co_return co_await writing;
}

}  // namespace

ValueNotifier<int64_t>& NotificationSettingsStore::revision() {
  return notificationSettingsStoreState().revision;
}

Task<NotificationSettings> NotificationSettingsStore::load(
    std::optional<ReminderAccountScope> scope) {
  const ReminderAccountScope owner = scope ? *scope : ReminderAccount::capture();
  try {
    std::function<Task<NotificationSettings>(Prefs&)> read = [owner](Prefs& prefs) {
      return readyTask(readStoredNotificationSettings(prefs, owner));
    };
    auto reading = ReminderOwnedPreferences::run<NotificationSettings>(owner, std::move(read));
    const std::optional<NotificationSettings> answer = co_await reading;
    // Without an answer, or when the account changed during the read, the defaults below are
    // returned instead of a record that belongs to someone else.
    if (answer && owner.isCurrent()) co_return *answer;
  } catch (const std::exception& e) {
    kNotificationSettingsStoreLog.debug("load failed: {}", e.what());
  }
  co_return NotificationSettings{};
}

Task<bool> NotificationSettingsStore::save(NotificationSettings settings, bool push,
                                           std::optional<ReminderAccountScope> scope) {
  const ReminderAccountScope owner = scope ? *scope : ReminderAccount::capture();
  try {
    std::function<Task<bool>(Prefs&)> write = [owner, settings](Prefs& prefs) {
      return writeStoredNotificationSettings(prefs, owner, settings);
    };
    auto writing = ReminderOwnedPreferences::run<bool>(owner, std::move(write));
    const std::optional<bool> confirmed = co_await writing;
    // No answer counts as a failed write. False can also mean that the record was written but the
    // account changed meanwhile, so it does not prove that nothing was stored.
    if (!confirmed.value_or(false) || !owner.isCurrent()) co_return false;
    auto& state = notificationSettingsStoreState();
    // Noted before the revision is raised, so a listener that starts a sync already meets the
    // quiet time. A merge saved without push must not start one.
    if (push) state.lastLocalChange = LocalNotificationChange{scheduler().now(), owner.owner};
    revision().setValue(revision().value() + 1);
    // Raising the revision can run listeners, and one of them may change the account, so the scope
    // is checked once more before the upload.
    if (!owner.isCurrent()) co_return false;
    if (push && MyAPI::auth()) {
      // The upload runs detached: true tells of the local write and says nothing about the
      // backend.
      spawn(NotificationPrefsApi::saveNotificationPrefs(settings.toServerJson(), owner.revision),
            "notification settings upload");
    }
    co_return true;
  } catch (const std::exception& e) {
    kNotificationSettingsStoreLog.debug("save failed: {}", e.what());
  }
  co_return false;
}

Task<NotificationSettings> NotificationSettingsStore::syncFromServer(NotificationSettings settings,
                                                                     ReminderAccountScope scope) {
  if (!scope.mayStore() || !MyAPI::auth()) co_return settings;
  const auto& last = notificationSettingsStoreState().lastLocalChange;
  // With a push at second 100, a sync at 115 returns the given settings (15 < 20) and one at 120
  // asks the backend. Another owner's push does not hold this one back.
  if (last && last->owner == scope.owner && scheduler().now() - last->at < kNotificationSyncQuiet)
    co_return settings;
  auto asking = NotificationPrefsApi::getNotificationPrefs(scope.revision);
  const std::optional<nlohmann::json> server = co_await asking;
  if (!scope.isCurrent() || !server) co_return settings;
  const NotificationSettings merged = settings.mergeServerJson(*server);
  // Stopping here when nothing differs spares a write and a raised revision, which would otherwise
  // wake the listeners on every sync.
  if (merged == settings) co_return settings;
  auto saving = save(merged, /*push=*/false, scope);
  co_await saving;
  // The result of the save is not looked at, so the merged settings are used even when they could
  // not be stored.
  co_return scope.isCurrent() ? merged : settings;
}

// Replaces the whole state, the notifier included, so a reference taken from revision() earlier
// must not be used afterwards.
void NotificationSettingsStore::resetForTest() {
  lastingProcessSlot<NotificationSettingsStoreState>() =
      std::make_unique<NotificationSettingsStoreState>();
}

}  // namespace quelvo
