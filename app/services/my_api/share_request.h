#pragma once
// The request path of the sharing, referral and device-link calls: one HTTP exchange turned into a
// DataOrFailure. The backend's "data" envelope is unwrapped, a caller may name its own texts for
// refused statuses, and a 401 refreshes the access token once and repeats the request.
#include <exception>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "foundation/task.h"
#include "models/service_share.h"
#include "models/share_invite_created.h"
#include "models/speed_limit.h"
#include "services/my_api/data_or_failure.h"
#include "services/my_api/http/http_response.h"
#include "services/my_api/http/request_options.h"
#include "services/my_api/user_text.h"

namespace quelvo {

// Builds and sends the request anew on every call (the repeat after a refresh calls it again).
using ShareSend = std::function<Task<HttpResponse>()>;
// The caller's text for a refused status and the unwrapped body; nothing leaves it to the path.
using ShareStatusFailure =
    std::function<std::optional<UserText>(int status, const std::optional<nlohmann::json>& body)>;
template <class T>
using ShareParse = std::function<T(const std::optional<nlohmann::json>& body)>;

// The unwrapped body of a successful exchange, or the failure.
struct ShareExchange {
  std::optional<nlohmann::json> body;
  std::optional<DataOrFailure<Nothing>> failure;
};

class ShareApi {
 public:
  // Never raises; a failure inside parse is a failure too.
  template <class T>
  static Task<DataOrFailure<T>> _shareRequest(ShareSend send, ShareParse<T> parse,
                                              ShareStatusFailure statusFailure = {},
                                              bool retried = false);
  // The "data" object when the body has one, else the body when it is an object, else nothing.
  static std::optional<nlohmann::json> _shareBody(const nlohmann::json& body);
  // "Authorization: Bearer <the access token held now>".
  static Options _shareAuth();
  // DELETE of `path` under the share auth; any body of the answer is ignored.
  static Task<DataOrFailure<Nothing>> _shareDelete(std::string path);

  // The whole exchange belongs to the account it began for: every send carries that owner's
  // guard, and a change of account before a repeat or an answer fails it as superseded.
  static Task<ShareExchange> _shareExchange(ShareSend send, ShareStatusFailure statusFailure,
                                            bool retried);

  // ---- invitations (share_invite_calls.cpp) ----
  // GET "/shares/preview?token=".
  static Task<DataOrFailure<SharePreview>> previewShareInvite(std::string token);
  // POST "/shares/claim" {"token"}.
  static Task<DataOrFailure<ShareClaimResult>> claimShareInvite(std::string token);
  // 403, 404, 409 (by "error_code") and 410 as the accept page's texts; else none.
  static std::optional<UserText> _claimStatusMessage(int status,
                                                     const std::optional<nlohmann::json>& body);
  // POST "/shares/invites" {"scope", "service_id" (a number when it parses), "email" (trimmed)};
  // a blank id or address is left out.
  static Task<DataOrFailure<ShareInviteCreated>> createShareInvite(
      ShareScope scope, std::optional<std::string> serviceId,
      std::optional<std::string> email = std::nullopt);
  // 409 "share_limit" "share_limit_reached", another 409 "share_service_inactive"; else none.
  static std::optional<UserText> shareInviteStatusMessage(
      int status, const std::optional<nlohmann::json>& body);

  // ---- shares both ways (share_calls.cpp) ----
  static Task<DataOrFailure<std::vector<IncomingShare>>> getIncomingShares();
  static Task<DataOrFailure<OutgoingShares>> getOutgoingShares();
  // Ids of 0 or less send nothing.
  static Task<DataOrFailure<Nothing>> revokeShareInvite(int64_t inviteId);
  static Task<DataOrFailure<ShareRevokeResult>> revokeShare(int64_t shareId);
  static Task<DataOrFailure<Nothing>> leaveShare(int64_t shareId);
  // POST "/services/<id>/guest-protocol-lock" {"locked"}; every non-2xx is "unexpected_error".
  static Task<DataOrFailure<bool>> setGuestProtocolLock(bool locked, std::string serviceId);

  // ---- speed limits (speed_limit_calls.cpp) ----
  static Task<DataOrFailure<ShareSpeedLimit>> getShareSpeedLimit(
      int64_t shareId, std::optional<std::string> serviceId = std::nullopt);
  // The guest-wide limit without a device id, else that device's.
  static Task<DataOrFailure<ShareSpeedLimit>> putShareSpeedLimit(
      int64_t shareId, SpeedLimit limit, std::optional<std::string> deviceId = std::nullopt,
      std::optional<std::string> serviceId = std::nullopt);
  static std::optional<UserText> speedLimitStatusMessage(int status,
                                                         const std::optional<nlohmann::json>& body);
  // "?service_id=<form-encoded id>" for a non-empty id, else "".
  static std::string _speedLimitQuery(const std::optional<std::string>& serviceId);
};

template <class T>
Task<DataOrFailure<T>> ShareApi::_shareRequest(ShareSend send, ShareParse<T> parse,
                                               ShareStatusFailure statusFailure, bool retried) {
  Task<ShareExchange> exchanging =
      _shareExchange(std::move(send), std::move(statusFailure), retried);
  const ShareExchange exchange = co_await exchanging;
  if (exchange.failure) co_return exchange.failure->template as<T>();
  try {
    co_return DataOrFailure<T>::data(parse(exchange.body));
  } catch (const std::exception& e) {
    co_return DataOrFailure<T>::failure(UserText::of(e.what()),
                                        failureCauseOf(std::current_exception()));
  }
}

}  // namespace quelvo
