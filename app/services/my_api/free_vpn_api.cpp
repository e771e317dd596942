/*
 * Sends one named action to the free tariff's backend and turns whatever comes back into a value
 * or a coded failure. A request passes the action check, goes out through the shared account
 * request with a combined scope and caller test, and is tested again on return before the answer
 * or error is read. Successful envelopes are unwrapped to their "data" object; everything else is
 * reduced to a FreeVpnError, so the failure's text, code and details agree. Cancellation is the
 * one outcome of the send that leaves as an exception.
 */
#include "services/my_api/free_vpn_api.h"

#include <array>

#include "foundation/cancellation.h"
#include "foundation/json_util.h"
#include "foundation/log.h"
#include "localization/translations.h"
#include "services/my_api/account_calls_state.h"
#include "services/my_api/http/http_error.h"
#include "services/my_api/kestrix_api.h"
#include "services/my_api/success_envelope.h"

namespace quelvo {

namespace {

constexpr Logger kFreeVpnApiLog("API");
using FreeVpnApiResult = DataOrFailure<nlohmann::json>;

// The action is appended to the request path as it stands, with no encoding, so this list also
// bounds which paths can be built. A new backend action must be added here before it can be sent.
constexpr std::array<const char*, 7> kActions = {"capabilities", "locations", "status", "session",
                                                 "refresh",      "challenge", "config"};

bool knownAction(const std::string& action) {
  for (const char* a : kActions) {
    if (action == a) return true;
  }
  return false;
}

bool stillCurrent(const AccountRequestScope& scope, const OwnerTest& stillOwned) {
  if (!scope.isCurrent()) return false;
  // Ownership is lost only on an explicit false: an empty test and a test that answers nullopt
  // both count as still owned. The scope is asked first, so stillOwned isn't called for an account
  // that is already gone.
  return !stillOwned || stillOwned().value_or(true);
}

// Part of normal operation: nothing is recorded.
FreeVpnApiResult superseded() {
  return FreeVpnApiResult::expected(UserText::of(kAccountSuperseded));
}

FreeVpnApiResult unwrap(const std::string& action, const HttpResponse& response) {
  const nlohmann::json& body = withinJsonDepth(response.data());
  if (saysSuccess(body)) {
    const nlohmann::json* data = jsonMember(body, "data");
    // Only a missing or null "data" is excused, and only for "config". An array there, or no data
    // for "status", falls through to the failure below even though the envelope says success.
    if (action == "config" && (!data || data->is_null()))
      return FreeVpnApiResult::data(nlohmann::json::object());
    if (data && data->is_object()) return FreeVpnApiResult::data(*data);
  }
  // A body that names a reason keeps it; otherwise the failure becomes "free_unavailable" with
  // empty remaining fields.
  return FreeVpnApi::_freeFailure(
      FreeVpnError::fromBody(body).value_or(FreeVpnError{kFreeUnavailable, {}, {}}));
}

}  // namespace

std::optional<std::string> FreeVpnApi::reasonOf(const nlohmann::json& body) {
  if (auto error = FreeVpnError::fromBody(body)) return error->reason;
  return std::nullopt;
}

DataOrFailure<nlohmann::json> FreeVpnApi::_freeFailure(const FreeVpnError& error,
                                                       FailureCause cause) {
  // The reason is passed twice, as the plain code and inside the details, so callers can branch on
  // the code alone or recover the whole error through freeErrorOf.
  return FreeVpnApiResult::failure(error.describe(), std::move(cause), error.reason, error);
}

FreeVpnError FreeVpnApi::_freeErrorOf(const FreeVpnError* details,
                                      const std::optional<std::string>& code,
                                      const std::optional<UserText>& message) {
  if (details) return *details;
  // An empty code is treated like a missing one, so the reason is never blank here: code "" with
  // message "x" gives "free_unavailable" carrying "x".
  return FreeVpnError{code && !code->empty() ? *code : std::string(kFreeUnavailable),
                      message ? message->display() : std::string(),
                      {}};
}

Task<DataOrFailure<nlohmann::json>> FreeVpnApi::freeVpnRequest(
    std::string action, std::optional<AccountRequestScope> givenScope, OwnerTest stillOwned,
    FreeVpnRequestOptions options) {
  if (!knownAction(action)) {
    co_return FreeVpnApiResult::expected(UserText::of(kFreeInvalidAction),
                                         std::string(kFreeInvalidAction));
  }
  const AccountRequestScope scope = givenScope ? *givenScope : MyAPI::captureAccountRequestScope();
  std::optional<HttpResponse> response;
  std::exception_ptr error;
  try {
    CallerRequestArgs args;
    args.headers.set("Accept-Language", Translations::language());
    args.headers.set("X-Quelvo-Capabilities", "kestrix_extra_port");
    if (const auto port = KestrixApi::getKestrixPortOverride("free"); port && !port->empty())
      args.headers.set("X-Quelvo-Kestrix-Port", *port);
    args.receiveTimeout = std::chrono::duration_cast<HttpDuration>(kFreeVpnReceiveLimit);
    // An explicit method wins; otherwise the presence of a body decides, so even an empty JSON
    // object makes it a POST.
    args.method = options.method.value_or(options.body ? "POST" : "GET");
    if (options.body) args.data = RequestBody::ofJson(*options.body);
    args.queryParameters = std::move(options.query);
    // Copies of the scope and the caller's test go into the lambda, letting the account request
    // apply the same rule that is applied again after the await.
    args.isCurrent = [scope, stillOwned]() -> std::optional<bool> {
      return stillCurrent(scope, stillOwned);
    };
    auto sent = MyAPI::_callerAccountRequest(MyAPI::currentBase() + "/free-vpn/" + action, scope,
                                             std::move(args));
    response = co_await sent;
  } catch (...) {
    rethrowIfCancelled();
    error = std::current_exception();
  }
  // Comes before both the answer and the error are looked at, so a network failure for an account
  // that has gone is also reported as superseded rather than shown to the next one.
  if (!stillCurrent(scope, stillOwned)) co_return superseded();
  // With no error the await completed, so response is set and may be dereferenced.
  if (!error) co_return unwrap(action, *response);

  const HttpClientError* http = asHttpClientError(error);
  // An exception from outside the HTTP client has no free tariff reason, so this result carries
  // neither a code nor details.
  if (!http)
    co_return FreeVpnApiResult::failure(MyAPI::formatErrorForUser(error), failureCauseOf(error));
  kFreeVpnApiLog.debug("free tariff {} failed: {}", action, httpErrorKindName(http->kind()));
  if (!http->response()) {
    co_return FreeVpnApiResult::failure(MyAPI::formatErrorForUser(error), failureCauseOf(error),
                                        std::string(kFreeNetwork),
                                        FreeVpnError{kFreeNetwork, {}, {}});
  }
  // The backend may name its reason in an error reply as well, and that reason is preferred over
  // the general one used below.
  if (auto named = FreeVpnError::fromBody(http->response()->data()))
    co_return _freeFailure(*named, failureCauseOf(error));
  co_return _freeFailure(FreeVpnError{kFreeUnavailable, {}, {}}, failureCauseOf(error));
}

}  // namespace quelvo
