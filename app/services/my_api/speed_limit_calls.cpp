// The speed limits of one share: read and changed, guest-wide or for one device.
#include <nlohmann/json.hpp>

#include "foundation/json_util.h"
#include "models/lenient_text.h"
#include "services/my_api/my_api.h"
#include "services/my_api/share_request.h"
#include "services/my_api/uri_component.h"

namespace quelvo {
namespace {

// application/x-www-form-urlencoded: a blank is "+", everything outside A-Z a-z 0-9 - . _ * is
// percent-encoded.
std::string speedLimitFormEncoded(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  // The bytes are read as unsigned: a negative char would give a negative index into kHex. UTF-8
  // text is encoded byte by byte.
  for (const unsigned char c : text) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
        c == '.' || c == '_' || c == '*') {
      out.push_back(static_cast<char>(c));
    } else if (c == ' ') {
      out.push_back('+');
    } else {
      out.push_back('%');
      // High half first: for the byte 0xC3, 12 gives "C" and 3 gives "3", hence "%C3".
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0xF]);
    }
  }
  return out;
}

// A reply without a body is parsed as an empty object, so fromJson alone decides what missing
// members mean.
ShareSpeedLimit speedLimitParsed(const std::optional<nlohmann::json>& body) {
  return ShareSpeedLimit::fromJson(body ? *body : nlohmann::json::object());
}

}  // namespace

// An empty id counts as none, and the path then gets no query at all. The id "a b/c" gives
// "?service_id=a+b%2Fc".
std::string ShareApi::_speedLimitQuery(const std::optional<std::string>& serviceId) {
  if (!serviceId || serviceId->empty()) return {};
  return "?service_id=" + speedLimitFormEncoded(*serviceId);
}

// Picks the text by status. The code matters just for 403, where it is searched for as a part of
// the text, so a longer code containing it matches too. Other cases return nothing and leave the
// choice of text to the caller.
std::optional<UserText> ShareApi::speedLimitStatusMessage(
    int status, const std::optional<nlohmann::json>& body) {
  std::optional<std::string> code;
  if (body) {
    const nlohmann::json* value = jsonMember(*body, "error_code");
    // A null "error_code" counts as missing, so "error" gets its turn.
    if (value == nullptr || value->is_null()) value = jsonMember(*body, "error");
    if (value != nullptr && !value->is_null()) code = jsonTextForm(*value);
  }
  if (status == 403 && code && code->find("speed_limit_unavailable") != std::string::npos)
    return UserText::translated("speed_limit_unavailable");
  if (status == 404) return UserText::translated("speed_limit_share_gone");
  if (status == 400) return UserText::translated("speed_limit_invalid");
  return std::nullopt;
}

Task<DataOrFailure<ShareSpeedLimit>> ShareApi::getShareSpeedLimit(
    int64_t shareId, std::optional<std::string> serviceId) {
  // The path is built now and owned by the closure, which can therefore outlive this call. Base
  // and authorization are read inside it, at the moment of sending.
  ShareSend send = [path = "/shares/" + std::to_string(shareId) + "/speed-limit" +
                           _speedLimitQuery(serviceId)]() {
    return MyAPI::_client().get(MyAPI::currentBase() + path, _shareAuth());
  };
  return _shareRequest<ShareSpeedLimit>(std::move(send), speedLimitParsed, speedLimitStatusMessage);
}

Task<DataOrFailure<ShareSpeedLimit>> ShareApi::putShareSpeedLimit(
    int64_t shareId, SpeedLimit limit, std::optional<std::string> deviceId,
    std::optional<std::string> serviceId) {
  std::string path = "/shares/" + std::to_string(shareId);
  // The device id is one path segment ("a b/c" is "a%20b%2Fc").
  if (deviceId) path += "/devices/" + encodeUriComponent(*deviceId);
  path += "/speed-limit" + _speedLimitQuery(serviceId);
  // Raw, so the body keeps the written key order ("mode" first).
  ShareSend send = [path = std::move(path), body = limit.toJson().dump()]() {
    Options options = _shareAuth();
    options.method = "PUT";
    return MyAPI::_client().request(MyAPI::currentBase() + path, std::move(options),
                                    RequestBody::ofRaw(body, "application/json"));
  };
  return _shareRequest<ShareSpeedLimit>(std::move(send), speedLimitParsed, speedLimitStatusMessage);
}

}  // namespace quelvo
