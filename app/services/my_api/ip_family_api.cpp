// IpFamilyApi::setIpFamily: PUT "/services/<id>/ip-family" with the two requested families. No
// account scope (the sections only check that they are still shown); one repeat after a 401 and
// a successful refresh; it never throws.
#include "services/my_api/ip_family_api.h"

#include <nlohmann/json.hpp>

#include "foundation/cancellation.h"
#include "foundation/json_util.h"
#include "localization/translations.h"
#include "services/my_api/call_failures.h"
#include "services/my_api/call_support.h"
#include "services/my_api/commerce_call_support.h"
#include "services/my_api/success_envelope.h"

namespace quelvo {
namespace {

std::string_view refusalKey(std::string_view code) {
  if (code == "at_least_one_family_required") return TrKey("ip_family_error_at_least_one_required");
  if (code == "ipv4_disable_unsupported") return TrKey("ip_family_error_ipv4_disable_unsupported");
  if (code == "ipv6_not_available") return TrKey("ip_family_error_ipv6_not_available");
  return TrKey("unexpected_error");
}

// The refusal code's text first, then the body's "message".
std::optional<UserText> replyMessage(const nlohmann::json& body) {
  const nlohmann::json& b = withinJsonDepth(body);
  if (!b.is_object()) return std::nullopt;
  if (auto code = commerce::memberText(b, "error_code"))
    return UserText::translated(std::string(refusalKey(*code)));
  if (auto message = commerce::memberText(b, "message")) return UserText::of(*message);
  return std::nullopt;
}

Options putOptions() {
  Options options;
  options.method = "PUT";
  options.headers.set("Content-Type", "application/json");
  options.headers.set("Authorization", "Bearer " + MyAPI::_accessToken().value_or(""));
  options.headers.set("X-Quelvo-Capabilities", "kestrix_extra_port");
  return options;
}

using IpFamilyCallsResult = DataOrFailure<IpFamilyPreference>;

// A reply the client accepted.
IpFamilyCallsResult replyResult(const HttpResponse& response) {
  const nlohmann::json* data = commerce::dataObject(response);
  if (data != nullptr && succeededReply(response)) {
    try {
      return IpFamilyCallsResult::data(IpFamilyPreference::fromJson(RecordJson(*data)));
    } catch (const std::exception& e) {
      return IpFamilyCallsResult::failure(UserText::of(e.what()),
                                          failureCauseOf(std::current_exception()));
    }
  }
  return IpFamilyCallsResult::failure(
      replyMessage(response.data()).value_or(UserText::translated("unexpected_error")), response);
}

// An error of the client: the body's refusal or message, else the status text, else the
// description of the network failure.
IpFamilyCallsResult errorResult(const std::exception_ptr& error) {
  if (const HttpClientError* e = asHttpClientError(error)) {
    if (e->response()) {
      if (auto message = replyMessage(e->response()->data()))
        return IpFamilyCallsResult::failure(*message, *e);
      return IpFamilyCallsResult::failure(MyAPI::_getErrorMessage(e->status().value_or(0)), *e);
    }
    return IpFamilyCallsResult::failure(MyAPI::formatErrorForUser(error), *e);
  }
  return commerce::otherFailure<IpFamilyPreference>(error);
}

}  // namespace

Task<DataOrFailure<IpFamilyPreference>> IpFamilyApi::setIpFamily(std::string serviceId,
                                                                 bool ipv4Enabled,
                                                                 bool ipv6Enabled) {
  if (serviceId.empty())
    co_return IpFamilyCallsResult::failure(UserText::of("service_id is required"));
  nlohmann::ordered_json fields;
  fields["ipv4_enabled"] = ipv4Enabled;
  fields["ipv6_enabled"] = ipv6Enabled;
  const std::string body = fields.dump();
  // The id goes in as one escaped path segment, whatever it holds.
  const std::string url = commerce::serviceUrl(serviceId, "/ip-family");
  for (int attempt = 0;; ++attempt) {
    std::optional<HttpResponse> response;
    std::exception_ptr error;
    try {
      auto sent =
          MyAPI::_client().request(url, putOptions(), RequestBody::ofRaw(body, "application/json"));
      response = co_await sent;
    } catch (...) {
      rethrowIfCancelled();
      error = std::current_exception();
    }
    if (response) co_return replyResult(*response);
    const HttpClientError* httpError = asHttpClientError(error);
    if (httpError == nullptr || httpError->status() != std::optional<int>(401) || attempt > 0)
      co_return errorResult(error);
    Task<RefreshOutcome> refreshing = call_support::refreshOnce();
    const RefreshOutcome refreshed = co_await refreshing;
    if (!refreshed.success) {
      co_return IpFamilyCallsResult::failure(
          refreshed.message.value_or(UserText::translated("unauthorized_please_try_again")),
          failureCauseOf(error));
    }
  }
}

}  // namespace quelvo
