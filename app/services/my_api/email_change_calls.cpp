// The e-mail change requests and the adoption of the tokens the backend issues after the change.
// The new tokens belong to the same account, so they replace the held pair without raising the
// account revision or the authentication generation: nothing keyed to the account starts over.
#include <array>
#include <nlohmann/json.hpp>

#include "foundation/cancellation.h"
#include "foundation/json_util.h"
#include "services/my_api/my_api.h"
#include "services/my_api/session_store.h"
#include "services/my_api/state_error.h"
#include "utils/json_member_text.h"

namespace quelvo {
namespace {

constexpr const char* kEmailChangeBase = "/account/email-change";

// A 401 with one of these codes is the backend's final word, not a lapsed token.
constexpr std::array<std::string_view, 4> kFinal401Codes = {
    "session_confirmation_required", "invalid_password", "provider_reauth_required",
    "invalid_code"};

EmailChangeReply sessionConfirmationRequired() {
  return {nlohmann::json{{"error_code", "session_confirmation_required"}}, 401};
}

bool isFinal401(const std::optional<nlohmann::json>& body) {
  if (!body || !body->is_object()) return false;
  const nlohmann::json* code = jsonMember(*body, "error_code");
  if (!code || !code->is_string()) return false;
  for (const auto final : kFinal401Codes)
    if (final == code->get_ref<const std::string&>()) return true;
  return false;
}

Task<EmailChangeReply> sendOnce(std::string method, std::string path,
                                std::optional<nlohmann::ordered_json> data) {
  if (!MyAPI::_accessToken()) co_return sessionConfirmationRequired();
  std::optional<HttpResponse> reply;
  try {
    const AccountRequestScope scope = MyAPI::captureAccountRequestScope();
    Options options = MyAPI::_accountOptions(scope);
    options.method = method;
    options.validateStatus = acceptEveryStatus;
    RequestBody body;
    if (data) body = RequestBody::ofRaw(data->dump(), "application/json");
    Task<HttpResponse> sending = MyAPI::_client().request(
        MyAPI::currentBase() + kEmailChangeBase + path, std::move(options), std::move(body));
    reply = co_await sending;
  } catch (...) {
    rethrowIfCancelled();
    // No reply: a transport failure, a cancellation or a superseded account.
  }
  if (!reply) co_return EmailChangeReply{std::nullopt, std::nullopt};
  std::optional<nlohmann::json> decoded;
  if (reply->hasJson()) decoded = withinJsonDepth(*reply->json);
  co_return EmailChangeReply{std::move(decoded), reply->status};
}

}  // namespace

Task<EmailChangeReply> MyAPI::emailChangeCall(std::string method, std::string path,
                                              std::optional<nlohmann::ordered_json> data) {
  try {
    Task<void> freshening = ensureFreshToken();
    co_await freshening;
  } catch (...) {
    rethrowIfCancelled();
    // A refresh that failed here leaves the request to find out.
  }
  Task<EmailChangeReply> first = sendOnce(method, path, data);
  EmailChangeReply reply = co_await first;
  if (reply.second != 401 || isFinal401(reply.first)) co_return reply;
  bool refreshed = false;
  try {
    Task<RefreshResult> refreshing = refreshToken();
    refreshed = (co_await refreshing).isSuccess();
  } catch (...) {
    rethrowIfCancelled();
    refreshed = false;
  }
  if (!refreshed) co_return sessionConfirmationRequired();
  Task<EmailChangeReply> again = sendOnce(std::move(method), std::move(path), std::move(data));
  co_return co_await again;
}

Task<bool> MyAPI::adoptEmailChangeTokens(std::string access, std::optional<std::string> refresh) {
  const SessionKey before = _sessionKey();
  const auto unchanged = [before] { return _sessionKey() == before; };
  if (!before.accessToken || access.empty()) co_return false;
  const std::string owner = _accessTokenOwner(before.accessToken);
  const nlohmann::json claims = _savedClaims(access);
  const std::optional<std::string> clientId = jsonMemberText(claims, "client_id");
  // A token of another account never replaces the held one: its listeners would not know.
  if (!owner.empty() && clientId != owner) co_return false;

  std::optional<std::string> refreshToStore;
  if (refresh && !refresh->empty()) {
    refreshToStore = refresh;
  } else {
    Task<StoredRefreshToken> reading = _readRefreshToken();
    refreshToStore = (co_await reading).token;
  }
  if (!unchanged()) co_return false;

  SavedSessionEntry entry{jsonMemberText(claims, "email").value_or(owner), access, refreshToStore};
  const SessionKey after{before.accountRevision, before.authGeneration, access};
  auto apply = [before, after, access, refreshToStore] {
    _rekeyRefreshInFlight(before, after);
    _setAccessToken(access);
    _setHeldRefreshToken(refreshToStore);
  };
  const SessionOwnerTest guard = [unchanged]() -> std::optional<bool> { return unchanged(); };
  bool committed = false;
  try {
    Task<bool> commit =
        _session().commitSession(access, clientId, entry, guard, apply, refreshToStore);
    committed = co_await commit;
  } catch (...) {
    rethrowIfCancelled();
    committed = false;
  }
  if (!committed || _accessToken() != access) co_return false;
  Task<bool> handOver = syncLinuxDaemonSession(true);
  (void)co_await handOver;
  co_return true;
}

}  // namespace quelvo
