// HappLinkApi: the calls on a service's Happ subscription link: "/services/<id>/sub-link", its
// rotation and the unlinking of a device. Only the HTTP status and "data" decide; the envelope's
// "status" is not read. One repeat after a 401 and a successful refresh; they never throw.
#include "services/my_api/happ_link_api.h"

#include <nlohmann/json.hpp>

#include "foundation/cancellation.h"
#include "foundation/json_util.h"
#include "localization/translations.h"
#include "services/my_api/account_calls_state.h"
#include "services/my_api/call_support.h"
#include "services/my_api/promo_api.h"
#include "services/my_api/uri_component.h"

namespace quelvo {
namespace {

using json = nlohmann::json;

// Serves as the code given to callers, as the value compared with the backend's code and as the
// text searched for in a raw 403 body, so changing it affects all three.
constexpr const char* kPaidOnly = "sub_link_paid_only";

std::string subLinkUrl(const std::string& serviceId, const std::string& suffix) {
  return MyAPI::currentBase() + "/services/" + encodeUriComponent(serviceId) + "/sub-link" + suffix;
}

// The outcome of one send. Either response is set, or error is; refreshFailure is only ever added
// next to an error, so callers test response first and hand the rest to errorResult.
struct Exchange {
  std::optional<HttpResponse> response;  // a 2xx reply
  std::exception_ptr error;
  std::optional<UserText> refreshFailure;
};

// Rethrows to find the exception's type, so the pointer must not be null. Anything but an
// HttpClientError with status 401 gives false, including an error without a status.
bool isUnauthorized(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const HttpClientError& e) {
    return e.status() == 401;
  } catch (...) {
  }
  return false;
}

// Loops at most twice. A 401 on attempt 0 refreshes the token and goes round again; a second 401,
// or any other error, is returned at once.
Task<Exchange> sendWithRefresh(std::string method, std::string url) {
  for (int attempt = 0;; ++attempt) {
    // Created anew on each pass, so the first attempt's 401 doesn't remain in the result of a
    // repeat that succeeds.
    Exchange out;
    try {
      Options options;
      options.method = method;
      // The token is read inside the loop so that the repeat carries the refreshed one. Without a
      // token the header is just "Bearer ", and the backend's answer decides what follows.
      options.headers.set("Authorization", "Bearer " + MyAPI::_accessToken().value_or(""));
      auto sent = MyAPI::_client().request(url, std::move(options), RequestBody{});
      out.response = co_await sent;
      co_return out;
    } catch (...) {
      rethrowIfCancelled();
      out.error = std::current_exception();
    }
    if (attempt > 0 || !isUnauthorized(out.error)) co_return out;
    // Done after the handler has ended, since C++ doesn't allow co_await inside a catch block;
    // that is why the error is kept in out first.
    Task<RefreshOutcome> refreshing = call_support::refreshOnce();
    const RefreshOutcome refreshed = co_await refreshing;
    if (!refreshed.success) {
      // out.error still holds the 401, so the failure shows the refresh's message while its cause
      // remains the original reply.
      out.refreshFailure = refreshed.message.value_or(
          UserText::translated(std::string(TrKey("unauthorized_please_try_again"))));
      co_return out;
    }
  }
}

template <class T>
DataOrFailure<T> paidOnly() {
  // Made with expected() rather than failure(): needing a paid plan is a normal answer here, and
  // the code lets the caller show the paywall.
  return DataOrFailure<T>::expected(
      UserText::translated(std::string(TrKey("happ_free_paywall_title"))), kPaidOnly);
}

// A 2xx reply that is not the call's success.
template <class T>
DataOrFailure<T> unexpectedReply(const json& body, bool paidOnlyCase) {
  const json& b = withinJsonDepth(body);
  const auto code = PromoApi::_extractErrorCode(b);
  // Only the read call passes true here. For the others this code remains an ordinary failure that
  // still carries it.
  if (paidOnlyCase && code == kPaidOnly) return paidOnly<T>();
  return DataOrFailure<T>::failure(bodyMessageOr(b, TrKey("unexpected_error")), {}, code);
}

// Everything but a 2xx reply: the refresh's failure, an error reply, no reply, or an error of
// reading the reply.
template <class T>
DataOrFailure<T> errorResult(const Exchange& exchange, bool paidOnlyOn403) {
  // Must be called only when the exchange has no response, which guarantees a non-null error for
  // the rethrow below.
  const FailureCause cause = failureCauseOf(exchange.error);
  // Tested before the error itself, because that error is the 401 and its text would hide why the
  // refresh didn't work.
  if (exchange.refreshFailure) return DataOrFailure<T>::failure(*exchange.refreshFailure, cause);
  try {
    std::rethrow_exception(exchange.error);
  } catch (const HttpClientError& e) {
    // No reply gives status 0, which can't match the 403 case and goes to _getErrorMessage when
    // there is no message either.
    const int status = e.status().value_or(0);
    // Static so that body can refer to it after the conditional expression ends; a temporary there
    // would force a copy.
    static const json kNoBody;
    const json& body = e.response() ? withinJsonDepth(e.response()->data()) : kNoBody;
    const auto code = PromoApi::_extractErrorCode(body);
    if (paidOnlyOn403 && status == 403) {
      // The raw text is searched as well, so a 403 whose body isn't readable JSON, or holds the
      // marker in another place, still leads to the paywall.
      const std::string text = e.response() ? e.response()->bodyText() : std::string();
      if (code == kPaidOnly || text.find(kPaidOnly) != std::string::npos) return paidOnly<T>();
    }
    const json* message = body.is_object() ? jsonMember(body, "message") : nullptr;
    // A null "message" is treated as absent, so the text for the status is shown instead of a
    // blank or "null".
    UserText text = message != nullptr && !message->is_null() ? UserText::of(jsonText(*message))
                                                              : MyAPI::_getErrorMessage(status);
    return DataOrFailure<T>::failure(std::move(text), cause, code);
  } catch (const std::exception& e) {
    return DataOrFailure<T>::failure(UserText::of(e.what()), cause);
  } catch (...) {
  }
  return DataOrFailure<T>::failure(UserText::translated(std::string(TrKey("unexpected_error"))),
                                   cause);
}

// Returns a pointer to borrowed JSON, so the response has to outlive its use; the callers keep the
// Exchange in their frame. Null means that "data" is missing or isn't an object.
const json* dataObject(const HttpResponse& response) {
  const json& body = withinJsonDepth(response.data());
  const json* data = body.is_object() ? jsonMember(body, "data") : nullptr;
  return data != nullptr && data->is_object() ? data : nullptr;
}

// The link read from a reply's data; an unreadable one is the error's text.
DataOrFailure<HappSubLink> readLink(const json& data) {
  try {
    return DataOrFailure<HappSubLink>::data(HappSubLink::fromJson(data));
  } catch (const std::exception& e) {
    // A reply that can't be parsed becomes a result here, which keeps the exception from leaving
    // the public calls.
    return DataOrFailure<HappSubLink>::failure(UserText::of(e.what()));
  }
}

Task<DataOrFailure<HappSubLink>> getCall(std::string serviceId) {
  auto exchanging = sendWithRefresh("GET", subLinkUrl(serviceId, ""));
  const Exchange exchange = co_await exchanging;
  if (!exchange.response) co_return errorResult<HappSubLink>(exchange, true);
  const HttpResponse& r = *exchange.response;
  // Both parts are needed: a 200 with "data": null and a 201 with a full object both go to
  // unexpectedReply.
  if (const json* data = dataObject(r); r.status == 200 && data != nullptr) {
    co_return readLink(*data);
  }
  co_return unexpectedReply<HappSubLink>(r.data(), true);
}

// By the time the reply is read the rotation has already been accepted, so a 200 without the link
// is followed by a read rather than a second POST. In that case the result, including a possible
// paywall, is that of getCall.
Task<DataOrFailure<HappSubLink>> rotateCall(std::string serviceId) {
  auto exchanging = sendWithRefresh("POST", subLinkUrl(serviceId, "/rotate"));
  const Exchange exchange = co_await exchanging;
  if (!exchange.response) co_return errorResult<HappSubLink>(exchange, false);
  const HttpResponse& r = *exchange.response;
  if (r.status != 200) co_return unexpectedReply<HappSubLink>(r.data(), false);
  const json* data = dataObject(r);
  // Either member is enough to try reading the link; {"data":{}} or a missing "data" takes the
  // extra read below.
  if (data != nullptr && (data->contains("happ_url") || data->contains("token"))) {
    co_return readLink(*data);
  }
  // The new link was not sent back: read it.
  auto reading = getCall(std::move(serviceId));
  co_return co_await reading;
}

// For device 7 the path ends in "/sub-link/devices/7". The id is signed and isn't range-checked
// before it is sent.
Task<DataOrFailure<Nothing>> removeCall(std::string serviceId, int64_t deviceId) {
  auto exchanging =
      sendWithRefresh("DELETE", subLinkUrl(serviceId, "/devices/" + std::to_string(deviceId)));
  const Exchange exchange = co_await exchanging;
  if (!exchange.response) co_return errorResult<Nothing>(exchange, false);
  const int status = exchange.response->status;
  // The body isn't looked at on success, since a 204 has none. Another 2xx, such as 202, counts as
  // a failure with the body's message.
  if (status == 200 || status == 204) co_return DataOrFailure<Nothing>::data();
  co_return unexpectedReply<Nothing>(exchange.response->data(), false);
}

}  // namespace

Task<DataOrFailure<HappSubLink>> HappLinkApi::getServiceHappLink(std::string serviceId) {
  return getCall(std::move(serviceId));
}

Task<DataOrFailure<HappSubLink>> HappLinkApi::rotateServiceHappLink(std::string serviceId) {
  return rotateCall(std::move(serviceId));
}

Task<DataOrFailure<Nothing>> HappLinkApi::removeServiceHappDevice(std::string serviceId,
                                                                  int64_t deviceId) {
  return removeCall(std::move(serviceId), deviceId);
}

}  // namespace quelvo
