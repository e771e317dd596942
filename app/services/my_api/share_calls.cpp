// The shares of both directions: listing, revoking, leaving, and the owner's guest protocol lock.
#include <nlohmann/json.hpp>

#include "foundation/json_util.h"
#include "services/my_api/my_api.h"
#include "services/my_api/share_request.h"
#include "services/my_api/uri_component.h"

namespace quelvo {
namespace {

// A missing body reads as one shared empty object, so the parsers below can look up members
// without testing for it. The result may refer into `body` and must not outlive it; the fallback
// is never deleted and so stays valid through program exit.
const nlohmann::json& shareCallsObject(const std::optional<nlohmann::json>& body) {
  static const auto* empty = new nlohmann::json(nlohmann::json::object());
  return body ? *body : *empty;
}

// An id the backend cannot hold never leaves as a path.
template <class T>
Task<DataOrFailure<T>> shareCallsRefused() {
  co_return DataOrFailure<T>::failure(UserText::translated("unexpected_error"));
}

}  // namespace

Task<DataOrFailure<std::vector<IncomingShare>>> ShareApi::getIncomingShares() {
  // The lambda reads the base and the auth header anew on each call, which lets the repeat after a
  // refresh carry the new token instead of the refused one.
  ShareSend send = [] {
    return MyAPI::_client().get(MyAPI::currentBase() + "/shares/incoming", _shareAuth());
  };
  ShareParse<std::vector<IncomingShare>> parse = [](const std::optional<nlohmann::json>& body) {
    std::vector<IncomingShare> shares;
    const nlohmann::json* list = jsonMember(shareCallsObject(body), "shares");
    // A body without a "shares" array is a success with an empty list, not a failure.
    if (list == nullptr || !list->is_array()) return shares;
    for (const nlohmann::json& element : *list) {
      // Elements of other types are skipped one by one: [{...}, null, 5] yields one share and
      // keeps the order of the rest.
      if (element.is_object()) shares.push_back(IncomingShare::fromJson(element));
    }
    return shares;
  };
  return _shareRequest<std::vector<IncomingShare>>(std::move(send), std::move(parse));
}

Task<DataOrFailure<OutgoingShares>> ShareApi::getOutgoingShares() {
  ShareSend send = [] {
    return MyAPI::_client().get(MyAPI::currentBase() + "/shares", _shareAuth());
  };
  ShareParse<OutgoingShares> parse = [](const std::optional<nlohmann::json>& body) {
    return OutgoingShares::fromJson(shareCallsObject(body));
  };
  return _shareRequest<OutgoingShares>(std::move(send), std::move(parse));
}

Task<DataOrFailure<Nothing>> ShareApi::revokeShareInvite(int64_t inviteId) {
  // An id of 0 or -3 ends here as "unexpected_error", before any exchange starts.
  if (inviteId <= 0) return shareCallsRefused<Nothing>();
  return _shareDelete("/shares/invites/" + std::to_string(inviteId));
}

Task<DataOrFailure<ShareRevokeResult>> ShareApi::revokeShare(int64_t shareId) {
  if (shareId <= 0) return shareCallsRefused<ShareRevokeResult>();
  // This DELETE is built here rather than through _shareDelete because that helper drops the
  // answer's body, and the caller needs it as a ShareRevokeResult.
  ShareSend send = [path = "/shares/" + std::to_string(shareId)]() {
    Options options = _shareAuth();
    options.method = "DELETE";
    return MyAPI::_client().request(MyAPI::currentBase() + path, std::move(options));
  };
  ShareParse<ShareRevokeResult> parse = [](const std::optional<nlohmann::json>& body) {
    return ShareRevokeResult::fromJson(shareCallsObject(body));
  };
  return _shareRequest<ShareRevokeResult>(std::move(send), std::move(parse));
}

Task<DataOrFailure<Nothing>> ShareApi::leaveShare(int64_t shareId) {
  if (shareId <= 0) return shareCallsRefused<Nothing>();
  // The "incoming" segment is what tells leaving from revoking: for id 7 this deletes
  // "/shares/incoming/7", while revokeShare deletes "/shares/7".
  return _shareDelete("/shares/incoming/" + std::to_string(shareId));
}

// Unlike its neighbours this call bypasses _shareRequest, so neither the "data" unwrapping nor the
// body's "message" text applies to it.
Task<DataOrFailure<bool>> ShareApi::setGuestProtocolLock(bool locked, std::string serviceId) {
  if (!MyAPI::auth())
    co_return DataOrFailure<bool>::failure(UserText::translated("session_expired_sign_in_again"));
  try {
    // The scope is captured before the request is built, which ties the request to the account
    // that is signed in at this moment.
    const AccountRequestScope scope = MyAPI::captureAccountRequestScope();
    CallerRequestArgs args;
    args.method = "POST";
    args.acceptHttpStatus = true;
    args.data = RequestBody::ofJson({{"locked", locked}});
    args.headers.set("Accept", "application/json");
    // The id is one path segment: "../x" reaches no other endpoint.
    Task<HttpResponse> sending =
        MyAPI::_callerAccountRequest(MyAPI::currentBase() + "/services/" +
                                         encodeUriComponent(serviceId) + "/guest-protocol-lock",
                                     scope, std::move(args));
    const HttpResponse reply = co_await sending;
    if (reply.status < 200 || reply.status > 299)
      co_return DataOrFailure<bool>::failure(UserText::translated("unexpected_error"), reply);
    // Success echoes the requested value; the answer's body is not read, so a 2xx with any content
    // counts as the lock being set as asked.
    co_return DataOrFailure<bool>::data(locked);
  } catch (const std::exception&) {
    // One captured exception supplies both the user's text and the recorded cause, so the two
    // describe the same failure.
    const std::exception_ptr error = std::current_exception();
    co_return DataOrFailure<bool>::failure(MyAPI::formatErrorForUser(error), failureCauseOf(error));
  }
}

}  // namespace quelvo
