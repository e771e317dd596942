#include "services/my_api/share_request.h"

#include "foundation/json_util.h"
#include "services/my_api/http/http_error.h"
#include "services/my_api/my_api.h"

namespace quelvo {
namespace {

DataOrFailure<Nothing> failed(UserText message, FailureCause cause = {}) {
  return DataOrFailure<Nothing>::failure(std::move(message), std::move(cause));
}

UserText refusalMessage(int status, const std::optional<nlohmann::json>& body,
                        const ShareStatusFailure& statusFailure) {
  if (statusFailure) {
    if (auto text = statusFailure(status, body)) return *text;
  }
  if (body) {
    if (const nlohmann::json* message = jsonMember(*body, "message");
        message && !message->is_null())
      return UserText::of(jsonText(*message));
  }
  return MyAPI::_getErrorMessage(status);
}

// The installed refresh (the session's single-flight refresh), else the session's own.
Task<RefreshOutcome> shareRequestRefreshOnce() {
  if (const auto& refresh = MyAPI::hooks().session.refreshToken) {
    Task<RefreshOutcome> refreshing = refresh([] { return true; });
    co_return co_await refreshing;
  }
  Task<RefreshResult> refreshing = MyAPI::refreshToken();
  const RefreshResult result = co_await refreshing;
  co_return RefreshOutcome{.success = result.isSuccess(), .message = result.result.message()};
}

}  // namespace

std::optional<nlohmann::json> ShareApi::_shareBody(const nlohmann::json& body) {
  const nlohmann::json& bounded = withinJsonDepth(body);
  if (!bounded.is_object()) return std::nullopt;
  if (const nlohmann::json* data = jsonMember(bounded, "data"); data && data->is_object())
    return *data;
  return bounded;
}

Options ShareApi::_shareAuth() {
  Options options;
  options.headers.set("Authorization", "Bearer " + MyAPI::_accessToken().value_or(""));
  return options;
}

Task<ShareExchange> ShareApi::_shareExchange(ShareSend send, ShareStatusFailure statusFailure,
                                             bool retried) {
  std::optional<HttpResponse> reply;
  std::exception_ptr error;
  try {
    Task<HttpResponse> sending = send();
    reply = co_await sending;
  } catch (const std::exception&) {
    error = std::current_exception();
  }
  if (reply) {
    std::optional<nlohmann::json> body = _shareBody(reply->data());
    if (reply->status >= 200 && reply->status <= 299) co_return ShareExchange{std::move(body), {}};
    co_return ShareExchange{{}, failed(refusalMessage(reply->status, body, statusFailure))};
  }
  const HttpClientError* clientError = asHttpClientError(error);
  if (clientError == nullptr) {
    std::string text = "unknown error";
    try {
      std::rethrow_exception(error);
    } catch (const std::exception& e) {
      text = e.what();
    }
    co_return ShareExchange{{}, failed(UserText::of(text), failureCauseOf(error))};
  }
  const std::optional<int> status = clientError->status();
  std::optional<nlohmann::json> body;
  if (clientError->response()) body = _shareBody(clientError->response()->data());
  if (status == 401 && !retried) {
    Task<RefreshOutcome> refreshing = shareRequestRefreshOnce();
    const RefreshOutcome refreshed = co_await refreshing;
    if (refreshed.success) {
      Task<ShareExchange> again = _shareExchange(send, statusFailure, true);
      co_return co_await again;
    }
    co_return ShareExchange{
        {},
        failed(refreshed.message ? *refreshed.message : MyAPI::_getErrorMessage(401),
               failureCauseOf(error))};
  }
  if (!status)
    co_return ShareExchange{{}, failed(MyAPI::formatErrorForUser(error), failureCauseOf(error))};
  co_return ShareExchange{
      {}, failed(refusalMessage(*status, body, statusFailure), failureCauseOf(error))};
}

}  // namespace quelvo
