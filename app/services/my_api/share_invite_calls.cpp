// The preview and the claim of a share invitation.
#include <nlohmann/json.hpp>

#include "foundation/json_util.h"
#include "models/lenient_text.h"
#include "services/my_api/my_api.h"
#include "services/my_api/share_request.h"

namespace quelvo {

// Serves both the preview and the claim. Returning nothing is not an error: the exchange then
// falls back to the body's "message" and after that to its general text for the status.
std::optional<UserText> ShareApi::_claimStatusMessage(int status,
                                                      const std::optional<nlohmann::json>& body) {
  switch (status) {
    case 403:
      return UserText::translated("accept_email_mismatch");
    case 404:
      return UserText::translated("accept_invalid");
    case 409: {
      const nlohmann::json* code = body ? jsonMember(*body, "error_code") : nullptr;
      // A missing body, a missing code and a null code all become empty text, which matches no
      // part below and ends as "accept_limit".
      const std::string text = code && !code->is_null() ? jsonTextForm(*code) : std::string();
      auto has = [&text](const char* part) { return text.find(part) != std::string::npos; };
      // The parts are searched anywhere in the code and the order decides: "own_share_exists"
      // gives "accept_own" although it also contains "exists". "already_claimed" gives
      // "accept_already", and "share_limit" falls through to "accept_limit".
      if (has("self") || has("own")) return UserText::translated("accept_own");
      if (has("exists") || has("already")) return UserText::translated("accept_already");
      return UserText::translated("accept_limit");
    }
    case 410:
      return UserText::translated("accept_expired");
    default:
      return std::nullopt;
  }
}

Task<DataOrFailure<SharePreview>> ShareApi::previewShareInvite(std::string token) {
  // The token lives in the lambda and is copied into each request, not moved out, so a repeat
  // after a refresh sends the same token.
  ShareSend send = [token = std::move(token)]() {
    return MyAPI::_client().get(MyAPI::currentBase() + "/shares/preview", _shareAuth(),
                                {{"token", token}});
  };
  ShareParse<SharePreview> parse = [](const std::optional<nlohmann::json>& body) {
    return SharePreview::fromJson(body ? *body : nlohmann::json::object());
  };
  return _shareRequest<SharePreview>(std::move(send), std::move(parse), _claimStatusMessage);
}

Task<DataOrFailure<ShareClaimResult>> ShareApi::claimShareInvite(std::string token) {
  ShareSend send = [token = std::move(token)]() {
    return MyAPI::_client().post(MyAPI::currentBase() + "/shares/claim",
                                 RequestBody::ofJson({{"token", token}}), _shareAuth());
  };
  ShareParse<ShareClaimResult> parse = [](const std::optional<nlohmann::json>& body) {
    // A success without an object body is parsed as an empty object; what fromJson raises on it
    // becomes a failure in _shareRequest.
    return ShareClaimResult::fromJson(body ? *body : nlohmann::json::object());
  };
  return _shareRequest<ShareClaimResult>(std::move(send), std::move(parse), _claimStatusMessage);
}

}  // namespace quelvo
