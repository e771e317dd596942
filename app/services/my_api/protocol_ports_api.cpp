// ProtocolPortsApi: the per-service masking and port calls: "/services/<id>/protocol-ports" and
// "/services/<id>/quelvo-awg-params". They take no account scope (their pages only check that
// they are still shown), repeat once after a 401 and a successful refresh, and never throw.
#include "services/my_api/protocol_ports_api.h"

#include <glib.h>

#include <nlohmann/json.hpp>

#include "foundation/cancellation.h"
#include "foundation/json_util.h"
#include "localization/translations.h"
#include "services/my_api/call_support.h"
#include "services/my_api/success_envelope.h"
#include "services/my_api/uri_component.h"
#include "utils/json_member_text.h"

namespace quelvo {
namespace {

constexpr const char* kCapabilities = "X-Quelvo-Capabilities";
constexpr const char* kExtraPort = "kestrix_extra_port";

// The id is one path segment whatever it holds.
std::string serviceUrl(const std::string& serviceId, std::string_view path) {
  return MyAPI::currentBase() + "/services/" + encodeUriSegment(serviceId) + std::string(path);
}

Options serviceOptions(const char* method, bool withBody) {
  Options options;
  options.method = method;
  if (withBody) options.headers.set("Content-Type", "application/json");
  options.headers.set("Authorization", "Bearer " + MyAPI::_accessToken().value_or(""));
  return options;
}

struct Exchange {
  std::optional<HttpResponse> response;  // a reply the client accepted
  std::exception_ptr error;
};

// Sends once; after a 401, refreshes and sends once more. `refreshFailure` receives the refresh's
// failure when it did not succeed.
template <class MakeOptions>
Task<Exchange> sendWithRefresh(std::string url, MakeOptions makeOptions,
                               std::optional<std::string> body,
                               std::optional<UserText>* refreshFailure) {
  for (int attempt = 0;; ++attempt) {
    Exchange out;
    try {
      Options options = makeOptions();
      RequestBody payload;
      if (body) payload = RequestBody::ofRaw(*body, "application/json");
      auto sent = MyAPI::_client().request(url, std::move(options), std::move(payload));
      out.response = co_await sent;
      co_return out;
    } catch (...) {
      rethrowIfCancelled();
      out.error = std::current_exception();
    }
    bool unauthorized = false;
    try {
      std::rethrow_exception(out.error);
    } catch (const HttpClientError& e) {
      unauthorized = e.status() == 401;
    } catch (...) {
      rethrowIfCancelled();
    }
    if (!unauthorized || attempt > 0) co_return out;
    Task<RefreshOutcome> refreshing = call_support::refreshOnce();
    const RefreshOutcome refreshed = co_await refreshing;
    if (!refreshed.success) {
      *refreshFailure = refreshed.message.value_or(
          UserText::translated(std::string(TrKey("unauthorized_please_try_again"))));
      co_return out;
    }
  }
}

const nlohmann::json* okReplyData(int status, const nlohmann::json& body) {
  return status == 200 ? successData(withinJsonDepth(body)) : nullptr;
}

std::optional<std::string> bodyText(const nlohmann::json& body, std::string_view key) {
  return jsonMemberText(withinJsonDepth(body), key);
}

template <class T>
DataOrFailure<T> serviceIdRequired() {
  return DataOrFailure<T>::failure(UserText::of("service_id is required"));
}

// ---- the masking parameters ----

// A reply message: for the update the refusal code's text first, then "message".
std::optional<UserText> awgMessage(const nlohmann::json& body, bool isUpdate) {
  if (isUpdate) {
    if (auto code = bodyText(body, "error_code")) {
      return UserText::translated(quelvoAWGParamsErrorLocalizationKey(*code));
    }
  }
  if (auto message = bodyText(body, "message")) return UserText::of(*message);
  return std::nullopt;
}

Task<DataOrFailure<QuelvoAWGParams>> awgCall(std::string serviceId,
                                             std::optional<QuelvoAWGParams> update) {
  using Result = DataOrFailure<QuelvoAWGParams>;
  if (serviceId.empty()) co_return serviceIdRequired<QuelvoAWGParams>();
  const bool isUpdate = update.has_value();
  std::optional<std::string> body;
  if (update) body = update->toJson().dump();
  std::optional<UserText> refreshFailure;
  auto exchanging = sendWithRefresh(
      serviceUrl(serviceId, "/quelvo-awg-params"),
      [isUpdate] {
        Options options = serviceOptions(isUpdate ? "PUT" : "GET", isUpdate);
        if (isUpdate) options.headers.set(kCapabilities, kExtraPort);
        return options;
      },
      body, &refreshFailure);
  Exchange exchange = co_await exchanging;
  const FailureCause cause = exchange.error ? failureCauseOf(exchange.error) : FailureCause{};
  try {
    if (exchange.response) {
      const HttpResponse& r = *exchange.response;
      if (const nlohmann::json* data = okReplyData(r.status, r.data())) {
        co_return Result::data(QuelvoAWGParams::fromJson(*data));
      }
      co_return Result::failure(
          awgMessage(r.data(), isUpdate)
              .value_or(UserText::translated(std::string(TrKey("unexpected_error")))));
    }
    if (refreshFailure) co_return Result::failure(*refreshFailure, cause);
    std::rethrow_exception(exchange.error);
  } catch (const HttpClientError& e) {
    const auto& reply = e.response();
    std::optional<UserText> message;
    if (reply && withinJsonDepth(reply->data()).is_object()) {
      message = awgMessage(reply->data(), isUpdate);
    }
    co_return Result::failure(message.value_or(MyAPI::_getErrorMessage(e.status().value_or(0))),
                              cause);
  } catch (const std::exception& e) {
    co_return Result::failure(UserText::of(e.what()), cause);
  }
  co_return Result::failure(UserText::translated(std::string(TrKey("unexpected_error"))), cause);
}

// ---- the ports ----

Task<DataOrFailure<ProtocolPortsState>> portsCall(
    std::string serviceId, std::optional<std::map<std::string, int64_t>> ports) {
  using Result = DataOrFailure<ProtocolPortsState>;
  if (serviceId.empty()) co_return serviceIdRequired<ProtocolPortsState>();
  const bool isUpdate = ports.has_value();
  std::optional<std::string> body;
  if (ports) body = nlohmann::json{{"ports", *ports}}.dump();
  std::optional<UserText> refreshFailure;
  auto exchanging = sendWithRefresh(
      serviceUrl(serviceId, "/protocol-ports"),
      [isUpdate] {
        Options options = serviceOptions(isUpdate ? "PUT" : "GET", isUpdate);
        options.headers.set(kCapabilities, kExtraPort);
        return options;
      },
      body, &refreshFailure);
  Exchange exchange = co_await exchanging;
  if (exchange.response) {
    co_return ProtocolPortsApi::_protocolPortsResult(exchange.response->status,
                                                     exchange.response->data());
  }
  const FailureCause cause = failureCauseOf(exchange.error);
  if (refreshFailure) co_return Result::failure(*refreshFailure, cause);
  try {
    std::rethrow_exception(exchange.error);
  } catch (const HttpClientError& e) {
    if (!e.response()) co_return Result::failure(MyAPI::formatErrorForUser(exchange.error), cause);
    co_return ProtocolPortsApi::_protocolPortsResult(e.response()->status, e.response()->data(),
                                                     cause);
  } catch (const std::exception& e) {
    co_return Result::failure(UserText::of(e.what()), cause);
  } catch (...) {
    rethrowIfCancelled();
  }
  co_return Result::failure(UserText::translated(std::string(TrKey("unexpected_error"))), cause);
}

}  // namespace

DataOrFailure<ProtocolPortsState> ProtocolPortsApi::_protocolPortsResult(std::optional<int> status,
                                                                         const nlohmann::json& body,
                                                                         FailureCause cause) {
  using Result = DataOrFailure<ProtocolPortsState>;
  if (const nlohmann::json* data = okReplyData(status.value_or(0), body)) {
    return Result::data(ProtocolPortsState::fromJson(*data));
  }
  std::optional<ProtocolPortsRejection> rejection;
  if (status != 200) rejection = ProtocolPortsRejection::fromBody(body, status);
  UserText message = UserText::translated(std::string(TrKey("unexpected_error")));
  if (auto text = bodyText(body, "message")) {
    message = UserText::of(*text);
  } else if (status && *status != 200) {
    message = MyAPI::_getErrorMessage(*status);
  }
  std::optional<std::string> code;
  std::any details;
  if (rejection) {
    code = rejection->errorCode;
    details = *rejection;
  }
  return Result::failure(std::move(message), std::move(cause), std::move(code), std::move(details));
}

Task<DataOrFailure<ProtocolPortsState>> ProtocolPortsApi::getProtocolPorts(std::string serviceId) {
  return portsCall(std::move(serviceId), std::nullopt);
}

Task<DataOrFailure<ProtocolPortsState>> ProtocolPortsApi::updateProtocolPorts(
    std::string serviceId, std::map<std::string, int64_t> ports) {
  return portsCall(std::move(serviceId), std::move(ports));
}

Task<DataOrFailure<QuelvoAWGParams>> ProtocolPortsApi::getQuelvoAWGParams(std::string serviceId) {
  return awgCall(std::move(serviceId), std::nullopt);
}

Task<DataOrFailure<QuelvoAWGParams>> ProtocolPortsApi::updateQuelvoAWGParams(
    std::string serviceId, QuelvoAWGParams params) {
  return awgCall(std::move(serviceId), std::move(params));
}

}  // namespace quelvo
