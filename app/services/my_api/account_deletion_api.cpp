#include "services/my_api/account_deletion_api.h"

#include <exception>
#include <memory>

#include "foundation/cancellation.h"
#include "foundation/exception_text.h"
#include "foundation/json_util.h"
#include "foundation/log.h"
#include "services/my_api/api_endpoint.h"
#include "services/my_api/http/http_client.h"
#include "services/my_api/http/http_error.h"
#include "services/my_api/kestrix_api.h"
#include "services/my_api/my_api.h"
#include "services/my_api/session_store.h"
#include "services/my_api/success_envelope.h"

namespace quelvo {
namespace {

using json = nlohmann::json;

constexpr Logger kAccountDeletionApiLog("ACCOUNT_DELETE");
constexpr const char* kBillingPath = "/account/deletion-billing";
constexpr const char* kCapabilityPath = "/account/registration-provider";
constexpr const char* kDeletePath = "/account/delete";
constexpr const char* kChannelPathPrefix = "/account/";

// The "data" map of a success envelope, or null.
const json* successData(const json& body) {
  if (!saysSuccess(body)) return nullptr;
  const json* data = jsonMember(body, "data");
  return data && data->is_object() ? data : nullptr;
}

bool stillBound(const AccountDeletionSession& session) {
  return session.sameAs(AccountDeletionApi::accountDeletionSession());
}

template <class T = Nothing>
DataOrFailure<T> identityChanged() {
  return deletionFailure<T>(deletion_code::kAccountIdentityChanged);
}

struct Exchange {
  std::optional<HttpResponse> reply;
  std::exception_ptr error;
};

// One request of the shared client for the bound session: the pipeline cancels it once the
// session is no longer the one it was sent for.
Task<Exchange> sharedExchange(std::string method, std::string path, AccountDeletionSession session,
                              std::string accessToken, RequestBody body,
                              std::optional<HttpDuration> receiveTimeout) {
  Options options;
  options.method = std::move(method);
  options.headers.set("Authorization", "Bearer " + accessToken);
  options.extra.set(request_flag::kAccountOwnerGuard,
                    RequestGuard([session] { return stillBound(session); }));
  options.receiveTimeout = receiveTimeout;
  Exchange out;
  try {
    Task<HttpResponse> sending =
        MyAPI::_client().request(MyAPI::currentBase() + path, options, std::move(body));
    out.reply = co_await sending;
  } catch (...) {
    rethrowIfCancelled();
    out.error = std::current_exception();
  }
  co_return out;
}

template <class T>
DataOrFailure<T> mappedFailure(const json& payload, std::optional<int> status,
                               FailureCause cause = {}) {
  const auto failed = AccountDeletionApi::_accountConfirmationFailure(payload, status, cause);
  return failed.template as<T>();
}

// The failure of an exchange that brought no usable reply.
template <class T>
DataOrFailure<T> exchangeFailure(const Exchange& exchange) {
  if (const HttpClientError* e = asHttpClientError(exchange.error)) {
    const FailureCause cause = failureCauseOf(exchange.error);
    if (e->response())
      return mappedFailure<T>(withinJsonDepth(e->response()->data()), e->status(), cause);
    return mappedFailure<T>(json(), std::nullopt, cause);
  }
  return deletionFailure<T>(deletion_code::kConfirmationUnavailable,
                            failureCauseOf(exchange.error));
}

Task<DataOrFailure<json>> confirmationRequest(std::string path, AccountDeletionSession session,
                                              ConfirmationRequestArgs args) {
  using Result = DataOrFailure<json>;
  const std::optional<std::string> token = MyAPI::_accessToken();
  if (!token || !stillBound(session)) co_return identityChanged<json>();
  const std::string base = ApiEndpoint::primaryBase();
  if (!isDeletionChannelBase(base) || path.rfind(kChannelPathPrefix, 0) != 0)
    co_return deletionFailure<json>(deletion_code::kConfirmationUnavailable);

  Options options;
  options.method = args.method;
  options.headers.set("Authorization", "Bearer " + *token);
  const HttpHeaders identity = MyAPI::_options().headers;
  for (const char* name : {"X-Client-Version", "X-Client-Install"})
    if (auto value = identity.get(name); value && !value->empty())
      options.headers.set(name, *value);
  RequestBody body = args.body ? RequestBody::ofJson(*args.body) : RequestBody{};

  Exchange exchange;
  try {
    Task<HttpResponse> sending =
        AccountDeletionApi::_confirmationClient().request(base + path, options, std::move(body));
    exchange.reply = co_await sending;
  } catch (...) {
    rethrowIfCancelled();
    exchange.error = std::current_exception();
  }
  if (!stillBound(session)) co_return identityChanged<json>();
  if (!exchange.reply) co_return exchangeFailure<json>(exchange);
  const json& payload = withinJsonDepth(exchange.reply->data());
  if (const json* data = successData(payload)) co_return Result::data(*data);
  co_return AccountDeletionApi::_accountConfirmationFailure(payload);
}

Task<AccountDeletionBilling> billing() {
  const std::optional<std::string> token = MyAPI::_accessToken();
  const AccountDeletionSession session = AccountDeletionApi::accountDeletionSession();
  Task<Exchange> exchanging =
      sharedExchange("GET", kBillingPath, session, token.value_or(""), RequestBody{},
                     std::chrono::duration_cast<HttpDuration>(kDeletionBillingReceiveTimeout));
  const Exchange exchange = co_await exchanging;
  if (!exchange.reply || exchange.reply->status != 200) co_return AccountDeletionBilling{};
  const json* data = successData(withinJsonDepth(exchange.reply->data()));
  if (!data) co_return AccountDeletionBilling{};
  co_return AccountDeletionBilling::fromJson(*data);
}

Task<DataOrFailure<AccountDeletionConfirmation>> capability() {
  const AccountDeletionSession session = AccountDeletionApi::accountDeletionSession();
  Task<Exchange> exchanging = sharedExchange("GET", kCapabilityPath, session,
                                             MyAPI::_accessToken().value_or(""), RequestBody{}, {});
  const Exchange exchange = co_await exchanging;
  if (!stillBound(session)) co_return identityChanged<AccountDeletionConfirmation>();
  if (!exchange.reply) co_return exchangeFailure<AccountDeletionConfirmation>(exchange);
  const json& payload = withinJsonDepth(exchange.reply->data());
  if (const json* data = successData(payload))
    co_return AccountDeletionConfirmation::fromJson(*data);
  co_return mappedFailure<AccountDeletionConfirmation>(payload, std::nullopt);
}

bool deletesDirectly(const AccountDeletionConfirmation& confirmation,
                     const std::optional<std::string>& grant) {
  switch (confirmation.mode) {
    case AccountDeletionMode::password:
    case AccountDeletionMode::legacyConfirmation:
      return true;
    case AccountDeletionMode::providerConfirmation:
      return grant && !grant->empty();
    case AccountDeletionMode::unavailable:
    case AccountDeletionMode::sessionConfirmationRequired:
    case AccountDeletionMode::identityEnrollmentRequired:
      return false;
  }
  return false;
}

RequestBody deletionBody(const AccountDeletionConfirmation& confirmation,
                         const DeleteAccountArgs& args) {
  if (confirmation.mode == AccountDeletionMode::password)
    return RequestBody::ofJson(json{{"password", args.password.value_or("")}});
  if (args.deletionGrant) return RequestBody::ofJson(json{{"deletion_grant", *args.deletionGrant}});
  return RequestBody{};
}

// A refused or unanswered deletion: a refusal that names its code, or one below 500, says the
// account is still there; anything else leaves the outcome unknown.
DataOrFailure<Nothing> refusedDeletion(const AccountDeletionConfirmation& confirmation,
                                       const Exchange& exchange) {
  const HttpClientError* e = asHttpClientError(exchange.error);
  const FailureCause cause = failureCauseOf(exchange.error);
  if (!e || !e->response())
    return deletionFailure(deletion_code::kDeletionStatusUnavailable, cause);
  const json& body = withinJsonDepth(e->response()->data());
  const json* code = body.is_object() ? jsonMember(body, "error_code") : nullptr;
  if (code && code->is_string()) return mappedFailure<Nothing>(body, std::nullopt, cause);
  if (e->response()->status >= 500)
    return deletionFailure(deletion_code::kDeletionStatusUnavailable, cause);
  if (confirmation.mode == AccountDeletionMode::password)
    return DataOrFailure<Nothing>::failure(MyAPI::_getErrorMessage(e->response()->status, true),
                                           cause, std::string(deletion_code::kPasswordRejected));
  return mappedFailure<Nothing>(body, std::nullopt, cause);
}

// Only the premium device identity of the deleted client; a failure leaves a stale identity
// that the backend no longer honours, so the sign-out goes on.
Task<void> forgetDeletedIdentity(const AccountDeletionSession& session) {
  const auto& forget = KestrixApi::identitySeams().forgetIdentity;
  if (session.clientId.empty() || !forget) co_return;
  try {
    Task<void> forgetting = forget(session.clientId);
    co_await forgetting;
  } catch (...) {
    rethrowIfCancelled();
    kAccountDeletionApiLog.warn("KESTRIX identity not forgotten: {}",
                                describeCurrentException().type);
  }
}

// The account is gone: this device signs out of it, in an order that lets nothing adopt the
// deleted session once the memory is cleared.
Task<DataOrFailure<Nothing>> signOutDeleted(AccountDeletionSession session,
                                            std::optional<std::string> access,
                                            std::optional<std::string> refresh) {
  Task<void> forgetting = forgetDeletedIdentity(session);
  co_await forgetting;
  if (!stillBound(session)) co_return identityChanged();
  const SessionSeams seams = MyAPI::sessionSeams();
  MyAPI::_setAccessToken(std::nullopt);
  MyAPI::_setHeldRefreshToken(std::nullopt);
  MyAPI::_raiseAccountRevision();
  if (seams.forgetDesiredState)
    spawn(seams.forgetDesiredState("account_deleted"), "forget desired state");
  Task<void> forgettingSaved = access ? MyAPI::_forgetSavedAccountForToken(*access) : readyTask();
  Task<void> daemonLogout = MyAPI::_clearLinuxDaemonSession();
  if (seams.clearServiceConfigurationCache)
    spawn(seams.clearServiceConfigurationCache(), "clear configuration cache");
  Task<void> removing = MyAPI::_session().deleteMatching(ExpectedSessionTokens{access, refresh});
  co_await removing;
  if (MyAPI::accountRevision().value() != session.revision + 1 || MyAPI::_accessToken())
    co_return identityChanged();
  co_await daemonLogout;
  co_await forgettingSaved;
  co_return DataOrFailure<Nothing>::data();
}

Task<DataOrFailure<Nothing>> deletion(AccountDeletionConfirmation confirmation,
                                      AccountDeletionSession session, DeleteAccountArgs args) {
  if (!stillBound(session)) co_return identityChanged();
  if (!deletesDirectly(confirmation, args.deletionGrant))
    co_return deletionFailure(deletion_code::kConfirmationRequired);
  const std::optional<std::string> access = MyAPI::_accessToken();
  Task<StoredRefreshToken> reading = MyAPI::_readRefreshToken();
  const StoredRefreshToken refresh = co_await reading;
  if (!stillBound(session) || MyAPI::_accessToken() != access) co_return identityChanged();

  Task<Exchange> exchanging = sharedExchange("POST", kDeletePath, session, access.value_or(""),
                                             deletionBody(confirmation, args), {});
  const Exchange exchange = co_await exchanging;
  if (!stillBound(session)) co_return identityChanged();
  if (!exchange.reply) co_return refusedDeletion(confirmation, exchange);
  if (!AccountDeletionReceipt::confirmed(withinJsonDepth(exchange.reply->data())))
    co_return deletionFailure(deletion_code::kDeletionStatusUnavailable);

  kAccountDeletionApiLog.info("account deleted; signing out locally");
  std::exception_ptr error;
  try {
    Task<DataOrFailure<Nothing>> signingOut = signOutDeleted(session, access, refresh.token);
    co_return co_await signingOut;
  } catch (...) {
    rethrowIfCancelled();
    error = std::current_exception();
  }
  kAccountDeletionApiLog.warn("local sign-out after the deletion failed: {}",
                              describeException(error).logLine());
  co_return deletionFailure(deletion_code::kDeletionStatusUnavailable, failureCauseOf(error));
}

}  // namespace

AccountDeletionSession AccountDeletionApi::accountDeletionSession() {
  return AccountDeletionSession::of(MyAPI::accountRevision().value(), MyAPI::_accessToken());
}

HttpClient& AccountDeletionApi::_confirmationClient() {
  static std::unique_ptr<HttpClient> client = [] {
    BaseOptions base;
    const auto limit = std::chrono::duration_cast<HttpDuration>(kDeletionChannelTimeout);
    base.connectTimeout = limit;
    base.sendTimeout = limit;
    base.receiveTimeout = limit;
    base.responseType = ResponseType::Json;
    base.followRedirects = false;
    base.headers = HttpHeaders{{"Content-Type", "application/json"},
                               {"X-Client-Platform", std::string(kClientPlatform)}};
    return std::make_unique<HttpClient>(std::move(base));
  }();
  return *client;
}

Task<DataOrFailure<json>> AccountDeletionApi::accountConfirmationRequest(
    std::string path, AccountDeletionSession session, ConfirmationRequestArgs args) {
  return confirmationRequest(std::move(path), std::move(session), std::move(args));
}

DataOrFailure<json> AccountDeletionApi::_accountConfirmationFailure(const json& payload,
                                                                    std::optional<int> status,
                                                                    FailureCause cause) {
  const json* code = payload.is_object() ? jsonMember(payload, "error_code") : nullptr;
  if (code && code->is_string() && isBackendDeletionCode(code->get_ref<const std::string&>()))
    return deletionFailure<json>(code->get_ref<const std::string&>(), std::move(cause));
  if (status == 401)
    return deletionFailure<json>(deletion_code::kSessionConfirmationRequired, std::move(cause));
  return deletionFailure<json>(deletion_code::kConfirmationUnavailable, std::move(cause));
}

Task<AccountDeletionBilling> AccountDeletionApi::getAccountDeletionBilling() { return billing(); }

Task<DataOrFailure<AccountDeletionConfirmation>> AccountDeletionApi::getDeletionConfirmation() {
  return capability();
}

Task<DataOrFailure<Nothing>> AccountDeletionApi::deleteAccount(
    AccountDeletionConfirmation confirmation, AccountDeletionSession session,
    DeleteAccountArgs args) {
  return deletion(std::move(confirmation), std::move(session), std::move(args));
}

}  // namespace quelvo
