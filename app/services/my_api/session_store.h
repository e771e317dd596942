#pragma once
// SessionStore: the signed-in account's tokens and the saved sessions of every account used on
// this device. Home is the keyring; when the keyring fails to keep a value the store switches, for
// the rest of the process, to the private file "session.json" in the application support
// directory (0600 from its first byte: written through a temporary file, fsync and rename).
//
// Every change runs on one serial queue. A commit writes its keys in a fixed order, proves the
// result by reading it back as a freshly started process would, and undoes what it wrote when a
// step fails or its writer stopped owning the account; the undo touches a key only while the key
// still holds what this commit wrote. Reads never fail; writes answer true or false; the two
// integrity failures are StateError "session_store_rollback_unconfirmed" and
// "session_store_cleanup_unconfirmed".
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "foundation/cancellation.h"
#include "foundation/task.h"
#include "services/my_api/session_secure_storage.h"

namespace quelvo {

inline constexpr const char* kAccessTokenKey = "access_token";
inline constexpr const char* kRefreshTokenKey = "refresh_token";
inline constexpr const char* kSavedAccountSessionsKey = "saved_account_sessions";
inline constexpr const char* kSessionFileName = "session.json";
inline constexpr const char* kSessionRollbackUnconfirmed = "session_store_rollback_unconfirmed";
inline constexpr const char* kSessionCleanupUnconfirmed = "session_store_cleanup_unconfirmed";

// A caller's test of whether it still owns the account: true or nothing counts as current; an
// empty test is always current.
using SessionOwnerTest = std::function<std::optional<bool>()>;
bool ownerTestHolds(const SessionOwnerTest& test);

// One member of "saved_account_sessions".
struct SavedSessionEntry {
  std::string email;
  std::string access;
  std::optional<std::string> refresh;  // JSON null when none
};

// The tokens deleteMatching expects to find (either may be none: an absent key).
struct ExpectedSessionTokens {
  std::optional<std::string> accessToken;
  std::optional<std::string> refreshToken;
};

class SessionStore {
 public:
  struct Options {
    // The keyring; none keeps everything in the file.
    SessionSecureStoragePtr storage;
    // The application support directory, or none when it cannot be found (empty: appSupportDir()).
    std::function<std::optional<std::string>()> directory;
  };
  using FileMap = std::map<std::string, std::string>;

  explicit SessionStore(Options options);
  // Over the default keyring and the application support directory.
  static std::shared_ptr<SessionStore> createDefault();

  // The stored value (the keyring wins over the file); an empty value is none.
  Task<std::optional<std::string>> read(std::string key);

  // Stores the session and confirms it; runs `onCommitted` once, synchronously, while `isCurrent`
  // holds. False when nothing was stored (partial writes undone). Queued.
  Task<bool> commitSession(std::string accessToken, std::optional<std::string> clientId,
                           SavedSessionEntry entry, SessionOwnerTest isCurrent,
                           std::function<void()> onCommitted,
                           std::optional<std::string> refreshToken);

  // Deletes the pair only while the store still holds exactly these tokens, and the saved entry
  // of `accountId` only while it holds them too. Queued.
  Task<void> deleteMatching(ExpectedSessionTokens expected,
                            std::optional<std::string> accountId = std::nullopt);

  // Sets `entry` under `accountKey` in the saved sessions (first-saved order kept; a damaged list
  // is replaced by one holding this entry) while `isCurrent` holds. Queued.
  Task<void> rememberSession(std::string accountKey, SavedSessionEntry entry,
                             SessionOwnerTest isCurrent);
  // Removes the saved entry of `accountKey` only while it holds `accessToken`; a damaged list is
  // left as it is. Queued.
  Task<void> forgetSession(std::string accountKey, std::string accessToken,
                           SessionOwnerTest isCurrent);

  // Puts an action on the serial queue; one failed action never blocks the ones behind it.
  template <class T>
  Task<T> _mutate(std::function<Task<T>()> action);

  Task<bool> _write(std::string key, std::string value, SessionOwnerTest isCurrent = {});
  Task<bool> _delete(std::string key, SessionOwnerTest isCurrent = {});

  // For tests and the rollback.
  bool fileOnly() const { return fileOnly_; }
  int64_t fileRevision() const { return fileRevision_; }
  // The file's path, or none without an application support directory.
  std::optional<std::string> _file() const;
  FileMap _readFile();
  bool _updateFile(const std::function<void(FileMap&)>& change, const SessionOwnerTest& isCurrent);

 private:
  struct Commit;
  struct Queue;
  Task<bool> _commit(std::shared_ptr<Commit> c);
  Task<bool> _settle(std::shared_ptr<Commit> c, bool persisted);
  Task<void> _rollback(std::shared_ptr<Commit> c);
  Task<bool> _restoreSecure(std::string key, std::optional<std::string> written,
                            std::optional<std::string> previous);
  Task<void> _deleteMatchingOwned(ExpectedSessionTokens expected,
                                  std::optional<std::string> accountId);
  bool keyringInUse() const { return storage_ && !fileOnly_; }

  Options options_;
  SessionSecureStoragePtr storage_;
  bool fileOnly_ = false;
  std::optional<FileMap> fileCache_;
  int64_t fileRevision_ = 0;
  std::shared_ptr<Queue> queue_;
};

// ---- implementation of the queue ----

struct SessionStore::Queue {
  Task<void> tail;  // invalid while empty
};

namespace detail {
template <class T>
Task<void> runSessionStep(Task<void> previous, std::function<Task<T>()> action, Completer<T> out) {
  if (previous.valid()) co_await previous;  // never fails
  std::exception_ptr error;
  try {
    if constexpr (std::is_void_v<T>) {
      co_await action();
      out.complete();
    } else {
      out.complete(co_await action());
    }
  } catch (...) {
    rethrowIfCancelled();
    error = std::current_exception();
  }
  if (error) out.completeError(error);
}
}  // namespace detail

template <class T>
Task<T> SessionStore::_mutate(std::function<Task<T>()> action) {
  Completer<T> out;
  Task<void> step = detail::runSessionStep<T>(queue_->tail, std::move(action), out);
  if (!step.done()) {
    queue_->tail = step;
    std::weak_ptr<Queue> weak = queue_;
    auto* state = step.state().get();
    step.onDone([weak, state] {
      auto q = weak.lock();
      if (q && q->tail.valid() && q->tail.state().get() == state) q->tail = Task<void>();
    });
  }
  return out.future();
}

}  // namespace quelvo
