#include "services/my_api/commerce_call_support.h"

#include <glib.h>

#include "foundation/cancellation.h"
#include "foundation/json_util.h"
#include "services/my_api/uri_component.h"
#include "utils/json_member_text.h"

namespace quelvo::commerce {

std::optional<std::string> memberText(const nlohmann::json& body, const char* key) {
  return jsonMemberText(body, key);
}

const nlohmann::json* dataObject(const HttpResponse& response) {
  const nlohmann::json* data = jsonMember(response.data(), "data");
  return data != nullptr && data->is_object() ? data : nullptr;
}

Task<Sent> sendCaller(std::string url, AccountRequestScope scope, CallerRequestArgs args) {
  Sent out;
  try {
    auto sent = MyAPI::_callerAccountRequest(std::move(url), std::move(scope), std::move(args));
    out.response = co_await sent;
  } catch (...) {
    rethrowIfCancelled();
    out.error = std::current_exception();
  }
  co_return out;
}

Task<Sent> sendCaller(std::string url, AccountRequestScope scope, OwnerTest isCurrent,
                      std::string method, HttpHeaders headers, RequestBody body) {
  CallerRequestArgs args;
  args.method = std::move(method);
  args.isCurrent = std::move(isCurrent);
  args.headers = std::move(headers);
  args.data = std::move(body);
  return sendCaller(std::move(url), std::move(scope), std::move(args));
}

std::string serviceUrl(const std::string& serviceId, std::string_view suffix) {
  return MyAPI::currentBase() + "/services/" + encodeUriSegment(serviceId) + std::string(suffix);
}

}  // namespace quelvo::commerce
