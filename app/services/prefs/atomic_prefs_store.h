#pragma once
// AtomicPrefsStore: every preference of the application in one JSON file in the application
// support directory, never written in place (temporary file, flush, rename), with a backup
// (".bak", at most once a minute) and the previous run's backup (".bak.prev"). An unreadable
// file is moved aside (five copies kept) and the values come back from the newest good backup.
// Writes are serialised and coalesced (one running, one waiting; requests made before the
// waiting one begins share its result); a write that fails is retried 2, 4, 8, 16, 32, then
// every 60 s until one succeeds. The in-memory values are the truth: a failed write never
// loses them.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "foundation/lifetime.h"
#include "foundation/scheduler.h"
#include "foundation/task.h"
#include "services/prefs/prefs_backend.h"

namespace quelvo {

constexpr auto kPrefsBackupInterval = std::chrono::seconds(60);
constexpr auto kPrefsTemporaryFileAge = std::chrono::seconds(600);
constexpr int kPrefsWriteAttempts = 3;
constexpr auto kPrefsAttemptDelay = std::chrono::milliseconds(150);  // times the failed attempt
constexpr auto kPrefsRetryBaseDelay = std::chrono::seconds(2);
constexpr auto kPrefsRetryMaxDelay = std::chrono::seconds(60);
constexpr int kPrefsRetryMaxExponent = 5;
constexpr auto kPrefsExitFlushLimit = std::chrono::seconds(2);

struct AtomicPrefsStoreOptions {
  // The application support directory; throws when it cannot be determined, gives none when
  // there is none.
  std::function<std::optional<std::string>()> directory;
  std::function<WallTime()> clock;  // the scheduler's wall clock by default
  std::function<Task<void>(Duration)> sleep;
  // rename(2) and a flush of the folder by default; tests slow it down or make it fail.
  std::function<Task<void>(std::string from, std::string to)> rename;
};

class AtomicPrefsStore : public PrefsBackend {
 public:
  explicit AtomicPrefsStore(AtomicPrefsStoreOptions options = {});
  ~AtomicPrefsStore() override;
  AtomicPrefsStore(const AtomicPrefsStore&) = delete;
  AtomicPrefsStore& operator=(const AtomicPrefsStore&) = delete;

  // Creates the store and makes it the backend of Prefs. Called once at start, before
  // anything opens preferences.
  static bool install(AtomicPrefsStoreOptions options = {});
  static std::shared_ptr<AtomicPrefsStore> installed();
  // Waits for the installed store's flush at most 2 s; errors and the time-out are swallowed.
  static Task<void> flushInstalled();
  // Deletes all but the five newest corrupt copies in a folder.
  static void pruneCorrupt(const std::string& dir);
  // "prefs_restored_from_backup: <reason>" after a load that took its values from a backup.
  static const std::optional<std::string>& lastRecovery();

  Task<bool> setValue(std::string valueType, std::string fullKey, PrefValue value) override;
  Task<bool> remove(std::string fullKey) override;
  Task<PrefsEntries> getAll() override;
  Task<PrefsEntries> getAllWithParameters(PrefsFilter filter) override;
  // True when every value is on disk: turns a pending retry into a save now, else waits for
  // the queued or running write.
  Task<bool> flush() override;

  // The application support directory as the store sees it (throws like the lookup).
  std::optional<std::string> directory() const;
  WallTime now() const;
  bool retryPending() const;

 private:
  struct State;
  Task<void> ensureLoaded();
  Task<void> loadOnce();
  Task<void> load();
  Task<void> restore(std::string mainFile, std::string text, std::string reason);
  Task<bool> save();
  Task<void> runQueuedWrite(Task<void> previous, Completer<bool> result);
  Task<bool> writeNow();
  Task<void> replace(std::string target, std::string text);
  Task<void> backup(std::string dir, std::string text, bool empty);
  void writeFailed();
  void scheduleRetry();

  std::unique_ptr<State> s_;
  LifetimeGuard lifetime_;
};

}  // namespace quelvo
