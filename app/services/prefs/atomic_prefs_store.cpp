/*
 * Keeps the preferences as one JSON map in State and pushes the whole map to disk through a chain
 * of writes. Readers and setters first make sure the map is loaded; setters then change it and
 * call save(), which appends runQueuedWrite() to writeChain. When its turn comes, writeNow()
 * encodes the map, puts it in place through replace() and then sees to the backup. A failed write
 * arms the retry timer, and flush() either turns that retry into a save or waits for the chain.
 * Coroutines hold a lifetime token and test it after a wait before touching State, as the store
 * may be gone by then.
 */
#include "services/prefs/atomic_prefs_store.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "foundation/cancellation.h"
#include "foundation/files.h"
#include "services/prefs/prefs_errors.h"
#include "services/prefs/prefs_files.h"
#include "services/prefs/prefs_log.h"
#include "services/prefs/prefs_values.h"
#include "utils/failure_text.h"

namespace quelvo {
namespace {

namespace files = prefs_files;
using files::PrefsMap;

// Belongs to the process, not to one store: load() clears it at its start and restore() fills it,
// so it tells of the latest load.
std::optional<std::string>& lastRecoveryText() {
  static std::optional<std::string> text;
  return text;
}

std::string folderOf(const std::string& path) {
  return std::filesystem::path(path).parent_path().string();
}

// Flushes a folder so that a rename in it survives a crash of the machine.
void syncFolder(const std::string& dir) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // A folder that cannot be opened is passed over without an error, since the rename before it has
  // already taken effect.
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

Task<void> renameAndSync(std::string from, std::string to) {
  files::renameFile(from, to);
  syncFolder(folderOf(to));
  co_return;
}

bool hasPrefix(const std::string& key, const std::string& prefix) {
  // A key shorter than the prefix simply compares unequal, and an empty prefix matches every key.
  return key.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

struct AtomicPrefsStore::State {
  AtomicPrefsStoreOptions ops;
  // Unset until a load succeeds, which is not the same as an empty map: that one is loaded and
  // holds nothing.
  std::optional<PrefsMap> values;
  std::optional<Task<void>> loadInFlight;
  // The tail of the chain of writes. It starts out finished, so the first write waits for nothing.
  Task<void> writeChain = readyTask();
  // The write that is waiting and has not begun; later saves join it instead of adding another.
  std::optional<Task<bool>> queuedSave;
  std::optional<WallTime> lastBackup;
  uint64_t tempCounter = 0;
  // Set by a failed write and cleared only by a successful one, so it stays true while the retry
  // itself runs.
  bool retryPending = false;
  TimerHandle retryTimer;
  int retryCount = 0;
};

AtomicPrefsStore::AtomicPrefsStore(AtomicPrefsStoreOptions options)
    : s_(std::make_unique<State>()) {
  s_->ops = std::move(options);
  // Hooks left empty get their defaults here, so the other methods call them without a check.
  if (!s_->ops.directory) {
    s_->ops.directory = []() -> std::optional<std::string> {
      auto dir = appSupportDir();
      if (!dir) throw PrefsFileError(dir.error().message);
      return *dir;
    };
  }
  if (!s_->ops.clock) s_->ops.clock = [] { return scheduler().wallNow(); };
  if (!s_->ops.sleep) s_->ops.sleep = [](Duration d) { return quelvo::sleep(d); };
  if (!s_->ops.rename) s_->ops.rename = renameAndSync;
}

AtomicPrefsStore::~AtomicPrefsStore() { s_->retryTimer.cancel(); }

bool AtomicPrefsStore::install(AtomicPrefsStoreOptions options) {
  PrefsBackend::install(std::make_shared<AtomicPrefsStore>(std::move(options)));
  return true;
}

std::shared_ptr<AtomicPrefsStore> AtomicPrefsStore::installed() {
  // Gives null when another kind of backend is installed, such as the in-memory one of the tests.
  return std::dynamic_pointer_cast<AtomicPrefsStore>(PrefsBackend::installed());
}

Task<void> AtomicPrefsStore::flushInstalled() {
  // This pointer keeps the store alive during the wait, even if another backend is installed
  // meanwhile.
  auto store = installed();
  if (!store) co_return;
  try {
    (void)co_await withTimeout(store->flush(), kPrefsExitFlushLimit);
  } catch (...) {
    rethrowIfCancelled();
    // Quitting goes on whatever the disk does.
  }
}

void AtomicPrefsStore::pruneCorrupt(const std::string& dir) { files::pruneCorrupt(dir); }

const std::optional<std::string>& AtomicPrefsStore::lastRecovery() { return lastRecoveryText(); }

std::optional<std::string> AtomicPrefsStore::directory() const { return s_->ops.directory(); }
WallTime AtomicPrefsStore::now() const { return s_->ops.clock(); }
bool AtomicPrefsStore::retryPending() const { return s_->retryPending; }

// Reads ---------------------------------------------------------------------------------------

Task<void> AtomicPrefsStore::ensureLoaded() {
  if (s_->values) co_return;
  // Callers that arrive during a load share its task, so the file is read, and if need be
  // restored, once for all of them.
  if (!s_->loadInFlight) s_->loadInFlight = loadOnce();
  auto pending = *s_->loadInFlight;
  co_await pending;
}

Task<void> AtomicPrefsStore::loadOnce() {
  auto alive = lifetime_.token();
  std::exception_ptr error;
  try {
    co_await load();
  } catch (...) {
    error = std::current_exception();
  }
  if (error) {
    // The next reader loads again.
    if (alive) s_->loadInFlight.reset();
    std::rethrow_exception(error);
  }
}

Task<void> AtomicPrefsStore::load() {
  auto alive = lifetime_.token();
  lastRecoveryText().reset();
  const std::optional<std::string> found = s_->ops.directory();
  if (!found) throw PrefsFileError("no application support directory");
  const std::string dir = *found;
  files::sweepTemporaries(dir, now(), kPrefsTemporaryFileAge);
  const std::string main = files::resolveMainFile(dir);

  // A missing file with a good backup is treated as a loss and restored. Without one the store
  // starts empty, and nothing is written until the first save.
  if (!files::exists(main)) {
    if (auto backup = files::goodBackup(dir)) {
      co_await restore(main, backup->text, "missing_file");
      co_return;
    }
    s_->values = PrefsMap::object();
    co_return;
  }

  const std::string bytes = files::readAll(main);  // a read error fails the load
  std::exception_ptr formatError;
  // The format error is kept and dealt with after the handler, because C++ does not allow co_await
  // inside a catch block and restore() must be awaited.
  try {
    auto decoded = files::decode(bytes);
    if (!decoded) throw PrefsFormatError("empty file");
    s_->values = std::move(*decoded);
    co_return;
  } catch (const PrefsFormatError&) {
    formatError = std::current_exception();
  }
  const std::string reason = prefsErrorTypeName(formatError);

  if (auto backup = files::goodBackup(dir)) {
    try {
      // This has to come before restore(), whose rename would otherwise replace the unreadable
      // file and lose its content.
      files::moveAside(main, now());
      files::pruneCorrupt(folderOf(main));
    } catch (...) {
      // The restore below rewrites the file anyway.
    }
    co_await restore(main, backup->text, reason);
    co_return;
  }
  // Garbage without a backup is for PrefsRepair; an empty file or a JSON non-object simply
  // holds no values and is replaced by the next write.
  if (!bytes.empty() && reason != "_NotAnObject") std::rethrow_exception(formatError);
  if (alive) s_->values = PrefsMap::object();
}

// Writes the backup's text to the main file and takes its values into memory. A failed write is
// only logged: the values are still adopted, and the next save writes them out. It can bypass
// writeChain because setters queue a save only after loading has ended.
Task<void> AtomicPrefsStore::restore(std::string mainFile, std::string text, std::string reason) {
  auto alive = lifetime_.token();
  PrefsMap values = files::decode(text).value_or(PrefsMap::object());
  std::exception_ptr error;
  try {
    co_await replace(mainFile, text);
  } catch (...) {
    rethrowIfCancelled();
    error = std::current_exception();
  }
  if (error) prefsLog("Error restoring preferences from backup: " + failureText(error));
  lastRecoveryText() = "prefs_restored_from_backup: " + reason;
  if (alive) s_->values = std::move(values);
}

Task<PrefsEntries> AtomicPrefsStore::getAll() {
  auto all = getAllWithParameters(PrefsFilter{std::string(files::kKeyPrefix), {}});
  co_return co_await all;
}

Task<PrefsEntries> AtomicPrefsStore::getAllWithParameters(PrefsFilter filter) {
  auto alive = lifetime_.token();
  co_await ensureLoaded();
  if (!alive) co_return PrefsEntries{};
  PrefsEntries out;
  for (const auto& [key, value] : s_->values->items()) {
    if (!hasPrefix(key, filter.prefix)) continue;
    // A value that does not convert is left out of the answer but stays in the map, so later
    // writes still carry it.
    if (auto v = prefValueFromJson(value)) out.emplace_back(key, std::move(*v));
  }
  co_return out;
}

// Writes --------------------------------------------------------------------------------------

Task<bool> AtomicPrefsStore::setValue(std::string /*valueType*/, std::string fullKey,
                                      PrefValue value) {
  auto alive = lifetime_.token();
  // Once loaded, the value and its save are in place before this call returns, so a flush
  // right after a setter always covers it.
  if (!s_->values) {
    co_await ensureLoaded();
    if (!alive) co_return false;
  }
  (*s_->values)[fullKey] = prefValueToJson(value);
  co_return co_await save();
}

Task<bool> AtomicPrefsStore::remove(std::string fullKey) {
  auto alive = lifetime_.token();
  if (!s_->values) {
    co_await ensureLoaded();
    if (!alive) co_return false;
  }
  // Removing an absent key changes nothing here but still queues a save.
  s_->values->erase(fullKey);
  co_return co_await save();
}

Task<bool> AtomicPrefsStore::save() {
  // The waiting write encodes the map only when it begins, so it will include the change just made
  // and its result can be shared.
  if (s_->queuedSave) return *s_->queuedSave;
  Completer<bool> result;
  // Set before runQueuedWrite() is called, because that coroutine clears it on starting; set
  // afterwards, it could point to a write already under way, and later changes would join a write
  // that misses them.
  s_->queuedSave = result.future();
  s_->writeChain = runQueuedWrite(s_->writeChain, result);
  return result.future();
}

Task<void> AtomicPrefsStore::runQueuedWrite(Task<void> previous, Completer<bool> result) {
  auto alive = lifetime_.token();
  co_await previous;  // never fails: every link of the chain swallows its errors
  if (!alive) {
    result.complete(false);
    co_return;
  }
  // From here on, new requests queue the next write: this one has begun.
  s_->queuedSave.reset();
  // Either way the result is completed and nothing escapes, so waiting setters get an answer and
  // the next link can run.
  try {
    result.complete(co_await writeNow());
  } catch (...) {
    result.completeError(std::current_exception());
  }
}

Task<bool> AtomicPrefsStore::writeNow() {
  auto alive = lifetime_.token();
  std::optional<std::string> dir;
  bool lookupFailed = false;
  try {
    dir = s_->ops.directory();
  } catch (...) {
    lookupFailed = true;
    prefsLog("Unable to determine where to write preferences: " +
             failureText(std::current_exception()));
  }
  if (!dir) {
    if (!lookupFailed) prefsLog("Unable to determine where to write preferences.");
    // The values are not on disk: retried like any other failed write.
    writeFailed();
    co_return false;
  }

  // Encoded once for all attempts. A change made while this write waits is not in the text, but
  // its setter has queued the next write.
  const std::string text = files::encode(s_->values ? *s_->values : PrefsMap::object());
  const bool empty = !s_->values || s_->values->empty();
  const std::string main = files::resolveMainFile(*dir);
  std::exception_ptr lastError;
  // The pause grows with the attempt: 150 ms after the first failure, 300 ms after the second,
  // none after the third, which hands over to the retry timer.
  for (int attempt = 1; attempt <= kPrefsWriteAttempts; ++attempt) {
    lastError = nullptr;
    try {
      co_await replace(main, text);
    } catch (...) {
      rethrowIfCancelled();
      lastError = std::current_exception();
    }
    if (!alive) co_return false;
    if (!lastError) break;
    if (attempt < kPrefsWriteAttempts) {
      co_await s_->ops.sleep(kPrefsAttemptDelay * attempt);
      if (!alive) co_return false;
    }
  }
  if (lastError) {
    prefsLog("Error saving preferences to disk: " + failureText(lastError));
    writeFailed();
    co_return false;
  }
  // This write held the whole map, so it also makes good any earlier failure; the timer is stopped
  // and the delays start again from the shortest.
  s_->retryPending = false;
  s_->retryCount = 0;
  s_->retryTimer.cancel();
  s_->retryTimer = {};
  // The main file is already in place, so a backup that fails with an ordinary error is logged and
  // the answer stays true.
  co_await backup(*dir, text, empty);
  co_return true;
}

// Readers of the target see either the old text or the new one, never a part, since the text is
// complete in the temporary file before the rename. On a failed rename the temporary file is
// removed and the error passed on.
Task<void> AtomicPrefsStore::replace(std::string target, std::string text) {
  const std::string temp = files::temporaryPath(target, now(), s_->tempCounter);
  files::writeTemporary(target, temp, text);
  std::exception_ptr error;
  try {
    co_await s_->ops.rename(temp, target);
  } catch (...) {
    error = std::current_exception();
  }
  if (error) {
    files::removeQuietly(temp);
    std::rethrow_exception(error);
  }
}

Task<void> AtomicPrefsStore::backup(std::string dir, std::string text, bool empty) {
  auto alive = lifetime_.token();
  const WallTime started = now();
  // With a backup finished at 10:00:00, a write at 10:00:45 makes none and one at 10:01:10 does.
  if (s_->lastBackup && started - *s_->lastBackup < kPrefsBackupInterval) co_return;
  if (empty) co_return;  // an empty map would make a backup that is never good
  const std::string bak =
      dir + "/" + std::string(files::kFileName) + std::string(files::kBackupSuffix);
  const std::string prev =
      dir + "/" + std::string(files::kFileName) + std::string(files::kPreviousBackupSuffix);
  std::exception_ptr error;
  try {
    // Only before the first backup of this store does the existing one move to the previous slot,
    // and only if it is good, so a damaged file never pushes out a usable older copy.
    if (!s_->lastBackup && files::isGoodBackup(bak)) co_await s_->ops.rename(bak, prev);
    if (!alive) co_return;
    co_await replace(bak, text);
    if (!alive) co_return;
    // Set only on success, so after a failure the next successful write tries the backup again.
    s_->lastBackup = now();
  } catch (...) {
    rethrowIfCancelled();
    error = std::current_exception();
  }
  if (error) prefsLog("Error saving preferences backup: " + failureText(error));
}

void AtomicPrefsStore::writeFailed() {
  s_->retryPending = true;
  scheduleRetry();
}

void AtomicPrefsStore::scheduleRetry() {
  // One timer at a time: a further failure while it is armed neither postpones it nor lengthens
  // the delay.
  if (s_->retryTimer.active()) return;
  // With retryCount 3 the delay is 2 s times 8, so 16 s; from 5 on it would be 64 s and is cut to
  // 60. Capping the exponent also keeps the shift in range however long the failures last.
  const int exponent = std::min(s_->retryCount, kPrefsRetryMaxExponent);
  const Duration delay =
      std::min<Duration>(kPrefsRetryBaseDelay * (1 << exponent), kPrefsRetryMaxDelay);
  ++s_->retryCount;
  auto alive = lifetime_.token();
  s_->retryTimer = scheduler().after(delay, [this, alive] {
    if (!alive) return;
    // Cleared before saving, so that a retry that fails can arm the timer anew.
    s_->retryTimer = {};
    if (s_->retryPending) spawn(save(), "prefs retry");
  });
}

Task<bool> AtomicPrefsStore::flush() {
  auto alive = lifetime_.token();
  // The last write failed, so waiting for the chain would not help: the timer is dropped and a
  // save started now, or joined if one is already waiting.
  if (s_->retryPending) {
    s_->retryTimer.cancel();
    s_->retryTimer = {};
    co_return co_await save();
  }
  if (s_->queuedSave) {
    auto queued = *s_->queuedSave;
    co_return co_await queued;
  }
  // Nothing is waiting, but a write may be running. If it fails it sets retryPending, which the
  // answer below reflects.
  auto chain = s_->writeChain;
  co_await chain;
  if (!alive) co_return false;
  co_return !s_->retryPending;
}

}  // namespace quelvo
