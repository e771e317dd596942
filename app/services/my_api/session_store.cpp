/*
 * Keeps the current tokens and the saved account sessions in the keyring, with a private JSON file
 * as fallback. commitSession, deleteMatching, rememberSession and forgetSession run through
 * _mutate, so one read-change-write sequence ends before the next begins; _write and _delete do
 * not queue themselves and rely on being called from such a step. A commit takes snapshots,
 * writes, reads back through a second store, then runs its callback or is undone by _rollback.
 * Ownership can change during any wait, so the owner test is asked again along the way.
 */
#include "services/my_api/session_store.h"

#include <unistd.h>

#include <cerrno>
#include <nlohmann/json.hpp>

#include "foundation/cancellation.h"
#include "foundation/exception_text.h"
#include "foundation/files.h"
#include "foundation/json_util.h"
#include "foundation/log.h"
#include "services/my_api/state_error.h"
#include "utils/optional_test.h"

namespace quelvo {

namespace {

constexpr Logger kSessionStoreLog("SESSION", "\u26A0\uFE0F");

// Makes an empty string and an absent value the same thing, so that a comparison or a presence
// test needs to handle only one form of "none".
std::optional<std::string> nonEmpty(std::optional<std::string> v) {
  if (v && v->empty()) return std::nullopt;
  return v;
}

std::string encodeFile(const SessionStore::FileMap& map) {
  nlohmann::json o = nlohmann::json::object();
  for (const auto& [k, v] : map) o[k] = v;
  return o.dump();
}

// The string members of a JSON object; throws on text that is not one.
SessionStore::FileMap decodeFile(const std::string& text) {
  std::string error;
  const nlohmann::json o = parseJsonBounded(text, &error);
  if (o.is_discarded()) throw nlohmann::json::other_error::create(501, error, nullptr);
  if (!o.is_object()) throw nlohmann::json::type_error::create(302, "not a JSON object", &o);
  SessionStore::FileMap map;
  for (const auto& [k, v] : o.items()) {
    // Members that are not strings are dropped: {"a":"x","b":1} gives only "a". The next rewrite
    // of the file then leaves "b" out on disk as well.
    if (v.is_string()) map[k] = v.get<std::string>();
  }
  return map;
}

nlohmann::ordered_json entryJson(const SavedSessionEntry& e) {
  nlohmann::ordered_json o;
  o["email"] = e.email;
  o["access"] = e.access;
  o["refresh"] = e.refresh ? nlohmann::ordered_json(*e.refresh) : nlohmann::ordered_json(nullptr);
  return o;
}

// "saved_account_sessions" as an object (absent or unreadable: empty) when `lenient`; else throws
// on text that does not parse.
nlohmann::ordered_json decodeSessions(const std::optional<std::string>& text, bool lenient) {
  if (!text) return nlohmann::ordered_json::object();
  std::string error;
  nlohmann::ordered_json o = parseOrderedJsonBounded(*text, &error);
  if (o.is_discarded() && !lenient) throw nlohmann::json::other_error::create(501, error, nullptr);
  // A discarded parse result is not an object either, so this one test covers both bad text and
  // wrong types such as [1] in the lenient case.
  if (!o.is_object()) {
    if (lenient) return nlohmann::ordered_json::object();
    throw nlohmann::json::type_error::create(302, "not a JSON object", &o);
  }
  return o;
}

bool sameOptional(const std::optional<std::string>& a, const std::optional<std::string>& b) {
  return nonEmpty(a) == nonEmpty(b);
}

}  // namespace

bool ownerTestHolds(const SessionOwnerTest& test) { return optionalTestHolds(test, true); }

// What a commit noted before it wrote, and what it has written so far.
struct SessionStore::Commit {
  std::string accessToken;
  std::optional<std::string> clientId;
  SavedSessionEntry entry;
  SessionOwnerTest isCurrent;
  std::function<void()> onCommitted;
  std::optional<std::string> refreshToken;  // normalised

