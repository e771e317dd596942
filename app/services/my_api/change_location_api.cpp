/*
 * Fetches the locations a service may move to and orders the move, turning each outcome into a
 * DataOrFailure. Both calls check the ids before anything is sent, go out through
 * commerce::sendCaller under the caller's scope, and then judge the reply. A call without a
 * response is handed to one shared mapper, which first asks whether the caller still owns the
 * answer and only then reads the error. The public methods just forward to the coroutines in the
 * unnamed namespace.
 */
#include "services/my_api/change_location_api.h"

#include <nlohmann/json.hpp>

#include "foundation/json_util.h"
#include "foundation/log.h"
#include "localization/translations.h"
#include "services/my_api/account_calls_state.h"
#include "services/my_api/call_failures.h"
#include "services/my_api/commerce_call_support.h"
#include "services/my_api/success_envelope.h"

namespace quelvo {

namespace {

constexpr Logger kChangeLocationApiLog("API");
constexpr const char* kServiceIdRequired = "service_id is required";
constexpr const char* kServiceIdInvalid = "service_id is invalid";

// An id of "." or ".." would be a dot segment, which the URL parser removes: the request would go
// to another endpoint. Every other id is one escaped segment (commerce::serviceUrl).
bool dotSegment(const std::string& serviceId) { return serviceId == "." || serviceId == ".."; }

// The backend's own message wins over the fallback whenever the body has one.
UserText messageOr(const nlohmann::json& body, UserText fallback) {
  if (auto message = commerce::memberText(body, "message")) return UserText::of(*message);
  return fallback;
}

// `move` marks the failure of a move request, whose refusal codes are passed on to the caller; for
// the list only the message and the error are kept.
template <class T>
DataOrFailure<T> raisedFailure(const std::exception_ptr& error, const AccountRequestScope& scope,
                               const OwnerTest& isCurrent, bool move) {
  using Result = DataOrFailure<T>;
  // Ownership comes first: once the account or the caller has changed, the answer is "superseded"
  // whatever the error was, with the error kept as its cause.
  if (!commerce::stillCurrent(scope, isCurrent)) {
    return commerce::superseded<T>(failureCauseOf(error));
  }
  return commerce::failureOfRaised<T>(error, [move](const HttpClientError& e) {
    kChangeLocationApiLog.debug("location call failed: {}", httpErrorKindName(e.kind()));
    const nlohmann::json body = commerce::errorBody(e);
    // Status 0 stands for an error that has no HTTP status.
    const UserText message = messageOr(body, MyAPI::_getErrorMessage(e.status().value_or(0)));
    if (!move) return Result::failure(message, e);
    // Both the 409 and the code are needed. A 409 with another code takes the general path below,
    // keeping that code but without the body as details.
    if (e.status() == std::optional<int>(409) &&
        commerce::memberText(body, "error_code") == std::optional<std::string>(kRuClosedCode)) {
      return Result::failure(UserText::translated("ru_closed_title"), e, std::string(kRuClosedCode),
                             body);
    }
    auto code = commerce::memberText(body, "error_code");
    // An empty code is treated as none, so callers need to test only for presence.
    if (code && code->empty()) code.reset();
    return Result::failure(message, e, code);
  });
}

// The parameters are taken by value because the coroutine still uses `scope` and `isCurrent` after
// it resumes; references could dangle by then.
Task<DataOrFailure<std::vector<VpnCountry>>> available(std::string serviceId,
                                                       AccountRequestScope scope,
                                                       OwnerTest isCurrent) {
  using Result = DataOrFailure<std::vector<VpnCountry>>;
  if (serviceId.empty()) co_return Result::failure(UserText::of(kServiceIdRequired));
  if (dotSegment(serviceId)) co_return Result::failure(UserText::of(kServiceIdInvalid));
  auto sending = commerce::sendCaller(commerce::serviceUrl(serviceId, "/available-locations"),
                                      scope, isCurrent, "GET", HttpHeaders(), RequestBody());
  const commerce::Sent sent = co_await sending;
  if (!sent.response)
    co_return raisedFailure<std::vector<VpnCountry>>(sent.error, scope, isCurrent, false);
  const nlohmann::json& body = sent.response->data();
  const nlohmann::json* data = jsonMember(body, "data");
  // A success without an array in "data" is a failure as well. An empty array passes and goes to
  // the reader.
  if (!succeededReply(*sent.response) || data == nullptr || !data->is_array())
    co_return Result::failure(messageOr(body, UserText::translated("unexpected_error")),
                              *sent.response);
  // A record the reader rejects by throwing becomes a failure with the exception's text, so the
  // whole list is refused, not just that entry.
  try {
    co_return Result::data(readVpnCountries(RecordJson(*data)));
  } catch (const std::exception& e) {
    co_return Result::failure(UserText::of(e.what()), failureCauseOf(std::current_exception()));
  }
}

Task<DataOrFailure<Nothing>> move(RuClosedRequestFlags flags, AccountRequestScope scope,
                                  std::string cityId, std::string groupId, OwnerTest isCurrent,
                                  std::string serviceId) {
  using Result = DataOrFailure<Nothing>;
  if (serviceId.empty()) co_return Result::failure(UserText::of(kServiceIdRequired));
  if (dotSegment(serviceId)) co_return Result::failure(UserText::of(kServiceIdInvalid));
  if (groupId.empty())
    co_return Result::failure(UserText::translated("please_select_location_and_package"));
  // Keys go out in the order they are inserted, and an empty city or a false flag is left out.
  // With the default flags, no city and group "g1" the body is
  // {"group_id":"g1","ru_open_check":true}.
  nlohmann::ordered_json body = nlohmann::ordered_json::object();
  if (!cityId.empty()) body["city_id"] = cityId;
  body["group_id"] = groupId;
  if (flags.ruOpenCheck) body["ru_open_check"] = true;
  if (flags.acceptClosed) body["accept_closed"] = true;
  HttpHeaders headers;
  headers.set("Content-Type", "application/json");
  auto sending =
      commerce::sendCaller(commerce::serviceUrl(serviceId, "/change-location"), scope, isCurrent,
                           "POST", std::move(headers), commerce::orderedBody(body));
  const commerce::Sent sent = co_await sending;
  if (!sent.response) co_return raisedFailure<Nothing>(sent.error, scope, isCurrent, true);
  if (!succeededReply(*sent.response))
    co_return Result::failure(
        messageOr(sent.response->data(), UserText::translated("unexpected_error")), *sent.response);
  co_return Result::data();
}

}  // namespace

Task<DataOrFailure<std::vector<VpnCountry>>> ChangeLocationApi::getAvailableLocations(
    std::string serviceId, AccountRequestScope scope, OwnerTest isCurrent) {
  return available(std::move(serviceId), std::move(scope), std::move(isCurrent));
}

// No coroutine itself: the arguments move into the coroutine's frame and its task is returned as
// it is.
Task<DataOrFailure<Nothing>> ChangeLocationApi::changeLocation(
    RuClosedRequestFlags flags, AccountRequestScope scope, std::string cityId, std::string groupId,
    OwnerTest isCurrent, std::string serviceId) {
  return move(flags, std::move(scope), std::move(cityId), std::move(groupId), std::move(isCurrent),
              std::move(serviceId));
}

}  // namespace quelvo
