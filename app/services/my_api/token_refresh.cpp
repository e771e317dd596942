// MyAPI::refreshToken: one single-flight POST "/refresh-token" per session, joined by callers of
// the same session; the new pair is adopted only while the session is still the one refreshed,
// stored through the session store and handed to the daemon.
#include <glib.h>

#include <nlohmann/json.hpp>

#include "foundation/cancellation.h"
#include "foundation/exception_text.h"
#include "foundation/json_util.h"
#include "foundation/log.h"
#include "localization/ascii_trim.h"
#include "services/my_api/call_support.h"
#include "services/my_api/error_texts.h"
#include "services/my_api/session_state.h"
#include "services/my_api/state_error.h"
#include "services/my_api/success_envelope.h"
#include "utils/json_member_text.h"

namespace quelvo {

namespace {

constexpr auto kRefreshSendTimeout = std::chrono::seconds(10);
constexpr auto kRefreshReceiveTimeout = std::chrono::seconds(12);
// Life a token rotated by another refresh must still have before a waiting caller settles for it
// instead of refreshing again.
constexpr auto kRotationFreshness = std::chrono::seconds(30);
constexpr const char* kRefreshPath = "/refresh-token";

constexpr Logger kStorageLog("STORAGE", "\u26A0\uFE0F");

using TokenRefreshResult = DataOrFailure<Nothing>;

TokenRefreshResult unauthorized() {
  return TokenRefreshResult::expected(UserText::translated("unauthorized_please_try_again"));
}

// Pairs a result with the outcome that tells callers why it ended so; unless a caller names one,
// the outcome is failed.
RefreshResult answer(TokenRefreshResult r,
                     TokenRefreshOutcome outcome = TokenRefreshOutcome::failed) {
  return RefreshResult{std::move(r), outcome};
}

// The reply body as JSON: decoded, or text that begins with "{" after white space.
nlohmann::json bodyJson(const HttpResponse& reply) {
  // A body the client has already decoded wins; the text is parsed only when there is none.
  if (reply.json) return *reply.json;
  const size_t start = reply.text.find_first_not_of(" \t\r\n\f\v");
  if (start == std::string::npos || reply.text[start] != '{') return nlohmann::json(reply.text);
  nlohmann::json parsed = parseJsonBounded(reply.text);
  // Text that fails to parse is kept as a JSON string. It is then not an object, which
  // _refreshTokenOnce reports as unreachable rather than failed.
  return parsed.is_discarded() ? nlohmann::json(reply.text) : parsed;
}

// {"status":"success","data":{"access_token":"..."}} -> the token.
std::optional<std::string> successToken(const nlohmann::json& body) {
  const nlohmann::json* data = successData(body);
  if (data == nullptr) return std::nullopt;
  auto token = data->find("access_token");
  if (token == data->end() || !token->is_string()) return std::nullopt;
  return token->get<std::string>();
}

// Compares only the path, so a base with its own prefix matches ("/v1/refresh-token") and a query
// string does not disturb the test. A URL that does not parse never matches.
bool pathEndsWithRefresh(const std::string& url) {
  GUri* uri = g_uri_parse(url.c_str(), G_URI_FLAGS_ENCODED, nullptr);
  if (!uri) return false;
  const std::string path = g_uri_get_path(uri);
  g_uri_unref(uri);
  const std::string_view tail(kRefreshPath);
  return path.size() >= tail.size() &&
         path.compare(path.size() - tail.size(), tail.size(), tail) == 0;
}

// Tokens never travel in the clear, except to this machine.
bool safeForTokens(const std::string& url) {
  GUri* uri = g_uri_parse(url.c_str(), G_URI_FLAGS_ENCODED, nullptr);
  if (!uri) return false;
  const std::string scheme = g_uri_get_scheme(uri) ? g_uri_get_scheme(uri) : "";
  const std::string host = g_uri_get_host(uri) ? g_uri_get_host(uri) : "";
  g_uri_unref(uri);
  if (g_ascii_strcasecmp(scheme.c_str(), "https") == 0) return true;
  if (g_ascii_strcasecmp(scheme.c_str(), "http") != 0) return false;
  return host == "localhost" || host == "::1" || host == "[::1]" || host.rfind("127.", 0) == 0;
}

// The body of a refresh that did not join the one in flight.
Task<TokenRefreshResult> refreshBody(std::shared_ptr<MyAPI::SessionState> state,
                                     std::optional<Task<RefreshResult>> previous,
                                     std::optional<SessionKey> previousKey, SessionKey key,
                                     std::function<bool()> callerCurrent, bool hasTest,
                                     std::shared_ptr<TokenRefreshOutcome> outcome) {
  // Another refresh for this account state is running but could not be joined, because its key or
  // its caller's test differs. Waiting for it first keeps two requests from spending the same
  // refresh token at once.
  if (previous && previousKey && previousKey->sameAccountState(key)) {
    const RefreshResult earlier = co_await *previous;
    // The earlier refresh may have rotated the token and still answered its own caller with a
    // failure, for instance when that caller's test no longer held. The second half of the
    // condition notices this, so the new token is used without another request.
    if ((earlier.isSuccess() || state->lastRefreshedAccessToken == MyAPI::_accessToken()) &&
        MyAPI::_rotatedWhileWaiting(key) && callerCurrent()) {
      *outcome = TokenRefreshOutcome::refreshed;
      co_return TokenRefreshResult::data();
    }
  }
  // Read again after the wait, because the session may have changed meanwhile. A different access
  // token is accepted only when both tokens name the same, non-empty owner; otherwise the refresh
  // would act on somebody else's session.
  const SessionKey live = MyAPI::_sessionKey();
  const std::string keyOwner = MyAPI::_accessTokenOwner(key.accessToken);
  const bool sameSession =
      live.sameAccountState(key) &&
      (live.accessToken == key.accessToken ||
       (!keyOwner.empty() && MyAPI::_accessTokenOwner(live.accessToken) == keyOwner));
  if (sameSession && callerCurrent()) {
    OwnerTest test;
    // The test is passed on only when the caller gave one; an empty OwnerTest makes
    // _refreshTokenOnce check the session alone.
    if (hasTest) test = [callerCurrent]() -> std::optional<bool> { return callerCurrent(); };
    std::function<void(TokenRefreshOutcome)> record = [outcome](TokenRefreshOutcome o) {
      *outcome = o;
    };
    // Built before the wait: temporaries inside a co_await expression are not safe with g++ 12.
    Task<RefreshResult> once = MyAPI::_refreshTokenOnce(test, record);
    co_return (co_await once).result;
  }
  co_return unauthorized();
}

// Wraps refreshBody so that errors reach joined callers as a failure result, while cancellation
// still propagates. The outcome is shared because _refreshTokenOnce reports it through a callback,
// separately from the result it returns.
Task<RefreshResult> refreshEntry(std::shared_ptr<MyAPI::SessionState> state,
                                 std::optional<Task<RefreshResult>> previous,
                                 std::optional<SessionKey> previousKey, SessionKey key,
                                 std::function<bool()> callerCurrent, bool hasTest) {
  auto outcome = std::make_shared<TokenRefreshOutcome>(TokenRefreshOutcome::failed);
  TokenRefreshResult result = unauthorized();
  std::exception_ptr error;
  try {
    result = co_await refreshBody(state, std::move(previous), std::move(previousKey),
                                  std::move(key), std::move(callerCurrent), hasTest, outcome);
  } catch (...) {
    // Has to run inside the handler, before the exception is kept; otherwise a cancelled task
    // would be reported as an ordinary unexpected error.
    rethrowIfCancelled();
    error = std::current_exception();
  }
  if (error) {
    *outcome = TokenRefreshOutcome::failed;
    result = TokenRefreshResult::failure(UserText::translated("unexpected_error"),
                                         failureCauseOf(error));
  }
  // Remembered so that a later waiter, or _alreadyRotatedSince, can tell that the held token came
  // from a refresh and not from a new sign-in.
  if (result.isSuccess()) state->lastRefreshedAccessToken = MyAPI::_accessToken();
  co_return RefreshResult{std::move(result), *outcome};
}

}  // namespace

// Not a coroutine itself: the checks, the joining and the recording of the new task run in one
// stretch, so no other caller on the same thread can slip in between them.
Task<RefreshResult> MyAPI::refreshToken(RefreshTest isCurrent) {
  auto state = sessionState();
  const SessionKey key = _sessionKey();
  // Copied before the slot is overwritten below; the new refresh waits on this copy, so refreshes
  // with different tests for one account state queue up.
  std::optional<Task<RefreshResult>> previous = state->refreshInFlight;
  std::optional<SessionKey> previousKey = state->refreshInFlightKey;

  std::optional<AccountRequestScope> scope;
  // Pins the account at the time of the call, but only for callers that brought a test. Such a
  // caller is current while both the account scope and its own test hold.
  if (isCurrent) scope = captureAccountRequestScope();
  std::function<bool()> callerCurrent = [scope, isCurrent] {
    return (!scope || scope->isCurrent()) && isCurrent.holds();
  };
  // A caller that is already out of date gets its answer at once, with no request sent and nothing
  // recorded.
  if (!callerCurrent()) return readyTask(answer(unauthorized()));

  // Joining needs the same session key and the same test. With another test the shared answer
  // could be decided by a condition this caller never set.
  if (previous && previousKey == key && state->refreshInFlightIsCurrent.sameAs(isCurrent)) {
    return *previous;
  }
  Task<RefreshResult> refresh =
      refreshEntry(state, previous, previousKey, key, std::move(callerCurrent), bool(isCurrent));
  // A refresh that finished without suspending is not recorded; there is nothing left to join.
  if (!refresh.done()) {
    state->refreshInFlight = refresh;
    state->refreshInFlightKey = key;
    state->refreshInFlightIsCurrent = isCurrent;
    auto* handle = refresh.state().get();
    refresh.onDone([state, handle] {
      // By the time this refresh ends, a later one may have taken the slot, and clearing it then
      // would hide a refresh that is still running. The raw handle is only compared, never
      // dereferenced.
      if (state->refreshInFlight && state->refreshInFlight->state().get() == handle) {
        state->refreshInFlight.reset();
        state->refreshInFlightKey.reset();
        state->refreshInFlightIsCurrent = RefreshTest();
      }
    });
  }
  return refresh;
}

// Prefers the token held in memory and reads the store only without one. storageFailed separates
// "could not tell" from "there is none": only the latter lets _refreshTokenOnce end the session.
Task<StoredRefreshToken> MyAPI::_readRefreshToken() {
  if (const auto& held = _heldRefreshToken()) co_return StoredRefreshToken{false, held};
  const SessionKey key = _sessionKey();
  std::optional<std::string> value;
  std::exception_ptr error;
  try {
    value = co_await _session().read(kRefreshTokenKey);
  } catch (...) {
    rethrowIfCancelled();
    error = std::current_exception();
  }
  if (error) {
    kStorageLog.debug("Failed to read refresh_token: {}", describeException(error).type);
    co_return StoredRefreshToken{true, std::nullopt};
  }
  // The session may have changed during the read, so the value could belong to another account. It
  // is dropped and reported as a storage failure, not as a missing token.
  if (key == _sessionKey()) co_return StoredRefreshToken{false, value};
  co_return StoredRefreshToken{true, std::nullopt};
}

// Performs one refresh: reads the refresh token, posts it, then adopts the new pair or sorts the
// failure. Because each wait lets the session change, the current state is tested again after it.
// The outcome is reported through record as well as returned, so it survives an exception thrown
// later.
Task<RefreshResult> MyAPI::_refreshTokenOnce(OwnerTest isCurrent,
                                             std::function<void(TokenRefreshOutcome)> record) {
  auto state = sessionState();
  const int64_t revision = accountRevision().value();
  const int64_t generation = _authGeneration();
  const std::string owner = _accessTokenOwner(_accessToken());
  const std::optional<std::string> oldAccess = _accessToken();
  // Shared so that apply can replace the token inside it. Otherwise currentAuth would fail as soon
  // as this refresh installed its own new token.
  auto captured = std::make_shared<std::optional<std::string>>(oldAccess);
  const std::function<bool()> currentAuth = [revision, generation, captured] {
    return accountRevision().value() == revision && _authGeneration() == generation &&
           _accessToken() == *captured;
  };
  // Adds the caller's test to the session test. A test that gives no answer counts as current;
  // only a definite false stops the refresh.
  const std::function<bool()> currentRefresh = [currentAuth, isCurrent] {
    return currentAuth() && (!isCurrent || isCurrent().value_or(true));
  };
  auto fail = [](UserText text, FailureCause cause = {}) {
    return TokenRefreshResult::failure(std::move(text), std::move(cause));
  };

  if (isCurrent && isCurrent() == std::optional<bool>(false)) co_return answer(unauthorized());

  const StoredRefreshToken stored = co_await _readRefreshToken();
  if (!currentRefresh()) co_return answer(unauthorized());
  if (!stored.token || stored.token->empty()) {
    // The store could not be read, so nothing is known about the session and it is left in place.
    if (stored.storageFailed) co_return answer(fail(UserText::translated("unexpected_error")));
    record(TokenRefreshOutcome::sessionEnded);
    // There is surely no refresh token. With an access token held, the session is expired; without
    // one nobody was signed in, which is an expected answer marked "not_signed_in".
    if (oldAccess) {
      if (currentRefresh()) co_await _expireSession();
      co_return answer(fail(UserText::translated("session_expired_sign_in_again")),
                       TokenRefreshOutcome::sessionEnded);
    }
    co_return answer(
        TokenRefreshResult::expected(UserText::translated("session_expired_sign_in_again"),
                                     std::string("not_signed_in")),
        TokenRefreshOutcome::sessionEnded);
  }
  const std::string refresh = *stored.token;

  const std::string url = currentBase() + kRefreshPath;
  // Checked before the headers are built, since both tokens travel in them.
  if (!safeForTokens(url)) {
    record(TokenRefreshOutcome::failed);
    co_return answer(fail(UserText::translated("unexpected_error")));
  }
  Options options;
  options.method = "POST";
  options.headers.set("Content-Type", "application/json");
  options.headers.set("Cookie", "refresh_token=" + refresh);
  if (oldAccess) options.headers.set("Authorization", "Bearer " + *oldAccess);
  options.sendTimeout = kRefreshSendTimeout;
  options.receiveTimeout = kRefreshReceiveTimeout;
  // The two guards differ on purpose: the first includes the caller's test, the second only the
  // session. _issuedRefreshSuccessIsCurrent reads the second, so a successful rotation still
  // counts after the caller has lost interest.
  options.extra.set(request_flag::kAccountOwnerGuard, RequestGuard(currentRefresh));
  options.extra.set(request_flag::kRefreshSuccessOwnerGuard, RequestGuard(currentAuth));

  std::optional<HttpResponse> reply;
  std::optional<HttpClientError> clientError;
  std::exception_ptr otherError;
  try {
    Task<HttpResponse> sent = _client().request(url, options);
    reply = co_await sent;
  } catch (const HttpClientError& e) {
    clientError = e;
  } catch (...) {
    rethrowIfCancelled();
    otherError = std::current_exception();
  }

  if (reply) {
    const nlohmann::json body = bodyJson(*reply);
    // Both are needed: status 200 and a success body holding an access token. Anything else is
    // handled as a refusal below.
    const auto newAccess = reply->status == 200 ? successToken(body) : std::nullopt;
    if (!newAccess) {
      // A body that is not a JSON object counts as unreachable. An object counts as failed, and
      // its "message" is shown when it has one.
      if (!body.is_object()) record(TokenRefreshOutcome::unreachable);
      const auto message = body.is_object() ? jsonMemberText(body, "message") : std::nullopt;
      co_return answer(
          fail(message ? UserText::of(*message) : UserText::translated("unexpected_error")),
          body.is_object() ? TokenRefreshOutcome::failed : TokenRefreshOutcome::unreachable);
    }
    // The account, its authentication or the token changed while the request was out, so the new
    // pair is dropped and nothing is stored. The caller's test is left out here.
    if (accountRevision().value() != revision || _authGeneration() != generation ||
        _accessToken() != oldAccess) {
      co_return answer(unauthorized());
    }
    // A token for another owner must not replace the current one. The check is skipped when the
    // old token named no owner, as there is nothing to compare.
    if (!owner.empty() && _accessTokenOwner(*newAccess) != owner) {
      co_return answer(fail(UserText::translated("unauthorized_please_try_again")));
    }
    // The reply need not carry a new refresh token; the one just sent then stays in use.
    const std::string newRefresh = _extractRefreshToken(*reply).value_or(refresh);
    const nlohmann::json claims = _savedClaims(*newAccess);
    std::optional<std::string> clientId = jsonMemberText(claims, "client_id");
    const auto email = jsonMemberText(claims, "email");
    SavedSessionEntry entry{email.value_or(owner), *newAccess, newRefresh};
    auto outcome = std::make_shared<TokenRefreshOutcome>(TokenRefreshOutcome::failed);
    // The in-memory half of the rotation, handed to commitSession. It keeps the in-flight key, the
    // captured token, the access token and the held refresh token in step, then marks the outcome
    // as refreshed.
    auto apply = [state, revision, generation, oldAccess, captured, newAccess = *newAccess,
                  newRefresh, record, outcome] {
      // Moves the key of the running refresh to the new token, for example from {5, 2, "A"} to {5,
      // 2, "B"}, so that callers arriving with "B" still join it. A slot recorded under another
      // key is left alone.
      if (state->refreshInFlightKey == SessionKey{revision, generation, oldAccess}) {
        state->refreshInFlightKey->accessToken = newAccess;
      }
      *captured = newAccess;
      _setAccessToken(newAccess);
      state->lastRefreshedAccessToken = newAccess;
      state->heldRefreshToken = newRefresh;
      record(TokenRefreshOutcome::refreshed);
      *outcome = TokenRefreshOutcome::refreshed;
    };
    bool committed = false;
    std::exception_ptr storeError;
    // Only the session decides whether the pair is stored; a caller that went away must not cost
    // the session its new tokens.
    const SessionOwnerTest storeTest = [currentAuth]() -> std::optional<bool> {
      return currentAuth();
    };
    try {
      Task<bool> commit =
          _session().commitSession(*newAccess, clientId, entry, storeTest, apply, newRefresh);
      committed = co_await commit;
    } catch (...) {
      rethrowIfCancelled();
      storeError = std::current_exception();
    }
    if (storeError) {
      // If apply ran before the store failed, the outcome is refreshed although the result is a
      // failure: the new token is in use but the commit ended in an error.
      co_return answer(TokenRefreshResult::failure(UserText::translated("unexpected_error"),
                                                   failureCauseOf(storeError),
                                                   describeException(storeError).message()),
                       *outcome);
    }
    // The daemon receives the session only once it is committed and still the current one.
    if (committed && currentAuth()) {
      Task<bool> handOver = syncLinuxDaemonSession(true);
      co_await handOver;
      // The hand-over is another wait, so the caller is tested again. One that is no longer
      // current gets the unauthorized answer, with the outcome still saying refreshed.
      if (currentRefresh())
        co_return answer(TokenRefreshResult::data(), TokenRefreshOutcome::refreshed);
    }
    co_return answer(unauthorized(), *outcome);
  }

  if (!currentRefresh()) co_return answer(unauthorized());
  if (otherError) {
    record(TokenRefreshOutcome::failed);
    co_return answer(
        fail(UserText::of(describeException(otherError).message()), failureCauseOf(otherError)));
  }
  // Set without fail at this point: a reply and any other error have returned above, and
  // cancellation was rethrown.
  const HttpClientError& e = *clientError;
  // Only a refusal recognised as the API's own ends the session. The expiry is skipped when the
  // session has moved on during the request, so a newer sign-in is not wiped.
  if (sessionRefusedByApi(e, refresh)) {
    record(TokenRefreshOutcome::sessionEnded);
    if (currentRefresh()) co_await _expireSession();
    co_return answer(fail(UserText::translated("session_expired_sign_in_again"), e),
                     TokenRefreshOutcome::sessionEnded);
  }
  if (const auto status = e.status()) {
    if (*status == 401 || *status == 403) {
      // Not confirmed by the API: a broken base answered, not the account's server.
      const std::string requestUrl = e.request() ? e.request()->url : url;
      const auto& endpoint = hooks().endpoint;
      if (const auto& recordEvent = state->seams.recordDiagnostic) {
        // Diagnostics must not change the answer, so whatever the recorder throws is dropped.
        try {
          recordEvent(
              "session_refusal_unverified",
              {{"status", *status},
               {"origin", endpoint.originClass ? endpoint.originClass(requestUrl) : "other"}});
        } catch (...) {
        }
      }
      if (endpoint.matchingBase && endpoint.switchAfterFailure) {
        // The fail-over runs on its own and the caller does not wait for it.
        if (const auto base = endpoint.matchingBase(requestUrl)) {
          spawn(endpoint.switchAfterFailure(*base), "refresh fail-over");
        }
      }
      record(TokenRefreshOutcome::failed);
      // Shown with the text for status 503 instead of 401 or 403, as the session is kept and the
      // user need not sign in again.
      co_return answer(fail(errorMessageForStatus(503), e));
    }
    record(TokenRefreshOutcome::failed);
    co_return answer(fail(errorMessageForStatus(*status), e));
  }
  // No status at all means no HTTP answer was received, hence unreachable.
  record(TokenRefreshOutcome::unreachable);
  co_return answer(fail(quelvo::formatErrorForUser(e), e), TokenRefreshOutcome::unreachable);
}

// Looks in "data", then at the top level of the body, then in the Set-Cookie headers; the first
// non-empty token wins. None found gives no value, and the caller keeps its old token.
std::optional<std::string> MyAPI::_extractRefreshToken(const HttpResponse& reply) {
  const nlohmann::json body = bodyJson(reply);
  if (body.is_object()) {
    if (const auto* data = jsonMember(body, "data"); data && data->is_object()) {
      if (const auto* t = jsonMember(*data, "refresh_token");
          t && t->is_string() && !t->get<std::string>().empty()) {
        return t->get<std::string>();
      }
    }
    if (const auto* t = jsonMember(body, "refresh_token");
        t && t->is_string() && !t->get<std::string>().empty()) {
      return t->get<std::string>();
    }
  }
  constexpr std::string_view kCookie = "refresh_token=";
  // Splits each header at ";" and trims the pieces: "refresh_token=abc; Path=/" gives "abc". An
  // empty value is passed over. On the last piece end equals the size, so start moves beyond it
  // and the loop stops.
  for (const std::string& value : reply.headers.values("set-cookie")) {
    size_t start = 0;
    while (start <= value.size()) {
      size_t end = value.find(';', start);
      if (end == std::string::npos) end = value.size();
      const std::string piece =
          trimAscii(std::string_view(value).substr(start, end - start), kLineBlanks);
      if (piece.rfind(kCookie, 0) == 0 && piece.size() > kCookie.size())
        return piece.substr(kCookie.size());
      start = end + 1;
    }
  }
  return std::nullopt;
}

// Tells whether a reply is a successful refresh that still belongs to the current session. It must
// carry the guard set by _refreshTokenOnce, so a reply to a request made elsewhere without that
// guard is turned down.
bool MyAPI::_issuedRefreshSuccessIsCurrent(const HttpResponse& reply) {
  if (!reply.request) return false;
  const RequestOptions& request = *reply.request;
  const auto* guard = request.extra.get<RequestGuard>(request_flag::kRefreshSuccessOwnerGuard);
  if (!guard || !*guard) return false;
  try {
    // A guard that throws counts as one that says no.
    if (!(*guard)()) return false;
  } catch (...) {
    return false;
  }
  if (!_inboxRequestIsCurrent(request)) return false;
  if (g_ascii_strcasecmp(request.method.c_str(), "POST") != 0) return false;
  if (!pathEndsWithRefresh(request.url)) return false;
  return reply.status == 200 && successToken(bodyJson(reply)).has_value();
}

// True when the held token is a usable successor of the one in the key: a different token, the
// same revision and generation, and the same known owner. With 31 seconds left it qualifies, with
// 30 it does not; a token without a readable expiry qualifies too.
bool MyAPI::_rotatedWhileWaiting(const SessionKey& key) {
  const auto& held = _accessToken();
  if (!held || !key.accessToken || *key.accessToken == *held) return false;
  if (key.accountRevision != accountRevision().value() || key.authGeneration != _authGeneration())
    return false;
  const std::string owner = _accessTokenOwner(key.accessToken);
  if (owner.empty() || owner != _accessTokenOwner(held)) return false;
  const auto expiry = accessTokenExpiry(held);
  return !expiry || *expiry > scheduler().wallNow() + kRotationFreshness;
}

// Takes the Authorization value a request was sent with and tells whether a refresh has replaced
// that token since. The held token must be the one the last refresh produced.
bool MyAPI::_alreadyRotatedSince(const std::optional<std::string>& sent) {
  const auto& held = _accessToken();
  if (!sent || !held) return false;
  if (sessionState()->lastRefreshedAccessToken != held) return false;
  if (*sent == "Bearer " + *held || sent->rfind("Bearer ", 0) != 0) return false;
  // Skips the 7 characters of "Bearer ", so "Bearer A" is compared as "A".
  return _rotatedWhileWaiting(
      SessionKey{accountRevision().value(), _authGeneration(), sent->substr(7)});
}

// Decides whether a 401 really means the session is over. The body must be a JSON object with
// status "error"; a bare 401, or one with an HTML page, is not believed, because ending the
// session deletes the stored tokens.
bool MyAPI::sessionRefusedByApi(const HttpClientError& error,
                                const std::optional<std::string>& sentRefreshToken) {
  if (!error.response() || error.response()->status != 401) return false;
  const HttpResponse& reply = *error.response();
  nlohmann::json body;
  if (reply.json) {
    body = *reply.json;
  } else {
    body = parseJsonBounded(reply.text);
    if (body.is_discarded()) return false;
  }
  if (!body.is_object() || body.value("status", nlohmann::json()) != "error") return false;
  std::optional<std::string> code = jsonMemberText(body, "error_code");
  // "reason" is consulted only when "error_code" is absent.
  if (!jsonMember(body, "error_code")) code = jsonMemberText(body, "reason");
  const std::string message = trimAscii(jsonMemberText(body, "message").value_or(""), kLineBlanks);
  const bool liveJwt = isUnexpiredRefreshJwt(sentRefreshToken);
  if (code) {
    if (*code == "dependency_unavailable") return false;
    // This refusal is doubted while the token sent is a JWT with more than 60 seconds left. For an
    // expired or opaque token it is accepted.
    if (*code == "invalid_refresh_token") return !liveJwt;
    return true;  // "session_revoked", "account_deleted", ... and any other code
  }
  // The same rule for replies that give no code, only this message; other messages without a code
  // count as a refusal.
  if (message == "Invalid refresh token") return !liveJwt;
  return true;
}

// Signs out locally after the service ended the session. Memory is cleared and the revision raised
// before the first wait, so other code does not see the old tokens while storage and daemon are
// being cleaned up.
Task<void> MyAPI::_expireSession() {
  auto state = sessionState();
  // Copies, taken before the fields are cleared, because the stored session is deleted by these
  // values. With neither token held there is nothing to end, so a repeated call does nothing.
  const auto access = _accessToken();
  const auto refresh = state->heldRefreshToken;
  if (!access && !refresh) co_return;
  _setAccessToken(std::nullopt);
  state->heldRefreshToken.reset();
  // Set before the raise: its listeners ask why they are signed out.
  state->endedByServiceRevision = accountRevision().value() + 1;
  _raiseAccountRevision();
  if (state->seams.forgetDesiredState)
    spawn(state->seams.forgetDesiredState("session_expired"), "forget desired state");
  Task<void> daemonLogout = _clearLinuxDaemonSession();
  if (state->seams.clearServiceConfigurationCache) {
    spawn(state->seams.clearServiceConfigurationCache(), "clear configuration cache");
  }
  Task<std::exception_ptr> cleanup = call_support::deleteStoredSession(access, refresh);
  // A failed deletion is only logged; the sign-out in memory stands, and the daemon's logout is
  // still awaited.
  const std::exception_ptr error = co_await cleanup;
  if (error)
    Logger("SESSION", "\u26A0\uFE0F")
        .warn("expired session cleanup failed: {}", describeException(error).logLine());
  co_await daemonLogout;
}

// Holds only for the revision that _expireSession foretold: after expiring at revision 7 it is
// true at 8, and false again once the revision moves to 9.
bool MyAPI::sessionEndedByService() {
  return sessionState()->endedByServiceRevision == accountRevision().value();
}

// Lets callers with the new key join a running refresh after the session key changed. Nothing
// happens when no refresh runs or it belongs to another key.
void MyAPI::_rekeyRefreshInFlight(const SessionKey& from, const SessionKey& to) {
  auto state = sessionState();
  if (state->refreshInFlight && state->refreshInFlightKey == from) state->refreshInFlightKey = to;
}

}  // namespace quelvo
