// ChangeIpApi::changeServiceIp: asks the backend for a new public address of a service's server.
// A 200 is success whatever its body; a refusal as too soon is a cooldown with the seconds the
// backend asks for; a 401 refreshes the token once and repeats once. It never throws.
#include "services/my_api/change_ip_api.h"

#include <nlohmann/json.hpp>

#include "foundation/cancellation.h"
#include "foundation/json_util.h"
#include "localization/translations.h"
#include "models/lenient_text.h"
#include "services/my_api/call_support.h"
#include "services/my_api/http/http_error.h"
#include "services/my_api/service_api.h"
#include "services/my_api/service_request.h"
#include "services/vpn_restart/vpn_restart.h"

namespace quelvo {
namespace {

constexpr const char* kChangeIpSuffix = "/change-ip";

// The outcome of one send: either `response` or `error` is set.
struct ChangeIpCallSent {
  std::optional<HttpResponse> response;  // a 2xx reply the client handed over
  std::exception_ptr error;
};

// Reads the access token anew for each send, so the repeat after a refresh does not reuse the
// value the first send was built with. Failures come back as a value, which lets the caller's loop
// decide on them outside a catch block, where co_await is not allowed.
Task<ChangeIpCallSent> changeIpCallSendOnce(const std::string& path) {
  ChangeIpCallSent out;
  try {
    Options options;
    options.method = "POST";
    options.headers.set("Authorization", "Bearer " + MyAPI::_accessToken().value_or(""));
    Task<HttpResponse> sending = MyAPI::_client().request(MyAPI::currentBase() + path, options);
    out.response = co_await sending;
  } catch (...) {
    // A cancellation has to keep unwinding; stored in `error` it would turn into an ordinary
    // failure text.
    rethrowIfCancelled();
    out.error = std::current_exception();
  }
  co_return out;
}

// Gives nothing for a body that is no object and for a missing or null message, so that callers
// can fall back to another text.
std::optional<std::string> bodyMessage(const nlohmann::json& body) {
  const nlohmann::json& b = withinJsonDepth(body);
  if (!b.is_object()) return std::nullopt;
  const nlohmann::json* message = jsonMember(b, "message");
  if (message == nullptr || message->is_null()) return std::nullopt;
  return jsonText(*message);
}

// The code must be a string and match exactly; a numeric code is no match.
bool isTooSoon(const nlohmann::json& body) {
  const nlohmann::json* code = body.is_object() ? jsonMember(body, "error_code") : nullptr;
  return code != nullptr && code->is_string() && code->get<std::string>() == "change_ip_too_soon";
}

std::string textOf(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& thrown) {
    return thrown.what();
  } catch (...) {
  }
  return tr("unexpected_error");
}

}  // namespace

Task<ChangeIpResult> ChangeIpApi::changeServiceIp(std::string serviceId) {
  if (serviceId.empty()) co_return ChangeIpResult::failure("service_id is required");
  const std::string path = servicePath(serviceId, kChangeIpSuffix);
  try {
    for (int attempt = 0;; ++attempt) {
      Task<ChangeIpCallSent> sending = changeIpCallSendOnce(path);
      const ChangeIpCallSent sent = co_await sending;
      if (sent.response) {
        // Other replies handed over as a response, such as a 202, end as a failure with their
        // message.
        if (sent.response->status == 200) co_return ChangeIpResult::succeeded();
        co_return ChangeIpResult::failure(
            bodyMessage(sent.response->data()).value_or("Unexpected response"));
      }
      const HttpClientError* e = asHttpClientError(sent.error);
      if (e == nullptr) co_return ChangeIpResult::failure(textOf(sent.error));
      // A failed refresh, or a 401 on the second pass, falls through and is reported from the
      // 401's own body.
      if (e->status() == std::optional<int>(401) && attempt == 0) {
        Task<RefreshOutcome> refreshing = call_support::refreshOnce();
        const RefreshOutcome refreshed = co_await refreshing;
        if (refreshed.success) continue;
      }
      // `raw` is a local because `body` is a reference that may point into it. An error without a
      // response gives a null value, which matches none of the body checks and ends at the error's
      // own text.
      const nlohmann::json raw = e->response() ? e->response()->data() : nlohmann::json();
      const nlohmann::json& body = withinJsonDepth(raw);
      // The specific refusals are tested before the general message, as these bodies may carry a
      // message too and would otherwise lose their cooldown or translated text.
      if (isTooSoon(body)) {
        const std::optional<std::string> header =
            e->response() ? e->response()->headers.get("retry-after") : std::nullopt;
        co_return ChangeIpResult::cooldown(parseRetryAfterSeconds(&body, header));
      }
      if (ServiceApi::_isRestartRunningRefusal(body))
        co_return ChangeIpResult::failure(tr("restart_vpn_running_other_action"));
      if (auto message = bodyMessage(body)) co_return ChangeIpResult::failure(*message);
      // The fallback runs from the body's message to the error's message, then to what() when that
      // is empty.
      if (!e->message().empty()) co_return ChangeIpResult::failure(e->message());
      co_return ChangeIpResult::failure(e->what());
    }
  } catch (...) {
    rethrowIfCancelled();
    co_return ChangeIpResult::failure(textOf(std::current_exception()));
  }
}

}  // namespace quelvo
