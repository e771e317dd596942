#include "services/my_api/service_operation_api.h"

#include <nlohmann/json.hpp>

#include "foundation/json_util.h"
#include "models/lenient_text.h"
#include "services/my_api/active_services_api.h"
#include "services/my_api/commerce_call_support.h"
#include "services/my_api/my_api.h"
#include "services/my_api/service_request.h"

namespace quelvo {

Task<DataOrFailure<Nothing>> ServiceOperationApi::switchQueuedServiceRegion(std::string serviceId) {
  using Result = DataOrFailure<Nothing>;
  if (!MyAPI::_accessToken())
    co_return Result::expected(UserText::translated("session_expired_sign_in_again"));
  // A dot segment would be folded away by the URL parser and reach another endpoint.
  if (serviceId.empty() || serviceId == "." || serviceId == "..")
    co_return Result::failure(UserText::translated("unexpected_error"));
  const AccountRequestScope scope = MyAPI::captureAccountRequestScope();
  CallerRequestArgs args;
  args.method = "POST";
  args.acceptHttpStatus = true;
  args.headers.set("Accept", "application/json");
  auto sending = commerce::sendCaller(
      MyAPI::currentBase() + "/v1" + servicePath(serviceId, "/switch-queued-region"), scope,
      std::move(args));
  const commerce::Sent sent = co_await sending;
  if (!sent.response)
    co_return Result::failure(MyAPI::formatErrorForUser(sent.error), failureCauseOf(sent.error));
  const HttpResponse& response = *sent.response;
  if (response.status >= 200 && response.status < 300) {
    auto reading = ActiveServicesApi::getActiveServices({.accountScope = scope});
    co_await reading;
    co_return Result::data();
  }
  const nlohmann::json& body = withinJsonDepth(response.data());
  if (const nlohmann::json* message = body.is_object() ? jsonMember(body, "message") : nullptr;
      message != nullptr && message->is_string() &&
      !trimText(message->get_ref<const std::string&>()).empty()) {
    co_return Result::failure(UserText::of(message->get<std::string>()), response);
  }
  co_return Result::failure(UserText::translated("unexpected_error"), response);
}

}  // namespace quelvo
