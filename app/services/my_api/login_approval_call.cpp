// DeviceApprovalApi::loginApprovalPending: the approval codes that wait for this device.
#include <nlohmann/json.hpp>

#include "services/my_api/device_approval_api.h"
#include "services/my_api/device_id_header.h"
#include "services/my_api/share_request.h"

namespace quelvo {
namespace {

Task<DataOrFailure<std::vector<std::string>>> loginApprovalCall() {
  const HttpHeaders deviceHeader = co_await deviceIdHeader();
  const std::string url = MyAPI::currentBase() + "/login-approval/pending";
  ShareSend send = [url, deviceHeader]() {
    Options options = ShareApi::_shareAuth();
    for (const auto& [name, value] : deviceHeader.lines()) options.headers.set(name, value);
    return MyAPI::_client().request(url, std::move(options));
  };
  // The share path hands over the "data" object when there is one.
  ShareParse<std::vector<std::string>> parse = [](const std::optional<nlohmann::json>& body) {
    return body ? DeviceApprovalApi::_pendingCodes(*body) : std::vector<std::string>{};
  };
  auto request =
      ShareApi::_shareRequest<std::vector<std::string>>(std::move(send), std::move(parse));
  co_return co_await request;
}

}  // namespace

Task<DataOrFailure<std::vector<std::string>>> DeviceApprovalApi::loginApprovalPending() {
  return loginApprovalCall();
}

std::vector<std::string> DeviceApprovalApi::_pendingCodes(const nlohmann::json& body) {
  std::vector<std::string> codes;
  if (!body.is_object() || !body.contains("requests") || !body["requests"].is_array()) return codes;
  for (const auto& entry : body["requests"]) {
    if (!entry.is_object()) continue;
    const auto it = entry.find("code");
    if (it == entry.end() || it->is_null()) continue;
    codes.push_back(jsonText(*it));
  }
  return codes;
}

}  // namespace quelvo
