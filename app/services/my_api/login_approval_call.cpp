// AccountApi::loginApprovalPending: the approval codes that wait for this device.
#include <nlohmann/json.hpp>

#include "services/my_api/account_api.h"

namespace quelvo {
namespace {

// The share request path: bearer authorization read anew for each send, one refresh and repeat
// after a 401, and every other answer a failure with the server's message or the status text.
template <class T>
Task<DataOrFailure<T>> shareRequest(std::function<Task<HttpResponse>()> send,
                                    std::function<T(const nlohmann::json& body)> parse,
                                    bool retried = false) {
  std::optional<HttpResponse> response;
  std::exception_ptr error;
  try {
    auto sent = send();
    response = co_await sent;
  } catch (...) {
    error = std::current_exception();
  }
  if (!error) {
    try {
      co_return DataOrFailure<T>::data(parse(response->data()));
    } catch (const std::exception& e) {
      co_return DataOrFailure<T>::failure(UserText::of(e.what()),
                                          failureCauseOf(std::current_exception()));
    }
  }
  const HttpClientError* clientError = asHttpClientError(error);
  if (clientError == nullptr) {
    std::string text = "unknown error";
    try {
      std::rethrow_exception(error);
    } catch (const std::exception& e) {
      text = e.what();
    } catch (...) {
    }
    co_return DataOrFailure<T>::failure(UserText::of(text), failureCauseOf(error));
  }
  const auto status = clientError->status();
  if (status == 401 && !retried) {
    RefreshOutcome outcome;
    if (const auto refresh = MyAPI::hooks().session.refreshToken) {
      auto refreshing = refresh([] { return true; });
      outcome = co_await refreshing;
    }
    if (outcome.success) {
      auto again = shareRequest<T>(send, parse, true);
      co_return co_await again;
    }
    co_return DataOrFailure<T>::failure(
        outcome.message ? *outcome.message : MyAPI::_getErrorMessage(401), failureCauseOf(error));
  }
  if (!status)
    co_return DataOrFailure<T>::failure(MyAPI::formatErrorForUser(error), failureCauseOf(error));
  const nlohmann::json& body = clientError->response()->data();
  const nlohmann::json* unwrapped = &body;
  if (body.is_object() && body.contains("data") && body["data"].is_object())
    unwrapped = &body["data"];
  std::optional<UserText> message;
  if (unwrapped->is_object() && unwrapped->contains("message") &&
      !(*unwrapped)["message"].is_null()) {
    const auto& m = (*unwrapped)["message"];
    message = UserText::of(m.is_string() ? m.get<std::string>() : m.dump());
  }
  co_return DataOrFailure<T>::failure(message ? *message : MyAPI::_getErrorMessage(*status),
                                      failureCauseOf(error));
}

Task<DataOrFailure<std::vector<std::string>>> loginApprovalCall() {
  const HttpHeaders deviceHeader = co_await AccountApi::_deviceIdHeader();
  const std::string url = MyAPI::currentBase() + "/login-approval/pending";
  auto send = [url, deviceHeader]() {
    Options options;
    options.headers.set("Authorization", "Bearer " + MyAPI::_accessToken().value_or(""));
    for (const auto& [name, value] : deviceHeader.lines()) options.headers.set(name, value);
    return MyAPI::_client().request(url, std::move(options));
  };
  auto parse = [](const nlohmann::json& body) {
    // The share path hands over the "data" object when there is one.
    if (body.is_object() && body.contains("data") && body["data"].is_object())
      return AccountApi::_pendingCodes(body["data"]);
    return AccountApi::_pendingCodes(body);
  };
  auto request = shareRequest<std::vector<std::string>>(send, parse);
  co_return co_await request;
}

}  // namespace

Task<DataOrFailure<std::vector<std::string>>> AccountApi::loginApprovalPending() {
  return loginApprovalCall();
}

std::vector<std::string> AccountApi::_pendingCodes(const nlohmann::json& body) {
  std::vector<std::string> codes;
  if (!body.is_object() || !body.contains("requests") || !body["requests"].is_array()) return codes;
  for (const auto& entry : body["requests"]) {
    if (!entry.is_object()) continue;
    const auto it = entry.find("code");
    if (it == entry.end() || it->is_null()) continue;
    codes.push_back(jsonText(*it));
  }
  return codes;
}

}  // namespace quelvo
