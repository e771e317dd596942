// LinkSignInApi: the start and poll requests of sign-in by login approval and by QR code.
#include "services/my_api/link_sign_in_api.h"

#include "foundation/cancellation.h"
#include "foundation/json_util.h"
#include "foundation/log.h"
#include "models/lenient_text.h"
#include "services/my_api/call_support.h"
#include "services/my_api/device_id_header.h"
#include "services/my_api/string_member.h"

namespace quelvo {
namespace {

constexpr Logger kLinkSignInApiLog("DEVICE_LINK");

const nlohmann::json* dataOf(const nlohmann::json& reply) {
  const nlohmann::json* data = jsonMember(reply, "data");
  return data != nullptr && data->is_object() ? data : nullptr;
}

// The fields both kinds share; the caller has checked the ids. Nothing when a number is malformed.
std::optional<DeviceLinkStart> withTimes(DeviceLinkStart start, const nlohmann::json& data,
                                         std::chrono::seconds defaultLife) {
  const auto life = deviceLinkSeconds(data, "expires_in", defaultLife);
  const auto interval = deviceLinkSeconds(data, "interval", kDeviceLinkDefaultInterval);
  if (!life || !interval) return std::nullopt;
  start.expiresIn = std::max(*life, kDeviceLinkMinLife);
  start.interval = std::max(*interval, kDeviceLinkMinInterval);
  return start;
}

}  // namespace

PushTokenProvider& LinkSignInApi::loginApprovalPushToken() {
  static PushTokenProvider provider = &LinkSignInApi::_noPushToken;
  return provider;
}

Task<std::optional<std::string>> LinkSignInApi::_noPushToken() {
  return readyTask(std::optional<std::string>());
}

nlohmann::ordered_json LinkSignInApi::loginApprovalStartBody(
    const std::string& deviceName, const std::string& email,
    const std::optional<std::string>& pushToken, const std::string& deviceSecret) {
  nlohmann::ordered_json body;
  body["email"] = trimText(email);
  body["device_secret"] = deviceSecret;
  body["device_name"] = deviceName;
  if (pushToken) {
    const std::string token = trimText(*pushToken);
    if (!token.empty()) body["push_token"] = token;
  }
  body["number_match"] = true;
  return body;
}

std::optional<DeviceLinkStart> LinkSignInApi::parseLoginApprovalStart(const nlohmann::json& reply) {
  const nlohmann::json* data = dataOf(reply);
  if (data == nullptr) return std::nullopt;
  auto linkId = stringMember(*data, "link_id");
  auto userCode = stringMember(*data, "user_code");
  if (!linkId || !userCode) return std::nullopt;
  DeviceLinkStart start{.linkId = std::move(*linkId), .userCode = std::move(*userCode)};
  if (const nlohmann::json* url = jsonMember(*data, "verify_url")) start.verifyUrl = jsonText(*url);
  if (const nlohmann::json* match = jsonMember(*data, "match_code"))
    start.matchCode = trimText(jsonText(*match));
  return withTimes(std::move(start), *data, kLoginApprovalDefaultLife);
}

std::optional<DeviceLinkStart> LinkSignInApi::_parseDeviceLinkStart(const nlohmann::json& reply) {
  const nlohmann::json* data = dataOf(reply);
  if (data == nullptr) return std::nullopt;
  auto linkId = stringMember(*data, "link_id");
  auto userCode = stringMember(*data, "user_code");
  auto verifyUrl = stringMember(*data, "verify_url");
  if (!linkId || !userCode || !verifyUrl) return std::nullopt;
  DeviceLinkStart start{.linkId = std::move(*linkId),
                        .userCode = std::move(*userCode),
                        .verifyUrl = std::move(*verifyUrl)};
  return withTimes(std::move(start), *data, kDeviceLinkDefaultLife);
}

Task<std::optional<DeviceLinkStart>> LinkSignInApi::startLoginApproval(
    AuthenticationAttemptPtr attempt, std::string deviceName, std::string email,
    std::string deviceSecret) {
  if (!attempt || !attempt->isCurrent()) co_return std::nullopt;
  std::optional<std::string> pushToken;
  try {
    if (const PushTokenProvider provider = loginApprovalPushToken()) {
      Task<std::optional<std::string>> asking = provider();
      pushToken = co_await asking;
    }
  } catch (...) {
    rethrowIfCancelled();
    pushToken.reset();  // no token is as good as a failed one
  }
  std::exception_ptr error;
  try {
    Task<HttpHeaders> deviceHeader = deviceIdHeader();
    const HttpHeaders header = co_await deviceHeader;
    if (!attempt->isCurrent()) co_return std::nullopt;
    Options options = MyAPI::_authenticationOptions(attempt);
    for (const auto& [name, value] : header.lines()) options.headers.set(name, value);
    Task<HttpResponse> sending = call_support::postJson(
        "/login-approval/start", loginApprovalStartBody(deviceName, email, pushToken, deviceSecret),
        options);
    const HttpResponse reply = co_await sending;
    if (!attempt->isCurrent()) co_return std::nullopt;
    auto start = parseLoginApprovalStart(reply.data());
    if (!start) kLinkSignInApiLog.warn("login approval start: malformed reply");
    co_return start;
  } catch (...) {
    rethrowIfCancelled();
    error = std::current_exception();
  }
  kLinkSignInApiLog.warn("login approval start failed: {}", call_support::errorText(error));
  co_return std::nullopt;
}

Task<std::optional<DeviceLinkStart>> LinkSignInApi::startDeviceLink(
    AuthenticationAttemptPtr attempt, std::string deviceName, std::string deviceSecret) {
  if (!attempt || !attempt->isCurrent()) co_return std::nullopt;
  std::exception_ptr error;
  try {
    nlohmann::ordered_json body;
    body["device_secret"] = std::move(deviceSecret);
    body["device_name"] = std::move(deviceName);
    Task<HttpResponse> sending =
        call_support::postJson("/device-link/start", body, MyAPI::_authenticationOptions(attempt));
    const HttpResponse reply = co_await sending;
    if (!attempt->isCurrent()) co_return std::nullopt;
    auto start = _parseDeviceLinkStart(reply.data());
    if (!start) kLinkSignInApiLog.warn("device link start: malformed reply");
    co_return start;
  } catch (...) {
    rethrowIfCancelled();
    error = std::current_exception();
  }
  kLinkSignInApiLog.warn("device link start failed: {}", call_support::errorText(error));
  co_return std::nullopt;
}

Task<std::string> LinkSignInApi::pollDeviceLink(AuthenticationAttemptPtr attempt,
                                                std::string linkId, std::string deviceSecret) {
  if (!attempt || !attempt->isCurrent()) co_return "error";
  std::exception_ptr error;
  try {
    nlohmann::ordered_json body;
    body["link_id"] = std::move(linkId);
    body["device_secret"] = std::move(deviceSecret);
    Task<HttpResponse> sending =
        call_support::postJson("/device-link/poll", body, MyAPI::_authenticationOptions(attempt));
    const HttpResponse reply = co_await sending;
    const nlohmann::json* data = dataOf(reply.data());
    if (!attempt->isCurrent() || data == nullptr) co_return "error";
    const auto status = stringMember(*data, "status");
    if (!status) co_return "error";
    if (*status != "approved") co_return *status;
    const nlohmann::json* named = jsonMember(*data, "access_token");
    auto access = named != nullptr && !named->is_null() ? stringMember(*data, "access_token")
                                                        : stringMember(*data, "token");
    if (!access || access->empty()) co_return "error";
    std::optional<std::string> refresh;
    if (const nlohmann::json* given = jsonMember(*data, "refresh_token");
        given != nullptr && !given->is_null()) {
      if (!given->is_string()) co_return "error";
      refresh = given->get<std::string>();
    } else {
      refresh = MyAPI::_extractRefreshToken(reply);
    }
    Task<bool> adopting = MyAPI::_adoptTokens(std::move(*access), std::move(refresh), attempt);
    if (!co_await adopting) co_return "error";
    attempt->complete();
    co_return "approved";
  } catch (...) {
    rethrowIfCancelled();
    error = std::current_exception();
  }
  kLinkSignInApiLog.debug("device link poll failed: {}", call_support::errorText(error));
  co_return "error";
}

}  // namespace quelvo
