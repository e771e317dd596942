/*
 * Reads and writes string lists through Prefs, turning standard exceptions into warnings, and lets
 * several callers share one read. load() keeps the running task as a member, so later callers wait
 * for it instead of starting another.
 */
#include "services/prefs/stored_string_list.h"

#include "services/prefs/prefs.h"

namespace quelvo {

Task<void> readStoredStringList(std::string key, std::vector<std::string>* into, Logger log) {
  try {
    Prefs* prefs = co_await Prefs::instance();
    if (prefs) {
      // Left alone when the key has no list; the caller must keep the target alive until the task
      // ends.
      if (auto stored = prefs->getStringList(key)) *into = std::move(*stored);
    }
  } catch (const std::exception& e) {
    log.warn("reading {} failed: {}", key, e.what());
  }
}

Task<void> writeStoredStringList(std::string key, std::vector<std::string> list, Logger log) {
  try {
    Prefs* prefs = co_await Prefs::instance();
    if (prefs) (void)co_await prefs->setStringList(key, std::move(list));
  } catch (const std::exception& e) {
    log.warn("saving {} failed: {}", key, e.what());
  }
}

Task<void> StoredStringListLoad::load(std::string key, Logger log,
                                      std::function<void(std::vector<std::string>)> apply) {
  if (loaded_) co_return;
  // Only the call that starts the read has its `apply` used; later callers just wait.
  if (!loading_) {
    loading_ = startOwned([this, alive = guard_.token(), key = std::move(key), log,
                           apply = std::move(apply)]() -> Task<void> {
      std::vector<std::string> stored;
      co_await readStoredStringList(key, &stored, log);
      // Checked before any member is touched, since `this` may be gone after the wait.
      if (!alive) co_return;  // the store was replaced meanwhile
      loaded_ = true;
      apply(std::move(stored));
    });
  }
  // A local handle, so the wait does not go through the member if this object is destroyed
  // meanwhile.
  const auto loading = *loading_;
  co_await loading;
}

}  // namespace quelvo
