// ShareLoadApi::getServiceShareLoad: the load report of a shared service. Only a success envelope
// whose data reads as a load counts; everything else is "unexpected_error". A 401 refreshes the
// token once and repeats once.
#include "services/my_api/share_load_api.h"

#include <nlohmann/json.hpp>

#include "foundation/json_util.h"
#include "services/my_api/service_request.h"
#include "services/my_api/success_envelope.h"

namespace quelvo {

Task<DataOrFailure<ShareLoad>> ShareLoadApi::getServiceShareLoad(std::string serviceId) {
  using Result = DataOrFailure<ShareLoad>;
  if (serviceId.empty()) co_return Result::failure(UserText::of("service_id is required"));
  Options options;
  Task<ServiceExchange> exchanging = serviceExchange(servicePath(serviceId, "/load"), options);
  const ServiceExchange exchange = co_await exchanging;
  if (!exchange.reply) {
    co_return Result::failure(UserText::translated("unexpected_error"),
                              failureCauseOf(exchange.error));
  }
  const nlohmann::json& body = withinJsonDepth(exchange.reply->data());
  const nlohmann::json* data = body.is_object() ? jsonMember(body, "data") : nullptr;
  if (exchange.reply->status >= 200 && exchange.reply->status < 300 && saysSuccess(body) &&
      data != nullptr) {
    if (std::optional<ShareLoad> load = ShareLoad::fromJson(RecordJson(*data)))
      co_return Result::data(*load);
  }
  co_return Result::failure(UserText::translated("unexpected_error"));
}

}  // namespace quelvo
