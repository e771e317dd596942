// The stored session taken back into memory at start, without a request to the backend or the
// daemon: the first refresh and the first connect talk to them.
#include "foundation/cancellation.h"
#include "foundation/exception_text.h"
#include "foundation/log.h"
#include "services/my_api/session_state.h"

namespace quelvo {

namespace {
constexpr Logger kStorageLog("STORAGE", "\u26A0\uFE0F");
}  // namespace

std::optional<int64_t> MyAPI::restoredSessionRevision() {
  return sessionState()->restoredSessionRevision;
}

PushHooks& MyAPI::pushHooks() { return sessionState()->pushHooks; }

Task<void> MyAPI::restoreSession() {
  if (_accessToken()) co_return;
  const int64_t revision = accountRevision().value();
  const int64_t generation = _authGeneration();
  // A sign-in that completed during a read wins over the stored session.
  const auto untouched = [revision, generation] {
    return !_accessToken() && accountRevision().value() == revision &&
           _authGeneration() == generation;
  };
  std::exception_ptr error;
  try {
    Task<std::optional<std::string>> reading = _session().read(kAccessTokenKey);
    const std::optional<std::string> access = co_await reading;
    if (!untouched() || !access || access->empty()) co_return;
    Task<StoredRefreshToken> readingRefresh = _readRefreshToken();
    const StoredRefreshToken refresh = co_await readingRefresh;
    if (!untouched()) co_return;
    auto state = sessionState();
    _setAccessToken(*access);
    if (!state->heldRefreshToken && refresh.token && !refresh.token->empty()) {
      state->heldRefreshToken = refresh.token;
    }
    _raiseAccountRevision();
    state->restoredSessionRevision = accountRevision().value();
  } catch (...) {
    rethrowIfCancelled();
    error = std::current_exception();
  }
  if (error) kStorageLog.warn("Failed to restore session: {}", describeException(error).logLine());
}

}  // namespace quelvo
