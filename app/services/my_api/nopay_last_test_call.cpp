// The account's last trial without payment, through the main client because it needs the
// account's sign-in. The raw status and body go back; the trial reads them.
#include "services/my_api/nopay_last_test_call.h"

#include <nlohmann/json.hpp>

#include "foundation/json_util.h"
#include "foundation/log.h"
#include "services/my_api/http/http_error.h"
#include "services/my_api/http/request_options.h"
#include "services/my_api/my_api.h"

namespace quelvo {

namespace {
constexpr Logger kNopayLastTestCallLog("MyAPI");
}  // namespace

Task<std::optional<NopayLastTestReply>> MyAPI::nopayLastTest(
    std::optional<AccountRequestScope> accountScope) {
  // The scope is fixed before the first wait, so every later step and the final check refer to the
  // same account even if the user switches meanwhile.
  const AccountRequestScope scope = accountScope ? *accountScope : captureAccountRequestScope();
  if (!scope.accessToken()) co_return std::nullopt;
  std::optional<HttpResponse> reply;
  std::optional<int> failedStatus;
  try {
    if (const auto& ready = hooks().endpoint.ready) {
      Task<std::string> chosen = ready();
      co_await chosen;
    }
    // Built only after the endpoint wait, as currentBase() is too. A scope superseded during that
    // wait makes _accountOptions throw, and the handler below ends the call with nothing.
    Options options = _accountOptions(scope);
    options.method = "GET";
    Task<HttpResponse> sending =
        _client().request(currentBase() + "/nopay/last-test", std::move(options), RequestBody());
    reply = co_await sending;
  } catch (const HttpClientError& e) {
    failedStatus = e.status();
  } catch (const std::exception& e) {
    kNopayLastTestCallLog.debug("last trial lookup failed: {}", e.what());
  }
  // Tested before the failed status is looked at as well, so neither a body nor an error status of
  // a former account gets out.
  if (!scope.isCurrent()) co_return std::nullopt;
  if (!reply) {
    // A 404 comes back as no body with status 404, while a failure without a status gives nothing.
    if (failedStatus) co_return NopayLastTestReply{std::nullopt, *failedStatus};
    co_return std::nullopt;
  }
  NopayLastTestReply answer;
  answer.status = reply->status;
  if (reply->hasJson()) {
    const nlohmann::json& body = withinJsonDepth(*reply->json);
    // {"data":{"a":1}} yields {"a":1}; {"a":1} and {"data":[]} yield the whole object; an array
    // yields the status alone.
    const nlohmann::json* data = body.is_object() ? jsonMember(body, "data") : nullptr;
    if (data != nullptr && data->is_object()) {
      answer.body = *data;
    } else if (body.is_object()) {
      answer.body = body;
    }
  }
  co_return answer;
}

}  // namespace quelvo
