// ServerReinstallApi::reinstallService: asks the backend to reinstall a service's server. A refusal
// while a restart runs has its own text; a 401 refreshes the token once and repeats once; it never
// throws.
#include "services/my_api/server_reinstall_api.h"

#include <nlohmann/json.hpp>

#include "foundation/cancellation.h"
#include "foundation/json_util.h"
#include "localization/translations.h"
#include "models/lenient_text.h"
#include "services/my_api/call_support.h"
#include "services/my_api/http/http_error.h"
#include "services/my_api/service_api.h"
#include "services/my_api/success_envelope.h"

namespace quelvo {
namespace {

constexpr const char* kReinstallPath = "/services/reinstall";

// Carries the outcome of one send as a value. The error is stored rather than thrown because
// reinstallService may have to await a token refresh, which C++ does not allow inside a catch
// block.
struct ServerReinstallCallSent {
  std::optional<HttpResponse> response;  // a reply the client handed over
  std::exception_ptr error;
};

// Builds the headers anew on each call, so the repeat after a refresh reads the access token again
// instead of reusing the refused one.
Task<ServerReinstallCallSent> sendOnce(std::string body) {
  ServerReinstallCallSent out;
  try {
    Options options;
    options.method = "POST";
    options.headers.set("Content-Type", "application/json");
    options.headers.set("Authorization", "Bearer " + MyAPI::_accessToken().value_or(""));
    options.headers.set("X-Quelvo-Capabilities", "kestrix_extra_port");
    auto sending =
        MyAPI::_client().request(MyAPI::currentBase() + kReinstallPath, std::move(options),
                                 RequestBody::ofRaw(std::move(body), "application/json"));
    out.response = co_await sending;
  } catch (...) {
    // A cancellation must leave as an exception; stored in the result it would be turned into an
    // ordinary failure text.
    rethrowIfCancelled();
    out.error = std::current_exception();
  }
  co_return out;
}

// Gives no text for a body that is no object or whose "message" is absent or null, which lets the
// caller choose its own fallback.
std::optional<UserText> bodyMessage(const nlohmann::json& body) {
  const nlohmann::json& b = withinJsonDepth(body);
  if (!b.is_object()) return std::nullopt;
  const nlohmann::json* message = jsonMember(b, "message");
  if (message == nullptr || message->is_null()) return std::nullopt;
  return UserText::of(jsonText(*message));
}

// Both the status and the body must agree: a 200 whose body does not report success is treated as
// a refusal.
bool isSuccess(const HttpResponse& response) {
  return response.status == 200 && saysSuccess(withinJsonDepth(response.data()));
}

}  // namespace

nlohmann::json ReinstallServiceRequest::toJson() const {
  return nlohmann::json{{"service_id", trimText(serviceId)}};
}

Task<DataOrFailure<Nothing>> ServerReinstallApi::reinstallService(std::string serviceId) {
  using Result = DataOrFailure<Nothing>;
  // Trimmed before the empty test, so an id of spaces alone is refused without a request.
  const std::string id = trimText(serviceId);
  if (id.empty()) co_return Result::failure(UserText::of("service_id is required"));
  const std::string body = ReinstallServiceRequest{id}.toJson().dump();
  // The loop has no limit of its own; the test for attempt 0 ends it. A first 401 with a
  // successful refresh continues with attempt 1, where a second 401 falls through to the final
  // failure.
  for (int attempt = 0;; ++attempt) {
    auto sending = sendOnce(body);
    const ServerReinstallCallSent sent = co_await sending;
    if (sent.response) {
      if (isSuccess(*sent.response)) co_return Result::data();
      co_return Result::failure(
          bodyMessage(sent.response->data()).value_or(UserText::translated("unexpected_error")));
    }
    const FailureCause cause = failureCauseOf(sent.error);
    const HttpClientError* e = asHttpClientError(sent.error);
    if (e == nullptr) {
      // The stored error is thrown again only to read its text, since an exception_ptr cannot be
      // inspected directly.
      try {
        std::rethrow_exception(sent.error);
      } catch (const std::exception& thrown) {
        co_return Result::failure(UserText::of(thrown.what()), cause);
      } catch (...) {
        rethrowIfCancelled();
      }
      co_return Result::failure(UserText::translated("unexpected_error"), cause);
    }
    // Without a reply this is null JSON, so no message is found and the text comes from the
    // status, or from 0 when there is none.
    const nlohmann::json body = e->response() ? e->response()->data() : nlohmann::json();
    // Tested ahead of the status, so a running restart keeps its own text and does not trigger a
    // token refresh.
    if (ServiceApi::_isRestartRunningRefusal(withinJsonDepth(body)))
      co_return Result::failure(UserText::translated("restart_vpn_running_other_action"), cause);
    if (e->status() == std::optional<int>(401) && attempt == 0) {
      auto refreshing = call_support::refreshOnce();
      const RefreshOutcome refreshed = co_await refreshing;
      if (refreshed.success) continue;
      co_return Result::failure(
          refreshed.message.value_or(UserText::translated("unauthorized_please_try_again")), cause);
    }
    co_return Result::failure(
        bodyMessage(body).value_or(MyAPI::_getErrorMessage(e->status().value_or(0))), cause);
  }
}

}  // namespace quelvo