  bool snapFileOnly = false;
  // Compared with fileRevision_ in the rollback: an equal number means this commit never tried to
  // change the file, so the file is left alone.
  int64_t snapFileRevision = 0;
  FileMap snapFile;
  std::optional<std::string> snapAccess;
  std::optional<std::string> snapRefresh;
  std::optional<std::string> snapSessions;

  // Each flag is set before its write starts, not after it succeeds, because a write that failed
  // or was interrupted may still have left something to undo.
  bool accessWritten = false;
  bool refreshWritten = false;
  bool sessionsWritten = false;

  bool holds() const { return ownerTestHolds(isCurrent); }
};

// options_ is kept beside storage_ so that a commit or rollback can build a second store over the
// same keyring and directory.
SessionStore::SessionStore(Options options)
    : options_(std::move(options)), storage_(options_.storage), queue_(std::make_shared<Queue>()) {}

std::shared_ptr<SessionStore> SessionStore::createDefault() {
  return std::make_shared<SessionStore>(Options{defaultSessionSecureStorage(), {}});
}

std::optional<std::string> SessionStore::_file() const {
  if (options_.directory) {
    auto dir = options_.directory();
    if (!dir) return std::nullopt;
    return joinPath(*dir, kSessionFileName);
  }
  auto dir = appSupportDir();
  if (!dir) {
    kSessionStoreLog.warn("no application support directory: {}", dir.error().message);
    return std::nullopt;
  }
  return joinPath(*dir, kSessionFileName);
}

// A missing or unreadable file is cached as an empty map too, so the disk is not asked again until
// _updateFile drops the cache.
SessionStore::FileMap SessionStore::_readFile() {
  if (fileCache_) return *fileCache_;
  const auto path = _file();
  if (!path || !fileExists(*path)) {
    fileCache_ = FileMap{};
    return *fileCache_;
  }
  auto text = readFile(*path);
  if (!text) {
    kSessionStoreLog.warn("unreadable file store: {}", text.error().message);
    fileCache_ = FileMap{};
    return *fileCache_;
  }
  try {
    fileCache_ = decodeFile(*text);
  } catch (const std::exception& e) {
    kSessionStoreLog.warn("unreadable file store: {}", e.what());
    fileCache_ = FileMap{};
  }
  return *fileCache_;
}

// Changes a copy and replaces the whole file with it. False does not prove that the disk is
// unchanged: the owner test is asked once more after the write, and the file may already hold the
// new text by then. Undoing that is left to the caller.
bool SessionStore::_updateFile(const std::function<void(FileMap&)>& change,
                               const SessionOwnerTest& isCurrent) {
  if (!ownerTestHolds(isCurrent)) return false;
  FileMap copy = _readFile();
  change(copy);
  const auto path = _file();
  if (!path || !ownerTestHolds(isCurrent)) return false;
  // Dropped before the disk is touched: if a step below fails, the next _readFile takes what is
  // really there instead of an assumed content.
  fileCache_.reset();
  try {
    // An empty map is stored as no file at all. ENOENT counts as success, since the file is gone
    // either way.
    if (copy.empty()) {
      if (fileExists(*path)) {
        ++fileRevision_;
        if (::unlink(path->c_str()) != 0 && errno != ENOENT) {
          kSessionStoreLog.warn("file store write failed: FileSystemException");
          return false;
        }
      }
      if (fileExists(*path)) return false;
      fileCache_ = FileMap{};
      return ownerTestHolds(isCurrent);
    }
    const std::string text = encodeFile(copy);
    // Raised before the attempt, so that a replacement that fails halfway still makes the rollback
    // compare the file with its snapshot.
    ++fileRevision_;
    // Private from the first byte: never readable by others, not even for a moment.
    if (Status s = atomicReplace(*path, text); !s) {
      kSessionStoreLog.warn("file store write failed: FileSystemException");
      return false;
    }
    auto back = readFile(*path);
    if (!back || *back != text) return false;
    fileCache_ = std::move(copy);
    return ownerTestHolds(isCurrent);
  } catch (...) {
    kSessionStoreLog.warn("file store write failed: {}", describeCurrentException().type);
    return false;
  }
}

// Falls back to the file when the keyring fails, has no value or holds an empty one. A failed read
// does not set fileOnly_; the next read asks the keyring again. Cancellation is the exception that
// is passed on.
Task<std::optional<std::string>> SessionStore::read(std::string key) {
  if (keyringInUse()) {
    std::exception_ptr error;
    try {
      auto value = co_await storage_->read(key);
      if (value && !value->empty()) co_return value;
    } catch (...) {
      rethrowIfCancelled();
      error = std::current_exception();
    }
    // The key in brackets: "key: text" would be scrubbed as a secret value, losing the text.
    if (error)
      kSessionStoreLog.warn("keychain read failed ({}): {}", key,
                            describeException(error).logLine());
  }
  const FileMap file = _readFile();
  auto it = file.find(key);
  if (it == file.end() || it->second.empty()) co_return std::nullopt;
  co_return it->second;
}

Task<bool> SessionStore::_write(std::string key, std::string value, SessionOwnerTest isCurrent) {
  if (!ownerTestHolds(isCurrent)) co_return false;
  if (keyringInUse()) {
    std::exception_ptr error;
    bool kept = false;
    try {
      co_await storage_->write(key, value);
      if (!ownerTestHolds(isCurrent)) co_return false;
      // A keyring may accept a write without keeping it, so only an equal value read back counts
      // as kept.
      kept = (co_await storage_->read(key)) == std::optional<std::string>(value);
    } catch (...) {
      rethrowIfCancelled();
      error = std::current_exception();
    }
    if (kept) {
      // The keyring has it: no stale copy may survive in the file.
      const bool fileHeld = _readFile().count(key) > 0;
      if (!ownerTestHolds(isCurrent)) co_return false;
      const bool removed = _updateFile([&](FileMap& m) { m.erase(key); }, isCurrent);
      // A failed file update matters only if the file held this key: a copy left there would come
      // back as soon as the keyring had no value for it.
      if (fileHeld && !removed) co_return false;
      co_return ownerTestHolds(isCurrent);
    }
    if (error) {
      kSessionStoreLog.warn("keychain write failed ({}): {}", key,
                            describeException(error).logLine());
    } else {
      kSessionStoreLog.warn("keychain did not keep {}; using the file store", key);
    }
    if (!ownerTestHolds(isCurrent)) co_return false;
    // From here on read() skips the keyring; otherwise an older value still in it would hide the
    // new one in the file.
    fileOnly_ = true;
  }
  co_return _updateFile([&](FileMap& m) { m[key] = value; }, isCurrent);
}

Task<bool> SessionStore::_delete(std::string key, SessionOwnerTest isCurrent) {
  if (!ownerTestHolds(isCurrent)) co_return false;
  const bool fileHeld = _readFile().count(key) > 0;
  bool keyringConfirmed = !storage_;  // no keyring: nothing can be left there
  // Tests storage_ and not keyringInUse(): even after the switch to the file, a value left in the
  // keyring would be found again by the next process.
  if (storage_) {
    std::exception_ptr error;
    try {
      co_await storage_->remove(key);
      if (!ownerTestHolds(isCurrent)) co_return false;
      keyringConfirmed = !nonEmpty(co_await storage_->read(key)).has_value();
    } catch (...) {
      rethrowIfCancelled();
      error = std::current_exception();
    }
    if (error)
      kSessionStoreLog.warn("keychain delete failed ({}): {}", key, describeException(error).type);
  }
  if (!ownerTestHolds(isCurrent)) co_return false;
  const bool fileOk = _updateFile([&](FileMap& m) { m.erase(key); }, isCurrent);
  if (!ownerTestHolds(isCurrent)) co_return false;
  // With the keyring confirmed empty, a failed file update is acceptable if the file never held
  // the key. After a switch to the file, the file's result decides, since reads in this process
  // look only there. With the keyring still in use but unconfirmed, the answer is false even if
  // the file copy is gone.
  if (keyringConfirmed && (fileOk || !fileHeld)) co_return true;
  if (fileOnly_ || !storage_) co_return fileOk;
  co_return false;
}

Task<bool> SessionStore::commitSession(std::string accessToken, std::optional<std::string> clientId,
                                       SavedSessionEntry entry, SessionOwnerTest isCurrent,
                                       std::function<void()> onCommitted,
                                       std::optional<std::string> refreshToken) {
  // Both forms of "none" are normalised here, so an empty refresh token deletes the stored one.
  // With a clientId, entry must carry the same tokens as the arguments: an entry with refresh "R1"
  // beside a refreshToken "R2" fails the read-back and the commit is undone.
  auto c = std::make_shared<Commit>();
  c->accessToken = std::move(accessToken);
  c->clientId = std::move(clientId);
  c->entry = std::move(entry);
  c->entry.refresh = nonEmpty(std::move(c->entry.refresh));
  c->isCurrent = std::move(isCurrent);
  c->onCommitted = std::move(onCommitted);
  c->refreshToken = nonEmpty(std::move(refreshToken));
  return _mutate<bool>([this, c] { return _commit(c); });
}

Task<bool> SessionStore::_commit(std::shared_ptr<Commit> c) {
  // Up to the first write a lost owner simply ends the commit; there is nothing to undo yet. The
  // snapshots must be complete before that write, because the rollback restores from them.
  if (!c->holds()) co_return false;
  c->snapFileOnly = fileOnly_;
  c->snapFileRevision = fileRevision_;
  c->snapFile = _readFile();
  if (!c->holds()) co_return false;
  c->snapAccess = co_await read(kAccessTokenKey);
  if (!c->holds()) co_return false;
  c->snapRefresh = co_await read(kRefreshTokenKey);
  if (!c->holds()) co_return false;
  c->snapSessions = co_await read(kSavedAccountSessionsKey);
  if (!c->holds()) co_return false;

  c->accessWritten = true;
  bool ok = co_await _write(kAccessTokenKey, c->accessToken, c->isCurrent);
  if (!co_await _settle(c, ok)) co_return false;

  c->refreshWritten = true;
  ok = c->refreshToken ? co_await _write(kRefreshTokenKey, *c->refreshToken, c->isCurrent)
                       : co_await _delete(kRefreshTokenKey, c->isCurrent);
  if (!co_await _settle(c, ok)) co_return false;

  if (c->clientId) {
    // Read again and not taken from snapSessions: a token write above may have moved the store to
    // its file, and the list then comes from there.
    const auto stored = co_await read(kSavedAccountSessionsKey);
    if (!co_await _settle(c, true)) co_return false;
    nlohmann::ordered_json sessions = decodeSessions(stored, true);
    sessions[*c->clientId] = entryJson(c->entry);
    c->sessionsWritten = true;
    ok = co_await _write(kSavedAccountSessionsKey, sessions.dump(), c->isCurrent);
    if (!co_await _settle(c, ok)) co_return false;
  }

  // Read back as a restart would: keyring first, then the file from disk.
  SessionStore fresh(options_);
  // The second store starts with no cache and with the keyring in use, whatever this store has
  // switched to. Say the keyring still returns "A1" after refusing "A2", and the file took "A2":
  // this store would read "A2", but the second one reads "A1", so the commit is not verified.
  bool verified = true;
  const auto access = co_await fresh.read(kAccessTokenKey);
  // The value true says that no write failed here; what _settle does depends on the owner test
  // alone, and while that fails it rolls back.
  if (!c->holds()) co_return co_await _settle(c, true);
  verified = verified && access == std::optional<std::string>(c->accessToken);
  const auto refresh = co_await fresh.read(kRefreshTokenKey);
  if (!c->holds()) co_return co_await _settle(c, true);
  verified = verified && refresh == c->refreshToken;
  if (c->clientId) {
    const auto sessionsText = co_await fresh.read(kSavedAccountSessionsKey);
    if (!c->holds()) co_return co_await _settle(c, true);
    try {
      const auto sessions = decodeSessions(sessionsText, false);
      const auto it = sessions.find(*c->clientId);
      const auto wantRefresh = c->refreshToken ? nlohmann::ordered_json(*c->refreshToken)
                                               : nlohmann::ordered_json(nullptr);
      // A missing member reads as null. That never equals the access token, but it does match a
      // session without a refresh token.
      verified = verified && it != sessions.end() && it->is_object() &&
                 it->value("access", nlohmann::ordered_json()) == c->accessToken &&
                 it->value("refresh", nlohmann::ordered_json()) == wantRefresh;
    } catch (const std::exception&) {
      verified = false;
    }
  }
  if (!co_await _settle(c, verified)) co_return false;
  if (c->holds()) {
    // No wait between the test and the action: memory changes with the confirmed store.
    if (c->onCommitted) c->onCommitted();
    co_return true;
  }
  co_return co_await _settle(c, true);
}

// The gate after each step of a commit: true means go on, false means the undo is already finished
// and the caller need only return. If the undo cannot be confirmed, the StateError from _rollback
// leaves through here and fails the commit.
Task<bool> SessionStore::_settle(std::shared_ptr<Commit> c, bool persisted) {
  if (persisted && c->holds()) co_return true;
  co_await _rollback(c);
  co_return false;
}

// Puts the old value back only while the keyring still holds what this commit wrote. With written
// "A2" and previous "A1", a keyring holding "A2" gets "A1" back, while one holding "A3" is left
// alone and counts as confirmed. A written value of none stands for a deletion, so an empty key is
// then refilled.
Task<bool> SessionStore::_restoreSecure(std::string key, std::optional<std::string> written,
                                        std::optional<std::string> previous) {
  if (!storage_) co_return true;
  bool confirmed = true;
  try {
    const auto now = nonEmpty(co_await storage_->read(key));
    if (now == nonEmpty(written)) {
      previous = nonEmpty(previous);
      if (!previous) {
        co_await storage_->remove(key);
      } else {
        co_await storage_->write(key, *previous);
      }
      if (nonEmpty(co_await storage_->read(key)) != previous) confirmed = false;
    }
  } catch (...) {
    rethrowIfCancelled();
    confirmed = false;
  }
  co_return confirmed;
}

// Undoes the keyring first, then the file, then the fileOnly_ switch, and finally checks the
// result through a second store. A failed part only clears confirmed, so the remaining parts are
// still tried; cancellation ends it at once.
Task<void> SessionStore::_rollback(std::shared_ptr<Commit> c) {
  bool confirmed = true;
  if (c->accessWritten) {
    confirmed =
        co_await _restoreSecure(kAccessTokenKey, c->accessToken, c->snapAccess) && confirmed;
  }
  // The await stands to the left of &&, so the refresh token is restored even when the access
  // token could not be confirmed.
  if (c->refreshWritten) {
    confirmed =
        co_await _restoreSecure(kRefreshTokenKey, c->refreshToken, c->snapRefresh) && confirmed;
  }
  // Only this account's entry is exchanged inside the list as it is now; replacing the whole text
  // with the snapshot would lose other entries changed since. A list that does not parse is not
  // overwritten and leaves the rollback unconfirmed.
  if (c->sessionsWritten && c->clientId && storage_) {
    try {
      auto inKeyring =
          decodeSessions(nonEmpty(co_await storage_->read(kSavedAccountSessionsKey)), false);
      auto it = inKeyring.find(*c->clientId);
      if (it != inKeyring.end() && it->is_object() &&
          it->value("access", nlohmann::ordered_json()) == c->accessToken) {
        const auto snapshot = decodeSessions(c->snapSessions, true);
        auto previous = snapshot.find(*c->clientId);
        if (previous != snapshot.end()) {
          inKeyring[*c->clientId] = *previous;
        } else {
          inKeyring.erase(*c->clientId);
        }
        const std::string text = inKeyring.dump();
        co_await storage_->write(kSavedAccountSessionsKey, text);
        if (co_await storage_->read(kSavedAccountSessionsKey) != std::optional<std::string>(text)) {
          confirmed = false;
        }
      }
    } catch (...) {
      rethrowIfCancelled();
      confirmed = false;
    }
  }
  if (fileRevision_ != c->snapFileRevision) {
    bool matches = false;
    try {
      const auto path = _file();
      if (path && !fileExists(*path)) {
        matches = c->snapFile.empty();
      } else if (path) {
        auto text = readFile(*path);
        matches = text && decodeFile(*text) == c->snapFile;
      }
    } catch (...) {
      matches = false;
    }
    // If the disk already equals the snapshot, only the cache needs filling. Otherwise the old map
    // is written with an empty owner test, because the undo has to run even though the writer may
    // no longer own the account.
    if (matches) {
      fileCache_ = c->snapFile;
    } else if (!_updateFile([&](FileMap& m) { m = c->snapFile; }, {})) {
      confirmed = false;
    }
  }
  // A switch to the file made by this commit is taken back too, so later calls try the keyring
  // again.
  fileOnly_ = c->snapFileOnly;

  SessionStore fresh(options_);
  try {
    const auto access = co_await fresh.read(kAccessTokenKey);
    const auto refresh = co_await fresh.read(kRefreshTokenKey);
    if (!sameOptional(access, c->snapAccess) || !sameOptional(refresh, c->snapRefresh))
      confirmed = false;
    if (c->sessionsWritten && c->clientId) {
      // An unreadable list put back as it was holds no entry, as before the commit: confirmed.
      const auto now = decodeSessions(co_await fresh.read(kSavedAccountSessionsKey), true);
      const auto before = decodeSessions(c->snapSessions, true);
      const auto a = now.find(*c->clientId);
      const auto b = before.find(*c->clientId);
      // A missing entry becomes an empty string, which no dumped JSON value can equal, so an entry
      // that appeared or vanished counts as a difference.
      const std::string aText = a == now.end() ? std::string() : a->dump();
      const std::string bText = b == before.end() ? std::string() : b->dump();
      if (aText != bText) confirmed = false;
    }
  } catch (...) {
    rethrowIfCancelled();
    confirmed = false;
  }
  if (!confirmed) throw StateError(kSessionRollbackUnconfirmed);
}

Task<void> SessionStore::deleteMatching(ExpectedSessionTokens expected,
                                        std::optional<std::string> accountId) {
  // The arguments are captured by value because the step may run long after this call returns.
  // this is captured as a plain pointer, so the store must outlive its queued steps.
  return _mutate<void>([this, expected = std::move(expected), accountId = std::move(accountId)] {
    return _deleteMatchingOwned(expected, accountId);
  });
}

Task<void> SessionStore::_deleteMatchingOwned(ExpectedSessionTokens expected,
                                              std::optional<std::string> accountId) {
  expected.accessToken = nonEmpty(expected.accessToken);
  expected.refreshToken = nonEmpty(expected.refreshToken);
  // With no token expected, an empty store would match and the deletion would go on to the saved
  // entry.
  if (!expected.accessToken && !expected.refreshToken) co_return;
  // Both tokens are compared before either is deleted. Expecting "A1" and no refresh token, a
  // store holding "A1" and "R1" is left untouched.
  if (co_await read(kAccessTokenKey) != expected.accessToken) co_return;
  if (co_await read(kRefreshTokenKey) != expected.refreshToken) co_return;
  if (expected.accessToken && !co_await _delete(kAccessTokenKey)) {
    throw StateError(kSessionCleanupUnconfirmed);
  }
  if (expected.refreshToken && !co_await _delete(kRefreshTokenKey)) {
    throw StateError(kSessionCleanupUnconfirmed);
  }
  if (!accountId || accountId->empty()) co_return;
  nlohmann::ordered_json sessions;
  try {
    sessions = decodeSessions(co_await read(kSavedAccountSessionsKey), false);
  } catch (const nlohmann::json::exception&) {
    co_return;  // unreadable: left as it is
  }
  const auto it = sessions.find(*accountId);
  if (it == sessions.end() || !it->is_object()) co_return;
  const auto wantRefresh = expected.refreshToken ? nlohmann::ordered_json(*expected.refreshToken)
                                                 : nlohmann::ordered_json(nullptr);
  // The saved entry is checked separately from the pair: it may already hold newer tokens for this
  // account, and then it stays.
  if (it->value("access", nlohmann::ordered_json()) != expected.accessToken.value_or("") ||
      it->value("refresh", nlohmann::ordered_json()) != wantRefresh) {
    co_return;
  }
  sessions.erase(*accountId);
  if (!co_await _write(kSavedAccountSessionsKey, sessions.dump())) {
    throw StateError(kSessionCleanupUnconfirmed);
  }
}

namespace {

Task<void> rememberOwned(SessionStore* store, std::string accountKey, SavedSessionEntry entry,
                         SessionOwnerTest isCurrent) {
  if (!ownerTestHolds(isCurrent)) co_return;
  const auto stored = co_await store->read(kSavedAccountSessionsKey);
  if (!ownerTestHolds(isCurrent)) co_return;
  // A damaged list cannot be repaired entry by entry: this entry starts a new one.
  nlohmann::ordered_json sessions = decodeSessions(stored, true);
  // Assigning to a key already in the list keeps its position: with "a" and "b" saved, storing "a"
  // again leaves it first. The result of the write below is not reported to the caller.
  sessions[accountKey] = entryJson(entry);
  co_await store->_write(kSavedAccountSessionsKey, sessions.dump(), isCurrent);
}

Task<void> forgetOwned(SessionStore* store, std::string accountKey, std::string accessToken,
                       SessionOwnerTest isCurrent) {
  if (!ownerTestHolds(isCurrent)) co_return;
  const auto stored = co_await store->read(kSavedAccountSessionsKey);
  if (!ownerTestHolds(isCurrent)) co_return;
  nlohmann::ordered_json sessions;
  try {
    sessions = decodeSessions(stored, false);
  } catch (const nlohmann::json::exception&) {
    co_return;  // another account's entries may still be in there: never overwritten
  }
  const auto it = sessions.find(accountKey);
  if (it == sessions.end() || !it->is_object()) co_return;
  const auto access = it->find("access");
  // Only the entry with the given token goes. If the account has signed in again and its entry now
  // holds "A2", forgetting "A1" changes nothing.
  if (access == it->end() || !access->is_string() || access->get<std::string>() != accessToken)
    co_return;
  sessions.erase(accountKey);
  co_await store->_write(kSavedAccountSessionsKey, sessions.dump(), isCurrent);
}

}  // namespace

Task<void> SessionStore::rememberSession(std::string accountKey, SavedSessionEntry entry,
                                         SessionOwnerTest isCurrent) {
  // The owner test is asked when the step's turn comes, not when it is queued, so an account
  // change during the wait stops the write.
  return _mutate<void>([this, accountKey = std::move(accountKey), entry = std::move(entry),
                        isCurrent = std::move(isCurrent)] {
    return rememberOwned(this, accountKey, entry, isCurrent);
  });
}

Task<void> SessionStore::forgetSession(std::string accountKey, std::string accessToken,
                                       SessionOwnerTest isCurrent) {
  // The queued step works through read and _write; awaiting another queued method from inside it
  // could make the queue wait for itself.
  return _mutate<void>([this, accountKey = std::move(accountKey),
                        accessToken = std::move(accessToken), isCurrent = std::move(isCurrent)] {
    return forgetOwned(this, accountKey, accessToken, isCurrent);
  });
}

}  // namespace quelvo
