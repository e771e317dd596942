#include "services/my_api/device_approval_api.h"

#include <memory>

#include "foundation/json_util.h"
#include "localization/locale_format.h"
#include "localization/translations.h"
#include "models/lenient_text.h"
#include "services/my_api/device_id_header.h"
#include "services/my_api/my_api.h"
#include "services/my_api/share_request.h"

namespace quelvo {
namespace {

constexpr const char* kInfoPath = "/device-link/info";
constexpr const char* kApprovePath = "/device-link/approve";

UserText keyed(std::string_view key) { return UserText::translated(std::string(key)); }

std::string errorCodeOf(const std::optional<nlohmann::json>& body) {
  if (!body) return {};
  if (const nlohmann::json* code = jsonMember(*body, "error_code"); code && !code->is_null())
    return jsonText(*code);
  if (const nlohmann::json* code = jsonMember(*body, "error"); code && !code->is_null())
    return jsonText(*code);
  return {};
}

ShareSend approveSend(std::string code, HttpHeaders deviceHeader, nlohmann::json body) {
  body["code"] = std::move(code);
  return [deviceHeader = std::move(deviceHeader), body = std::move(body)]() {
    Options options = ShareApi::_shareAuth();
    for (const auto& [name, value] : deviceHeader.lines()) options.headers.set(name, value);
    return MyAPI::_client().post(MyAPI::currentBase() + kApprovePath, RequestBody::ofJson(body),
                                 std::move(options));
  };
}

Task<DataOrFailure<Nothing>> approve(std::string code, bool deny) {
  const HttpHeaders deviceHeader = co_await deviceIdHeader();
  ShareSend send = approveSend(std::move(code), deviceHeader, {{"deny", deny}});
  ShareParse<Nothing> ignore = [](const std::optional<nlohmann::json>&) { return Nothing{}; };
  Task<DataOrFailure<Nothing>> request = ShareApi::_shareRequest<Nothing>(
      std::move(send), std::move(ignore), DeviceApprovalApi::_deviceLinkStatusMessage);
  co_return co_await request;
}

Task<LoginMatchResult> approveMatch(std::string code, std::string match) {
  const HttpHeaders deviceHeader = co_await deviceIdHeader();
  ShareSend send =
      approveSend(std::move(code), deviceHeader, {{"deny", false}, {"match_code", match}});
  auto recorded = std::make_shared<std::string>();
  ShareStatusFailure statusFailure = [recorded](int status,
                                                const std::optional<nlohmann::json>& body) {
    const nlohmann::json* code = body ? jsonMember(*body, "error_code") : nullptr;
    *recorded = code && !code->is_null() ? jsonText(*code) : std::string();
    return DeviceApprovalApi::_deviceLinkStatusMessage(status, body);
  };
  ShareParse<Nothing> ignore = [](const std::optional<nlohmann::json>&) { return Nothing{}; };
  Task<DataOrFailure<Nothing>> request = ShareApi::_shareRequest<Nothing>(
      std::move(send), std::move(ignore), std::move(statusFailure));
  const DataOrFailure<Nothing> result = co_await request;
  if (result.isSuccess()) co_return LoginMatchResult{LoginMatchOutcome::approved, std::nullopt};
  if (*recorded == "match_mismatch")
    co_return LoginMatchResult{LoginMatchOutcome::mismatch, std::nullopt};
  co_return LoginMatchResult{LoginMatchOutcome::failed, result.message()};
}

}  // namespace

Task<DataOrFailure<DeviceLinkInfo>> DeviceApprovalApi::deviceLinkInfo(std::string code) {
  ShareSend send = [normalised = _deviceLinkCode(code)]() {
    return MyAPI::_client().get(MyAPI::currentBase() + kInfoPath, ShareApi::_shareAuth(),
                                {{"code", normalised}});
  };
  ShareParse<DeviceLinkInfo> parse = [](const std::optional<nlohmann::json>& body) {
    return DeviceLinkInfo::fromJson(body ? *body : nlohmann::json::object());
  };
  return ShareApi::_shareRequest<DeviceLinkInfo>(std::move(send), std::move(parse),
                                                 _deviceLinkStatusMessage);
}

Task<DataOrFailure<Nothing>> DeviceApprovalApi::approveDeviceLink(std::string code, bool deny) {
  return approve(_deviceLinkCode(code), deny);
}

Task<LoginMatchResult> DeviceApprovalApi::approveLoginMatch(std::string code, std::string match) {
  return approveMatch(_deviceLinkCode(code), std::move(match));
}

std::optional<UserText> DeviceApprovalApi::_deviceLinkStatusMessage(
    int status, const std::optional<nlohmann::json>& body) {
  const std::string code = errorCodeOf(body);
  if (code == "same_device") return keyed(TrKey("login_approval_error_same_device"));
  if (code == "match_required") return keyed(TrKey("login_approval_error_match_required"));
  if (code == "match_mismatch") return keyed(TrKey("login_approval_match_denied_title"));
  switch (status) {
    case 400:
    case 422:
      return keyed(TrKey("device_link_error_bad_code"));
    case 401:
      return keyed(TrKey("device_link_error_unauthorized"));
    case 404:
      return keyed(TrKey("device_link_error_not_found"));
    case 409:
      return keyed(TrKey("device_link_error_used"));
    default:
      break;
  }
  if (status >= 400) return keyed(TrKey("device_link_error_generic"));
  return std::nullopt;
}

std::string DeviceApprovalApi::_deviceLinkCode(const std::string& code) {
  return upperCaseCode(trimText(code));
}

}  // namespace quelvo
