#include "services/my_api/free_vpn_api.h"

#include <array>

#include "foundation/json_util.h"
#include "foundation/log.h"
#include "localization/translations.h"
#include "services/my_api/account_api.h"
#include "services/my_api/account_api_state.h"
#include "services/my_api/http/http_error.h"

namespace quelvo {

namespace {

constexpr Logger kFreeVpnApiLog("API");
using FreeVpnApiResult = DataOrFailure<nlohmann::json>;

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
  return !stillOwned || stillOwned().value_or(true);
}

std::optional<std::string> textMember(const nlohmann::json& object, const char* key) {
  const nlohmann::json* m = jsonMember(object, key);
  if (!m || !m->is_string()) return std::nullopt;
  return m->get<std::string>();
}

// The failure of a reason; the server's message when it gave one, else the general text.
FreeVpnApiResult freeFailure(const std::string& reason, const nlohmann::json& body,
                             FailureCause cause = {}) {
  const nlohmann::json* error = jsonMember(body, "error");
  std::optional<std::string> message =
      error && error->is_object() ? textMember(*error, "message") : textMember(body, "message");
  if (message && message->find_first_not_of(" \t\r\n") == std::string::npos) message.reset();
  return FreeVpnApiResult::failure(
      message ? UserText::of(*message) : UserText::translated("free_error_free_unavailable"),
      std::move(cause), reason);
}

// Part of normal operation: nothing is recorded.
FreeVpnApiResult superseded() {
  return FreeVpnApiResult::expected(UserText::of(kAccountSuperseded));
}

FreeVpnApiResult unwrap(const std::string& action, const HttpResponse& response) {
  const nlohmann::json& body = withinJsonDepth(response.data());
  const nlohmann::json* status = jsonMember(body, "status");
  if (status && *status == "success") {
    const nlohmann::json* data = jsonMember(body, "data");
    if (action == "config" && (!data || data->is_null()))
      return FreeVpnApiResult::data(nlohmann::json::object());
    if (data && data->is_object()) return FreeVpnApiResult::data(*data);
  }
  return freeFailure(FreeVpnApi::reasonOf(body).value_or(kFreeUnavailable), body);
}

}  // namespace

std::optional<std::string> FreeVpnApi::reasonOf(const nlohmann::json& input) {
  const nlohmann::json& body = withinJsonDepth(input);
  if (!body.is_object()) return std::nullopt;
  std::optional<std::string> code;
  if (const nlohmann::json* error = jsonMember(body, "error"); error && error->is_object()) {
    code = textMember(*error, "code");
  }
  if (!code) {
    const nlohmann::json* c = jsonMember(body, "error_code");
    if (!c || c->is_null()) c = jsonMember(body, "code");
    if (c && c->is_string()) code = c->get<std::string>();
  }
  if (!code || code->empty()) return std::nullopt;
  if (*code == "free_session_active") return std::string("free_session_other_device");
  return code;
}

Task<DataOrFailure<nlohmann::json>> FreeVpnApi::freeVpnRequest(
    std::string action, std::optional<AccountRequestScope> givenScope, OwnerTest stillOwned) {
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
    if (const auto port = AccountApi::getKestrixPortOverride("free"); port && !port->empty())
      args.headers.set("X-Quelvo-Kestrix-Port", *port);
    args.receiveTimeout = std::chrono::duration_cast<HttpDuration>(kFreeVpnReceiveLimit);
    args.isCurrent = [scope, stillOwned]() -> std::optional<bool> {
      return stillCurrent(scope, stillOwned);
    };
    auto sent = MyAPI::_callerAccountRequest(MyAPI::currentBase() + "/free-vpn/" + action, scope,
                                             std::move(args));
    response = co_await sent;
  } catch (...) {
    error = std::current_exception();
  }
  if (!stillCurrent(scope, stillOwned)) co_return superseded();
  if (!error) co_return unwrap(action, *response);

  const HttpClientError* http = asHttpClientError(error);
  if (!http)
    co_return FreeVpnApiResult::failure(MyAPI::formatErrorForUser(error), failureCauseOf(error));
  kFreeVpnApiLog.debug("free tariff {} failed: {}", action, httpErrorKindName(http->kind()));
  if (!http->response()) {
    co_return FreeVpnApiResult::failure(MyAPI::formatErrorForUser(error), failureCauseOf(error),
                                        std::string(kFreeNetwork));
  }
  const nlohmann::json& body = withinJsonDepth(http->response()->data());
  co_return freeFailure(reasonOf(body).value_or(kFreeUnavailable), body, failureCauseOf(error));
}

}  // namespace quelvo
