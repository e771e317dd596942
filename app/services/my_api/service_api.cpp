// ServiceApi: the calls on one service of the account, and the protocol catalogue.
#include "services/my_api/service_api.h"

#include <nlohmann/json.hpp>

#include "foundation/cancellation.h"
#include "foundation/json_util.h"
#include "foundation/log.h"
#include "foundation/regex.h"
#include "localization/translations.h"
#include "models/cancel_reason.h"
#include "models/place_text.h"
#include "services/my_api/account_calls_state.h"
#include "services/my_api/call_failures.h"
#include "services/my_api/commerce_call_support.h"
#include "services/my_api/success_envelope.h"
#include "services/my_vpn/protocols/kestrix_vpn_protocol.h"

namespace quelvo {
namespace {

constexpr Logger kServiceApiLog("API");
constexpr const char* kServiceIdRequired = "service_id is required";
constexpr const char* kCityRequired = "city is required";
constexpr const char* kServiceApiUnexpectedResponse = "Unexpected response";
// Compared with the body's "error_code"; only a refused entry-city change with this code gets
// waiting seconds attached.
constexpr const char* kCooldownCode = "entry_city_cooldown";

// Chooses the failure mapping in transportFailure. A value without its own case there ends at the
// general return: the body's message, else the status text. The protocol catalogue is not listed
// because it maps its failures itself.
enum class Call { renewalInfo, cancel, redeploy, entryCities, changeEntryCity, ipFamily };

HttpHeaders jsonContentType() {
  HttpHeaders headers;
  headers.set("Content-Type", "application/json");
  return headers;
}

// The backend's own message wins; the fallback is used only when the body has none.
UserText serviceApiMessageOr(const nlohmann::json& body, UserText fallback) {
  if (auto message = commerce::memberText(body, "message")) return UserText::of(*message);
  return fallback;
}

// An empty code counts as no code, so callers do not receive a failure labelled with an empty
// string.
std::optional<std::string> nonEmptyCode(const nlohmann::json& body) {
  auto code = commerce::memberText(body, "error_code");
  if (!code || code->empty()) return std::nullopt;
  return code;
}

// Zero and negative waits count as no answer, which lets the cooldown search go on to its next
// source.
std::optional<int64_t> positive(std::optional<int64_t> value) {
  if (value && *value > 0) return value;
  return std::nullopt;
}

// The seconds a refused entry-city change asks to wait: the body's "retry_after_seconds", else
// the "retry-after" header, else "<digits> second" in the message.
std::optional<int64_t> entryCityCooldownSeconds(const std::optional<std::string>& header,
                                                const std::string& message,
                                                const nlohmann::json& body) {
  // A usable value here ends the search. With 0 in the body and "120" in the header, the 0 is
  // dropped by positive() and the header supplies 120.
  if (const nlohmann::json* value = jsonMember(body, "retry_after_seconds");
      value != nullptr && !value->is_null()) {
    // A number is cut to whole seconds; any other type is first turned into text and read as an
    // integer, so a quoted "45" takes the second path.
    const auto seconds =
        value->is_number() ? jsonTruncated(*value) : jsonInteger(nlohmann::json(jsonText(*value)));
    if (auto answer = positive(seconds)) return answer;
  }
  if (header) {
    if (auto answer = positive(jsonInteger(nlohmann::json(place_text::trimmed(*header)))))
      return answer;
  }
  // Starts only where a digit run starts and never backtracks into it: linear in the message.
  static const Regex inMessage = *Regex::compile(R"((?<![0-9])([0-9]++)\s*+second)");
  // In "Try again in 90 seconds" the group holds 90. In "wait 2 minutes" no digits stand before
  // "second", so there is no match and no answer.
  if (auto match = inMessage.match(message)) {
    return positive(jsonInteger(nlohmann::json(match->group(1))));
  }
  return std::nullopt;
}

// The failure of a transport error, by call.
template <class T>
DataOrFailure<T> transportFailure(const HttpClientError& e, const std::exception_ptr& error,
                                  Call call) {
  using Result = DataOrFailure<T>;
  // Read once for all cases. The status text beside it uses 0 when the error carries no status.
  const nlohmann::json body = commerce::errorBody(e);
  const UserText statusText = MyAPI::_getErrorMessage(e.status().value_or(0));
  switch (call) {
    // Tries the known error codes first, then the body's message, then the error's own text. The
    // status text is not used for this call.
    case Call::cancel: {
      if (auto text = ServiceApi::cancelServiceErrorText(
              commerce::memberText(body, "error_code").value_or("")))
        return Result::failure(*text, e);
      if (auto message = commerce::memberText(body, "message"))
        return Result::failure(UserText::of(*message), e);
      return Result::failure(UserText::of(e.message().empty() ? e.what() : e.message()), e);
    }
    // The code of a running restart is tested before the message, so the user gets the translated
    // text even if the body brings a message of its own.
    case Call::redeploy:
      if (ServiceApi::_isRestartRunningRefusal(body))
        return Result::failure(UserText::translated("restart_vpn_running_other_action"), e);
      return Result::failure(serviceApiMessageOr(body, statusText), e);
    case Call::entryCities:
    case Call::changeEntryCity: {
      // Both city calls pass the error code on to the caller, but only the change can add details.
      const UserText message = serviceApiMessageOr(body, statusText);
      const auto code = nonEmptyCode(body);
      std::any details;
      // The response is tested before its headers are read. A missing code compares unequal to the
      // cooldown code, so it needs no test of its own.
      if (call == Call::changeEntryCity && code == kCooldownCode && e.response()) {
        if (auto seconds = entryCityCooldownSeconds(e.response()->headers.get("retry-after"),
                                                    message.display(), body))
          details = *seconds;
      }
      return Result::failure(message, e, code, std::move(details));
    }
    case Call::ipFamily:
      // Without a reply there is no body to quote, so the text is made from the raised error
      // itself.
      if (!e.response()) return Result::failure(MyAPI::formatErrorForUser(error), e);
      return Result::failure(serviceApiMessageOr(body, statusText), e);
    case Call::renewalInfo:
      break;
  }
  return Result::failure(serviceApiMessageOr(body, statusText), e);
}

// The failure of a raised error.
template <class T>
DataOrFailure<T> raisedFailure(const std::exception_ptr& error, Call call,
                               const AccountRequestScope& scope, const OwnerTest& isCurrent) {
  using Result = DataOrFailure<T>;
  // Ownership is tested before the error is interpreted, so a failure that belongs to an earlier
  // account is reported as superseded and not as a problem of the present one. A cancelled service
  // needs its own wording but carries the superseded code too.
  if (!commerce::stillCurrent(scope, isCurrent)) {
    if (call == Call::cancel) {
      return Result::failure(UserText::translated("promo_account_changed"), failureCauseOf(error),
                             std::string(kAccountSuperseded));
    }
    return commerce::superseded<T>(failureCauseOf(error));
  }
  // The callback handles HTTP client errors only; the support code deals with the other kinds. The
  // log line is limited to the kind of failure.
  return commerce::failureOfRaised<T>(error, [&](const HttpClientError& e) {
    kServiceApiLog.debug("service call failed: {}", httpErrorKindName(e.kind()));
    return transportFailure<T>(e, error, call);
  });
}

// A 2xx reply that is no success.
template <class T>
DataOrFailure<T> unexpectedReply(const HttpResponse& response) {
  // The body's message is preferred, because a success status can still come with a body that
  // explains a refusal.
  return DataOrFailure<T>::failure(
      serviceApiMessageOr(response.data(), UserText::translated("unexpected_error")), response);
}

// Reads a success's "data" (an empty object when `emptyWhenMissing` and there is none); a record
// that cannot be read is a failure with its text.
template <class T>
DataOrFailure<T> readData(const HttpResponse& response, bool emptyWhenMissing) {
  // A null pointer means there is no usable "data". Callers that do not accept this get the
  // unexpected-reply failure; the others get a record read from an empty object.
  const nlohmann::json* data = commerce::dataObject(response);
  if (data == nullptr && !emptyWhenMissing) return unexpectedReply<T>(response);
  try {
    return DataOrFailure<T>::data(T::fromJson(data ? RecordJson(*data) : RecordJson::object()));
  } catch (const std::exception& e) {
    return DataOrFailure<T>::failure(UserText::of(e.what()),
                                     failureCauseOf(std::current_exception()));
  }
}

// The answer to a sent call whose success carries one record in "data".
template <class T>
DataOrFailure<T> recordAnswer(const commerce::Sent& sent, Call call,
                              const AccountRequestScope& scope, const OwnerTest& isCurrent,
                              bool emptyWhenMissing) {
  // The order matters: the response may be dereferenced only after the first test, and "data" is
  // read only once the reply is known to be a success.
  if (!sent.response) return raisedFailure<T>(sent.error, call, scope, isCurrent);
  if (!succeededReply(*sent.response)) return unexpectedReply<T>(*sent.response);
  return readData<T>(*sent.response, emptyWhenMissing);
}

// A scope given by the caller is kept, so a longer flow stays bound to the account it began with.
// Otherwise one is captured now, which is why callers do this before they send.
AccountRequestScope scopeOf(const std::optional<AccountRequestScope>& given) {
  return given ? *given : MyAPI::captureAccountRequestScope();
}

// Scope and ownership test are held by value in the coroutine, since they are needed again after
// the wait to judge the answer. The empty id is refused before anything is sent.
Task<DataOrFailure<ServiceRenewalInfo>> renewalInfo(std::string serviceId,
                                                    AccountRequestScope scope,
                                                    OwnerTest isCurrent) {
  using Result = DataOrFailure<ServiceRenewalInfo>;
  if (serviceId.empty()) co_return Result::failure(UserText::of(kServiceIdRequired));
  auto sending = commerce::sendCaller(commerce::serviceUrl(serviceId, "/renewal-info"), scope,
                                      isCurrent, "GET", HttpHeaders(), RequestBody());
  const commerce::Sent sent = co_await sending;
  co_return recordAnswer<ServiceRenewalInfo>(sent, Call::renewalInfo, scope, isCurrent, false);
}

// The data of a success is the server's message, or an empty string when there is none, so an
// empty text does not mean failure.
Task<DataOrFailure<std::string>> cancelService(int64_t serviceId, CancelServiceArgs args) {
  using Result = DataOrFailure<std::string>;
  const AccountRequestScope scope = scopeOf(args.accountScope);
  const OwnerTest isCurrent = args.isCurrent;
  // A pending order is deleted through its own path, while an active service goes through
  // "/cancel"; the rest of the call is the same.
  const std::string action = args.pendingOrder ? "/delete-pending" : "/cancel";
  RequestBody body;
  // The request keeps an empty body when the reason and comment produce no fields.
  if (auto fields = cancelReasonBody(args.reason, args.comment))
    body = commerce::orderedBody(*fields);
  auto sending = commerce::sendCaller(commerce::serviceUrl(std::to_string(serviceId), action),
                                      scope, isCurrent, "POST", HttpHeaders(), std::move(body));
  const commerce::Sent sent = co_await sending;
  if (!sent.response)
    co_return raisedFailure<std::string>(sent.error, Call::cancel, scope, isCurrent);
  // The account can change while the request is under way. Testing before the status keeps both a
  // success and a refusal from being shown to another account.
  if (!commerce::stillCurrent(scope, isCurrent)) {
    co_return Result::failure(UserText::translated("promo_account_changed"), *sent.response,
                              std::string(kAccountSuperseded));
  }
  // Only 200 counts here, so another success status such as 204 is reported as an unexpected
  // response.
  if (sent.response->status != 200) {
    co_return Result::failure(
        serviceApiMessageOr(sent.response->data(), UserText::of(kServiceApiUnexpectedResponse)),
        *sent.response);
  }
  co_return Result::data(commerce::memberText(sent.response->data(), "message").value_or(""));
}

// Sends a JSON content type with an empty body. A success needs no "data", so the reply is checked
// here and does not go through recordAnswer.
Task<DataOrFailure<Nothing>> redeploy(AccountRequestScope scope, OwnerTest isCurrent,
                                      std::string serviceId) {
  using Result = DataOrFailure<Nothing>;
  if (serviceId.empty()) co_return Result::failure(UserText::of(kServiceIdRequired));
  auto sending = commerce::sendCaller(commerce::serviceUrl(serviceId, "/redeploy"), scope,
                                      isCurrent, "POST", jsonContentType(), RequestBody());
  const commerce::Sent sent = co_await sending;
  if (!sent.response)
    co_return raisedFailure<Nothing>(sent.error, Call::redeploy, scope, isCurrent);
  if (!succeededReply(*sent.response)) co_return unexpectedReply<Nothing>(*sent.response);
  co_return Result::data();
}

Task<DataOrFailure<ServiceEntryCitiesState>> entryCities(std::string serviceId,
                                                         ServiceCallArgs args) {
  using Result = DataOrFailure<ServiceEntryCitiesState>;
  // Trimmed for the test, so an id made only of spaces is refused before a scope is captured or a
  // request is built.
  if (place_text::trimmed(serviceId).empty())
    co_return Result::failure(UserText::of(kServiceIdRequired));
  const AccountRequestScope scope = scopeOf(args.accountScope);
  auto sending = commerce::sendCaller(commerce::serviceUrl(serviceId, "/entry-cities"), scope,
                                      args.isCurrent, "GET", HttpHeaders(), RequestBody());
  const commerce::Sent sent = co_await sending;
  // A success without "data" is accepted and read as an empty record; renewal info and IP family
  // treat the same reply as a failure.
  co_return recordAnswer<ServiceEntryCitiesState>(sent, Call::entryCities, scope, args.isCurrent,
                                                  true);
}

Task<DataOrFailure<ChangeEntryCityResult>> changeEntryCity(std::string serviceId, std::string city,
                                                           ServiceCallArgs args) {
  using Result = DataOrFailure<ChangeEntryCityResult>;
  // The city is normalised before it is tested and sent: " FRA " goes out as "fra", and spaces
  // alone become empty and are refused below.
  const std::string code = lowerAscii(place_text::trimmed(city));
  // The service id is tested first, so when both arguments are blank the failure names the service
  // id.
  if (place_text::trimmed(serviceId).empty())
    co_return Result::failure(UserText::of(kServiceIdRequired));
  if (code.empty()) co_return Result::failure(UserText::of(kCityRequired));
  const AccountRequestScope scope = scopeOf(args.accountScope);
  nlohmann::ordered_json body;
  body["city"] = code;
  auto sending =
      commerce::sendCaller(commerce::serviceUrl(serviceId, "/entry-city"), scope, args.isCurrent,
                           "POST", jsonContentType(), commerce::orderedBody(body));
  const commerce::Sent sent = co_await sending;
  co_return recordAnswer<ChangeEntryCityResult>(sent, Call::changeEntryCity, scope, args.isCurrent,
                                                true);
}

// A success must carry "data" here: the false passed to recordAnswer turns a missing preference
// into a failure instead of a default one.
Task<DataOrFailure<IpFamilyPreference>> ipFamily(std::string serviceId, ServiceCallArgs args) {
  using Result = DataOrFailure<IpFamilyPreference>;
  if (serviceId.empty()) co_return Result::failure(UserText::of(kServiceIdRequired));
  const AccountRequestScope scope = scopeOf(args.accountScope);
  auto sending = commerce::sendCaller(commerce::serviceUrl(serviceId, "/ip-family"), scope,
                                      args.isCurrent, "GET", HttpHeaders(), RequestBody());
  const commerce::Sent sent = co_await sending;
  co_return recordAnswer<IpFamilyPreference>(sent, Call::ipFamily, scope, args.isCurrent, false);
}

// Takes neither scope nor ownership test and sends through the client directly, so unlike the
// service calls it does not report a superseded account.
Task<DataOrFailure<VpnProtocolCatalog>> protocolCatalog() {
  using Result = DataOrFailure<VpnProtocolCatalog>;
  Options options = MyAPI::_options();
  // Sent only when the native Kestrix support is available, so the backend can tell such a client
  // from one without it.
  if (KestrixVPNProtocol::nativeAvailable())
    options.headers.set("X-Quelvo-Kestrix-Wire-Version", "1");
  std::optional<HttpResponse> response;
  std::exception_ptr error;
  try {
    auto sent = MyAPI::_client().request(MyAPI::currentBase() + "/protocols", std::move(options));
    response = co_await sent;
  } catch (...) {
    // Cancellation leaves at once; every other error is kept and sorted after the block.
    rethrowIfCancelled();
    error = std::current_exception();
  }
  if (response) {
    if (!succeededReply(*response)) co_return unexpectedReply<VpnProtocolCatalog>(*response);
    const nlohmann::json* data = commerce::dataObject(*response);
    // A success status without "data" is an unexpected reply. It does not fall back to the
    // built-in catalogue, which is kept for a 404.
    if (data == nullptr) co_return unexpectedReply<VpnProtocolCatalog>(*response);
    try {
      co_return Result::data(VpnProtocolCatalog::fromJson(*data));
    } catch (const std::exception& e) {
      co_return Result::failure(UserText::of(e.what()), failureCauseOf(std::current_exception()));
    }
  }
  if (const HttpClientError* e = asHttpClientError(error)) {
    // A backend without this endpoint answers 404, and that is treated as success with the
    // built-in catalogue. Other statuses get their standard text, and an error without a status
    // gets its own.
    if (e->status() == std::optional<int>(404))
      co_return Result::data(ServiceApi::_builtInProtocolCatalog());
    if (e->status()) co_return Result::failure(MyAPI::_getErrorMessage(*e->status()), *e);
    co_return Result::failure(UserText::of(e->what()), *e);
  }
  co_return commerce::otherFailure<VpnProtocolCatalog>(error);
}

}  // namespace

Task<DataOrFailure<ServiceRenewalInfo>> ServiceApi::getServiceRenewalInfo(std::string serviceId,
                                                                          AccountRequestScope scope,
                                                                          OwnerTest isCurrent) {
  return renewalInfo(std::move(serviceId), std::move(scope), std::move(isCurrent));
}

Task<DataOrFailure<std::string>> ServiceApi::cancelSubscriptionService(int64_t serviceId,
                                                                       CancelServiceArgs args) {
  return cancelService(serviceId, std::move(args));
}

// Matches the code exactly, including case. An unknown or empty code gives no text, and
// transportFailure then goes on to the body's message. Two codes share one text: "not_pending" and
// "payment_in_progress" both lead to "pending_order_delete_processing".
std::optional<UserText> ServiceApi::cancelServiceErrorText(std::string_view errorCode) {
  static const std::pair<std::string_view, const char*> kTexts[] = {
      {"store_founder", "recurring_store_founder_cancel"},
      {"not_subscription_service", "recurring_not_subscription_service"},
      {"service_restoring", "suspended_delete_unavailable"},
      {"not_suspended", "suspended_delete_not_suspended"},
      {"not_pending", "pending_order_delete_processing"},
      {"payment_in_progress", "pending_order_delete_processing"},
      {"gateway_stop_failed", "pending_order_delete_gateway_failed"},
  };
  for (const auto& [code, key] : kTexts) {
    if (code == errorCode) return UserText::translated(key);
  }
  return std::nullopt;
}

Task<DataOrFailure<Nothing>> ServiceApi::redeployService(AccountRequestScope scope,
                                                         OwnerTest isCurrent,
                                                         std::string serviceId) {
  return redeploy(std::move(scope), std::move(isCurrent), std::move(serviceId));
}

// Shared by redeploy and by the server reinstall, so both recognise the same refusal. A body that
// is no object is turned down first, and a missing code is an empty optional, which does not equal
// the expected one.
bool ServiceApi::_isRestartRunningRefusal(const nlohmann::json& body) {
  return body.is_object() && commerce::memberText(body, "error_code") ==
                                 std::optional<std::string>("vpn_restart_in_progress");
}

Task<DataOrFailure<ServiceEntryCitiesState>> ServiceApi::getServiceEntryCities(
    std::string serviceId, ServiceCallArgs args) {
  return entryCities(std::move(serviceId), std::move(args));
}

Task<DataOrFailure<ChangeEntryCityResult>> ServiceApi::changeServiceEntryCity(
    std::string serviceId, std::string city, ServiceCallArgs args) {
  return changeEntryCity(std::move(serviceId), std::move(city), std::move(args));
}

Task<DataOrFailure<IpFamilyPreference>> ServiceApi::getIpFamily(std::string serviceId,
                                                                ServiceCallArgs args) {
  return ipFamily(std::move(serviceId), std::move(args));
}

Task<DataOrFailure<VpnProtocolCatalog>> ServiceApi::getProtocolCatalog() {
  return protocolCatalog();
}

// Offers WireGuard alone, marked available, orderable and natively connectable, so the protocol
// choice is not empty when the backend has no catalogue. The id in the definition and the
// catalogue's first value are the same text and belong together.
VpnProtocolCatalog ServiceApi::_builtInProtocolCatalog() {
  VpnProtocolDefinition wireguard;
  wireguard.id = "wireguard";
  wireguard.displayName = "WireGuard";
  wireguard.artifactProtocol = "wireguard";
  wireguard.available = true;
  wireguard.orderable = true;
  wireguard.nativeConnect = true;
  wireguard.securityStatus = "supported";
  return VpnProtocolCatalog{"wireguard", {wireguard}};
}

}  // namespace quelvo
