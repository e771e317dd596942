// Making a share invitation: by link, or e-mailed by the backend.
#include <charconv>
#include <nlohmann/json.hpp>

#include "foundation/json_util.h"
#include "models/lenient_text.h"
#include "services/my_api/my_api.h"
#include "services/my_api/share_request.h"
#include "utils/whole_decimal.h"

namespace quelvo {
namespace {

// The id as the backend keeps it: a number when the whole text is one.
nlohmann::json shareInviteServiceId(const std::string& id) {
  // Both returns convert to JSON, but to different types: "42" leaves as the number 42, "svc-42"
  // stays a string.
  if (const std::optional<int64_t> n = wholeDecimal<int64_t>(id)) return *n;
  return id;
}

}  // namespace

// A 409 without a readable code counts as an inactive service. For other statuses the empty result
// hands the choice of text back to the exchange.
std::optional<UserText> ShareApi::shareInviteStatusMessage(
    int status, const std::optional<nlohmann::json>& body) {
  if (status != 409) return std::nullopt;
  const nlohmann::json* code = body ? jsonMember(*body, "error_code") : nullptr;
  // The type test must come before get<std::string>(), which throws on a number or null. The
  // comparison is exact, unlike the substring search of _claimStatusMessage.
  if (code != nullptr && code->is_string() && code->get<std::string>() == "share_limit")
    return UserText::translated("share_limit_reached");
  return UserText::translated("share_service_inactive");
}

Task<DataOrFailure<ShareInviteCreated>> ShareApi::createShareInvite(
    ShareScope scope, std::optional<std::string> serviceId, std::optional<std::string> email) {
  nlohmann::json body = {{"scope", std::string(shareScopeName(scope))}};
  // An absent or empty id leaves the key out altogether instead of sending null or "".
  if (serviceId && !serviceId->empty()) body["service_id"] = shareInviteServiceId(*serviceId);
  if (email) {
    const std::string address = trimText(*email);
    // An address of spaces only trims to nothing, and the invitation is then created as if no
    // address had been given.
    if (!address.empty()) body["email"] = address;
  }
  // The finished body is kept in the lambda and only read there, so a second call posts the same
  // invitation.
  ShareSend send = [body = std::move(body)]() {
    return MyAPI::_client().post(MyAPI::currentBase() + "/shares/invites",
                                 RequestBody::ofJson(body), _shareAuth());
  };
  ShareParse<ShareInviteCreated> parse = [](const std::optional<nlohmann::json>& answer) {
    return ShareInviteCreated::fromJson(answer ? *answer : nlohmann::json::object());
  };
  return _shareRequest<ShareInviteCreated>(std::move(send), std::move(parse),
                                           shareInviteStatusMessage);
}

}  // namespace quelvo
