// AssistantApi::assistantRequest: the assistant's endpoints below the API base. No repeat after a
// 401 (a message post must not run twice), a long receive time-out for the model's answer, and
// only a schema 1 success envelope counts as a reply.
#include <nlohmann/json.hpp>

#include "features/oskel/oskel_models.h"
#include "foundation/json_util.h"
#include "services/my_api/assistant_api.h"
#include "services/my_api/commerce_call_support.h"
#include "services/my_api/state_error.h"

namespace quelvo {

// Sends one request for a fixed account scope and returns the "data" object of its reply, or
// throws. The scope and the caller's own test are checked again after the wait, before either an
// error or a reply is used, so a superseded request ends in StateError whatever the server said.
// HTTP errors that remain pass through oskelFailureFromDio, which marks only a failed or timed-out
// connection without a response as retryable; other error types leave unchanged.
OskelRequestFailure AssistantApi::oskelFailureFromDio(const HttpClientError& error) {
  const auto& response = error.response();
  if (!response && (error.kind() == HttpErrorKind::connectionError ||
                    error.kind() == HttpErrorKind::connectionTimeout)) {
    return OskelRequestFailure::retryableFailure();
  }
  if (!response) return OskelRequestFailure::fromResponse(std::nullopt, nullptr);
  const nlohmann::json& body = withinJsonDepth(response->data());
  return OskelRequestFailure::fromResponse(response->status, &body);
}

Task<nlohmann::json> AssistantApi::assistantRequest(std::string path, AssistantRequestArgs args) {
  const AccountRequestScope scope =
      args.accountScope ? *args.accountScope : MyAPI::captureAccountRequestScope();
  // Without a token the call ends here, before anything is sent.
  if (!scope.accessToken()) throw OskelFormatError("oskel_sign_in");
  const OwnerTest callerTest = args.isCurrent;
  const auto current = [scope, callerTest] { return commerce::stillCurrent(scope, callerTest); };

  CallerRequestArgs request;
  request.method = args.method;
  if (args.data) {
    request.data = commerce::orderedBody(*args.data);
    request.headers.set("Content-Type", "application/json");
  }
  request.isCurrent = [current]() -> std::optional<bool> { return current(); };
  request.retryAuth = false;
  request.receiveTimeout = kAssistantReceiveTimeout;
  auto sending =
      commerce::sendCaller(MyAPI::currentBase() + "/assistant/" + path, scope, std::move(request));
  const commerce::Sent sent = co_await sending;
  if (sent.error) {
    try {
      // The error arrives as a value and is rethrown so that the handler can pick out
      // HttpClientError by type.
      std::rethrow_exception(sent.error);
    } catch (const HttpClientError& e) {
      if (!current()) throw StateError(kAccountRequestSuperseded);
      throw oskelFailureFromDio(e);
    }
  }
  if (!current()) throw StateError(kAccountRequestSuperseded);
  const nlohmann::json& body = withinJsonDepth(sent.response->data());
  const nlohmann::json* data = jsonMember(body, "data");
  // The object test has to stand before body.value, which throws a type error on anything but an
  // object.
  if (!body.is_object() || body.value("status", nlohmann::json()) != "success" || !data ||
      !data->is_object()) {
    throw OskelFormatError("oskel_unavailable");
  }
  const nlohmann::json* schema = jsonMember(*data, "schema");
  // Only an integer 1 passes: 1.0, "1" and 2 are all refused, and the integer test keeps get from
  // throwing on a string.
  if (!schema || !schema->is_number_integer() || schema->get<int64_t>() != 1) {
    throw OskelFormatError("oskel_unavailable");
  }
  co_return *data;
}

}  // namespace quelvo
